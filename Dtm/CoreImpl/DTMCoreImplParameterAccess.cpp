// The controls' parameter access of CDTMCoreImpl (IParameterAccess slots
// that the device model's UI service answers), the answers of
// IMethodInteraction to a running method, and the frame's documentation
// request (IDtmDocumentation). Frame's thread.
#include "Dtm/CoreImpl/DTMCoreImpl.h"

#include "Common/Conversions.h"
#include "Dtm/CoreImpl/DTMCoreIds.h"
#include "Dtm/DeviceModel/ICommunicationOptimizer.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IOperations.h"
#include "Dtm/DeviceModel/IUIService.h"
#include "Dtm/Functions/FunctionManagerImpl.h"
#include "Dtm/Frame/UserInfo.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/Threading/MessagePump.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"
#include "Platform/FrameworkInterfaces.h"

namespace
{
_bstr_t Argument(BSTR text)
{
    return text == nullptr ? _bstr_t() : _bstr_t(static_cast<const WCHAR*>(text));
}

// Hands a fresh copy of the text to a BSTR out-argument.
void CopyOut(const _bstr_t& text, BSTR* out)
{
    *out = text.length() == 0 ? SysAllocString(u"") : text.copy();
}
} // namespace

IUIService* CDTMCoreImpl::RequireUIService()
{
    IUIService* ui = m_pDeviceModel ? m_pDeviceModel->GetUIService() : nullptr;
    if (ui == nullptr)
        throw CBaseException(KR70_POSITION(u"CDTMCoreImpl::RequireUIService"), ErrorClassNotInitialized,
                             _bstr_t(u"IUIService"));
    return ui;
}

LONG CDTMCoreImpl::ReadFunctionId(const _bstr_t& functionCall)
{
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(functionCall, false);
    document->setProperty(_bstr_t(u"SelectionNamespaces"), _variant_t(u"xmlns:func='x-schema:DTMFunctionsSchema.xml'"));
    const _bstr_t id = CXMLUtilities::GetNodeValue(document, _bstr_t(u"//@func:functionId"), false);
    return CConversions::to_long(id, 10);
}

HRESULT CDTMCoreImpl::_GetLayoutDescription(BSTR progId, LONG uiKind, BSTR* layout)
{
    if (layout == nullptr)
        return E_POINTER;
    HRESULT result = E_FAIL;
    try
    {
        const _bstr_t text = RequireUIService()->GetLayoutDescription(GetUserInfo(), Argument(progId), uiKind);
        CopyOut(text, layout);
        result = S_OK;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return result;
}

HRESULT CDTMCoreImpl::_GetViewData(BSTR progId, LONG uiKind, LONG viewId, BSTR* viewData)
{
    if (viewData == nullptr)
        return E_POINTER;
    HRESULT result = E_FAIL;
    try
    {
        const _bstr_t text = RequireUIService()->GetViewData(GetUserInfo(), Argument(progId), uiKind, viewId);
        CopyOut(text, viewData);
        result = S_OK;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return result;
}

HRESULT CDTMCoreImpl::_GetControlsViewData(LONG uiKind, BSTR listOfControls, BSTR* viewData)
{
    if (viewData == nullptr)
        return E_POINTER;
    HRESULT result = E_FAIL;
    try
    {
        const _bstr_t text = RequireUIService()->GetViewData(uiKind, Argument(listOfControls));
        CopyOut(text, viewData);
        result = S_OK;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return result;
}

HRESULT CDTMCoreImpl::_GetParameterDescription(LONG uiKind, LONG parameterId, LONG* parameterKind, BSTR* controlData)
{
    if (parameterKind == nullptr || controlData == nullptr)
        return E_POINTER;
    HRESULT result = E_FAIL;
    try
    {
        LONG kind = *parameterKind;
        const _bstr_t text = RequireUIService()->GetParameterDescription(uiKind, parameterId, &kind);
        CopyOut(text, controlData);
        *parameterKind = kind;
        result = S_OK;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return result;
}

HRESULT CDTMCoreImpl::_SetParameterValue(LONG uiKind, LONG parameterId, BSTR value, BSTR* errorText)
{
    HRESULT result = E_FAIL;
    // An online value that the user sets waits for its write (EditActionWrite):
    // it is held before it is stored, so that no reply of a read in flight
    // overwrites it in between.
    ICommunicationOptimizer* optimizer = IsOnlineKind(uiKind) ? GetCommunicationOptimizer() : nullptr;
    const bool held = optimizer != nullptr && optimizer->HoldValue(static_cast<ULONG>(parameterId));
    if (IsOnlineKind(uiKind))
        NoteDeviceValue(static_cast<ULONG>(parameterId), held);
    bool accepted = false;
    try
    {
        const _bstr_t text = RequireUIService()->SetEngineeringValue(uiKind, parameterId, Argument(value));
        accepted = text.length() == 0;
        if (errorText != nullptr)
            CopyOut(text, errorText);
        result = S_OK;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    if (held && !accepted)
        ReleaseHeldValue(static_cast<ULONG>(parameterId));
    return result;
}

HRESULT CDTMCoreImpl::_GetViewLayoutDescription(BSTR progId, LONG uiKind, LONG viewId, BSTR* layout)
{
    if (layout == nullptr)
        return E_POINTER;
    HRESULT result = E_FAIL;
    try
    {
        const _bstr_t text =
            RequireUIService()->GetLayoutDescription(GetUserInfo(), Argument(progId), uiKind, viewId);
        CopyOut(text, layout);
        result = S_OK;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return result;
}

HRESULT CDTMCoreImpl::_GetFunctionId(BSTR functionCall, LONG* uiKind)
{
    if (uiKind == nullptr)
        return E_POINTER;
    HRESULT result = E_FAIL;
    try
    {
        const LONG functionId = ReadFunctionId(Argument(functionCall));
        if (functionId == kFunctionOnlineParameterize)
            *uiKind = kUiKindOnline;
        else if (functionId == kFunctionOfflineParameterize)
            *uiKind = kUiKindOffline;
        result = S_OK;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return result;
}

HRESULT CDTMCoreImpl::_CancelMethod(BSTR /*method*/, VARIANT_BOOL* done)
{
    if (done == nullptr)
        return E_POINTER;
    *done = VARIANT_FALSE;
    IOperations* operations = m_pDeviceModel ? m_pDeviceModel->GetOperations() : nullptr;
    if (operations == nullptr)
        return E_FAIL;
    try
    {
        if (operations->IsMethodRunning())
            operations->CancelMethod();
        *done = VARIANT_TRUE;
        return S_OK;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return E_FAIL;
}

HRESULT CDTMCoreImpl::_SetMethodResponse(BSTR response, VARIANT_BOOL* done)
{
    if (done == nullptr)
        return E_POINTER;
    *done = VARIANT_FALSE;
    IOperations* operations = m_pDeviceModel ? m_pDeviceModel->GetOperations() : nullptr;
    if (operations == nullptr)
        return E_FAIL;
    try
    {
        operations->MethodResponse(response == nullptr ? _bstr_t(u"") : _bstr_t(static_cast<const WCHAR*>(response)));
        *done = VARIANT_TRUE;
        return S_OK;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return E_FAIL;
}

void CDTMCoreImpl::CancelPrint()
{
    m_printCancelled = true;
    SetEvent(m_hPrintDone);
}

HRESULT CDTMCoreImpl::_GetDocumentation(BSTR functionCall, BSTR* documentation)
{
    Trace(KR70_POSITION(u"CDTMCoreImpl::_GetDocumentation"));
    if (documentation == nullptr)
        return E_POINTER;
    _bstr_t result(u"");
    const _bstr_t call = functionCall == nullptr ? _bstr_t(u"") : _bstr_t(static_cast<const WCHAR*>(functionCall));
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

        // The request document, the result and the done event exist once: a
        // request that arrives while one waits (through the messages served
        // below) is refused instead of taking over the waiting one's result.
        if (m_printPending)
            throw CBaseException(KR70_POSITION(u"CDTMCoreImpl::_GetDocumentation"),
                                 _bstr_t(u"A documentation request is already running."), _bstr_t(u""));
        m_printPending = true;
        waiting = true;
        // A signal left from a print request that was removed unrun must not
        // end this wait.
        ResetEvent(m_hPrintDone);
        m_printCancelled = false;
        m_printRequestDocument = call;
        StartWorker();
        if (!Queue(std::make_unique<CDocumentationRequest>()))
            throw CBaseException(KR70_POSITION(u"CDTMCoreImpl::_GetDocumentation"),
                                 _bstr_t(u"The DTM worker does not accept requests."), _bstr_t(u""));
        Threading::WaitWithMessagePump(1, &m_hPrintDone, FALSE, INFINITE);
        if (!m_printCancelled.load())
            result = m_printResult;
    }
    KR70_CATCH_CAPTURE(failure, u"CDTMCoreImpl::_GetDocumentation")
    if (waiting)
        m_printPending = false;
    if (failure.IsSet())
        LogCaptured(KR70_POSITION(u"CDTMCoreImpl::_GetDocumentation"), failure);
    if (waiting)
        ResetEvent(m_hPrintDone);
    CopyOut(result, documentation);
    return S_OK;
}
