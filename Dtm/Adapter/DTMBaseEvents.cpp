// CDTMBase: the system GUI label (IDtm2::SetSystemGuiLabel) and the device
// identification query (IDtmInformation2::GetDeviceIdentificationInformation).
// Frame thread. (The frame's notifications, IFdtEvents, are CFrameEventSink's.)
#include "Dtm/Adapter/DTMBase.h"

#include "Dtm/FrameRelation/DTMBaseImpl.h"
#include "Dtm/Documents/DeviceType.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/Logger.h"
#include "Framework/Paths.h"
#include "Framework/XMLLoaderImpl.h"

namespace
{
constexpr LONG kLevelWarning = 2;
} // namespace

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

HRESULT CDTMBase::_GetDeviceIdentificationInformation(BSTR deviceType, BSTR protocolId, BSTR* information)
{
    Trace(KR70_POSITION(u"CDTMBase::_GetDeviceIdentificationInformation"));
    if (information == nullptr)
        return E_POINTER;
    *information = nullptr;

    // The refusals below are reported to the frame as error messages, not
    // raised; only a protocol or device type that is refused empties the answer.
    _bstr_t answer(u"");
    try
    {
        const _bstr_t typeDocument(deviceType, true);
        const _bstr_t protocol(protocolId, true);
        Status().VerifyCondition(DTMCondition_IDtmInformation2);
        CDeviceType type(typeDocument, &Status());

        if (!type.HasProtocol(protocol))
        {
            const CBaseException refusal(KR70_POSITION(u"CDTMBase::_GetDeviceIdentificationInformation"),
                                         ErrorProtocolNotSupported, _bstr_t(u""));
            Notification().SignalError(refusal.GetMessage());
        }
        else if (!m_device.IsDeviceTypeSupported(type))
        {
            const CBaseException refusal(KR70_POSITION(u"CDTMBase::_GetDeviceIdentificationInformation"),
                                         ErrorDeviceTypeNotSupported, _bstr_t(u""));
            Notification().SignalError(refusal.GetMessage());
        }
        else
        {
            answer = m_device.GetDeviceIdentificationInformation(type, protocol);

            _bstr_t schemaFolder = Delegate(u"CDTMBase::_GetDeviceIdentificationInformation").GetXMLSchemaPath();
            if (schemaFolder.length() == 0)
                schemaFolder = _bstr_t(u".\\");
            if (!FileExists(CombinePath(schemaFolder, protocol)))
            {
                const CBaseException missing(KR70_POSITION(u"CDTMBase::_GetDeviceIdentificationInformation"),
                                             ErrorProtocolSchemaNotFound, _bstr_t(u""));
                Notification().SignalError(missing.GetMessage());
            }
            else if (!GetXMLLoader()->IsValid(KR70_POSITION(u"CDTMBase::_GetDeviceIdentificationInformation"),
                                              answer, true))
            {
                const CBaseException invalid(KR70_POSITION(u"CDTMBase::_GetDeviceIdentificationInformation"),
                                             ErrorInvalidXmlFormat, _bstr_t(u""));
                GetLogger()->Log(kLevelWarning, LogSource(),
                                 KR70_POSITION(u"CDTMBase::_GetDeviceIdentificationInformation"),
                                 invalid.GetMessage(), _bstr_t(u""));
                Notification().SignalError(invalid.GetMessage());
            }
        }
    }
    KR70_CATCH_LOG(LogSource(), u"")

    try
    {
        *information = answer.copy();
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}
