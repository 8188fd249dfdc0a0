#include "Dtm/CoreImpl/Transfers.h"

#include "Contracts/ControlNotifications.h"
#include "Contracts/UiKinds.h"
#include "Dtm/Core/PersistenceManager.h"
#include "Dtm/CoreImpl/CommunicationRelease.h"
#include "Dtm/CoreImpl/DtmServices.h"
#include "Dtm/CoreImpl/OnlineWrites.h"
#include "Dtm/CoreImpl/Request.h"
#include "Dtm/CoreImpl/RequestQueue.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IDownloadService.h"
#include "Dtm/DeviceModel/IHartUploadService.h"
#include "Dtm/DeviceModel/IOnlineConsistencyService.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Dtm/UIManager/UIManager.h"
#include "Framework/BaseException.h"
#include "Framework/IDTMNotification.h"
#include "Framework/LanguageSupport.h"
#include "Framework/Logger.h"

using CoreParts::Copy;

namespace
{
const WCHAR* const kCanceled = u"Canceled";
const WCHAR* const kError = u"Error";
const WCHAR* const kSuccess = u"Success";
} // namespace

// ---- Frame's thread ----

HRESULT CTransfers::UploadRequest(BSTR invokeId, BSTR /*unused*/, VARIANT_BOOL* result)
{
    const Threading::CThreadContextScope texts(m_dtm.Texts());
    m_dtm.Trace(KR70_POSITION(u"CTransfers::UploadRequest"));
    return Request(true, invokeId, result);
}

HRESULT CTransfers::DownloadRequest(BSTR invokeId, BSTR /*unused*/, VARIANT_BOOL* result)
{
    const Threading::CThreadContextScope texts(m_dtm.Texts());
    m_dtm.Trace(KR70_POSITION(u"CTransfers::DownloadRequest"));
    return Request(false, invokeId, result);
}

HRESULT CTransfers::Request(bool upload, BSTR invokeId, VARIANT_BOOL* result)
{
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;
    m_dtm.Contained(u"CTransfers::Request", [&] {
        m_dtm.Status().VerifyCondition(DTMCondition_IDtmOnlineParameter);
        // (A download goes on to its question about the unapplied values and
        // is refused by the queue the release closed.)
        if (upload && m_release.Released())
            throw CBaseException(KR70_POSITION(u"CTransfers::Request"), ErrorDtmBusy,
                                 _bstr_t(u"The communication is being released: no upload until it is set anew"));
        // An invoke id names one transfer: a second one under the id of a
        // transfer accepted and not ended is refused at once (its end and a
        // cancel by the id would name either).
        if (m_book.IsPending(Copy(invokeId)))
        {
            GetLogger()->Log(1, m_dtm.LogSource(), KR70_POSITION(u"CTransfers::Request"),
                             _bstr_t(u"A transfer of this invoke id is pending; the request is refused"),
                             Copy(invokeId));
            return;
        }
        IUploadService* service = Service(upload);
        // An upload takes the typed values itself once accepted; a download
        // asks the user what to do with them.
        const bool unapplied = !upload && service != nullptr && m_edits.HasUnapplied();
        if (!upload && service != nullptr && !service->HandleUnappliedData())
            return;
        m_requests.Start();
        auto request = std::make_unique<CTransferRequest>(
            upload ? CTransferRequest::Kind::Upload : CTransferRequest::Kind::Download, Copy(invokeId));
        // "Apply first" answered OK: the download takes the waiting Applies'
        // and the typed values, and commits them before its transfer.
        const auto applyFirst = [&](const CEditSession::Batches& batches) {
            request->taken = batches;
            return m_requests.Queue(std::move(request));
        };
        if (unapplied ? m_edits.Take(applyFirst, true) : m_requests.Queue(std::move(request)))
            *result = VARIANT_TRUE;
    });
    return S_OK;
}

HRESULT CTransfers::CancelAction(BSTR invokeId, VARIANT_BOOL* result)
{
    const Threading::CThreadContextScope texts(m_dtm.Texts());
    m_dtm.Trace(KR70_POSITION(u"CTransfers::CancelAction"));
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;
    m_dtm.Contained(u"CTransfers::CancelAction", [&] {
        // A waiting transfer of that invoke id ends at once; the running one
        // is aborted, and its run ends it once it has restored what it changed.
        const _bstr_t id = Copy(invokeId);
        m_book.Cancel(id, [&](bool upload) {
            if (IUploadService* service = Service(upload))
                service->Abort(id);
        });
        m_requests.Remove([&](const CRequest& queued) { return queued.IsTransfer() && queued.InvokeId() == id; },
                          RequestEnd::Cancelled);
        *result = VARIANT_TRUE;
    });
    return S_OK;
}

IUploadService* CTransfers::Service(bool upload) const
{
    if (upload)
        return CoreParts::Service(m_model, &IDeviceModel::GetUploadService);
    return CoreParts::Service(m_model, &IDeviceModel::GetDownloadService);
}

_bstr_t CTransfers::OfflineEditState()
{
    // Whether values are typed first: a transfer that ends meanwhile has
    // given them back before it leaves the pending ones, and the control
    // reads again at its end.
    _bstr_t state(m_edits.HasTyped() ? u"1" : u"0");
    const WCHAR separator[] = {kTransferIdSeparator, u'\0'};
    for (const _bstr_t& pending : m_book.Pending())
        state += _bstr_t(separator) + pending;
    return state;
}

_bstr_t CTransfers::EndText(const WCHAR* words, const _bstr_t& invokeId)
{
    const WCHAR separator[] = {kTransferIdSeparator, u'\0'};
    return _bstr_t(words) + _bstr_t(separator) + (invokeId.length() > 0 ? invokeId : _bstr_t(u""));
}

void CTransfers::Accept(const CTransferRequest& request)
{
    m_book.Accept(request.InvokeId());
    // Its start names it, as its end will.
    const bool upload = request.GetKind() == CTransferRequest::Kind::Upload;
    m_dtm.Controls().NotifyAll(upload ? NotifyUploadStarted : NotifyDownloadStarted,
                               request.InvokeId().length() > 0 ? request.InvokeId() : _bstr_t(u""));
}

void CTransfers::Forget(CTransferRequest& request)
{
    m_book.Forget(request.InvokeId());
    m_edits.GiveBack(request.taken);
}

void CTransfers::EndUnfinished(const CTransferRequest& request, RequestEnd end, bool gaveBack)
{
    const bool upload = request.GetKind() == CTransferRequest::Kind::Upload;
    IDTMNotification& frame = m_dtm.Frame();
    if (upload)
        frame.SignalUploadFinished(request.InvokeId(), false);
    else
    {
        frame.SignalProgress(_bstr_t(u""), 100, false); // ends the frame's progress display
        frame.SignalDownloadFinished(request.InvokeId(), false);
    }
    // One that never ran gave back what it took (the values are unapplied again).
    const WCHAR* words = request.started ? (end == RequestEnd::Cancelled ? kCanceled : kError)
                         : gaveBack      ? kTransferGaveBack
                                         : kTransferDropped;
    m_dtm.Controls().NotifyAll(upload ? NotifyUploadFinished : NotifyDownloadFinished,
                               EndText(words, request.InvokeId()));
}

// ---- Worker ----

bool CTransfers::TakeUp(CTransferRequest& request)
{
    const bool upload = request.GetKind() == CTransferRequest::Kind::Upload;
    IUploadService* service = Service(upload);
    // Cancelled while it waited: it never starts, and gives back what it took.
    return m_book.TakeUp(request.InvokeId(), upload, [&] {
        request.started = true;
        if (service != nullptr)
            service->SetInvokeId(request.InvokeId());
    });
}

bool CTransfers::Perform(CTransferRequest& request, bool& locked, bool& cancelled, bool& failed)
{
    bool succeeded = false;
    try
    {
        locked = m_dtm.Persistence().LockDataSet();
        if (request.GetKind() == CTransferRequest::Kind::Upload)
        {
            IHartUploadService* service = CoreParts::Service(m_model, &IDeviceModel::GetUploadService);
            if (locked && service != nullptr)
            {
                succeeded = service->PerformUploadFromDevice(cancelled);
                // The data set is read (or restored): values typed meanwhile go,
                // and once complete the Applies it overtook.
                m_edits.EndUpload(request.overtaken, succeeded && !cancelled);
            }
            else
                // Nothing was read: the values it took at its request are
                // the user's again, unapplied.
                m_edits.GiveBack(request.taken);
        }
        else if (IDownloadService* service = CoreParts::Service(m_model, &IDeviceModel::GetDownloadService))
        {
            // Applied first, as one commit in a transaction of its own, under
            // the data set's lock (so that it is saved); without the lock the
            // values are the user's again, unapplied.
            if (locked)
            {
                m_edits.Commit(request.taken);
                succeeded = service->PerformDownloadToDevice(cancelled);
            }
            else
                m_edits.GiveBack(request.taken);
        }
        // The device holds the data set's values now: so do the online values.
        if (succeeded && !cancelled)
            m_writes.FromTheDataSet();
    }
    catch (...)
    {
        succeeded = false;
        failed = true;
    }
    return succeeded;
}

RequestEnd CTransfers::Finish(const CTransferRequest& request, bool locked, bool cancelled, bool failed,
                              bool succeeded)
{
    const bool upload = request.GetKind() == CTransferRequest::Kind::Upload;
    m_book.Finish();
    // Cancelled (the data set as it was): the lock goes back before its end.
    if (!cancelled)
        Report(request, locked, succeeded);
    if (locked)
        m_dtm.Persistence().UnlockDataSet();
    if (cancelled)
        return RequestEnd::Cancelled;
    // The controls heard the start and hear the end once: a download that
    // could not take the data set, or a transfer that failed, ends as an error.
    m_dtm.Controls().NotifyAll(upload ? NotifyUploadFinished : NotifyDownloadFinished,
                               EndText(failed || !(upload || locked) ? kError : kSuccess, request.InvokeId()));
    return RequestEnd::Done;
}

void CTransfers::Report(const CTransferRequest& request, bool locked, bool succeeded)
{
    const bool upload = request.GetKind() == CTransferRequest::Kind::Upload;
    IDTMNotification& frame = m_dtm.Frame();
    if (!locked)
        frame.SignalError(GetText(_bstr_t(upload ? u"LOCKING_DATASET_FAILED_UPLOAD_PARAMETERS_NOT_PERFORMED"
                                                 : u"LOCKING_DATASET_FAILED_DOWNLOAD_PARAMETERS_NOT_PERFORMED")));
    if (upload && !succeeded)
        frame.SignalError(_bstr_t(u"Upload parameters failed."));
    if (upload && succeeded)
        m_dtm.Contained(u"CTransfers::Report", [&] {
            if (IOnlineConsistencyService* consistency = m_model->GetOnlineConsistencyService())
                consistency->Activate();
        });
    // The request's own invoke id: a later request does not take over its end.
    if (upload)
        frame.SignalUploadFinished(request.InvokeId(), succeeded);
    else
        frame.SignalDownloadFinished(request.InvokeId(), succeeded);
}
