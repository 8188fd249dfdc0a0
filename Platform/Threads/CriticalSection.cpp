// Critical sections: a recursive mutex behind the Windows-shaped struct.
// These functions are the section's own lock and unlock: entered in one and
// left in another by design, which the lock check does not follow (code
// checks its sections through Threading::CAutoLock).
#include "Platform/Mutex.h"
#include "Platform/Threads.h"

#include <new>

struct Kr70CriticalSectionImpl
{
    Threading::CRecursiveMutex mutex;
};

void InitializeCriticalSection(CRITICAL_SECTION* section) noexcept
{
    section->impl = new (std::nothrow) Kr70CriticalSectionImpl();
}

void DeleteCriticalSection(CRITICAL_SECTION* section) noexcept
{
    delete section->impl;
    section->impl = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* section) noexcept KR70_NO_THREAD_SAFETY_ANALYSIS
{
    section->impl->mutex.lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* section) noexcept KR70_NO_THREAD_SAFETY_ANALYSIS
{
    section->impl->mutex.unlock();
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) noexcept KR70_NO_THREAD_SAFETY_ANALYSIS
{
    return section->impl->mutex.try_lock() ? TRUE : FALSE;
}
