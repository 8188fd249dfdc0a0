#include "Dtm/CoreImpl/EditSession.h"

#include "Contracts/UiKinds.h"
#include "Dtm/DeviceModel/IAuditService.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Framework/AuditTrailEvent.h"
#include "Framework/Threading/AutoLock.h"
#include "Contracts/FrameworkInterfaces.h"

#include <algorithm>
#include <iterator>

namespace
{
// The batches' values in their order.
EditedValues Joined(const CEditSession::Batches& batches)
{
    EditedValues values;
    for (const CEditSession::Batch& batch : batches)
        values.insert(values.end(), batch->begin(), batch->end());
    return values;
}
} // namespace

bool CEditSession::Locked(const std::function<void(IParameterBufferAdministration&)>& work)
{
    IDeviceModel* model = m_model();
    IParameters* registry = model != nullptr ? model->GetParameters() : nullptr;
    IVirtualMemory* memory = registry != nullptr ? registry->GetMemoryById(kMemoryOffline) : nullptr;
    IParameterBufferAdministration* buffers = memory != nullptr ? memory->GetBufferAdministration() : nullptr;
    if (buffers == nullptr)
        return false;
    CValuesGuard lock(registry->ValuesLock());
    work(*buffers);
    return true;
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
    bool unapplied = false;
    Locked([&](IParameterBufferAdministration& buffers) { unapplied = buffers.IsEditModified(); });
    return unapplied;
}

bool CEditSession::HasTyped()
{
    bool typed = false;
    // Read as taken and put back at once, under the values' lock: nothing
    // typed meanwhile is lost, and the values stay noted as they were.
    Locked([&](IParameterBufferAdministration& buffers) {
        const EditedValues values = buffers.TakeEditedValues();
        buffers.RestoreEdited(values);
        typed = !values.empty();
    });
    return typed;
}

bool CEditSession::Take(const QueueBatches& queue, bool applyFirst)
{
    bool queued = false;
    // Taken and queued under the values' lock: no value typed meanwhile is
    // taken without being applied.
    return Locked([&](IParameterBufferAdministration& buffers) {
        // Applying first, the waiting Applies' values join the typed ones in
        // the request's own batch (no later supersede reaches it).
        Batches applies;
        if (applyFirst)
            std::copy_if(m_waiting.begin(), m_waiting.end(), std::back_inserter(applies),
                         [&](const Batch& batch) { return !m_ofTransfers.contains(batch); });
        const EditedValues typed = buffers.TakeEditedValues();
        const Batch batch = std::make_shared<EditedValues>(Joined(applies));
        batch->insert(batch->end(), typed.begin(), typed.end());
        m_waiting.push_back(batch);
        queued = queue({batch});
        if (!queued)
        {
            // Refused: everything stays as it was.
            m_waiting.pop_back();
            buffers.RestoreEdited(typed);
            return;
        }
        Forget(applies);
        if (applyFirst)
            m_ofTransfers.insert(batch);
    }) ? queued : queue({});
}

void CEditSession::GiveBack(const Batches& batches)
{
    Locked([&](IParameterBufferAdministration& buffers) {
        const EditedValues values = Joined(batches);
        Forget(batches);
        buffers.RebuildWorkingCopy(Joined(m_waiting));
        buffers.RestoreEdited(values);
    });
}

void CEditSession::DiscardTyped()
{
    Locked([&](IParameterBufferAdministration& buffers) {
        buffers.ForgetEditedValues();
        buffers.RebuildWorkingCopy(Joined(m_waiting));
    });
}

CEditSession::Batch CEditSession::TakeTyped(Batches& waiting)
{
    Batch typed;
    Locked([&](IParameterBufferAdministration& buffers) {
        EditedValues values = buffers.TakeEditedValues();
        buffers.RebuildWorkingCopy(Joined(m_waiting));
        waiting = m_waiting;
        if (!values.empty())
            typed = std::make_shared<EditedValues>(std::move(values));
    });
    return typed;
}

void CEditSession::Commit(const Batches& batches)
{
    std::vector<CommittedChange> changes;
    // Under the values' lock: no value the user types falls between the
    // steps, and what waits or was typed stays shown on the data set.
    Locked([&](IParameterBufferAdministration& buffers) {
        const EditedValues values = Joined(batches);
        Forget(batches);
        changes = buffers.CommitValues(values, Joined(m_waiting));
    });
    // The frame is called without the lock; no change, no transaction.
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
    // The data set is the device's: the batches asked before have nothing to commit.
    if (completed)
        Locked([&](IParameterBufferAdministration&) { Forget(overtaken); });
    DiscardTyped();
}

void CEditSession::CommitValue(ULONG parameterId, const std::vector<BYTE>& bytes)
{
    Locked([&](IParameterBufferAdministration& buffers) {
        buffers.CommitValues({{parameterId, bytes}}, Joined(m_waiting));
    });
}
