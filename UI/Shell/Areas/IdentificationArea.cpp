/*
 * Shows three lines of text between two optional pictures in a child dialog and arranges them
 * again when the window size or a picture changes. OnInitDialog creates the picture controls and
 * measures the height that limits the pictures, so fitting works from then on. The image setters
 * of both sides end in ReplaceBitmap, which takes ownership of a bitmap, hands it to the picture
 * control and calls Relayout. Relayout reads the sizes of the picture controls, so a new bitmap
 * must be in place before it runs.
 */
#include "UI/Shell/Areas/IdentificationArea.h"

#include "Platform/WinResource.h"

#include <algorithm>

namespace
{
// With SS_BITMAP and no centring or fixed-size style, a static control resizes itself to the
// bitmap it is given; Relayout depends on this when it reads the picture sizes.
constexpr DWORD PictureStyle = WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_BITMAP;
// Pictures keep a gap of 20 pixels to the band's edges (10 above, 10 below).
constexpr int PictureGap = 20;

HINSTANCE LibraryInstance()
{
    CAtlModule* module = Kr70ThisModule();
    return module != nullptr ? module->GetModuleInstance() : nullptr;
}

// A missing window counts as 0 x 0, so Relayout can treat an absent picture as one that takes no
// room.
SIZE WindowSize(HWND window)
{
    RECT rect{};
    if (window == nullptr || !::GetWindowRect(window, &rect))
        return SIZE{0, 0};
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// An unreadable bitmap gives 0 x 0, which FitImageSize returns unchanged, so no scaling is
// attempted on it.
SIZE BitmapSize(HBITMAP bitmap)
{
    BITMAP info{};
    if (bitmap == nullptr || ::GetObjectW(bitmap, sizeof info, &info) != static_cast<int>(sizeof info))
        return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight};
}
} // namespace

// The window goes first: its controls still show the bitmaps, and its painting uses the brush,
// until it is destroyed.
CIdentificationArea::~CIdentificationArea()
{
    if (IsWindow())
        DestroyWindow();
    if (m_leftBitmap != nullptr)
        ::DeleteObject(m_leftBitmap);
    if (m_rightBitmap != nullptr)
        ::DeleteObject(m_rightBitmap);
    if (m_backgroundBrush != nullptr)
        ::DeleteObject(m_backgroundBrush);
}

// Built once, on the first call, and kept for the life of the program, so the returned reference
// stays valid. Relayout overrides the positions and widths of the three lines; the height of the
// first line survives as the line height.
const DLGTEMPLATEW& CIdentificationArea::DialogTemplate()
{
    static const DLGTEMPLATEW dialogTemplate = [] {
        DLGTEMPLATEW t;
        t.style = WS_CHILD | WS_VISIBLE | DS_SETFONT;
        t.cx = 351;
        t.cy = 43;
        t.fontName = u"MS Shell Dlg";
        t.pointSize = 8;
        const DWORD textStyle = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT;
        t.items.push_back(DLGITEMTEMPLATEW{u"STATIC", u"", IDC_TEXT_LINE1, textStyle, 0, 25, 7, 297, 8});
        t.items.push_back(DLGITEMTEMPLATEW{u"STATIC", u"", IDC_TEXT_LINE2, textStyle, 0, 25, 17, 297, 8});
        t.items.push_back(DLGITEMTEMPLATEW{u"STATIC", u"", IDC_TEXT_LINE3, textStyle, 0, 25, 27, 297, 8});
        return t;
    }();
    return dialogTemplate;
}

HWND CIdentificationArea::Create(HWND parent)
{
    return CreateIndirect(&DialogTemplate(), parent);
}

// Both sides are divided by the same factor to keep the proportions, and fractions are cut off. A
// 300 x 90 bitmap at picture height 45 has factor 2 and becomes 150 x 45; a 300 x 40 one stays as
// it is. A height of 0 or less, as before WM_INITDIALOG, also means no scaling.
SIZE CIdentificationArea::FitImageSize(SIZE bitmap, int pictureHeight)
{
    if (pictureHeight <= 0 || bitmap.cy <= pictureHeight)
        return bitmap;
    const double factor = static_cast<double>(bitmap.cy) / static_cast<double>(pictureHeight);
    return SIZE{static_cast<LONG>(bitmap.cx / factor), static_cast<LONG>(bitmap.cy / factor)};
}

void CIdentificationArea::UpdateUI(LONG /*notificationId*/, const _bstr_t& /*text*/)
{
}

LRESULT CIdentificationArea::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    // Both pictures start at 0 x 0 and take no room until a bitmap arrives. They have control id
    // 0, which keeps them out of the text colouring in OnControlColorStatic.
    m_leftPicture = ::CreateWindowExW(0, u"STATIC", nullptr, PictureStyle, 0, 0, 0, 0, m_hWnd, nullptr,
                                      LibraryInstance(), nullptr);
    m_rightPicture = ::CreateWindowExW(0, u"STATIC", nullptr, PictureStyle, 0, 0, 0, 0, m_hWnd, nullptr,
                                       LibraryInstance(), nullptr);
    // An ampersand in a name or manufacturer is a character, not a mnemonic.
    for (int id : {IDC_TEXT_LINE1, IDC_TEXT_LINE2, IDC_TEXT_LINE3})
        CWindow(GetDlgItem(id)).ModifyStyle(0, SS_NOPREFIX);
    // Measured once, here: a later resize moves the controls but does not change the limit for
    // pictures. A band 70 pixels high gives a picture height of 50.
    m_height = WindowSize(m_hWnd).cy;
    m_pictureHeight = m_height - PictureGap;
    m_backgroundColor = RGB(255, 255, 255);
    m_backgroundBrush = ::CreateSolidBrush(m_backgroundColor);
    Relayout();
    return TRUE;
}

LRESULT CIdentificationArea::OnSize(UINT, WPARAM, LPARAM, BOOL&)
{
    Relayout();
    return 0;
}

// Returning 1 tells Windows that the background is done, so the dialog's default colour is not
// painted over it.
LRESULT CIdentificationArea::OnEraseBackground(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    RECT client{};
    GetClientRect(&client);
    ::FillRect(reinterpret_cast<HDC>(wParam), &client, m_backgroundBrush);
    return 1;
}

// Gives the text lines the band's background. Text colour background and brush must be the same
// colour, or the characters would stand in boxes of another shade.
LRESULT CIdentificationArea::OnControlColorStatic(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    const HWND control = reinterpret_cast<HWND>(lParam);
    const int id = ::GetDlgCtrlID(control);
    if (::GetParent(control) != m_hWnd || (id != IDC_TEXT_LINE1 && id != IDC_TEXT_LINE2 && id != IDC_TEXT_LINE3))
    {
        // Other controls, the pictures among them, go on to the default handling.
        handled = FALSE;
        return 0;
    }
    ::SetBkColor(reinterpret_cast<HDC>(wParam), m_backgroundColor);
    return reinterpret_cast<LRESULT>(m_backgroundBrush);
}

// Text set while there is no window is dropped, not kept for later. A null string clears the line.
void CIdentificationArea::SetTextLine(int controlId, const _bstr_t& text)
{
    if (!IsWindow())
        return;
    const WCHAR* chars = static_cast<const WCHAR*>(text);
    ::SetDlgItemTextW(m_hWnd, controlId, chars != nullptr ? chars : u"");
}

void CIdentificationArea::SetTextLine1(_bstr_t text)
{
    SetTextLine(IDC_TEXT_LINE1, text);
}

void CIdentificationArea::SetTextLine2(_bstr_t text)
{
    SetTextLine(IDC_TEXT_LINE2, text);
}

void CIdentificationArea::SetTextLine3(_bstr_t text)
{
    SetTextLine(IDC_TEXT_LINE3, text);
}

void CIdentificationArea::SetLeftImage(HBITMAP bitmap)
{
    SetImage(Side::Left, bitmap);
}

void CIdentificationArea::SetLeftImageFromResource(UINT resourceId)
{
    SetImageFromResource(Side::Left, resourceId);
}

void CIdentificationArea::SetLeftImageFromFile(_bstr_t path)
{
    SetImageFromFile(Side::Left, path);
}

void CIdentificationArea::SetRightImage(HBITMAP bitmap)
{
    SetImage(Side::Right, bitmap);
}

void CIdentificationArea::SetRightImageFromResource(UINT resourceId)
{
    SetImageFromResource(Side::Right, resourceId);
}

void CIdentificationArea::SetRightImageFromFile(_bstr_t path)
{
    SetImageFromFile(Side::Right, path);
}

void CIdentificationArea::SetImage(Side side, HBITMAP bitmap)
{
    // A null bitmap leaves the present picture in place, unlike a failed load or a null path,
    // which remove it.
    if (bitmap == nullptr)
        return;
    // A copy, at the fitted size or its own: the caller keeps its bitmap.
    const SIZE own = BitmapSize(bitmap);
    const SIZE fitted = FitImageSize(own, m_pictureHeight);
    const bool fit = fitted.cx != own.cx || fitted.cy != own.cy;
    // A size of 0 makes CopyImage keep the bitmap's own dimensions. If the copy fails,
    // ReplaceBitmap receives null and the side becomes empty.
    HBITMAP copy = static_cast<HBITMAP>(
        ::CopyImage(bitmap, IMAGE_BITMAP, fit ? fitted.cx : 0, fit ? fitted.cy : 0, 0));
    ReplaceBitmap(side, copy);
}

void CIdentificationArea::SetImageFromResource(Side side, UINT resourceId)
{
    ReplaceBitmap(side, LoadFitted(LibraryInstance(), MAKEINTRESOURCEW(resourceId), 0));
}

// A null path or a file that cannot be loaded clears the side.
void CIdentificationArea::SetImageFromFile(Side side, const _bstr_t& path)
{
    const WCHAR* name = static_cast<const WCHAR*>(path);
    ReplaceBitmap(side, name != nullptr ? LoadFitted(nullptr, name, LR_LOADFROMFILE) : nullptr);
}

// The caller owns the bitmap returned. LR_LOADFROMFILE in the flags makes the name a path; without
// it the name is a resource of the instance.
HBITMAP CIdentificationArea::LoadFitted(HINSTANCE instance, LPCWSTR name, UINT flags)
{
    auto bitmap = static_cast<HBITMAP>(
        ::LoadImageW(instance, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_DEFAULTSIZE | flags));
    if (bitmap == nullptr)
        return nullptr;
    const SIZE own = BitmapSize(bitmap);
    const SIZE fitted = FitImageSize(own, m_pictureHeight);
    if (fitted.cx == own.cx && fitted.cy == own.cy)
        return bitmap;
    // Loaded again at the fitted size, so that the platform stretches it.
    auto scaled = static_cast<HBITMAP>(
        ::LoadImageW(instance, name, IMAGE_BITMAP, fitted.cx, fitted.cy, LR_CREATEDIBSECTION | flags));
    // If the second load fails, the unscaled bitmap is still shown rather than nothing.
    if (scaled == nullptr)
        return bitmap;
    ::DeleteObject(bitmap);
    return scaled;
}

// Accepts null to empty the side. The bitmap must not belong to anyone else, since a later call or
// the destructor deletes it.
void CIdentificationArea::ReplaceBitmap(Side side, HBITMAP bitmap)
{
    HBITMAP& current = side == Side::Left ? m_leftBitmap : m_rightBitmap;
    const HWND picture = side == Side::Left ? m_leftPicture : m_rightPicture;
    // The picture lets go of the old bitmap before it is deleted.
    if (::IsWindow(picture))
    {
        ::SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
        // Without a bitmap the picture takes no room, as before the first one.
        if (bitmap == nullptr)
            ::SetWindowPos(picture, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The comparison keeps a bitmap that is set again from being deleted while it is shown.
    if (current != nullptr && current != bitmap)
        ::DeleteObject(current);
    current = bitmap;
    // The control has just taken the size of the new bitmap, so the text width and the right
    // picture's position are out of date.
    Relayout();
}

// Places the right picture, the left picture and then the text in what remains. With a width of
// 600, a left picture 50 wide and a right one 80 wide, the text starts at 70 and is 600 - 40 - 80
// - 50 = 430 wide; it ends at 500, and the right picture starts at 510.
void CIdentificationArea::Relayout()
{
    if (!IsWindow())
        return;
    RECT client{};
    GetClientRect(&client);
    const int width = client.right - client.left;
    // Four margins: outside each picture and between each picture and the text. They are kept even
    // when a side has no picture.
    int textWidth = width - 4 * Margin;

    const SIZE right = WindowSize(m_rightPicture);
    if (m_rightPicture != nullptr)
        ::SetWindowPos(m_rightPicture, nullptr, width - right.cx - Margin, Margin, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    textWidth -= right.cx;

    const SIZE left = WindowSize(m_leftPicture);
    if (m_leftPicture != nullptr)
        ::SetWindowPos(m_leftPicture, nullptr, Margin, Margin, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    textWidth -= left.cx;

    const int textLeft = left.cx + 2 * Margin;
    // The first line's height serves all three lines. At a height of 13 they start at 10, 27 and
    // 44.
    const int lineHeight = WindowSize(GetDlgItem(IDC_TEXT_LINE1)).cy;
    const int lineIds[] = {IDC_TEXT_LINE1, IDC_TEXT_LINE2, IDC_TEXT_LINE3};
    for (int line = 0; line < 3; ++line)
    {
        const HWND text = GetDlgItem(lineIds[line]);
        if (text != nullptr)
            ::SetWindowPos(text, nullptr, textLeft, Margin + line * (lineHeight + 4), std::max(textWidth, 0), lineHeight,
                           SWP_NOZORDER | SWP_NOACTIVATE);
    }
}
