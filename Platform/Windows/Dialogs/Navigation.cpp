// Dialog keyboard handling: tab stops, groups, default buttons.
#include "Platform/Windows/WindowSystem.h"

#include <algorithm>

namespace
{

using namespace kr70::windows;

// One control in a snapshot of the dialog. Navigation works on these copies, so it can send
// messages without holding the window lock.
struct Entry
{
    HWND hwnd;
    bool tabStop;
    bool groupStart;
    HWND parent;
};

// Lock held: visible, enabled descendants in z-order, entering control parents.
void CollectLocked(Kernel& k, HWND parent, std::vector<Entry>& out) KR70_REQUIRES(k.mutex)
{
    for (HWND child : ChildrenLocked(k, parent))
    {
        const Window* w = FindWindowLocked(k, child);
        // Skipping here also skips everything below: the children of a hidden or disabled
        // container are not reached.
        if ((w->style & WS_VISIBLE) == 0 || (w->style & WS_DISABLED) != 0)
            continue;
        const bool controlParent = (w->exStyle & WS_EX_CONTROLPARENT) != 0;
        // A control parent is listed but is not a tab stop itself, even with WS_TABSTOP; the
        // controls inside it, listed right after it, stand in for it.
        out.push_back(Entry{child, !controlParent && (w->style & WS_TABSTOP) != 0, (w->style & WS_GROUP) != 0, parent});
        if (controlParent)
            CollectLocked(k, child, out);
    }
}

// Takes the snapshot under the lock and returns it after release. An unknown dialog gives an empty
// list, and so does an exception, so callers do not see half a list.
std::vector<Entry> Collect(HWND dialog)
{
    std::vector<Entry> out;
    try
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        if (FindWindowLocked(k, dialog) != nullptr)
            CollectLocked(k, dialog, out);
    }
    catch (...)
    {
        out.clear();
    }
    return out;
}

HWND FindDescendantById(HWND dialog, int id)
{
    for (const Entry& e : Collect(dialog))
    {
        if (GetDlgCtrlID(e.hwnd) == id)
            return e.hwnd;
    }
    // Collect leaves out hidden and disabled controls, so they are looked up here. PressDefault
    // depends on that to find a disabled default button and refuse to press it.
    return GetDlgItem(dialog, id);
}

void MoveFocus(HWND dialog, HWND control)
{
    if (control == nullptr)
        return;
    const LRESULT code = SendMessageW(control, WM_GETDLGCODE, 0, 0);
    // The offset must stay equal to kFocusControl in Dialog.cpp, which reads this slot when the
    // dialog gets the focus.
    SetWindowLongPtrW(dialog, 24, reinterpret_cast<LONG_PTR>(control)); // the dialog's focus control
    SetFocus(control);
    // Edit-like controls get their whole text selected, 0 to -1, so typing replaces it.
    if ((code & DLGC_HASSETSEL) != 0)
        SendMessageW(control, EM_SETSEL, 0, -1);
}

// A push button that has the focus is pressed itself; otherwise the dialog's default id is used,
// or IDOK when it has none.
void PressDefault(HWND dialog, HWND focus)
{
    const LRESULT focusCode = focus != nullptr ? SendMessageW(focus, WM_GETDLGCODE, 0, 0) : 0;
    int id = 0;
    HWND control = nullptr;
    if ((focusCode & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0)
    {
        control = focus;
        id = GetDlgCtrlID(focus);
    }
    else
    {
        const LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
        id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
        control = FindDescendantById(dialog, id);
    }
    // A disabled or hidden button makes Enter do nothing. A missing control does not: the command
    // is still sent, with a null handle.
    if (control != nullptr && (!IsWindowEnabled(control) || !IsWindowVisible(control)))
        return;
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

} // namespace

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) noexcept
{
    const std::vector<Entry> all = Collect(dialog);
    const auto stops = std::count_if(all.begin(), all.end(), [](const Entry& e) { return e.tabStop; });
    // Without this check the walk below would find nothing and hand back `control`, which need not
    // be a tab stop.
    if (stops == 0)
        return nullptr;
    const auto at = std::find_if(all.begin(), all.end(), [&](const Entry& e) { return e.hwnd == control; });
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(all.size());
    std::ptrdiff_t i = 0;
    // Null, hidden and disabled controls are not in the list. Starting at -1 makes the first step
    // land on 0; starting at n makes it land on n - 1.
    if (at == all.end())
        i = previous ? n : -1; // before the first (or after the last)
    else
        i = at - all.begin();
    // Walks the list as a ring. The n-th step arrives back at the start, so a lone tab stop that
    // has the focus is returned again.
    for (std::ptrdiff_t step = 0; step < n; ++step)
    {
        i = previous ? (i - 1 + n) % n : (i + 1) % n;
        if (all[static_cast<std::size_t>(i)].tabStop)
            return all[static_cast<std::size_t>(i)].hwnd;
    }
    return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) noexcept
{
    // The group of `control`: its siblings from the WS_GROUP item at or before it to the next one.
    std::vector<Entry> all = Collect(dialog);
    const auto at = std::find_if(all.begin(), all.end(), [&](const Entry& e) { return e.hwnd == control; });
    // With no known control there is no group to move in, so the next tab stop is used.
    if (at == all.end())
        return GetNextDlgTabItem(dialog, nullptr, previous);
    std::vector<HWND> group;
    const HWND parent = at->parent;
    std::vector<Entry> siblings;
    // Controls nested inside a sibling sit between the siblings in the full list; filtering by
    // parent keeps them from joining or splitting the group.
    std::copy_if(all.begin(), all.end(), std::back_inserter(siblings), [&](const Entry& e) { return e.parent == parent; });
    const auto self = std::find_if(siblings.begin(), siblings.end(), [&](const Entry& e) { return e.hwnd == control; });
    auto start = self;
    while (start != siblings.begin() && !start->groupStart)
        --start;
    // Begins after the control itself, whose own WS_GROUP would otherwise end the group at once.
    auto end = self + 1;
    while (end != siblings.end() && !end->groupStart)
        ++end;
    for (auto it = start; it != end; ++it)
        group.push_back(it->hwnd);
    const auto pos = std::find(group.begin(), group.end(), control) - group.begin();
    const auto n = static_cast<std::ptrdiff_t>(group.size());
    // Wraps within the group: going back from position 0 of 3 gives (0 - 1 + 3) % 3 = 2.
    return group[static_cast<std::size_t>(previous ? (pos - 1 + n) % n : (pos + 1) % n)];
}

// TRUE means the message is used up, either as navigation or by being dispatched here, so the
// caller must not dispatch it again.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg)
{
    if (dialog == nullptr || msg == nullptr || msg->hwnd == nullptr)
        return FALSE;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))
        return FALSE;
    switch (msg->message)
    {
    case WM_KEYDOWN: {
        // The control is asked first which keys it wants; DLGC_WANTMESSAGE takes the key out of
        // navigation altogether.
        const LRESULT code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        if ((code & DLGC_WANTMESSAGE) != 0)
            break;
        HWND focus = GetFocus();
        // A focus outside this dialog counts as none, so Tab then starts from the first or last
        // tab stop.
        if (focus != nullptr && focus != dialog && !IsChild(dialog, focus))
            focus = nullptr;
        switch (msg->wParam)
        {
        case VK_TAB:
            // This break only leaves the inner switch; the key then goes on to be translated and
            // dispatched to the control.
            if ((code & DLGC_WANTTAB) != 0)
                break;
            MoveFocus(dialog, GetNextDlgTabItem(dialog, focus, GetKeyState(VK_SHIFT) < 0 ? TRUE : FALSE));
            return TRUE;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN: {
            if ((code & DLGC_WANTARROWS) != 0)
                break;
            const bool back = msg->wParam == static_cast<WPARAM>(VK_LEFT) || msg->wParam == static_cast<WPARAM>(VK_UP);
            HWND next = GetNextDlgGroupItem(dialog, focus, back ? TRUE : FALSE);
            // A group of one yields the same control again; nothing moves, but the key is still
            // used up.
            if (next != nullptr && next != focus)
            {
                MoveFocus(dialog, next);
                // Arrow keys choose among radio buttons as well as move the focus, so the newly
                // focused one is clicked.
                if ((SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0)
                    SendMessageW(next, BM_CLICK, 0, 0);
            }
            return TRUE;
        }
        case VK_RETURN:
            PressDefault(dialog, focus);
            return TRUE;
        case VK_ESCAPE:
            // Sent even when the dialog has no such control; the handle is then null.
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(FindDescendantById(dialog, IDCANCEL)));
            return TRUE;
        default:
            break;
        }
        break;
    }
    case WM_CHAR: {
        const LRESULT code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        if ((code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) != 0)
            break;
        if (msg->wParam == u'\t' && (code & DLGC_WANTTAB) == 0)
            return TRUE; // a Tab character is not typed into a dialog
        break;
    }
    default:
        break;
    }
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return TRUE;
}
