/*
 * Answers the platform's time queries from the installed clock, or from a steady system clock when
 * none is installed. Installing a clock and advancing the manual one both end in a notification
 * that wakes the timed waiters under the kernel lock. Whoever steers the time can first wait until
 * other threads are at rest or have entered timed waits, and then move it on. Those waits are
 * themselves limited in real time, so a clock that stands still cannot hold them up.
 */
#include "Platform/Clock.h"

#include "Platform/Threads/Kernel.h"

#include <chrono>

namespace
{

class SystemClock final : public IClock
{
public:
    ULONGLONG NowMilliseconds() override
    {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
    }
    ULONGLONG NowMicroseconds() override
    {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
    }
    bool AdvancesByItself() override { return true; }
};

IClock& TheSystemClock()
{
    // Never destroyed, so threads still running at process exit can go on reading it.
    static SystemClock* clock = new SystemClock();
    return *clock;
}

std::atomic<IClock*> g_installedClock{nullptr};

} // namespace

void Kr70SetClock(IClock* clock) noexcept
{
    // Stored before the notification, so that woken threads already read the new clock. Only the
    // pointer is kept: the clock must outlive its use.
    g_installedClock.store(clock);
    Kr70NotifyClockChanged();
}

IClock& Kr70GetClock() noexcept
{
    // Loaded once, so that the null check and the use see the same pointer even if Kr70SetClock
    // runs in between.
    IClock* clock = g_installedClock.load();
    return clock != nullptr ? *clock : TheSystemClock();
}

void Kr70NotifyClockChanged() noexcept
{
    using namespace kr70::threads;
    Kernel& k = TheKernel();
    Lock lock(k.mutex); // taken so that a waiter between its check and its wait is not missed
    k.timedWaiters.WakeAll();
}

namespace
{
std::size_t ThreadsAtWorkLocked(kr70::threads::Kernel& k, DWORD me) KR70_REQUIRES(k.mutex)
{
    std::size_t atWork = k.threadsInPassage;
    for (const auto& [id, entry] : k.threads)
    {
        const std::shared_ptr<kr70::threads::ThreadState> thread = entry.lock();
        // With the caller, one blocked thread and two running ones, this adds 2 to the passage
        // count. Expired entries and ended threads do not count.
        if (id != me && thread && thread->alive && !thread->blocked.load())
            ++atWork;
    }
    return atWork;
}
} // namespace

std::size_t Kr70ThreadsAtWork() noexcept
{
    using namespace kr70::threads;
    Kernel& k = TheKernel();
    const DWORD me = CurrentThreadId();
    Lock lock(k.mutex);
    return ThreadsAtWorkLocked(k, me);
}

bool Kr70AwaitThreadsAtRest(DWORD realTimeoutMilliseconds) noexcept
{
    using namespace kr70::threads;
    Kernel& k = TheKernel();
    const DWORD me = CurrentThreadId();
    Lock lock(k.mutex);
    ++k.wentToRestListeners;
    // The result is the condition itself, checked once more at the timeout, so rest reached at the
    // last moment still returns true.
    const bool reached = k.wentToRest.wait_for(lock.Native(), std::chrono::milliseconds(realTimeoutMilliseconds),
                                               [&]() KR70_REQUIRES(k.mutex) { return ThreadsAtWorkLocked(k, me) == 0; });
    --k.wentToRestListeners;
    return reached;
}

void Kr70ManualClock::Advance(ULONGLONG milliseconds) noexcept
{
    m_now.fetch_add(milliseconds);
    Kr70NotifyClockChanged();
}

bool Kr70ManualClock::WaitForTimedWaiters(std::size_t count, DWORD realTimeoutMilliseconds) noexcept
{
    using namespace kr70::threads;
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    ++k.waitersChangedListeners;
    const bool reached = k.waitersChanged.wait_for(lock.Native(), std::chrono::milliseconds(realTimeoutMilliseconds),
                                                   [&]() KR70_REQUIRES(k.mutex) { return k.timedWaiters.threads.size() >= count; });
    --k.waitersChangedListeners;
    return reached;
}

bool Kr70ManualClock::WaitForTimedWaitOf(DWORD threadId, DWORD realTimeoutMilliseconds) noexcept
{
    using namespace kr70::threads;
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    ++k.waitersChangedListeners;
    const bool reached =
        k.waitersChanged.wait_for(lock.Native(), std::chrono::milliseconds(realTimeoutMilliseconds), [&]() KR70_REQUIRES(k.mutex) {
            for (const ThreadState* thread : k.timedWaiters.threads)
                if (thread->id == threadId)
                    return true;
            return false;
        });
    --k.waitersChangedListeners;
    return reached;
}

DWORD GetTickCount() noexcept
{
    // Wraps after 2^32 ms, about 49.7 days. Unsigned differences survive this: from 0xFFFFFFF0 to
    // 0x10 is 0x20, or 32 ms.
    return static_cast<DWORD>(Kr70GetClock().NowMilliseconds());
}

ULONGLONG GetTickCount64() noexcept
{
    return Kr70GetClock().NowMilliseconds();
}

ULONGLONG IClock::UtcMilliseconds()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) noexcept
{
    if (!frequency)
        return FALSE;
    const bool available = Kr70GetClock().HasPerformanceCounter();
    // Matches the microseconds of QueryPerformanceCounter: a difference of 2500 counts is 2.5 ms.
    frequency->QuadPart = available ? 1000000 : 0;
    return available ? TRUE : FALSE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) noexcept
{
    if (!count)
        return FALSE;
    IClock& clock = Kr70GetClock();
    if (!clock.HasPerformanceCounter())
    {
        count->QuadPart = 0;
        return FALSE;
    }
    count->QuadPart = static_cast<LONGLONG>(clock.NowMicroseconds());
    return TRUE;
}
