// The framework's own COM interfaces between the DTM object, its channel
// objects and its user-interface controls.
//
// All are dual interfaces: the three IUnknown and four IDispatch slots come
// first (slot 7 is the first method declared here); the IDispatch half
// answers E_NOTIMPL. The ids are ours and identical in the DTM library, both
// control libraries and every test double. Argument conventions are those of
// Platform/Fdt.h (BSTR texts, VARIANT_BOOL answers, HRESULT results).
//
// `uiKind` names the user interface a call is made for: 1 offline, 2 online
// (0 counts as online); the values and the other ids the DTM and its controls
// share are in Contracts/UiKinds.h.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/Fdt.h"
#include "Platform/OleAuto.h"
#include "Platform/Unknwn.h"
#include "Platform/WinTypes.h"

// ---- Ids (ours) -------------------------------------------------------------------------------
struct IDTMBaseServices;
struct IParameterAccess;
struct IMethodInteraction;
struct IUserInteraction;
struct IUpdateUI;
struct IChannelConfiguration;
struct IChannelDictionary;
struct IDTMControlServices;
struct IDTMEditModelServices;
KR70_INTERFACE_ID(IDTMBaseServices, "013E38E7-A10F-4C2A-8F69-5B650356B471")
KR70_INTERFACE_ID(IParameterAccess, "EEBCC240-5E6F-4223-988F-56D7B14325ED")
KR70_INTERFACE_ID(IMethodInteraction, "9C796547-DD81-486F-B5B8-14971D5524E4")
KR70_INTERFACE_ID(IUserInteraction, "C394D512-40E2-4E39-AAE6-273CCDCCBFEC")
KR70_INTERFACE_ID(IUpdateUI, "B5034CA9-830F-424B-B70F-D39799101E14")
KR70_INTERFACE_ID(IChannelConfiguration, "514D36CA-94DC-4115-B44A-696A59599318")
KR70_INTERFACE_ID(IChannelDictionary, "7E93A5D5-6CF7-4756-BE8E-91EA5720F83E")
KR70_INTERFACE_ID(IDTMControlServices, "4449DD79-DC9B-445A-BB64-28680D051E9A")
KR70_INTERFACE_ID(IDTMEditModelServices, "013058AC-101B-43E3-880C-EF0CCD935773")

// The channel dictionary's class (created by class id; it answers
// IFdtChannelCollection and IChannelDictionary).
inline constexpr CLSID CLSID_ChannelDictionary = MakeGuid("631C65DE-B91A-4B68-B175-717546E8F458");

// ---- DTM object, called by its controls ---------------------------------------------------------

struct IDTMBaseServices : IDispatch
{
    virtual HRESULT _CloseRequest(BSTR invokeId) = 0;                  // 7
    virtual HRESULT _GetText(BSTR key, BSTR* text) = 0;                // 8
    virtual HRESULT _LockDataSet(VARIANT_BOOL* locked) = 0;            // 9
    virtual HRESULT _UnlockDataSet(VARIANT_BOOL* unlocked) = 0;        // 10
    virtual HRESULT _GetVersionInfo(BSTR* version) = 0;                // 11
    virtual HRESULT _GetDTMInfo(BSTR* dtmInfo) = 0;                    // 12: the DTMInfo status document
    virtual HRESULT _GetItem(BSTR name, VARIANT* value) = 0;           // 13
    virtual HRESULT _SetItem(BSTR name, VARIANT value, VARIANT_BOOL* done) = 0; // 14
    // 15: registers a control for notifications (IUpdateUI) under its ProgID and invoke id.
    virtual HRESULT _RegisterActiveXControl(BSTR progId, BSTR invokeId, IUnknown* control, VARIANT_BOOL lockDataSet,
                                            VARIANT_BOOL* registered) = 0;
    virtual HRESULT _UnregisterActiveXControl(BSTR invokeId, VARIANT_BOOL unlockDataSet,
                                              VARIANT_BOOL* unregistered) = 0; // 16

protected:
    ~IDTMBaseServices() = default;
};

struct IParameterAccess : IDispatch
{
    virtual HRESULT _GetLayoutDescription(BSTR progId, LONG uiKind, BSTR* layout) = 0;                  // 7
    virtual HRESULT _GetViewData(BSTR progId, LONG uiKind, LONG viewId, BSTR* viewData) = 0;            // 8
    virtual HRESULT _GetControlsViewData(LONG uiKind, BSTR listOfControls, BSTR* viewData) = 0;         // 9
    virtual HRESULT _GetParameterDescription(LONG uiKind, LONG parameterId, LONG* descriptorKind,
                                             BSTR* controlData) = 0;                                     // 10
    // 11: an empty error text means the value was accepted; errorText may be null.
    virtual HRESULT _SetParameterValue(LONG uiKind, LONG parameterId, BSTR value, BSTR* errorText) = 0;
    // 12: the last two arguments are not read by this DTM.
    virtual HRESULT _QueueParameterRead(LONG uiKind, BSTR owner, ULONG parameterId, LONG priority,
                                        VARIANT_BOOL* queued) = 0;
    // 13 (slot kept; the DTM answers E_NOTIMPL).
    virtual HRESULT _QueueParameterWrite(LONG uiKind, BSTR owner, ULONG parameterId, BSTR value,
                                         VARIANT_BOOL* queued) = 0;
    virtual HRESULT _CancelQueuedReads(BSTR owner, VARIANT_BOOL anyOwner, VARIANT_BOOL* result) = 0;   // 14
    virtual HRESULT _CancelQueuedWrites(BSTR owner, VARIANT_BOOL anyOwner, VARIANT_BOOL* result) = 0;  // 15
    virtual HRESULT _ManageEditSession(LONG uiKind, LONG action, BSTR argument, VARIANT_BOOL* result) = 0; // 16, EditSessionActions.h
    virtual HRESULT _GetFunctionId(BSTR functionCall, LONG* uiKind) = 0;                               // 17
    virtual HRESULT _GetViewLayoutDescription(BSTR progId, LONG uiKind, LONG viewId, BSTR* layout) = 0; // 18

protected:
    ~IParameterAccess() = default;
};

struct IMethodInteraction : IDispatch
{
    virtual HRESULT _StartMethod(BSTR callerProgId, BSTR method, VARIANT_BOOL* accepted) = 0; // 7
    virtual HRESULT _CancelMethod(BSTR method, VARIANT_BOOL* done) = 0;                      // 8
    // 9: a method page document with its Response part filled.
    virtual HRESULT _SetMethodResponse(BSTR response, VARIANT_BOOL* done) = 0;

protected:
    ~IMethodInteraction() = default;
};

struct IUserInteraction : IDispatch
{
    // The message types, buttons and answers the controls use.
    enum : LONG
    {
        MessageInformation = 1,
        MessageQuestion = 2,
        ButtonsYesNo = 4,
        DefaultButtonNo = 6,
        AnswerYes = 6,
        AnswerNo = 7,
    };

    // 7: message types 0 exclamation, 1 information, 2 question, 3 stop; one OK button.
    virtual HRESULT _ShowMessage(LONG messageType, BSTR title, BSTR text) = 0;
    // 8: buttons, default button and answer are numbered as the FDT user-message texts.
    virtual HRESULT _AskUser(LONG messageType, BSTR title, BSTR text, LONG buttons, LONG defaultButton,
                             LONG* answer) = 0;

protected:
    ~IUserInteraction() = default;
};

// Optional service interfaces that the controls look for before
// IDTMBaseServices; the DTM object of this system offers neither.
struct IDTMControlServices : IDispatch
{
    virtual HRESULT _RegisterActiveXControl(BSTR progId, BSTR invokeId, IUnknown* control, VARIANT_BOOL lockDataSet,
                                            VARIANT_BOOL* registered) = 0; // 7
    virtual HRESULT _UnregisterActiveXControl(BSTR invokeId, VARIANT_BOOL unlockDataSet,
                                              VARIANT_BOOL* unregistered) = 0; // 8
    virtual HRESULT _GetText(BSTR key, BSTR* text) = 0;                       // 9
    virtual HRESULT _GetDTMInfo(BSTR* dtmInfo) = 0;                           // 10

protected:
    ~IDTMControlServices() = default;
};

struct IDTMEditModelServices : IDispatch
{
protected:
    ~IDTMEditModelServices() = default;
};

// ---- Control, called by the DTM ---------------------------------------------------------------

struct IUpdateUI : IDispatch
{
    // 7: one DTM notification: its id and a VT_BSTR text.
    virtual HRESULT OnUpdateUI(LONG notificationId, VARIANT text) = 0;

protected:
    ~IUpdateUI() = default;
};

// ---- Channel object, called by the DTM's own code ----------------------------------------------

struct IChannelConfiguration : IDispatch
{
    virtual HRESULT SetParameterXML(BSTR parameters) = 0;                       // 7
    virtual HRESULT GetParameterXML(BSTR* parameters) = 0;                      // 8
    virtual HRESULT IsChannelProtected(VARIANT_BOOL* isProtected) = 0;          // 9
    virtual HRESULT GetChannelModes(LONG* modes) = 0;                           // 10: bits 1 communication, 2 moduleSlot, 4 processValue
    virtual HRESULT GetChannelId(BSTR* id) = 0;                                 // 11
    virtual HRESULT SetChannelId(BSTR id) = 0;                                  // 12
    virtual HRESULT GetChannelTag(BSTR* tag) = 0;                               // 13
    virtual HRESULT SetChannelTag(BSTR tag) = 0;                                // 14
    virtual HRESULT GetSupportedProtocolsXML(BSTR* protocols) = 0;              // 15
    virtual HRESULT AddSupportedProtocol(BSTR protocolId, BSTR protocolName) = 0; // 16
    // 17, 18 (slots kept; the channel answers E_NOTIMPL).
    virtual HRESULT SetChannelHandlers(LONG modes, IUnknown* communicationHandler, IUnknown* parameterHandler,
                                       IUnknown* context, VARIANT_BOOL* result) = 0;
    virtual HRESULT GetChannelProperty(BSTR name, VARIANT* value) = 0;

protected:
    ~IChannelConfiguration() = default;
};

// ---- Channel dictionary --------------------------------------------------------------------------
// The DTM's collection of its channel objects. Its reading side is
// IFdtChannelCollection (Platform/Fdt.h), which the frame receives; the DTM
// fills it through this second interface of the same object.
struct IChannelDictionary : IDispatch
{
    // 7: stores the channel under its id and holds a reference to it.
    virtual HRESULT Add(BSTR channelId, IUnknown* channel) = 0;
    // 8: drops every channel and its reference.
    virtual HRESULT RemoveAll() = 0;

protected:
    ~IChannelDictionary() = default;
};

_COM_SMARTPTR_TYPEDEF(IDTMBaseServices, uuidof<IDTMBaseServices>());
_COM_SMARTPTR_TYPEDEF(IParameterAccess, uuidof<IParameterAccess>());
_COM_SMARTPTR_TYPEDEF(IMethodInteraction, uuidof<IMethodInteraction>());
_COM_SMARTPTR_TYPEDEF(IUserInteraction, uuidof<IUserInteraction>());
_COM_SMARTPTR_TYPEDEF(IDTMControlServices, uuidof<IDTMControlServices>());
_COM_SMARTPTR_TYPEDEF(IDTMEditModelServices, uuidof<IDTMEditModelServices>());
_COM_SMARTPTR_TYPEDEF(IUpdateUI, uuidof<IUpdateUI>());
_COM_SMARTPTR_TYPEDEF(IChannelConfiguration, uuidof<IChannelConfiguration>());
_COM_SMARTPTR_TYPEDEF(IChannelDictionary, uuidof<IChannelDictionary>());
