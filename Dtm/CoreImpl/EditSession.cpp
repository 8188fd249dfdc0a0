#include "Dtm/CoreImpl/EditSession.h"

#include "Dtm/DeviceModel/IAuditService.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/AuditTrailEvent.h"
#include "Framework/Threading/AutoLock.h"
#include "Platform/FrameworkInterfaces.h"

#include <algorithm>

CEditSession::CEditSession(std::function<IDeviceModel*()> model, std::function<void()> committed)
    : m_model(std::move(model)), m_committed(std::move(committed))
{
}

IParameterBufferAdministration* CEditSession::Buffers(IParameters** parameters)
{
    IDeviceModel* model = m_model();
    IParameters* registry = model != nullptr ? model->GetParameters() : nullptr;
    IVirtualMemory* memory = registry != nullptr ? registry->GetMemoryById(kMemoryOffline) : nullptr;
    *parameters = registry;
    return memory != nullptr ? memory->GetBufferAdministration() : nullptr;
}

EditedValues CEditSession::Shown() const
{
    EditedValues values;
    for (const Batch& batch : m_waiting)
        values.insert(values.end(), batch->begin(), batch->end());
    return values;
}

void CEditSession::Forget(const Batches& batches)
{
    for (const Batch& batch : batches)
    {
        batch->clear();
        std::erase(m_waiting, batch);
    }
}

bool CEditSession::HasUnapplied()
{
    IParameters* parameters = nullptr;
    IParameterBufferAdministration* buffers = Buffers(&parameters);
    if (buffers == nullptr)
        return false;
    Threading::CAutoLock lock(parameters->GetLock());
    return buffers->IsEditModified();
}

bool CEditSession::TakeApply(const QueueBatches& queue)
{
    IParameters* parameters = nullptr;
    IParameterBufferAdministration* buffers = Buffers(&parameters);
    if (buffers == nullptr)
        return queue({});
    // Taken and queued under the values' lock: no value typed meanwhile is
    // taken without being applied.
    Threading::CAutoLock lock(parameters->GetLock());
    const Batch batch = std::make_shared<EditedValues>(buffers->TakeEditedValues());
    m_waiting.push_back(batch);
    if (queue({batch}))
        return true;
    m_waiting.pop_back();
    buffers->RestoreEdited(*batch);
    return false;
}

bool CEditSession::TakeAll(const QueueBatches& queue)
{
    IParameters* parameters = nullptr;
    IParameterBufferAdministration* buffers = Buffers(&parameters);
    if (buffers == nullptr)
        return queue({});
    Threading::CAutoLock lock(parameters->GetLock());
    const Batch typed = std::make_shared<EditedValues>(buffers->TakeEditedValues());
    Batches batches = m_waiting;
    batches.push_back(typed);
    // The typed values wait (and stay shown) like an Apply's.
    m_waiting.push_back(typed);
    if (queue(batches))
        return true;
    m_waiting.pop_back();
    buffers->RestoreEdited(*typed);
    return false;
}

void CEditSession::GiveBack(const Batches& batches)
{
    IParameters* parameters = nullptr;
    IParameterBufferAdministration* buffers = Buffers(&parameters);
    if (buffers == nullptr)
        return;
    Threading::CAutoLock lock(parameters->GetLock());
    EditedValues values;
    for (const Batch& batch : batches)
        values.insert(values.end(), batch->begin(), batch->end());
    Forget(batches);
    buffers->RebuildWorkingCopy(Shown());
    buffers->RestoreEdited(values);
}

void CEditSession::DiscardTyped(Batches* waiting)
{
    IParameters* parameters = nullptr;
    IParameterBufferAdministration* buffers = Buffers(&parameters);
    if (buffers == nullptr)
        return;
    Threading::CAutoLock lock(parameters->GetLock());
    buffers->ForgetEditedValues();
    buffers->RebuildWorkingCopy(Shown());
    if (waiting != nullptr)
        *waiting = m_waiting;
}

void CEditSession::Commit(const Batches& batches)
{
    IParameters* parameters = nullptr;
    IParameterBufferAdministration* buffers = Buffers(&parameters);
    if (buffers == nullptr)
        return;
    std::vector<CommittedChange> changes;
    {
        // Under the values' lock: no value the user types falls between the
        // steps, and what waits or was typed stays shown on the data set.
        Threading::CAutoLock lock(parameters->GetLock());
        EditedValues values;
        for (const Batch& batch : batches)
            values.insert(values.end(), batch->begin(), batch->end());
        Forget(batches);
        changes = buffers->CommitValues(values, Shown());
    }
    // The frame is called without the lock.
    Audit(changes);
    if (!changes.empty())
        m_committed();
}

void CEditSession::Audit(const std::vector<CommittedChange>& changes)
{
    IDeviceModel* model = m_model();
    IAuditService* audit = model != nullptr ? model->GetAuditService() : nullptr;
    if (audit == nullptr || !audit->StartTransaction())
        return;
    for (const CommittedChange& change : changes)
    {
        Framework::CAuditTrailEvent event;
        event.InitVariableEvent(change.name, change.oldValue, change.newValue);
        audit->LogEvent(event.GetXML());
    }
    audit->StopTransaction();
}

void CEditSession::EndUpload(const Batches& overtaken, bool completed)
{
    IParameters* parameters = nullptr;
    if (Buffers(&parameters) == nullptr)
        return;
    {
        // The data set is the device's now: the batches asked before the
        // upload have nothing left to commit.
        Threading::CAutoLock lock(parameters->GetLock());
        if (completed)
            Forget(overtaken);
    }
    DiscardTyped(nullptr);
}

void CEditSession::CommitValue(ULONG parameterId, const std::vector<BYTE>& bytes)
{
    IParameters* parameters = nullptr;
    IParameterBufferAdministration* buffers = Buffers(&parameters);
    if (buffers == nullptr)
        return;
    Threading::CAutoLock lock(parameters->GetLock());
    buffers->CommitValues({{parameterId, bytes}}, Shown());
}

void CEditSession::BeginDrain()
{
    std::lock_guard<std::mutex> guard(m_drainLock);
    m_draining = true;
}

void CEditSession::StopDraining()
{
    std::lock_guard<std::mutex> guard(m_drainLock);
    m_draining = false;
}
