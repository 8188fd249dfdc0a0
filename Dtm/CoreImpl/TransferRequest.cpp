#include "Dtm/CoreImpl/Request.h"

#include "Contracts/ControlNotifications.h"
#include "Contracts/UiKinds.h"
#include "Dtm/Frame/IDataSetLock.h"
#include "Dtm/Frame/ILogSource.h"
#include "Dtm/CoreImpl/IOnlineValues.h"
#include "Dtm/CoreImpl/TransferBook.h"
#include "Dtm/DeviceModel/IDownloadService.h"
#include "Dtm/DeviceModel/IHartUploadService.h"
#include "Dtm/DeviceModel/IOnlineConsistencyService.h"
#include "Dtm/Frame/IControlNotification.h"
#include "Framework/CatchChain.h"
#include "Framework/IDTMNotification.h"
#include "Framework/LanguageSupport.h"

#include <algorithm>

namespace
{
const WCHAR* const kCanceled = u"Canceled";
const WCHAR* const kError = u"Error";
const WCHAR* const kSuccess = u"Success";

// The text of a transfer's end for the controls: its words and the invoke
// id it ends.
_bstr_t EndText(const WCHAR* words, const _bstr_t& invokeId)
{
    const WCHAR separator[] = {kTransferIdSeparator, u'\0'};
    return _bstr_t(words) + _bstr_t(separator) + (invokeId.length() > 0 ? invokeId : _bstr_t(u""));
}
} // namespace

void CTransferRequest::Accepted()
{
    // The upload drops the values typed; the Applies waiting now are
    // superseded when it completes.
    if (IsUpload())
    {
        if (CEditSession::Batch typed = m_context.edits.TakeTyped(m_overtaken))
            taken.push_back(std::move(typed));
    }
    m_context.book.Accept(InvokeId());
    // Its start names it, as its end will.
    m_context.controls.NotifyAll(IsUpload() ? NotifyUploadStarted : NotifyDownloadStarted,
                                 InvokeId().length() > 0 ? InvokeId() : _bstr_t(u""));
}

RequestEnd CTransferRequest::Run()
{
    // Cancelled while it waited: it never starts, and gives back what it took.
    IUploadService* service = IsUpload() ? static_cast<IUploadService*>(m_context.upload.Get())
                                         : static_cast<IUploadService*>(m_context.download.Get());
    if (!m_context.book.TakeUp(InvokeId(), IsUpload(), [&] {
            m_started = true;
            if (service != nullptr)
                service->SetInvokeId(InvokeId());
        }))
        return RequestEnd::Cancelled;
    const Outcome outcome = Perform();
    // The book's running transfer ends; cancelled (the data set as it was),
    // the lock goes back before its end.
    m_context.book.Finish();
    if (!outcome.cancelled)
        Report(outcome);
    if (outcome.locked)
        m_context.dataSet.UnlockDataSet();
    if (outcome.cancelled)
        return RequestEnd::Cancelled;
    // The controls heard the start and hear the end once: a download that
    // could not take the data set, or a transfer that failed, ends as an error.
    m_context.controls.NotifyAll(
        IsUpload() ? NotifyUploadFinished : NotifyDownloadFinished,
        EndText(outcome.failed || !(IsUpload() || outcome.locked) ? kError : kSuccess, InvokeId()));
    return RequestEnd::Done;
}

CTransferRequest::Outcome CTransferRequest::Perform()
{
    Outcome outcome;
    try
    {
        outcome.locked = m_context.dataSet.LockDataSet();
        if (IsUpload())
        {
            IHartUploadService* service = m_context.upload.Get();
            if (outcome.locked && service != nullptr)
            {
                outcome.succeeded = service->PerformUploadFromDevice(outcome.cancelled);
                // The data set is read (or restored): values typed meanwhile go,
                // and once complete the Applies it overtook.
                m_context.edits.EndUpload(m_overtaken, outcome.succeeded && !outcome.cancelled);
            }
            else
                // Nothing was read: the values it took at its request are
                // the user's again, unapplied.
                m_context.edits.GiveBack(taken);
        }
        else if (IDownloadService* service = m_context.download.Get())
        {
            // Applied first, as one commit in a transaction of its own, under
            // the data set's lock (so that it is saved); without the lock the
            // values are the user's again, unapplied.
            if (outcome.locked)
            {
                m_context.edits.Commit(taken);
                outcome.succeeded = service->PerformDownloadToDevice(outcome.cancelled);
            }
            else
                m_context.edits.GiveBack(taken);
        }
        // The device holds the data set's values now: so do the online values.
        if (outcome.succeeded && !outcome.cancelled)
            m_context.online.FromTheDataSet();
    }
    catch (...)
    {
        outcome.succeeded = false;
        outcome.failed = true;
    }
    return outcome;
}

void CTransferRequest::Report(const Outcome& outcome)
{
    IDTMNotification& frame = m_context.frame;
    if (!outcome.locked)
        frame.SignalError(GetText(_bstr_t(IsUpload() ? u"LOCKING_DATASET_FAILED_UPLOAD_PARAMETERS_NOT_PERFORMED"
                                                     : u"LOCKING_DATASET_FAILED_DOWNLOAD_PARAMETERS_NOT_PERFORMED")));
    if (IsUpload() && !outcome.succeeded)
        frame.SignalError(_bstr_t(u"Upload parameters failed."));
    if (IsUpload() && outcome.succeeded)
    {
        try
        {
            if (IOnlineConsistencyService* consistency = m_context.consistency.Get())
                consistency->Activate();
        }
        KR70_CATCH_LOG(m_context.log.LogSource(), u"CTransferRequest::Report")
    }
    // The request's own invoke id: a later request does not take over its end.
    if (IsUpload())
        frame.SignalUploadFinished(InvokeId(), outcome.succeeded);
    else
        frame.SignalDownloadFinished(InvokeId(), outcome.succeeded);
}

void CTransferRequest::Ended(RequestEnd end)
{
    // A refused transfer was answered FALSE and never told to have started.
    if (end == RequestEnd::Refused)
        return;
    // Whether it gives values back, asked before they go back (the batches
    // are emptied then).
    const bool gaveBack = !m_started && std::any_of(taken.begin(), taken.end(), [](const CEditSession::Batch& batch) {
        return batch != nullptr && !batch->empty();
    });
    // One that never ran: no longer pending, and its values given back.
    if (!m_started)
    {
        m_context.book.Forget(InvokeId());
        m_context.edits.GiveBack(taken);
    }
    if (end != RequestEnd::Done)
        EndUnfinished(end, gaveBack);
}

void CTransferRequest::EndUnfinished(RequestEnd end, bool gaveBack)
{
    IDTMNotification& frame = m_context.frame;
    if (IsUpload())
        frame.SignalUploadFinished(InvokeId(), false);
    else
    {
        frame.SignalProgress(_bstr_t(u""), 100, false); // ends the frame's progress display
        frame.SignalDownloadFinished(InvokeId(), false);
    }
    // One that never ran gave back what it took (the values are unapplied again).
    const WCHAR* words = m_started ? (end == RequestEnd::Cancelled ? kCanceled : kError)
                         : gaveBack ? kTransferGaveBack
                                    : kTransferDropped;
    m_context.controls.NotifyAll(IsUpload() ? NotifyUploadFinished : NotifyDownloadFinished,
                                 EndText(words, InvokeId()));
}
