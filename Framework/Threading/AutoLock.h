// Scoped guard of a critical section: every critical section of the DTM
// library is entered and left through one of these, so that a failure
// unwinding through a locked block always leaves the section.
//
// For Clang's thread-safety analysis (Platform/ThreadSafety.h) the guard is a
// scoped capability: data declared KR70_GUARDED_BY a section is reachable in
// the guard's scope, and not after an early Unlock.
#pragma once

#include "Platform/ThreadSafety.h"
#include "Platform/Threads.h"

namespace Threading
{

class KR70_SCOPED_CAPABILITY CAutoLock
{
public:
    // Enters `pSection` (not owned; it must outlive the guard).
    explicit CAutoLock(CRITICAL_SECTION* pSection) KR70_ACQUIRE(pSection);
    virtual ~CAutoLock() KR70_RELEASE();

    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

    // Enters the held section; only called while the guard holds one.
    void Lock() KR70_ACQUIRE();
    // Leaves the section early (before signalling or waiting); the destructor
    // then does nothing. Harmless on a released guard.
    void Unlock() KR70_RELEASE();

private:
    CRITICAL_SECTION* m_pSection;
};

} // namespace Threading
