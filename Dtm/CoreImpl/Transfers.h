// CTransfers: the uploads and downloads of the data set that the frame asks
// for (IDtmOnlineParameter): their acceptance under an invoke id of their
// own, their cancel, the transfer book (TransferBook.h), the device model's
// transfer services that run them and the ends the frame and the controls
// hear. The transfer request (Request.h) runs its steps.
//
// Rules:
// - An invoke id names one transfer: a second one under the id of a
//   transfer accepted and not ended is refused at once.
// - Once the frame asked for the release of the communication
//   (PrepareToReleaseCommunication) and until it sets the communication anew,
//   an upload is refused at once (538, DTM is busy): the release drops what
//   is queued and stops the worker and the provider it would need.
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
// Lock: none but the transfer book's (TransferBook.h).
// Lives on: the frame's thread (the COM operations, the offline control's
// state), the DTM worker (the transfer's run and end), wherever a transfer
// ends.
#pragma once

#include "Dtm/CoreImpl/TransferBook.h"
#include "Platform/ComDef.h"
#include "Platform/ComPartImpl.h"
#include "Platform/Fdt.h"
#include "Platform/WinTypes.h"

class CDtmServices;
class CEditSession;
class COnlineWrites;
class CRequestQueue;
class CCommunicationRelease;
class CTransferRequest;
class IDeviceModel;
class IUploadService;
enum class RequestEnd;

class CTransfers : public CComPartImpl<IDtmOnlineParameter>
{
public:
    CTransfers(IDeviceModel* model, CDtmServices& dtm, CRequestQueue& requests, CEditSession& edits,
               COnlineWrites& writes, const CCommunicationRelease& release)
        : m_model(model), m_dtm(dtm), m_requests(requests), m_edits(edits), m_writes(writes), m_release(release)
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

    // ---- The transfer request's steps ----
    // Accepted (the caller's thread): the transfer is pending, the controls
    // hear its start.
    void Accept(const CTransferRequest& request);
    // Whether the worker may take it up (not cancelled meanwhile); the service gets its invoke id.
    bool TakeUp(CTransferRequest& request);
    // Locks the data set and runs the transfer's service; `failed` when it threw.
    bool Perform(CTransferRequest& request, bool& locked, bool& cancelled, bool& failed);
    // The transfer ran: the book's running one ends; the errors and the
    // frame's end signal of one not cancelled; the lock given back; the
    // controls hear the end of one not cancelled.
    RequestEnd Finish(const CTransferRequest& request, bool locked, bool cancelled, bool failed, bool succeeded);
    // One that never ran: no longer pending, and its values given back.
    void Forget(CTransferRequest& request);
    // The frame and the controls told the end of a transfer cancelled or
    // dropped (`gaveBack`: values it took are the user's again).
    void EndUnfinished(const CTransferRequest& request, RequestEnd end, bool gaveBack);

private:
    HRESULT Request(bool upload, BSTR invokeId, VARIANT_BOOL* result);
    // The service of an upload or a download, or null.
    IUploadService* Service(bool upload) const;
    void Report(const CTransferRequest& request, bool locked, bool succeeded);
    // The text of a transfer's end for the controls: its words and the
    // invoke id it ends.
    static _bstr_t EndText(const WCHAR* words, const _bstr_t& invokeId);

    IDeviceModel* const m_model;
    CDtmServices& m_dtm;
    CRequestQueue& m_requests;
    CEditSession& m_edits;
    COnlineWrites& m_writes;
    // Asked only: whether the communication is being released.
    const CCommunicationRelease& m_release;
    // Transfers by invoke id, for a cancel and for the offline control's state.
    CTransferBook m_book;
};
