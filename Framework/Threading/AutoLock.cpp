#include "Framework/Threading/AutoLock.h"

namespace Threading
{

CAutoLock::CAutoLock(CRITICAL_SECTION* pSection) : m_pSection(pSection)
{
    Lock();
}

CAutoLock::~CAutoLock()
{
    Unlock();
}

void CAutoLock::Lock()
{
    if (m_pSection != nullptr)
        EnterCriticalSection(m_pSection);
}

void CAutoLock::Unlock()
{
    if (m_pSection != nullptr)
    {
        LeaveCriticalSection(m_pSection);
        m_pSection = nullptr;
    }
}

} // namespace Threading
