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
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Dtm/Core/PersistenceManager.h"
#include "Dtm/UIManager/UIManager.h"
#include "Dtm/Frame/UserDialog.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/LanguageSupport.h"
#include "Framework/Threading/AutoLock.h"

namespace
{
const WCHAR* const kCanceled = u"Canceled";
const WCHAR* const kError = u"Error";
const WCHAR* const kSuccess = u"Success";

// A copy of a BSTR argument; a null BSTR stays null.
_bstr_t Argument(BSTR text)
{
    return text == nullptr ? _bstr_t() : _bstr_t(static_cast<const WCHAR*>(text));
}

// Whether an invoke id equals a stored one; an id never stored equals nothing.
bool SameInvokeId(const _bstr_t& stored, const _bstr_t& invokeId)
{
    return !!stored && stored == invokeId;
}
} // namespace

// ---- Frame's thread ----

HRESULT CDTMCoreImpl::UploadRequest(BSTR invokeId, BSTR /*unused*/, VARIANT_BOOL* result)
{
    Trace(KR70_POSITION(u"CDTMCoreImpl::UploadRequest"));
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;
    try
    {
        const _bstr_t id = Argument(invokeId);
        VerifyCondition(DTMCondition_IDtmOnlineParameter);
        IHartUploadService* service = m_pDeviceModel ? m_pDeviceModel->GetUploadService() : nullptr;
        if (service != nullptr && !service->HandleUnappliedData())
            return S_OK;
        // The upload drops the values typed; the Applies waiting now are
        // superseded when it completes.
        std::unique_ptr<CommandRequest> request(new CommandRequest(CommandRequest::Upload, id));
        m_editSession.DiscardTyped(&request->Overtaken);
        StartWorker();
        m_uploadInvokeId = id;
        if (service != nullptr)
            service->SetInvokeId(id);
        GetUIManager()->NotifyAll(NotifyUploadStarted, _bstr_t(u""));
        // Accepted only when queued: a refused request would never report its end.
        if (Queue(request, true))
            *result = VARIANT_TRUE;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}

HRESULT CDTMCoreImpl::DownloadRequest(BSTR invokeId, BSTR /*unused*/, VARIANT_BOOL* result)
{
    Trace(KR70_POSITION(u"CDTMCoreImpl::DownloadRequest"));
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;
    try
    {
        const _bstr_t id = Argument(invokeId);
        VerifyCondition(DTMCondition_IDtmOnlineParameter);
        IDownloadService* service = m_pDeviceModel ? m_pDeviceModel->GetDownloadService() : nullptr;
        const bool unapplied = service != nullptr && m_editSession.HasUnapplied();
        if (service != nullptr && !service->HandleUnappliedData())
            return S_OK;
        GetUIManager()->NotifyAll(NotifyDownloadStarted, _bstr_t(u""));
        StartWorker();
        m_downloadInvokeId = id;
        if (service != nullptr)
            service->SetInvokeId(id);
        std::unique_ptr<CommandRequest> request(new CommandRequest(CommandRequest::Download, id));
        // The user chose to apply the unapplied values first: the download
        // takes those of the Applies waiting and the working copy's now, and
        // commits them on the worker before its transfer.
        const auto queue = [&](const CEditSession::Batches& batches) {
            request->Overtaken = batches;
            request->ApplyFirst = unapplied;
            return Queue(request, true);
        };
        const bool queued = unapplied ? m_editSession.TakeAll(queue) : queue({});
        if (queued)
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
        // Only the abort flag is set here: the worker's handler restores what
        // the transfer changed and then tells the controls that it has ended
        // (an end told from here would let them edit while it still works).
        const _bstr_t id = Argument(invokeId);
        if (SameInvokeId(m_uploadInvokeId, id))
        {
            if (IHartUploadService* service = m_pDeviceModel ? m_pDeviceModel->GetUploadService() : nullptr)
                service->Abort(id);
        }
        else if (SameInvokeId(m_downloadInvokeId, id))
        {
            if (IDownloadService* service = m_pDeviceModel ? m_pDeviceModel->GetDownloadService() : nullptr)
                service->Abort(id);
        }
        *result = VARIANT_TRUE;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}

// ---- Worker ----

void CDTMCoreImpl::HandleUploadRequest(const CommandRequest& request)
{
    bool locked = false;
    bool succeeded = false;
    bool cancelled = false;
    try
    {
        locked = GetPersistenceManager()->LockDataSet();
        IHartUploadService* service = m_pDeviceModel ? m_pDeviceModel->GetUploadService() : nullptr;
        if (locked && service != nullptr)
        {
            succeeded = service->PerformUploadFromDevice(cancelled);
            // The upload has read (or restored) the data set: a value typed
            // while it ran goes, also where the device's value equalled the
            // data set's and so did not overwrite it in the working copy.
            m_editSession.EndUpload(request.Overtaken, succeeded && !cancelled);
        }
    }
    catch (...)
    {
        succeeded = false;
        GetUIManager()->NotifyAll(NotifyUploadFinished, _bstr_t(kError));
    }

    if (cancelled)
    {
        // The data set is as it was before the upload.
        GetUIManager()->NotifyAll(NotifyUploadFinished, _bstr_t(kCanceled));
    }
    else
    {
        if (!locked)
            SignalError(GetText(_bstr_t(u"LOCKING_DATASET_FAILED_UPLOAD_PARAMETERS_NOT_PERFORMED")));
        if (!succeeded)
        {
            SignalError(_bstr_t(u"Upload parameters failed."));
        }
        else
        {
            // The device's values, now in the data set, become the online
            // values, consistent with the device.
            try
            {
                OnlineValuesFromTheDataSet();
                if (IOnlineConsistencyService* consistency = m_pDeviceModel->GetOnlineConsistencyService())
                    consistency->Activate();
            }
            KR70_CATCH_LOG(LogSource(), u"CDTMCoreImpl::HandleUploadRequest")
        }
        // The request's own invoke id: a later upload request does not take
        // over the end of this one.
        SignalUploadFinished(request.InvokeId, succeeded);
    }
    if (locked)
        GetPersistenceManager()->UnlockDataSet();
    GetUIManager()->NotifyAll(NotifyUploadFinished, _bstr_t(kSuccess));
}

void CDTMCoreImpl::HandleDownloadRequest(const CommandRequest& request)
{
    bool locked = false;
    bool succeeded = false;
    bool cancelled = false;
    bool endNotified = false;
    try
    {
        locked = GetPersistenceManager()->LockDataSet();
        IDownloadService* service = m_pDeviceModel ? m_pDeviceModel->GetDownloadService() : nullptr;
        // Applied first, as one commit in a transaction of its own.
        if (request.ApplyFirst)
            m_editSession.Commit(request.Overtaken);
        if (locked && service != nullptr)
            succeeded = service->PerformDownloadToDevice(cancelled);
        // The device holds the data set's values now: so do the online values.
        if (succeeded && !cancelled)
            OnlineValuesFromTheDataSet();
    }
    catch (...)
    {
        succeeded = false;
        GetUIManager()->NotifyAll(NotifyDownloadFinished, _bstr_t(kError));
        endNotified = true;
    }

    if (cancelled)
    {
        // Ends the frame's progress display.
        SignalProgress(_bstr_t(u""), 100, false);
        GetUIManager()->NotifyAll(NotifyDownloadFinished, _bstr_t(kCanceled));
    }
    else
    {
        if (!locked)
            SignalError(GetText(_bstr_t(u"LOCKING_DATASET_FAILED_DOWNLOAD_PARAMETERS_NOT_PERFORMED")));
        SignalDownloadFinished(request.InvokeId, succeeded);
    }
    if (locked)
    {
        GetPersistenceManager()->UnlockDataSet();
        GetUIManager()->NotifyAll(NotifyDownloadFinished, _bstr_t(kSuccess));
    }
    else if (!endNotified)
    {
        // The controls heard the download start (500) when it was asked for:
        // a download that could not take the data set ends for them as well,
        // or they would stay locked until some later transfer ends.
        GetUIManager()->NotifyAll(NotifyDownloadFinished, _bstr_t(kError));
    }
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
