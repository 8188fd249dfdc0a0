// The one clock of the platform layer. Every timed wait (WaitForSingleObject,
// WaitForMultipleObjects, MsgWaitForMultipleObjects, Sleep, GetMessage while a
// window timer runs), every window timer and the tick count read their time
// here, so that a test can install a manual clock and drive time-outs,
// retries and cyclic timers by advancing it, without sleeping.
//
// Replace the clock only while no timed wait is running on another thread
// (at the start and the end of a test): deadlines already computed keep the
// scale of the clock that computed them.
#pragma once

#include "Platform/WinTypes.h"

#include <atomic>
#include <cstddef>

// A monotonic millisecond time source.
class IClock
{
public:
    virtual ~IClock() = default;

    // Milliseconds on a monotonic scale (the origin is the clock's own).
    // Called from any thread, also while the platform's internal lock is
    // held: it must not call back into the platform.
    virtual ULONGLONG NowMilliseconds() = 0;

    // True when time passes by itself (the system clock): a timed wait then
    // also sleeps in real time until its deadline. A manual clock answers
    // false: a timed wait sleeps until the clock is advanced past its
    // deadline or the object it waits for is signalled.
    virtual bool AdvancesByItself() = 0;

    // Microseconds on the scale of NowMilliseconds: the ticks of the
    // high-resolution performance counter. By default NowMilliseconds * 1000.
    virtual ULONGLONG NowMicroseconds() { return NowMilliseconds() * 1000; }

    // Whether the high-resolution performance counter exists (true by default).
    virtual bool HasPerformanceCounter() { return true; }

    // Milliseconds since 1970-01-01 00:00 UTC, the calendar time that
    // GetSystemTime and GetLocalTime give. By default the system's own.
    virtual ULONGLONG UtcMilliseconds();
};

// Installs `clock` for the whole process (not owned; it must outlive its
// use); nullptr restores the system clock. Wakes every timed wait.
void Kr70SetClock(IClock* clock) noexcept;

// The installed clock (the system clock unless a test replaced it).
IClock& Kr70GetClock() noexcept;

// Wakes every timed wait so that it compares its deadline with the clock
// again. A clock that is not the system clock calls it whenever its time moves.
void Kr70NotifyClockChanged() noexcept;

// For a harness that drives the clock: how many platform threads other than
// the caller are at work, that is not blocked in a wait of the platform
// (WaitFor..., MsgWaitForMultipleObjects, GetMessage, Sleep, a sent message,
// a call into another apartment), or woken from one and not yet back; a
// thread being created or ending (until its creator, or those that wait for
// its end, are woken) counts as at work. With
// none, nothing moves until the caller signals an object, sends a message or
// moves the clock. A thread blocked outside the platform (on a std::mutex)
// counts as at work.
std::size_t Kr70ThreadsAtWork() noexcept;

// Blocks the caller until Kr70ThreadsAtWork() is 0 (true), woken each time a
// thread blocks in a wait or ends, or until `realTimeoutMilliseconds` of real
// time have passed (false: a thread still works, or is blocked outside the
// platform's waits).
bool Kr70AwaitThreadsAtRest(DWORD realTimeoutMilliseconds) noexcept;

// Test clock: time stands still until Advance moves it.
// Thread-safe: any thread may read or advance it.
// Its calendar time starts at the system's calendar time when it is made (or
// at the time SetUtcMilliseconds gives) and moves only with Advance. It has a
// performance counter (a tick per microsecond) until SetPerformanceCounter
// (false) takes it away.
class Kr70ManualClock final : public IClock
{
public:
    explicit Kr70ManualClock(ULONGLONG startMilliseconds = 0) noexcept
        : m_now(startMilliseconds), m_utcAtZero(IClock::UtcMilliseconds() - startMilliseconds)
    {
    }

    ULONGLONG NowMilliseconds() override { return m_now.load(); }
    bool AdvancesByItself() override { return false; }
    bool HasPerformanceCounter() override { return m_counter.load(); }
    ULONGLONG UtcMilliseconds() override { return m_utcAtZero.load() + m_now.load(); }

    // The calendar time from now on (milliseconds since 1970-01-01 UTC).
    void SetUtcMilliseconds(ULONGLONG utc) noexcept { m_utcAtZero.store(utc - m_now.load()); }
    // Whether QueryPerformanceFrequency and QueryPerformanceCounter succeed.
    void SetPerformanceCounter(bool available) noexcept { m_counter.store(available); }

    // Moves time forward and wakes the timed waits whose deadline has passed
    // (and lets threads with a due window timer see it).
    void Advance(ULONGLONG milliseconds) noexcept;

    // Blocks (in real time, at most `realTimeoutMilliseconds`) until at least
    // `count` threads sit in a timed wait, so that a test advances the clock
    // only after the waits it means to expire have computed their deadlines.
    // False when the real time-out passed first.
    static bool WaitForTimedWaiters(std::size_t count, DWORD realTimeoutMilliseconds = 60000) noexcept;
    // The same for one thread (its platform thread id): true once that thread
    // sits in a timed wait.
    static bool WaitForTimedWaitOf(DWORD threadId, DWORD realTimeoutMilliseconds = 60000) noexcept;

private:
    std::atomic<ULONGLONG> m_now;
    std::atomic<ULONGLONG> m_utcAtZero;
    std::atomic<bool> m_counter{true};
};

// Milliseconds of the installed clock, truncated to 32 bits (wraps after
// about 49.7 days, as callers computing unsigned differences expect).
DWORD GetTickCount() noexcept;
ULONGLONG GetTickCount64() noexcept;

// The high-resolution performance counter, read from the installed clock: a
// frequency of 1000000 ticks per second and the clock's microseconds. Both
// answer FALSE (and 0) when the clock has no counter or the pointer is null.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) noexcept;
BOOL QueryPerformanceCounter(LARGE_INTEGER* count) noexcept;
