// The frame's IDtmOnlineParameter requests of CDTMCoreImpl (frame's thread)
// and their worker-side handlers: upload, download, the device identity
// check and the print request.
#include "Dtm/CoreImpl/DTMCoreImpl.h"

#include "Common/Conversions.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IDocumentationService.h"
#include "Dtm/DeviceModel/IDownloadService.h"
#include "Dtm/DeviceModel/IHartUploadService.h"
#include "Dtm/DeviceModel/IIdentificationService.h"
#include "Dtm/DeviceModel/IOnlineConsistencyService.h"
#include "Dtm/DeviceModel/IParameterBufferAdministration.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/DeviceModel/IValueWrapper.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Dtm/Core/PersistenceManager.h"
#include "Dtm/UIManager/UIManager.h"
#include "Dtm/Frame/UserDialog.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/LanguageSupport.h"
#include "Framework/Threading/AutoLock.h"

#include <string>

namespace
{
const WCHAR* const kCanceled = u"Canceled";
const WCHAR* const kDropped = u"Dropped";
const WCHAR* const kError = u"Error";
const WCHAR* const kSuccess = u"Success";

// A copy of a BSTR argument; a null BSTR is empty.
_bstr_t Argument(BSTR text)
{
    return text == nullptr ? _bstr_t(u"") : _bstr_t(static_cast<const WCHAR*>(text));
}

// An invoke id as a key.
std::u16string Key(const _bstr_t& invokeId)
{
    return invokeId.length() == 0 ? std::u16string() : std::u16string(static_cast<const WCHAR*>(invokeId));
}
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
    try
    {
        VerifyCondition(DTMCondition_IDtmOnlineParameter);
        const bool upload = kind == CTransferRequest::Kind::Upload;
        IUploadService* service = !m_pDeviceModel ? nullptr
                                  : upload        ? static_cast<IUploadService*>(m_pDeviceModel->GetUploadService())
                                                  : m_pDeviceModel->GetDownloadService();
        // An upload takes the typed values itself once accepted; a download
        // asks the user what to do with them.
        const bool unapplied = !upload && service != nullptr && m_editSession.HasUnapplied();
        if (!upload && service != nullptr && !service->HandleUnappliedData())
            return S_OK;
        StartWorker();
        auto request = std::make_unique<CTransferRequest>(kind, Argument(invokeId));
        // "Apply first" answered OK: the download takes the values of the
        // waiting Applies and the typed ones, and commits them before its transfer.
        const auto applyFirst = [&](const CEditSession::Batches& batches) {
            request->taken = batches;
            return Queue(std::move(request));
        };
        if (unapplied ? m_editSession.TakeAll(applyFirst) : Queue(std::move(request)))
            *result = VARIANT_TRUE;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}

HRESULT CDTMCoreImpl::CancelAction(BSTR invokeId, VARIANT_BOOL* result)
{
    Trace(KR70_POSITION(u"CDTMCoreImpl::CancelAction"));
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;
    try
    {
        // A waiting transfer of that invoke id ends at once; the running one
        // is aborted, and its handler ends it once it has restored what it changed.
        const _bstr_t id = Argument(invokeId);
        const std::u16string key = Key(id);
        {
            std::lock_guard<std::mutex> lock(m_transferLock);
            if (m_runningTransfer == id && m_pDeviceModel)
            {
                IUploadService* service = m_runningUpload
                                              ? static_cast<IUploadService*>(m_pDeviceModel->GetUploadService())
                                              : m_pDeviceModel->GetDownloadService();
                if (service != nullptr)
                    service->Abort(id);
            }
            else if (m_waitingTransfers.count(key) != 0)
                m_cancelledTransfers.insert(key);
        }
        Remove([&](const CRequest& queued) { return queued.IsTransfer() && queued.InvokeId() == id; },
               RequestEnd::Cancelled);
        *result = VARIANT_TRUE;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}

void CDTMCoreImpl::NoteTransfer(const _bstr_t& invokeId, bool accepted)
{
    const std::u16string key = Key(invokeId);
    std::lock_guard<std::mutex> lock(m_transferLock);
    if (accepted)
    {
        m_waitingTransfers.insert(key);
        return;
    }
    if (const auto found = m_waitingTransfers.find(key); found != m_waitingTransfers.end())
        m_waitingTransfers.erase(found);
    if (const auto found = m_cancelledTransfers.find(key); found != m_cancelledTransfers.end())
        m_cancelledTransfers.erase(found);
}

void CDTMCoreImpl::EndTransfer(const CTransferRequest& request, RequestEnd end)
{
    const bool upload = request.GetKind() == CTransferRequest::Kind::Upload;
    if (!upload)
        SignalProgress(_bstr_t(u""), 100, false); // ends the frame's progress display
    if (upload)
        SignalUploadFinished(request.InvokeId(), false);
    else
        SignalDownloadFinished(request.InvokeId(), false);
    // One that never ran gave back what it took: the controls' values are
    // unapplied again.
    const _bstr_t text(!request.started ? kDropped : end == RequestEnd::Cancelled ? kCanceled : kError);
    GetUIManager()->NotifyAll(upload ? NotifyUploadFinished : NotifyDownloadFinished, text);
}

// ---- Worker ----

bool CDTMCoreImpl::TakeUpTransfer(CTransferRequest& request)
{
    const bool upload = request.GetKind() == CTransferRequest::Kind::Upload;
    IUploadService* service = !m_pDeviceModel ? nullptr
                              : upload        ? static_cast<IUploadService*>(m_pDeviceModel->GetUploadService())
                                              : m_pDeviceModel->GetDownloadService();
    const std::u16string key = Key(request.InvokeId());
    std::lock_guard<std::mutex> lock(m_transferLock);
    if (const auto found = m_waitingTransfers.find(key); found != m_waitingTransfers.end())
        m_waitingTransfers.erase(found);
    // Cancelled while it waited: it never starts, and gives back what it took.
    if (const auto found = m_cancelledTransfers.find(key); found != m_cancelledTransfers.end())
    {
        m_cancelledTransfers.erase(found);
        return false;
    }
    request.started = true;
    m_runningTransfer = request.InvokeId();
    m_runningUpload = upload;
    if (service != nullptr)
        service->SetInvokeId(request.InvokeId());
    return true;
}

bool CDTMCoreImpl::PerformTransfer(CTransferRequest& request, bool& locked, bool& cancelled, bool& failed)
{
    bool succeeded = false;
    try
    {
        locked = GetPersistenceManager()->LockDataSet();
        if (request.GetKind() == CTransferRequest::Kind::Upload)
        {
            IHartUploadService* service = m_pDeviceModel ? m_pDeviceModel->GetUploadService() : nullptr;
            if (locked && service != nullptr)
            {
                succeeded = service->PerformUploadFromDevice(cancelled);
                // The upload has read (or restored) the data set: a value typed
                // while it ran goes, and once complete the Applies it overtook.
                m_editSession.EndUpload(request.overtaken, succeeded && !cancelled);
            }
        }
        else if (IDownloadService* service = m_pDeviceModel ? m_pDeviceModel->GetDownloadService() : nullptr)
        {
            // Applied first, as one commit in a transaction of its own.
            m_editSession.Commit(request.taken);
            if (locked)
                succeeded = service->PerformDownloadToDevice(cancelled);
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
    const LONG ended = upload ? NotifyUploadFinished : NotifyDownloadFinished;
    bool locked = false;
    bool cancelled = false;
    bool failed = false;
    const bool succeeded = PerformTransfer(request, locked, cancelled, failed);
    {
        std::lock_guard<std::mutex> lock(m_transferLock);
        m_runningTransfer = _bstr_t(u"");
    }
    // Cancelled: the data set is as it was before; the lock goes back, then
    // its end tells the frame and the controls.
    if (cancelled)
    {
        if (locked)
            GetPersistenceManager()->UnlockDataSet();
        request.End(*this, RequestEnd::Cancelled);
        return RequestEnd::Cancelled;
    }
    ReportTransfer(request, locked, succeeded);
    if (locked)
        GetPersistenceManager()->UnlockDataSet();
    // The controls heard the start and hear the end once: a download that
    // could not take the data set, or a transfer that failed, ends as an error.
    GetUIManager()->NotifyAll(ended, _bstr_t(failed || !(upload || locked) ? kError : kSuccess));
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
    {
        try
        {
            if (IOnlineConsistencyService* consistency = m_pDeviceModel->GetOnlineConsistencyService())
                consistency->Activate();
        }
        KR70_CATCH_LOG(LogSource(), u"CDTMCoreImpl::ReportTransfer")
    }
    // The request's own invoke id: a later request does not take over its end.
    if (upload)
        SignalUploadFinished(request.InvokeId(), succeeded);
    else
        SignalDownloadFinished(request.InvokeId(), succeeded);
}

void CDTMCoreImpl::OnlineValuesFromTheDataSet()
{
    IParameters* parameters = m_pDeviceModel ? m_pDeviceModel->GetParameters() : nullptr;
    if (parameters == nullptr)
        return;
    Threading::CAutoLock lock(parameters->GetLock());
    CBinaryBuffer* offline = parameters->GetMemoryById(kMemoryOffline)->GetBuffer(false);
    IParameterBufferAdministration* online = parameters->GetMemoryById(kMemoryOnline)->GetBufferAdministration();
    if (offline != nullptr && online != nullptr)
    {
        online->ImportBuffer(*offline);
        online->CommitEdit();
    }
    // So are the device's values the writes that wait change from.
    std::lock_guard<std::mutex> held(m_heldLock);
    for (auto& [parameterId, device] : m_deviceValues)
    {
        IValueWrapper* wrapper = OnlineValue(parameterId);
        if (const BYTE* data = wrapper != nullptr ? wrapper->GetData(kWholeValue) : nullptr)
            device.bytes.assign(data, data + wrapper->GetSize(kWholeValue));
    }
}

bool CDTMCoreImpl::HandleDeviceIdentityCheck(bool showConfirmation)
{
    CUIManager* controls = GetUIManager();
    controls->Notify(_bstr_t(kOnlineControlProgId), NotifyIdentityCheckStarted, _bstr_t(u""));

    IIdentificationService* identification = m_pDeviceModel ? m_pDeviceModel->GetIdentificationService() : nullptr;
    const bool passed = identification != nullptr && identification->IsExpectedDeviceTypeConnected();

    CUserDialog dialog(this);
    const _bstr_t title = GetText(_bstr_t(u"DTMCOREIMPL_DEVICE_IDENTITY_DLG_TITLE"));
    if (passed)
    {
        if (showConfirmation)
            dialog.ShowDialog(MessageType_messageInformation, title,
                              GetText(_bstr_t(u"DTMCOREIMPL_DEVICE_IDENTITY_DLG_OK_MSG")));
        m_deviceIdentityState = IdentityConfirmed;
        controls->Notify(_bstr_t(kOnlineControlProgId), NotifyIdentityCheckResult, _bstr_t(u"1"));
        return true;
    }
    controls->Notify(_bstr_t(kOnlineControlProgId), NotifyIdentityCheckResult, _bstr_t(u"2"));
    m_deviceIdentityState = IdentityFailed;
    dialog.ShowDialog(MessageType_messageStop, title, GetText(_bstr_t(u"DTMCOREIMPL_DEVICE_IDENTITY_DLG_ERROR_MSG")));
    CloseConnection();
    return false;
}

void CDTMCoreImpl::EnsureDeviceIdentity()
{
    const LONG state = m_deviceIdentityState.load();
    if (state != IdentityConfirmed && state != IdentityFailed)
        HandleDeviceIdentityCheck(false);

    IOnlineConsistencyService* consistency = m_pDeviceModel ? m_pDeviceModel->GetOnlineConsistencyService() : nullptr;
    if (consistency != nullptr && m_deviceIdentityState.load() == IdentityConfirmed && !consistency->IsActive())
    {
        // Built once after the first confirmed check; tested again after a failure.
        if (!consistency->CreateConsistentOnlineDataSet())
            m_deviceIdentityState = IdentityNotTested;
    }
}

void CDTMCoreImpl::HandlePrintRequest()
{
    CBaseException failure;
    try
    {
        IDocumentationService* documentation = m_pDeviceModel ? m_pDeviceModel->GetDocumentationService() : nullptr;
        if (documentation != nullptr)
        {
            bool withOnlineData = false;
            if (ReadFunctionId(m_printRequestDocument) == kFunctionOnlineParameterize)
            {
                // The online control's function shows the device's values
                // only when the device is the expected one.
                const LONG state = m_deviceIdentityState.load();
                if (state == IdentityConfirmed)
                    withOnlineData = true;
                else if (state == IdentityNotTested)
                {
                    IIdentificationService* identification = m_pDeviceModel->GetIdentificationService();
                    withOnlineData = identification != nullptr && identification->IsExpectedDeviceTypeConnected();
                }
            }
            m_printResult = documentation->GetDocumentationForFunctionCall(m_printRequestDocument, withOnlineData);
        }
    }
    KR70_CATCH_CAPTURE(failure, u"CDTMCoreImpl::HandlePrintRequest")
    if (failure.IsSet())
        LogCaptured(KR70_POSITION(u"CDTMCoreImpl::HandlePrintRequest"), failure);
    SetEvent(m_hPrintDone);
}
