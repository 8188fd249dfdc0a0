// Tells the frame and the DTM's own controls when the DTM's connection state
// changes. Registered on the state tracker for every entry into Online,
// CommunicationSet, GoingOffline, GoingOnline and Configured.
//
// To the frame (never for entering or leaving Configured): an FDT 1.2.1
// frame gets a state-transition document (DTMStateSchema) through
// IDtmEvents2, an FDT 1.2 frame IDtmEvents::OnOnlineStateChanged for
// GoingOnline -> Online (online) and GoingOffline/Online -> CommunicationSet
// (offline). Both event interfaces are queried from the frame's container at
// every report. To the controls: notification 1 "<DTMInfo state='<name>' />",
// or "<DTMInfo state='Aborted' />" when CommunicationSet is entered with a
// reason (the frame's communication-error document).
//
// A part of the DTM object from its construction to its destruction: wired
// once by the DTM object's construction (Wire) with the state tracker, the
// container services, the status and the controls, which live as long as
// it. Attached state, its own: it hears the state tracker only while
// attached, from the frame relation's Initialize (Attach) to its end
// (Detach); detached it is told nothing and tells nobody.
//
// Lives on: the thread that changed the state (after the state machine's
// lock is left); Wire on the constructing thread before any other thread of
// the DTM object starts, Attach and Detach on the frame's thread. No lock:
// the collaborators are written once by Wire and only read afterwards; the
// registrations are the frame thread's alone.
//
// Failure behaviour: a missing event interface or a failing frame call is
// one level-1 entry "Failed!" with the HRESULT in decimal; exceptions of the
// frame reports are logged by their catch chain and the controls are still
// notified. A reason that is not XML, or has no fdt:CommunicationError,
// only leaves the copied error out of the transition document.
#pragma once

#include "Dtm/Frame/IStateObserver.h"
#include "Platform/ComDef.h"

#include <array>

class CStateTracker;
class IContainerServices;
class IDTMStatus;
class IControlNotification;

class COnlineStateObserver : public IStateObserver
{
public:
    COnlineStateObserver();
    ~COnlineStateObserver() override = default;

    COnlineStateObserver(const COnlineStateObserver&) = delete;
    COnlineStateObserver& operator=(const COnlineStateObserver&) = delete;

    // Keeps the four collaborators (not owned; each outlives this object).
    // Once, before Attach.
    void Wire(CStateTracker& stateTracker, IContainerServices& containerServices, IDTMStatus& dtmStatus,
              IControlNotification& controls);
    // Registers for the entries into Online, CommunicationSet, GoingOffline,
    // GoingOnline and Configured; nothing while attached or before Wire.
    void Attach();
    // Removes the five registrations in the same order; nothing while detached.
    void Detach();
    bool IsAttached() const noexcept { return m_attached; }

    void OnStateChanged(DTMState oldState, DTMState newState, const _bstr_t& reason) override;

    // FDT 1.2 report: IDtmEvents::OnOnlineStateChanged for the three reported transitions.
    void UseIDtmEvents(DTMState oldState, DTMState newState);
    // FDT 1.2.1 report: the transition document through IDtmEvents2.
    void UseIDtmEvents2(DTMState oldState, DTMState newState, const _bstr_t& reason);
    // The serialized state-transition document; throws CBaseException when
    // the template cannot be built. Without a communication error the text
    // is filled into what the serialiser made of the template once per
    // process (CXmlTextTemplate), the same text the DOM gives.
    _bstr_t MakeTransitionDocument(DTMState oldState, DTMState newState, const _bstr_t& reason);

    // "goingOffline", "online", "goingOnline", "communicationSet"; empty for other states.
    static _bstr_t GetOnlineStateName(DTMState state);

private:
    // The DTM tag for log entries; empty when it cannot be had.
    _bstr_t GetLogSource();

    // See Wire; null until then.
    IContainerServices* m_pContainerServices;
    CStateTracker* m_pStateTracker;
    IDTMStatus* m_pDtmStatus;
    IControlNotification* m_pControls;
    // Online, CommunicationSet, GoingOffline, GoingOnline, Configured; all 0
    // while detached.
    std::array<ULONG, 5> m_registrationIds;
    bool m_attached = false;
};
