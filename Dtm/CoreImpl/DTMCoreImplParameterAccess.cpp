// CDTMCoreImpl's IParameterAccess slots that the UI service answers, the
// IMethodInteraction answers to a running method and IDtmDocumentation
// (frame's thread).
#include "Contracts/UiKinds.h"
#include "Dtm/CoreImpl/DTMCoreImpl.h"

#include "Common/Conversions.h"
#include "Dtm/DeviceModel/ICommunicationOptimizer.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IOperations.h"
#include "Dtm/DeviceModel/IUIService.h"
#include "Dtm/Functions/FunctionManagerImpl.h"
#include "Dtm/Frame/UserInfo.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/Logger.h"
#include "Framework/Threading/MessagePump.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"

namespace
{
// Hands a fresh copy of the text to a BSTR out-argument.
void CopyOut(const _bstr_t& text, BSTR* out)
{
    *out = text.length() == 0 ? SysAllocString(u"") : text.copy();
}
} // namespace

// Null is refused before any work is done. Otherwise `produce` runs inside `Contained`, so an
// exception it throws ends as E_FAIL here and does not cross the interface.
HRESULT CDTMCoreImpl::AnswerText(const WCHAR* method, BSTR* out, const std::function<_bstr_t()>& produce)
{
    if (out == nullptr)
        return E_POINTER;
    // `produce` returns before `CopyOut` writes, so a failure leaves the caller's `*out` as it
    // was. An empty text still arrives as an allocated empty BSTR, not as null.
    return Contained(method, [&] { CopyOut(produce(), out); }) ? S_OK : E_FAIL;
}

// Separates failure from refusal. E_FAIL means that there is no operations service or that the
// operation threw; S_OK with done FALSE means that it ran and declined; S_OK with done TRUE means
// that it took the request. Done is preset to FALSE, so the failure paths report it too.
HRESULT CDTMCoreImpl::AnswerMethod(const WCHAR* method, VARIANT_BOOL* done,
                                   const std::function<bool(IOperations&)>& operation)
{
    if (done == nullptr)
        return E_POINTER;
    *done = VARIANT_FALSE;
    IOperations* operations = Service(&IDeviceModel::GetOperations);
    bool taken = false;
    if (operations == nullptr || !Contained(method, [&] { taken = operation(*operations); }))
        return E_FAIL;
    *done = taken ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Throws instead of returning null, so callers can use the result unchecked but must call it where
// exceptions are caught: inside an `AnswerText` producer or a try block.
IUIService* CDTMCoreImpl::RequireUIService()
{
    IUIService* ui = Service(&IDeviceModel::GetUIService);
    if (ui == nullptr)
        throw CBaseException(KR70_POSITION(u"CDTMCoreImpl::RequireUIService"), ErrorClassNotInitialized,
                             _bstr_t(u"IUIService"));
    return ui;
}

LONG CDTMCoreImpl::ReadFunctionId(const _bstr_t& functionCall)
{
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(functionCall, false);
    // The XPath below uses the prefix func, which MSXML resolves only through this property, so it
    // must be set before the query. The namespace URI decides the match; the document itself may
    // use another prefix.
    document->setProperty(_bstr_t(u"SelectionNamespaces"), _variant_t(u"xmlns:func='x-schema:DTMFunctionsSchema.xml'"));
    const _bstr_t id = CXMLUtilities::GetNodeValue(document, _bstr_t(u"//@func:functionId"), false);
    return CConversions::to_long(id, 10);
}

HRESULT CDTMCoreImpl::_GetLayoutDescription(BSTR progId, LONG uiKind, BSTR* layout)
{
    // The BSTR is copied inside the producer, so a failing copy is also contained and answered
    // with E_FAIL.
    return AnswerText(u"CDTMCoreImpl::_GetLayoutDescription", layout, [&] {
        return RequireUIService()->GetLayoutDescription(GetUserInfo(), Copy(progId), uiKind);
    });
}

HRESULT CDTMCoreImpl::_GetViewData(BSTR progId, LONG uiKind, LONG viewId, BSTR* viewData)
{
    return AnswerText(u"CDTMCoreImpl::_GetViewData", viewData, [&] {
        return RequireUIService()->GetViewData(GetUserInfo(), Copy(progId), uiKind, viewId);
    });
}

HRESULT CDTMCoreImpl::_GetControlsViewData(LONG uiKind, BSTR listOfControls, BSTR* viewData)
{
    return AnswerText(u"CDTMCoreImpl::_GetControlsViewData", viewData,
                      [&] { return RequireUIService()->GetViewData(uiKind, Copy(listOfControls)); });
}

// `parameterKind` is both input and output: the service gets the caller's value and may replace
// it.
HRESULT CDTMCoreImpl::_GetParameterDescription(LONG uiKind, LONG parameterId, LONG* parameterKind, BSTR* controlData)
{
    if (parameterKind == nullptr)
        return E_POINTER;
    // The service works on a local copy, written back only on S_OK. After a failure neither the
    // kind nor the control data has changed for the caller.
    LONG kind = *parameterKind;
    const HRESULT result = AnswerText(u"CDTMCoreImpl::_GetParameterDescription", controlData, [&] {
        return RequireUIService()->GetParameterDescription(uiKind, parameterId, &kind);
    });
    if (result == S_OK)
        *parameterKind = kind;
    return result;
}

// A value the service refuses is not a failed call: the result is S_OK and the reason goes to
// `errorText`, which may be null. E_FAIL is left for exceptions. Empty text means accepted.
HRESULT CDTMCoreImpl::_SetParameterValue(LONG uiKind, LONG parameterId, BSTR value, BSTR* errorText)
{
    HRESULT result = E_FAIL;
    // An online value that the user sets waits for its write (EditActionWrite):
    // it is held before it is stored, so that no reply of a read in flight
    // overwrites it in between.
    ICommunicationOptimizer* optimizer = IsOnlineKind(uiKind) ? GetCommunicationOptimizer() : nullptr;
    // False for an offline kind, without an optimizer, or when the optimizer does not take the
    // hold. Only a hold taken here is released below.
    const bool held = optimizer != nullptr && optimizer->HoldValue(static_cast<ULONG>(parameterId));
    if (IsOnlineKind(uiKind))
        NoteDeviceValue(static_cast<ULONG>(parameterId), held);
    bool accepted = false;
    try
    {
        // Set and noted under the values' lock: a write that runs meanwhile
        // sees the value as the user's, or runs before it is set.
        Threading::CAutoLock lock(ValuesLock());
        const _bstr_t text = RequireUIService()->SetEngineeringValue(uiKind, parameterId, Copy(value));
        accepted = text.length() == 0;
        if (accepted && IsOnlineKind(uiKind))
            NoteTypedValue(static_cast<ULONG>(parameterId));
        if (errorText != nullptr)
            CopyOut(text, errorText);
        // Set last, so an exception anywhere above leaves E_FAIL.
        result = S_OK;
    }
    // Runs after the lock's scope has ended. A refused online value gives held true and accepted
    // false, so the hold is released and S_OK returned; a throwing setter releases it too, but
    // returns E_FAIL. An accepted value keeps its hold.
    KR70_CATCH_LOG(LogSource(), u"")
    if (held && !accepted)
        ReleaseHeldValue(static_cast<ULONG>(parameterId));
    return result;
}

HRESULT CDTMCoreImpl::_GetViewLayoutDescription(BSTR progId, LONG uiKind, LONG viewId, BSTR* layout)
{
    return AnswerText(u"CDTMCoreImpl::_GetViewLayoutDescription", layout, [&] {
        return RequireUIService()->GetLayoutDescription(GetUserInfo(), Copy(progId), uiKind, viewId);
    });
}

// Maps the two parameterize functions to their UI kinds. Another function id leaves `*uiKind` as
// the caller passed it and still gives S_OK; E_FAIL means that the call's XML could not be read.
HRESULT CDTMCoreImpl::_GetFunctionId(BSTR functionCall, LONG* uiKind)
{
    if (uiKind == nullptr)
        return E_POINTER;
    const bool read = Contained(u"CDTMCoreImpl::_GetFunctionId", [&] {
        const LONG functionId = ReadFunctionId(Copy(functionCall));
        if (functionId == kFunctionOnlineParameterize)
            *uiKind = kUiKindOnline;
        else if (functionId == kFunctionOfflineParameterize)
            *uiKind = kUiKindOffline;
    });
    return read ? S_OK : E_FAIL;
}

HRESULT CDTMCoreImpl::_CancelMethod(BSTR method, VARIANT_BOOL* done)
{
    // A method of that name that still waits ends for its caller, unrun;
    // only when none waits is the running one cancelled.
    const _bstr_t name = Copy(method);
    std::size_t removed = 0;
    // An empty name skips the queue and goes straight to the running method. A null `done` skips
    // it as well, so that `AnswerMethod` refuses the call before anything is cancelled.
    if (name.length() > 0 && done != nullptr)
        Contained(u"CDTMCoreImpl::_CancelMethod", [&] {
            removed = m_requests.Remove([&](const CRequest& queued) { return queued.IsMethod(name); }, RequestEnd::Cancelled);
        });
    if (removed > 0)
    {
        *done = VARIANT_TRUE;
        return S_OK;
    }
    return AnswerMethod(u"CDTMCoreImpl::_CancelMethod", done, [](IOperations& operations) {
        if (operations.IsMethodRunning())
            operations.CancelMethod();
        // Having nothing to cancel also counts as done.
        return true;
    });
}

HRESULT CDTMCoreImpl::_SetMethodResponse(BSTR response, VARIANT_BOOL* done)
{
    // A page answer that no running method waits for is taken by nobody: the
    // control is told so (done FALSE) and the log says what came.
    const _bstr_t answer = Copy(response);
    return AnswerMethod(u"CDTMCoreImpl::_SetMethodResponse", done, [&](IOperations& operations) {
        if (operations.MethodResponse(answer))
            return true;
        GetLogger()->Log(1, LogSource(), KR70_POSITION(u"CDTMCoreImpl::_SetMethodResponse"),
                         _bstr_t(u"No device method runs: the method page's answer is not taken."), answer);
        return false;
    });
}

// Blocks the frame's thread until the worker has ended the print, while still serving messages.
// Failures after the null check are logged and answered with S_OK and an empty text.
HRESULT CDTMCoreImpl::_GetDocumentation(BSTR functionCall, BSTR* documentation)
{
    Trace(KR70_POSITION(u"CDTMCoreImpl::_GetDocumentation"));
    if (documentation == nullptr)
        return E_POINTER;
    const _bstr_t call = Copy(functionCall);
    // The request's own answer: empty unless its print made a text.
    const auto answer = std::make_shared<CPrintRequest::Answer>();
    CBaseException failure;
    bool waiting = false;
    try
    {
        VerifyCondition(DTMCondition_IDtmDocumentation);
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(call, true);
        const _bstr_t idText = CXMLUtilities::GetAttributeValue(document, _bstr_t(u"//FDTFunctionCall"),
                                                                _bstr_t(u"func:functionId"), true);
        const LONG functionId = CConversions::to_long(idText, 10);
        GetFunctionManager()->CheckFunctionAvailable(functionId, true);

        // A request arriving while one waits (through the messages served) is refused.
        if (m_printPending)
            throw CBaseException(KR70_POSITION(u"CDTMCoreImpl::_GetDocumentation"),
                                 _bstr_t(u"A documentation request is already running."), _bstr_t(u""));
        m_printPending = true;
        // Marks this call as the one that set `m_printPending`. A second call served during the
        // wait throws with waiting still false, so it leaves the flag set for the first call,
        // which clears it after its own wait.
        waiting = true;
        m_requests.Start();
        // A refused request must throw here, since the wait below has no timeout and nothing would
        // signal its event.
        if (!m_requests.Queue(std::make_unique<CPrintRequest>(call, answer)))
            throw CBaseException(KR70_POSITION(u"CDTMCoreImpl::_GetDocumentation"),
                                 _bstr_t(u"The DTM worker does not accept requests."), _bstr_t(u""));
        Threading::WaitWithMessagePump(1, &answer->done, FALSE, INFINITE);
    }
    KR70_CATCH_CAPTURE(failure, u"CDTMCoreImpl::_GetDocumentation")
    if (waiting)
        m_printPending = false;
    if (failure.IsSet())
        LogCaptured(KR70_POSITION(u"CDTMCoreImpl::_GetDocumentation"), failure);
    CopyOut(answer->text, documentation);
    return S_OK;
}
