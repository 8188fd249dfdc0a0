// The drop-list combo box: items in the order they were added, one selection
// shown in the field (the window's text). The window's height holds the field
// (KR70_COMBO_FIELD_HEIGHT) and, below it, the list's rows
// (KR70_COMBO_ITEM_HEIGHT each) while the list is open. A click on the field
// opens or closes the list (CBN_DROPDOWN, CBN_CLOSEUP); a click on a row picks
// the item and closes the list; the arrow keys, Home and End move the
// selection. Only these picks of a person notify CBN_SELCHANGE (and only when
// the selection changes); CB_SETCURSEL and the other messages notify nothing.
#include "Platform/Windows/Controls/ComboBox.h"

#include "Platform/WinInspect.h"

#include <algorithm>

namespace kr70::controls
{
namespace
{

bool SameTextIgnoringCase(const std::u16string& a, const std::u16string& b)
{
    // Folds only the letters A to Z, so "OPEN" matches "open" but "É" does not match "é".
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 0x20) : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

} // namespace

ComboBox::ComboBox(HWND hwnd) : CommonControl(hwnd) {}

bool ComboBox::Valid(WPARAM index) const
{
    // A negative index cast to WPARAM becomes a huge value, so this one comparison also turns down
    // -1.
    return static_cast<std::size_t>(index) < m_items.size();
}

// SendMessageW returns only after the parent has handled the code, and the parent may destroy this
// window meanwhile. Callers with work left to do check StillAlive first.
void ComboBox::Command(WORD code) const
{
    if (HWND parent = ParentOf(Window()))
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ControlIdOf(Window())), code),
                     reinterpret_cast<LPARAM>(Window()));
}

void ComboBox::Select(int index)
{
    // An index out of range clears the selection and the field instead of failing.
    m_selection = index >= 0 && Valid(static_cast<WPARAM>(index)) ? index : -1;
    const std::u16string shown = m_selection >= 0 ? m_items[static_cast<std::size_t>(m_selection)].text : u"";
    // Goes straight to DefWindowProcW because a WM_SETTEXT sent to the window would reach Handle,
    // which looks the text up and calls Select again. The lookup would also pick the first of two
    // items with equal text.
    DefWindowProcW(Window(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    InvalidateRect(Window(), nullptr, TRUE);
}

void ComboBox::UserSelect(int index)
{
    if (index < 0 || !Valid(static_cast<WPARAM>(index)) || index == m_selection)
        return;
    // The selection changes before the notification, so CB_GETCURSEL in the parent's handler
    // returns the new index.
    Select(index);
    Command(CBN_SELCHANGE);
}

void ComboBox::Open()
{
    if (m_dropped)
        return;
    Command(CBN_DROPDOWN); // the parent may size the window for the list here
    if (!StillAlive())
        return;
    // Set only after the parent has handled CBN_DROPDOWN, so CB_GETDROPPEDSTATE still answers
    // FALSE during that notification.
    m_dropped = true;
    InvalidateRect(Window(), nullptr, TRUE);
}

void ComboBox::Close()
{
    if (!m_dropped)
        return;
    // Cleared before CBN_CLOSEUP, so a nested Close, for instance from a focus change made by the
    // parent, returns at once and the code is sent only once.
    m_dropped = false;
    InvalidateRect(Window(), nullptr, TRUE);
    Command(CBN_CLOSEUP);
}

LRESULT ComboBox::Find(WPARAM start, LPCWSTR text) const
{
    const std::u16string wanted = CopyText(text);
    const std::size_t count = m_items.size();
    // After `start`, round to it; -1 searches from the first item.
    const std::size_t first = Valid(start) ? static_cast<std::size_t>(start) + 1 : 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        // Each item is tried once, the start item last: with 4 items and start 1 the order is 2,
        // 3, 0, 1. A start of 3 gives first 4, which wraps to 0. An empty list never reaches the
        // division.
        const std::size_t at = (first + i) % count;
        if (SameTextIgnoringCase(m_items[at].text, wanted))
            return static_cast<LRESULT>(at);
    }
    return CB_ERR;
}

bool ComboBox::ItemPoint(int index, POINT& point) const
{
    if (index < 0 || !Valid(static_cast<WPARAM>(index)))
        return false;
    RECT client{};
    GetClientRect(Window(), &client);
    // The middle of the row, by the same layout as the hit test in WM_LBUTTONUP: index 2 lies two
    // and a half rows below the field.
    point = POINT{client.right / 2, KR70_COMBO_FIELD_HEIGHT + index * KR70_COMBO_ITEM_HEIGHT + KR70_COMBO_ITEM_HEIGHT / 2};
    return true;
}

LRESULT ComboBox::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case CB_ADDSTRING:
        m_items.push_back(Item{CopyText(reinterpret_cast<LPCWSTR>(lParam))});
        return static_cast<LRESULT>(m_items.size() - 1);
    case CB_INSERTSTRING:
    {
        const int at = static_cast<int>(wParam);
        // An index of -1 appends, and one equal to the count is allowed and appends too.
        if (at != -1 && (at < 0 || static_cast<std::size_t>(at) > m_items.size()))
            return CB_ERR;
        const std::size_t index = at == -1 ? m_items.size() : static_cast<std::size_t>(at);
        m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(index),
                       Item{CopyText(reinterpret_cast<LPCWSTR>(lParam))});
        // Keeps the same item selected: with selection 2, an insert at 1 moves it to 3. No
        // selection (-1) stays, as index is at least 0.
        if (m_selection >= static_cast<int>(index))
            ++m_selection;
        return static_cast<LRESULT>(index);
    }
    case CB_DELETESTRING:
    {
        if (!Valid(wParam))
            return CB_ERR;
        const int index = static_cast<int>(wParam);
        m_items.erase(m_items.begin() + index);
        // Deleting the selected item also empties the field; deleting one above it only moves the
        // index, and the shown text stays right.
        if (m_selection == index)
            Select(-1);
        else if (m_selection > index)
            --m_selection;
        return static_cast<LRESULT>(m_items.size());
    }
    case CB_RESETCONTENT:
        m_items.clear();
        Select(-1);
        return 0;
    case CB_GETCOUNT: return static_cast<LRESULT>(m_items.size());
    case CB_GETLBTEXTLEN: return Valid(wParam) ? static_cast<LRESULT>(m_items[wParam].text.size()) : CB_ERR;
    case CB_GETLBTEXT:
    {
        if (!Valid(wParam) || lParam == 0)
            return CB_ERR;
        // The caller's buffer holds CB_GETLBTEXTLEN + 1 characters, as the message asks.
        const std::u16string& text = m_items[wParam].text;
        return CopyToBuffer(text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(text.size()) + 1);
    }
    case CB_SETITEMDATA:
        if (!Valid(wParam))
            return CB_ERR;
        m_items[wParam].data = lParam;
        return TRUE;
    case CB_GETITEMDATA: return Valid(wParam) ? m_items[wParam].data : CB_ERR;
    case CB_FINDSTRINGEXACT: return m_items.empty() ? CB_ERR : Find(wParam, reinterpret_cast<LPCWSTR>(lParam));
    case CB_SETCURSEL:
        Select(static_cast<int>(wParam));
        // Clearing the selection with -1 therefore answers CB_ERR as well, though it was carried
        // out.
        return m_selection >= 0 ? m_selection : CB_ERR;
    // Without a selection this is -1, the value of CB_ERR.
    case CB_GETCURSEL: return m_selection;
    case CB_SHOWDROPDOWN:
        if (wParam)
            Open();
        else
            Close();
        return TRUE;
    case CB_GETDROPPEDSTATE: return m_dropped ? TRUE : FALSE;
    case CB_GETITEMHEIGHT:
        return static_cast<int>(wParam) == -1 ? KR70_COMBO_FIELD_HEIGHT : KR70_COMBO_ITEM_HEIGHT;
    case CB_SETDROPPEDWIDTH:
    {
        RECT client{};
        GetClientRect(Window(), &client);
        m_droppedWidth = static_cast<int>(wParam);
        // The list is never reported narrower than the window: a stored 80 in a client 120 wide
        // answers 120.
        return std::max<LRESULT>(m_droppedWidth, client.right);
    }
    case CB_GETDROPPEDWIDTH:
    {
        RECT client{};
        GetClientRect(Window(), &client);
        return std::max<LRESULT>(m_droppedWidth, client.right);
    }
    case WM_SETTEXT:
    {
        // A drop list shows only its items: the text selects the item that has it.
        const LRESULT found = m_items.empty() ? CB_ERR : Find(static_cast<WPARAM>(-1), reinterpret_cast<LPCWSTR>(lParam));
        // A text that no item has leaves the selection and the field unchanged.
        if (found == CB_ERR)
            return CB_ERR;
        Select(static_cast<int>(found));
        return TRUE;
    }
    case WM_LBUTTONDOWN:
    {
        if (GetFocus() != Window())
            SetFocus(Window());
        if (ParamPoint(lParam).y < KR70_COMBO_FIELD_HEIGHT)
        {
            if (m_dropped)
                Close();
            else
                Open();
        }
        return 0;
    }
    case WM_LBUTTONUP:
    {
        const int y = ParamPoint(lParam).y;
        // Rows are picked on release. The release that ends the opening click lies in the field,
        // so it does not close the list again.
        if (m_dropped && y >= KR70_COMBO_FIELD_HEIGHT)
        {
            // Whole rows below the field: a point 3 pixels into the third row gives 2. A point
            // below the last row fails Valid, and the list stays open.
            const int index = (y - KR70_COMBO_FIELD_HEIGHT) / KR70_COMBO_ITEM_HEIGHT;
            if (Valid(static_cast<WPARAM>(index)))
            {
                UserSelect(index);
                // The CBN_SELCHANGE handler may have destroyed the window. A click on the row
                // already selected sends no such code but still closes the list.
                if (StillAlive())
                    Close();
            }
        }
        return 0;
    }
    case WM_KEYDOWN:
    {
        // An empty list gives -1, which UserSelect ignores. At either end the clamped index equals
        // the selection, so pressing on notifies nothing.
        const int last = static_cast<int>(m_items.size()) - 1;
        switch (wParam)
        {
        case VK_DOWN:
        case VK_RIGHT: UserSelect(m_selection < 0 ? 0 : std::min(m_selection + 1, last)); return 0;
        case VK_UP:
        case VK_LEFT: UserSelect(m_selection < 0 ? 0 : std::max(m_selection - 1, 0)); return 0;
        case VK_HOME: UserSelect(0); return 0;
        case VK_END: UserSelect(last); return 0;
        case VK_RETURN:
        case VK_ESCAPE: Close(); return 0;
        default: return DefWindowProcW(Window(), message, wParam, lParam);
        }
    }
    // While the list is open, a dialog must leave Enter and Escape to this control, or they would
    // press its default or cancel button instead of closing the list.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | (m_dropped ? DLGC_WANTALLKEYS : 0);
    case WM_SETFOCUS: Command(CBN_SETFOCUS); return 0;
    case WM_KILLFOCUS:
        // The list closes first, so the parent gets CBN_CLOSEUP before CBN_KILLFOCUS.
        Close();
        if (StillAlive())
            Command(CBN_KILLFOCUS);
        return 0;
    case WM_SETFONT:
        m_font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(m_font);
    default: return DefWindowProcW(Window(), message, wParam, lParam);
    }
}

void ComboBox::Dump(Kr70ControlDump& dump) const
{
    dump.words = u"sel=" + Number(m_selection);
    if (m_dropped)
        dump.words += u" dropped";
}

} // namespace kr70::controls
