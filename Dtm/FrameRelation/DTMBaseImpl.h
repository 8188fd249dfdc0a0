// The DTM's relation to its frame application. The DTM object (CDTMBase)
// creates one during its initialization, as a part it owns, and passes the
// FDT calls that concern the frame to it. It owns what lives only while the
// frame relation does (the channel dictionary, the texts below) and turns on
// and off the relation's state inside the parts of the DTM object that live
// as long as the DTM object. Those parts are wired with each other once, by the
// DTM object's construction; this object hands them only what exists from
// its Initialize on:
//
//   CFrameInterfaces   the frame's interfaces for any  registered and revoked here
//                      thread (IFdtInterfaceAccess)    (SetContainer, Terminate)
//   CFrameSignals      signals to the frame            attached from construction
//                      (IDTMNotification)              to destruction
//   CFrameContainer    requests to the frame's         attached from construction
//                      container (IContainerServices)  to destruction; handed the
//                                                      message decoupler by
//                                                      Initialize
//   CFrameStatus       the state machine, the status   attached from construction
//                      values and texts, the FDT       to destruction; handed the
//                      version extender (IDTMStatus,   device-specific object by
//                      IFrameRelationState)            Initialize
//   CUIManager         the controls (IControlNotifi-   opened by Initialize; ended
//                      cation, IFunctionUIManager)     (Terminate) by the destructor
//   CPersistenceManager  the data set (IDataSet-       opened by Initialize (the
//                      Persistence, IDataSetLock)      device-specific object);
//                                                      ended (Terminate) by the
//                                                      destructor
//   CDtmDocuments      the function list, the device   the function list's document
//                      type, the user information      made (the device-specific
//                      (IDtmDocuments), the parameter  object) and the state opened
//                      document                        (the parameter document
//                                                      loaded) by Initialize,
//                                                      closed by the destructor
//   COnlineStateObserver  the connection state to the  attached by Initialize,
//                      frame and the controls          detached by Terminate (and
//                                                      the destructor)
// Each of these answers as a DTM without frame relation while its state is
// off; a holder keeps the part, never this object.
//
// Life cycle, driven by the DTM object on the frame's thread: construct ->
// Initialize (counts the instance, self-registers the framework's satellite
// libraries when the channel-dictionary class is missing, creates the channel
// dictionary, opens the parts, starts the UI manager's notification thread,
// attaches the online-state observer, has the status select the FDT 1.2
// extender) -> the status's SetSystemTag,
// SetContainer (environment), the status's SetFdtVersion (FDT 1.2.1 frames),
// SetCommunication ... -> Terminate -> delete. The UI manager is closed by the DTM object (PrepareToRelease)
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
// Lives on: the frame's thread for every operation except the readers of
// its texts; the parts state their own threads. The texts (information XML
// cache, schema path) are guarded by one small lock, never held while
// calling out.
//
// Failure behaviour: Initialize throws CBaseException 534 (no message for a
// satellite library that cannot be registered, "CChannelDictionary" for a
// dictionary that cannot be created); SetContainer throws 527 (no schema
// path), 548 (global interface table) or the COM error of a failing
// interface query other than E_NOINTERFACE; Terminate never fails (imbalances
// are logged at level 2); see the parts' contracts for the rest.
#pragma once

#include "Dtm/FrameRelation/DtmDocuments.h"
#include "Dtm/Frame/IContainerServices.h"
#include "Dtm/FrameRelation/FrameContainer.h"
#include "Dtm/FrameRelation/FrameInterfaces.h"
#include "Dtm/FrameRelation/FrameSignals.h"
#include "Dtm/FrameRelation/FrameStatus.h"
#include "Dtm/FrameRelation/GuardedText.h"
#include "Dtm/Frame/OnlineStateObserver.h"
#include "Dtm/Core/PersistenceManager.h"
#include "Dtm/UIManager/UIManager.h"
#include "Platform/ComDef.h"
#include "Platform/Fdt.h"
#include "Platform/Threads.h"
#include "Platform/WinTypes.h"

#include <atomic>
#include <vector>

class CMessageDecoupler;
class IDeviceSpecificDtm;

class CDTMBaseImpl
{
public:
    // Every text empty, no channel dictionary. The parts are the DTM
    // object's, wired with each other by its construction (none owned; each
    // outlives this object). `frame`: registered and revoked here. `status`,
    // `signals`, `container`: attached from here to the destructor.
    // `ui`, `persistence`, `documents`: opened by Initialize, ended by the
    // destructor. `onlineState`: attached by Initialize, detached by
    // Terminate and the destructor.
    CDTMBaseImpl(CFrameInterfaces& frame, CFrameStatus& status, CFrameSignals& signals, CFrameContainer& container,
                 CUIManager& ui, CPersistenceManager& persistence, CDtmDocuments& documents,
                 COnlineStateObserver& onlineState);
    // Waits for the close requests still at work, detaches the online-state
    // observer, the signals, the container services and the status (which lets go of what Initialize
    // handed them and deletes the extender), ends the UI manager, the
    // documents and the persistence manager (in this order) and destroys the
    // members in reverse order.
    ~CDTMBaseImpl();

    CDTMBaseImpl(const CDTMBaseImpl&) = delete;
    CDTMBaseImpl& operator=(const CDTMBaseImpl&) = delete;

    // ---- Frame relation (DTMBaseImpl.cpp) ----

    // callback: the DTM object (not owned), handed to the status, the
    // persistence manager and the function list; module: the DTM library's
    // module handle (null: no self-registration); decoupler: the DTM object's
    // hidden window (not owned), handed to the container services for the
    // decoupled close request.
    void Initialize(IDeviceSpecificDtm* callback, HMODULE module, CMessageDecoupler* decoupler);
    // Ends the frame relation. Last, the dictionary is released, not
    // emptied (the frame may keep it beyond the DTM's end; the channel
    // objects in it are detached by the DTM object's channels part, which
    // made them).
    void Terminate();

    // Revokes the frame interfaces of the previous container (not the
    // communication); with a container registers it, its IDtmEvents,
    // IDtmEvents2, IDtmAuditTrailEvents and IDtmScanResponseEvents, asks it
    // for the schema path and loads the schemas of that folder.
    void SetContainer(IFdtContainer* container);
    void SetInformationXML(const _bstr_t& information);
    _bstr_t GetInformationXML();
    // Loads the frame's user information (rethrows with this position added).
    void SetUserInfo(const _bstr_t& userInformation);
    // Copies the device type into the DTM's own; null throws 551.
    void SetDeviceType(CDeviceType* deviceType);
    // "" until SetContainer kept the frame's schema path.
    _bstr_t GetXMLSchemaPath();

    // The dictionary with a reference for the caller, as it is (channels set
    // aside are not made: the DTM object's channels part reads it through
    // this); null when there is none.
    IFdtChannelCollectionPtr GetChannelDictionary();

    // The DTM object's parts this relation opens (they outlive it).
    CPersistenceManager* GetPersistenceManager() { return &m_persistenceManager; }
    CUIManager* GetUIManager() { return &m_uiManager; }
    CDtmDocuments& Documents() { return m_documents; }
    // The frame interfaces this relation registers (the DTM object's).
    CFrameInterfaces& FrameInterfaces() { return m_frame; }
    // The frame signals attached while this relation lives (the DTM object's).
    CFrameSignals& Signals() { return m_signals; }
    // The container services attached while this relation lives (the DTM object's).
    CFrameContainer& Container() { return m_container; }
    // The status attached while this relation lives (the DTM object's).
    CFrameStatus& Status() { return m_status; }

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

private:
    // The DTM tag as the source of log entries; empty when it cannot be had.
    // Never throws.
    _bstr_t LogSource() noexcept;
    // Registers the satellite libraries when the channel-dictionary class
    // cannot be created (throws 534 when one of them cannot be registered).
    void SelfRegistration(HMODULE module);
    // A new, running channel dictionary; null when any step fails.
    static IFdtChannelCollectionPtr CreateChannelDictionary();

    CFrameInterfaces& m_frame;
    CFrameStatus& m_status;
    CFrameSignals& m_signals;
    CFrameContainer& m_container;
    CUIManager& m_uiManager;
    CPersistenceManager& m_persistenceManager;
    CDtmDocuments& m_documents;
    COnlineStateObserver& m_onlineState;
    // Read by other threads than the frame's, as the schema path.
    CGuardedText m_informationXML{_bstr_t(u"")};
    IFdtChannelCollectionPtr m_channelDictionary;
    CGuardedText m_xmlSchemaPath{_bstr_t(u"")};
    // How often this instance raised the process-wide instance count.
    LONG m_ownInitializations = 0;
};
