/*
 * Runs a strip of buttons and a logo inside a child dialog. OnInitDialog measures the heights that
 * the layout depends on, so Relayout does nothing before it. Methods that add or remove one button
 * or set the logo change the members first and then call Relayout, which moves the buttons and
 * places m_logoRect; OnPaint later draws the logo into that rectangle. Clicks come back through
 * OnCommand, which finds the button by its window handle and passes its id to the event sink.
 */
#include "UI/Shell/Areas/ActionArea.h"

#include "UI/Contracts/Events/ActionEvent.h"
#include "UI/Contracts/IUIController.h"

#include <algorithm>

namespace
{

constexpr int ButtonWidth = 100;
constexpr int ButtonHeight = 28;
// One button width plus a gap of 10, so neighbours in a group do not touch.
constexpr int ButtonPitch = 110;
constexpr int Margin = 10;
constexpr DWORD ButtonStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP;

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

} // namespace

const DLGTEMPLATEW& CActionArea::DialogTemplate()
{
    // Built once and kept for the life of the process, so the address that Create registers stays
    // valid.
    static const DLGTEMPLATEW dialogTemplate = [] {
        DLGTEMPLATEW t;
        t.style = WS_CHILD | WS_VISIBLE | DS_SETFONT;
        t.cx = 249;
        t.cy = 28;
        t.fontName = u"MS Shell Dlg";
        t.pointSize = 8;
        return t;
    }();
    return dialogTemplate;
}

CActionArea::~CActionArea()
{
    if (m_logoBitmap != nullptr)
        DeleteObject(m_logoBitmap);
}

HWND CActionArea::Create(HWND parent, LPARAM initParam)
{
    const HINSTANCE resources = GetResourceInstance();
    // A second area finds the template registered by the first and does not add it again.
    if (Kr70FindDialogTemplate(resources, MAKEINTRESOURCEW(IDD)) == nullptr)
        Kr70AddDialogTemplate(resources, MAKEINTRESOURCEW(IDD), &DialogTemplate());
    return CDialogImpl<CActionArea>::Create(parent, initParam);
}

void CActionArea::UpdateUI(LONG, const _bstr_t&)
{
}

// The pointer leads into m_buttons, so adding or removing a button makes it invalid. Use it at
// once and do not store it.
CActionArea::ActionButton* CActionArea::FindButton(int id)
{
    const auto found = std::find_if(m_buttons.begin(), m_buttons.end(), [id](const ActionButton& b) { return b.id == id; });
    return found == m_buttons.end() ? nullptr : &*found;
}

void CActionArea::EnableButton(int id, bool enable)
{
    if (ActionButton* button = FindButton(id))
        ::EnableWindow(button->window, enable ? TRUE : FALSE);
}

void CActionArea::EnableAllButtons(bool enable)
{
    for (const ActionButton& button : m_buttons)
        ::EnableWindow(button.window, enable ? TRUE : FALSE);
}

bool CActionArea::AddButton(int id, _bstr_t label, int leftAligned)
{
    if (FindButton(id) != nullptr || m_hWnd == nullptr || !::IsWindow(m_hWnd))
        return false; // without the area's window a button would have no parent
    // The menu argument is null, so the button has no control id of its own; OnCommand has to
    // recognise it by its handle. Position 0, 0 is provisional until Relayout below.
    HWND window = ::CreateWindowExW(0, u"Button", u"", ButtonStyle, 0, 0, ButtonWidth, ButtonHeight, m_hWnd, nullptr,
                                    nullptr, nullptr);
    if (window == nullptr)
        return false;
    ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    ::SetWindowTextW(window, label.length() != 0 ? static_cast<const WCHAR*>(label) : u"");
    ::ShowWindow(window, SW_SHOW);
    m_buttons.push_back(ActionButton{window, id, leftAligned});
    Relayout();
    return true;
}

bool CActionArea::RemoveButton(int id)
{
    const auto found = std::find_if(m_buttons.begin(), m_buttons.end(), [id](const ActionButton& b) { return b.id == id; });
    if (found == m_buttons.end())
        return false;
    // The handle is copied out because erase invalidates the iterator. The entry goes before the
    // window, so messages sent during destruction no longer find it in m_buttons.
    HWND window = found->window;
    m_buttons.erase(found);
    ::DestroyWindow(window);
    Relayout();
    return true;
}

void CActionArea::RemoveAllButtons()
{
    // Swapping empties m_buttons before the first window is destroyed, so code reached from
    // DestroyWindow sees no half-removed list. No layout follows, as Relayout has nothing to move
    // without buttons.
    std::vector<ActionButton> buttons;
    buttons.swap(m_buttons);
    for (const ActionButton& button : buttons)
        ::DestroyWindow(button.window);
}

bool CActionArea::SetButtonText(_bstr_t label, int id)
{
    ActionButton* button = FindButton(id);
    if (button == nullptr)
        return false;
    return ::SetWindowTextW(button->window, label.length() != 0 ? static_cast<const WCHAR*>(label) : u"") != FALSE;
}

bool CActionArea::SetLogoImage(_bstr_t path)
{
    if (path.length() == 0)
        return false;
    auto bitmap = static_cast<HBITMAP>(::LoadImageW(nullptr, static_cast<const WCHAR*>(path), IMAGE_BITMAP, 0, 0,
                                                    LR_LOADFROMFILE | LR_CREATEDIBSECTION | LR_DEFAULTSIZE));
    if (bitmap == nullptr)
        return false;
    // The new bitmap is checked before the old one is released, so a failure leaves the current
    // logo whole.
    BITMAP info{};
    if (::GetObjectW(bitmap, sizeof(info), &info) == 0 || info.bmWidth == 0 || info.bmHeight == 0)
    {
        // A picture without size changes nothing: the previous logo stays.
        ::DeleteObject(bitmap);
        return false;
    }
    if (m_logoBitmap != nullptr)
        ::DeleteObject(m_logoBitmap);
    // The area owns the bitmap from here on and frees it on the next successful call or in the
    // destructor. Switching to a text logo keeps it.
    m_logoBitmap = bitmap;

    int width = info.bmWidth;
    int height = info.bmHeight;
    // Shrinks in proportion and does not enlarge. With m_logoHeight 25, a 200 x 100 picture has
    // divisor 4 and becomes 50 x 25, while a 40 x 20 one keeps its size.
    if (height > m_logoHeight)
    {
        const double divisor = static_cast<double>(height) / static_cast<double>(m_logoHeight);
        width = static_cast<int>(width / divisor);
        height = static_cast<int>(height / divisor);
    }
    m_logoRect.right = m_logoRect.left + width;
    m_logoRect.bottom = m_logoRect.top + height;
    m_logoMode = LogoPicture;

    // Takes the top left pixel as the colour that OnPaint leaves out. If it cannot be read, the
    // earlier colour stays. The bitmap is deselected again, because GDI allows a bitmap in one
    // memory DC at a time and OnPaint selects it into its own.
    if (HDC screen = ::GetDC(nullptr))
    {
        if (HDC memory = ::CreateCompatibleDC(screen))
        {
            HGDIOBJ previous = ::SelectObject(memory, bitmap);
            if (previous != nullptr)
            {
                const COLORREF corner = ::GetPixel(memory, 0, 0);
                if (corner != CLR_INVALID)
                    m_transparentColour = corner;
                ::SelectObject(memory, previous);
            }
            ::DeleteDC(memory);
        }
        ::ReleaseDC(nullptr, screen);
    }
    Relayout();
    // Relayout moves only the button windows; the logo is drawn by the dialog itself and needs
    // this repaint.
    InvalidateIfWindow();
    return true;
}

bool CActionArea::SetLogoText(_bstr_t text, LOGFONTW font, COLORREF colour)
{
    m_logoText = text;
    m_logoFont = font;
    m_logoTextColour = colour;
    m_logoMode = LogoText;
    // An empty rectangle is the sign for Relayout to call MeasureTextLogo, so a new text or font
    // must reset it.
    m_logoRect.right = m_logoRect.left; // measured by the next layout
    m_logoRect.bottom = m_logoRect.top;
    Relayout();
    InvalidateIfWindow();
    return true;
}

void CActionArea::InvalidateIfWindow()
{
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CActionArea::MeasureTextLogo()
{
    if (m_logoText.length() != 0)
    {
        // Replaces the height the caller gave, so the text fits the strip. The change stays in
        // m_logoFont, and OnPaint therefore draws with the font measured here.
        m_logoFont.lfHeight = m_logoHeight;
        if (HFONT font = ::CreateFontIndirectW(&m_logoFont))
        {
            if (HDC dc = ::GetDC(m_hWnd))
            {
                HGDIOBJ previous = ::SelectObject(dc, font);
                SIZE extent{0, 0};
                // Three pixels are added to the measured width: an extent of 80 gives a rectangle
                // 83 wide.
                if (::GetTextExtentPoint32W(dc, static_cast<const WCHAR*>(m_logoText),
                                            static_cast<int>(m_logoText.length()), &extent))
                    m_logoRect.right = m_logoRect.left + extent.cx + 3;
                if (previous != nullptr)
                    ::SelectObject(dc, previous);
                ::ReleaseDC(m_hWnd, dc);
            }
            ::DeleteObject(font);
        }
    }
    m_logoRect.bottom = m_logoRect.top + m_logoHeight;
}

void CActionArea::Relayout()
{
    if (m_hWnd == nullptr || !::IsWindow(m_hWnd) || m_height == 0 || m_buttons.empty())
        return;
    if (m_logoMode == LogoText && (Width(m_logoRect) <= 0 || Height(m_logoRect) <= 0))
        MeasureTextLogo();
    // The logo starts at Margin, so width + 13 leaves 13 pixels before the first left button. A
    // logo 83 wide covers 10 to 93, leftStart is 96, and the buttons start at 106 and 216. The
    // offset below subtracts the current corner, so repeated layouts do not make the logo drift.
    const int leftStart = Width(m_logoRect) > 0 ? Width(m_logoRect) + 13 : 0;
    ::OffsetRect(&m_logoRect, Margin - m_logoRect.left, Margin - m_logoRect.top);

    RECT client{0, 0, 0, 0};
    ::GetClientRect(m_hWnd, &client);
    const int y = Height(client) / 2 - ButtonHeight / 2;
    // Counted before the loop because right buttons are placed back from the edge. In a client 500
    // wide, two of them start at 280 and 390, and the last ends at 490.
    const auto rightCount =
        static_cast<int>(std::count_if(m_buttons.begin(), m_buttons.end(), [](const ActionButton& b) { return b.leftAligned != 1; }));
    int left = 0;
    int right = 0;
    // Each group keeps the order in which its buttons were added. Positions are counted afresh on
    // each pass, so removing a button closes its gap.
    for (const ActionButton& button : m_buttons)
    {
        int x = 0;
        if (button.leftAligned == 1)
            x = leftStart + left++ * ButtonPitch + Margin;
        else
            x = Width(client) - (rightCount - right++) * ButtonPitch;
        ::MoveWindow(button.window, x, y, ButtonWidth, ButtonHeight, TRUE);
    }
}

LRESULT CActionArea::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    RECT window{0, 0, 0, 0};
    ::GetWindowRect(m_hWnd, &window);
    m_height = Height(window);
    // Leaves 10 pixels above and below the logo: a window 45 high allows a logo of 25. OnSize does
    // not measure again, so both heights keep their values from creation.
    m_logoHeight = m_height - 20;
    return TRUE;
}

LRESULT CActionArea::OnSize(UINT, WPARAM, LPARAM, BOOL&)
{
    Relayout();
    return 0;
}

LRESULT CActionArea::OnPaint(UINT, WPARAM, LPARAM, BOOL&)
{
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    if (dc == nullptr)
        return 0;
    if (m_logoMode == LogoPicture && m_logoBitmap != nullptr)
    {
        // The source is the bitmap's full size and the target is m_logoRect, so the scaling chosen
        // in SetLogoImage happens during this draw.
        BITMAP info{};
        ::GetObjectW(m_logoBitmap, sizeof(info), &info);
        if (HDC memory = ::CreateCompatibleDC(dc))
        {
            HGDIOBJ previous = ::SelectObject(memory, m_logoBitmap);
            ::SetStretchBltMode(dc, HALFTONE);
            ::TransparentBlt(dc, m_logoRect.left, m_logoRect.top, Width(m_logoRect), Height(m_logoRect), memory, 0, 0,
                             info.bmWidth, info.bmHeight, m_transparentColour);
            if (previous != nullptr)
                ::SelectObject(memory, previous);
            ::DeleteDC(memory);
        }
    }
    else if (m_logoMode == LogoText && m_logoText.length() != 0 && !::IsRectEmpty(&m_logoRect))
    {
        if (HFONT font = ::CreateFontIndirectW(&m_logoFont))
        {
            // RestoreDC puts the former font back, which must happen before DeleteObject, since a
            // font still selected into a DC must not be deleted.
            const int saved = ::SaveDC(dc);
            ::SelectObject(dc, font);
            ::SetBkMode(dc, TRANSPARENT);
            ::SetTextColor(dc, m_logoTextColour);
            RECT r = m_logoRect; // not measured yet (no button): nothing would show in it
            ::DrawTextW(dc, static_cast<const WCHAR*>(m_logoText), -1, &r, DT_SINGLELINE | DT_NOPREFIX);
            ::RestoreDC(dc, saved);
            ::DeleteObject(font);
        }
    }
    ::EndPaint(m_hWnd, &paint);
    return 0;
}

LRESULT CActionArea::OnCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    if (HIWORD(wParam) != BN_CLICKED)
    {
        // Other notifications are left to the default handling.
        bHandled = FALSE;
        return 0;
    }
    const auto control = reinterpret_cast<HWND>(lParam);
    const auto found = std::find_if(m_buttons.begin(), m_buttons.end(),
                                    [control](const ActionButton& b) { return b.window == control; });
    if (found != m_buttons.end() && m_eventSink != nullptr)
    {
        // The event takes the id before dispatch and lives on the stack, so it is gone once this
        // block ends.
        CActionEventImpl event(found->id);
        m_eventSink->DispatchEvent(&event); // the handler may change the buttons: `found` is not used after this
    }
    return 0;
}

LRESULT CActionArea::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    // With the list empty, a late Relayout or FindButton does not touch windows that are being
    // destroyed.
    m_buttons.clear(); // the button windows go with the dialog
    bHandled = FALSE;
    return 0;
}
