// The tab control: tabs laid out with fixed metrics along one edge (see
// Platform/CommCtrl.h), the current tab, and a person's picks, which the
// parent hears of (TCN_SELCHANGING, TCN_SELCHANGE) while the program's
// choices (TCM_SETCURSEL) stay silent.
#include "Platform/Windows/Controls/TabControl.h"

#include <algorithm>

namespace kr70::controls
{
namespace
{

// Keeps the tabs in a vector and works out their geometry afresh whenever it is asked for, so no
// stored rectangle can go stale. Handle receives the window's messages; hit testing,
// TCM_GETITEMRECT, TCM_GETROWCOUNT and AdjustRect all go through Arrange and therefore agree on
// where the tabs are. Mouse and arrow keys lead to UserSelect, which asks and then tells the
// parent, while TCM_SETCURSEL writes m_current directly. m_current is either -1 or a valid index,
// and Insert and Delete shift it so that it stays with its tab.
constexpr int kMargin = 2;
constexpr int kCharWidth = 6;
constexpr int kPadding = 12;
constexpr int kImageWidth = 16;

} // namespace

TabControl::TabControl(HWND hwnd) : CommonControl(hwnd) {}

// Read from the window on each call, so a style changed after creation takes effect at the next
// layout.
DWORD TabControl::Style() const
{
    return static_cast<DWORD>(GetWindowLongPtrW(Window(), GWL_STYLE));
}

// Length runs along the tab edge and thickness across it; they become cx and cy for horizontal
// tabs and swap for vertical ones. "File" without an image is 4 * 6 + 12 = 36 long, and 52 with
// one.
SIZE TabControl::TabSize(const Tab& tab) const
{
    const bool vertical = (Style() & TCS_VERTICAL) != 0;
    // The cap on the character count keeps the product well inside an int: at most 10000 * 6 + 12
    // = 60012.
    int length = static_cast<int>(std::min<std::size_t>(tab.text.size(), 10000)) * kCharWidth + kPadding;
    if (tab.image >= 0)
        length += kImageWidth;
    int thickness = KR70_TAB_HEIGHT;
    // The fixed length counts only with TCS_FIXEDWIDTH, and then replaces the image's share too;
    // the fixed thickness below applies whatever the style. A zero in either field leaves the
    // computed value.
    if ((Style() & TCS_FIXEDWIDTH) != 0 && m_fixedSize.cx > 0)
        length = m_fixedSize.cx;
    if (m_fixedSize.cy > 0)
        thickness = m_fixedSize.cy;
    return vertical ? SIZE{thickness, length} : SIZE{length, thickness};
}

// Works in two passes: the first gives each tab a position along the edge and a row, the second
// turns these into rectangles in client coordinates. The result has one rectangle per tab, in tab
// order, which is what lets callers index it with a tab index.
TabControl::Layout TabControl::Arrange() const
{
    const DWORD style = Style();
    const bool vertical = (style & TCS_VERTICAL) != 0;
    // Vertical tabs wrap even without TCS_MULTILINE.
    const bool wrap = vertical || (style & TCS_MULTILINE) != 0;
    const bool farEdge = (style & TCS_BOTTOM) != 0; // bottom, or right when vertical
    RECT client{};
    GetClientRect(Window(), &client);
    const int room = (vertical ? client.bottom : client.right) - kMargin;

    // Along the edge: position within the row; across it: the row.
    Layout layout;
    std::vector<std::pair<int, int>> places; // (along, row)
    std::vector<SIZE> sizes;
    int along = kMargin;
    int row = 0;
    for (const Tab& tab : m_tabs)
    {
        const SIZE size = TabSize(tab);
        const int length = vertical ? size.cy : size.cx;
        // The test on kMargin keeps the first tab of a row from wrapping, so a tab longer than the
        // room gets a row of its own and no row stays empty. With a client width of 100 the room
        // is 98: tabs of length 36 start at 2, 38 and 74, but 74 + 36 = 110 is too far, so the
        // third goes to row 1 at 2.
        if (wrap && along > kMargin && along + length > room)
        {
            ++row;
            along = kMargin;
        }
        places.emplace_back(along, row);
        sizes.push_back(size);
        along += length;
    }
    // An empty control still counts one row, so AdjustRect reserves a strip before the first tab
    // is inserted.
    layout.rows = row + 1;
    for (std::size_t i = 0; i < places.size(); ++i)
    {
        const SIZE size = sizes[i];
        const int thickness = vertical ? size.cx : size.cy;
        // Row 0 lies next to the chosen edge and later rows move inwards. With thickness 20 and a
        // client height of 100, bottom tabs of row 0 span 78 to 98 and those of row 1 span 58 to
        // 78; top tabs start at 2 and 22.
        const int across = farEdge ? (vertical ? client.right : client.bottom) - kMargin - (places[i].second + 1) * thickness
                                   : kMargin + places[i].second * thickness;
        if (vertical)
            layout.rects.push_back(RECT{across, places[i].first, across + size.cx, places[i].first + size.cy});
        else
            layout.rects.push_back(RECT{places[i].first, across, places[i].first + size.cx, across + size.cy});
    }
    return layout;
}

int TabControl::HitTest(POINT pt) const
{
    const Layout layout = Arrange();
    for (std::size_t i = 0; i < layout.rects.size(); ++i)
    {
        // PtInRect leaves out the right and bottom edges, so a point on the border of two
        // neighbouring tabs belongs to the later one.
        if (PtInRect(&layout.rects[i], pt))
            return static_cast<int>(i);
    }
    return -1;
}

void TabControl::TakeItem(Tab& tab, const TCITEMW& item)
{
    if ((item.mask & TCIF_TEXT) != 0)
        tab.text = CopyText(item.pszText);
    if ((item.mask & TCIF_IMAGE) != 0)
        tab.image = item.iImage;
    if ((item.mask & TCIF_PARAM) != 0)
        tab.param = item.lParam;
    // Bits outside dwStateMask keep their old value: state 5 with mask 1 and new state 0 becomes
    // 4.
    if ((item.mask & TCIF_STATE) != 0)
        tab.state = (tab.state & ~item.dwStateMask) | (item.dwState & item.dwStateMask);
}

// An index past the end appends, and the reply is the position really used. A negative index or
// null item gives -1.
LRESULT TabControl::Insert(int index, const TCITEMW* item)
{
    if (item == nullptr || index < 0)
        return -1;
    Tab tab;
    TakeItem(tab, *item);
    const int at = std::min(index, static_cast<int>(m_tabs.size()));
    m_tabs.insert(m_tabs.begin() + at, tab);
    // With no current tab, tab 0 becomes current wherever the new one went. Otherwise an insertion
    // at or before the current tab moves it one place up, and the index follows: current 2 and an
    // insertion at 2 gives 3. No notification is sent.
    if (m_current < 0)
        m_current = 0;
    else if (at <= m_current)
        ++m_current;
    InvalidateRect(Window(), nullptr, TRUE);
    return at;
}

BOOL TabControl::GetItem(int index, TCITEMW* item) const
{
    if (item == nullptr || index < 0 || index >= static_cast<int>(m_tabs.size()))
        return FALSE;
    const Tab& tab = m_tabs[static_cast<std::size_t>(index)];
    if ((item->mask & TCIF_TEXT) != 0 && item->pszText != nullptr)
        CopyToBuffer(tab.text, item->pszText, item->cchTextMax);
    if ((item->mask & TCIF_IMAGE) != 0)
        item->iImage = tab.image;
    if ((item->mask & TCIF_PARAM) != 0)
        item->lParam = tab.param;
    // Only the bits the caller asked for in dwStateMask are reported.
    if ((item->mask & TCIF_STATE) != 0)
        item->dwState = tab.state & item->dwStateMask;
    return TRUE;
}

BOOL TabControl::SetItem(int index, const TCITEMW* item)
{
    if (item == nullptr || index < 0 || index >= static_cast<int>(m_tabs.size()))
        return FALSE;
    TakeItem(m_tabs[static_cast<std::size_t>(index)], *item);
    InvalidateRect(Window(), nullptr, TRUE);
    return TRUE;
}

BOOL TabControl::Delete(int index)
{
    if (index < 0 || index >= static_cast<int>(m_tabs.size()))
        return FALSE;
    m_tabs.erase(m_tabs.begin() + index);
    if (index == m_current)
        m_current = -1; // no tab is current until one is chosen
    else if (index < m_current)
        --m_current;
    InvalidateRect(Window(), nullptr, TRUE);
    return TRUE;
}

// Converts between the window rectangle and the display area inside the tabs; larger goes from
// display area to window. With one row of top tabs 20 high, the strip is 20 + 2 = 22, so (0, 0,
// 200, 100) becomes (2, 24, 198, 98), and the larger direction turns that back exactly.
void TabControl::AdjustRect(BOOL larger, RECT* rect) const
{
    if (rect == nullptr)
        return;
    const DWORD style = Style();
    const Layout layout = Arrange();
    // The first tab's thickness stands for all, since thickness does not depend on a tab's text or
    // image.
    const SIZE size = m_tabs.empty() ? SIZE{KR70_TAB_HEIGHT, KR70_TAB_HEIGHT} : TabSize(m_tabs.front());
    const bool vertical = (style & TCS_VERTICAL) != 0;
    const int strip = layout.rows * (vertical ? size.cx : size.cy) + kMargin;
    const int sign = larger ? -1 : 1;
    InflateRect(rect, -sign * kMargin, -sign * kMargin);
    if (vertical)
        ((style & TCS_RIGHT) != 0 ? rect->right : rect->left) += ((style & TCS_RIGHT) != 0 ? -sign : sign) * strip;
    else
        ((style & TCS_BOTTOM) != 0 ? rect->bottom : rect->top) += ((style & TCS_BOTTOM) != 0 ? -sign : sign) * strip;
}

void TabControl::UserSelect(int index)
{
    if (index < 0 || index >= static_cast<int>(m_tabs.size()) || index == m_current)
        return;
    NMHDR changing{};
    changing.code = TCN_SELCHANGING;
    // A nonzero answer to TCN_SELCHANGING refuses the change. The parent may also destroy the
    // control while handling it, so members must not be touched before StillAlive has been asked.
    if (Notify(changing) != 0 || !StillAlive())
        return;
    // Checked again because the parent may have deleted tabs during the notification.
    if (index >= static_cast<int>(m_tabs.size()))
        return;
    // Set between the two notifications, so a parent that sends TCM_GETCURSEL sees the old tab in
    // TCN_SELCHANGING and the new one in TCN_SELCHANGE.
    m_current = index;
    InvalidateRect(Window(), nullptr, TRUE);
    NMHDR changed{};
    changed.code = TCN_SELCHANGE;
    Notify(changed);
}

LRESULT TabControl::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    const int count = static_cast<int>(m_tabs.size());
    switch (message)
    {
    case TCM_GETITEMCOUNT: return count;
    case TCM_INSERTITEMW: return Insert(static_cast<int>(wParam), reinterpret_cast<const TCITEMW*>(lParam));
    case TCM_GETITEMW: return GetItem(static_cast<int>(wParam), reinterpret_cast<TCITEMW*>(lParam));
    case TCM_SETITEMW: return SetItem(static_cast<int>(wParam), reinterpret_cast<const TCITEMW*>(lParam));
    case TCM_DELETEITEM: return Delete(static_cast<int>(wParam));
    case TCM_DELETEALLITEMS:
        m_tabs.clear();
        m_current = -1;
        InvalidateRect(Window(), nullptr, TRUE);
        return TRUE;
    case TCM_GETITEMRECT:
    {
        const int index = static_cast<int>(wParam);
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (rect == nullptr || index < 0 || index >= count)
            return FALSE;
        *rect = Arrange().rects[static_cast<std::size_t>(index)];
        return TRUE;
    }
    case TCM_GETROWCOUNT: return Arrange().rows;
    case TCM_GETCURSEL:
    case TCM_GETCURFOCUS: return m_current;
    case TCM_SETCURSEL:
    case TCM_SETCURFOCUS:
    {
        const int index = static_cast<int>(wParam);
        // An index out of range leaves the current tab as it is; -1 does not clear the selection.
        if (index < 0 || index >= count)
            return -1;
        const int previous = m_current;
        m_current = index;
        if (previous != index)
            InvalidateRect(Window(), nullptr, TRUE);
        return previous;
    }
    case TCM_HITTEST:
    {
        auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
        if (info == nullptr)
            return -1;
        const int index = HitTest(info->pt);
        info->flags = index < 0 ? TCHT_NOWHERE : TCHT_ONITEM;
        return index;
    }
    case TCM_ADJUSTRECT: AdjustRect(static_cast<BOOL>(wParam), reinterpret_cast<RECT*>(lParam)); return 0;
    case TCM_SETITEMSIZE:
    {
        // The previous size goes back packed, width in the low word and height in the high word,
        // just as lParam brings the new one.
        const LRESULT old = MAKELRESULT(static_cast<WORD>(m_fixedSize.cx), static_cast<WORD>(m_fixedSize.cy));
        m_fixedSize = SIZE{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        return old;
    }
    case TCM_SETIMAGELIST:
    {
        HIMAGELIST old = m_images;
        m_images = reinterpret_cast<HIMAGELIST>(lParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case TCM_GETIMAGELIST: return reinterpret_cast<LRESULT>(m_images);
    case WM_SETFONT:
        m_font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam) != 0)
            InvalidateRect(Window(), nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(m_font);
    case WM_LBUTTONDOWN:
    {
        if ((Style() & TCS_FOCUSNEVER) == 0 && GetFocus() != Window())
            SetFocus(Window());
        // A click beside the tabs gives -1, which UserSelect ignores.
        UserSelect(HitTest(ParamPoint(lParam)));
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_LEFT || wParam == VK_UP)
        {
            // UserSelect drops indexes out of range, so the arrows stop at both ends without
            // wrapping. With no current tab, right or down picks tab 0.
            UserSelect(m_current - 1);
            return 0;
        }
        if (wParam == VK_RIGHT || wParam == VK_DOWN)
        {
            UserSelect(m_current + 1);
            return 0;
        }
        return DefWindowProcW(Window(), message, wParam, lParam);
    // Tells a dialog's keyboard handling to leave the arrow keys to this control, so that they
    // reach WM_KEYDOWN.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    default: return DefWindowProcW(Window(), message, wParam, lParam);
    }
}

void TabControl::Dump(Kr70ControlDump& dump) const
{
    dump.words = u"tabs=" + Number(static_cast<long long>(m_tabs.size()));
    if (m_current >= 0)
        dump.words += u" sel=" + Number(m_current);
    for (std::size_t i = 0; i < m_tabs.size(); ++i)
    {
        std::u16string line = u"- " + Quoted(m_tabs[i].text);
        if (m_tabs[i].image >= 0)
            line += u" image=" + Number(m_tabs[i].image);
        if (static_cast<int>(i) == m_current)
            line += u" selected";
        dump.lines.push_back(line);
    }
}

} // namespace kr70::controls

// Goes through simulated mouse input at the tab's centre, so the parent gets its notifications as
// for a person's pick. A rectangle from (2, 2) to (38, 22) is clicked at (20, 12). An index out of
// range fails at TCM_GETITEMRECT.
BOOL Kr70ClickTab(HWND tabControl, int index)
{
    if (kr70::controls::FindControlOf<kr70::controls::TabControl>(tabControl) == nullptr)
        return FALSE;
    RECT rect{};
    if (!::SendMessageW(tabControl, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect)))
        return FALSE;
    const POINT pt{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    return Kr70MouseMove(tabControl, pt) && Kr70ClickAt(tabControl, pt) ? TRUE : FALSE;
}
