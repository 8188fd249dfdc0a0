// CDtmBaseServices: what the DTM object's controls ask of it.
#include "Dtm/Adapter/DtmBaseServices.h"

#include "Dtm/Adapter/PartCall.h"
#include "Common/FdtEnumConverter.h"
#include "Dtm/Frame/DTMStateMachine.h"
#include "Dtm/Documents/DeviceType.h"
#include "Dtm/DeviceModel/IDtmDocuments.h"
#include "Dtm/Frame/IDataSetLock.h"
#include "Dtm/Functions/IDeviceSpecificDtm.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Dtm/Frame/ILogSource.h"
#include "Dtm/UIManager/UIManager.h"
#include "Dtm/DeviceModel/UserInfo.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/LanguageSupport.h"
#include "Framework/Logger.h"
#include "Framework/XMLLoaderImpl.h"

namespace
{
constexpr LONG kLevelError = 1;
const WCHAR* const kEmptyDTMInfo = u"<DTMInfo/>";

const WCHAR* BoolText(bool value) { return value ? u"1" : u"0"; }

// A lock or unlock of the data set the controls ask for: the flag says
// whether it was done; a failure of the step answers S_OK with the flag clear.
template <class Step>
HRESULT AnswerLockStep(VARIANT_BOOL* done, Step&& step)
{
    if (done == nullptr)
        return E_POINTER;
    *done = VARIANT_FALSE;
    if (step())
        *done = VARIANT_TRUE;
    return S_OK;
}
} // namespace

CDtmBaseServices::CDtmBaseServices(ILogSource& log, const Threading::ThreadContextPtr& texts,
                                   IDeviceSpecificDtm& device, IDTMStatus& status, IDtmDocuments& documents,
                                   IDataSetLock& dataSetLock, UIManager controls)
    : m_log(log), m_texts(texts), m_device(device), m_status(status), m_documents(documents),
      m_dataSetLock(dataSetLock), m_controls(std::move(controls))
{
}

HRESULT CDtmBaseServices::_CloseRequest(BSTR invokeId)
{
    return ServePartCall(m_log, m_texts, KR70_POSITION(u"CDtmBaseServices::_CloseRequest"), S_OK, [&] {
        // The frame is asked from a thread of its own, after this call has
        // returned; the invoke id is not looked up among the registered controls.
        m_controls().CloseActiveXRequest(_bstr_t(invokeId, true));
        return S_OK;
    });
}

HRESULT CDtmBaseServices::_GetText(BSTR key, BSTR* text)
{
    const Threading::CThreadContextScope texts(m_texts);
    if (text == nullptr)
        return E_POINTER;
    *text = nullptr;
    try
    {
        *text = GetText(_bstr_t(key, true)).copy();
        return S_OK;
    }
    KR70_CATCH_LOG(m_log.LogSource(), u"")
    return E_FAIL;
}

HRESULT CDtmBaseServices::_LockDataSet(VARIANT_BOOL* locked)
{
    return ServePartCall(m_log, m_texts, KR70_POSITION(u"CDtmBaseServices::_LockDataSet"), S_OK,
                         [&] { return AnswerLockStep(locked, [&] { return m_dataSetLock.LockDataSet(); }); });
}

HRESULT CDtmBaseServices::_UnlockDataSet(VARIANT_BOOL* unlocked)
{
    return ServePartCall(m_log, m_texts, KR70_POSITION(u"CDtmBaseServices::_UnlockDataSet"), S_OK,
                         [&] { return AnswerLockStep(unlocked, [&] { return m_dataSetLock.UnlockDataSet(); }); });
}

HRESULT CDtmBaseServices::_GetVersionInfo(BSTR* version)
{
    return ServePartCall(m_log, m_texts, KR70_POSITION(u"CDtmBaseServices::_GetVersionInfo"), E_FAIL, [&] {
        if (version == nullptr)
            return E_POINTER;
        *version = nullptr;
        _bstr_t text = m_status.GetVersionInfo();
        if (!text)
            text = _bstr_t(u""); // never a null text
        *version = text.copy();
        return S_OK;
    });
}

HRESULT CDtmBaseServices::_GetDTMInfo(BSTR* dtmInfo)
{
    const Threading::CThreadContextScope texts(m_texts);
    m_log.Trace(KR70_POSITION(u"CDtmBaseServices::_GetDTMInfo"));
    if (dtmInfo == nullptr)
        return E_POINTER;
    *dtmInfo = nullptr;

    CBaseException failure;
    try
    {
        // The values one after the other, without a common lock: a value the
        // worker changes meanwhile reaches the control as a partial document.
        const _bstr_t tag = m_status.GetTag();
        const _bstr_t state = CDTMStateMachine::GetStateName(m_status.GetState());
        const _bstr_t dataSetState = CFdtEnumConverter::ToString(static_cast<EDataSetState>(m_status.GetDataSetState()));
        const _bstr_t name = m_documents.DeviceType().GetVerInfo_Name();
        const _bstr_t userLevel = CFdtEnumConverter::ToString(m_documents.UserInfo()->GetUserLevel());

        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(_bstr_t(kEmptyDTMInfo), false);
        IXMLDOMElementPtr root = document->GetdocumentElement();
        if (root == nullptr)
            _com_issue_error(E_POINTER);
        IXMLDOMNamedNodeMapPtr attributes = root->Getattributes();
        const auto add = [&](const WCHAR* attributeName, const _bstr_t& value) {
            IXMLDOMAttributePtr attribute = document->createAttribute(_bstr_t(attributeName));
            attribute->Putvalue(_variant_t(value));
            attributes->setNamedItem(attribute);
        };
        add(u"state", state);
        add(u"dataSetState", dataSetState);
        add(u"tag", tag);
        add(u"name", name);
        add(u"userLevel", userLevel);
        add(u"isPrivateDialogEnabled", _bstr_t(BoolText(m_status.IsPrivateDialogEnabled())));
        add(u"modifiedInDevice", _bstr_t(BoolText(m_status.IsModifiedInDevice())));

        *dtmInfo = document->Getxml().copy();
    }
    KR70_CATCH_CAPTURE(failure, u"CDtmBaseServices::_GetDTMInfo")

    if (!failure.IsSet())
        return S_OK;
    GetLogger()->Log(kLevelError, m_log.LogSource(), failure.GetPosition(), failure.GetMessage(), failure.GetDescription());
    if (*dtmInfo != nullptr)
    {
        SysFreeString(*dtmInfo);
        *dtmInfo = nullptr;
    }
    try
    {
        *dtmInfo = _bstr_t(kEmptyDTMInfo).copy();
    }
    catch (...)
    {
        // No memory for the empty document either: the HRESULT tells.
    }
    return failure.SetErrorInfo(GUID_NULL, GUID_NULL);
}

HRESULT CDtmBaseServices::_GetItem(BSTR name, VARIANT* value)
{
    const Threading::CThreadContextScope texts(m_texts);
    if (value == nullptr)
        return E_POINTER;

    CBaseException failure;
    try
    {
        const _bstr_t itemName(name, true);
        // Every name goes to the device-specific object; unknown ones stay empty.
        _variant_t item;
        m_device.GetItem(itemName, item);
        *value = item.Detach();
    }
    KR70_CATCH_CAPTURE(failure, u"CDtmBaseServices::_GetItem")

    if (!failure.IsSet())
        return S_OK;
    GetLogger()->Log(kLevelError, m_log.LogSource(), failure.GetPosition(), failure.GetMessage(), failure.GetDescription());
    return failure.SetErrorInfo(GUID_NULL, GUID_NULL);
}

HRESULT CDtmBaseServices::_SetItem(BSTR name, VARIANT value, VARIANT_BOOL* done)
{
    const Threading::CThreadContextScope texts(m_texts);
    if (done == nullptr)
        return E_POINTER;
    *done = VARIANT_FALSE;

    CBaseException failure;
    try
    {
        const _bstr_t itemName(name, true);
        const _variant_t itemValue(value);
        if (m_device.SetItem(itemName, itemValue))
            *done = VARIANT_TRUE;
    }
    KR70_CATCH_CAPTURE(failure, u"CDtmBaseServices::_SetItem")

    if (!failure.IsSet())
        return S_OK;
    *done = VARIANT_FALSE;
    GetLogger()->Log(kLevelError, m_log.LogSource(), failure.GetPosition(), failure.GetMessage(), failure.GetDescription());
    return failure.SetErrorInfo(GUID_NULL, GUID_NULL);
}

HRESULT CDtmBaseServices::_RegisterActiveXControl(BSTR progId, BSTR invokeId, IUnknown* control, VARIANT_BOOL lockDataSet,
                                          VARIANT_BOOL* registered)
{
    const IUnknownPtr heldControl(control); // borrowed: the UI manager adds its own reference
    return ServePartCall(m_log, m_texts, KR70_POSITION(u"CDtmBaseServices::_RegisterActiveXControl"), S_OK, [&] {
        if (registered == nullptr)
            return E_POINTER;
        *registered = VARIANT_FALSE;
        const _bstr_t controlProgId(progId, true);
        const _bstr_t controlInvokeId(invokeId, true);
        m_controls().RegisterControl(controlProgId, controlInvokeId, heldControl);
        // A refused lock leaves the control registered; the control keeps the
        // answer and asks for the unlock only when it was VARIANT_TRUE.
        const bool outcome = lockDataSet != VARIANT_TRUE || m_dataSetLock.LockDataSet();
        *registered = outcome ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

HRESULT CDtmBaseServices::_UnregisterActiveXControl(BSTR invokeId, VARIANT_BOOL unlockDataSet, VARIANT_BOOL* unregistered)
{
    return ServePartCall(m_log, m_texts, KR70_POSITION(u"CDtmBaseServices::_UnregisterActiveXControl"), S_OK, [&] {
        if (unregistered == nullptr)
            return E_POINTER;
        *unregistered = VARIANT_FALSE;
        m_controls().UnregisterControl(_bstr_t(invokeId, true));
        // The lock belongs to the control's registration answer, which the
        // control passes back here: it is given back even when no control
        // was registered under the invoke id.
        const bool outcome = unlockDataSet != VARIANT_TRUE || m_dataSetLock.UnlockDataSet();
        *unregistered = outcome ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}
