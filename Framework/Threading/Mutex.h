// CMutex: a std::mutex that Clang's thread-safety analysis knows as a
// capability (libstdc++'s own is not annotated), and CMutexLock, its scoped
// guard. Data a CMutex guards is declared KR70_GUARDED_BY(the mutex)
// (Platform/ThreadSafety.h); the compiler then refuses an access outside a
// guard's scope.
//
// CMutexLock is also a lock that std::condition_variable_any waits with: the
// wait leaves the mutex and takes it again before it returns, which the
// analysis, seeing the guard held around the wait, rightly assumes. A wait's
// condition is written as a loop around the wait (a predicate lambda is a
// function of its own to the analysis, which cannot see the guard).
//
// Lives on: any thread; not re-entrant (a thread that holds it and locks it
// again deadlocks, as with std::mutex).
#pragma once

#include "Platform/ThreadSafety.h"

#include <mutex>

namespace Threading
{

class KR70_CAPABILITY("mutex") CMutex
{
public:
    CMutex() = default;
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    void lock() KR70_ACQUIRE() { m_mutex.lock(); }
    void unlock() KR70_RELEASE() { m_mutex.unlock(); }
    bool try_lock() KR70_TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

private:
    std::mutex m_mutex;
};

class KR70_SCOPED_CAPABILITY CMutexLock
{
public:
    // The guard's own functions are what the analysis takes on trust.
    explicit CMutexLock(CMutex& mutex) KR70_ACQUIRE(mutex) KR70_NO_THREAD_SAFETY_ANALYSIS : m_mutex(mutex)
    {
        m_mutex.lock();
    }
    ~CMutexLock() KR70_RELEASE() KR70_NO_THREAD_SAFETY_ANALYSIS
    {
        if (m_held)
            m_mutex.unlock();
    }
    CMutexLock(const CMutexLock&) = delete;
    CMutexLock& operator=(const CMutexLock&) = delete;

    // Leaves the mutex early and takes it again (also for a condition
    // variable's wait).
    void unlock() KR70_RELEASE() KR70_NO_THREAD_SAFETY_ANALYSIS
    {
        m_mutex.unlock();
        m_held = false;
    }
    void lock() KR70_ACQUIRE() KR70_NO_THREAD_SAFETY_ANALYSIS
    {
        m_mutex.lock();
        m_held = true;
    }

private:
    CMutex& m_mutex;
    bool m_held = true;
};

} // namespace Threading
