#include "Framework/Threading/AutoLock.h"

namespace Threading
{

// The guard's own functions are what the analysis takes on trust.

CAutoLock::CAutoLock(CRITICAL_SECTION* pSection) KR70_NO_THREAD_SAFETY_ANALYSIS : m_pSection(pSection)
{
    Lock();
}

CAutoLock::~CAutoLock() KR70_NO_THREAD_SAFETY_ANALYSIS
{
    Unlock();
}

void CAutoLock::Lock() KR70_NO_THREAD_SAFETY_ANALYSIS
{
    if (m_pSection != nullptr)
        EnterCriticalSection(m_pSection);
}

void CAutoLock::Unlock() KR70_NO_THREAD_SAFETY_ANALYSIS
{
    if (m_pSection != nullptr)
    {
        LeaveCriticalSection(m_pSection);
        m_pSection = nullptr;
    }
}

} // namespace Threading
