/*
 * Keeps the current life-cycle state of a DTM and decides from two constant tables which state may
 * follow it and which incoming frame calls it permits. A new DTM can go from Up through
 * NewCreated, NewEnabled, Running, Configured, CommunicationSet and GoingOnline to Online; an
 * existing one goes from ExistingCreated straight to Running. SetState checks and stores a change
 * under m_lock, then tells the tracker's observers after releasing it. The Is... queries take no
 * lock in their own bodies and work on one reading of the state, so their answer describes that
 * moment only.
 */
#include "Dtm/Frame/DTMStateMachine.h"

#include "Dtm/Frame/StateTracker.h"
#include "Framework/BaseException.h"
#include "Framework/Threading/AutoLock.h"

#include <array>
#include <cstdint>

using Threading::CAutoLock;

namespace
{
// Row = current state, column = new state; 1 = allowed.
constexpr std::array<std::uint8_t, DTMStateCount * DTMStateCount> kTransitions = {
    //          0  1  2  3  4  5  6  7  8  9 10 11
    /*  0 Up */ 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
    /*  1 NewCreated */ 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /*  2 NewEnabled */ 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1,
    /*  3 ExistingCreated */ 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
    /*  4 Running */ 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
    /*  5 Configured */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1,
    /*  6 GoingOffline */ 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0,
    /*  7 Online */ 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0,
    /*  8 GoingOnline */ 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0,
    /*  9 Destroyed */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
    /* 10 CommunicationSet */ 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0,
    /* 11 Zombie */ 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
};

// Row = incoming condition, column = state; 1 = the call is allowed.
constexpr std::array<std::uint8_t, DTMConditionCount * DTMStateCount> kConditions = {
    /*  0 IPersistXXX::InitNew */ 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
    /*  1 IPersistXXX::Load */ 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
    /*  2 IPersistXXX::Save */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /*  3 IDtm::Environment */ 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
    /*  4 IDtm::InitNew */ 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /*  5 IDtm::Config */ 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
    /*  6 IDtm::SetCommunication */ 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
    /*  7 IDtm::ReleaseCommunication */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0,
    /*  8 IDtm::PreparedToDelete */ 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
    /*  9 IDtm::PrepareToRelease */ 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0,
    /* 10 IDtm::SetLanguage */ 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 1, 0,
    /* 11 IDtm::InvokeFunctionRequest */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 12 IDtm::PrepareToReleaseCommunication */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 13 IDtm::PrivateDialogEnabled */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 14 IDtm::GetFunctions */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 15 IDtmActiveXInformation */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 16 IDtmApplication */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 17 IDtmChannel */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 18 IDtmDocumentation */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 19 IDtmDiagnosis */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 20 IDtmInformation */ 0, 0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 21 IDtmImportExport */ 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
    /* 22 IDtmOnlineDiagnosis */ 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0,
    /* 23 IDtmOnlineParameter */ 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0,
    /* 24 IDtmParameter */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 25 IFdtCommunicationEvents */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 26 IFdtEvents */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 27 IFdtChannel */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 28 IFdtChannelActiveXInformation */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 29 IFdtChannelSubTopology::OnAddChild */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 30 IFdtChannelSubTopology::OnRemoveChild */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 31 IFdtChannelSubTopology::ScanRequest */ 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0,
    /* 32 IFdtChannelSubTopology::ValidateAddChild */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 33 IFdtChannelSubTopology::ValidateRemoveChild */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 34 IFdtCommunication::Abort */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 35 IFdtCommunication::ConnectRequest */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 36 IFdtCommunication::DisconnectRequest */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 37 IFdtCommunication::TransactionRequest */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 38 IFdtCommunication::GetSupportedProtocols */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 39 IFdtCommunication::SequenceBegin */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 40 IFdtCommunication::SequenceStart */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 41 IFdtCommunication::SequenceEnd */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 42 IFdtFunctionBlockData */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 43 IDtm2::Environment2 */ 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
    /* 44 IDtm2::SetSystemGuiLabel */ 0, 0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 45 IDtmInformation2 */ 0, 0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 46 IDtmHardwareIdentification */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 47 IFdtCommunicationEvents2 */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 48 IFdtChannelSubTopology2::SetChildrenAddresses */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 49 IFdtChannelScan::ScanRequest */ 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0,
    /* 50 IFdtChannelScan::CancelAction */ 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0,
    /* 51 IDtmSingleInstanceDataAccess::GetItemList */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 52 IDtmSingleInstanceDataAccess::Read */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 53 IDtmSingleInstanceDataAccess::Write */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 54 IDtmSingleDeviceDataAccess::CancelRequest */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 55 IDtmSingleDeviceDataAccess::ItemListRequest */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 56 IDtmSingleDeviceDataAccess::ReadRequest */ 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0,
    /* 57 IDtmSingleDeviceDataAccess::WriteRequest */ 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0,
};

// Indexed by the state number, so the order must follow DTMState. SetState builds its error text
// from these names.
constexpr std::array<const WCHAR*, DTMStateCount> kStateNames = {
    u"Up",         u"NewCreated", u"NewEnabled", u"ExistingCreated", u"Running",          u"Configured",
    u"GoingOffline", u"Online",   u"GoingOnline", u"Destroyed",      u"CommunicationSet", u"Zombie",
};

// Indexed by the condition number, in the row order of kConditions. The array size is fixed, so a
// name left out shifts the later ones down and leaves a null pointer at index 57.
constexpr std::array<const WCHAR*, DTMConditionCount> kConditionNames = {
    u"IPersistXXX::InitNew",
    u"IPersistXXX::Load",
    u"IPersistXXX::Save",
    u"IDtm::Environment",
    u"IDtm::InitNew",
    u"IDtm::Config",
    u"IDtm::SetCommunication",
    u"IDtm::ReleaseCommunication",
    u"IDtm::PreparedToDelete",
    u"IDtm::PrepareToRelease",
    u"IDtm::SetLanguage",
    u"IDtm::InvokeFunctionRequest",
    u"IDtm::PrepareToReleaseCommunication",
    u"IDtm::PrivateDialogEnabled",
    u"IDtm::GetFunctions",
    u"IDtmActiveXInformation",
    u"IDtmApplication",
    u"IDtmChannel",
    u"IDtmDocumentation",
    u"IDtmDiagnosis",
    u"IDtmInformation",
    u"IDtmImportExport",
    u"IDtmOnlineDiagnosis",
    u"IDtmOnlineParameter",
    u"IDtmParameter",
    u"IFdtCommunicationEvents",
    u"IFdtEvents",
    u"IFdtChannel",
    u"IFdtChannelActiveXInformation",
    u"IFdtChannelSubTopology::OnAddChild",
    u"IFdtChannelSubTopology::OnRemoveChild",
    u"IFdtChannelSubTopology::ScanRequest",
    u"IFdtChannelSubTopology::ValidateAddChild",
    u"IFdtChannelSubTopology::ValidateRemoveChild",
    u"IFdtCommunication::Abort",
    u"IFdtCommunication::ConnectRequest",
    u"IFdtCommunication::DisconnectRequest",
    u"IFdtCommunication::TransactionRequest",
    u"IFdtCommunication::GetSupportedProtocols",
    u"IFdtCommunication::SequenceBegin",
    u"IFdtCommunication::SequenceStart",
    u"IFdtCommunication::SequenceEnd",
    u"IFdtFunctionBlockData",
    u"IDtm2::Environment2",
    u"IDtm2::SetSystemGuiLabel",
    u"IDtmInformation2",
    u"IDtmHardwareIdentification",
    u"IFdtCommunicationEvents2",
    u"IFdtChannelSubTopology2::SetChildrenAddresses",
    u"IFdtChannelScan::ScanRequest",
    u"IFdtChannelScan::CancelAction",
    u"IDtmSingleInstanceDataAccess::GetItemList",
    u"IDtmSingleInstanceDataAccess::Read",
    u"IDtmSingleInstanceDataAccess::Write",
    u"IDtmSingleDeviceDataAccess::CancelRequest",
    u"IDtmSingleDeviceDataAccess::ItemListRequest",
    u"IDtmSingleDeviceDataAccess::ReadRequest",
    u"IDtmSingleDeviceDataAccess::WriteRequest",
};

// Takes a plain LONG so that a number outside the enumerators can be tested before it becomes a
// table index; 0 to 11 pass, -1 and 12 do not.
bool IsKnownState(LONG state)
{
    return state >= 0 && state < DTMStateCount;
}

} // namespace

// The tracker is created before the body runs. If that allocation throws, the critical section has
// not been initialized yet and nothing is left to delete.
CDTMStateMachine::CDTMStateMachine() : m_pTracker(std::make_unique<CStateTracker>(DTMState_Up))
{
    InitializeCriticalSection(&m_lock);
}

CDTMStateMachine::~CDTMStateMachine()
{
    // No thread may still hold or wait for m_lock here, so calls to GetState and SetState must
    // have ended before the object is destroyed.
    DeleteCriticalSection(&m_lock);
}

DTMState CDTMStateMachine::GetState()
{
    // Waits for a SetState that is between its check and its store, unlike the queries that read
    // through Glance.
    CAutoLock lock(&m_lock);
    return m_state.load();
}

// Moves to newState or throws ErrorInvalidStateTransition and leaves the state as it was. With
// skipCheck the transition table is not consulted, but the number must still be a known state. The
// reason is only handed on to the observers.
void CDTMStateMachine::SetState(DTMState newState, bool skipCheck, const _bstr_t& reason)
{
    // Held from reading the old state to storing the new one, so that two threads cannot both have
    // their change checked against the same old state.
    CAutoLock lock(&m_lock);
    const DTMState current = m_state.load();
    // A state outside the tables is never stored, not even with skipCheck.
    if ((!skipCheck && !IsTransitionAllowed(newState)) || !IsKnownState(newState))
    {
        // Running to Online, for example, gives "Running -> Online"; a number outside the table
        // appears as "?Unknown State?".
        const _bstr_t message = GetStateName(current) + _bstr_t(u" -> ") + GetStateName(newState);
        throw CBaseException(KR70_POSITION(u"CDTMStateMachine::SetState"), ErrorInvalidStateTransition, message);
    }
    // Reached only with skipCheck, since the diagonal of kTransitions is 0 and a checked change to
    // the same state has already thrown. Observers are not told about a change that is none.
    if (newState == current)
        return;
    m_state.store(newState);
    if (m_pTracker)
    {
        // Observers run without the lock, so one that waits for another thread calling GetState
        // does not block both. In return, another thread may already have stored a later state
        // when they run; newState is the change being reported, not necessarily the current state.
        lock.Unlock();
        m_pTracker->NotifyObservers(newState, reason);
    }
}

bool CDTMStateMachine::IsTransitionAllowed(DTMState newState) const
{
    // Read once, so that the value tested is also the value used as the index.
    const DTMState current = Glance();
    if (!IsKnownState(current) || !IsKnownState(newState))
        return false;
    // The row is the current state: Running (4) to Configured (5) reads cell 4 * 12 + 5 = 53, a 1,
    // while Running to Online (7) reads cell 55, a 0.
    return kTransitions[static_cast<std::size_t>(current * DTMStateCount + newState)] != 0;
}

// Only answers whether the call is allowed; it neither throws nor changes the state. An unknown
// condition or state counts as not allowed.
bool CDTMStateMachine::IsConditionAllowed(DTMCondition condition) const
{
    const DTMState current = Glance();
    if (condition < 0 || condition >= DTMConditionCount || !IsKnownState(current))
        return false;
    // Here the state is the column, not the row as in kTransitions: IDtm::Config (5) in Running
    // (4) reads cell 5 * 12 + 4 = 64, the only 1 of its row.
    return kConditions[static_cast<std::size_t>(condition * DTMStateCount + current)] != 0;
}

bool CDTMStateMachine::IsCommunicationSet() const
{
    return IsCommunicationSetState(Glance());
}

// Tests a state passed in, so it can also judge one that is not current, such as the newState
// given to an observer.
bool CDTMStateMachine::IsCommunicationSetState(DTMState state)
{
    // The four states are listed singly because their numbers have a gap: a range from 6 to 10
    // would include Destroyed (9). They are the same states in which kConditions allows
    // IFdtCommunication::ConnectRequest.
    return state == DTMState_GoingOffline || state == DTMState_Online || state == DTMState_GoingOnline ||
           state == DTMState_CommunicationSet;
}

CStateTracker* CDTMStateMachine::GetStateTracker()
{
    // The machine keeps ownership: the caller must not delete the pointer or use it after the
    // machine is gone.
    return m_pTracker.get();
}

_bstr_t CDTMStateMachine::GetStateName(DTMState state)
{
    if (!IsKnownState(state))
        return _bstr_t(u"?Unknown State?");
    return _bstr_t(kStateNames[static_cast<std::size_t>(state)]);
}

_bstr_t CDTMStateMachine::GetConditionName(DTMCondition condition)
{
    // Conditions have their own limit, 58, and their own text for unknown numbers, which differs
    // from that for states in the space after the question mark.
    if (condition < 0 || condition >= DTMConditionCount)
        return _bstr_t(u"? Unknown Condition ?");
    return _bstr_t(kConditionNames[static_cast<std::size_t>(condition)]);
}
