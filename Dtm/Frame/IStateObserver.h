// An object that wants to hear of the DTM's state changes. It registers on
// the state machine's CStateTracker, for one transition or for every entry
// into a state, and stays registered until it unregisters or the tracker is
// cleared; it must outlive its registrations.
//
// OnStateChanged runs on the thread that changed the state (the frame's
// thread, or the thread of the communication provider's connect, disconnect
// and abort handling), after the state machine has left its lock, so an
// observer may read the state or call into the DTM. An exception it throws
// is logged by the tracker and goes no further.
#pragma once

#include "Dtm/Frame/DTMState.h"
#include "Platform/ComDef.h"

class IStateObserver
{
public:
    virtual ~IStateObserver() = default;

    // oldState: the state of the tracker's previous notification (Up before
    // the first); reason: the text given to the state change, empty unless
    // the caller had one (the frame's communication-error document when the
    // connection was aborted).
    virtual void OnStateChanged(DTMState oldState, DTMState newState, const _bstr_t& reason) = 0;
};
