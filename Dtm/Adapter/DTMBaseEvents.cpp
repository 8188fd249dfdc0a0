// CDTMBase: the language (IDtm::SetLanguage) and the system GUI label
// (IDtm2::SetSystemGuiLabel). Frame thread; the FDT method pattern of
// DTMBase.h, no busy check.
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

HRESULT CDTMBase::_SetSystemGuiLabel(BSTR label, VARIANT_BOOL* result)
{
    Trace(KR70_POSITION(u"CDTMBase::_SetSystemGuiLabel"));
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;

    try
    {
        const _bstr_t text(label, true);
        Status().VerifyCondition(DTMCondition_IDtm2_SetSystemGuiLabel);
        Status().SetSystemGuiLabel(text);
        *result = VARIANT_TRUE;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}
