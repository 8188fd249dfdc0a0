#include "Dtm/HART/ResponseMailbox.h"

#include "Framework/Threading/AutoLock.h"

using Threading::CAutoLock;

CResponseMailbox::CResponseMailbox()
{
    m_hDisabled = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_hResponse = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    InitializeCriticalSection(&m_lock);
}

CResponseMailbox::~CResponseMailbox()
{
    m_queue.clear();
    DeleteCriticalSection(&m_lock);
    if (m_hResponse != nullptr)
        CloseHandle(m_hResponse);
    if (m_hDisabled != nullptr)
        CloseHandle(m_hDisabled);
}

void CResponseMailbox::Enable(bool on)
{
    CAutoLock lock(&m_lock);
    m_enabled = on;
    if (on)
        ResetEvent(m_hDisabled);
    else
        SetEvent(m_hDisabled);
}

bool CResponseMailbox::IsEnabled()
{
    CAutoLock lock(&m_lock);
    return m_enabled;
}

bool CResponseMailbox::Post(std::unique_ptr<PendingRequest> record)
{
    if (!record)
        return false;
    CAutoLock lock(&m_lock);
    if (!m_enabled)
        return false;
    if (m_pWaiter != nullptr && record->Matches(*m_pWaiter))
    {
        // Copied before the event is set: the woken thread reads a complete record.
        *m_pWaiter = *record;
        m_pWaiter = nullptr;
        SetEvent(m_hResponse);
        return true;
    }
    m_queue.push_back(std::move(record));
    return true;
}

CResponseMailbox::WaitResult CResponseMailbox::Wait(PendingRequest& request, DWORD milliseconds)
{
    CAutoLock lock(&m_lock);
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it)
    {
        if ((*it)->Matches(request))
        {
            request = **it;
            m_queue.erase(it);
            return WaitResponse;
        }
    }
    if (m_pWaiter != nullptr)
        return WaitBusy;
    m_pWaiter = &request;
    ResetEvent(m_hResponse);
    lock.Unlock();

    const HANDLE handles[2] = {m_hDisabled, m_hResponse};
    const DWORD woken = WaitForMultipleObjects(2, handles, FALSE, milliseconds);

    CAutoLock after(&m_lock);
    // Only a poster clears the slot: a record that arrived between the end
    // of the wait and this point is in the template and counts as delivered.
    const bool delivered = m_pWaiter == nullptr;
    m_pWaiter = nullptr;
    ResetEvent(m_hResponse);
    // A delivered record counts before the disabling: termination delivers
    // the pending requests as aborted and then disables the mailbox.
    if (delivered)
        return WaitResponse;
    if (!m_enabled)
        return WaitDisabled;
    if (woken == WAIT_TIMEOUT)
        return WaitTimeout;
    return WaitDisabled;
}

void CResponseMailbox::RemoveMatching(const _bstr_t& invokeId)
{
    CAutoLock lock(&m_lock);
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it)
    {
        if ((*it)->GetInvokeId() == invokeId)
        {
            m_queue.erase(it);
            return;
        }
    }
}

void CResponseMailbox::Clear()
{
    CAutoLock lock(&m_lock);
    m_queue.clear();
}
