// CDTMBase: the device-independent half of the DTM's business object, the
// adapter between the FDT interfaces of the DTM object and the DTM's own
// framework. The coclass forwards the FDT methods it does not hand out to
// the CDTMBase method of the same name with a leading underscore, but for
// IDtm's function operations, which it forwards to the function list
// (CDtmFunctionList). The interfaces that a part of this object serves whole
// the coclass hands out in its interface map (Part<I>):
//   IPersistStreamInit      CDtmPersistence        the data set
//   IDTMBaseServices        CDtmBaseServices       what the controls ask
//   IFdtEvents              CFrameEventSink        the frame's notifications
//   IDtmParameter           CDtmParameters         the parameter document
//   IDtmChannel             CDtmChannels           the channels
//   IDtmActiveXInformation  CDtmActiveXInformation the functions' controls
//   IDtmInformation2        CDeviceIdentification  the device identification
// Each part takes what it uses through its constructor and states its own
// answers; a part's operation without a relation answers its interface's
// failure. What depends
// on the device it asks of the device-specific object (IDeviceSpecificDtm),
// which hands itself to the adapter at construction and outlives it.
//
// Every underscore method answers in the FDT way: a level-5 trace entry first
// (source = the DTM tag), E_POINTER for a null out-pointer, the failure answer
// (VARIANT_FALSE, an empty text) prepared before any work, the state
// machine's condition test (a refusal is framework error 525), the work, the
// state change, and one catch chain that logs every failure at level 1 and
// answers S_OK with the prepared value. The parts state their own answers.
//
// Interface arguments marked "counted" (the container of _Environment and
// _Environment2, the communication of _SetCommunication) arrive with one
// reference added by the caller;
// the method releases it on every path, the E_POINTER path included. Every
// other interface argument is borrowed.
//
// The delegate CDTMBaseImpl, a part this object owns from Initialize to
// Terminate, holds the frame relation and what lives only with it (the
// channel dictionary). The parts of the frame relation this
// object owns from its construction to its destruction: the frame's
// interfaces (CFrameInterfaces), the DTM's status with its state machine
// (CFrameStatus), the signals to the frame (CFrameSignals), the requests to
// the frame's container (CFrameContainer), the controls (CUIManager), the
// data set (CPersistenceManager), the DTM's documents with its parameter
// document (CDtmDocuments) and the online-state observer
// (COnlineStateObserver). The constructor is their composition root: it
// wires them with each other once (WireFrameRelationParts). The delegate
// registers into the first, attaches the next three, opens the next three
// and attaches the observer while it lives, handing each what exists only
// from its Initialize on (the device-specific object, the decoupler window). Whether the relation is on
// is each part's own state. This object hands out their contracts
// (Notification, Container, Status, FrameInterfaces, Controls, DataSet,
// DataSetPersistence, Documents) and implements none of them itself.
//
// Life cycle (Lives on: the frame's thread, the single-threaded apartment
// that created the DTM object; CDTMBase takes no lock of its own):
//   construction     members empty, the parts wired with each other
//   Initialize       keeps the self reference (the DTM object keeps itself
//                    alive), creates the hidden decoupler window on the
//                    calling thread, has the logger configured, creates and
//                    initializes the delegate, sets the language "1033";
//                    once in the object's life (a second call is refused)
//   FDT calls        Up -> NewCreated/ExistingCreated -> ... (IDtm)
//   _PrepareToRelease  Zombie, posts the release message 0x8063
//   AsynchronousReleaseDTM  (from the frame's message loop) prepared-to-
//                    release to the frame, Terminate, self reference dropped
//   final release    Terminate again (trace only), destructor
// Without a delegate (before Initialize, after Terminate) the signals do
// nothing, the container requests answer their refusal, the frame-interface
// getters null, the child topology and the status throw CBaseException 528
// "Class is not initialized"; so do the accessors. A control or a
// frame that still calls in so gets the failure answer of the method (the
// catch chains turn the 528 into it). The object must be destroyed on the
// thread that initialized it: a decoupler window that never received the
// release message is destroyed there by the destructor.
//
// Rule for the references handed out: the contracts live as long as this
// object and may be kept by a holder that outlives the delegate (the device
// model, through its environment, the communication provider and the DTM
// core's parts): a control or a frame that still reaches those holders after
// Terminate gets the refusals, never a deleted relation. What the contracts
// and the member accessors hand out (a document, an interface, a manager) is
// for the call at hand and never kept.
//
// Other threads (the DTM worker, the communication provider's thread, the
// shutdown thread, the UI manager's thread) use only the contracts handed
// out; the delegate guards what they share. The delegate pointer itself is
// written on the frame's thread only (Initialize, Terminate), while no other
// thread of this object runs.
//
// Texts: the object has a language table of its own (Texts). The COM class
// makes it the calling thread's table for each call (a Threading::
// CThreadContextScope over Texts()), and the threads the object starts take
// it over, so that a language switch of this object changes no other
// object's texts; the decoupler's messages run in it too.
#pragma once

#include "Dtm/Adapter/DeviceIdentification.h"
#include "Dtm/Adapter/DtmActiveXInformation.h"
#include "Dtm/Adapter/DtmBaseServices.h"
#include "Dtm/Adapter/DtmChannels.h"
#include "Dtm/Adapter/DtmFunctionList.h"
#include "Dtm/Adapter/DtmParameters.h"
#include "Dtm/Adapter/DtmPersistence.h"
#include "Dtm/Adapter/FrameEventSink.h"
#include "Dtm/Adapter/OutgoingDocuments.h"
#include "Dtm/DeviceModel/DeviceModelEnvironment.h"
#include "Dtm/Frame/IContainerServices.h"
#include "Dtm/Functions/IDeviceSpecificDtm.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Dtm/Frame/ILogSource.h"
#include "Dtm/Frame/IFdtInterfaceAccess.h"
#include "Dtm/Frame/OnlineStateObserver.h"
#include "Dtm/FrameRelation/FrameContainer.h"
#include "Dtm/FrameRelation/FrameInterfaces.h"
#include "Dtm/FrameRelation/FrameSignals.h"
#include "Dtm/FrameRelation/FrameStatus.h"
#include "Dtm/FrameRelation/DtmDocuments.h"
#include "Dtm/Core/PersistenceManager.h"
#include "Dtm/UIManager/UIManager.h"
#include "Framework/IDTMNotification.h"
#include "Framework/MessageDecoupler.h"
#include "Framework/Threading/ThreadContext.h"
#include "Platform/ComDef.h"
#include "Platform/Fdt.h"
#include "Platform/ObjIdl.h"
#include "Platform/WinTypes.h"

#include <memory>
#include <type_traits>

class CDTMBaseImpl;

class CDTMBase : public ILogSource, public IDecoupledMessages
{
public:
    // ---- ILogSource (its Trace writes the level-5 entry every FDT method writes first) ----
    // The DTM tag as the source of log entries ("" when it cannot be had). Never throws.
    _bstr_t LogSource() noexcept override;
    // Members null; `device` is kept, not asked anything yet.
    explicit CDTMBase(IDeviceSpecificDtm& device);
    // Writes a level-5 entry without source; releases a self reference still
    // held; destroys a decoupler window that never received the release
    // message (without the release call). Deletes no delegate: Terminate did.
    // The device-specific object may be gone already: it is not asked.
    ~CDTMBase() override;

    CDTMBase(const CDTMBase&) = delete;
    CDTMBase& operator=(const CDTMBase&) = delete;

    // ---- Life cycle ----

    // module: the DTM library (null: no self-registration of the satellite
    // libraries); selfReference: the DTM object itself, kept until
    // AsynchronousReleaseDTM. True when the delegate was created and
    // initialized; a failure of the language set-up after that is only logged.
    // Runs once in the object's life: a second call (also after Terminate)
    // is refused (false, logged at level 1) and changes nothing.
    bool Initialize(HMODULE module, IUnknownPtr selfReference);
    // The device-specific object's threads end (EndThreads), then the
    // delegate is terminated and deleted; a second call only ends no thread
    // and writes its trace.
    void Terminate();
    // The object's language table as a thread context: from construction to destruction.
    const Threading::ThreadContextPtr& Texts() const noexcept { return m_texts; }

    // ---- Accessors (the delegate's members; 528 without delegate) ----
    CUIManager* GetUIManager();
    CPersistenceManager* GetPersistenceManager();
    // What the device model is handed: the parts (528 without delegate).
    CDeviceModelEnvironment DeviceModelEnvironment();
    // True while the delegate exists (Initialize to Terminate; frame's thread).
    bool HasDelegate() const { return m_pImpl != nullptr; }

    // The DTM information document: the delegate's cached text, else the
    // device-specific object's ready text, else a document built and filled
    // by it; the result is cached. Failures pass to the caller.
    _bstr_t GetInformationXML();

    // ---- IDtmInformation (DTMBase.cpp) ----
    HRESULT _GetInformation(BSTR* information);

    // ---- IDtm / IDtm2 set-up (DTMBaseSetup.cpp) ----
    HRESULT _Environment(BSTR systemTag, IFdtContainer* container /* counted */, VARIANT_BOOL* result);
    // An empty version text means FDT 1.2.1; one that is no XML document is
    // refused (FALSE, logged, nothing stored).
    HRESULT _Environment2(BSTR systemTag, IFdtContainer* container /* counted */, BSTR fdtVersion,
                          VARIANT_BOOL* result);
    HRESULT _InitNew(BSTR deviceType, VARIANT_BOOL* result);
    HRESULT _Config(BSTR userInformation, VARIANT_BOOL* result);
    HRESULT _SetCommunication(IFdtCommunication* communication /* counted */, VARIANT_BOOL* result);

    // ---- IDtm release (DTMBaseRelease.cpp) ----
    HRESULT _PrepareToReleaseCommunication(VARIANT_BOOL* result);
    HRESULT _ReleaseCommunication(VARIANT_BOOL* result);
    HRESULT _PrepareToDelete(VARIANT_BOOL* result);
    HRESULT _PrepareToRelease(VARIANT_BOOL* result);

    // ---- IDtm::SetLanguage, IDtm2::SetSystemGuiLabel (DTMBaseEvents.cpp) ----
    HRESULT _SetLanguage(LONG languageId, VARIANT_BOOL* result);
    HRESULT _SetSystemGuiLabel(BSTR label, VARIANT_BOOL* result);

    // ---- The parts: from construction to destruction ----
    // The part that serves the FDT interface I whole (see the class comment);
    // an interface no part serves does not compile.
    template <class I>
    auto& Part() noexcept
    {
        if constexpr (std::is_same_v<I, IPersistStreamInit>)
            return m_persistence;
        else if constexpr (std::is_same_v<I, IDTMBaseServices>)
            return m_baseServices;
        else if constexpr (std::is_same_v<I, IFdtEvents>)
            return m_frameEvents;
        else if constexpr (std::is_same_v<I, IDtmParameter>)
            return m_parameters;
        else if constexpr (std::is_same_v<I, IDtmChannel>)
            return m_channels;
        else if constexpr (std::is_same_v<I, IDtmActiveXInformation>)
            return m_activeXInformation;
        else
        {
            static_assert(std::is_same_v<I, IDtmInformation2>, "no part of the DTM object serves this interface");
            return m_identification;
        }
    }
    // IDtm's function operations (GetFunctions, InvokeFunctionRequest,
    // PrivateDialogEnabled).
    CDtmFunctionList& FunctionList() noexcept { return m_functionList; }

    // ---- The frame relation's contracts: parts from construction to destruction ----
    // Each answers as a DTM without frame relation while there is no
    // delegate; a holder may keep them for this object's life. Never throw.
    // The signals to the frame: without a delegate they reach no frame.
    IDTMNotification& Notification() noexcept { return m_signals; }
    // The requests to the frame's container: without a delegate they answer
    // their refusal.
    IContainerServices& Container() noexcept { return m_container; }
    // The DTM's status: without a delegate it throws 528.
    IDTMStatus& Status() noexcept { return m_status; }
    // The status with the relation's state (IFrameRelationState), its state
    // machine and its version extender.
    CFrameStatus& FrameStatus() noexcept { return m_status; }
    // The frame's interfaces: null while the delegate registered none
    // (before Environment, after Terminate).
    IFdtInterfaceAccess& FrameInterfaces() noexcept { return m_frameInterfaces; }
    // The queued notifications to the open controls (the UI manager):
    // without a delegate no control is open and nothing is queued.
    IControlNotification& Controls() noexcept { return m_uiManager; }
    // The data set's lock and its persistence (the persistence manager): 528
    // without delegate.
    IDataSetLock& DataSet() noexcept { return m_persistenceManager; }
    IDataSetPersistence& DataSetPersistence() noexcept { return m_persistenceManager; }
    // The DTM's documents: 528 without delegate.
    IDtmDocuments& Documents() noexcept { return m_documents; }

    // ---- IDecoupledMessages (the decoupler window, frame thread) ----
    // Only 0x8064: wParam owns a heap _bstr_t with a control's invoke id; it
    // is freed here and the frame is asked (not decoupled) to close that control.
    void OnDecoupledMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Prepared-to-release to the frame, Terminate, then the self reference is
    // released, which may destroy this object: nothing may follow the call.
    void AsynchronousReleaseDTM() override;
    // Only 0x8064: the heap _bstr_t is freed, the frame is not asked. The
    // window goes with the release (the frame was asked to close every
    // control when it began; in Zombie no close request may reach it) or
    // with this object's destruction.
    void OnDiscardedMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // The delegate; throws CBaseException 528 "Class is not initialized" at
    // `method` while there is none (before Initialize, after Terminate).
    CDTMBaseImpl& Delegate(const WCHAR* method);

private:
    // The device-specific side (not owned).
    IDeviceSpecificDtm& m_device;
    Threading::ThreadContextPtr m_texts;
    // Declared before the delegate: they go after it.
    // The frame's interfaces, registered by the delegate while it lives.
    CFrameInterfaces m_frameInterfaces;
    // The signals to the frame, attached to the delegate while it lives.
    CFrameSignals m_signals{m_frameInterfaces};
    // The DTM's status, attached to the delegate while it lives.
    CFrameStatus m_status{m_signals};
    // The requests to the frame's container, attached to the delegate while it lives.
    CFrameContainer m_container{m_frameInterfaces};
    // The validation of every document handed to the frame.
    COutgoingDocuments m_outgoing{m_status};
    // The controls, the data set and the DTM's documents, wired and opened
    // by the delegate, ended when it goes.
    CUIManager m_uiManager;
    CPersistenceManager m_persistenceManager;
    CDtmDocuments m_documents;
    // Tells the frame and the controls of the connection state while the
    // delegate attaches it.
    COnlineStateObserver m_onlineState;
    // The parts (see Part and FunctionList).
    CDtmPersistence m_persistence{*this, m_texts, m_device, m_status, m_documents,
                                  [this]() -> CPersistenceManager& { return *GetPersistenceManager(); }};
    CDtmBaseServices m_baseServices{*this,
                                    m_texts,
                                    m_device,
                                    m_status,
                                    m_documents,
                                    m_persistenceManager,
                                    [this]() -> CUIManager& { return *GetUIManager(); }};
    CFrameEventSink m_frameEvents{*this, m_texts, m_device,
                                  [this]() -> CPersistenceManager& { return *GetPersistenceManager(); }};
    // (These three are made by the constructor: they reach into the delegate.)
    CDtmChannels m_channels;
    CDtmParameters m_parameters;
    CDtmActiveXInformation m_activeXInformation{*this, m_texts, m_status, m_documents};
    CDeviceIdentification m_identification;
    CDtmFunctionList m_functionList{*this, m_status, m_documents, m_outgoing};
    std::unique_ptr<CDTMBaseImpl> m_pImpl;
    IUnknownPtr m_selfReference;
    // Deletes itself after its window's last message; null from then on.
    CMessageDecoupler* m_pDecoupler = nullptr;
    // Set by the destructor: the decoupler's final message must not release again.
    bool m_inDestruction = false;
    // Set by the first Initialize (frame's thread).
    bool m_initializeCalled = false;
};
