// The observers of one state machine: registrations on a single transition
// or on every entry into a state, notified in registration order after each
// state change (CStateTracker::NotifyObservers, called by
// CDTMStateMachine::SetState only).
//
// Registration ids come from the process-wide id counter (CIdGenerator), so
// they grow with the order of registration. The tracker owns its
// registration records, never the observers.
//
// Lives on: any thread. One critical section guards the registrations and
// the last notified state; it is never held while an observer runs, so an
// observer may register, unregister or change the state again. A notification
// takes its old state and its list of observers under the lock in one step:
// notifications of different threads therefore see a consistent chain of
// old and new states, and an observer unregistered on another thread while a
// notification is already running may still receive that one notification.
//
// Failure behaviour: every exception an observer throws is caught and logged
// at level 1 (catch chain, position "CStateTracker::NotifyObservers"); the
// remaining observers are still called.
#pragma once

#include "Dtm/Frame/DTMState.h"
#include "Platform/ComDef.h"
#include "Platform/Threads.h"

#include <map>
#include <memory>

class IStateObserver;

// One registration, owned by the tracker.
struct StateRegistration
{
    // True: one transition (from -> to); false: every entry into `to`.
    bool byTransition;
    DTMState from;
    DTMState to;
    // Not owned.
    IStateObserver* observer;
};

class CStateTracker
{
public:
    explicit CStateTracker(DTMState initialState);
    // Clears the registrations.
    virtual ~CStateTracker();

    CStateTracker(const CStateTracker&) = delete;
    CStateTracker& operator=(const CStateTracker&) = delete;

    // Registers for the one transition from -> to; returns the registration id.
    ULONG RegisterTransitionObserver(DTMState from, DTMState to, IStateObserver* observer);
    // Registers for every entry into `to`, whatever the state left.
    ULONG RegisterStateObserver(DTMState to, IStateObserver* observer);
    // Removes the registration; an unknown id is ignored.
    void UnregisterObserver(ULONG registrationId);
    // Removes every registration; the observers are not touched.
    void Clear();

    // Calls every matching observer with (last notified state, new state,
    // reason), then makes the new state the last notified one.
    void NotifyObservers(DTMState newState, const _bstr_t& reason);

private:
    ULONG Register(bool byTransition, DTMState from, DTMState to, IStateObserver* observer);

    DTMState m_lastNotifiedState KR70_GUARDED_BY(m_lock);
    std::map<ULONG, std::unique_ptr<StateRegistration>> m_registrations KR70_GUARDED_BY(m_lock);
    CRITICAL_SECTION m_lock;
};
