// CDTMBase: the IDtm and IDtm2 methods that set a new or loaded DTM up for
// work: Environment and Environment2 (system tag, container, FDT version),
// InitNew (device type), Config (user information) and SetCommunication.
// All run on the frame's thread and follow the FDT method pattern (see
// DTMBase.h): refused or failed calls answer S_OK with VARIANT_FALSE.
#include "Dtm/Adapter/DTMBase.h"

#include "Dtm/FrameRelation/DTMBaseImpl.h"
#include "Dtm/Documents/DeviceType.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/Logger.h"
#include "Framework/NamespaceManager.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"

namespace
{
constexpr LONG kLevelError = 1;
constexpr LONG kFdtVersion12 = 0;
constexpr LONG kFdtVersion121 = 1;

// The attribute's text as an unsigned 8-bit number (COM conversion): a
// missing or empty attribute, a text that is no number and one above 255
// raise _com_error.
BYTE ReadVersionPart(IXMLDOMDocument2Ptr document, const WCHAR* xpath)
{
    _variant_t value = CXMLUtilities::GetNodeValueVariant(document, _bstr_t(xpath), false);
    value.ChangeType(VT_UI1);
    return value.bVal;
}
} // namespace

HRESULT CDTMBase::_Environment(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result)
{
    IFdtContainerPtr heldContainer;
    heldContainer.Attach(container); // the caller's reference, released on every path
    Trace(KR70_POSITION(u"CDTMBase::_Environment"));
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;

    try
    {
        const _bstr_t tag(systemTag, true);
        Status().VerifyCondition(DTMCondition_IDtm_Environment);
        CDTMBaseImpl& impl = Delegate(u"CDTMBase::_Environment");
        // The tag first: it stays stored when the container cannot be taken.
        m_status.SetSystemTag(tag);
        impl.SetContainer(heldContainer);
        Status().SetState(Status().GetState() == DTMState_NewCreated ? DTMState_NewEnabled : DTMState_Running, false, _bstr_t(u""));
        *result = VARIANT_TRUE;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}

HRESULT CDTMBase::_Environment2(BSTR systemTag, IFdtContainer* container, BSTR fdtVersion, VARIANT_BOOL* result)
{
    IFdtContainerPtr heldContainer;
    heldContainer.Attach(container);
    Trace(KR70_POSITION(u"CDTMBase::_Environment2"));
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;

    try
    {
        const _bstr_t tag(systemTag, true);
        const _bstr_t versionDocument(fdtVersion, true);
        Status().VerifyCondition(DTMCondition_IDtm2_Environment2);

        BYTE major = 1;
        BYTE minor = 2;
        BYTE release = 1;
        if (versionDocument.length() != 0)
        {
            // A version text that is no XML document is refused (the loader's
            // failure is logged by the catch chain below), nothing changed.
            // In a document, a version part that cannot be read keeps the
            // numbers read so far; that failure is only logged.
            IXMLDOMDocument2Ptr document =
                GetXMLLoader()->LoadFromString(versionDocument, false, GetFdtCommonNamespaceManager());
            try
            {
                major = ReadVersionPart(document, u"//@major");
                minor = ReadVersionPart(document, u"//@minor");
                release = ReadVersionPart(document, u"//@release");
                (void)ReadVersionPart(document, u"//@build"); // read, not used
            }
            KR70_CATCH_LOG(LogSource(), u"")
        }

        LONG version = kFdtVersion121;
        if (versionDocument.length() != 0)
        {
            if (major == 1 && minor == 2 && release == 0)
                version = kFdtVersion12;
            else if (major == 1 && minor == 2 && release == 1)
                version = kFdtVersion121;
            else
                throw CBaseException(KR70_POSITION(u"CDTMBase::_Environment2"), ErrorUnsupportedFdtVersion,
                                     _bstr_t(u""));
        }

        CDTMBaseImpl& impl = Delegate(u"CDTMBase::_Environment2");
        m_status.SetFdtVersion(version);
        m_status.SetSystemTag(tag);
        impl.SetContainer(heldContainer);
        Status().SetState(Status().GetState() == DTMState_NewCreated ? DTMState_NewEnabled : DTMState_Running, false, _bstr_t(u""));
        *result = VARIANT_TRUE;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}

HRESULT CDTMBase::_InitNew(BSTR deviceType, VARIANT_BOOL* result)
{
    Trace(KR70_POSITION(u"CDTMBase::_InitNew"));
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;

    try
    {
        const _bstr_t document(deviceType, true);
        Status().VerifyCondition(DTMCondition_IDtm_InitNew);
        CDeviceType type(document, &Status());
        if (m_device.IsDeviceTypeSupported(type))
        {
            m_device.InitializeDTM(type);
            Delegate(u"CDTMBase::_InitNew").SetDeviceType(&type);
            Status().SetState(DTMState_Running, false, _bstr_t(u""));
            *result = VARIANT_TRUE;
        }
        else
        {
            // Reported, not raised: the DTM stays NewEnabled, so that the
            // frame may try another device type.
            const CBaseException refusal(KR70_POSITION(u"CDTMBase::_InitNew"), ErrorDeviceTypeNotSupported,
                                         _bstr_t(u""));
            Notification().SignalError(refusal.GetMessage());
            GetLogger()->Log(kLevelError, LogSource(), KR70_POSITION(u"CDTMBase::_InitNew"),
                             _bstr_t(u"Device type was not accepted!"), document);
        }
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}

HRESULT CDTMBase::_Config(BSTR userInformation, VARIANT_BOOL* result)
{
    Trace(KR70_POSITION(u"CDTMBase::_Config"));
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;

    try
    {
        const _bstr_t document(userInformation, true);
        Status().VerifyCondition(DTMCondition_IDtm_Config);
        Delegate(u"CDTMBase::_Config").SetUserInfo(document);
        Status().SetState(DTMState_Configured, false, _bstr_t(u""));
        // Set up: the device type is kept as text until its next use.
        m_documents.DeviceType().Compact();
        *result = VARIANT_TRUE;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}

HRESULT CDTMBase::_SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result)
{
    IFdtCommunicationPtr heldCommunication;
    heldCommunication.Attach(communication);
    Trace(KR70_POSITION(u"CDTMBase::_SetCommunication"));
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE;

    try
    {
        Status().VerifyCondition(DTMCondition_IDtm_SetCommunication);
        Delegate(u"CDTMBase::_SetCommunication");
        m_frameInterfaces.SetCommunication(heldCommunication);
        Status().SetState(DTMState_CommunicationSet, false, _bstr_t(u""));

        bool started = false;
        try
        {
            started = m_device.SetCommunication();
        }
        KR70_CATCH_LOG(LogSource(), u"")

        if (started)
        {
            *result = VARIANT_TRUE;
        }
        else
        {
            // Undone, so that the frame may set the communication again.
            m_frameInterfaces.SetCommunication(nullptr);
            Status().SetState(DTMState_Configured, false, _bstr_t(u""));
        }
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}
