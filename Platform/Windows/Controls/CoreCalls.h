// Internal: what the common controls take from the window core, in one place.
#pragma once

#include "Platform/Messages.h"

namespace kr70::controls
{

constexpr UINT kWmSize = 0x0005;
constexpr UINT kWmSetFocus = 0x0007;
constexpr UINT kWmKillFocus = 0x0008;
constexpr UINT kWmNotify = 0x004E;
constexpr UINT kWmKeyDown = 0x0100;
constexpr UINT kWmCommand = 0x0111;
constexpr UINT kWmGetDlgCode = 0x0087;
constexpr UINT kWmMouseMove = 0x0200;
constexpr UINT kWmLButtonDown = 0x0201;
constexpr UINT kWmLButtonUp = 0x0202;
constexpr UINT kWmLButtonDblClk = 0x0203;
constexpr UINT kWmRButtonDown = 0x0204;
constexpr UINT kWmRButtonUp = 0x0205;
constexpr UINT kWmMouseLast = 0x020D;

constexpr WPARAM kVkReturn = 0x0D;
constexpr WPARAM kVkHome = 0x24;
constexpr WPARAM kVkEnd = 0x23;
constexpr WPARAM kVkLeft = 0x25;
constexpr WPARAM kVkUp = 0x26;
constexpr WPARAM kVkRight = 0x27;
constexpr WPARAM kVkDown = 0x28;

constexpr LRESULT kDlgcWantArrows = 0x0001;
constexpr LRESULT kDlgcWantChars = 0x0080;

constexpr DWORD kWsChild = 0x40000000;
constexpr DWORD kWsPopup = 0x80000000;
constexpr DWORD kWsVisible = 0x10000000;

inline LPARAM PointParam(int x, int y)
{
    return static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(x)) |
                               (static_cast<DWORD>(static_cast<WORD>(y)) << 16));
}
inline POINT ParamPoint(LPARAM lParam)
{
    return POINT{static_cast<SHORT>(lParam & 0xFFFF), static_cast<SHORT>((lParam >> 16) & 0xFFFF)};
}
inline WORD LowWord(WPARAM value)
{
    return static_cast<WORD>(value & 0xFFFF);
}
inline WORD HighWord(WPARAM value)
{
    return static_cast<WORD>((value >> 16) & 0xFFFF);
}

// The window's parent (null for a top-level window or an unknown handle).
HWND ParentOf(HWND hwnd);
// The window's control id.
UINT_PTR ControlIdOf(HWND hwnd);
// The width of the window's client area.
int ClientWidthOf(HWND hwnd);
// Gives the window the height a bar keeps (at creation); the width is left alone.
void SetBarHeight(HWND hwnd, int height);
// Puts the cursor on a point of the window's client area (what GetMessagePos
// of the next posted message reports).
void MoveCursorTo(HWND hwnd, POINT pt);
// Shows or hides a window of ours without activating anything.
void ShowOwnWindow(HWND hwnd, bool show);

} // namespace kr70::controls
