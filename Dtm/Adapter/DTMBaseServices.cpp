// CDTMBase: IDTMBaseServices, the framework's interface between the DTM
// object and its user-interface controls: registration (with a data-set
// lock), close requests, texts, data-set locks, version, the DTMInfo status
// document and the device-specific object's named items.
//
// None of these is tested against the state machine: a control may call in
// any state. Three ways of answering:
//   log and succeed  _CloseRequest, _LockDataSet, _UnlockDataSet,
//                    _RegisterActiveXControl, _UnregisterActiveXControl:
//                    failures logged at level 1, S_OK with VARIANT_FALSE;
//   error info       _GetDTMInfo, _GetItem, _SetItem: the failure's HRESULT
//                    (0x80040000 + code) with COM error information
//                    (description = the message, no source, null GUID);
//   unguarded        _GetText, _GetVersionInfo: their work raises no
//                    framework error while the DTM lives; a failure (no
//                    delegate any more, no memory) is logged and answered E_FAIL.
//
// Lives on: the frame's thread (the controls call on it).
#include "Dtm/Adapter/DTMBase.h"

#include "Common/FdtEnumConverter.h"
#include "Dtm/FrameRelation/DTMBaseImpl.h"
#include "Dtm/Frame/DTMStateMachine.h"
#include "Dtm/Documents/DeviceType.h"
#include "Dtm/Core/PersistenceManager.h"
#include "Dtm/UIManager/UIManager.h"
#include "Dtm/Frame/UserInfo.h"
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
} // namespace

HRESULT CDTMBase::_CloseRequest(BSTR invokeId)
{
    Trace(KR70_POSITION(u"CDTMBase::_CloseRequest"));
    try
    {
        // The frame is asked from a thread of its own, after this call has
        // returned; the invoke id is not looked up among the registered controls.
        GetUIManager()->CloseActiveXRequest(_bstr_t(invokeId, true));
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}

HRESULT CDTMBase::_GetText(BSTR key, BSTR* text)
{
    if (text == nullptr)
        return E_POINTER;
    *text = nullptr;
    try
    {
        *text = GetText(_bstr_t(key, true)).copy();
        return S_OK;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return E_FAIL;
}

HRESULT CDTMBase::_LockDataSet(VARIANT_BOOL* locked)
{
    Trace(KR70_POSITION(u"CDTMBase::_LockDataSet"));
    if (locked == nullptr)
        return E_POINTER;
    *locked = VARIANT_FALSE;
    try
    {
        if (GetPersistenceManager()->LockDataSet())
            *locked = VARIANT_TRUE;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}

HRESULT CDTMBase::_UnlockDataSet(VARIANT_BOOL* unlocked)
{
    Trace(KR70_POSITION(u"CDTMBase::_UnlockDataSet"));
    if (unlocked == nullptr)
        return E_POINTER;
    *unlocked = VARIANT_FALSE;
    try
    {
        if (GetPersistenceManager()->UnlockDataSet())
            *unlocked = VARIANT_TRUE;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}

HRESULT CDTMBase::_GetVersionInfo(BSTR* version)
{
    Trace(KR70_POSITION(u"CDTMBase::_GetVersionInfo"));
    if (version == nullptr)
        return E_POINTER;
    *version = nullptr;
    try
    {
        _bstr_t text = Status().GetVersionInfo();
        if (!text)
            text = _bstr_t(u""); // never a null text
        *version = text.copy();
        return S_OK;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return E_FAIL;
}

HRESULT CDTMBase::_GetDTMInfo(BSTR* dtmInfo)
{
    Trace(KR70_POSITION(u"CDTMBase::_GetDTMInfo"));
    if (dtmInfo == nullptr)
        return E_POINTER;
    *dtmInfo = nullptr;

    CBaseException failure;
    try
    {
        // The values one after the other, without a common lock: a value the
        // worker changes meanwhile reaches the control as a partial document.
        const _bstr_t tag = Status().GetTag();
        const _bstr_t state = CDTMStateMachine::GetStateName(Status().GetState());
        const _bstr_t dataSetState = CFdtEnumConverter::ToString(static_cast<EDataSetState>(Status().GetDataSetState()));
        const _bstr_t name = GetDeviceType().GetVerInfo_Name();
        const _bstr_t userLevel = CFdtEnumConverter::ToString(GetUserInfo()->GetUserLevel());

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
        add(u"isPrivateDialogEnabled", _bstr_t(BoolText(Status().IsPrivateDialogEnabled())));
        add(u"modifiedInDevice", _bstr_t(BoolText(Status().IsModifiedInDevice())));

        *dtmInfo = document->Getxml().copy();
    }
    KR70_CATCH_CAPTURE(failure, u"CDTMBase::_GetDTMInfo")

    if (!failure.IsSet())
        return S_OK;
    GetLogger()->Log(kLevelError, LogSource(), failure.GetPosition(), failure.GetMessage(), failure.GetDescription());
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

HRESULT CDTMBase::_GetItem(BSTR name, VARIANT* value)
{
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
    KR70_CATCH_CAPTURE(failure, u"CDTMBase::_GetItem")

    if (!failure.IsSet())
        return S_OK;
    GetLogger()->Log(kLevelError, LogSource(), failure.GetPosition(), failure.GetMessage(), failure.GetDescription());
    return failure.SetErrorInfo(GUID_NULL, GUID_NULL);
}

HRESULT CDTMBase::_SetItem(BSTR name, VARIANT value, VARIANT_BOOL* done)
{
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
    KR70_CATCH_CAPTURE(failure, u"CDTMBase::_SetItem")

    if (!failure.IsSet())
        return S_OK;
    *done = VARIANT_FALSE;
    GetLogger()->Log(kLevelError, LogSource(), failure.GetPosition(), failure.GetMessage(), failure.GetDescription());
    return failure.SetErrorInfo(GUID_NULL, GUID_NULL);
}

HRESULT CDTMBase::_RegisterActiveXControl(BSTR progId, BSTR invokeId, IUnknown* control, VARIANT_BOOL lockDataSet,
                                          VARIANT_BOOL* registered)
{
    IUnknownPtr heldControl;
    heldControl.Attach(control); // the caller's reference, released on every path
    Trace(KR70_POSITION(u"CDTMBase::_RegisterActiveXControl"));
    if (registered == nullptr)
        return E_POINTER;
    *registered = VARIANT_FALSE;

    try
    {
        const _bstr_t controlProgId(progId, true);
        const _bstr_t controlInvokeId(invokeId, true);
        GetUIManager()->RegisterControl(controlProgId, controlInvokeId, heldControl);
        // A refused lock leaves the control registered; the control keeps the
        // answer and asks for the unlock only when it was VARIANT_TRUE.
        bool outcome = true;
        if (lockDataSet == VARIANT_TRUE)
            outcome = GetPersistenceManager()->LockDataSet();
        *registered = outcome ? VARIANT_TRUE : VARIANT_FALSE;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}

HRESULT CDTMBase::_UnregisterActiveXControl(BSTR invokeId, VARIANT_BOOL unlockDataSet, VARIANT_BOOL* unregistered)
{
    Trace(KR70_POSITION(u"CDTMBase::_UnregisterActiveXControl"));
    if (unregistered == nullptr)
        return E_POINTER;
    *unregistered = VARIANT_FALSE;

    try
    {
        GetUIManager()->UnregisterControl(_bstr_t(invokeId, true));
        // The lock belongs to the control's registration answer, which the
        // control passes back here: it is given back even when no control
        // was registered under the invoke id.
        bool outcome = true;
        if (unlockDataSet == VARIANT_TRUE)
            outcome = GetPersistenceManager()->UnlockDataSet();
        *unregistered = outcome ? VARIANT_TRUE : VARIANT_FALSE;
    }
    KR70_CATCH_LOG(LogSource(), u"")
    return S_OK;
}
