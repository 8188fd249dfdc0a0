// CParameterAccess: what the parameterization controls ask of the DTM
// (IParameterAccess): the layouts, view data and parameter descriptions the
// UI service answers, the values the user sets, the online reads, the
// cancels of queued reads and writes, and the edit session's actions
// (Contracts/EditSessionActions.h), each decoded once into a request of its
// kind (Request.h) and queued, or done at once.
//
// Rules:
// - An online value the user sets waits for its write (EditActionWrite):
//   it is held before it is stored, so that no reply of a read in flight
//   overwrites it in between (OnlineWrites.h).
// - A write refused at its request (the queue full) gives its value back to
//   the device's replies and is told to the frame in words.
// - An offline Apply holds a lock of the data set from its click to its end
//   and takes the typed values into its request; refused, the values stay.
//   One asked while the release drains the worker runs after the drain.
// - While the DTM shuts down no action is taken (FALSE, traced).
// - Once the DTM's frame relation has ended (Terminate; a control may still
//   hold the DTM) the UI service is not reached: the texts and the values
//   set answer E_FAIL (528 logged).
// - Failures are logged: E_FAIL for the texts and the values set, FALSE for
//   the actions; a read is always S_OK.
//
// The part implements its COM interface itself (Platform/ComPartImpl.h):
// the DTM object hands it out, and each of its operations makes the
// object's language table the calling thread's.
//
// Lock: none of its own; the values' lock (the parameter registry's) around
// a value set and noted.
// Lives on: the frame's thread.
#pragma once

#include "Contracts/FrameworkInterfaces.h"
#include "Platform/ComDef.h"
#include "Platform/ComPartImpl.h"
#include "Framework/Threading/ThreadContext.h"
#include "Platform/WinTypes.h"

#include <functional>
#include <memory>

class CEditSession;
class COnlineActions;
class COnlineWrites;
class CRequest;
class CRequestQueue;
class IDataSetLock;
class IDeviceModel;
class IDtmDocuments;
class IFrameRelationState;
class ILogSource;
class IUIService;
struct RequestContexts;

class CParameterAccess : public CComPartImpl<IParameterAccess>
{
public:
    // `log`: the failures' source; `texts`: the DTM object's language table;
    // `relation`: whether the frame relation is there; `documents`: the user
    // information; `dataSet`: the lock an Apply holds; `contexts`: those of
    // the kinds it decodes (Apply, edit action, device check, action).
    CParameterAccess(IDeviceModel* model, ILogSource& log, const Threading::ThreadContextPtr& texts,
                     IFrameRelationState& relation, IDtmDocuments& documents, IDataSetLock& dataSet,
                     CRequestQueue& requests, CEditSession& edits, COnlineWrites& writes, COnlineActions& online,
                     const RequestContexts& contexts)
        : m_model(model), m_log(log), m_texts(texts), m_relation(relation), m_documents(documents),
          m_dataSet(dataSet), m_requests(requests), m_edits(edits), m_writes(writes), m_online(online),
          m_contexts(contexts)
    {
    }
    CParameterAccess(const CParameterAccess&) = delete;
    CParameterAccess& operator=(const CParameterAccess&) = delete;

    // ---- IParameterAccess (frame's thread); E_FAIL after a logged failure ----
    HRESULT _GetLayoutDescription(BSTR progId, LONG uiKind, BSTR* layout) override;
    HRESULT _GetViewData(BSTR progId, LONG uiKind, LONG viewId, BSTR* viewData) override;
    HRESULT _GetControlsViewData(LONG uiKind, BSTR listOfControls, BSTR* viewData) override;
    HRESULT _GetParameterDescription(LONG uiKind, LONG parameterId, LONG* parameterKind, BSTR* controlData) override;
    HRESULT _SetParameterValue(LONG uiKind, LONG parameterId, BSTR value, BSTR* errorText) override;
    // Always S_OK; `priority` and `queued` are not used.
    HRESULT _QueueParameterRead(LONG uiKind, BSTR owner, ULONG parameterId, LONG priority, VARIANT_BOOL* queued) override;
    // Not offered by this DTM: E_NOTIMPL.
    HRESULT _QueueParameterWrite(LONG, BSTR, ULONG, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _CancelQueuedReads(BSTR owner, VARIANT_BOOL anyOwner, VARIANT_BOOL* result) override;
    HRESULT _CancelQueuedWrites(BSTR owner, VARIANT_BOOL anyOwner, VARIANT_BOOL* result) override;
    HRESULT _ManageEditSession(LONG uiKind, LONG action, BSTR argument, VARIANT_BOOL* result) override;
    HRESULT _GetFunctionId(BSTR functionCall, LONG* uiKind) override;
    HRESULT _GetViewLayoutDescription(BSTR progId, LONG uiKind, LONG viewId, BSTR* layout) override;

private:
    // The text `produce` makes, into `out`: E_POINTER without one, E_FAIL after a logged failure.
    HRESULT AnswerText(const WCHAR* method, BSTR* out, const std::function<_bstr_t()>& produce);
    IUIService* RequireUIService();
    // The common body of _CancelQueuedReads and _CancelQueuedWrites.
    HRESULT CancelQueued(bool reads, BSTR owner, VARIANT_BOOL anyOwner, VARIANT_BOOL* result);

    // _ManageEditSession's decoding (ParameterAccessEditSession.cpp): the
    // action's request, or null when done at once (`accepted`).
    std::unique_ptr<CRequest> DecodeEditAction(LONG uiKind, LONG action, const _bstr_t& text, bool& accepted);
    std::unique_ptr<CRequest> DecodeOfflineAction(LONG action, const _bstr_t& text);
    // The pre-edit or post-edit action, when the view or parameter has one.
    std::unique_ptr<CRequest> DecodeEditActionPage(LONG uiKind, LONG action, const _bstr_t& text, bool& accepted);
    bool ViewAsksForPreEditActions(LONG uiKind, const _bstr_t& listOfControls);
    bool ParameterHasPostEditAction(LONG uiKind, ULONG parameterId);
    // An offline Apply: the typed values go into a queued request (kept while
    // the release drains the worker); false when refused: the values stay.
    bool QueueApply();

    IDeviceModel* const m_model;
    ILogSource& m_log;
    const Threading::ThreadContextPtr& m_texts;
    IFrameRelationState& m_relation;
    IDtmDocuments& m_documents;
    IDataSetLock& m_dataSet;
    CRequestQueue& m_requests;
    CEditSession& m_edits;
    COnlineWrites& m_writes;
    COnlineActions& m_online;
    const RequestContexts& m_contexts;
};
