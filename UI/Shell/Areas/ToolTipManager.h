// Makes the tooltips of the views work inside the frame's window. The frame
// owns the message loop, so mouse messages never pass through the views'
// own tooltip controls: the manager installs a message hook on the control's
// thread and relays every mouse message meant for a window below a
// registered view to that view's tooltip control.
//
// State is class-wide and kept once per control library. The hook lives from
// the first installation to the last matching removal: every control that
// installs it names itself (any stable address, such as the control object),
// and only a removal by a user that holds an installation counts, so a
// control that never installed (its Init was refused or never came) cannot
// take the hook away from the others. The registry is emptied with the hook.
//
// Lives on: the thread that first installs the hook; installations,
// removals, registrations and the relay all happen there (nothing is
// locked). A call from another thread while the hook exists is refused
// (false / nothing) and logged.
#pragma once

#include "Platform/WinTypes.h"
#include "Platform/WinUser.h"

class CToolTipManager
{
public:
    CToolTipManager() = delete;

    // Installs the hook for the calling thread when none exists, and counts `user` as one
    // of its users (a user that installed before is not counted twice). Answers whether a
    // hook exists afterwards.
    static bool InstallHook(const void* user);
    // `user` gives up its installation; after the last user the hook is removed, the
    // registry emptied and the hook handle cleared. Nothing for a user without one.
    static void UninstallHook(const void* user);
    // Records `toolTip` as the tooltip control of `window`'s descendants; false when the
    // tooltip control is registered already (it keeps its first window).
    static bool RegisterToolTip(HWND window, HWND toolTip);
    // False when the tooltip control was not registered.
    static bool UnregisterToolTip(HWND toolTip);

    // Whether the hook is installed, and how many users hold it (for the control's own checks and tests).
    static bool IsHookInstalled();
    static int GetInstallCount();

private:
    static LRESULT CALLBACK GetMessageProc(int code, WPARAM wParam, LPARAM lParam);
};
