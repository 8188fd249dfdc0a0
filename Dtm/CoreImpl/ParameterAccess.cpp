/*
 * Answers the parameterization controls' calls for layouts, view data, parameter descriptions,
 * value edits, online reads and the cancelling of queued requests. The text calls share one helper
 * that checks the out pointer and turns an exception into E_FAIL, and they look the UI service up
 * anew on each call. A value edit goes to the same service directly, under the values' lock, while
 * reads and cancels work on the request queue. Each interface method first opens a scope on
 * m_texts that lasts until it returns; the private helpers rely on their caller's scope.
 */
#include "Dtm/CoreImpl/ParameterAccess.h"

#include "Contracts/UiKinds.h"
#include "Dtm/CoreImpl/DtmDocumentation.h"
#include "Dtm/CoreImpl/CoreParts.h"
#include "Dtm/CoreImpl/OnlineWrites.h"
#include "Dtm/CoreImpl/Request.h"
#include "Dtm/CoreImpl/RequestQueue.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IDtmDocuments.h"
#include "Dtm/DeviceModel/IUIService.h"
#include "Dtm/Frame/IFrameRelationState.h"
#include "Dtm/Frame/ILogSource.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/Threading/AutoLock.h"

using CoreParts::Copy;
using CoreParts::IsOnlineKind;

// `produce` runs inside Contained, so it may throw freely. `out` is written only once `produce`
// has returned, so a failure there leaves the caller's pointer as it was.
HRESULT CParameterAccess::AnswerText(const WCHAR* method, BSTR* out, const std::function<_bstr_t()>& produce)
{
    if (out == nullptr)
        return E_POINTER;
    return CoreParts::Contained(m_log, method, [&] { CoreParts::CopyOut(produce(), out); }) ? S_OK : E_FAIL;
}

// Throws instead of returning null, so callers can chain a call onto the result, but they must run
// it where exceptions are caught. The relation is tested first: once it has ended, the model is
// not asked.
IUIService* CParameterAccess::RequireUIService()
{
    if (!m_relation.IsAttached())
        throw CBaseException(KR70_POSITION(u"CParameterAccess::RequireUIService"), ErrorClassNotInitialized,
                             _bstr_t(u""));
    IUIService* ui = CoreParts::Service(m_model, &IDeviceModel::GetUIService);
    // Both failures have the same error class; only this text tells a missing service from an
    // ended relation.
    if (ui == nullptr)
        throw CBaseException(KR70_POSITION(u"CParameterAccess::RequireUIService"), ErrorClassNotInitialized,
                             _bstr_t(u"IUIService"));
    return ui;
}

HRESULT CParameterAccess::_GetLayoutDescription(BSTR progId, LONG uiKind, BSTR* layout)
{
    const Threading::CThreadContextScope texts(m_texts);
    return AnswerText(u"CParameterAccess::_GetLayoutDescription", layout, [&] {
        return RequireUIService()->GetLayoutDescription(m_documents.UserInfo(), Copy(progId), uiKind);
    });
}

HRESULT CParameterAccess::_GetViewData(BSTR progId, LONG uiKind, LONG viewId, BSTR* viewData)
{
    const Threading::CThreadContextScope texts(m_texts);
    return AnswerText(u"CParameterAccess::_GetViewData", viewData, [&] {
        return RequireUIService()->GetViewData(m_documents.UserInfo(), Copy(progId), uiKind, viewId);
    });
}

// The controls are named by a list here, so neither the user information nor a progId is passed.
HRESULT CParameterAccess::_GetControlsViewData(LONG uiKind, BSTR listOfControls, BSTR* viewData)
{
    const Threading::CThreadContextScope texts(m_texts);
    return AnswerText(u"CParameterAccess::_GetControlsViewData", viewData,
                      [&] { return RequireUIService()->GetViewData(uiKind, Copy(listOfControls)); });
}

HRESULT CParameterAccess::_GetParameterDescription(LONG uiKind, LONG parameterId, LONG* parameterKind,
                                                   BSTR* controlData)
{
    const Threading::CThreadContextScope texts(m_texts);
    if (parameterKind == nullptr)
        return E_POINTER;
    // The kind goes both in and out: the service starts from the caller's value but works on this
    // copy, which is handed back only on success.
    LONG kind = *parameterKind;
    const HRESULT result = AnswerText(u"CParameterAccess::_GetParameterDescription", controlData, [&] {
        return RequireUIService()->GetParameterDescription(uiKind, parameterId, &kind);
    });
    if (result == S_OK)
        *parameterKind = kind;
    return result;
}

// S_OK means that the service answered, not that it took the value: a non-empty text is a refusal,
// passed on through `errorText`, which may be null.
HRESULT CParameterAccess::_SetParameterValue(LONG uiKind, LONG parameterId, BSTR value, BSTR* errorText)
{
    const Threading::CThreadContextScope texts(m_texts);
    HRESULT result = E_FAIL;
    // An online value that the user sets waits for its write (EditActionWrite):
    // it is held before it is stored, so that no reply of a read in flight
    // overwrites it in between.
    const ULONG id = static_cast<ULONG>(parameterId);
    const bool held = IsOnlineKind(uiKind) && m_writes.HoldForTyping(id);
    bool accepted = false;
    try
    {
        // Set and noted under the values' lock: a write that runs meanwhile
        // sees the value as the user's, or runs before it is set.
        CValuesGuard lock(m_writes.ValuesLock());
        const _bstr_t text = RequireUIService()->SetEngineeringValue(uiKind, parameterId, Copy(value));
        // Set before the text is copied out, so whether the hold stays depends on the value being
        // taken, not on the result code.
        accepted = text.length() == 0;
        if (accepted && IsOnlineKind(uiKind))
            m_writes.Typed(id);
        if (errorText != nullptr)
            CoreParts::CopyOut(text, errorText);
        result = S_OK;
    }
    // The guard is gone by here, on a throw too. A hold taken above is released if the value was
    // refused or the service threw; otherwise it stays for the write.
    KR70_CATCH_LOG(m_log.LogSource(), u"")
    if (held && !accepted)
        m_writes.Release(id);
    return result;
}

HRESULT CParameterAccess::_GetViewLayoutDescription(BSTR progId, LONG uiKind, LONG viewId, BSTR* layout)
{
    const Threading::CThreadContextScope texts(m_texts);
    return AnswerText(u"CParameterAccess::_GetViewLayoutDescription", layout, [&] {
        return RequireUIService()->GetLayoutDescription(m_documents.UserInfo(), Copy(progId), uiKind, viewId);
    });
}

HRESULT CParameterAccess::_GetFunctionId(BSTR functionCall, LONG* uiKind)
{
    const Threading::CThreadContextScope texts(m_texts);
    if (uiKind == nullptr)
        return E_POINTER;
    const bool read = CoreParts::Contained(m_log, u"CParameterAccess::_GetFunctionId", [&] {
        const LONG functionId = CDtmDocumentation::ReadFunctionId(Copy(functionCall));
        // Any other function id leaves `*uiKind` untouched and still gives S_OK.
        if (functionId == kFunctionOnlineParameterize)
            *uiKind = kUiKindOnline;
        else if (functionId == kFunctionOfflineParameterize)
            *uiKind = kUiKindOffline;
    });
    return read ? S_OK : E_FAIL;
}

HRESULT CParameterAccess::_QueueParameterRead(LONG uiKind, BSTR owner, ULONG parameterId, LONG /*priority*/,
                                              VARIANT_BOOL* /*queued*/)
{
    const Threading::CThreadContextScope texts(m_texts);
    CoreParts::Contained(m_log, u"CParameterAccess::_QueueParameterRead", [&] {
        // BeginRead may return null; then there is nothing to queue.
        if (std::unique_ptr<CRequest> request = m_writes.BeginRead(uiKind, parameterId, Copy(owner)))
            m_requests.Queue(std::move(request));
    });
    return S_OK;
}

HRESULT CParameterAccess::_CancelQueuedReads(BSTR owner, VARIANT_BOOL anyOwner, VARIANT_BOOL* result)
{
    const Threading::CThreadContextScope texts(m_texts);
    return CancelQueued(true, owner, anyOwner, result);
}

HRESULT CParameterAccess::_CancelQueuedWrites(BSTR owner, VARIANT_BOOL anyOwner, VARIANT_BOOL* result)
{
    const Threading::CThreadContextScope texts(m_texts);
    return CancelQueued(false, owner, anyOwner, result);
}

HRESULT CParameterAccess::CancelQueued(bool reads, BSTR owner, VARIANT_BOOL anyOwner, VARIANT_BOOL* result)
{
    if (result == nullptr)
        return E_POINTER;
    CoreParts::Contained(m_log, u"CParameterAccess::CancelQueued", [&] {
        // Leaves only the lambda: with no worker running nothing is removed, no marks are cleared,
        // and the caller still gets VARIANT_TRUE.
        if (!m_requests.IsRunning())
            return;
        const _bstr_t name = Copy(owner);
        // A null `of` matches every owner. With owner "A" and `anyOwner` false, the reads of "A"
        // are removed, but a cancel of writes removes nothing.
        const _bstr_t* of = anyOwner == VARIANT_TRUE ? nullptr : &name;
        // Writes have no owner: only "any owner" or the empty owner picks them.
        const bool writes = of == nullptr || name.length() == 0;
        m_requests.Remove(
            [&](const CRequest& queued) { return reads ? queued.IsReadOf(of) : writes && queued.IsWrite(); },
            RequestEnd::Cancelled);
        m_writes.ClearMarks();
    });
    *result = VARIANT_TRUE;
    return S_OK;
}
