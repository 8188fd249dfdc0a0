// The FDT life cycle of one DTM as a table-driven state machine: the current
// state, which state changes are legal (12 x 12 transition table), which
// incoming frame calls each state allows (58 x 12 condition table), and the
// printed names of states and conditions. Its CStateTracker tells observers
// of every change.
//
// One state machine per DTM object (a member of the DTM object's status,
// CFrameStatus);
// every state change of the DTM goes through IDTMStatus::SetState, which
// calls SetState here.
//
// Lives on: any thread. The current state is written under the machine's
// critical section and read under it by GetState; the table look-ups read it
// without the lock (one atomic 32-bit read). Observers are called after the
// lock is left, on the thread that changed the state.
//
// Failure behaviour: a refused change throws CBaseException 518 "Invalid
// state transition" whose description is "<old name> -> <new name>"; the
// state and the tracker are then unchanged. States outside 0-11 and
// conditions outside 0-57 are never allowed and never stored.
#pragma once

#include "Dtm/Frame/DTMState.h"
#include "Platform/ComDef.h"
#include "Platform/Threads.h"

#include <atomic>
#include <memory>

class CStateTracker;

class CDTMStateMachine
{
public:
    // State Up; a tracker whose first notification passes Up as old state.
    CDTMStateMachine();
    virtual ~CDTMStateMachine();

    CDTMStateMachine(const CDTMStateMachine&) = delete;
    CDTMStateMachine& operator=(const CDTMStateMachine&) = delete;

    // The current state, read under the lock.
    DTMState GetState();
    // Moves to `newState` when the transition table allows it (or, with
    // skipCheck, unconditionally; a change to the current state then does
    // nothing), then notifies the tracker's observers with the reason (empty
    // when the caller has none) after the lock is left.
    void SetState(DTMState newState, bool skipCheck, const _bstr_t& reason);

    // Transition-table entry (current state, newState).
    bool IsTransitionAllowed(DTMState newState) const;
    // Condition-table entry (condition, current state).
    bool IsConditionAllowed(DTMCondition condition) const;
    // True in GoingOffline, Online, GoingOnline and CommunicationSet.
    bool IsCommunicationSet() const;
    static bool IsCommunicationSetState(DTMState state);

    // Owned by the state machine; callers register their observers on it.
    CStateTracker* GetStateTracker();

    // "?Unknown State?" for any number outside 0-11.
    static _bstr_t GetStateName(DTMState state);
    // "? Unknown Condition ?" for any number outside 0-57.
    static _bstr_t GetConditionName(DTMCondition condition);

private:
    // A glance at the state without the lock (for the checks that need no
    // order with a transition under way).
    DTMState Glance() const KR70_NO_THREAD_SAFETY_ANALYSIS { return m_state.load(std::memory_order_relaxed); }

    // Written under the lock, which orders the transitions and their
    // notifications; Glance reads it without.
    std::atomic<DTMState> m_state KR70_GUARDED_BY(m_lock){DTMState_Up};
    CRITICAL_SECTION m_lock;
    std::unique_ptr<CStateTracker> m_pTracker;
};
