// Fixtures of the window-system tests: a recording window class, a test clock
// and helpers that build small window trees on the calling thread.
#pragma once

#include "Platform/Clock.h"
#include "Platform/WinInspect.h"
#include "Platform/WinUser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace windows_test
{

struct Seen
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Seen&) const = default;
};

// A window class that records every message of the calling thread's windows (except the
// noisy ones listed in Ignored) and answers WM_GETDLGCODE with the window's user data.
class Recorder
{
public:
    static std::vector<Seen>& Log()
    {
        thread_local std::vector<Seen> log;
        return log;
    }
    static std::vector<UINT> Messages(HWND hwnd)
    {
        std::vector<UINT> out;
        for (const Seen& s : Log())
        {
            if (s.hwnd == hwnd)
                out.push_back(s.message);
        }
        return out;
    }
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message != WM_GETTEXT && message != WM_GETTEXTLENGTH && message != WM_WINDOWPOSCHANGING &&
            message != WM_NCCREATE && message != WM_GETDLGCODE)
            Log().push_back({hwnd, message, wParam, lParam});
        if (message == WM_GETDLGCODE)
            return GetWindowLongPtrW(hwnd, GWLP_USERDATA);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    static LPCWSTR ClassName()
    {
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = &Proc;
            wc.lpszClassName = u"Kr70TestRecorder";
            return RegisterClassExW(&wc) != 0;
        }();
        return registered ? u"Kr70TestRecorder" : nullptr;
    }
    static HWND Create(HWND parent, int id, DWORD style, RECT r = {0, 0, 10, 10}, DWORD exStyle = 0,
                       LPCWSTR text = u"")
    {
        return CreateWindowExW(exStyle, ClassName(), text, style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                               parent, reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
    }
};

// Installs a manual clock for the test and restores the system clock after it.
class ManualClockScope
{
public:
    ManualClockScope() { Kr70SetClock(&clock); }
    ~ManualClockScope() { Kr70SetClock(nullptr); }
    Kr70ManualClock clock{1000};
};

} // namespace windows_test
