/*
 * Gives the control tests a real parent window and the means to drive its children through the
 * thread's message queue. The window procedure finds its ParentWindow through the window's user
 * data, copies each notification or command into the received list and then calls the test's
 * handler, if there is one. ControlsTest sets the manual clock before it creates the parent and
 * detaches it last. Its mouse helpers post their messages and pump until the queue is empty, so
 * the effects are in the list when they return.
 */
#include "ControlsFixture.h"

namespace controls_test
{
namespace
{

ATOM ParentClass()
{
    // A class name can be registered once per module, so the static keeps the atom for every later
    // ParentWindow.
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            auto* self = reinterpret_cast<ParentWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
            // The constructor passes its this pointer as the creation parameter. Messages that
            // come before WM_CREATE find no object and get the default handling.
            if (self == nullptr && message == WM_CREATE)
            {
                self = static_cast<ParentWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
                SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
            }
            if (self == nullptr)
                return DefWindowProcW(hwnd, message, wParam, lParam);
            if (message == kWmNotify)
            {
                auto& header = *reinterpret_cast<NMHDR*>(lParam);
                Received r;
                r.message = message;
                r.code = header.code;
                r.id = header.idFrom;
                r.from = header.hwndFrom;
                // These codes come with an NMTREEVIEWW, which begins with the NMHDR. Other
                // notifications may carry a smaller structure, so the cast must stay inside this
                // test.
                if (header.code == TVN_SELCHANGINGW || header.code == TVN_SELCHANGEDW ||
                    header.code == TVN_ITEMEXPANDINGW || header.code == TVN_ITEMEXPANDEDW)
                {
                    const auto& tree = reinterpret_cast<NMTREEVIEWW&>(header);
                    r.action = tree.action;
                    r.oldItem = tree.itemOld.hItem;
                    r.newItem = tree.itemNew.hItem;
                    r.newParam = tree.itemNew.lParam;
                }
                // Recorded before the handler runs, so notifications that the handler itself
                // causes follow this one in the list.
                self->received.push_back(r);
                return self->onNotify ? self->onNotify(header) : 0;
            }
            if (message == kWmCommand)
            {
                Received r;
                r.message = message;
                r.code = static_cast<UINT>((wParam >> 16) & 0xFFFF);
                r.id = wParam & 0xFFFF;
                r.from = reinterpret_cast<HWND>(lParam);
                self->received.push_back(r);
                if (self->onCommand)
                    self->onCommand(wParam, lParam);
                return 0;
            }
            return DefWindowProcW(hwnd, message, wParam, lParam);
        };
        wc.lpszClassName = u"ControlsTestParent";
        return RegisterClassExW(&wc);
    }();
    return atom;
}

} // namespace

ParentWindow::ParentWindow()
{
    m_hwnd = CreateWindowExW(0, MAKEINTATOM(ParentClass()), u"parent", kWsVisible, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                             this);
}

ParentWindow::~ParentWindow()
{
    // A test may already have destroyed the window. The messages sent during destruction still
    // reach this object, whose members live until the destructor's body ends.
    if (IsWindow(m_hwnd))
        DestroyWindow(m_hwnd);
}

std::vector<UINT> ParentWindow::Codes() const
{
    std::vector<UINT> codes;
    for (const Received& r : received)
        codes.push_back(r.code);
    return codes;
}

void PumpUntilIdle()
{
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void ControlsTest::SetUp()
{
    Kr70SetClock(&clock);
    InitCommonControls();
    parent = std::make_unique<ParentWindow>();
    ASSERT_NE(parent->Handle(), nullptr);
}

void ControlsTest::TearDown()
{
    // The parent takes its children with it, and the pump then clears what they left in the queue.
    // The clock is a member of the fixture, so the platform must let go of it before the fixture
    // dies.
    parent.reset();
    PumpUntilIdle();
    Kr70SetClock(nullptr);
}

HWND ControlsTest::CreateControl(LPCWSTR className, DWORD style, int id, HWND parentWindow)
{
    // For a child window the menu argument carries the control id, which comes back as the id of
    // its notifications.
    HWND hwnd = CreateWindowExW(0, className, nullptr, kWsChild | kWsVisible | style, 0, 0, 200, 200,
                                parentWindow != nullptr ? parentWindow : parent->Handle(),
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr);
    return hwnd;
}

void ControlsTest::Click(HWND hwnd, POINT pt, bool right)
{
    // The 1 and 2 are MK_LBUTTON and MK_RBUTTON, the button held during the press. Both messages
    // are queued before the pump, so a control that waits for the release inside its press handler
    // finds it.
    PostMessageW(hwnd, right ? kWmRButtonDown : kWmLButtonDown, right ? 2 : 1, PointParam(pt));
    PostMessageW(hwnd, right ? kWmRButtonUp : kWmLButtonUp, 0, PointParam(pt));
    PumpUntilIdle();
}

void ControlsTest::MoveMouse(HWND hwnd, POINT pt)
{
    PostMessageW(hwnd, kWmMouseMove, 0, PointParam(pt));
    PumpUntilIdle();
}

} // namespace controls_test
