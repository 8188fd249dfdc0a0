// Critical sections: a recursive mutex behind the Windows-shaped struct.
#include "Platform/Threads.h"

#include <mutex>
#include <new>

struct Kr70CriticalSectionImpl
{
    std::recursive_mutex mutex;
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

void EnterCriticalSection(CRITICAL_SECTION* section) noexcept
{
    section->impl->mutex.lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* section) noexcept
{
    section->impl->mutex.unlock();
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) noexcept
{
    return section->impl->mutex.try_lock() ? TRUE : FALSE;
}
