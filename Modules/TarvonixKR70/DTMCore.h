// The DTM object: the COM class that a frame creates for each device
// instance of its project, and that the parameterization controls call.
//
// CDTMCore is only the COM shell around the business object CDTMCoreImpl,
// which it holds by value: every interface method forwards its arguments
// unchanged to one handler of the business object and returns that
// handler's HRESULT, with the object's language table as the calling thread's
// for the length of the call (CDTMBase::Texts). The interfaces that a part of
// the business object implements as a whole (IDtmOnlineParameter,
// IDtmDocumentation, IParameterAccess, IUserInteraction, IMethodInteraction)
// are that part, handed out by the interface map in its place
// (COM_INTERFACE_ENTRY_PART, Platform/ComPartImpl.h): their reference count,
// QueryInterface and identity are this object's, and each of the part's
// operations makes the language table the calling thread's itself. An interface argument that the handler keeps or
// releases (the container, the communication channel, a control) is handed
// over as a counted reference: one reference is added here and the handler
// releases it on every path.
//
// QueryInterface answers exactly these interfaces, in this order, the first
// one also for IUnknown: IDtm, IDtm2, IDtmActiveXInformation,
// IDTMBaseServices, IDtmInformation, IDtmParameter, IFdtEvents,
// IPersistStreamInit, IDtmChannel, IDtmOnlineParameter, IDtmDocumentation,
// IFdtCommunicationEvents, IParameterAccess, IUserInteraction,
// IMethodInteraction, IDtmInformation2. IDispatch and IDTMCore are refused:
// a late-bound client asks for one of the dual interfaces above.
//
// Life: the class factory creates the object plain or aggregated. Its final
// construction initializes the business object with the library's module
// handle and a counted reference to the object itself (its IDtm, which in an
// aggregate is the outer object's), which the business object keeps until
// the asynchronous release that follows IDtm::PrepareToRelease; a false
// initialization makes the creation fail with E_FAIL. The final release
// terminates the business object and destroys it while the COM object is
// still whole (see FinalRelease); the module is unlocked after that.
//
// Lives on: the frame's single-threaded apartment (threading model
// "Apartment"); every method runs on the frame's thread, the reference
// count is not interlocked.
#pragma once

#include "Dtm/CoreImpl/DTMCoreIds.h"
#include "TarvonixKR70/Resources.h"

#include "Dtm/CoreImpl/DTMCoreImpl.h"

#include "Platform/AtlCom.h"
#include "Platform/ComPartImpl.h"
#include "Platform/Fdt.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/ObjIdl.h"

#include <optional>

class KR70_MODULE_LOCAL CDTMCore : public CComObjectRootEx<CComSingleThreadModel>,
                                   public CComCoClass<CDTMCore, &CLSID_DTMCore>,
                                   public IDispatchImpl<IDTMCore, &uuidof<IDTMCore>(), &LIBID_TarvonixKR70Lib>,
                                   public IDispatchImpl<IDtm>,
                                   public IDispatchImpl<IDtmActiveXInformation>,
                                   public IDispatchImpl<IDTMBaseServices>,
                                   public IDispatchImpl<IDtmInformation>,
                                   public IDispatchImpl<IDtmParameter>,
                                   public IDispatchImpl<IFdtEvents>,
                                   public IDispatchImpl<IDtmChannel>,
                                   public IDispatchImpl<IFdtCommunicationEvents>,
                                   public IDispatchImpl<IDtm2>,
                                   public IDispatchImpl<IDtmInformation2>,
                                   public IPersistStreamInit
{
public:
    CDTMCore();
    CDTMCore(const CDTMCore&) = delete;
    CDTMCore& operator=(const CDTMCore&) = delete;

    DECLARE_REGISTRY_SCRIPT(IDR_DTMCORE)

    BEGIN_COM_MAP(CDTMCore)
    COM_INTERFACE_ENTRY(IDtm)
    COM_INTERFACE_ENTRY(IDtm2)
    COM_INTERFACE_ENTRY(IDtmActiveXInformation)
    COM_INTERFACE_ENTRY(IDTMBaseServices)
    COM_INTERFACE_ENTRY(IDtmInformation)
    COM_INTERFACE_ENTRY(IDtmParameter)
    COM_INTERFACE_ENTRY(IFdtEvents)
    COM_INTERFACE_ENTRY(IPersistStreamInit)
    COM_INTERFACE_ENTRY(IDtmChannel)
    COM_INTERFACE_ENTRY_PART(IDtmOnlineParameter, m_core->OnlineParameter())
    COM_INTERFACE_ENTRY_PART(IDtmDocumentation, m_core->Documentation())
    COM_INTERFACE_ENTRY(IFdtCommunicationEvents)
    COM_INTERFACE_ENTRY_PART(IParameterAccess, m_core->ParameterAccess())
    COM_INTERFACE_ENTRY_PART(IUserInteraction, m_core->UserInteraction())
    COM_INTERFACE_ENTRY_PART(IMethodInteraction, m_core->MethodInteraction())
    COM_INTERFACE_ENTRY(IDtmInformation2)
    END_COM_MAP()

    // Run by the creator right after construction and by the destruction
    // (see the class comment). FinalConstruct: S_OK, E_FAIL when the business
    // object's initialization fails; a failing self query other than
    // E_NOINTERFACE is raised as a COM error (the creator answers E_FAIL).
    HRESULT FinalConstruct();
    // Terminates the business object, then destroys it. It is destroyed here,
    // not with the members, because it may still hold its self reference
    // (when the creation failed, or when the object is destroyed without its
    // asynchronous release): releasing that reference must reach the whole
    // COM object (whose count is parked while it is destroyed), not a half
    // destroyed one.
    void FinalRelease();

    // The one operation that the class declares for its own interface
    // IDTMCore. IDTMCore is not answered by QueryInterface, so nothing can
    // call it; it answers S_OK and has no effect.
    HRESULT CoreOperation(LONG first, BSTR second, VARIANT* third);

    // ---- IDtm ----
    HRESULT Environment(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result) override;
    HRESULT InitNew(BSTR deviceType, VARIANT_BOOL* result) override;
    HRESULT Config(BSTR userInformation, VARIANT_BOOL* result) override;
    HRESULT SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result) override;
    HRESULT PrepareToRelease(VARIANT_BOOL* result) override;
    HRESULT PrepareToReleaseCommunication(VARIANT_BOOL* result) override;
    HRESULT ReleaseCommunication(VARIANT_BOOL* result) override;
    HRESULT PrepareToDelete(VARIANT_BOOL* result) override;
    HRESULT SetLanguage(LONG languageId, VARIANT_BOOL* result) override;
    HRESULT GetFunctions(BSTR operationPhase, BSTR* functions) override;
    HRESULT InvokeFunctionRequest(BSTR invokeId, BSTR functionCall, VARIANT_BOOL* result) override;
    HRESULT PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result) override;

    // ---- IDtm2 ----
    HRESULT Environment2(BSTR systemTag, IFdtContainer* container, BSTR fdtVersion, VARIANT_BOOL* result) override;
    HRESULT SetSystemGuiLabel(BSTR label, VARIANT_BOOL* result) override;

    // ---- IDtmActiveXInformation ----
    HRESULT GetActiveXGuid(BSTR functionCall, BSTR* classId) override;
    HRESULT GetActiveXProgId(BSTR functionCall, BSTR* progId) override;

    // ---- IDTMBaseServices ----
    HRESULT _CloseRequest(BSTR invokeId) override;
    HRESULT _GetText(BSTR key, BSTR* text) override;
    HRESULT _LockDataSet(VARIANT_BOOL* locked) override;
    HRESULT _UnlockDataSet(VARIANT_BOOL* unlocked) override;
    HRESULT _GetVersionInfo(BSTR* version) override;
    HRESULT _GetDTMInfo(BSTR* dtmInfo) override;
    HRESULT _GetItem(BSTR name, VARIANT* value) override;
    HRESULT _SetItem(BSTR name, VARIANT value, VARIANT_BOOL* done) override;
    HRESULT _RegisterActiveXControl(BSTR progId, BSTR invokeId, IUnknown* control, VARIANT_BOOL lockDataSet,
                                    VARIANT_BOOL* registered) override;
    HRESULT _UnregisterActiveXControl(BSTR invokeId, VARIANT_BOOL unlockDataSet, VARIANT_BOOL* unregistered) override;

    // ---- IDtmInformation ----
    HRESULT GetInformation(BSTR* information) override;

    // ---- IDtmInformation2 ----
    HRESULT GetDeviceIdentificationInformation(BSTR deviceType, BSTR protocolId, BSTR* information) override;

    // ---- IDtmParameter ----
    HRESULT GetParameters(BSTR selection, BSTR* parameters) override;
    HRESULT SetParameters(BSTR selection, BSTR parameters, VARIANT_BOOL* accepted) override;

    // ---- IFdtEvents ----
    HRESULT OnChildParameterChanged(BSTR systemTag) override;
    HRESULT OnParameterChanged(BSTR systemTag, BSTR parameters) override;
    HRESULT OnLockDataSet(BSTR systemTag, BSTR lockInformation) override;
    HRESULT OnUnlockDataSet(BSTR systemTag, BSTR lockInformation, VARIANT_BOOL* result) override;

    // ---- IPersistStreamInit ----
    HRESULT GetClassID(CLSID* classId) override;
    HRESULT IsDirty() override;
    HRESULT Load(IStream* stream) override;
    HRESULT Save(IStream* stream, BOOL clearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;
    HRESULT InitNew() override;

    // ---- IDtmChannel ----
    HRESULT GetChannels(IFdtChannelCollection** channels) override;

    // ---- IFdtCommunicationEvents: the DTM object is never a communication
    // sink itself (its communication provider has its own); S_OK, no effect.
    HRESULT OnAbort(BSTR communicationReference) override;
    HRESULT OnConnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnDisconnectResponse(BSTR invokeId, BSTR response) override;
    HRESULT OnTransactionResponse(BSTR invokeId, BSTR response) override;

private:
    // The business object, held by value; present from construction until
    // the end of FinalRelease.
    std::optional<CDTMCoreImpl> m_core;
};
