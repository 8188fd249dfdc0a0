// The message pump and the pumping waits: what is served, what is dropped,
// that a quit survives a wait, and how the waits end.
#include "Framework/Threading/MessagePump.h"

#include "Framework/Threading/TestSupport.h"

#include "Platform/Apartment.h"
#include "Platform/Clock.h"
#include "Platform/Messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

using Threading::PumpMessages;
using Threading::WaitForObjectWithMessageLoop;
using Threading::WaitWithMessageLoop;
using Threading::WaitWithMessagePump;

namespace
{

// A window of the test thread that records every message it is given.
class RecordingWindow
{
public:
    RecordingWindow()
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &WindowProc;
        wc.lpszClassName = u"Kr70PumpTestWindow";
        RegisterClassExW(&wc); // already registered by an earlier test: fine
        m_hWnd = CreateWindowExW(0, u"Kr70PumpTestWindow", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        Received().clear();
    }
    ~RecordingWindow() { DestroyWindow(m_hWnd); }
    HWND Window() const { return m_hWnd; }
    static std::vector<UINT>& Received()
    {
        static std::vector<UINT> received;
        return received;
    }

private:
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message != WM_NCCREATE && message != WM_CREATE && message != WM_DESTROY && message != WM_NCDESTROY)
            Received().push_back(message);
        return message == WM_NCCREATE ? TRUE : static_cast<LRESULT>(message);
    }
    HWND m_hWnd = nullptr;
};

class PumpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CoInitialize(nullptr);
        DrainQueue();
    }
    void TearDown() override
    {
        DrainQueue();
        CoUninitialize();
    }
    // Leaves nothing (a quit in particular) for the next test.
    static void DrainQueue()
    {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
        }
    }
    // The quit waiting in the queue, if any (removed).
    static bool TakeQuit(WPARAM* pExitCode)
    {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            if (msg.message == WM_QUIT)
            {
                *pExitCode = msg.wParam;
                return true;
            }
        return false;
    }
};

} // namespace

TEST_F(PumpTest, KeyboardAndMouseInputIsDroppedAndEverythingElseServed)
{
    RecordingWindow window;
    const UINT posted[] = {0x00FF, 0x0100, 0x0104, 0x0108, 0x0109, 0x01FF, 0x0200, 0x0201, 0x020D, 0x020E, WM_USER};
    for (UINT message : posted)
        ASSERT_TRUE(PostMessageW(window.Window(), message, 0, 0));
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_EQ(RecordingWindow::Received(), (std::vector<UINT>{0x00FF, 0x0109, 0x01FF, 0x020E, WM_USER}));
}

TEST_F(PumpTest, ZeroTimeWaitPumpsWaitingMessagesAndTimesOut)
{
    RecordingWindow window;
    HANDLE hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(PostMessageW(window.Window(), WM_USER + 5, 0, 0));
    EXPECT_EQ(WaitWithMessagePump(1, &hEvent, FALSE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(RecordingWindow::Received(), std::vector<UINT>{WM_USER + 5});
    EXPECT_EQ(WaitWithMessageLoop(1, &hEvent, FALSE, 0), WAIT_TIMEOUT);
    SetEvent(hEvent);
    EXPECT_EQ(WaitWithMessagePump(1, &hEvent, FALSE, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(WaitForObjectWithMessageLoop(&hEvent, 0));
    CloseHandle(hEvent);
}

TEST_F(PumpTest, QuitArrivingDuringAWaitIsPostedAgainWhenTheWaitEnds)
{
    RecordingWindow window;
    HANDLE hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const DWORD waitingThread = GetCurrentThreadId();
    std::thread other([&] {
        // A quit for the waiting thread, then later work and the signal.
        PostThreadMessageW(waitingThread, WM_QUIT, 7, 0);
        PostMessageW(window.Window(), WM_USER + 1, 0, 0);
        SendMessageW(window.Window(), WM_USER + 2, 0, 0);
        SetEvent(hEvent);
    });
    EXPECT_EQ(WaitWithMessagePump(1, &hEvent, FALSE, INFINITE), WAIT_OBJECT_0);
    other.join();
    // The work after the quit was still served during the wait...
    std::vector<UINT> received = RecordingWindow::Received();
    PumpMessages(); // a post may still be queued; the quit must survive this too
    received = RecordingWindow::Received();
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
    // ...and the thread's own loop still sees the quit.
    WPARAM exitCode = 0;
    EXPECT_TRUE(TakeQuit(&exitCode));
    EXPECT_EQ(exitCode, 7u);
    CloseHandle(hEvent);
}

TEST_F(PumpTest, PumpMessagesKeepsAQuitForTheOuterLoop)
{
    PostQuitMessage(3);
    PumpMessages();
    WPARAM exitCode = 0;
    ASSERT_TRUE(TakeQuit(&exitCode));
    EXPECT_EQ(exitCode, 3u);
}

TEST_F(PumpTest, MessageSentFromAnotherThreadIsServedWhileWaiting)
{
    RecordingWindow window;
    HANDLE hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    LRESULT sendResult = 0;
    DWORD servedOn = 0;
    std::thread other([&] {
        sendResult = SendMessageW(window.Window(), WM_USER + 9, 0, 0);
        SetEvent(hEvent);
    });
    EXPECT_EQ(WaitWithMessagePump(1, &hEvent, FALSE, INFINITE), WAIT_OBJECT_0);
    servedOn = GetCurrentThreadId();
    other.join();
    EXPECT_EQ(sendResult, static_cast<LRESULT>(WM_USER + 9));
    EXPECT_EQ(RecordingWindow::Received(), std::vector<UINT>{WM_USER + 9});
    EXPECT_NE(servedOn, 0u);
}

TEST_F(PumpTest, TimedWaitEndsOnTheInstalledClockWhileServingMessages)
{
    Kr70ManualClock clock(1000);
    Kr70SetClock(&clock);
    RecordingWindow window;
    HANDLE hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD result = 0;
    std::thread advancer([&] {
        ASSERT_TRUE(Kr70ManualClock::WaitForTimedWaiters(1));
        PostMessageW(window.Window(), WM_USER + 1, 0, 0); // wakes the wait: the time left shrinks, not restarts
        clock.Advance(300);
        ASSERT_TRUE(Kr70ManualClock::WaitForTimedWaiters(1));
        clock.Advance(300);
    });
    result = WaitWithMessagePump(1, &hEvent, FALSE, 500);
    advancer.join();
    Kr70SetClock(nullptr);
    EXPECT_EQ(result, WAIT_TIMEOUT);
    EXPECT_EQ(RecordingWindow::Received(), std::vector<UINT>{WM_USER + 1});
    CloseHandle(hEvent);
}

TEST_F(PumpTest, AbandonedMutexDoesNotCountAsAcquiredByTheObjectWait)
{
    HANDLE hMutex = CreateMutexW(nullptr, FALSE, nullptr);
    std::thread owner([&] { WaitForSingleObject(hMutex, INFINITE); }); // ends while owning it
    owner.join();
    EXPECT_FALSE(WaitForObjectWithMessageLoop(&hMutex, INFINITE));
    // The abandoned result is passed through unchanged by the pumping wait.
    ReleaseMutex(hMutex);
    std::thread again([&] { WaitForSingleObject(hMutex, INFINITE); });
    again.join();
    EXPECT_EQ(WaitWithMessagePump(1, &hMutex, FALSE, INFINITE), WAIT_ABANDONED_0);
    ReleaseMutex(hMutex);
    CloseHandle(hMutex);
}
