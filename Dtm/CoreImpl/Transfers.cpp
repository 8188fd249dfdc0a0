#include "Dtm/CoreImpl/Transfers.h"

#include "Contracts/ControlNotifications.h"
#include "Contracts/UiKinds.h"
#include "Dtm/CoreImpl/CoreParts.h"
#include "Dtm/CoreImpl/Request.h"
#include "Dtm/CoreImpl/RequestQueue.h"
#include "Dtm/CoreImpl/WorkerCommunication.h"
#include "Dtm/DeviceModel/IDownloadService.h"
#include "Dtm/DeviceModel/IHartUploadService.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Dtm/Frame/ILogSource.h"
#include "Framework/BaseException.h"
#include "Framework/Logger.h"

using CoreParts::Copy;

// ---- Frame's thread ----

HRESULT CTransfers::UploadRequest(BSTR invokeId, BSTR /*unused*/, VARIANT_BOOL* result)
{
    const Threading::CThreadContextScope texts(m_texts);
    m_log.Trace(KR70_POSITION(u"CTransfers::UploadRequest"));
    return Request(true, invokeId, result);
}

HRESULT CTransfers::DownloadRequest(BSTR invokeId, BSTR /*unused*/, VARIANT_BOOL* result)
{
    const Threading::CThreadContextScope texts(m_texts);
    m_log.Trace(KR70_POSITION(u"CTransfers::DownloadRequest"));
    return Request(false, invokeId, result);
}

HRESULT CTransfers::Request(bool upload, BSTR invokeId, VARIANT_BOOL* result)
{
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;
    CoreParts::Contained(m_log, u"CTransfers::Request", [&] {
        m_status.VerifyCondition(DTMCondition_IDtmOnlineParameter);
        // (A download goes on to its question about the unapplied values and
        // is refused by the queue the release closed.)
        if (upload && m_communication.IsReleased())
            throw CBaseException(KR70_POSITION(u"CTransfers::Request"), ErrorDtmBusy,
                                 _bstr_t(u"The communication is being released: no upload until it is set anew"));
        // An invoke id names one transfer: a second one under the id of a
        // transfer accepted and not ended is refused at once (its end and a
        // cancel by the id would name either).
        if (m_book.IsPending(Copy(invokeId)))
        {
            GetLogger()->Log(1, m_log.LogSource(), KR70_POSITION(u"CTransfers::Request"),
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
            upload ? CTransferRequest::Kind::Upload : CTransferRequest::Kind::Download, Copy(invokeId), m_context);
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
    const Threading::CThreadContextScope texts(m_texts);
    m_log.Trace(KR70_POSITION(u"CTransfers::CancelAction"));
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;
    CoreParts::Contained(m_log, u"CTransfers::CancelAction", [&] {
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
        return m_context.upload.Get();
    return m_context.download.Get();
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
