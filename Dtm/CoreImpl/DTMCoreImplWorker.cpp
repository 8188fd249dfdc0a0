// The DTM worker of CDTMCoreImpl: its start, the queue in turns, the removal
// of queued requests with their ends, and the worker's handler.
#include "Contracts/UiKinds.h"
#include "Dtm/CoreImpl/DTMCoreImpl.h"

#include "Dtm/DeviceModel/ICommunicationOptimizer.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/Threading/AutoLock.h"
#include "Framework/Threading/PredicateBase.h"

#include <list>

namespace
{
class CPicks : public Threading::CPredicateBase<CRequest>
{
public:
    explicit CPicks(std::function<bool(const CRequest&)> picks) : m_picks(std::move(picks)) {}
    bool operator()(CRequest* pRequest) override { return pRequest != nullptr && m_picks(*pRequest); }

private:
    std::function<bool(const CRequest&)> m_picks;
};
} // namespace

CRITICAL_SECTION* CDTMCoreImpl::ValuesLock() const
{
    IParameters* parameters = Service(&IDeviceModel::GetParameters);
    return parameters != nullptr ? parameters->GetLock() : nullptr;
}

bool CDTMCoreImpl::TryQueue(std::unique_ptr<CRequest>& request)
{
    // In its turn: before the first queued request of a later turn.
    const RequestTurn turn = request->Turn();
    CPicks later([turn](const CRequest& queued) { return queued.Turn() > turn; });
    // The values' lock before the acceptance's, as the edit session takes
    // them: an acceptance may take the edits.
    Threading::CAutoLock values(ValuesLock());
    std::lock_guard<std::mutex> accept(m_acceptLock);
    if (!m_workerQueue.EnqueueBefore(request.get(), later))
        return false;
    request.release()->Accepted(*this);
    return true;
}

bool CDTMCoreImpl::Queue(std::unique_ptr<CRequest> request)
{
    if (TryQueue(request))
        return true;
    request->End(*this, RequestEnd::Refused);
    return false;
}

void CDTMCoreImpl::DiscardQueue()
{
    CPicks all([](const CRequest&) { return true; });
    for (CRequest* pRequest : m_workerQueue.TakeIf(all))
        delete pRequest;
}

std::size_t CDTMCoreImpl::Remove(const std::function<bool(const CRequest&)>& picks, RequestEnd end)
{
    CPicks predicate(picks);
    std::list<CRequest*> removed;
    {
        // Only what was told accepted: until then a request is its caller's.
        std::lock_guard<std::mutex> accept(m_acceptLock);
        removed = m_workerQueue.TakeIf(predicate);
    }
    // Ended outside the queue's lock: an end may call the frame.
    for (CRequest* pRequest : removed)
    {
        std::unique_ptr<CRequest> owned(pRequest);
        Contained(u"CDTMCoreImpl::Remove", [&] { owned->End(*this, end); });
    }
    return removed.size();
}

void CDTMCoreImpl::ReleaseHeldValue(ULONG parameterId)
{
    {
        std::lock_guard<std::mutex> lock(m_heldLock);
        if (const auto found = m_deviceValues.find(parameterId);
            found != m_deviceValues.end() && found->second.writes == 0 && found->second.typed == 0)
            m_deviceValues.erase(found);
    }
    if (ICommunicationOptimizer* optimizer = GetCommunicationOptimizer())
        optimizer->ReleaseValue(parameterId);
}

void CDTMCoreImpl::NoteDeviceValue(ULONG parameterId, bool newlyHeld)
{
    Threading::CAutoLock lock(ValuesLock());
    std::vector<BYTE> shown = OnlineBytes(parameterId);
    std::lock_guard<std::mutex> held(m_heldLock);
    // Newly held with no write waiting, the value shown is the device's.
    const auto found = m_deviceValues.find(parameterId);
    if (shown.empty() || (found != m_deviceValues.end() && (!newlyHeld || found->second.writes != 0)))
        return;
    m_deviceValues[parameterId].bytes = std::move(shown);
}

void CDTMCoreImpl::NoteTypedValue(ULONG parameterId)
{
    Threading::CAutoLock lock(ValuesLock());
    std::vector<BYTE> typed = OnlineBytes(parameterId);
    std::lock_guard<std::mutex> held(m_heldLock);
    if (const auto found = m_deviceValues.find(parameterId); found != m_deviceValues.end() && !typed.empty())
    {
        ++found->second.typed;
        found->second.user = std::move(typed);
    }
}

void CDTMCoreImpl::ShowTypedValue(ULONG parameterId)
{
    IParameters* parameters = Service(&IDeviceModel::GetParameters);
    IVirtualMemory* memory = parameters != nullptr ? parameters->GetMemoryById(kMemoryOnline) : nullptr;
    if (memory == nullptr)
        return;
    Threading::CAutoLock lock(parameters->GetLock());
    std::vector<BYTE> user;
    {
        std::lock_guard<std::mutex> held(m_heldLock);
        if (const auto found = m_deviceValues.find(parameterId); found != m_deviceValues.end())
            user = found->second.user;
    }
    if (!user.empty() && OnlineBytes(parameterId).size() == user.size())
        memory->SetValue(parameterId, user.data());
}

void CDTMCoreImpl::EndWrite(const CWriteRequest& request, RequestEnd end)
{
    std::vector<BYTE> device;
    {
        std::lock_guard<std::mutex> held(m_heldLock);
        if (const auto found = m_deviceValues.find(request.parameterId); found != m_deviceValues.end())
        {
            device = found->second.bytes;
            // Sent: its run released the value to the replies already.
            // A value typed since waits for its own write, from the device's value.
            if (--found->second.writes == 0 && end == RequestEnd::Done && found->second.typed == 0)
                m_deviceValues.erase(found);
        }
    }
    if (end == RequestEnd::Done)
        return;
    IParameters* parameters = Service(&IDeviceModel::GetParameters);
    if (IVirtualMemory* memory = parameters != nullptr ? parameters->GetMemoryById(kMemoryOnline) : nullptr;
        memory != nullptr && !device.empty())
    {
        Threading::CAutoLock lock(parameters->GetLock());
        // Only the value this write owned gives way; the controls hear the change.
        if (request.value.size() == device.size() && OnlineBytes(request.parameterId) == request.value)
            memory->SetValue(request.parameterId, device.data());
    }
    ReleaseHeldValue(request.parameterId);
}

void CDTMCoreImpl::ReleaseReadMarks(ULONG parameterId)
{
    if (ICommunicationOptimizer* optimizer = GetCommunicationOptimizer())
    {
        optimizer->RemoveReplyParametersOf(parameterId);
        optimizer->Remove(parameterId);
    }
}

void CDTMCoreImpl::ProcessRequest(CRequest* pRequest)
{
    if (pRequest == nullptr)
        return;
    {
        // Its acceptance has been told before it runs.
        std::lock_guard<std::mutex> accept(m_acceptLock);
    }
    // No failure ends the worker: what a handler lets out is logged, the
    // request ends as done.
    RequestEnd end = RequestEnd::Done;
    Contained(u"CDTMCoreImpl::ProcessRequest", [&] { end = pRequest->Run(*this); });
    Contained(u"CDTMCoreImpl::ProcessRequest", [&] { pRequest->End(*this, end); });
}
