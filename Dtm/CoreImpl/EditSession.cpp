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
        m_ofTransfers.erase(batch);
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
    // The values become the request's own batch: the waiting Applies it took
    // have nothing left to commit, and nothing that supersedes them reaches it.
    const Batch taken = std::make_shared<EditedValues>();
    Batches applies;
    for (const Batch& batch : m_waiting)
        if (m_ofTransfers.count(batch) == 0)
        {
            applies.push_back(batch);
            taken->insert(taken->end(), batch->begin(), batch->end());
        }
    std::vector<EditedValues> copies;
    for (const Batch& batch : applies)
        copies.push_back(*batch);
    const EditedValues typed = buffers->TakeEditedValues();
    taken->insert(taken->end(), typed.begin(), typed.end());
    Forget(applies);
    m_waiting.push_back(taken);
    m_ofTransfers.insert(taken);
    if (queue({taken}))
        return true;
    // Refused: everything stays as it was.
    m_waiting.pop_back();
    m_ofTransfers.erase(taken);
    for (std::size_t i = 0; i < applies.size(); ++i)
    {
        *applies[i] = copies[i];
        m_waiting.push_back(applies[i]);
    }
    buffers->RestoreEdited(typed);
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

void CEditSession::DiscardTyped()
{
    IParameters* parameters = nullptr;
    IParameterBufferAdministration* buffers = Buffers(&parameters);
    if (buffers == nullptr)
        return;
    Threading::CAutoLock lock(parameters->GetLock());
    buffers->ForgetEditedValues();
    buffers->RebuildWorkingCopy(Shown());
}

CEditSession::Batch CEditSession::TakeTyped(Batches& waiting)
{
    IParameters* parameters = nullptr;
    IParameterBufferAdministration* buffers = Buffers(&parameters);
    if (buffers == nullptr)
        return nullptr;
    Threading::CAutoLock lock(parameters->GetLock());
    EditedValues values = buffers->TakeEditedValues();
    buffers->RebuildWorkingCopy(Shown());
    waiting = m_waiting;
    return values.empty() ? nullptr : std::make_shared<EditedValues>(std::move(values));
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
    // The frame is called without the lock; a commit that changes nothing
    // sends no transaction.
    if (changes.empty())
        return;
    Audit(changes);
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
    DiscardTyped();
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
