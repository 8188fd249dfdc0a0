// CMutex and CRecursiveMutex: a std::mutex and a std::recursive_mutex that
// Clang's thread-safety analysis knows as capabilities (libstdc++'s own are
// not annotated), and CMutexLock, the scoped guard of either. Every lock of
// the tree, the platform's own included, is one of these or a critical
// section (Platform/Threads.h); data a lock guards is declared
// KR70_GUARDED_BY(the lock) (Platform/ThreadSafety.h), and the compiler then
// refuses an access outside a guard's scope (tools/check-locks.sh).
//
// CMutexLock is also a lock that std::condition_variable_any waits with: the
// wait leaves the mutex and takes it again before it returns, which the
// analysis, seeing the guard held around the wait, rightly assumes. A wait's
// condition is written as a loop around the wait (a predicate lambda is a
// function of its own to the analysis, which cannot see the guard).
//
// Lives on: any thread. CMutex is not re-entrant (a thread that holds it and
// locks it again deadlocks, as with std::mutex); CRecursiveMutex is, for the
// few owners whose calls re-enter (the analysis still sees one level).
#pragma once

#include "Platform/ThreadSafety.h"

#include <mutex>

namespace Threading
{

// A standard mutex (TNative) as a capability.
template <class TNative>
class KR70_CAPABILITY("mutex") CBasicMutex
{
public:
    CBasicMutex() = default;
    CBasicMutex(const CBasicMutex&) = delete;
    CBasicMutex& operator=(const CBasicMutex&) = delete;

    void lock() KR70_ACQUIRE() { m_mutex.lock(); }
    void unlock() KR70_RELEASE() { m_mutex.unlock(); }
    bool try_lock() KR70_TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

private:
    friend class CWaitableMutexLock;
    TNative m_mutex;
};

using CMutex = CBasicMutex<std::mutex>;
using CRecursiveMutex = CBasicMutex<std::recursive_mutex>;

template <class TMutex>
class KR70_SCOPED_CAPABILITY CMutexLock
{
public:
    // The guard's own functions are what the analysis takes on trust.
    explicit CMutexLock(TMutex& mutex) KR70_ACQUIRE(mutex) KR70_NO_THREAD_SAFETY_ANALYSIS : m_mutex(mutex)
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
    TMutex& m_mutex;
    bool m_held = true;
};

// CTAD: `Threading::CMutexLock lock(m_mutex);` for either mutex.
template <class TMutex>
CMutexLock(TMutex&) -> CMutexLock<TMutex>;

// The guard of a CMutex that a std::condition_variable waits with: Native()
// is the standard lock the wait takes (for the hot waits of the platform's
// kernel, where std::condition_variable_any would cost a lock of its own).
class KR70_SCOPED_CAPABILITY CWaitableMutexLock
{
public:
    explicit CWaitableMutexLock(CMutex& mutex) KR70_ACQUIRE(mutex) KR70_NO_THREAD_SAFETY_ANALYSIS
        : m_lock(mutex.m_mutex)
    {
    }
    ~CWaitableMutexLock() KR70_RELEASE() KR70_NO_THREAD_SAFETY_ANALYSIS {}
    CWaitableMutexLock(const CWaitableMutexLock&) = delete;
    CWaitableMutexLock& operator=(const CWaitableMutexLock&) = delete;

    void unlock() KR70_RELEASE() KR70_NO_THREAD_SAFETY_ANALYSIS { m_lock.unlock(); }
    void lock() KR70_ACQUIRE() KR70_NO_THREAD_SAFETY_ANALYSIS { m_lock.lock(); }
    // Only for a condition variable's wait, which leaves and retakes it.
    std::unique_lock<std::mutex>& Native() { return m_lock; }

private:
    std::unique_lock<std::mutex> m_lock;
};

} // namespace Threading
