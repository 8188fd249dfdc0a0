// Small window helpers that the rows of the parameter controls share: the
// static label, unit and icon windows and their destruction.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "Platform/WinGdi.h"
#include "Platform/WinUser.h"

#include <initializer_list>

namespace ControlRow
{

inline constexpr DWORD LabelStyle = 0x52000000; // WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN
inline constexpr DWORD IconStyle = 0x50000103;  // WS_CHILD | WS_VISIBLE | SS_ICON | SS_NOTIFY
inline constexpr DWORD ClientEdge = 0x200;      // WS_EX_CLIENTEDGE
inline constexpr int IconSize = 16;

inline void SetDefaultFont(HWND window)
{
    if (window != nullptr)
        ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
}

// A "STATIC" child with the default GUI font; null when it cannot be made.
inline HWND CreateStatic(HWND parent, int x, int y, int width, int height, DWORD style)
{
    HWND window = ::CreateWindowExW(0, u"STATIC", u"", style, x, y, width, height, parent, nullptr, nullptr, nullptr);
    SetDefaultFont(window);
    return window;
}

inline void DestroyIfWindow(HWND& window)
{
    if (window != nullptr && ::IsWindow(window))
        ::DestroyWindow(window);
    window = nullptr;
}

inline void ShowAll(std::initializer_list<HWND> windows, bool visible)
{
    for (HWND window : windows)
    {
        if (window != nullptr && ::IsWindow(window))
            ::ShowWindow(window, visible ? SW_SHOW : SW_HIDE);
    }
}

} // namespace ControlRow
