// The DTM's relation to its frame application and the owner of the framework
// objects of one DTM instance. The DTM object (CDTMBase) creates one during
// its initialization, as a part it owns, and passes the FDT calls that
// concern the frame to it. It implements the DTM's status (IDTMStatus,
// DTMBaseImplStatus.cpp; without a relation the DTM object hands out the
// refusing CDetachedFrameRelation instead) and serves three parts of the DTM
// object that live as long as the DTM object:
//
//   CFrameInterfaces   the frame's interfaces for any  registered and revoked here
//                      thread (IFdtInterfaceAccess)    (SetContainer, Terminate)
//   CFrameSignals      signals to the frame            attached to this relation's
//                      (IDTMNotification)              status, function list and UI
//                                                      manager from construction to
//                                                      destruction
//   CFrameContainer    requests to the frame's         attached to this relation's
//                      container (IContainerServices)  status, message decoupler and
//                                                      channel dictionary from
//                                                      construction to destruction
//
// Life cycle, driven by the DTM object on the frame's thread: construct ->
// Initialize (counts the instance, self-registers the framework's satellite
// libraries when the channel-dictionary class is missing, creates the channel
// dictionary, wires the members, starts the UI manager's notification thread,
// selects the FDT 1.2 extender) -> SetSystemTag/SetContainer (environment),
// SetFdtVersion (FDT 1.2.1 frames), SetCommunication ... -> Terminate ->
// delete. The UI manager is closed by the DTM object (PrepareToRelease)
// before Terminate.
//
// The frame's interfaces are never held as pointers: each lives in the
// process's global interface table under a cookie (0 = not available), so
// that every thread can fetch a proxy for its own apartment.
//
// Process-wide values shared by all instances: the number of initialized
// instances (the loader's schema cache and the language table of the
// terminating object are emptied only when the last initialized instance
// terminates, the schema cache set aside for the next instance of the same,
// unchanged schema folder: XMLLoaderImpl.h; an instance initialized after the
// count reached 0 but before the set-aside keeps both; an instance that never
// counted itself never lowers the count;
// the compiled schemas and the language files' texts behind them stay built
// for the process until the library unloads) and the number of other DTMs handed
// out by GetDTMForSystemTag and not released (kept by the container
// services, checked by Terminate). Both are atomic.
//
// Lives on: the frame's thread for every operation except the
// IFdtInterfaceAccess getters, the IDTMStatus readers and setters and the
// signals, which any thread may call (the DTM worker, the communication
// provider's thread, the shutdown and progress-ticker threads, the UI
// manager's thread). The cookies and the status values are atomics; the
// texts (system tag, GUI label, language id, information XML cache) are
// guarded by one small lock, never held while calling out. The FDT version
// extender is replaced only on the frame's thread during the environment
// call, before any other thread uses the DTM.
//
// Failure behaviour: Initialize throws CBaseException 534 (no message for a
// satellite library that cannot be registered, "CChannelDictionary" for a
// dictionary that cannot be created); SetContainer throws 527 (no schema
// path), 548 (global interface table) or the COM error of a failing
// interface query other than E_NOINTERFACE; Terminate never fails (imbalances
// are logged at level 2). The signals never throw (except the status updates
// of the upload and download results); see the contracts for the rest.
#pragma once

#include "Dtm/Functions/DTMParameterDocumentImpl.h"
#include "Dtm/Frame/DTMStateMachine.h"
#include "Dtm/Documents/DeviceType.h"
#include "Dtm/Functions/FunctionManagerImpl.h"
#include "Dtm/Frame/IContainerServices.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Dtm/FrameRelation/FrameContainer.h"
#include "Dtm/FrameRelation/FrameInterfaces.h"
#include "Dtm/FrameRelation/FrameSignals.h"
#include "Dtm/Channels/LinkedDTMListImpl.h"
#include "Dtm/Frame/OnlineStateObserver.h"
#include "Dtm/Core/PersistenceManager.h"
#include "Dtm/UIManager/UIManager.h"
#include "Dtm/Frame/UserInfo.h"
#include "Platform/ComDef.h"
#include "Platform/Fdt.h"
#include "Platform/Threads.h"
#include "Platform/WinTypes.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class CFdtVersionExtenderBase;
class CMessageDecoupler;
class IDeviceSpecificDtm;
class IDTMParameterDocumentProvider;

class CDTMBaseImpl : public IDTMStatus
{
public:
    // Every flag false, every text empty, no callback, no extender, no
    // channel dictionary, state Up. `frame`: the DTM object's frame
    // interfaces (not owned; they outlive this object), registered and
    // revoked here. `signals`: the DTM object's frame signals (not owned;
    // they outlive this object), attached to this relation's status,
    // function list and UI manager from here to the destructor. `container`:
    // the DTM object's container services (not owned; they outlive this
    // object), attached to this relation's status, message decoupler and
    // channel dictionary from here to the destructor.
    CDTMBaseImpl(CFrameInterfaces& frame, CFrameSignals& signals, CFrameContainer& container);
    // Waits for the close requests still at work, detaches the signals and
    // the container services,
    // deletes the extender and destroys the members in reverse order.
    ~CDTMBaseImpl() override;

    CDTMBaseImpl(const CDTMBaseImpl&) = delete;
    CDTMBaseImpl& operator=(const CDTMBaseImpl&) = delete;

    // ---- Frame relation (DTMBaseImpl.cpp) ----

    // callback: the DTM object (not owned); module: the DTM library's module
    // handle (null: no self-registration); decoupler: the DTM object's hidden
    // window (not owned), used by the decoupled close request.
    // parameterProvider: what the DTM's own parameter document is built from
    // (null: the device-specific object, when it is one).
    void Initialize(IDeviceSpecificDtm* callback, HMODULE module, CMessageDecoupler* decoupler,
                    IDTMParameterDocumentProvider* parameterProvider = nullptr);
    // Ends the frame relation. Last, every channel object of the dictionary
    // is detached from this DTM (the frame may keep a channel or the
    // collection beyond the DTM's end: the channel then refuses with 528
    // instead of reaching a destroyed DTM), the dictionary is emptied and
    // released.
    void Terminate();

    // Revokes the frame interfaces of the previous container (not the
    // communication); with a container registers it, its IDtmEvents,
    // IDtmEvents2, IDtmAuditTrailEvents and IDtmScanResponseEvents, asks it
    // for the schema path and loads the schemas of that folder.
    void SetContainer(IFdtContainer* container);
    void SetSystemTag(const _bstr_t& systemTag);
    void SetInformationXML(const _bstr_t& information);
    _bstr_t GetInformationXML();
    // Loads the frame's user information (rethrows with this position added).
    void SetUserInfo(const _bstr_t& userInformation);
    // Copies the device type into the DTM's own; null throws 551.
    void SetDeviceType(CDeviceType* deviceType);
    // "" until SetContainer kept the frame's schema path.
    _bstr_t GetXMLSchemaPath();
    // 0 FDT 1.2, 1 FDT 1.2.1; any other value falls back to FDT 1.2 (logged).
    void SetFdtVersion(LONG fdtVersion);
    void SetLanguageId(const _bstr_t& languageId);

    // Adds the channel to the channel dictionary under the id (and gives the
    // id to a channel that answers IChannelConfiguration); nothing without a
    // dictionary; results ignored.
    void AddChannel(const _bstr_t& channelId, IUnknown* channel);
    void RemoveAllChannels();
    // The dictionary with a reference for the caller; null when there is none.
    IFdtChannelCollectionPtr GetChannelDictionary();

    // The filter byte of a status event (1 state changed, 6 GUI label
    // changed; ids outside 0-6 read 0); a byte of exactly 1 sends the event
    // to the device-specific object's OnStatusEvent. Nothing sets a byte, so
    // both events are filtered out.
    BYTE NotifyStatusEvent(LONG eventId);

    CPersistenceManager* GetPersistenceManager() { return &m_persistenceManager; }
    CDeviceType* GetDeviceType() { return &m_deviceType; }
    CDTMParameterDocumentImpl* GetParameterDocument() { return &m_parameterDocument; }
    CFunctionManagerImpl* GetFunctionManager() { return &m_functionManager; }
    CDTMStateMachine* GetStateMachine() { return &m_stateMachine; }
    CUIManager* GetUIManager() { return &m_uiManager; }
    CUserInfo* GetUserInfo() { return &m_userInfo; }
    // The frame interfaces this relation registers (the DTM object's).
    CFrameInterfaces& FrameInterfaces() { return m_frame; }
    // The frame signals attached to this relation (the DTM object's).
    CFrameSignals& Signals() { return m_signals; }
    // The container services attached to this relation (the DTM object's).
    CFrameContainer& Container() { return m_container; }
    // Null before Initialize.
    CFdtVersionExtenderBase* GetFdtVersionExtender() { return m_pFdtVersionExtender.get(); }

    // The channel stored in the channel dictionary under that name; throws
    // 582 when there is none.
    IFdtChannelPtr FindChannelByName(const _bstr_t& channelName);

    // ---- Process-wide counts ----

    // Initialized instances (raised by Initialize, lowered by Terminate).
    static LONG GetInitializedInstanceCount();
    // Other DTMs handed out by GetDTMForSystemTag and not yet released; the
    // container services move it, Terminate checks it.
    static LONG GetDTMLookupCount();
    static void CountDTMLookup();
    static void CountDTMRelease();

    // The loader of SelfRegistration: loads the library file at `path`; when
    // it loads, calls its "DllRegisterServer" export (when present), sets
    // `result` to the export's answer (E_FAIL without the export), unloads
    // the library and answers true. False (result untouched) when the file
    // cannot be loaded. The default loader loads nothing (the DTM library has
    // no library loader on this platform: the satellite libraries are
    // registered when they are installed). Returns the previous loader.
    using SatelliteLoader = bool (*)(const _bstr_t& path, HRESULT& result);
    static SatelliteLoader SetSatelliteLoader(SatelliteLoader loader);
    // Called by the last instance's Terminate when the count has reached 0,
    // before the schemas and texts are set aside (tests start another DTM
    // there). Null restores the default, which does nothing; returns the
    // previous observer.
    using LastInstanceObserver = void (*)();
    static LastInstanceObserver SetLastInstanceObserver(LastInstanceObserver observer);

    // ---- IDTMStatus (DTMBaseImplStatus.cpp) ----
    void SetState(DTMState newState, bool skipCheck, const _bstr_t& reason) override;
    void SetDataSetState(LONG dataSetState) override;
    void SetIsCommunicating(bool communicating) override;
    DTMState GetState() override;
    LONG GetDataSetState() override;
    void VerifyCondition(DTMOutgoingCondition condition) override;
    void VerifyCondition(DTMCondition condition) override;
    bool IsBusy() override;
    void SetBusy(bool busy) override;
    // Throws 528 before Initialize gave the DTM object.
    _bstr_t GetTag() override;
    _bstr_t GetSystemTag() override;
    _bstr_t GetVersionInfo() override;
    bool IsPrivateDialogEnabled() override;
    void CanOpenPrivateDialog(bool enabled) override;
    bool IsFdt121() override;
    _bstr_t GetSystemGuiLabel() override;
    void SetSystemGuiLabel(const _bstr_t& label) override;
    void SetIsModifiedInDevice(bool modified) override;
    bool IsModifiedInDevice() override;
    _bstr_t GetLanguageId() override;

private:
    // The DTM tag as the source of log entries; empty when it cannot be had.
    // Never throws.
    _bstr_t LogSource() noexcept;
    // Registers the satellite libraries when the channel-dictionary class
    // cannot be created (throws 534 when one of them cannot be registered).
    void SelfRegistration(HMODULE module);
    // A new, running channel dictionary; null when any step fails.
    static IFdtChannelCollectionPtr CreateChannelDictionary();
    // Detaches every channel object of this library held by the dictionary.
    void DetachChannels();
    // One-attribute DTMInfo notification to every open control (id 1).
    void NotifyDTMInfo(const WCHAR* attribute, const _bstr_t& value);
    // `text` names one of the texts the text lock guards.
    using TextMember = _bstr_t CDTMBaseImpl::*;
    _bstr_t ReadText(TextMember text) KR70_EXCLUDES(m_textLock);
    void WriteText(TextMember target, const _bstr_t& value) KR70_EXCLUDES(m_textLock);

    CFrameInterfaces& m_frame;
    CFrameSignals& m_signals;
    CFrameContainer& m_container;
    CPersistenceManager m_persistenceManager;
    CDeviceType m_deviceType;
    CDTMParameterDocumentImpl m_parameterDocument;
    CFunctionManagerImpl m_functionManager;
    CDTMStateMachine m_stateMachine;
    _bstr_t m_systemTag KR70_GUARDED_BY(m_textLock);
    _bstr_t m_informationXML KR70_GUARDED_BY(m_textLock){u""};
    std::atomic<bool> m_privateDialogEnabled{false};
    CUIManager m_uiManager;
    CUserInfo m_userInfo;
    IFdtChannelCollectionPtr m_channelDictionary;
    std::atomic<bool> m_busy{false};
    IDeviceSpecificDtm* m_pCallback = nullptr;
    // One byte per status-event id 0-6.
    std::array<BYTE, 7> m_statusEventFilter{};
    CLinkedDTMListImpl m_linkedDTMList;
    _bstr_t m_xmlSchemaPath KR70_GUARDED_BY(m_textLock){u""};
    std::atomic<LONG> m_dataSetState{0};
    std::atomic<bool> m_communicating{false};
    std::unique_ptr<CFdtVersionExtenderBase> m_pFdtVersionExtender;
    _bstr_t m_systemGuiLabel{u""};
    std::atomic<bool> m_modifiedInDevice{false};
    COnlineStateObserver m_onlineStateObserver;
    _bstr_t m_languageId KR70_GUARDED_BY(m_textLock);
    CMessageDecoupler* m_pDecoupler = nullptr;
    // How often this instance raised the process-wide instance count.
    LONG m_ownInitializations = 0;
    // Guards the system tag, information document, schema path and language
    // id against readers on other threads (ReadText, WriteText).
    CRITICAL_SECTION m_textLock;
    // What the signals use of this relation while it lives.
    const CFrameSignals::CRelation m_signalsRelation{*this, m_functionManager, m_uiManager};
    // What the container services use of this relation while it lives.
    const CFrameContainer::CRelation m_containerRelation{*this, m_pDecoupler,
                                                         [this] { return GetChannelDictionary(); }};
};
