// The clock seam: with a manual clock, time-outs expire exactly when the
// clock is advanced past them, and never by real time passing.
#include "Platform/Clock.h"

#include "ThreadTestSupport.h"

#include <atomic>
#include <thread>

namespace
{

using threads_test::ManualClockTest;

using TimedWaitTest = ManualClockTest;

TEST_F(TimedWaitTest, WaitsExpireOnlyWhenTheClockPassesTheirDeadline)
{
    // Each kind of timed wait, run on its own thread with a 1000 ms limit.
    struct Case
    {
        const char* name;
        DWORD (*wait)(HANDLE event);
    };
    const Case cases[] = {
        {"WaitForSingleObject", [](HANDLE e) { return WaitForSingleObject(e, 1000); }},
        {"WaitForMultipleObjects", [](HANDLE e) { HANDLE hs[2] = {e, e}; return WaitForMultipleObjects(2, hs, FALSE, 1000); }},
        {"MsgWaitForMultipleObjects", [](HANDLE e) { return MsgWaitForMultipleObjects(1, &e, FALSE, 1000, QS_ALLINPUT); }},
        {"Sleep", [](HANDLE) { Sleep(1000); return WAIT_TIMEOUT; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::atomic<DWORD> result{0};
        std::atomic<bool> finished{false};
        std::thread waiter([&] {
            result = c.wait(event);
            finished = true;
        });
        AdvanceWhenWaiting(1, 999);
        EXPECT_FALSE(finished.load()); // one millisecond short of the deadline
        clock.Advance(1);
        waiter.join();
        EXPECT_EQ(result.load(), WAIT_TIMEOUT);
        CloseHandle(event);
    }
}

TEST_F(TimedWaitTest, AnObjectSignalledBeforeTheDeadlineEndsTheWait)
{
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<DWORD> result{0};
    std::thread waiter([&] { result = WaitForSingleObject(event, 5000); });
    ASSERT_TRUE(Kr70ManualClock::WaitForTimedWaiters(1));
    clock.Advance(4000);
    SetEvent(event);
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
    CloseHandle(event);
}

TEST_F(TimedWaitTest, ZeroTimeoutAnswersAtOnceAndSleepZeroDoesNotWait)
{
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
    Sleep(0);
    CloseHandle(event);
}

TEST(TickCountTest, FollowsTheInstalledClockAndWrapsAt32Bits)
{
    Kr70ManualClock clock(0xFFFFFFF0ull);
    Kr70SetClock(&clock);
    const DWORD start = GetTickCount();
    EXPECT_EQ(start, 0xFFFFFFF0u);
    clock.Advance(0x20);
    EXPECT_EQ(GetTickCount(), 0x10u);
    EXPECT_EQ(GetTickCount() - start, 0x20u); // the unsigned difference callers compute
    EXPECT_EQ(GetTickCount64(), 0x100000010ull);
    Kr70SetClock(nullptr);

    // The system clock moves by itself and never backwards.
    const ULONGLONG a = GetTickCount64();
    EXPECT_GE(GetTickCount64(), a);
    EXPECT_TRUE(Kr70GetClock().AdvancesByItself());
}

} // namespace
