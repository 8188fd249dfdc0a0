/*
 * Gates the worker's device requests by comparing two setting numbers and a release flag, all
 * under one lock.
 */
#include "Dtm/CoreImpl/WorkerCommunication.h"

void CWorkerCommunication::Release()
{
    Threading::CMutexLock lock(m_lock);
    m_released = true;
}

bool CWorkerCommunication::IsReleased() const
{
    Threading::CMutexLock lock(m_lock);
    return m_released;
}

std::uint32_t CWorkerCommunication::SetAnew()
{
    Threading::CMutexLock lock(m_lock);
    m_released = false;
    // 0 stays "none": a setting that wraps round skips it.
    if (++m_setting == 0)
        ++m_setting;
    return m_setting;
}

void CWorkerCommunication::Cached(std::uint32_t setting)
{
    Threading::CMutexLock lock(m_lock);
    m_cached = setting;
}

bool CWorkerCommunication::MayUseDevice() const
{
    Threading::CMutexLock lock(m_lock);
    // With setting 1 cached, SetAnew answers 2, and 1 against 2 holds requests back until
    // Cached(2); before any setting, 0 equals 0.
    return !m_released && m_cached == m_setting;
}
