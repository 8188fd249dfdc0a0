// The FDT interfaces between a DTM, its frame application, its channels and
// its user-interface controls.
//
// Every interface is an abstract class whose virtual methods stand in slot
// order. All of them are dual: the three IUnknown and the four IDispatch
// slots come first (slot 7 is the first method declared here). The IDispatch
// half answers E_NOTIMPL in every implementation of this system
// (IDispatchImpl in Platform/AtlCom.h).
//
// Conventions of the arguments: texts and XML documents are BSTRs (an in-text
// stays the caller's; an out-text is a fresh BSTR that the caller frees),
// yes/no answers are VARIANT_BOOL out-values (exactly VARIANT_TRUE means yes),
// interface arguments are borrowed for the call and out-interfaces carry a
// reference for the caller. Every method returns an HRESULT.
//
// Methods that nobody in the system calls keep their slot so that the ones
// behind them keep theirs; their names and arguments are our own choice and
// are marked "(slot kept)".
//
// Which of these interfaces cross apartments (and so have a proxy) is listed
// in Platform/FdtProxies.h.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/ObjIdl.h"
#include "Platform/OleAuto.h"
#include "Platform/Unknwn.h"
#include "Platform/WinTypes.h"

// ---- Ids of our own ---------------------------------------------------------------------------
// The interfaces below have no id fixed from outside: the channel collection
// (the channel dictionary's interface that the frame receives from
// IDtmChannel::GetChannels), the frame's explorer events and the DTM
// library's own primary interface. The values are ours; they must stay the
// same in the DTM library, both control libraries and every test double.
struct IFdtChannelCollection;
struct IDtmExplorerEvents;
struct IDTMCore;
KR70_INTERFACE_ID(IFdtChannelCollection, "17C8845E-76BE-4F13-BFEA-3E96AD6DBE15")
KR70_INTERFACE_ID(IDtmExplorerEvents, "1C42FB7F-DDC5-4DF7-99F9-A44DAEC3713C")
KR70_INTERFACE_ID(IDTMCore, "E704C9CB-3514-44A0-AC0E-308A78895D00")

struct IFdtContainer;
struct IFdtCommunication;
struct IFdtCommunicationEvents;
struct IFdtChannel;

// =================================================================================================
// DTM side: implemented by the DTM object, called by the frame
// =================================================================================================

struct IDtm : IDispatch
{
    // 7: system tag of the DTM's project node; the frame's container (may be null).
    virtual HRESULT Environment(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result) = 0;
    // 8: the device type document of a new instance.
    virtual HRESULT InitNew(BSTR deviceType, VARIANT_BOOL* result) = 0;
    // 9: the user information document.
    virtual HRESULT Config(BSTR userInformation, VARIANT_BOOL* result) = 0;
    // 10: the frame's communication channel (null releases it).
    virtual HRESULT SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result) = 0;
    virtual HRESULT PrepareToRelease(VARIANT_BOOL* result) = 0;              // 11
    virtual HRESULT PrepareToReleaseCommunication(VARIANT_BOOL* result) = 0; // 12
    virtual HRESULT ReleaseCommunication(VARIANT_BOOL* result) = 0;          // 13
    virtual HRESULT PrepareToDelete(VARIANT_BOOL* result) = 0;               // 14
    // 15: a Windows language id, for example 1033.
    virtual HRESULT SetLanguage(LONG languageId, VARIANT_BOOL* result) = 0;
    // 16: operation-phase document in, function list document out.
    virtual HRESULT GetFunctions(BSTR operationPhase, BSTR* functions) = 0;
    // 17: function-call document.
    virtual HRESULT InvokeFunctionRequest(BSTR invokeId, BSTR functionCall, VARIANT_BOOL* result) = 0;
    virtual HRESULT PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result) = 0; // 18

protected:
    ~IDtm() = default;
};
KR70_INTERFACE_ID(IDtm, "036D1481-387B-11D4-86E1-00E0987270B9")

struct IDtm2 : IDispatch
{
    // 7: as IDtm::Environment, with the frame's FDT version document (may be empty).
    virtual HRESULT Environment2(BSTR systemTag, IFdtContainer* container, BSTR fdtVersion, VARIANT_BOOL* result) = 0;
    virtual HRESULT SetSystemGuiLabel(BSTR label, VARIANT_BOOL* result) = 0; // 8

protected:
    ~IDtm2() = default;
};
KR70_INTERFACE_ID(IDtm2, "51E1F44B-D6A1-423D-B11F-AD38EDE78047")

struct IDtmActiveXInformation : IDispatch
{
    // 7, 8: the class id text or the ProgID of the control that a function-call document names.
    virtual HRESULT GetActiveXGuid(BSTR functionCall, BSTR* classId) = 0;
    virtual HRESULT GetActiveXProgId(BSTR functionCall, BSTR* progId) = 0;

protected:
    ~IDtmActiveXInformation() = default;
};
KR70_INTERFACE_ID(IDtmActiveXInformation, "036D1480-387B-11D4-86E1-00E0987270B9")

struct IDtmInformation : IDispatch
{
    virtual HRESULT GetInformation(BSTR* information) = 0; // 7: the DTM information document

protected:
    ~IDtmInformation() = default;
};
KR70_INTERFACE_ID(IDtmInformation, "036D147F-387B-11D4-86E1-00E0987270B9")

struct IDtmInformation2 : IDispatch
{
    // 7: the identification document of a device type for a protocol id.
    virtual HRESULT GetDeviceIdentificationInformation(BSTR deviceType, BSTR protocolId, BSTR* information) = 0;

protected:
    ~IDtmInformation2() = default;
};
KR70_INTERFACE_ID(IDtmInformation2, "C2934CC6-B72D-4611-890F-1C6531D1F8EB")

struct IDtmParameter : IDispatch
{
    // 7: the parameter document; the selection text (for example "FDT") is not evaluated.
    virtual HRESULT GetParameters(BSTR selection, BSTR* parameters) = 0;
    // 8: a changed parameter document from the frame.
    virtual HRESULT SetParameters(BSTR selection, BSTR parameters, VARIANT_BOOL* accepted) = 0;

protected:
    ~IDtmParameter() = default;
};
KR70_INTERFACE_ID(IDtmParameter, "036D147D-387B-11D4-86E1-00E0987270B9")

struct IDtmChannel : IDispatch
{
    virtual HRESULT GetChannels(IFdtChannelCollection** channels) = 0; // 7

protected:
    ~IDtmChannel() = default;
};
KR70_INTERFACE_ID(IDtmChannel, "036D1489-387B-11D4-86E1-00E0987270B9")

struct IDtmOnlineParameter : IDispatch
{
    virtual HRESULT CancelAction(BSTR invokeId, VARIANT_BOOL* result) = 0; // 7
    // 8, 9: the second text is the frame's and is not read by this DTM.
    virtual HRESULT DownloadRequest(BSTR invokeId, BSTR parameters, VARIANT_BOOL* result) = 0;
    virtual HRESULT UploadRequest(BSTR invokeId, BSTR parameters, VARIANT_BOOL* result) = 0;

protected:
    ~IDtmOnlineParameter() = default;
};
KR70_INTERFACE_ID(IDtmOnlineParameter, "036D1483-387B-11D4-86E1-00E0987270B9")

struct IDtmDocumentation : IDispatch
{
    virtual HRESULT GetDocumentation(BSTR functionCall, BSTR* documentation) = 0; // 7

protected:
    ~IDtmDocumentation() = default;
};
KR70_INTERFACE_ID(IDtmDocumentation, "036D147C-387B-11D4-86E1-00E0987270B9")

// Events of the frame's project about other nodes, delivered to the DTM.
struct IFdtEvents : IDispatch
{
    virtual HRESULT OnChildParameterChanged(BSTR systemTag) = 0;                          // 7
    virtual HRESULT OnParameterChanged(BSTR systemTag, BSTR parameters) = 0;              // 8
    virtual HRESULT OnLockDataSet(BSTR systemTag, BSTR lockInformation) = 0;              // 9
    virtual HRESULT OnUnlockDataSet(BSTR systemTag, BSTR lockInformation, VARIANT_BOOL* result) = 0; // 10

protected:
    ~IFdtEvents() = default;
};
KR70_INTERFACE_ID(IFdtEvents, "036D1478-387B-11D4-86E1-00E0987270B9")

// The sink of the asynchronous answers of an IFdtCommunication; passed to
// IFdtCommunication::ConnectRequest. Responses carry the invoke id of their request.
struct IFdtCommunicationEvents : IDispatch
{
    virtual HRESULT OnAbort(BSTR communicationReference) = 0;                 // 7
    virtual HRESULT OnConnectResponse(BSTR invokeId, BSTR response) = 0;      // 8
    virtual HRESULT OnDisconnectResponse(BSTR invokeId, BSTR response) = 0;   // 9
    virtual HRESULT OnTransactionResponse(BSTR invokeId, BSTR response) = 0;  // 10

protected:
    ~IFdtCommunicationEvents() = default;
};
KR70_INTERFACE_ID(IFdtCommunicationEvents, "036D1485-387B-11D4-86E1-00E0987270B9")

struct IFdtCommunicationEvents2 : IDispatch
{
    // 7: the connect response of an FDT 1.2.1 channel, with its version document.
    virtual HRESULT OnConnectResponse2(BSTR invokeId, BSTR version, BSTR response) = 0;

protected:
    ~IFdtCommunicationEvents2() = default;
};
KR70_INTERFACE_ID(IFdtCommunicationEvents2, "7A0AEF6A-A9E7-4673-8F45-01B8AC28F55D")

// The DTM library's primary interface: declared without methods of its own;
// the DTM object does not answer it through QueryInterface.
struct IDTMCore : IDispatch
{
protected:
    ~IDTMCore() = default;
};

// =================================================================================================
// Frame side: implemented by the frame application, called by the DTM
// =================================================================================================

struct IFdtContainer : IDispatch
{
    virtual HRESULT SaveRequest(BSTR systemTag, VARIANT_BOOL* accepted) = 0;   // 7
    virtual HRESULT LockDataSet(BSTR systemTag, VARIANT_BOOL* locked) = 0;     // 8
    virtual HRESULT UnlockDataSet(BSTR systemTag, VARIANT_BOOL* unlocked) = 0; // 9
    // 10: the folder of the frame's FDT XML schemas.
    virtual HRESULT GetXMLSchemaPath(BSTR* path) = 0;

protected:
    ~IFdtContainer() = default;
};
KR70_INTERFACE_ID(IFdtContainer, "036D1487-387B-11D4-86E1-00E0987270B9")

// Events of a DTM to its frame. The invoke-id events name the request they
// finish; the others name the DTM by its system tag.
struct IDtmEvents : IDispatch
{
    virtual HRESULT OnParameterChanged(BSTR systemTag, BSTR parameters) = 0;                  // 7
    virtual HRESULT OnErrorMessage(BSTR systemTag, BSTR message) = 0;                         // 8
    virtual HRESULT OnProgress(BSTR systemTag, BSTR title, LONG percent, VARIANT_BOOL show) = 0; // 9
    virtual HRESULT OnUploadFinished(BSTR invokeId, VARIANT_BOOL success) = 0;                // 10
    virtual HRESULT OnDownloadFinished(BSTR invokeId, VARIANT_BOOL success) = 0;              // 11
    virtual HRESULT OnApplicationClosed(BSTR invokeId) = 0;                                   // 12
    virtual HRESULT OnFunctionChanged(BSTR systemTag) = 0;                                    // 13
    virtual HRESULT OnChannelFunctionChanged(BSTR systemTag, BSTR channelPath) = 0;           // 14 (slot kept)
    virtual HRESULT OnPrint(BSTR systemTag, BSTR functionCall) = 0;                           // 15
    virtual HRESULT OnNavigation(BSTR systemTag, BSTR navigation) = 0;                        // 16 (slot kept)
    virtual HRESULT OnOnlineStateChanged(BSTR systemTag, VARIANT_BOOL online) = 0;            // 17
    virtual HRESULT OnPreparedToRelease(BSTR systemTag) = 0;                                  // 18
    virtual HRESULT OnPreparedToReleaseCommunication(BSTR systemTag) = 0;                     // 19
    virtual HRESULT OnInvokedFunctionFinished(BSTR invokeId, VARIANT_BOOL success) = 0;       // 20
    virtual HRESULT OnScanResponse(BSTR invokeId, BSTR response) = 0;                         // 21

protected:
    ~IDtmEvents() = default;
};
KR70_INTERFACE_ID(IDtmEvents, "F15BA42E-BBF1-42ED-8009-7F664A002CFB")

struct IDtmEvents2 : IDispatch
{
    // 7: an FDT 1.2.1 state-transition document.
    virtual HRESULT OnStateChanged(BSTR systemTag, BSTR stateTransition) = 0;

protected:
    ~IDtmEvents2() = default;
};
KR70_INTERFACE_ID(IDtmEvents2, "494FFD2B-6E58-4E42-80DB-85EBDF6E2CF5")

struct IDtmAuditTrailEvents : IDispatch
{
    virtual HRESULT OnStartTransaction(BSTR systemTag, VARIANT_BOOL* accepted) = 0; // 7
    // 8: one audit-trail event document.
    virtual HRESULT OnAuditTrailEvent(BSTR systemTag, BSTR auditTrailEvent) = 0;
    virtual HRESULT OnEndTransaction(BSTR systemTag, VARIANT_BOOL* accepted) = 0;   // 9

protected:
    ~IDtmAuditTrailEvents() = default;
};
KR70_INTERFACE_ID(IDtmAuditTrailEvents, "036D1479-387B-11D4-86E1-00E0987270B9")

struct IDtmScanResponseEvents : IDispatch
{
    // 7: a scan response that is not a topology-scan document. (Named apart
    // from IDtmEvents::OnScanResponse so that one object can implement both.)
    virtual HRESULT OnScanResult(BSTR invokeId, BSTR response) = 0;

protected:
    ~IDtmScanResponseEvents() = default;
};
KR70_INTERFACE_ID(IDtmScanResponseEvents, "515590B9-5177-474A-9310-708A3E785B2B")

// The frame's explorer view events (queried from the container). Four
// methods of two texts each, named by their position; the DTM calls 1, 3
// and 4. What the two texts mean is up to the frame.
struct IDtmExplorerEvents : IDispatch
{
    virtual HRESULT OnExplorerEvent1(BSTR first, BSTR second) = 0; // 7
    virtual HRESULT OnExplorerEvent2(BSTR first, BSTR second) = 0; // 8 (slot kept)
    virtual HRESULT OnExplorerEvent3(BSTR first, BSTR second) = 0; // 9
    virtual HRESULT OnExplorerEvent4(BSTR first, BSTR second) = 0; // 10

protected:
    ~IDtmExplorerEvents() = default;
};

struct IFdtDialog : IDispatch
{
    // 7: shows a user message document; the answer document names the pressed button.
    virtual HRESULT UserDialog(BSTR systemTag, BSTR userMessage, BSTR* answer) = 0;

protected:
    ~IFdtDialog() = default;
};
KR70_INTERFACE_ID(IFdtDialog, "15C19931-6161-11D4-A0A9-005004011A04")

struct IFdtActiveX : IDispatch
{
    // 7: asks the frame to open the control of a function-call document.
    virtual HRESULT OpenActiveXControlRequest(BSTR systemTag, BSTR functionCall, VARIANT_BOOL* result) = 0;
    // 8: asks the frame to close the control opened under an invoke id.
    virtual HRESULT CloseActiveXControlRequest(BSTR invokeId, VARIANT_BOOL* result) = 0;

protected:
    ~IFdtActiveX() = default;
};
KR70_INTERFACE_ID(IFdtActiveX, "5959F485-2C51-4A55-80A7-DD3C45D8BAF2")

struct IFdtTopology : IDispatch
{
    virtual HRESULT GetParentNodes(BSTR systemTag, BSTR* topology) = 0;                               // 7 (slot kept)
    // 8: a topology document whose DtmSystemTag elements name the children.
    virtual HRESULT GetChildNodes(BSTR systemTag, BSTR channelPath, BSTR* topology) = 0;
    virtual HRESULT CreateChild(BSTR child, BSTR channelPath, BSTR* result) = 0;                      // 9
    virtual HRESULT DeleteChild(BSTR child, BSTR channelPath, VARIANT_BOOL* result) = 0;              // 10
    // 11: the DTM object of another project node; balanced by slot 14.
    virtual HRESULT GetDtmForSystemTag(BSTR systemTag, IUnknown** dtm) = 0;
    virtual HRESULT GetDtmInfoList(BSTR* list) = 0;                                                   // 12 (slot kept)
    virtual HRESULT MoveChild(BSTR child, BSTR fromPath, BSTR toPath, VARIANT_BOOL* result) = 0;      // 13 (slot kept)
    virtual HRESULT ReleaseDtmForSystemTag(BSTR systemTag, VARIANT_BOOL* result) = 0;                 // 14

protected:
    ~IFdtTopology() = default;
};
KR70_INTERFACE_ID(IFdtTopology, "036D147A-387B-11D4-86E1-00E0987270B9")

// A communication channel: the frame's (handed to IDtm::SetCommunication)
// or one of the DTM's own channels. Requests answer at once whether they
// were accepted; the response arrives later at the sink given with the
// connect request, under the same invoke id.
struct IFdtCommunication : IDispatch
{
    virtual HRESULT Abort(BSTR communicationReference) = 0;                                      // 7
    virtual HRESULT ConnectRequest(IFdtCommunicationEvents* sink, BSTR invokeId, BSTR protocolId, BSTR request,
                                   VARIANT_BOOL* accepted) = 0;                                 // 8
    virtual HRESULT DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted) = 0;  // 9
    virtual HRESULT TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted) = 0; // 10
    virtual HRESULT GetSupportedProtocols(BSTR* protocols) = 0;                                  // 11
    virtual HRESULT SequenceBegin(BSTR communicationReference, VARIANT_BOOL* result) = 0;        // 12
    virtual HRESULT SequenceStart(BSTR communicationReference, VARIANT_BOOL* result) = 0;        // 13
    virtual HRESULT SequenceEnd(BSTR communicationReference, VARIANT_BOOL* result) = 0;          // 14

protected:
    ~IFdtCommunication() = default;
};
KR70_INTERFACE_ID(IFdtCommunication, "039ECFC4-9CA8-44E6-944D-B37F288A34D8")

// =================================================================================================
// Channel side: implemented by the DTM's channel objects, called by the frame
// =================================================================================================

struct IFdtChannel : IDispatch
{
    virtual HRESULT GetChannelPath(BSTR* path) = 0; // 7
    // 8, 9: the first text is the frame's and is not read; the second is a protocol id.
    virtual HRESULT GetChannelParameters(BSTR reserved, BSTR protocolId, BSTR* parameters) = 0;
    virtual HRESULT SetChannelParameters(BSTR reserved, BSTR protocolId, BSTR parameters, VARIANT_BOOL* accepted) = 0;

protected:
    ~IFdtChannel() = default;
};
KR70_INTERFACE_ID(IFdtChannel, "036D1488-387B-11D4-86E1-00E0987270B9")

// The collection of a DTM's channels (the channel dictionary). Item takes a
// channel id (VT_BSTR) or a one-based position (VT_I4).
struct IFdtChannelCollection : IDispatch
{
    virtual HRESULT Item(VARIANT key, IFdtChannel** channel) = 0; // 7
    virtual HRESULT Count(LONG* count) = 0;                        // 8

protected:
    ~IFdtChannelCollection() = default;
};

struct IFdtChannelSubTopology : IDispatch
{
    // The first text of each method is the child's system tag.
    virtual HRESULT OnAddChild(BSTR childSystemTag) = 0;                                // 7
    virtual HRESULT OnRemoveChild(BSTR childSystemTag) = 0;                             // 8
    virtual HRESULT ScanRequest(BSTR invokeId, VARIANT_BOOL* result) = 0;               // 9
    virtual HRESULT ValidateAddChild(BSTR childSystemTag, VARIANT_BOOL* allowed) = 0;    // 10
    virtual HRESULT ValidateRemoveChild(BSTR childSystemTag, VARIANT_BOOL* allowed) = 0; // 11

protected:
    ~IFdtChannelSubTopology() = default;
};
KR70_INTERFACE_ID(IFdtChannelSubTopology, "036D1484-387B-11D4-86E1-00E0987270B9")

struct IFdtChannelSubTopology2 : IDispatch
{
    // 7: a device list document in, the device list with the assigned addresses out.
    virtual HRESULT SetChildrenAdresses(BSTR deviceList, BSTR* changedDeviceList) = 0;

protected:
    ~IFdtChannelSubTopology2() = default;
};
KR70_INTERFACE_ID(IFdtChannelSubTopology2, "6359FBF1-D373-4202-90E8-E696C37739D4")

struct IFdtFunctionBlockData : IDispatch
{
    virtual HRESULT SetFunctionBlockData(BSTR data, VARIANT_BOOL* result) = 0; // 7
    // 8: the fail-safe data document.
    virtual HRESULT GetFailSafeData(BSTR request, BSTR* failSafeData) = 0;

protected:
    ~IFdtFunctionBlockData() = default;
};
KR70_INTERFACE_ID(IFdtFunctionBlockData, "036D1475-387B-11D4-86E1-00E0987270B9")

struct IFdtChannelScan : IDispatch
{
    virtual HRESULT ScanRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result) = 0; // 7
    virtual HRESULT CancelAction(BSTR invokeId, VARIANT_BOOL* result) = 0;              // 8

protected:
    ~IFdtChannelScan() = default;
};
KR70_INTERFACE_ID(IFdtChannelScan, "64A4310D-F9EE-411D-B4F9-51D3360DF359")

// =================================================================================================
// Control side: implemented by a DTM's user-interface control, called by the frame
// =================================================================================================

struct IDtmActiveXControl : IDispatch
{
    // 7: the invoke id and function-call document that opened the control, and the DTM object.
    virtual HRESULT Init(BSTR invokeId, BSTR functionCall, IUnknown* dtm, VARIANT_BOOL* result) = 0;
    virtual HRESULT PrepareToRelease(VARIANT_BOOL* result) = 0; // 8

protected:
    ~IDtmActiveXControl() = default;
};
KR70_INTERFACE_ID(IDtmActiveXControl, "036D1486-387B-11D4-86E1-00E0987270B9")

// ---- Smart pointers ---------------------------------------------------------------------------
_COM_SMARTPTR_TYPEDEF(IDtm, uuidof<IDtm>());
_COM_SMARTPTR_TYPEDEF(IDtm2, uuidof<IDtm2>());
_COM_SMARTPTR_TYPEDEF(IDtmActiveXInformation, uuidof<IDtmActiveXInformation>());
_COM_SMARTPTR_TYPEDEF(IDtmInformation, uuidof<IDtmInformation>());
_COM_SMARTPTR_TYPEDEF(IDtmInformation2, uuidof<IDtmInformation2>());
_COM_SMARTPTR_TYPEDEF(IDtmParameter, uuidof<IDtmParameter>());
_COM_SMARTPTR_TYPEDEF(IDtmChannel, uuidof<IDtmChannel>());
_COM_SMARTPTR_TYPEDEF(IDtmOnlineParameter, uuidof<IDtmOnlineParameter>());
_COM_SMARTPTR_TYPEDEF(IDtmDocumentation, uuidof<IDtmDocumentation>());
_COM_SMARTPTR_TYPEDEF(IFdtEvents, uuidof<IFdtEvents>());
_COM_SMARTPTR_TYPEDEF(IFdtCommunicationEvents, uuidof<IFdtCommunicationEvents>());
_COM_SMARTPTR_TYPEDEF(IFdtCommunicationEvents2, uuidof<IFdtCommunicationEvents2>());
_COM_SMARTPTR_TYPEDEF(IDTMCore, uuidof<IDTMCore>());
_COM_SMARTPTR_TYPEDEF(IFdtContainer, uuidof<IFdtContainer>());
_COM_SMARTPTR_TYPEDEF(IDtmEvents, uuidof<IDtmEvents>());
_COM_SMARTPTR_TYPEDEF(IDtmEvents2, uuidof<IDtmEvents2>());
_COM_SMARTPTR_TYPEDEF(IDtmAuditTrailEvents, uuidof<IDtmAuditTrailEvents>());
_COM_SMARTPTR_TYPEDEF(IDtmScanResponseEvents, uuidof<IDtmScanResponseEvents>());
_COM_SMARTPTR_TYPEDEF(IDtmExplorerEvents, uuidof<IDtmExplorerEvents>());
_COM_SMARTPTR_TYPEDEF(IFdtDialog, uuidof<IFdtDialog>());
_COM_SMARTPTR_TYPEDEF(IFdtActiveX, uuidof<IFdtActiveX>());
_COM_SMARTPTR_TYPEDEF(IFdtTopology, uuidof<IFdtTopology>());
_COM_SMARTPTR_TYPEDEF(IFdtCommunication, uuidof<IFdtCommunication>());
_COM_SMARTPTR_TYPEDEF(IFdtChannel, uuidof<IFdtChannel>());
_COM_SMARTPTR_TYPEDEF(IFdtChannelCollection, uuidof<IFdtChannelCollection>());
_COM_SMARTPTR_TYPEDEF(IFdtChannelSubTopology, uuidof<IFdtChannelSubTopology>());
_COM_SMARTPTR_TYPEDEF(IFdtChannelSubTopology2, uuidof<IFdtChannelSubTopology2>());
_COM_SMARTPTR_TYPEDEF(IFdtFunctionBlockData, uuidof<IFdtFunctionBlockData>());
_COM_SMARTPTR_TYPEDEF(IFdtChannelScan, uuidof<IFdtChannelScan>());
_COM_SMARTPTR_TYPEDEF(IDtmActiveXControl, uuidof<IDtmActiveXControl>());
