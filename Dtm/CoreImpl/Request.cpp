#include "Dtm/CoreImpl/Request.h"

#include "Dtm/CoreImpl/DTMCoreImpl.h"
#include "Dtm/Core/PersistenceManager.h"
#include "Dtm/DeviceModel/IOperations.h"
#include "Dtm/UIManager/UIManager.h"
#include "Contracts/ControlNotifications.h"
#include "Platform/FrameworkInterfaces.h"

#include <algorithm>

RequestEnd CTransferRequest::Run(CDTMCoreImpl& core)
{
    return core.HandleTransfer(*this);
}

void CTransferRequest::Accepted(CDTMCoreImpl& core)
{
    // The upload drops the values typed; the Applies waiting now are
    // superseded when it completes.
    if (m_kind == Kind::Upload)
    {
        if (CEditSession::Batch typed = core.EditSession().TakeTyped(overtaken))
            taken.push_back(std::move(typed));
    }
    core.NoteTransfer(InvokeId(), true);
    // Its start names it, as its end will.
    core.GetUIManager()->NotifyAll(m_kind == Kind::Upload ? NotifyUploadStarted : NotifyDownloadStarted,
                                   InvokeId().length() > 0 ? InvokeId() : _bstr_t(u""));
}

void CTransferRequest::Ended(CDTMCoreImpl& core, RequestEnd end)
{
    // A refused transfer was answered FALSE and never told to have started.
    if (end == RequestEnd::Refused)
        return;
    // Whether it gives values back, asked before they go back (the batches
    // are emptied then).
    const bool gaveBack = !started && std::any_of(taken.begin(), taken.end(), [](const CEditSession::Batch& batch) {
        return batch != nullptr && !batch->empty();
    });
    if (!started)
    {
        core.NoteTransfer(InvokeId(), false);
        core.EditSession().GiveBack(taken);
    }
    if (end != RequestEnd::Done)
        core.EndTransfer(*this, end, gaveBack);
}

RequestEnd CApplyRequest::Run(CDTMCoreImpl& core)
{
    const bool values = std::any_of(m_batches.begin(), m_batches.end(), [](const CEditSession::Batch& batch) {
        return batch != nullptr && !batch->empty();
    });
    if (values && !m_locked)
        m_locked = core.GetPersistenceManager()->LockDataSet();
    if (values && !m_locked)
    {
        // A commit nobody could save: the values stay the user's, unapplied.
        core.EditSession().GiveBack(m_batches);
        core.LogApplyNotCommitted();
        return RequestEnd::Done;
    }
    // Committed under the lock: the commit's save request reaches the frame.
    core.EditSession().Commit(m_batches);
    return RequestEnd::Done;
}

void CApplyRequest::Ended(CDTMCoreImpl& core, RequestEnd end)
{
    // Values that were not committed are the user's again, unapplied.
    if (end == RequestEnd::Dropped || end == RequestEnd::Cancelled)
        core.EditSession().GiveBack(m_batches);
    // The last unlock asks the frame to save what is still unsaved.
    if (m_locked)
        core.GetPersistenceManager()->UnlockDataSet();
}

RequestEnd CMethodRequest::Run(CDTMCoreImpl& core)
{
    // Only a run of the method ends for its caller through the method
    // runner; one the runner would not start (no runner, another method
    // running, a name it does not know: its lookup raises, and the worker
    // logs it) ends at its end here, in words.
    IOperations* operations = core.Operations();
    if (operations == nullptr || operations->IsMethodRunning() || operations->GetMethodByName(m_method) == nullptr)
        return RequestEnd::Done;
    m_ran = true;
    operations->ExecuteMethodByName(m_method, m_caller);
    return RequestEnd::Done;
}

void CMethodRequest::Ended(CDTMCoreImpl& core, RequestEnd end)
{
    // One that ran ended for its caller through the method runner; a refused
    // one was answered FALSE and never started.
    if (end == RequestEnd::Dropped || end == RequestEnd::Cancelled)
        core.GetUIManager()->Notify(m_caller, NotifyMethodEnd,
                                    _bstr_t(end == RequestEnd::Dropped ? kTransferDropped : kMethodCanceled));
    else if (end == RequestEnd::Done && !m_ran)
        core.EndMethodNotRun(m_caller, m_method);
}

RequestEnd CWriteRequest::Run(CDTMCoreImpl& core)
{
    return core.HandleWrite(*this);
}

void CWriteRequest::Ended(CDTMCoreImpl& core, RequestEnd end)
{
    core.EndWrite(*this, end);
}

RequestEnd CReadRequest::Run(CDTMCoreImpl& core)
{
    core.HandleRead(*this);
    return RequestEnd::Done;
}

void CReadRequest::Ended(CDTMCoreImpl& core, RequestEnd end)
{
    // A read that will not run gives up its marks: the next read is not
    // dropped as already on its way.
    if (end != RequestEnd::Done)
        core.ReleaseReadMarks(parameterId);
}

RequestEnd CPrintRequest::Run(CDTMCoreImpl& core)
{
    // A print that fails leaves the text empty; the worker logs the failure.
    m_answer->text = core.Print(m_functionCall);
    return RequestEnd::Done;
}
