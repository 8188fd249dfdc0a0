// Scoped guard of a critical section: every critical section of the DTM
// library is entered and left through one of these, so that a failure
// unwinding through a locked block always leaves the section.
#pragma once

#include "Platform/Threads.h"

namespace Threading
{

class CAutoLock
{
public:
    // Enters `pSection` (not owned; it must outlive the guard).
    explicit CAutoLock(CRITICAL_SECTION* pSection);
    virtual ~CAutoLock();

    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

    // Enters the held section; only called while the guard holds one.
    void Lock();
    // Leaves the section early (before signalling or waiting); the destructor
    // then does nothing. Harmless on a released guard.
    void Unlock();

private:
    CRITICAL_SECTION* m_pSection;
};

} // namespace Threading
