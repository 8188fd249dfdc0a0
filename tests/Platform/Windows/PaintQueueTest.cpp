// WM_PAINT from the queue, kept per thread: after posted messages and before
// timers, the oldest window first, only windows of the retrieving thread, and
// nothing for a window that is gone (destroyed, or ended with its thread).
#include "WindowsTestSupport.h"

#include "Platform/Messages.h"
#include "Platform/Threads.h"
#include "Platform/Threads/ThreadTestSupport.h"

#include <vector>

namespace
{

using windows_test::ManualClockScope;
using windows_test::Recorder;
using windows_test::Seen;

HWND ThreadMessagesOnly()
{
    return reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
}

// A window that signals an event when it is painted (on whichever thread owns it).
struct PaintSignal
{
    static HANDLE& Painted()
    {
        static HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        return event;
    }
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        const LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
        if (message == WM_PAINT)
            SetEvent(Painted());
        return result;
    }
    static HWND Create()
    {
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = &Proc;
            wc.lpszClassName = u"Kr70TestPaintSignal";
            return RegisterClassExW(&wc) != 0;
        }();
        if (!registered)
            return nullptr;
        return CreateWindowExW(0, u"Kr70TestPaintSignal", u"", WS_VISIBLE, 0, 0, 20, 20, nullptr, nullptr, nullptr,
                               nullptr);
    }
};

// Whether the calling thread's queue reports a paint to a waiter asking for QS_PAINT only.
bool PaintReported()
{
    return MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_PAINT) == WAIT_OBJECT_0;
}

class PaintQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Kr70PumpUntilIdle();
        Recorder::Log().clear();
    }
    void TearDown() override
    {
        for (HWND hwnd : m_windows)
            DestroyWindow(hwnd);
        Kr70PumpUntilIdle();
    }

    // Visible top-level windows, made now in this order and painted once already.
    std::vector<HWND> Windows(int count)
    {
        std::vector<HWND> made;
        for (int i = 0; i < count; ++i)
            made.push_back(Recorder::Create(nullptr, i, WS_VISIBLE, {0, 0, 50, 50}));
        m_windows.insert(m_windows.end(), made.begin(), made.end());
        Kr70PumpUntilIdle();
        Recorder::Log().clear();
        return made;
    }

    // The messages of the test's windows taken by pumping now, in order, without the noise
    // of painting (WM_ERASEBKGND, WM_NCPAINT).
    static std::vector<Seen> Pumped()
    {
        Recorder::Log().clear();
        Kr70PumpUntilIdle();
        std::vector<Seen> seen;
        for (const Seen& s : Recorder::Log())
        {
            if (s.message == WM_PAINT || s.message == WM_TIMER || s.message == WM_APP)
                seen.push_back(Seen{s.hwnd, s.message, 0, 0});
        }
        return seen;
    }

    std::vector<HWND> m_windows;
};

TEST_F(PaintQueueTest, PaintComesAfterPostedMessagesBeforeTimersAndOldestWindowFirst)
{
    ManualClockScope clock;
    const std::vector<HWND> w = Windows(4);
    // Invalidated newest first; the hidden one is left out until it is shown again.
    ShowWindow(w[1], SW_HIDE);
    Kr70PumpUntilIdle();
    ASSERT_NE(SetTimer(w[0], 5, 10, nullptr), 0u);
    clock.clock.Advance(10);
    for (int i = 3; i >= 0; --i)
        InvalidateRect(w[static_cast<std::size_t>(i)], nullptr, FALSE);
    ASSERT_TRUE(PostMessageW(w[3], WM_APP, 0, 0));

    // A filter on one window takes its paint before the older windows'; thread messages only: none.
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, w[2], WM_PAINT, WM_PAINT, PM_NOREMOVE));
    EXPECT_EQ(msg.hwnd, w[2]);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
    EXPECT_FALSE(PeekMessageW(&msg, ThreadMessagesOnly(), WM_PAINT, WM_PAINT, PM_NOREMOVE));
    EXPECT_FALSE(PeekMessageW(&msg, w[1], WM_PAINT, WM_PAINT, PM_NOREMOVE)); // hidden

    EXPECT_EQ(Pumped(), (std::vector<Seen>{{w[3], WM_APP, 0, 0},
                                           {w[0], WM_PAINT, 0, 0},
                                           {w[2], WM_PAINT, 0, 0},
                                           {w[3], WM_PAINT, 0, 0},
                                           {w[0], WM_TIMER, 0, 0}}));
    EXPECT_FALSE(PaintReported());
    EXPECT_TRUE(GetUpdateRect(w[1], nullptr, FALSE)); // still waiting, hidden
    ShowWindow(w[1], SW_SHOW);
    EXPECT_TRUE(PaintReported());
    EXPECT_EQ(Pumped(), (std::vector<Seen>{{w[1], WM_PAINT, 0, 0}}));

    // A window validated before retrieval, partly invalidated twice, or validated and
    // invalidated again is painted once, in creation order still.
    InvalidateRect(w[2], nullptr, FALSE);
    InvalidateRect(w[0], nullptr, FALSE);
    ValidateRect(w[0], nullptr);
    const RECT part{1, 1, 5, 5};
    InvalidateRect(w[3], &part, FALSE);
    InvalidateRect(w[3], nullptr, FALSE);
    InvalidateRect(w[1], nullptr, FALSE);
    ValidateRect(w[1], nullptr);
    InvalidateRect(w[1], &part, FALSE);
    EXPECT_EQ(Pumped(), (std::vector<Seen>{{w[1], WM_PAINT, 0, 0}, {w[2], WM_PAINT, 0, 0}, {w[3], WM_PAINT, 0, 0}}));
    KillTimer(w[0], 5);
}

TEST_F(PaintQueueTest, AWindowDestroyedWithAPaintPendingIsNeverPainted)
{
    const std::vector<HWND> w = Windows(2);
    HWND parent = Recorder::Create(nullptr, 7, WS_VISIBLE, {0, 0, 50, 50});
    HWND child = Recorder::Create(parent, 8, WS_CHILD | WS_VISIBLE, {0, 0, 10, 10});
    Kr70PumpUntilIdle();
    InvalidateRect(w[0], nullptr, FALSE);
    InvalidateRect(child, nullptr, FALSE);
    InvalidateRect(w[1], nullptr, FALSE);
    ASSERT_TRUE(PaintReported());

    DestroyWindow(w[0]);  // by itself
    DestroyWindow(parent); // the child with its parent
    m_windows.erase(m_windows.begin());
    EXPECT_EQ(Pumped(), (std::vector<Seen>{{w[1], WM_PAINT, 0, 0}}));
    EXPECT_FALSE(PaintReported());

    // A window made afterwards is painted as usual.
    HWND later = Recorder::Create(nullptr, 9, WS_VISIBLE, {0, 0, 50, 50});
    m_windows.push_back(later);
    EXPECT_TRUE(PaintReported());
    EXPECT_EQ(Pumped(), (std::vector<Seen>{{later, WM_PAINT, 0, 0}}));
}

TEST_F(PaintQueueTest, OnlyTheOwnerThreadPaintsAndItWakesForAnInvalidationFromElsewhere)
{
    const std::vector<HWND> mine = Windows(1);
    HWND theirs = nullptr;
    HWND theirsHidden = nullptr;
    {
        threads_test::ApartmentThread other;
        other.Run([&] {
            theirs = PaintSignal::Create();
            theirsHidden = Recorder::Create(nullptr, 3, 0, {0, 0, 50, 50});
            Kr70PumpUntilIdle();
        });
        ASSERT_NE(theirs, nullptr);
        ResetEvent(PaintSignal::Painted());

        // Invalidated here while the owner sits in GetMessage: the owner wakes and paints it.
        InvalidateRect(theirs, nullptr, TRUE);
        InvalidateRect(mine[0], nullptr, FALSE);
        EXPECT_EQ(WaitForSingleObject(PaintSignal::Painted(), 30000), WAIT_OBJECT_0);
        EXPECT_FALSE(GetUpdateRect(theirs, nullptr, FALSE));
        // This thread retrieves its own window only, also when the other thread holds a
        // paint it cannot take yet (hidden) and ends with it.
        InvalidateRect(theirsHidden, nullptr, FALSE);
        MSG msg{};
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
        EXPECT_EQ(msg.hwnd, mine[0]);
        EXPECT_FALSE(PeekMessageW(&msg, theirsHidden, WM_PAINT, WM_PAINT, PM_NOREMOVE));
        EXPECT_EQ(Pumped(), (std::vector<Seen>{{mine[0], WM_PAINT, 0, 0}}));
        EXPECT_FALSE(PaintReported());
        other.Run([&] {
            EXPECT_TRUE(GetUpdateRect(theirsHidden, nullptr, FALSE));
            EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_PAINT), static_cast<DWORD>(WAIT_TIMEOUT));
        });
    }
    // Its windows ended with it; painting here goes on.
    EXPECT_FALSE(IsWindow(theirs));
    EXPECT_FALSE(IsWindow(theirsHidden));
    EXPECT_FALSE(InvalidateRect(theirsHidden, nullptr, FALSE));
    InvalidateRect(mine[0], nullptr, FALSE);
    EXPECT_EQ(Pumped(), (std::vector<Seen>{{mine[0], WM_PAINT, 0, 0}}));
}

} // namespace
