// A parent window that records the notifications and commands of its
// children, a pump that serves the thread's queue until it is empty, and the
// platform's manual clock for tooltip delays.
#pragma once

#include "Platform/Clock.h"
#include "Platform/CommCtrl.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace controls_test
{

constexpr UINT kWmNotify = 0x004E;
constexpr UINT kWmCommand = 0x0111;
constexpr UINT kWmKeyDown = 0x0100;
constexpr UINT kWmMouseMove = 0x0200;
constexpr UINT kWmLButtonDown = 0x0201;
constexpr UINT kWmLButtonUp = 0x0202;
constexpr UINT kWmRButtonDown = 0x0204;
constexpr UINT kWmRButtonUp = 0x0205;
constexpr DWORD kWsChild = 0x40000000;
constexpr DWORD kWsVisible = 0x10000000;

inline LPARAM PointParam(POINT pt)
{
    return static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(pt.x)) |
                               (static_cast<DWORD>(static_cast<WORD>(pt.y)) << 16));
}

// One notification or command as the parent saw it.
struct Received
{
    UINT message = 0;  // WM_NOTIFY or WM_COMMAND
    UINT code = 0;     // notification code (WM_COMMAND: HIWORD(wParam))
    UINT_PTR id = 0;   // idFrom (WM_COMMAND: LOWORD(wParam))
    HWND from = nullptr;
    UINT action = 0;   // NMTREEVIEWW::action
    HTREEITEM oldItem = nullptr;
    HTREEITEM newItem = nullptr;
    LPARAM newParam = 0;
};

class ParentWindow
{
public:
    ParentWindow();
    ~ParentWindow();
    HWND Handle() const { return m_hwnd; }

    std::vector<Received> received;
    // Answers a notification (the default answers 0); may act on the tree.
    std::function<LRESULT(NMHDR&)> onNotify;
    std::function<void(WPARAM, LPARAM)> onCommand;

    std::vector<UINT> Codes() const;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND m_hwnd = nullptr;
};

// Dispatches every waiting message of the calling thread.
void PumpUntilIdle();

class ControlsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    HWND CreateControl(LPCWSTR className, DWORD style, int id, HWND parent = nullptr);
    // Posts a press and a release of the left (or right) button at `pt` and pumps.
    void Click(HWND hwnd, POINT pt, bool right = false);
    void MoveMouse(HWND hwnd, POINT pt);

    Kr70ManualClock clock{1000};
    std::unique_ptr<ParentWindow> parent;
};

} // namespace controls_test
