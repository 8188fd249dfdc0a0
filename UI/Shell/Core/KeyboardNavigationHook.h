// Dialog keyboard handling for the panes of a control, which the frame's
// message loop does not do: a WH_GETMESSAGE hook of the UI thread gives every
// registered pane dialog navigation (Tab between its controls, arrow keys,
// default buttons) and lets Tab and Shift+Tab leave a pane at its last or
// first tab stop for the next or previous pane.
//
// Each control owns one CKeyboardNavigationHook; its address keys the control's
// five pane slots in a process-wide registry (0 navigation tree, 1 current
// view, 2 action area; 3 and 4 unused). A pane is present when its handle is a
// live window. The hook exists while any pane of any control is registered.
//
// Lives on: the UI thread that registers the first pane; the hook sees only
// that thread's messages and the registry has no lock.
#pragma once

#include "Platform/Messages.h"
#include "Platform/WinTypes.h"
#include "Platform/WinUser.h"

#include <array>

class CKeyboardNavigationHook
{
public:
    static constexpr int PaneCount = 5;
    using PaneArray = std::array<HWND, PaneCount>;

    // Registers `window` as pane `index` (0-4) of this control, replacing what
    // the slot held, and installs the hook. False for an index outside 0-4 or
    // when no hook can be installed.
    bool AddWindow(int index, HWND window);
    // Clears pane `index`; forgets the control when none of its panes is
    // present any more, and removes the hook when no control is left.
    void RemoveWindow(int index);

    // Installs the thread's hook unless it exists; whether a hook exists.
    static bool Install();
    static LRESULT CALLBACK GetMessageProc(int code, WPARAM wParam, LPARAM lParam);
    // The next (previous) present pane after `index`, cyclically over 0-4;
    // `index` itself when no other pane is present.
    static int NextPane(const PaneArray& panes, int index);
    static int PreviousPane(const PaneArray& panes, int index);
    // The first and the last tab stop among `window`'s descendants. A window
    // without a tab stop among its descendants (the navigation tree) is its
    // own first and last tab stop, so that Tab can leave it.
    static void GetTabBounds(HWND window, HWND& first, HWND& last);
};
