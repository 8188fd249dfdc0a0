// The DTM object: the COM class that a frame creates for each device
// instance of its project, and that the parameterization controls call.
//
// CDTMCore is only the COM shell around the business object CDTMCoreImpl,
// which it holds by value: every interface method forwards its arguments
// unchanged to one handler of the business object's adapter (CDTMBase,
// CDTMCoreImpl::Adapter) and returns that
// handler's HRESULT, with the object's language table as the calling thread's
// for the length of the call (CDTMBase::Texts); the methods only name their
// handler, the forwarding itself is one template (Forward); IDtm's function
// operations go the same way to the adapter's function list
// (CDTMBase::FunctionList). The interfaces that a part of
// the business object implements as a whole (IDtmOnlineParameter,
// IDtmDocumentation, IParameterAccess, IUserInteraction, IMethodInteraction,
// and the adapter's parts, CDTMBase::Part: IPersistStreamInit,
// IDTMBaseServices, IFdtEvents, IDtmParameter, IDtmChannel,
// IDtmActiveXInformation and IDtmInformation2)
// are that part, handed out by the interface map in its place
// (COM_INTERFACE_ENTRY_PART, Platform/ComPartImpl.h): their reference count,
// QueryInterface and identity are this object's, and each of the part's
// operations makes the language table the calling thread's itself. An interface argument that the handler keeps or
// releases (the container, the communication channel) is handed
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

#include "Framework/Threading/ThreadContext.h"
#include "Platform/AtlCom.h"
#include "Platform/ComPartImpl.h"
#include "Platform/Fdt.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/ObjIdl.h"

#include <optional>
#include <type_traits>

class KR70_MODULE_LOCAL CDTMCore : public CComObjectRootEx<CComSingleThreadModel>,
                                   public CComCoClass<CDTMCore, &CLSID_DTMCore>,
                                   public IDispatchImpl<IDTMCore, &uuidof<IDTMCore>(), &LIBID_TarvonixKR70Lib>,
                                   public IDispatchImpl<IDtm>,
                                   public IDispatchImpl<IDtmInformation>,
                                   public IDispatchImpl<IFdtCommunicationEvents>,
                                   public IDispatchImpl<IDtm2>
{
public:
    CDTMCore();
    CDTMCore(const CDTMCore&) = delete;
    CDTMCore& operator=(const CDTMCore&) = delete;

    DECLARE_REGISTRY_SCRIPT(IDR_DTMCORE)

    BEGIN_COM_MAP(CDTMCore)
    COM_INTERFACE_ENTRY(IDtm)
    COM_INTERFACE_ENTRY(IDtm2)
    COM_INTERFACE_ENTRY_PART(IDtmActiveXInformation, m_core->Adapter().Part<IDtmActiveXInformation>())
    COM_INTERFACE_ENTRY_PART(IDTMBaseServices, m_core->Adapter().Part<IDTMBaseServices>())
    COM_INTERFACE_ENTRY(IDtmInformation)
    COM_INTERFACE_ENTRY_PART(IDtmParameter, m_core->Adapter().Part<IDtmParameter>())
    COM_INTERFACE_ENTRY_PART(IFdtEvents, m_core->Adapter().Part<IFdtEvents>())
    COM_INTERFACE_ENTRY_PART(IPersistStreamInit, m_core->Adapter().Part<IPersistStreamInit>())
    COM_INTERFACE_ENTRY_PART(IDtmChannel, m_core->Adapter().Part<IDtmChannel>())
    COM_INTERFACE_ENTRY_PART(IDtmOnlineParameter, m_core->OnlineParameter())
    COM_INTERFACE_ENTRY_PART(IDtmDocumentation, m_core->Documentation())
    COM_INTERFACE_ENTRY(IFdtCommunicationEvents)
    COM_INTERFACE_ENTRY_PART(IParameterAccess, m_core->ParameterAccess())
    COM_INTERFACE_ENTRY_PART(IUserInteraction, m_core->UserInteraction())
    COM_INTERFACE_ENTRY_PART(IMethodInteraction, m_core->MethodInteraction())
    COM_INTERFACE_ENTRY_PART(IDtmInformation2, m_core->Adapter().Part<IDtmInformation2>())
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
    HRESULT Environment(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result) override
    {
        return Forward(&CDTMBase::_Environment, systemTag, Counted(container), result);
    }
    HRESULT InitNew(BSTR deviceType, VARIANT_BOOL* result) override
    {
        return Forward(&CDTMBase::_InitNew, deviceType, result);
    }
    HRESULT Config(BSTR userInformation, VARIANT_BOOL* result) override
    {
        return Forward(&CDTMBase::_Config, userInformation, result);
    }
    HRESULT SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result) override
    {
        return Forward(&CDTMBase::_SetCommunication, Counted(communication), result);
    }
    HRESULT PrepareToRelease(VARIANT_BOOL* result) override { return Forward(&CDTMBase::_PrepareToRelease, result); }
    HRESULT PrepareToReleaseCommunication(VARIANT_BOOL* result) override
    {
        return Forward(&CDTMBase::_PrepareToReleaseCommunication, result);
    }
    HRESULT ReleaseCommunication(VARIANT_BOOL* result) override
    {
        return Forward(&CDTMBase::_ReleaseCommunication, result);
    }
    HRESULT PrepareToDelete(VARIANT_BOOL* result) override { return Forward(&CDTMBase::_PrepareToDelete, result); }
    HRESULT SetLanguage(LONG languageId, VARIANT_BOOL* result) override
    {
        return Forward(&CDTMBase::_SetLanguage, languageId, result);
    }
    HRESULT GetFunctions(BSTR operationPhase, BSTR* functions) override
    {
        return Forward(&CDtmFunctionList::GetFunctions, operationPhase, functions);
    }
    HRESULT InvokeFunctionRequest(BSTR invokeId, BSTR functionCall, VARIANT_BOOL* result) override
    {
        return Forward(&CDtmFunctionList::InvokeFunctionRequest, invokeId, functionCall, result);
    }
    HRESULT PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result) override
    {
        return Forward(&CDtmFunctionList::PrivateDialogEnabled, enabled, result);
    }

    // ---- IDtm2 ----
    HRESULT Environment2(BSTR systemTag, IFdtContainer* container, BSTR fdtVersion, VARIANT_BOOL* result) override
    {
        return Forward(&CDTMBase::_Environment2, systemTag, Counted(container), fdtVersion, result);
    }
    HRESULT SetSystemGuiLabel(BSTR label, VARIANT_BOOL* result) override
    {
        return Forward(&CDTMBase::_SetSystemGuiLabel, label, result);
    }

    // ---- IDtmInformation ----
    HRESULT GetInformation(BSTR* information) override { return Forward(&CDTMBase::_GetInformation, information); }

    // ---- IFdtCommunicationEvents: the DTM object is never a communication
    // sink itself (its communication provider has its own); S_OK, no effect.
    HRESULT OnAbort(BSTR) override { return S_OK; }
    HRESULT OnConnectResponse(BSTR, BSTR) override { return S_OK; }
    HRESULT OnDisconnectResponse(BSTR, BSTR) override { return S_OK; }
    HRESULT OnTransactionResponse(BSTR, BSTR) override { return S_OK; }

private:
    // The one body of the forwarding methods above: the object's language
    // table is the calling thread's for the length of the call, the handler
    // of the business object (the adapter's, or its function list's) gets the
    // arguments and its HRESULT is the answer. Nothing escapes to the caller
    // (E_UNEXPECTED; the handlers catch their own failures).
    template <class Handler, class... Parameters>
    HRESULT Forward(HRESULT (Handler::*handler)(Parameters...), Parameters... arguments) noexcept
    {
        try
        {
            CDTMBase& adapter = m_core->Adapter();
            const Threading::CThreadContextScope scope(adapter.Texts());
            if constexpr (std::is_same_v<Handler, CDtmFunctionList>)
                return (adapter.FunctionList().*handler)(arguments...);
            else
                return (adapter.*handler)(arguments...);
        }
        catch (...)
        {
            return E_UNEXPECTED;
        }
    }
    // A counted reference for a handler that releases its interface argument:
    // one reference is added here, the handler releases it on every path.
    template <class I>
    static I* Counted(I* pointer) noexcept
    {
        if (pointer != nullptr)
            pointer->AddRef();
        return pointer;
    }

    // The business object, held by value; present from construction until
    // the end of FinalRelease.
    std::optional<CDTMCoreImpl> m_core;
};
