/*
 * Owns a list of pages next to a Windows tab control and shows one of them at a time. Page and tab
 * share an index, so the tab control's selection is used directly on m_pages. When the user picks
 * a tab, OnSelectionChange lets SelectPage swap the page windows and then tells the handler; a
 * selection made by code goes through SelectPage alone and is not reported. GetPageRect computes
 * the area beside the tab strip, which AddPage and PlaceCurrentPage give to the page windows.
 */
#include "UI/Shell/Views/TabbedControl.h"

#include "UI/Contracts/IApplicationView.h"
#include "UI/Shell/Views/ITabChangedHandler.h"

#include "Platform/WinUser.h"

namespace
{
// A window counts as its own descendant, and a null window gives false. GetParent answers the
// owner for a popup, so a popup owned by a window inside the page counts as well.
bool IsDescendant(HWND window, HWND ancestor)
{
    for (HWND current = window; current != nullptr; current = ::GetParent(current))
    {
        if (current == ancestor)
            return true;
    }
    return false;
}
} // namespace

CTabbedControl::CTabbedControl(ITabChangedHandler* handler) : m_handler(handler) {}

CTabbedControl::~CTabbedControl()
{
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
        DestroyWindow();
    m_hWnd = nullptr;
    for (IApplicationView* page : m_pages)
    {
        if (page == nullptr)
            continue;
        // The window goes before its page object, which may still receive messages while the
        // window is being destroyed. It may already be gone together with its parent.
        if (::IsWindow(page->GetWindow()))
            ::DestroyWindow(page->GetWindow());
        delete page;
    }
    m_pages.clear();
    // WM_SETFONT does not pass ownership of a font, so the fonts are deleted here, after the
    // window that used them.
    for (HFONT* font : {&m_fallingFont, &m_risingFont, &m_normalFont})
    {
        if (*font != nullptr)
            ::DeleteObject(*font);
        *font = nullptr;
    }
}

int CTabbedControl::AddPage(const _bstr_t& text, IApplicationView* page, bool select, int image, LPARAM parameter)
{
    if (page == nullptr)
        return -1;
    const HWND pageWindow = page->GetWindow();
    // The page stays hidden and disabled until SelectPage shows it, so the keyboard cannot reach
    // its controls.
    if (::IsWindow(pageWindow))
    {
        ::EnableWindow(pageWindow, FALSE);
        ::ShowWindow(pageWindow, SW_HIDE);
    }
    // The page is owned from here on, whatever is returned: for a page that is not null, -1 means
    // that no tab was inserted, not that the caller keeps the page.
    m_pages.push_back(page);

    std::vector<WCHAR> buffer(text.length() + 1, u'\0');
    for (UINT i = 0; i < text.length(); ++i)
        buffer[i] = static_cast<const WCHAR*>(text)[i];
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = buffer.data();
    if (image != -1)
    {
        item.mask |= TCIF_IMAGE;
        item.iImage = image;
    }
    if (parameter != 0)
    {
        item.mask |= TCIF_PARAM;
        item.lParam = parameter;
    }
    // The new page is already counted: the third one is inserted at position 3, past the end, so
    // the tab control appends it and answers 2.
    const int index = m_hWnd != nullptr ? static_cast<int>(SendMessage(TCM_INSERTITEMW, m_pages.size(),
                                                                        reinterpret_cast<LPARAM>(&item)))
                                        : -1;

    // Computed after the insertion, because the height of the strip is taken from the tabs
    // present.
    RECT rect{};
    GetPageRect(rect);
    if (::IsWindow(pageWindow))
        ::SetWindowPos(pageWindow, HWND_TOP, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0);

    // The first page is selected even when not asked for, so that a container with pages has a
    // current one.
    if (select || m_pages.size() == 1)
        SelectPage(static_cast<int>(m_pages.size()) - 1);
    return index;
}

void CTabbedControl::SelectPage(int index)
{
    // Also catches the -1 that the tab control answers when no tab is selected.
    if (index < 0 || index >= GetPageCount() || index == m_currentIndex)
        return;
    bool focusInside = false;
    if (m_currentPageWindow != nullptr && ::IsWindow(m_currentPageWindow))
    {
        // Asked before the page is disabled and hidden, since that can take the focus away from
        // it.
        focusInside = IsDescendant(::GetFocus(), m_currentPageWindow);
        ::EnableWindow(m_currentPageWindow, FALSE);
        ::ShowWindow(m_currentPageWindow, SW_HIDE);
    }
    m_currentPageWindow = m_pages[static_cast<std::size_t>(index)]->GetWindow();
    m_currentIndex = index;
    // After a click the tab control has already moved its selection and nothing is sent.
    // TCM_SETCURSEL raises no selection change notification, so this does not lead back into
    // OnSelectionChange.
    if (m_hWnd != nullptr && static_cast<int>(SendMessage(TCM_GETCURSEL, 0, 0)) != index)
        SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    if (!::IsWindow(m_currentPageWindow))
        return;
    ::EnableWindow(m_currentPageWindow, TRUE);
    ::ShowWindow(m_currentPageWindow, SW_SHOW);
    // The focus moves on only if the old page had it: to the new page's first tab stop, or to the
    // tab control if there is none.
    if (focusInside)
    {
        const HWND first = ::GetNextDlgTabItem(m_currentPageWindow, nullptr, FALSE);
        ::SetFocus(first != nullptr ? first : m_hWnd);
    }
    ::InvalidateRect(m_currentPageWindow, nullptr, TRUE);
}

IApplicationView* CTabbedControl::GetPage(int index) const
{
    if (index < 0 || index >= GetPageCount())
        return nullptr;
    return m_pages[static_cast<std::size_t>(index)];
}

IApplicationView* CTabbedControl::GetCurrentPage() const
{
    return GetPage(m_currentIndex);
}

int CTabbedControl::GetPageCount() const
{
    return static_cast<int>(m_pages.size());
}

// The result is in the tab control's client coordinates, and empty without a window. With a client
// area of 300 by 200 and two rows of tabs 20 high on top, the strip takes 40 plus m_stripSpacing;
// the page starts below that and ends m_margin short of 300 and 200.
void CTabbedControl::GetPageRect(RECT& rect)
{
    rect = RECT{0, 0, 0, 0};
    if (m_hWnd == nullptr)
        return;
    ::GetClientRect(m_hWnd, &rect);
    if (rect.bottom - rect.top <= 0 || rect.right - rect.left <= 0)
        return;
    RECT item{0, 0, 0, 0};
    SendMessage(TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    const int rows = static_cast<int>(SendMessage(TCM_GETROWCOUNT, 0, 0));
    // Rows of vertical tabs stand side by side, so there the tab's width is multiplied; for
    // horizontal tabs it is the height.
    const int stripWidth = (item.right - item.left) * rows + m_stripSpacing;
    const int stripHeight = (item.bottom - item.top) * rows + m_stripSpacing;
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(m_hWnd, GWL_STYLE));
    const bool vertical = (style & TCS_VERTICAL) != 0;
    // TCS_RIGHT and TCS_BOTTOM are the same bit: it means right together with TCS_VERTICAL and
    // bottom without it.
    const bool rightOrBottom = (style & TCS_RIGHT) != 0;
    if (!vertical && !rightOrBottom)
        rect = RECT{rect.left + m_margin, rect.top + stripHeight, rect.right - m_margin, rect.bottom - m_margin};
    else if (!vertical)
        rect = RECT{rect.left + m_margin, rect.top + m_margin, rect.right - m_margin, rect.bottom - stripHeight};
    else if (!rightOrBottom)
        rect = RECT{rect.left + stripWidth, rect.top + m_margin, rect.right - m_margin, rect.bottom - m_margin};
    else
        rect = RECT{rect.left + m_margin, rect.top + m_margin, rect.right - stripWidth, rect.bottom - m_margin};
}

void CTabbedControl::PlaceCurrentPage()
{
    RECT rect{};
    GetPageRect(rect);
    // The page is positioned in the coordinates of the tab control's parent. With the tab control
    // at 10, 5 in its parent, a corner at 4, 24 becomes 14, 29.
    if (m_hWnd != nullptr)
        ::MapWindowPoints(m_hWnd, ::GetParent(m_hWnd), reinterpret_cast<POINT*>(&rect), 2);
    if (m_currentIndex < 0 || m_currentIndex >= GetPageCount() || !::IsWindow(m_currentPageWindow))
        return;
    ::SetWindowPos(m_currentPageWindow, HWND_TOP, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   SWP_SHOWWINDOW);
    ::InvalidateRect(m_currentPageWindow, nullptr, TRUE);
}

void CTabbedControl::SetFontForStyle(DWORD style)
{
    HFONT font = m_normalFont;
    // Vertical tabs on the right get text running downwards, those on the left text running
    // upwards.
    if ((style & TCS_VERTICAL) != 0)
        font = (style & TCS_RIGHT) != 0 ? m_fallingFont : m_risingFont;
    if (m_hWnd != nullptr)
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

// Meant to run once per window: a second run would overwrite font handles that the destructor has
// to delete.
void CTabbedControl::CreateFonts()
{
    LOGFONTW description{};
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0))
        description = metrics.lfMessageFont;
    else
        ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(description), &description);
    m_normalFont = ::CreateFontIndirectW(&description);
    // Angles are in tenths of a degree, counterclockwise: 900 reads upwards, 2700 downwards.
    // Escapement and orientation are kept equal, as GDI's default graphics mode requires.
    description.lfEscapement = 900;
    description.lfOrientation = 900;
    m_risingFont = ::CreateFontIndirectW(&description);
    description.lfEscapement = 2700;
    description.lfOrientation = 2700;
    m_fallingFont = ::CreateFontIndirectW(&description);
}

LRESULT CTabbedControl::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& /*bHandled*/)
{
    // The tab control's own creation must be finished before it is sent a font.
    const LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    CreateFonts();
    SetFontForStyle(static_cast<DWORD>(GetWindowLongPtrW(m_hWnd, GWL_STYLE)));
    return result;
}

LRESULT CTabbedControl::OnWindowPosChanged(UINT /*uMsg*/, WPARAM /*wParam*/, LPARAM /*lParam*/, BOOL& bHandled)
{
    PlaceCurrentPage();
    // Leaves the message to the tab control as well; its default handling is what produces
    // WM_SIZE.
    bHandled = FALSE;
    return 0;
}

LRESULT CTabbedControl::OnSelectionChange(int /*idCtrl*/, LPNMHDR /*header*/, BOOL& /*bHandled*/)
{
    // Must be read before SelectPage moves the current index, or the handler would get the new
    // page twice.
    IApplicationView* oldPage = GetCurrentPage();
    SelectPage(static_cast<int>(SendMessage(TCM_GETCURSEL, 0, 0)));
    if (m_handler != nullptr)
        m_handler->OnTabChanged(GetCurrentPage(), oldPage);
    if (::IsWindow(m_currentPageWindow))
        ::InvalidateRect(m_currentPageWindow, nullptr, TRUE);
    // A resize places just the current page, so one that was hidden at the time gets its proper
    // size here.
    PlaceCurrentPage();
    return 0;
}
