/*
 * Tracks transfers by moving each id from the waiting set to the running slot and out again, with
 * a second set marking waiting ids as cancelled. Every method holds the one lock for its whole
 * body, so other threads see each step complete.
 */
#include "Dtm/CoreImpl/TransferBook.h"

void CTransferBook::Accept(const _bstr_t& invokeId)
{
    Threading::CMutexLock lock(m_lock);
    m_waiting.insert(invokeId);
}

void CTransferBook::Forget(const _bstr_t& invokeId)
{
    Threading::CMutexLock lock(m_lock);
    // One entry of the invoke id each, when there is one.
    m_waiting.extract(invokeId);
    // A mark left behind would make TakeUp turn down a later transfer under the same id.
    m_cancelled.extract(invokeId);
}

bool CTransferBook::TakeUp(const _bstr_t& invokeId, bool upload, const std::function<void()>& started)
{
    Threading::CMutexLock lock(m_lock);
    m_waiting.extract(invokeId);
    // Cancelled while it waited: it never starts.
    if (!m_cancelled.extract(invokeId).empty())
        return false;
    m_running = invokeId;
    m_runningUpload = upload;
    m_isRunning = true;
    if (started)
        started();
    return true;
}

void CTransferBook::Finish()
{
    Threading::CMutexLock lock(m_lock);
    m_running = _bstr_t(u"");
    m_isRunning = false;
}

bool CTransferBook::Cancel(const _bstr_t& invokeId, const std::function<void(bool upload)>& abortRunning)
{
    Threading::CMutexLock lock(m_lock);
    // The flag is needed beside the id: m_running is empty both when idle and while a transfer
    // without an id runs.
    if (m_isRunning && m_running == invokeId)
    {
        if (abortRunning)
            abortRunning(m_runningUpload);
        return true;
    }
    if (!m_waiting.contains(invokeId))
        return false;
    m_cancelled.insert(invokeId);
    return true;
}

bool CTransferBook::IsPending(const _bstr_t& invokeId) const
{
    Threading::CMutexLock lock(m_lock);
    return invokeId.length() > 0 && (m_running == invokeId || m_waiting.contains(invokeId));
}

std::vector<_bstr_t> CTransferBook::Pending() const
{
    Threading::CMutexLock lock(m_lock);
    std::vector<_bstr_t> pending;
    if (m_running.length() > 0)
        pending.push_back(m_running);
    // Two waiting transfers under one id are listed twice.
    pending.insert(pending.end(), m_waiting.begin(), m_waiting.end());
    return pending;
}
