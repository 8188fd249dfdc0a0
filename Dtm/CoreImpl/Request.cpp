#include "Dtm/CoreImpl/Request.h"

#include "Dtm/CoreImpl/DTMCoreImpl.h"
#include "Dtm/UIManager/UIManager.h"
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
    core.GetUIManager()->NotifyAll(m_kind == Kind::Upload ? NotifyUploadStarted : NotifyDownloadStarted,
                                   _bstr_t(u""));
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
    core.EditSession().Commit(m_batches);
    return RequestEnd::Done;
}

void CApplyRequest::Ended(CDTMCoreImpl& core, RequestEnd end)
{
    // Values that were not committed are the user's again, unapplied.
    if (end == RequestEnd::Dropped || end == RequestEnd::Cancelled)
        core.EditSession().GiveBack(m_batches);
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
