// The DTM worker's requests of CDTMCoreImpl: what the request queue runs
// them against, and the held online values of the writes.
#include "Contracts/UiKinds.h"
#include "Dtm/CoreImpl/DTMCoreImpl.h"

#include "Dtm/Core/PersistenceManager.h"
#include "Dtm/UIManager/UIManager.h"

#include "Dtm/DeviceModel/ICommunicationOptimizer.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/Threading/AutoLock.h"

// The parameters' own lock also guards the held values, so an online value and the record kept of
// it can be changed as one step. The answer is null while there is no device model or it has no
// parameters.
CRITICAL_SECTION* CDTMCoreImpl::ValuesLock() const
{
    IParameters* parameters = Service(&IDeviceModel::GetParameters);
    return parameters != nullptr ? parameters->GetLock() : nullptr;
}

// A held value is recorded in two places, here and in the communication optimizer, and both have
// to let go of it together. Without an optimizer only the record here is dropped.
void CDTMCoreImpl::ReleaseHeldValue(ULONG parameterId)
{
    m_heldValues.Release(parameterId);
    if (ICommunicationOptimizer* optimizer = GetCommunicationOptimizer())
        optimizer->ReleaseValue(parameterId);
}

void CDTMCoreImpl::NoteDeviceValue(ULONG parameterId, bool newlyHeld)
{
    // The online bytes are read and recorded under the same lock, so no other holder of that lock
    // can change the value between the two steps.
    Threading::CAutoLock lock(ValuesLock());
    m_heldValues.NoteDevice(parameterId, OnlineBytes(parameterId), newlyHeld);
}

void CDTMCoreImpl::NoteTypedValue(ULONG parameterId)
{
    Threading::CAutoLock lock(ValuesLock());
    m_heldValues.NoteTyped(parameterId, OnlineBytes(parameterId));
}

void CDTMCoreImpl::ShowTypedValue(ULONG parameterId)
{
    IParameters* parameters = Service(&IDeviceModel::GetParameters);
    IVirtualMemory* memory = parameters != nullptr ? parameters->GetMemoryById(kMemoryOnline) : nullptr;
    if (memory == nullptr)
        return;
    Threading::CAutoLock lock(parameters->GetLock());
    // Works on a copy of the typed bytes. SetValue gets a pointer without a length, so the sizes
    // must agree first: four typed bytes are not written over a parameter that now has two. An
    // empty copy means nothing is held, and the online value stays.
    const std::vector<BYTE> user = m_heldValues.User(parameterId);
    if (!user.empty() && OnlineBytes(parameterId).size() == user.size())
        memory->SetValue(parameterId, user.data());
}

// Closes the record of a write and, unless it ended as Done, takes its value back. With 10 from
// the device and 12 requested, an online value still at 12 returns to 10, but one that has
// meanwhile become 15 stays, because it no longer belongs to this write.
void CDTMCoreImpl::EndWrite(const CWriteRequest& request, RequestEnd end)
{
    // Sent: its run released the value to the replies already.
    const std::vector<BYTE> device = m_heldValues.EndWrite(request.parameterId, end == RequestEnd::Done);
    if (end == RequestEnd::Done)
        return;
    IParameters* parameters = Service(&IDeviceModel::GetParameters);
    _bstr_t words;
    if (IVirtualMemory* memory = parameters != nullptr ? parameters->GetMemoryById(kMemoryOnline) : nullptr)
    {
        Threading::CAutoLock lock(parameters->GetLock());
        // The text is built from the online parameter before the restore below can change its
        // value.
        words = request.NotWrittenText(OnlineParameter(request.parameterId), end);
        // Only the value this write owned gives way; the controls hear the change.
        if (!device.empty() && request.value.size() == device.size() && OnlineBytes(request.parameterId) == request.value)
            memory->SetValue(request.parameterId, device.data());
    }
    // This comes after the block above, so this method no longer holds the values' lock while it
    // calls the optimizer and signals the frame.
    ReleaseHeldValue(request.parameterId);
    // Not written, in words for the frame, whether its control is open or not.
    if (words.length() > 0)
        SignalError(words);
}

void CDTMCoreImpl::ReleaseReadMarks(ULONG parameterId)
{
    if (ICommunicationOptimizer* optimizer = GetCommunicationOptimizer())
    {
        optimizer->RemoveReplyParametersOf(parameterId);
        optimizer->Remove(parameterId);
    }
}

// Every role a request can ask for is filled by this object. The context is a local of each caller
// below and ends with that call, so a request must not keep a reference to it.
RequestContext CDTMCoreImpl::Context()
{
    return {.transfer = *this,
            .apply = *this,
            .method = *this,
            .write = *this,
            .read = *this,
            .print = *this,
            .online = *this};
}

void CDTMCoreImpl::NotifyControls(LONG notification, const _bstr_t& text)
{
    GetUIManager()->NotifyAll(notification, text);
}

void CDTMCoreImpl::NotifyControl(const _bstr_t& progId, LONG notification, const _bstr_t& text)
{
    GetUIManager()->Notify(progId, notification, text);
}

bool CDTMCoreImpl::HoldDataSet()
{
    return GetPersistenceManager()->LockDataSet();
}

void CDTMCoreImpl::ReleaseDataSet()
{
    GetPersistenceManager()->UnlockDataSet();
}

CRITICAL_SECTION* CDTMCoreImpl::OuterLock()
{
    return ValuesLock();
}

// Not wrapped in Contained, unlike Run and End: what the request throws here reaches the caller.
void CDTMCoreImpl::Accepted(CRequest& request)
{
    RequestContext context = Context();
    request.Accepted(context);
}

RequestEnd CDTMCoreImpl::Run(CRequest& request)
{
    // No failure ends the worker: what a handler lets out is logged, the
    // request ends as done.
    RequestEnd end = RequestEnd::Done;
    Contained(u"CDTMCoreImpl::ProcessRequest", [&] {
        RequestContext context = Context();
        end = request.Run(context);
    });
    return end;
}

// Contained like Run, so a failure while a request is being closed is logged and does not reach
// the caller.
void CDTMCoreImpl::End(CRequest& request, RequestEnd end)
{
    Contained(u"CDTMCoreImpl::EndRequest", [&] {
        RequestContext context = Context();
        request.End(context, end);
    });
}
