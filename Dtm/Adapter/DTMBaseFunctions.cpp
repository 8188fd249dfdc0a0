// CDTMBase: the IDtm methods of a DTM in service that change no state:
// SetLanguage, GetFunctions, InvokeFunctionRequest and PrivateDialogEnabled.
// Frame thread; the FDT method pattern of DTMBase.h, no busy check.
#include "Dtm/Adapter/DTMBase.h"

#include "Common/Conversions.h"
#include "Dtm/FrameRelation/DTMBaseImpl.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"

HRESULT CDTMBase::_SetLanguage(LONG languageId, VARIANT_BOOL* result)
{
    Trace(KR70_POSITION(u"CDTMBase::_SetLanguage"));
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;

    try
    {
        Status().VerifyCondition(DTMCondition_IDtm_SetLanguage);
        const _bstr_t language = CConversions::to_string(languageId);
        CDTMBaseImpl& impl = Delegate(u"CDTMBase::_SetLanguage");
        if (language != m_status.GetLanguageId())
        {
            // The hook may fall back to another language; the requested id
            // is stored all the same.
            m_device.SetLanguage(language);
            m_status.SetLanguageId(language);
            // The cached information document holds texts of the previous
            // language: it is built anew at the next request.
            impl.SetInformationXML(_bstr_t(u""));
            Notification().SignalFunctionChanged();
        }
        *result = VARIANT_TRUE;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}

HRESULT CDTMBase::_GetFunctions(BSTR operationPhase, BSTR* functions)
{
    Trace(KR70_POSITION(u"CDTMBase::_GetFunctions"));
    if (functions == nullptr)
        return E_POINTER;
    *functions = nullptr;

    _bstr_t document(u"");
    try
    {
        const _bstr_t phase(operationPhase, true);
        Status().VerifyCondition(DTMCondition_IDtm_GetFunctions);
        document = GetFunctionManager()->GetXML(phase);
        ValidateWithFallback(document, OutgoingDocument::Functions, KR70_POSITION(u"CDTMBase::_GetFunctions"));
    }
    KR70_CATCH_LOG(LogSource(), u"")

    try
    {
        *functions = document.copy();
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}

HRESULT CDTMBase::_InvokeFunctionRequest(BSTR invokeId, BSTR functionCall, VARIANT_BOOL* result)
{
    Trace(KR70_POSITION(u"CDTMBase::_InvokeFunctionRequest"));
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;

    try
    {
        const _bstr_t invoke(invokeId, true);
        const _bstr_t call(functionCall, true);
        Status().VerifyCondition(DTMCondition_IDtm_InvokeFunctionRequest);
        // User-interface functions are refused there (530): the frame opens
        // their controls itself.
        GetFunctionManager()->ExecuteFunction(invoke, call);
        *result = VARIANT_TRUE;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}

HRESULT CDTMBase::_PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result)
{
    Trace(KR70_POSITION(u"CDTMBase::_PrivateDialogEnabled"));
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;

    try
    {
        Status().VerifyCondition(DTMCondition_IDtm_PrivateDialogEnabled);
        // Only VARIANT_TRUE counts as true (1 does not).
        Status().CanOpenPrivateDialog(enabled == VARIANT_TRUE);
        *result = VARIANT_TRUE;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}
