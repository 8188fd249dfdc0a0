// CValuesLock: the lock of the parameter values, the parameter registry's
// (IParameters::ValuesLock, which every memory of the registry answers too),
// and CValuesGuard, the only way to take it. Code that reads or replaces the
// memories' buffers as a whole, or a value and its relations together, holds
// a guard; the lock check (Platform/ThreadSafety.h) sees the lock as a
// capability and each guard as its scope, so a lock left held or released
// twice stops the check.
//
// Lives on: any thread. Re-entrant: a thread that holds it may take it again
// (a value's write runs its relations, which read values, under it).
#pragma once

#include "Platform/Mutex.h"
#include "Platform/ThreadSafety.h"

class KR70_CAPABILITY("parameter values") CValuesLock
{
public:
    CValuesLock() = default;
    CValuesLock(const CValuesLock&) = delete;
    CValuesLock& operator=(const CValuesLock&) = delete;

private:
    friend class CValuesGuard;
    void Enter() KR70_ACQUIRE() { m_mutex.lock(); }
    void Leave() KR70_RELEASE() { m_mutex.unlock(); }

    Threading::CRecursiveMutex m_mutex;
};

class KR70_SCOPED_CAPABILITY CValuesGuard
{
public:
    // Takes `lock` (not owned; it outlives the guard); null takes nothing (a
    // memory not registered yet has no lock to share).
    explicit CValuesGuard(CValuesLock* lock) KR70_ACQUIRE(lock) KR70_NO_THREAD_SAFETY_ANALYSIS : m_pLock(lock)
    {
        if (m_pLock != nullptr)
            m_pLock->Enter();
    }
    ~CValuesGuard() KR70_RELEASE() KR70_NO_THREAD_SAFETY_ANALYSIS { Unlock(); }
    CValuesGuard(const CValuesGuard&) = delete;
    CValuesGuard& operator=(const CValuesGuard&) = delete;

    // Leaves the lock early (before a notification or a wait); the destructor
    // then does nothing.
    void Unlock() KR70_RELEASE() KR70_NO_THREAD_SAFETY_ANALYSIS
    {
        if (m_pLock != nullptr)
        {
            m_pLock->Leave();
            m_pLock = nullptr;
        }
    }

private:
    CValuesLock* m_pLock;
};
