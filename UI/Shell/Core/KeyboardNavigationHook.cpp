/*
 * Gives panes keyboard navigation by stepping in as key messages leave the queue. AddWindow
 * records a pane and makes sure the hook exists; from then on GetMessageProc passes key messages
 * to Navigate, which finds the pane holding the target window. There a Tab at the pane's edge
 * moves the focus to another pane, and other keys go to the dialog manager. A key used up on the
 * way is blanked, because the message loop still receives the message afterwards. Panes and hook
 * handle sit in one static state shared by the instances.
 */
#include "UI/Shell/Core/KeyboardNavigationHook.h"

#include <map>
#include <vector>

namespace
{

struct HookState
{
    HHOOK hook = nullptr;
    std::map<const CKeyboardNavigationHook*, CKeyboardNavigationHook::PaneArray> registry;
};

HookState& State()
{
    static HookState state;
    return state;
}

bool IsPresent(HWND pane) { return pane != nullptr && IsWindow(pane) != FALSE; }

// IsChild also accepts deeper descendants, so a control nested inside a child dialog still belongs
// to the pane. A message without a window belongs to none.
bool IsSelfOrAncestor(HWND pane, HWND window)
{
    return window != nullptr && (pane == window || IsChild(pane, window) != FALSE);
}

// Moves the focus into `pane`: the pane window first, then its first (or last) tab stop.
void EnterPane(HWND pane, bool atEnd)
{
    SetFocus(pane);
    HWND first = nullptr;
    HWND last = nullptr;
    CKeyboardNavigationHook::GetTabBounds(pane, first, last);
    HWND target = atEnd ? last : first;
    if (target != nullptr && target != pane)
        SetFocus(target);
}

// A WH_GETMESSAGE hook can change a message but not withhold it; with the window and message
// number zeroed, the loop has nothing to act on.
void Empty(MSG& msg)
{
    msg.hwnd = nullptr;
    msg.message = 0;
    msg.wParam = 0;
    msg.lParam = 0;
}

// The hook's work on one message; true when it emptied the message.
bool Navigate(MSG& msg)
{
    // A snapshot: dispatching through a pane's dialog handling may add or remove panes.
    const auto registry = State().registry;
    for (const auto& [owner, panes] : registry)
    {
        for (int index = 0; index < CKeyboardNavigationHook::PaneCount; ++index)
        {
            const HWND pane = panes[static_cast<std::size_t>(index)];
            if (!IsPresent(pane) || !IsSelfOrAncestor(pane, msg.hwnd))
                continue;
            // GetKeyState is negative while a key is down, so this admits Tab only without Ctrl;
            // Ctrl+Tab goes on to IsDialogMessageW.
            if (msg.message == WM_KEYDOWN && msg.wParam == static_cast<WPARAM>(VK_TAB) && GetKeyState(VK_CONTROL) >= 0)
            {
                HWND first = nullptr;
                HWND last = nullptr;
                CKeyboardNavigationHook::GetTabBounds(pane, first, last);
                const bool backwards = GetKeyState(VK_SHIFT) < 0;
                // Tested before IsDialogMessageW, which would wrap the focus round inside the pane
                // and never let Tab leave it.
                if (!backwards && msg.hwnd == last)
                {
                    EnterPane(panes[static_cast<std::size_t>(CKeyboardNavigationHook::NextPane(panes, index))], false);
                    Empty(msg);
                    return true;
                }
                if (backwards && msg.hwnd == first)
                {
                    EnterPane(panes[static_cast<std::size_t>(CKeyboardNavigationHook::PreviousPane(panes, index))],
                              true);
                    Empty(msg);
                    return true;
                }
            }
            // On TRUE the message has already been processed, dispatching included; left intact,
            // it would be handled a second time by the loop.
            if (IsDialogMessageW(pane, &msg))
            {
                Empty(msg);
                return true;
            }
        }
    }
    return false;
}

} // namespace

bool CKeyboardNavigationHook::AddWindow(int index, HWND window)
{
    if (index < 0 || index >= PaneCount)
        return false;
    // The hook comes first, so a failed installation leaves no registry entry behind.
    if (!Install())
        return false;
    auto& registry = State().registry;
    auto found = registry.find(this);
    if (found == registry.end())
        found = registry.emplace(this, PaneArray{}).first;
    found->second[static_cast<std::size_t>(index)] = window;
    return true;
}

void CKeyboardNavigationHook::RemoveWindow(int index)
{
    if (index < 0 || index >= PaneCount)
        return;
    HookState& state = State();
    const auto found = state.registry.find(this);
    if (found == state.registry.end())
        return;
    found->second[static_cast<std::size_t>(index)] = nullptr;
    // Presence is judged by live windows, not by filled slots: with slots 0 and 2 filled and the
    // window of 2 already destroyed, RemoveWindow(0) still drops the entry.
    for (HWND pane : found->second)
    {
        if (IsPresent(pane))
            return;
    }
    state.registry.erase(found);
    if (state.registry.empty() && state.hook != nullptr)
    {
        UnhookWindowsHookEx(state.hook);
        state.hook = nullptr;
    }
}

bool CKeyboardNavigationHook::Install()
{
    HookState& state = State();
    if (state.hook == nullptr)
        state.hook = SetWindowsHookExW(WH_GETMESSAGE, &GetMessageProc, nullptr, 0);
    return state.hook != nullptr;
}

LRESULT CALLBACK CKeyboardNavigationHook::GetMessageProc(int code, WPARAM wParam, LPARAM lParam)
{
    auto* msg = reinterpret_cast<MSG*>(lParam);
    // Only PM_REMOVE counts: a message merely peeked at comes by again, and acting both times
    // would move the focus twice.
    if (code >= 0 && wParam == PM_REMOVE && msg != nullptr && msg->message >= WM_KEYFIRST &&
        msg->message <= WM_KEYLAST)
    {
        try
        {
            Navigate(*msg);
        }
        catch (...)
        {
            // A handler's failure must not unwind through the message loop; the key is lost.
            Empty(*msg);
        }
    }
    return CallNextHookEx(State().hook, code, wParam, lParam);
}

int CKeyboardNavigationHook::NextPane(const PaneArray& panes, int index)
{
    for (int step = 1; step <= PaneCount; ++step)
    {
        // The last step returns to `index` itself. With panes present at 0 and 2, index 2 tries 3,
        // 4 and then 0.
        const int candidate = (index + step) % PaneCount;
        if (IsPresent(panes[static_cast<std::size_t>(candidate)]))
            return candidate;
    }
    return index;
}

int CKeyboardNavigationHook::PreviousPane(const PaneArray& panes, int index)
{
    for (int step = 1; step <= PaneCount; ++step)
    {
        // The added 10 keeps the dividend from going negative: index 0 gives 9 % 5 = 4 at step 1
        // and 5 % 5 = 0 at step 5.
        const int candidate = (index - step + PaneCount * 2) % PaneCount;
        if (IsPresent(panes[static_cast<std::size_t>(candidate)]))
            return candidate;
    }
    return index;
}

void CKeyboardNavigationHook::GetTabBounds(HWND window, HWND& first, HWND& last)
{
    first = GetNextDlgTabItem(window, nullptr, FALSE);
    // Going backwards from the first tab stop wraps round to the last one.
    last = first != nullptr ? GetNextDlgTabItem(window, first, TRUE) : nullptr;
    if (last == nullptr && first != nullptr)
        last = first;
    if (first == nullptr)
    {
        first = window;
        last = window;
    }
}
