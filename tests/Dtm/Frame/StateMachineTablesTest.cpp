// The state machine's tables, cell by cell, as the FDT life cycle gives
// them: which state changes are legal (with the refusal 518 and its
// message), which incoming calls each state allows, the names printed in
// refusals, and the FDT 1.2.1 table of the DTM's own calls to the frame.
#include "Dtm/Frame/DTMOutgoingCondition.h"
#include "Dtm/Frame/DTMStateMachine.h"
#include "Dtm/Frame/IStateObserver.h"
#include "Dtm/Frame/StateTracker.h"
#include "FrameTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

using namespace frametest;

namespace
{
// Short state names for the tables below.
namespace S
{
// The aliases keep the type and value of the DTMState enumerators, so the tables below hold real
// states and need no conversion. The enclosing namespace keeps plain words such as Up or Online
// out of the surrounding scope.
constexpr DTMState Up = DTMState_Up, NewCreated = DTMState_NewCreated, NewEnabled = DTMState_NewEnabled,
                   ExistingCreated = DTMState_ExistingCreated, Running = DTMState_Running,
                   Configured = DTMState_Configured, GoingOffline = DTMState_GoingOffline, Online = DTMState_Online,
                   GoingOnline = DTMState_GoingOnline, Destroyed = DTMState_Destroyed,
                   CommunicationSet = DTMState_CommunicationSet, Zombie = DTMState_Zombie;
}

// Indexed by the numeric value of a state, so the order must follow the enumeration:
// kStateNames[7] has to be "Online" and kStateNames[11] "Zombie". The loops below read it for
// every value from 0 to DTMStateCount - 1, so a new state needs its name here at the matching
// position. The texts are also the expected output of GetStateName and of the refusal
// descriptions.
const std::vector<std::string> kStateNames = {"Up",      "NewCreated",  "NewEnabled", "ExistingCreated",
                                              "Running", "Configured",  "GoingOffline", "Online",
                                              "GoingOnline", "Destroyed", "CommunicationSet", "Zombie"};

// One row per starting state. Whatever is missing from `allowed` is expected to be refused, the
// state itself included: no row lists its own state, so even Running -> Running counts as an
// illegal change when the check is on.
struct TransitionRow
{
    // Also used as an index into kStateNames, so it must be one of the twelve known states.
    DTMState current;
    std::vector<DTMState> allowed;
};

// Current state -> the new states allowed; every other pair is refused.
const std::vector<TransitionRow> kTransitionTable = {
    {S::Up, {S::NewCreated, S::ExistingCreated}},
    {S::NewCreated, {S::NewEnabled}},
    {S::NewEnabled, {S::Running, S::Zombie}},
    {S::ExistingCreated, {S::Running}},
    {S::Running, {S::Configured}},
    {S::Configured, {S::Destroyed, S::CommunicationSet, S::Zombie}},
    {S::GoingOffline, {S::Online, S::CommunicationSet}},
    {S::Online, {S::GoingOffline, S::CommunicationSet}},
    {S::GoingOnline, {S::Online, S::CommunicationSet}},
    {S::Destroyed, {S::Zombie}},
    {S::CommunicationSet, {S::Configured, S::GoingOnline}},
    {S::Zombie, {S::NewCreated, S::ExistingCreated}},
};

// Shared by the incoming and the outgoing table. The same id means different calls in the two: 5
// is IDtm::Config in the first and IDtmEvents::OnDownloadFinished in the second.
struct ConditionRow
{
    // A plain number, because the tests cast it to DTMCondition for one table and to
    // DTMOutgoingCondition for the other. The rows run from 0 without gaps, which is why the first
    // number after the last row serves as an unknown id in the tests.
    LONG id;
    // The exact text expected from GetConditionName or GetOutgoingCallName, compared character by
    // character.
    const char* name;
    // A state that is not listed means the call is refused there. ExistingCreated, for example,
    // appears in just two incoming rows, 3 and 43, so a machine in that state must turn down the
    // other 56 calls.
    std::vector<DTMState> allowedIn;
};

// Incoming calls and the states that accept them.
const std::vector<ConditionRow> kConditionTable = {
    {0, "IPersistXXX::InitNew", {S::Up, S::Zombie}},
    {1, "IPersistXXX::Load", {S::Up, S::Zombie}},
    {2, "IPersistXXX::Save", {S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {3, "IDtm::Environment", {S::NewCreated, S::ExistingCreated}},
    {4, "IDtm::InitNew", {S::NewEnabled}},
    {5, "IDtm::Config", {S::Running}},
    {6, "IDtm::SetCommunication", {S::Configured}},
    {7, "IDtm::ReleaseCommunication", {S::CommunicationSet}},
    {8, "IDtm::PreparedToDelete", {S::Configured}},
    {9, "IDtm::PrepareToRelease", {S::NewEnabled, S::Configured, S::Destroyed}},
    {10, "IDtm::SetLanguage", {S::NewEnabled, S::Running, S::Configured, S::CommunicationSet}},
    {11, "IDtm::InvokeFunctionRequest", {S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {12, "IDtm::PrepareToReleaseCommunication", {S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {13, "IDtm::PrivateDialogEnabled", {S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {14, "IDtm::GetFunctions", {S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {15, "IDtmActiveXInformation", {S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {16, "IDtmApplication", {S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {17, "IDtmChannel", {S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {18, "IDtmDocumentation", {S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {19, "IDtmDiagnosis", {S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {20, "IDtmInformation", {S::NewEnabled, S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {21, "IDtmImportExport", {S::Configured}},
    {22, "IDtmOnlineDiagnosis", {S::Online, S::GoingOnline, S::CommunicationSet}},
    {23, "IDtmOnlineParameter", {S::Online, S::GoingOnline, S::CommunicationSet}},
    {24, "IDtmParameter", {S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {25, "IFdtCommunicationEvents", {S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {26, "IFdtEvents", {S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {27, "IFdtChannel", {S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {28, "IFdtChannelActiveXInformation", {S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {29, "IFdtChannelSubTopology::OnAddChild", {S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {30, "IFdtChannelSubTopology::OnRemoveChild", {S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {31, "IFdtChannelSubTopology::ScanRequest", {S::Online, S::GoingOnline, S::CommunicationSet}},
    {32, "IFdtChannelSubTopology::ValidateAddChild", {S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {33, "IFdtChannelSubTopology::ValidateRemoveChild", {S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {34, "IFdtCommunication::Abort", {S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {35, "IFdtCommunication::ConnectRequest", {S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {36, "IFdtCommunication::DisconnectRequest", {S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {37, "IFdtCommunication::TransactionRequest", {S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {38, "IFdtCommunication::GetSupportedProtocols", {S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {39, "IFdtCommunication::SequenceBegin", {S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {40, "IFdtCommunication::SequenceStart", {S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {41, "IFdtCommunication::SequenceEnd", {S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {42, "IFdtFunctionBlockData", {S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {43, "IDtm2::Environment2", {S::NewCreated, S::ExistingCreated}},
    {44, "IDtm2::SetSystemGuiLabel", {S::NewEnabled, S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {45, "IDtmInformation2", {S::NewEnabled, S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {46, "IDtmHardwareIdentification", {S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {47, "IFdtCommunicationEvents2", {S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {48, "IFdtChannelSubTopology2::SetChildrenAddresses", {S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {49, "IFdtChannelScan::ScanRequest", {S::Online, S::GoingOnline, S::CommunicationSet}},
    {50, "IFdtChannelScan::CancelAction", {S::Online, S::GoingOnline, S::CommunicationSet}},
    {51, "IDtmSingleInstanceDataAccess::GetItemList", {S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {52, "IDtmSingleInstanceDataAccess::Read", {S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {53, "IDtmSingleInstanceDataAccess::Write", {S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {54, "IDtmSingleDeviceDataAccess::CancelRequest", {S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {55, "IDtmSingleDeviceDataAccess::ItemListRequest", {S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {56, "IDtmSingleDeviceDataAccess::ReadRequest", {S::Online, S::GoingOnline, S::CommunicationSet}},
    {57, "IDtmSingleDeviceDataAccess::WriteRequest", {S::Online, S::GoingOnline, S::CommunicationSet}},
};

// The DTM's calls to an FDT 1.2.1 frame and the states in which they are allowed.
const std::vector<ConditionRow> kOutgoingTable = {
    {0, "IFdtContainer::GetXMLSchemaPath", {S::NewEnabled, S::ExistingCreated, S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {1, "IFdtContainer::LockDataSet", {S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {2, "IFdtContainer::SaveRequest", {S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {3, "IFdtContainer::UnlockDataSet", {S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {4, "IDtmEvents::OnApplicationClosed", {S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {5, "IDtmEvents::OnDownloadFinished", {S::Online}},
    {6, "IDtmEvents::OnErrorMessage", {S::NewEnabled, S::ExistingCreated, S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {7, "IDtmEvents::OnFunctionChanged", {S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {8, "IDtmEvents::OnChannelFunctionChanged", {S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {9, "IDtmEvents::OnInvokedFunctionFinished", {S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {10, "IDtmEvents::OnNavigation", {S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {11, "IDtmEvents::OnOnlineStateChanged", {S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {12, "IDtmEvents::OnParameterChanged", {S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {13, "IDtmEvents::OnPreparedToRelease", {S::Zombie}},
    {14, "IDtmEvents::OnPreparedToReleaseCommunication", {S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {15, "IDtmEvents::OnPrint", {S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {16, "IDtmEvents::OnProgress", {S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {17, "IDtmEvents::OnScanResponse", {S::Online}},
    {18, "IDtmEvents::OnUploadFinished", {S::Online}},
    {19, "IDtmAuditTrailEvents", {S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {20, "IFdtActiveX", {S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {21, "IFdtActiveX2", {S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {22, "IFdtBulkData", {S::NewEnabled, S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {23, "IFdtDialog", {S::Running, S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {24, "IFdtTopology", {S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {25, "IDtmSingleDeviceDataAccessEvents::OnItemListResponse", {S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {26, "IDtmSingleDeviceDataAccessEvents::OnDeviceItemListChanged", {S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
    {27, "IDtmSingleDeviceDataAccessEvents::OnReadResponse", {S::Online, S::GoingOnline, S::CommunicationSet}},
    {28, "IDtmSingleDeviceDataAccessEvents::OnWriteResponse", {S::Online, S::GoingOnline, S::CommunicationSet}},
    {29, "IDtmSingleInstanceDataAccessEvents", {S::Configured, S::GoingOffline, S::Online, S::GoingOnline, S::CommunicationSet}},
};

// Takes a LONG so that the loops can also ask about -1 and DTMStateCount. No row lists such a
// number, so the answer is false and the tests expect a refusal without a special case for the
// edges.
bool Contains(const std::vector<DTMState>& states, LONG state)
{
    return std::find(states.begin(), states.end(), static_cast<DTMState>(state)) != states.end();
}

// Counts the notifications of every state entry.
class CountingObserver : public IStateObserver
{
public:
    // Ignores which states are involved and just adds one. The tests read `calls` directly after
    // SetState returns, so they rely on the notification being finished by then.
    void OnStateChanged(DTMState, DTMState, const _bstr_t&) override { ++calls; }
    int calls = 0;
};

// A machine placed in `state` without the table check (the way a test
// reaches every row).
void PlaceIn(CDTMStateMachine& machine, DTMState state)
{
    // The skip flag lets a fresh machine jump straight to the wanted row instead of walking a
    // legal path to it. For Up the machine is there already, and asking for the current state with
    // the flag set changes nothing.
    machine.SetState(state, true, _bstr_t(u""));
    // ASSERT_EQ needs a function that returns void. When it fails it leaves this helper, not the
    // test that called it.
    ASSERT_EQ(machine.GetState(), state);
}
} // namespace

// Tries each of the 12 starting states against 14 targets, 168 pairs in all. For each pair the
// answer of IsTransitionAllowed must agree with what SetState then does, and both must agree with
// the table.
TEST(DtmStateMachineTables, EveryTransitionIsAllowedOrRefusedWith518AsTheTableSays)
{
    // A forgotten row would otherwise go unnoticed, because the loop simply would not visit that
    // state.
    ASSERT_EQ(kTransitionTable.size(), 12u);
    for (const TransitionRow& row : kTransitionTable)
    {
        // Starts one below the first state and ends one past the last, so both neighbours of the
        // valid range are tried as targets and must be refused.
        for (LONG target = -1; target <= DTMStateCount; ++target)
        {
            // Prints the target as a number, since -1 and DTMStateCount have no entry in
            // kStateNames.
            SCOPED_TRACE(kStateNames[row.current] + " -> " + std::to_string(target));
            const DTMState newState = static_cast<DTMState>(target);
            // A new machine for each pair, because an allowed change moves it away from the row
            // under test.
            CDTMStateMachine machine;
            PlaceIn(machine, row.current);
            // Created and registered after PlaceIn, so that the jump into the starting state is
            // not counted.
            CountingObserver observer;
            // Registered for all states with the same counter. An accepted change must still give
            // exactly one call, which shows that just the registration of the entered state fires
            // and not those of the other eleven.
            for (LONG s = 0; s < DTMStateCount; ++s)
                machine.GetStateTracker()->RegisterStateObserver(static_cast<DTMState>(s), &observer);

            const bool allowed = Contains(row.allowed, target);
            // Asked before SetState, while the machine is still in the starting state. The
            // question must not move the machine, or the checks that follow would begin from the
            // wrong row.
            EXPECT_EQ(machine.IsTransitionAllowed(newState), allowed);
            if (allowed)
            {
                // The flag is false here, so the table decides. For Up -> NewCreated the machine
                // moves and the counter goes from 0 to 1.
                machine.SetState(newState, false, _bstr_t(u""));
                EXPECT_EQ(machine.GetState(), newState);
                EXPECT_EQ(observer.calls, 1);
                continue;
            }
            // Keeps the thrown exception as a value, so that its code, texts and position can be
            // checked one after the other.
            const CBaseException refusal =
                CatchBaseException([&] { machine.SetState(newState, false, _bstr_t(u"")); });
            EXPECT_EQ(refusal.GetErrorCode(), 518);
            // HRESULT is a signed type and the literal is too large for it as a positive number,
            // hence the cast before comparing.
            EXPECT_EQ(refusal.GetHResult(), static_cast<HRESULT>(0x80040206));
            // The range check comes before the index, as -1 and DTMStateCount would read outside
            // kStateNames. From Up, target 7 gives "Up -> Online" and target 12 gives "Up ->
            // ?Unknown State?".
            const std::string newName =
                target >= 0 && target < DTMStateCount ? kStateNames[target] : std::string("?Unknown State?");
            EXPECT_EQ(Utf8(refusal.GetDescription()), kStateNames[row.current] + " -> " + newName);
            EXPECT_EQ(Utf8(refusal.GetMessage()), "Invalid state transition");
            // rfind with start position 0 can match only at the beginning, so a result of 0 means
            // "starts with". The text stops after the colon and leaves out the line number, so
            // that edits in the source file do not break the test.
            EXPECT_EQ(Utf8(refusal.GetPosition()).rfind("CDTMStateMachine::SetState (.\\Dtm\\Frame\\DTMStateMachine.cpp:", 0), 0u)
                << Utf8(refusal.GetPosition());
            // A refusal has to leave no trace: the old state stays and no observer hears of the
            // attempt.
            EXPECT_EQ(machine.GetState(), row.current);
            EXPECT_EQ(observer.calls, 0);
        }
    }
}

// Checks 12 states against 58 calls, 696 cells. IDtm::Config, for instance, must be allowed in
// Running and refused in Configured.
TEST(DtmStateMachineTables, EveryConditionCellMatchesTheConditionTable)
{
    // Ties the table to the ids 0 to 57; a call added at the end needs a new row, this count and
    // the unknown id 58 below changed together.
    ASSERT_EQ(kConditionTable.size(), 58u);
    for (LONG state = 0; state < DTMStateCount; ++state)
    {
        // One machine serves all calls of a state, since IsConditionAllowed is a question and is
        // expected to leave the state alone.
        CDTMStateMachine machine;
        PlaceIn(machine, static_cast<DTMState>(state));
        for (const ConditionRow& row : kConditionTable)
        {
            SCOPED_TRACE(std::string(row.name) + " in " + kStateNames[state]);
            EXPECT_EQ(machine.IsConditionAllowed(static_cast<DTMCondition>(row.id)), Contains(row.allowedIn, state));
        }
        // Ids next to the valid range and at the limits of int. They must be answered with a plain
        // false in every state, not looked up beyond the table.
        for (LONG unknown : {-1, 58, 1000, INT_MIN, INT_MAX})
            EXPECT_FALSE(machine.IsConditionAllowed(static_cast<DTMCondition>(unknown))) << unknown;
    }
}

// The name functions are static, so no machine is needed. These texts end up in refusals, and the
// comparison covers spaces and punctuation too.
TEST(DtmStateMachineTables, ConditionAndStateNamesArePrintedExactly)
{
    for (const ConditionRow& row : kConditionTable)
        EXPECT_EQ(Utf8(CDTMStateMachine::GetConditionName(static_cast<DTMCondition>(row.id))), row.name) << row.id;
    // The placeholder for calls has spaces inside its question marks while the one for states has
    // none. Both are checked as they are printed.
    for (LONG unknown : {-1, 58, INT_MIN, INT_MAX})
        EXPECT_EQ(Utf8(CDTMStateMachine::GetConditionName(static_cast<DTMCondition>(unknown))),
                  "? Unknown Condition ?");

    for (LONG state = 0; state < DTMStateCount; ++state)
        EXPECT_EQ(Utf8(CDTMStateMachine::GetStateName(static_cast<DTMState>(state))), kStateNames[state]);
    // 12 is the first number after Zombie, so a state added to the enumeration would turn it into
    // a known one.
    for (LONG unknown : {-1, 12, INT_MIN, INT_MAX})
        EXPECT_EQ(Utf8(CDTMStateMachine::GetStateName(static_cast<DTMState>(unknown))), "?Unknown State?");
}

// Leaves out PlaceIn on purpose, because the state set by the constructor is what is being tested.
TEST(DtmStateMachineTables, FreshMachineIsUpAndAcceptsOnlyThePersistenceInitialisation)
{
    CDTMStateMachine machine;
    EXPECT_EQ(machine.GetState(), DTMState_Up);
    // `condition <= 1` picks ids 0 and 1, IPersistXXX::InitNew and IPersistXXX::Load. This matches
    // the condition table, where no other row lists Up.
    for (LONG condition = 0; condition < DTMConditionCount; ++condition)
        EXPECT_EQ(machine.IsConditionAllowed(static_cast<DTMCondition>(condition)), condition <= 1) << condition;
}

// Covers the static question about a given state and the member that asks about the machine's
// current one; both must give the same answer.
TEST(DtmStateMachineTables, CommunicationIsSetExactlyInTheFourOnlineStates)
{
    for (LONG state = -1; state <= DTMStateCount; ++state)
    {
        // By position in kStateNames these are GoingOffline, Online, GoingOnline and
        // CommunicationSet. The numbers are not one range: 9 is Destroyed, which has no
        // communication, so a test such as "from 6 to 10" would be wrong.
        const bool expected = state == 6 || state == 7 || state == 8 || state == 10;
        EXPECT_EQ(CDTMStateMachine::IsCommunicationSetState(static_cast<DTMState>(state)), expected) << state;
        // The numbers -1 and DTMStateCount go to the static function alone. A machine cannot be
        // placed in them, as SetState refuses unknown states even with the skip flag.
        if (state < 0 || state >= DTMStateCount)
            continue;
        CDTMStateMachine machine;
        PlaceIn(machine, static_cast<DTMState>(state));
        EXPECT_EQ(machine.IsCommunicationSet(), expected) << state;
    }
}

// Separates the two checks inside SetState: the flag switches off the transition table, but not
// the test that the new state exists.
TEST(DtmStateMachineTables, SkipCheckMovesAnywhereKnownButNeverOutsideTheTable)
{
    CDTMStateMachine machine;
    CountingObserver observer;
    // Registered for Online alone, the one state this test enters, so the counter shows whether a
    // repeated request notifies again.
    machine.GetStateTracker()->RegisterStateObserver(DTMState_Online, &observer);

    // Up -> Online is not in the table; skipping the check moves anyway.
    machine.SetState(DTMState_Online, true, _bstr_t(u""));
    EXPECT_EQ(machine.GetState(), DTMState_Online);
    EXPECT_EQ(observer.calls, 1);
    // The same state again with the skip flag: nothing happens.
    machine.SetState(DTMState_Online, true, _bstr_t(u""));
    EXPECT_EQ(observer.calls, 1);
    // Without it, the same state is refused like any unlisted change.
    EXPECT_EQ(CatchBaseException([&] { machine.SetState(DTMState_Online, false, _bstr_t(u"")); }).GetErrorCode(),
              518);

    // A number outside the states is refused even with the skip flag.
    for (LONG unknown : {12, -1, INT_MAX})
    {
        const CBaseException refusal =
            CatchBaseException([&] { machine.SetState(static_cast<DTMState>(unknown), true, _bstr_t(u"")); });
        EXPECT_EQ(refusal.GetErrorCode(), 518);
        // The three numbers give the same text, since unknown states share one placeholder. The
        // left side stays "Online" in each round because the refusals before it did not move the
        // machine.
        EXPECT_EQ(Utf8(refusal.GetDescription()), "Online -> ?Unknown State?");
        EXPECT_EQ(machine.GetState(), DTMState_Online);
    }
}

// Works on free functions that get the state as an argument, so no machine is involved. With 30
// calls and 14 state numbers it checks 420 cells, including the two numbers just outside the
// states, where each call must be refused.
TEST(DtmOutgoingCallTable, EveryCellOfTheFdt121TableAndEveryName)
{
    // Ties the table to the ids 0 to 29, which makes 30 the first unknown id used below.
    ASSERT_EQ(kOutgoingTable.size(), 30u);
    for (const ConditionRow& row : kOutgoingTable)
    {
        const auto condition = static_cast<DTMOutgoingCondition>(row.id);
        EXPECT_EQ(Utf8(GetOutgoingCallName(condition)), row.name) << row.id;
        for (LONG state = -1; state <= DTMStateCount; ++state)
            EXPECT_EQ(IsOutgoingCallAllowedFdt121(condition, static_cast<DTMState>(state)),
                      Contains(row.allowedIn, state))
                << row.name << " in state " << state;
    }
    // Unknown ids share the placeholder text of the incoming calls and must be refused in every
    // state.
    for (LONG unknown : {-1, 30, INT_MIN, INT_MAX})
    {
        EXPECT_EQ(Utf8(GetOutgoingCallName(static_cast<DTMOutgoingCondition>(unknown))), "? Unknown Condition ?");
        for (LONG state = 0; state < DTMStateCount; ++state)
            EXPECT_FALSE(IsOutgoingCallAllowedFdt121(static_cast<DTMOutgoingCondition>(unknown),
                                                     static_cast<DTMState>(state)));
    }
}
