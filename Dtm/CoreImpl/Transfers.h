// CTransfers: the uploads and downloads of the data set that the frame asks
// for (IDtmOnlineParameter): their acceptance under an invoke id of their
// own, their cancel, the transfer book (TransferBook.h), the device model's
// transfer services that run them and the ends the frame and the controls
// hear. The transfer request (Request.h) runs and ends each transfer.
//
// Rules:
// - An invoke id names one transfer: a second one under the id of a
//   transfer accepted and not ended is refused at once.
// - Once the frame asked for the release of the communication
//   (PrepareToReleaseCommunication, or ReleaseCommunication alone) and until
//   it sets the communication anew, an upload is refused at once (538, DTM
//   is busy): the release drops what is queued and stops the worker and the
//   provider it would need.
// - A download asks the user what to do with the unapplied values; "apply
//   first" answered OK makes it take the waiting Applies and the typed values
//   and commit them before its transfer, in a transaction of its own.
// - A transfer runs under the data set's lock; one that cannot take it
//   gives its values back, unapplied, and ends as an error.
// - The controls hear a transfer's start and its end once, named by its
//   invoke id; the frame hears its end under the request's own invoke id.
// - After a completed transfer the device holds the data set's values: so
//   do the online values.
//
// The part implements its COM interface itself (Platform/ComPartImpl.h):
// the DTM object hands it out, and each of its operations makes the
// object's language table the calling thread's.
//
// Lock: none but the transfer book's (TransferBook.h), which it shares with
// the transfer requests.
// Lives on: the frame's thread (the COM operations, the offline control's
// state), the DTM worker (the transfer's run and end), wherever a transfer
// ends.
#pragma once

#include "Dtm/CoreImpl/TransferBook.h"
#include "Platform/ComDef.h"
#include "Platform/ComPartImpl.h"
#include "Platform/Fdt.h"
#include "Framework/Threading/ThreadContext.h"
#include "Platform/WinTypes.h"

class CEditSession;
class CRequestQueue;
class CWorkerCommunication;
class IDTMStatus;
class ILogSource;
class IUploadService;
struct TransferContext;

class CTransfers : public CComPartImpl<IDtmOnlineParameter>
{
public:
    // `log`: the trace's and the failures' source; `texts`: the DTM
    // object's language table; `status`: the state machine's condition;
    // `book` and `context` are the transfer requests' too.
    CTransfers(ILogSource& log, const Threading::ThreadContextPtr& texts, IDTMStatus& status, CRequestQueue& requests,
               CEditSession& edits, CTransferBook& book, const TransferContext& context,
               const CWorkerCommunication& communication)
        : m_log(log), m_texts(texts), m_status(status), m_requests(requests), m_edits(edits), m_book(book),
          m_context(context), m_communication(communication)
    {
    }
    CTransfers(const CTransfers&) = delete;
    CTransfers& operator=(const CTransfers&) = delete;

    // ---- IDtmOnlineParameter (frame's thread) ----
    // TRUE when nothing failed; aborts the running upload or download of that invoke id.
    HRESULT CancelAction(BSTR invokeId, VARIANT_BOOL* result) override;
    // TRUE when the request was queued (its end is signalled to the frame).
    HRESULT DownloadRequest(BSTR invokeId, BSTR unused, VARIANT_BOOL* result) override;
    HRESULT UploadRequest(BSTR invokeId, BSTR unused, VARIANT_BOOL* result) override;

    // The offline control's view of the working copy (kOfflineEditStateItem):
    // whether values are typed or given back and not applied, and the
    // invoke ids of the transfers accepted and not ended.
    _bstr_t OfflineEditState();

private:
    HRESULT Request(bool upload, BSTR invokeId, VARIANT_BOOL* result);
    // The service of an upload or a download, or null.
    IUploadService* Service(bool upload) const;

    ILogSource& m_log;
    const Threading::ThreadContextPtr& m_texts;
    IDTMStatus& m_status;
    CRequestQueue& m_requests;
    CEditSession& m_edits;
    // Transfers by invoke id, for a cancel and for the offline control's state.
    CTransferBook& m_book;
    const TransferContext& m_context;
    // Asked only: whether the communication is being released.
    const CWorkerCommunication& m_communication;
};
