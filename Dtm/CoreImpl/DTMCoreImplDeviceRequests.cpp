// IDtmOnlineParameter of CDTMCoreImpl (frame's thread) and the worker's
// handlers of upload, download, the device identity check and print.
#include "Contracts/UiKinds.h"
#include "Dtm/CoreImpl/DTMCoreImpl.h"

#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IDocumentationService.h"
#include "Dtm/DeviceModel/IDownloadService.h"
#include "Dtm/DeviceModel/IHartUploadService.h"
#include "Dtm/DeviceModel/IIdentificationService.h"
#include "Dtm/DeviceModel/IOnlineConsistencyService.h"
#include "Dtm/DeviceModel/IParameterBufferAdministration.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Dtm/Core/PersistenceManager.h"
#include "Dtm/UIManager/UIManager.h"
#include "Contracts/ControlNotifications.h"
#include "Dtm/Frame/UserDialog.h"
#include "Framework/BaseException.h"
#include "Framework/LanguageSupport.h"
#include "Framework/Logger.h"
#include "Framework/Threading/AutoLock.h"

namespace
{
const WCHAR* const kCanceled = u"Canceled";
const WCHAR* const kError = u"Error";
const WCHAR* const kSuccess = u"Success";
} // namespace

// ---- Frame's thread ----

HRESULT CDTMCoreImpl::UploadRequest(BSTR invokeId, BSTR /*unused*/, VARIANT_BOOL* result)
{
    Trace(KR70_POSITION(u"CDTMCoreImpl::UploadRequest"));
    return RequestTransfer(CTransferRequest::Kind::Upload, invokeId, result);
}

HRESULT CDTMCoreImpl::DownloadRequest(BSTR invokeId, BSTR /*unused*/, VARIANT_BOOL* result)
{
    Trace(KR70_POSITION(u"CDTMCoreImpl::DownloadRequest"));
    return RequestTransfer(CTransferRequest::Kind::Download, invokeId, result);
}

HRESULT CDTMCoreImpl::RequestTransfer(CTransferRequest::Kind kind, BSTR invokeId, VARIANT_BOOL* result)
{
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;
    Contained(u"CDTMCoreImpl::RequestTransfer", [&] {
        VerifyCondition(DTMCondition_IDtmOnlineParameter);
        const bool upload = kind == CTransferRequest::Kind::Upload;
        // An invoke id names one transfer: a second one under the id of a
        // transfer accepted and not ended is refused at once (its end and a
        // cancel by the id would name either).
        if (TransferPending(Copy(invokeId)))
        {
            GetLogger()->Log(1, LogSource(), KR70_POSITION(u"CDTMCoreImpl::RequestTransfer"),
                             _bstr_t(u"A transfer of this invoke id is pending; the request is refused"),
                             Copy(invokeId));
            return;
        }
        IUploadService* service = TransferService(upload);
        // An upload takes the typed values itself once accepted; a download
        // asks the user what to do with them.
        const bool unapplied = !upload && service != nullptr && m_editSession.HasUnapplied();
        if (!upload && service != nullptr && !service->HandleUnappliedData())
            return;
        m_requests.Start();
        auto request = std::make_unique<CTransferRequest>(kind, Copy(invokeId));
        // "Apply first" answered OK: the download takes the waiting Applies'
        // and the typed values, and commits them before its transfer.
        const auto applyFirst = [&](const CEditSession::Batches& batches) {
            request->taken = batches;
            return m_requests.Queue(std::move(request));
        };
        if (unapplied ? m_editSession.Take(applyFirst, true) : m_requests.Queue(std::move(request)))
            *result = VARIANT_TRUE;
    });
    return S_OK;
}

HRESULT CDTMCoreImpl::CancelAction(BSTR invokeId, VARIANT_BOOL* result)
{
    Trace(KR70_POSITION(u"CDTMCoreImpl::CancelAction"));
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;
    Contained(u"CDTMCoreImpl::CancelAction", [&] {
        // A waiting transfer of that invoke id ends at once; the running one
        // is aborted, and its handler ends it once it has restored what it changed.
        const _bstr_t id = Copy(invokeId);
        m_transfers.Cancel(id, [&](bool upload) {
            if (IUploadService* service = TransferService(upload))
                service->Abort(id);
        });
        m_requests.Remove([&](const CRequest& queued) { return queued.IsTransfer() && queued.InvokeId() == id; },
               RequestEnd::Cancelled);
        *result = VARIANT_TRUE;
    });
    return S_OK;
}

IUploadService* CDTMCoreImpl::TransferService(bool upload)
{
    if (upload)
        return Service(&IDeviceModel::GetUploadService);
    return Service(&IDeviceModel::GetDownloadService);
}

bool CDTMCoreImpl::TransferPending(const _bstr_t& invokeId)
{
    return m_transfers.IsPending(invokeId);
}

void CDTMCoreImpl::NoteTransfer(const _bstr_t& invokeId, bool accepted)
{
    if (accepted)
        m_transfers.Accept(invokeId);
    else
        m_transfers.Forget(invokeId);
}

void CDTMCoreImpl::EndTransfer(const CTransferRequest& request, RequestEnd end, bool gaveBack)
{
    const bool upload = request.GetKind() == CTransferRequest::Kind::Upload;
    if (upload)
        SignalUploadFinished(request.InvokeId(), false);
    else
    {
        SignalProgress(_bstr_t(u""), 100, false); // ends the frame's progress display
        SignalDownloadFinished(request.InvokeId(), false);
    }
    // One that never ran gave back what it took (the values are unapplied again).
    const WCHAR* words = request.started ? (end == RequestEnd::Cancelled ? kCanceled : kError)
                         : gaveBack      ? kTransferGaveBack
                                         : kTransferDropped;
    GetUIManager()->NotifyAll(upload ? NotifyUploadFinished : NotifyDownloadFinished,
                              TransferEndText(words, request.InvokeId()));
}

_bstr_t CDTMCoreImpl::TransferEndText(const WCHAR* words, const _bstr_t& invokeId)
{
    const WCHAR separator[] = {kTransferIdSeparator, u'\0'};
    return _bstr_t(words) + _bstr_t(separator) + (invokeId.length() > 0 ? invokeId : _bstr_t(u""));
}

_bstr_t CDTMCoreImpl::OfflineEditState()
{
    // Whether values are typed first: a transfer that ends meanwhile has
    // given them back before it leaves the pending ones, and the control
    // reads again at its end.
    _bstr_t state(m_editSession.HasTyped() ? u"1" : u"0");
    const WCHAR separator[] = {kTransferIdSeparator, u'\0'};
    for (const _bstr_t& pending : m_transfers.Pending())
        state += _bstr_t(separator) + pending;
    return state;
}

// ---- Worker ----

bool CDTMCoreImpl::TakeUpTransfer(CTransferRequest& request)
{
    const bool upload = request.GetKind() == CTransferRequest::Kind::Upload;
    IUploadService* service = TransferService(upload);
    // Cancelled while it waited: it never starts, and gives back what it took.
    return m_transfers.TakeUp(request.InvokeId(), upload, [&] {
        request.started = true;
        if (service != nullptr)
            service->SetInvokeId(request.InvokeId());
    });
}

bool CDTMCoreImpl::PerformTransfer(CTransferRequest& request, bool& locked, bool& cancelled, bool& failed)
{
    bool succeeded = false;
    try
    {
        locked = GetPersistenceManager()->LockDataSet();
        if (request.GetKind() == CTransferRequest::Kind::Upload)
        {
            IHartUploadService* service = Service(&IDeviceModel::GetUploadService);
            if (locked && service != nullptr)
            {
                succeeded = service->PerformUploadFromDevice(cancelled);
                // The data set is read (or restored): values typed meanwhile go,
                // and once complete the Applies it overtook.
                m_editSession.EndUpload(request.overtaken, succeeded && !cancelled);
            }
            else
                // Nothing was read: the values it took at its request are
                // the user's again, unapplied.
                m_editSession.GiveBack(request.taken);
        }
        else if (IDownloadService* service = Service(&IDeviceModel::GetDownloadService))
        {
            // Applied first, as one commit in a transaction of its own, under
            // the data set's lock (so that it is saved); without the lock the
            // values are the user's again, unapplied.
            if (locked)
            {
                m_editSession.Commit(request.taken);
                succeeded = service->PerformDownloadToDevice(cancelled);
            }
            else
                m_editSession.GiveBack(request.taken);
        }
        // The device holds the data set's values now: so do the online values.
        if (succeeded && !cancelled)
            OnlineValuesFromTheDataSet();
    }
    catch (...)
    {
        succeeded = false;
        failed = true;
    }
    return succeeded;
}

RequestEnd CDTMCoreImpl::HandleTransfer(CTransferRequest& request)
{
    if (!TakeUpTransfer(request))
        return RequestEnd::Cancelled;
    const bool upload = request.GetKind() == CTransferRequest::Kind::Upload;
    bool locked = false;
    bool cancelled = false;
    bool failed = false;
    const bool succeeded = PerformTransfer(request, locked, cancelled, failed);
    m_transfers.Finish();
    // Cancelled (the data set as it was): the lock goes back before its end.
    if (!cancelled)
        ReportTransfer(request, locked, succeeded);
    if (locked)
        GetPersistenceManager()->UnlockDataSet();
    if (cancelled)
        return RequestEnd::Cancelled;
    // The controls heard the start and hear the end once: a download that
    // could not take the data set, or a transfer that failed, ends as an error.
    GetUIManager()->NotifyAll(upload ? NotifyUploadFinished : NotifyDownloadFinished,
                              TransferEndText(failed || !(upload || locked) ? kError : kSuccess, request.InvokeId()));
    return RequestEnd::Done;
}

void CDTMCoreImpl::ReportTransfer(const CTransferRequest& request, bool locked, bool succeeded)
{
    const bool upload = request.GetKind() == CTransferRequest::Kind::Upload;
    if (!locked)
        SignalError(GetText(_bstr_t(upload ? u"LOCKING_DATASET_FAILED_UPLOAD_PARAMETERS_NOT_PERFORMED"
                                           : u"LOCKING_DATASET_FAILED_DOWNLOAD_PARAMETERS_NOT_PERFORMED")));
    if (upload && !succeeded)
        SignalError(_bstr_t(u"Upload parameters failed."));
    if (upload && succeeded)
        Contained(u"CDTMCoreImpl::ReportTransfer", [&] {
            if (IOnlineConsistencyService* consistency = m_pDeviceModel->GetOnlineConsistencyService())
                consistency->Activate();
        });
    // The request's own invoke id: a later request does not take over its end.
    if (upload)
        SignalUploadFinished(request.InvokeId(), succeeded);
    else
        SignalDownloadFinished(request.InvokeId(), succeeded);
}

void CDTMCoreImpl::OnlineValuesFromTheDataSet()
{
    IParameters* parameters = Service(&IDeviceModel::GetParameters);
    if (parameters == nullptr)
        return;
    Threading::CAutoLock lock(parameters->GetLock());
    CBinaryBuffer* offline = parameters->GetMemoryById(kMemoryOffline)->GetBuffer(false);
    IParameterBufferAdministration* online = parameters->GetMemoryById(kMemoryOnline)->GetBufferAdministration();
    if (offline != nullptr && online != nullptr)
    {
        online->ImportBuffer(*offline);
        online->CommitWholeWorkingCopy();
    }
    // So are the device's values the writes that wait change from.
    m_heldValues.Refresh([this](ULONG parameterId) { return OnlineBytes(parameterId); });
}

void CDTMCoreImpl::HandleDeviceIdentityCheck()
{
    CUIManager* controls = GetUIManager();
    controls->Notify(_bstr_t(kOnlineControlProgId), NotifyIdentityCheckStarted, _bstr_t(u""));

    IIdentificationService* identification = Service(&IDeviceModel::GetIdentificationService);
    if (identification != nullptr && identification->IsExpectedDeviceTypeConnected())
    {
        m_deviceIdentityState = IdentityConfirmed;
        controls->Notify(_bstr_t(kOnlineControlProgId), NotifyIdentityCheckResult, _bstr_t(u"1"));
        return;
    }
    controls->Notify(_bstr_t(kOnlineControlProgId), NotifyIdentityCheckResult, _bstr_t(u"2"));
    m_deviceIdentityState = IdentityFailed;
    CUserDialog(this).ShowDialog(MessageType_messageStop, GetText(_bstr_t(u"DTMCOREIMPL_DEVICE_IDENTITY_DLG_TITLE")),
                                 GetText(_bstr_t(u"DTMCOREIMPL_DEVICE_IDENTITY_DLG_ERROR_MSG")));
    CloseConnection();
}

void CDTMCoreImpl::EnsureDeviceIdentity()
{
    if (m_deviceIdentityState.load() == IdentityNotTested)
        HandleDeviceIdentityCheck();

    IOnlineConsistencyService* consistency = Service(&IDeviceModel::GetOnlineConsistencyService);
    if (consistency != nullptr && m_deviceIdentityState.load() == IdentityConfirmed && !consistency->IsActive())
    {
        // Built once after the first confirmed check; tested again after a failure.
        if (!consistency->CreateConsistentOnlineDataSet())
            m_deviceIdentityState = IdentityNotTested;
    }
}

_bstr_t CDTMCoreImpl::Print(const _bstr_t& functionCall)
{
    IDocumentationService* documentation = Service(&IDeviceModel::GetDocumentationService);
    if (documentation == nullptr)
        return _bstr_t(u"");
    // The online function shows device values only from the expected device.
    const LONG state = m_deviceIdentityState.load();
    IIdentificationService* identification = m_pDeviceModel->GetIdentificationService();
    const bool withOnlineData = ReadFunctionId(functionCall) == kFunctionOnlineParameterize &&
                                (state == IdentityConfirmed || (state == IdentityNotTested && identification != nullptr &&
                                                                identification->IsExpectedDeviceTypeConnected()));
    return documentation->GetDocumentationForFunctionCall(functionCall, withOnlineData);
}
