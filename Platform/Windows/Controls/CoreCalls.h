// Internal: what the common controls take from the window core, in one place.
#pragma once

#include "Platform/WinUser.h"

namespace kr70::controls
{

inline LPARAM PointParam(int x, int y)
{
    return MAKELPARAM(x, y);
}
inline POINT ParamPoint(LPARAM lParam)
{
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}
inline WORD LowWord(WPARAM value)
{
    return LOWORD(value);
}
inline WORD HighWord(WPARAM value)
{
    return HIWORD(value);
}

// The window's parent (null for a top-level window or an unknown handle).
HWND ParentOf(HWND hwnd);
// The window's control id.
UINT_PTR ControlIdOf(HWND hwnd);
// The width of the window's client area.
int ClientWidthOf(HWND hwnd);
// Gives a bar its height (at creation) and the width of its parent's client area.
void SetBarHeight(HWND hwnd, int height);
// Shows or hides a window of ours without activating anything.
void ShowOwnWindow(HWND hwnd, bool show);

} // namespace kr70::controls
