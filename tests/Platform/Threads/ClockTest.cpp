// The clock seam: with a manual clock, time-outs expire exactly when the
// clock is advanced past them, and never by real time passing.
#include "Platform/Clock.h"
#include "Platform/OleAuto.h"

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

// A harness that drives the clock moves it only when no other thread is at
// work: a thread in a wait of the platform is not, the same thread woken by
// its object is, until it waits again or ends.
TEST_F(TimedWaitTest, ThreadsAtWorkLeavesOutThoseBlockedInAWaitUntilTheyAreWoken)
{
    const std::size_t before = Kr70ThreadsAtWork();
    HANDLE go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<DWORD> waiterId{0};
    std::atomic<DWORD> result{0};
    std::atomic<bool> release{false};
    std::thread waiter([&] {
        waiterId = GetCurrentThreadId();
        result = WaitForSingleObject(go, 5000);
        while (!release.load()) // at work outside the platform's waits
            std::this_thread::yield();
    });
    while (waiterId.load() == 0)
        std::this_thread::yield();
    ASSERT_TRUE(Kr70ManualClock::WaitForTimedWaitOf(waiterId.load()));
    EXPECT_EQ(Kr70ThreadsAtWork(), before);
    SetEvent(go);
    EXPECT_EQ(Kr70ThreadsAtWork(), before + 1); // woken: at work before it even ran
    release = true;
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
    EXPECT_EQ(Kr70ThreadsAtWork(), before);
    CloseHandle(go);
}

// A thread being started is at work until it has registered (its creator
// waits in the platform meanwhile), and one that ends until whoever waits for
// its end is woken: a harness that looked in between would act beside them.
// Here at every moment the creator, its new thread or the thread's passage is
// at work; a looker beside them must never find none (it looks as often as it
// can, so a gap between the two is found in a few hundred rounds).
TEST(ThreadsAtWorkTest, AThreadBeingStartedOrEndingIsAtWork)
{
    // This thread, the creator, is a platform thread (at work) from here on.
    HANDLE signalled = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ASSERT_EQ(WaitForSingleObject(signalled, 0), WAIT_OBJECT_0);
    CloseHandle(signalled);
    std::atomic<bool> rounds{true};
    std::atomic<int> noneAtWork{0};
    std::thread looker([&] {
        while (rounds.load())
            if (Kr70ThreadsAtWork() == 0)
                ++noneAtWork;
    });
    for (int round = 0; round < 500; ++round)
    {
        // Never blocked in a platform wait: at work from its start to its end.
        HANDLE thread = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        CloseHandle(thread);
    }
    rounds = false;
    looker.join();
    EXPECT_EQ(noneAtWork.load(), 0);
}

// A harness that waits for every other thread to rest is woken when the last
// one blocks in a wait or ends, not when its own bound runs out; while one
// works outside the platform's waits, the bound ends the wait with false.
TEST(ThreadsAtWorkTest, AwaitingRestWakesWhenTheLastThreadBlocksOrEnds)
{
    constexpr DWORD kBound = 30000; // never reached unless the wake-up is lost
    struct Case
    {
        const char* name;
        bool blocks; // after its work: blocks in a wait (true) or ends
    };
    for (const Case& c : {Case{"blocks", true}, Case{"ends", false}})
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Kr70AwaitThreadsAtRest(kBound)) << "a thread of another test is still at work";
        struct Shared
        {
            std::atomic<bool> release{false};
            bool blocks = false;
            HANDLE go = nullptr;
        } shared;
        shared.blocks = c.blocks;
        shared.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE thread = CreateThread(
            nullptr, 0,
            [](LPVOID argument) -> DWORD {
                auto& s = *static_cast<Shared*>(argument);
                while (!s.release.load()) // at work outside the platform's waits
                    std::this_thread::yield();
                if (s.blocks)
                    WaitForSingleObject(s.go, INFINITE);
                return 0;
            },
            &shared, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        EXPECT_FALSE(Kr70AwaitThreadsAtRest(20));
        const auto start = std::chrono::steady_clock::now();
        shared.release = true;
        EXPECT_TRUE(Kr70AwaitThreadsAtRest(kBound));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kBound));
        SetEvent(shared.go);
        EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        CloseHandle(thread);
        CloseHandle(shared.go);
    }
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

TEST(PerformanceCounterTest, FollowsTheInstalledClockAndCanBeTakenAway)
{
    Kr70ManualClock clock(5000);
    Kr70SetClock(&clock);
    LARGE_INTEGER frequency{};
    LARGE_INTEGER first{};
    LARGE_INTEGER second{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 1000000);
    ASSERT_TRUE(QueryPerformanceCounter(&first));
    clock.Advance(2500);
    ASSERT_TRUE(QueryPerformanceCounter(&second));
    // The trend view's elapsed seconds: (current - start) / frequency.
    EXPECT_DOUBLE_EQ(double(second.QuadPart - first.QuadPart) / double(frequency.QuadPart), 2.5);

    clock.SetPerformanceCounter(false);
    EXPECT_FALSE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 0);
    EXPECT_FALSE(QueryPerformanceCounter(&second));
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
    clock.SetPerformanceCounter(true);
    EXPECT_TRUE(QueryPerformanceCounter(&second));
    Kr70SetClock(nullptr);

    // The system clock's counter moves by itself and never backwards.
    ASSERT_TRUE(QueryPerformanceCounter(&first));
    ASSERT_TRUE(QueryPerformanceCounter(&second));
    EXPECT_GE(second.QuadPart, first.QuadPart);
}

TEST(SystemTimeTest, CalendarTimeComesFromTheInstalledClock)
{
    Kr70ManualClock clock;
    Kr70SetClock(&clock);
    clock.SetUtcMilliseconds(1236384000000ull + 23 * 3600000ull + 59 * 60000ull + 59000ull + 250); // 2009-03-07 23:59:59.250
    SYSTEMTIME now{};
    GetSystemTime(&now);
    EXPECT_EQ(now.wYear, 2009);
    EXPECT_EQ(now.wMonth, 3);
    EXPECT_EQ(now.wDay, 7);
    EXPECT_EQ(now.wHour, 23);
    EXPECT_EQ(now.wSecond, 59);
    EXPECT_EQ(now.wMilliseconds, 250);
    EXPECT_EQ(now.wDayOfWeek, 6); // a Saturday
    clock.Advance(750);
    GetSystemTime(&now);
    EXPECT_EQ(now.wDay, 8);
    EXPECT_EQ(now.wHour, 0);
    EXPECT_EQ(now.wMilliseconds, 0);
    Kr70SetClock(nullptr);

    // The system's calendar: some time after the clock above.
    GetSystemTime(&now);
    EXPECT_GE(now.wYear, 2024);
}

} // namespace
