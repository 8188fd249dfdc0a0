// The DTM object without its frame relation (before Initialize, after
// Terminate): every operation of the four contracts it hands out answers as
// a DTM without frame relation (signals reach no frame, container requests
// refuse, frame interfaces null, no control notified; status, child
// topology, data set and documents 528, the status's refusals at the
// position of its own operation).
#include "AdapterTestSupport.h"

#include "Dtm/DeviceModel/DeviceModelEnvironment.h"
#include "Dtm/DeviceModel/IDataSetPersistence.h"
#include "Dtm/DeviceModel/IDtmDocuments.h"
#include "Dtm/Frame/DTMStateMachine.h"
#include "Dtm/Frame/IControlNotification.h"
#include "Framework/BaseException.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace adaptertest;

namespace
{
// What an operation answered: "528" (or another error code) for a
// CBaseException, else the text its case makes of the answer.
using DetachedCall = std::function<std::string(CDTMBase&)>;

// One row of a table of refusals. The call gets the DTM as its argument instead of capturing it,
// so the same rows can be put to a DTM that was never initialized and to one that was terminated.
struct DetachedCase
{
    // Shown only when the row fails. It selects nothing, so it may carry extra words such as
    // "VerifyCondition incoming" to tell apart two rows that call the same method.
    const char* operation;
    // Compared by content with the std::string from Answered: the text must match what Flag,
    // NullOrNot, NoAnswer or the row's own lambda writes, or be the error code in decimal digits.
    const char* expected;
    DetachedCall call;
};

// Turns each outcome of a call into text, so that one table can mix operations that answer with
// operations that throw. No exception leaves this function, so a row that misbehaves fails alone
// and the rows after it still run.
std::string Answered(const DetachedCall& call, CDTMBase& dtm)
{
    try
    {
        return call(dtm);
    }
    catch (const CBaseException& failure)
    {
        // A refusal is told by its code alone: a CBaseException with code 528 becomes the text
        // "528", whatever its message or position says.
        return std::to_string(failure.GetErrorCode());
    }
    catch (...)
    {
        // No row expects this text, so an exception of a foreign type fails the row and is not
        // mistaken for a refusal.
        return "another exception";
    }
}

// Needs no more than a test of the pointer as a condition, so it takes smart pointers and raw ones
// alike. A smart pointer returned as a temporary lives until the call is over and then gives back
// its reference by itself.
template <class Pointer>
std::string NullOrNot(const Pointer& pointer)
{
    return pointer ? "an interface" : "null";
}

std::string Flag(bool value) { return value ? "true" : "false"; }

// Runs the operation and answers "none" (for the operations without an answer).
template <class Work>
DetachedCall NoAnswer(Work work)
{
    // The work is copied into the closure because the row is called long after NoAnswer has
    // returned. Whatever the work returns is dropped: only whether it came back or threw counts.
    return [work](CDTMBase& dtm) {
        work(dtm);
        // Reached only when the work did not throw; an exception passes through to Answered. That
        // is why rows expecting "528" use this helper too: a GetState that answered would yield
        // "none" and fail its row.
        return std::string("none");
    };
}

// Builds the table anew on each call. A new operation of one of the contracts needs a row here to
// be covered both before Initialize and after Terminate.
std::vector<DetachedCase> DetachedCases()
{
    // Captured by copy in the rows: they run after this function has returned, when a reference to
    // this local would dangle.
    const _bstr_t text(u"x");
    return {
        // IDTMNotification: nothing reaches a frame.
        {"SignalParameterChanged", "none", NoAnswer([](CDTMBase& d) { d.Notification().SignalParameterChanged(); })},
        {"SignalSaveRequest", "false", [](CDTMBase& d) { return Flag(d.Notification().SignalSaveRequest()); }},
        {"SignalFunctionChanged", "none", NoAnswer([](CDTMBase& d) { d.Notification().SignalFunctionChanged(); })},
        {"SignalFunctionFinished", "none",
         NoAnswer([text](CDTMBase& d) { d.Notification().SignalFunctionFinished(text, true); })},
        {"SingalApplicationClosed", "none",
         NoAnswer([text](CDTMBase& d) { d.Notification().SingalApplicationClosed(text); })},
        {"SignalPreparedToRelease", "none", NoAnswer([](CDTMBase& d) { d.Notification().SignalPreparedToRelease(); })},
        {"SignalScanResponse", "none",
         NoAnswer([text](CDTMBase& d) { d.Notification().SignalScanResponse(text, text); })},
        {"SignalError", "none", NoAnswer([text](CDTMBase& d) { d.Notification().SignalError(text); })},
        {"SignalOnlineStateChanged", "none",
         NoAnswer([](CDTMBase& d) { d.Notification().SignalOnlineStateChanged(true); })},
        {"SignalPreparedToReleaseCommunication", "none",
         NoAnswer([](CDTMBase& d) { d.Notification().SignalPreparedToReleaseCommunication(); })},
        {"SignalProgress", "none", NoAnswer([text](CDTMBase& d) { d.Notification().SignalProgress(text, 50, true); })},
        {"SignalUploadFinished", "none",
         NoAnswer([text](CDTMBase& d) { d.Notification().SignalUploadFinished(text, true); })},
        {"SignalDownloadFinished", "none",
         NoAnswer([text](CDTMBase& d) { d.Notification().SignalDownloadFinished(text, false); })},
        {"SignalPrint", "none", NoAnswer([](CDTMBase& d) { d.Notification().SignalPrint(1, true); })},
        {"SignalAuditTrailTransaction", "false",
         [](CDTMBase& d) { return Flag(d.Notification().SignalAuditTrailTransaction(true)); }},
        {"SignalAuditTrailEvent", "none", NoAnswer([text](CDTMBase& d) { d.Notification().SignalAuditTrailEvent(text); })},
        {"SignalExplorerEvent1", "none",
         NoAnswer([text](CDTMBase& d) { d.Notification().SignalExplorerEvent1(text, text); })},
        {"SignalExplorerEvent2", "none",
         NoAnswer([text](CDTMBase& d) { d.Notification().SignalExplorerEvent2(text, text); })},
        {"SignalExplorerEvent3", "none",
         NoAnswer([text](CDTMBase& d) { d.Notification().SignalExplorerEvent3(text, text); })},
        // IContainerServices: the refusal; the child topology 528.
        {"OpenActiveXRequest", "false", [text](CDTMBase& d) { return Flag(d.Container().OpenActiveXRequest(text)); }},
        {"CloseActiveXRequest", "false",
         [text](CDTMBase& d) { return Flag(d.Container().CloseActiveXRequest(text, true)); }},
        {"LockDataSet", "false", [](CDTMBase& d) { return Flag(d.Container().LockDataSet()); }},
        {"UnlockDataSet", "false", [](CDTMBase& d) { return Flag(d.Container().UnlockDataSet()); }},
        {"GetDTMForSystemTag", "null", [text](CDTMBase& d) { return NullOrNot(d.Container().GetDTMForSystemTag(text)); }},
        {"ReleaseDTMForSystemTag", "false",
         [text](CDTMBase& d) { return Flag(d.Container().ReleaseDTMForSystemTag(text)); }},
        {"IsProtocolRequired", "false",
         [text](CDTMBase& d) { return Flag(d.Container().IsProtocolRequired(text, text)); }},
        {"GetLinkedDTMs", "0 tags",
         [text](CDTMBase& d) {
             // Starts empty, so "0 tags" says two things at once: the call did not throw, and it
             // put nothing into the caller's list.
             std::vector<_bstr_t> tags;
             d.Container().GetLinkedDTMs(text, text, tags);
             return std::to_string(tags.size()) + " tags";
         }},
        {"UserDialog", "empty", [text](CDTMBase& d) { return Utf8(d.Container().UserDialog(text)).empty() ? "empty" : "a text"; }},
        {"Container GetFdtContainer", "null", [](CDTMBase& d) { return NullOrNot(d.Container().GetFdtContainer()); }},
        {"GetChildren", "528",
         NoAnswer([text](CDTMBase& d) {
             // Only there to satisfy the signature. The call is expected to throw, so the list is
             // never looked at, unlike in the GetLinkedDTMs row.
             std::vector<_bstr_t> tags;
             d.Container().GetChildren(text, tags);
         })},
        {"DeleteChild", "528", NoAnswer([text](CDTMBase& d) { d.Container().DeleteChild(text, text); })},
        {"CreateChild", "528", NoAnswer([text](CDTMBase& d) { d.Container().CreateChild(text, text); })},
        // IDTMStatus: 528 throughout.
        {"SetState", "528", NoAnswer([text](CDTMBase& d) { d.Status().SetState(DTMState_Running, true, text); })},
        {"SetDataSetState", "528", NoAnswer([](CDTMBase& d) { d.Status().SetDataSetState(1); })},
        {"SetIsCommunicating", "528", NoAnswer([](CDTMBase& d) { d.Status().SetIsCommunicating(true); })},
        {"GetState", "528", NoAnswer([](CDTMBase& d) { d.Status().GetState(); })},
        {"GetDataSetState", "528", NoAnswer([](CDTMBase& d) { d.Status().GetDataSetState(); })},
        {"VerifyCondition incoming", "528",
         NoAnswer([](CDTMBase& d) { d.Status().VerifyCondition(DTMCondition_IDtmParameter); })},
        {"VerifyCondition outgoing", "528",
         NoAnswer([](CDTMBase& d) { d.Status().VerifyCondition(DTMOutgoingCondition_IDtmEvents_OnParameterChanged); })},
        {"IsBusy", "528", NoAnswer([](CDTMBase& d) { d.Status().IsBusy(); })},
        {"SetBusy", "528", NoAnswer([](CDTMBase& d) { d.Status().SetBusy(true); })},
        {"GetTag", "528", NoAnswer([](CDTMBase& d) { d.Status().GetTag(); })},
        {"GetSystemTag", "528", NoAnswer([](CDTMBase& d) { d.Status().GetSystemTag(); })},
        {"GetVersionInfo", "528", NoAnswer([](CDTMBase& d) { d.Status().GetVersionInfo(); })},
        {"IsPrivateDialogEnabled", "528", NoAnswer([](CDTMBase& d) { d.Status().IsPrivateDialogEnabled(); })},
        {"CanOpenPrivateDialog", "528", NoAnswer([](CDTMBase& d) { d.Status().CanOpenPrivateDialog(true); })},
        {"IsFdt121", "528", NoAnswer([](CDTMBase& d) { d.Status().IsFdt121(); })},
        {"GetSystemGuiLabel", "528", NoAnswer([](CDTMBase& d) { d.Status().GetSystemGuiLabel(); })},
        {"SetSystemGuiLabel", "528", NoAnswer([text](CDTMBase& d) { d.Status().SetSystemGuiLabel(text); })},
        {"SetIsModifiedInDevice", "528", NoAnswer([](CDTMBase& d) { d.Status().SetIsModifiedInDevice(true); })},
        {"IsModifiedInDevice", "528", NoAnswer([](CDTMBase& d) { d.Status().IsModifiedInDevice(); })},
        {"GetLanguageId", "528", NoAnswer([](CDTMBase& d) { d.Status().GetLanguageId(); })},
        // IControlNotification: no control is open, nothing is queued.
        {"Controls NotifyAll", "none", NoAnswer([text](CDTMBase& d) { d.Controls().NotifyAll(1, text); })},
        {"Controls Notify", "none",
         NoAnswer([text](CDTMBase& d) { d.Controls().Notify(_bstr_t(u"KR70OnlineUI.UICtrl"), 1, text); })},
        // IDataSetLock, IDataSetPersistence, IDtmDocuments: 528.
        {"DataSet LockDataSet", "528", NoAnswer([](CDTMBase& d) { d.DataSet().LockDataSet(); })},
        {"DataSet UnlockDataSet", "528", NoAnswer([](CDTMBase& d) { d.DataSet().UnlockDataSet(); })},
        {"DataSetPersistence SetDirty", "528", NoAnswer([](CDTMBase& d) { d.DataSetPersistence().SetDirty(); })},
        {"DataSetPersistence RequestSaveIfDirty", "528",
         NoAnswer([](CDTMBase& d) { d.DataSetPersistence().RequestSaveIfDirty(); })},
        {"Documents FunctionList", "528", NoAnswer([](CDTMBase& d) { d.Documents().FunctionList(); })},
        {"Documents DeviceType", "528", NoAnswer([](CDTMBase& d) { d.Documents().DeviceType(); })},
        {"Documents UserInfo", "528", NoAnswer([](CDTMBase& d) { d.Documents().UserInfo(); })},
        // IFdtInterfaceAccess: null.
        {"GetFdtCommunication", "null", [](CDTMBase& d) { return NullOrNot(d.FrameInterfaces().GetFdtCommunication()); }},
        {"FrameInterfaces GetFdtContainer", "null",
         [](CDTMBase& d) { return NullOrNot(d.FrameInterfaces().GetFdtContainer()); }},
        {"GetDtmEvents", "null", [](CDTMBase& d) { return NullOrNot(d.FrameInterfaces().GetDtmEvents()); }},
        {"GetDtmEvents2", "null", [](CDTMBase& d) { return NullOrNot(d.FrameInterfaces().GetDtmEvents2()); }},
        {"GetScanResponseEvents", "null",
         [](CDTMBase& d) { return NullOrNot(d.FrameInterfaces().GetScanResponseEvents()); }},
        {"GetDtmAuditTrailEvents", "null",
         [](CDTMBase& d) { return NullOrNot(d.FrameInterfaces().GetDtmAuditTrailEvents()); }},
    };
}

// Puts every row to the given DTM. It uses EXPECT and not ASSERT, so one wrong answer does not
// hide the others, and the phase in the message tells which of the two tests made the call.
void ExpectEveryContractRefuses(CDTMBase& dtm, const char* phase)
{
    // The loop keeps the returned vector alive until its end, so the references to its rows stay
    // valid.
    for (const DetachedCase& item : DetachedCases())
        EXPECT_EQ(item.expected, Answered(item.call, dtm)) << phase << ": " << item.operation;
}

// Adds nothing to the fixture and only gives the tests their suite name. Each test gets a fixture
// of its own, so a DTM terminated in one test is not met by the next.
class DetachedRelationTest : public AdapterTest
{
};
} // namespace

// Asks a second DTM, made on the spot, and not the fixture's object: the rows must meet a DTM on
// which nothing but the constructor has run.
TEST_F(DetachedRelationTest, BeforeInitializeEveryContractRefusesAndNoFrameIsCalled)
{
    // A baseline instead of zero: calls the frame logged before this point must not count against
    // the rows.
    const size_t frameCalls = frame.Log().Calls().size();
    OnFrame([&] {
        // Lives on the frame thread for the length of this work. Its destructor calls Terminate
        // only if HasDelegate says there is a relation, so ending it without Initialize is part of
        // what runs here.
        TestDtm never;
        ExpectEveryContractRefuses(never, "before Initialize");
    });
    // The rows include all the signals and container requests, so a single one that got through to
    // the frame would make the two counts differ.
    EXPECT_EQ(frameCalls, frame.Log().Calls().size());
}

// First shows that the contracts reach the frame while the relation lives, then ends it and asks
// again. Without the first half, silence after Terminate could just as well come from a frame that
// was never connected.
TEST_F(DetachedRelationTest, AfterTerminateEveryContractRefusesAndNoFrameIsCalled)
{
    // A frame that knows the DTM, with a communication set: a contract that
    // still reached the ended relation would find something to call.
    testsupport::FakeCommunication communication(frame.Thread());
    // Must come before the communication is set: the step below leads from the configured state to
    // DTMState_CommunicationSet.
    BringToConfigured();
    OnFrame([&] {
        VARIANT_BOOL result = VARIANT_FALSE;
        // The DTM releases the reference it is handed, so one is added for it here. Without this
        // the fake's own reference would be used up.
        communication.Communication()->AddRef();
        Dtm()._SetCommunication(communication.Communication(), &result);
        // A failing ASSERT leaves only this lambda, not the test: the lines after OnFrame run in
        // either case.
        ASSERT_EQ(VARIANT_TRUE, result);
        // While the relation lives the contracts are its: the frame hears the signal.
        Dtm().Notification().SignalParameterChanged();
        // State and communication are checked as present here, so that "528" and "null" after
        // Terminate are a change and not what was there all along.
        EXPECT_EQ(DTMState_CommunicationSet, Dtm().Status().GetState());
        EXPECT_NE(nullptr, Dtm().FrameInterfaces().GetFdtCommunication());
    });
    // Gives the frame's thread the chance to work off what is still queued before the log is
    // counted.
    frame.Thread().Flush();
    EXPECT_EQ(1u, frame.Log().Count("IDtmEvents::OnParameterChanged"));

    // A step of its own, ahead of the baseline: whatever Terminate itself calls on the frame is
    // then already in the count and is not blamed on the contracts.
    OnFrame([&] { Dtm().Terminate(); });
    const size_t frameCalls = frame.Log().Calls().size();
    // The DTM object still exists here and only its relation is gone, so calling its accessors is
    // valid.
    OnFrame([&] { ExpectEveryContractRefuses(Dtm(), "after Terminate"); });
    // Flushed before the comparison, so that a signal sent late would show up in the second count.
    frame.Thread().Flush();
    EXPECT_EQ(frameCalls, frame.Log().Calls().size());
}

// Follows the reference count of one communication: 1 when created, 2 with the reference added for
// the DTM, at least 2 while the DTM holds it, and 1 again after Terminate.
TEST_F(DetachedRelationTest, TerminateGivesBackTheCommunicationTheFrameNeverReleased)
{
    // A frame that ends the DTM without ReleaseCommunication: the end of the
    // relation lets go of the frame's communication (the DTM object itself
    // lives on), and the frame's interfaces answer null from then on.
    BringToConfigured();
    // Created with one reference, which stays the test's own until the last line. That keeps the
    // object alive after the DTM let go, so its count can still be read.
    auto* communication = new CountingCommunication();
    VARIANT_BOOL result = VARIANT_FALSE;
    OnFrame([&] {
        communication->AddRef(); // the caller's counted reference, released by the DTM
        Dtm()._SetCommunication(communication, &result);
    });
    ASSERT_EQ(VARIANT_TRUE, result);
    // Only a lower bound: how many references the DTM takes while it holds the communication is
    // its own affair. It must be more than the test's one, or the check after Terminate would
    // prove nothing.
    EXPECT_LT(1u, communication->References());

    OnFrame([&] { Dtm().Terminate(); });
    // Exact, unlike the check before: both the reference handed over and any the DTM added must be
    // back. A 2 here would mean that something in the living DTM object still holds the
    // communication.
    EXPECT_EQ(1u, communication->References());
    // The comparison is made inside the lambda, so only a bool leaves the frame thread and no
    // interface pointer is handled on the test's thread.
    EXPECT_FALSE(OnFrame([&] { return Dtm().FrameInterfaces().GetFdtCommunication() != nullptr; }));
    // Gives up the test's own reference, the last one. It has to follow the count check, as the
    // object may not be touched afterwards.
    communication->Release();
}

// Asks the CFrameStatus directly and not through the DTM's Status(), so that the refusal has to
// come from the status itself and not from an accessor on the way to it.
TEST_F(DetachedRelationTest, TheStatusRefusesAtItsOwnOperationAndKeepsNothingOfTheEndedRelation)
{
    // The status is a part of the DTM object: a holder that kept it (the
    // communication provider, the core's parts) still asks it after
    // Terminate. It must refuse with 528 at the position of the operation
    // asked, and reach none of the ended relation's members (the UI manager,
    // the persistence manager, the device-specific hooks: under ASan a
    // status still attached to them is a use of freed memory).
    struct StatusCase
    {
        // More than a label here: it is built into the position the exception must carry, so it
        // has to be spelled exactly like the method called in the same row.
        const char* operation;
        std::function<void(CFrameStatus&)> call;
    };
    const _bstr_t text(u"x");
    // Rows that need the text capture it by reference, which is fine here because the table and
    // the text live in the same test body and OnFrame is done before either goes.
    const std::vector<StatusCase> cases = {
        {"SetState", [&](CFrameStatus& s) { s.SetState(DTMState_Running, true, text); }},
        {"SetDataSetState", [](CFrameStatus& s) { s.SetDataSetState(2); }},
        {"SetIsCommunicating", [](CFrameStatus& s) { s.SetIsCommunicating(true); }},
        {"GetState", [](CFrameStatus& s) { s.GetState(); }},
        {"VerifyCondition", [](CFrameStatus& s) { s.VerifyCondition(DTMOutgoingCondition_IDtmEvents_OnUploadFinished); }},
        {"IsBusy", [](CFrameStatus& s) { s.IsBusy(); }},
        {"GetTag", [](CFrameStatus& s) { s.GetTag(); }},
        {"GetVersionInfo", [](CFrameStatus& s) { s.GetVersionInfo(); }},
        {"CanOpenPrivateDialog", [](CFrameStatus& s) { s.CanOpenPrivateDialog(true); }},
        {"IsFdt121", [](CFrameStatus& s) { s.IsFdt121(); }},
        {"SetSystemGuiLabel", [&](CFrameStatus& s) { s.SetSystemGuiLabel(text); }},
        {"SetIsModifiedInDevice", [](CFrameStatus& s) { s.SetIsModifiedInDevice(true); }},
        {"GetLanguageId", [](CFrameStatus& s) { s.GetLanguageId(); }},
        {"IsCommunicationSet", [](CFrameStatus& s) { s.IsCommunicationSet(); }},
    };
    BringToConfigured();
    OnFrame([&] {
        // Taken while the relation lives and used again after Terminate, just as a holder would
        // do. This relies on the status being part of the DTM object and not of the relation.
        CFrameStatus& status = Dtm().FrameStatus();
        // While the relation lives: an FDT 1.2.1 frame's extender, a changed value.
        status.SetFdtVersion(1);
        // Shows that setting version 1 took effect and made an extender, so the null found after
        // Terminate means it was let go and not that it never existed.
        EXPECT_TRUE(status.IsFdt121());
        EXPECT_NE(nullptr, status.FdtVersionExtender());
        status.SetIsModifiedInDevice(true);
        EXPECT_TRUE(status.IsAttached());

        Dtm().Terminate();
        // IsAttached is the one question that still answers after the end instead of throwing, so
        // a holder can use it to find out whether the other operations would be refused.
        EXPECT_FALSE(status.IsAttached());
        // The extender went with the relation.
        EXPECT_EQ(nullptr, status.FdtVersionExtender());
        for (const StatusCase& item : cases)
        {
            // Every call must throw. Coming back normally reaches ADD_FAILURE, which records the
            // row and lets the loop go on to the next one.
            try
            {
                item.call(status);
                ADD_FAILURE() << item.operation << " answered";
            }
            catch (const CBaseException& failure)
            {
                EXPECT_EQ(528, failure.GetErrorCode()) << item.operation;
                // A find result of 0 means that the position begins with this text; not found is
                // another value and fails too. For the row "IsBusy" it must start with
                // "CFrameStatus::IsBusy (". The blank and bracket end the name, so a longer method
                // name with the same beginning does not pass.
                EXPECT_EQ(0u, Utf8(failure.GetPosition()).find("CFrameStatus::" + std::string(item.operation) + " ("))
                    << item.operation << ": " << Utf8(failure.GetPosition());
            }
        }
    });
}

// The environment is fetched once and used on both sides of Terminate, so the test covers pointers
// that were handed out earlier and not only those an accessor would return afterwards.
TEST_F(DetachedRelationTest, TheDeviceModelsEnvironmentFollowsTheRelationAndAnswersDetachedAfterTerminate)
{
    // The device model keeps its environment beyond Terminate (the DTM object
    // outlives the relation): every part of it must then answer as a DTM
    // without frame relation, never reach the ended relation.
    BringToConfigured();
    // Declared outside the frame's work so that it outlives the Terminate below; it is filled on
    // the frame thread.
    CDeviceModelEnvironment environment;
    OnFrame([&] {
        // Not fetched again later: the rows after Terminate must go through these very pointers.
        environment = Dtm().DeviceModelEnvironment();
        // While the relation lives the environment is the relation's.
        EXPECT_EQ(DTMState_Configured, environment.status->GetState());
        EXPECT_NO_THROW(environment.documents->FunctionList());
        // Compares addresses: while the relation lives, the environment hands out the relation's
        // own user document and not a copy of it.
        EXPECT_EQ(&Dtm().Impl().Documents().User(), environment.documents->UserInfo());
        EXPECT_TRUE(Dtm().FrameStatus().IsAttached());
        // Attached but without communication, as the set-up stops at Configured. False is a real
        // answer here, whereas the same question after Terminate is refused with 528.
        EXPECT_FALSE(Dtm().FrameStatus().IsCommunicationSet());
        environment.notification->SignalParameterChanged();
    });
    frame.Thread().Flush();
    // Exactly one event shows that the environment's notification does reach the frame at this
    // stage, which gives the unchanged call count at the end its meaning.
    EXPECT_EQ(1u, frame.Log().Count("IDtmEvents::OnParameterChanged"));

    OnFrame([&] { Dtm().Terminate(); });
    // Read after Terminate, so calls made by the end of the relation are already included.
    const size_t frameCalls = frame.Log().Calls().size();
    // Reuses the row type of the contract table, but most rows ignore the DTM they are given and
    // ask the kept environment, captured by reference. Only the last four ask the DTM object.
    const std::vector<DetachedCase> cases = {
        {"notification SignalSaveRequest", "false",
         [&](CDTMBase&) { return Flag(environment.notification->SignalSaveRequest()); }},
        {"notification SignalError", "none", NoAnswer([&](CDTMBase&) { environment.notification->SignalError(u"x"); })},
        {"container LockDataSet", "false", [&](CDTMBase&) { return Flag(environment.containerServices->LockDataSet()); }},
        {"status GetState", "528", NoAnswer([&](CDTMBase&) { environment.status->GetState(); })},
        {"controls NotifyAll", "none", NoAnswer([&](CDTMBase&) { environment.controls->NotifyAll(1, u"x"); })},
        {"controls Notify", "none", NoAnswer([&](CDTMBase&) { environment.controls->Notify(u"p", 1, u"x"); })},
        {"persistence SetDirty", "528", NoAnswer([&](CDTMBase&) { environment.persistence->SetDirty(); })},
        {"persistence RequestSaveIfDirty", "528",
         NoAnswer([&](CDTMBase&) { environment.persistence->RequestSaveIfDirty(); })},
        {"documents FunctionList", "528", NoAnswer([&](CDTMBase&) { environment.documents->FunctionList(); })},
        {"documents DeviceType", "528", NoAnswer([&](CDTMBase&) { environment.documents->DeviceType(); })},
        {"documents UserInfo", "528", NoAnswer([&](CDTMBase&) { environment.documents->UserInfo(); })},
        // What the DTM core's parts take of the DTM object besides.
        {"relation IsAttached", "false", [](CDTMBase& d) { return Flag(d.FrameStatus().IsAttached()); }},
        {"relation IsCommunicationSet", "528", NoAnswer([](CDTMBase& d) { d.FrameStatus().IsCommunicationSet(); })},
        {"data set LockDataSet", "528", NoAnswer([](CDTMBase& d) { d.DataSet().LockDataSet(); })},
        {"data set UnlockDataSet", "528", NoAnswer([](CDTMBase& d) { d.DataSet().UnlockDataSet(); })},
    };
    // The rows run on the frame thread like the calls before them; the DTM passed in serves only
    // those rows that use it.
    OnFrame([&] {
        for (const DetachedCase& item : cases)
            EXPECT_EQ(item.expected, Answered(item.call, Dtm())) << item.operation;
    });
    frame.Thread().Flush();
    // Covers the environment's signals and its LockDataSet request together: none of them may have
    // reached the frame.
    EXPECT_EQ(frameCalls, frame.Log().Calls().size());
}

// The parts do not fail in one common way: some return a failure code, some S_OK with a false or
// empty result, and the inner contracts throw. The table pins down which part does which, since a
// caller sees exactly that difference.
TEST_F(DetachedRelationTest, ThePartsServingWholeInterfacesAnswerTheirFailureAfterTerminateAndKeepNoControl)
{
    // The COM object hands out its persistence, its controls' services, its
    // frame-event sink, its parameter document, its channels, its functions'
    // controls and its device identification for its whole life, and
    // forwards IDtm's function operations to its function list: a frame or a
    // control that
    // still holds one after Terminate must get the interface's failure
    // answer (the relation's members are gone: 528, logged at the accessor
    // that missed them), never a member of the ended relation (under ASan a
    // part that kept one is a use of freed memory). A control offered for
    // registration then is borrowed and kept by nothing.
    struct PartCase
    {
        const char* operation;
        // Either the HRESULT as eight hex digits, a blank and the value handed back, or just the
        // error code for an operation that throws. The blank is written even when the value is
        // empty, so "80004005 " with its trailing blank is intended.
        const char* expected;
        // The second argument is the object offered for registration. Only the rows
        // _RegisterActiveXControl and AddChannel pass it on; the others leave it unnamed.
        std::function<std::string(CDTMBase&, IUnknown*)> call;
    };
    // Builds the text the table expects: S_OK with a false flag gives "00000000 false", and E_FAIL
    // with no value gives "80004005 ". The cast to unsigned lets negative failure codes print as
    // plain hex digits.
    const auto answer = [](HRESULT hr, const std::string& value) {
        char code[16];
        std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(hr));
        return std::string(code) + " " + value;
    };
    // The error code of a contract's operation that throws, "none" otherwise.
    const auto thrown = [](const std::function<void()>& work) {
        // Catches CBaseException alone, where Answered also turns foreign exceptions into text.
        try
        {
            work();
        }
        catch (const CBaseException& failure)
        {
            return std::to_string(failure.GetErrorCode());
        }
        // Reached when nothing was thrown, which fails each row that expects "528".
        return std::string("none");
    };
    // Keeps a null string apart from an empty one: null gives "00000000 null", an empty string
    // "00000000 ". The rows expecting the latter thus demand a real, empty BSTR from the part.
    const auto text = [&](HRESULT hr, BSTR value) { return answer(hr, value == nullptr ? "null" : TakeUtf8(value)); };
    // All rows run against the same terminated DTM, one after the other. IsDirty expects 00000001,
    // which is S_FALSE: without a relation the object reports that it has nothing to save, and
    // this is no failure.
    const std::vector<PartCase> cases = {
        {"IsDirty", "00000001 ", [&](CDTMBase& d, IUnknown*) { return answer(d.Part<IPersistStreamInit>().IsDirty(), ""); }},
        {"Save", "80004005 ",
         [&](CDTMBase& d, IUnknown*) {
             // CreateStreamOnHGlobal hands over a counted reference, and Attach takes it without
             // adding another. The smart pointer then releases the stream, and with TRUE the
             // stream frees its memory too.
             IStream* raw = nullptr;
             CreateStreamOnHGlobal(nullptr, TRUE, &raw);
             IStreamPtr stream;
             stream.Attach(raw);
             return answer(d.Part<IPersistStreamInit>().Save(stream, TRUE), "");
         }},
        {"Load", "80004005 ",
         [&](CDTMBase& d, IUnknown*) {
             // Owned in the same way as in the Save row. The stream is new and empty.
             IStream* raw = nullptr;
             CreateStreamOnHGlobal(nullptr, TRUE, &raw);
             IStreamPtr stream;
             stream.Attach(raw);
             return answer(d.Part<IPersistStreamInit>().Load(stream), "");
         }},
        {"GetSizeMax", "80004005 0",
         [&](CDTMBase& d, IUnknown*) {
             ULARGE_INTEGER size;
             // A value other than the expected 0, so the row passes only if GetSizeMax writes the
             // size although it fails.
             size.u.LowPart = 7;
             const HRESULT hr = d.Part<IPersistStreamInit>().GetSizeMax(&size);
             return answer(hr, std::to_string(size.u.LowPart));
         }},
        {"InitNew", "80004005 ", [&](CDTMBase& d, IUnknown*) { return answer(d.Part<IPersistStreamInit>().InitNew(), ""); }},
        {"_LockDataSet", "00000000 false",
         [&](CDTMBase& d, IUnknown*) {
             // Starts as the opposite of the expected answer, as the flags in the rows below do: a
             // method that returned S_OK without writing its result would yield "true" and fail
             // the row.
             VARIANT_BOOL locked = VARIANT_TRUE;
             const HRESULT hr = d.Part<IDTMBaseServices>()._LockDataSet(&locked);
             return answer(hr, Flag(locked == VARIANT_TRUE));
         }},
        {"_RegisterActiveXControl", "00000000 false",
         [&](CDTMBase& d, IUnknown* control) {
             // S_OK with a false flag is the refusal here, so a caller has to look at the flag and
             // not only at the HRESULT. That the control was not kept is checked by its reference
             // count after the loop.
             VARIANT_BOOL registered = VARIANT_TRUE;
             const HRESULT hr = d.Part<IDTMBaseServices>()._RegisterActiveXControl(
                 _bstr_t(u"KR70OnlineUI.UICtrl"), _bstr_t(u"invoke-late"), control, VARIANT_TRUE, &registered);
             return answer(hr, Flag(registered == VARIANT_TRUE));
         }},
        {"_UnregisterActiveXControl", "00000000 false",
         [&](CDTMBase& d, IUnknown*) {
             // Names the invoke id of the registration just refused, so there is nothing to remove
             // and the answer is false.
             VARIANT_BOOL unregistered = VARIANT_TRUE;
             const HRESULT hr = d.Part<IDTMBaseServices>()._UnregisterActiveXControl(_bstr_t(u"invoke-late"), VARIANT_TRUE,
                                                                          &unregistered);
             return answer(hr, Flag(unregistered == VARIANT_TRUE));
         }},
        {"_GetDTMInfo", "80040210 <DTMInfo/>",
         [&](CDTMBase& d, IUnknown*) {
             // The one row with both a failure code and a value: the method must hand out the
             // empty DTMInfo element even though its HRESULT reports a failure.
             BSTR info = nullptr;
             const HRESULT hr = d.Part<IDTMBaseServices>()._GetDTMInfo(&info);
             return answer(hr, TakeUtf8(info));
         }},
        {"OnUnlockDataSet", "00000000 false",
         [&](CDTMBase& d, IUnknown*) {
             VARIANT_BOOL result = VARIANT_TRUE;
             const HRESULT hr = d.Part<IFdtEvents>().OnUnlockDataSet(_bstr_t(u"Node"), _bstr_t(u""), &result);
             return answer(hr, Flag(result == VARIANT_TRUE));
         }},
        {"GetParameters", "00000000 ",
         [&](CDTMBase& d, IUnknown*) {
             // Success with an empty document, not a null pointer; the text helper would show null
             // as a different answer.
             BSTR parameters = nullptr;
             const HRESULT hr = d.Part<IDtmParameter>().GetParameters(_bstr_t(u""), &parameters);
             return text(hr, parameters);
         }},
        {"SetParameters", "00000000 false",
         [&](CDTMBase& d, IUnknown*) {
             VARIANT_BOOL accepted = VARIANT_TRUE;
             const HRESULT hr = d.Part<IDtmParameter>().SetParameters(
                 _bstr_t(u""), SampleDocument("ParameterDocumentImport.xml"), &accepted);
             return answer(hr, Flag(accepted == VARIANT_TRUE));
         }},
        {"the parameter document's dirty flag", "528",
         [&](CDTMBase& d, IUnknown*) { return thrown([&] { d.Part<IDtmParameter>().IsDataSetDirty(); }); }},
        {"the parameter document's device type", "528",
         [&](CDTMBase& d, IUnknown*) { return thrown([&] { d.Part<IDtmParameter>().GetDeviceType(); }); }},
        {"GetChannels", "00000000 no collection",
         [&](CDTMBase& d, IUnknown*) {
             // S_OK together with a null pointer, so a caller must test the pointer before using
             // it. Should a collection come back after all, it is released and the row fails by
             // its text.
             IFdtChannelCollection* channels = nullptr;
             const HRESULT hr = d.Part<IDtmChannel>().GetChannels(&channels);
             const bool none = channels == nullptr;
             if (channels != nullptr)
                 channels->Release();
             return answer(hr, none ? "no collection" : "a collection");
         }},
        {"AddChannel", "528",
         [&](CDTMBase& d, IUnknown* control) {
             // Offers the counted object as a channel. The call must throw, and the reference
             // count after the loop shows whether the object was kept on the way.
             return thrown([&] { d.Part<IDtmChannel>().AddChannel(_bstr_t(u"Late"), control); });
         }},
        {"RemoveAllChannels", "528",
         [&](CDTMBase& d, IUnknown*) { return thrown([&] { d.Part<IDtmChannel>().RemoveAllChannels(); }); }},
        {"the channels' data set", "528",
         [&](CDTMBase& d, IUnknown*) {
             // Both the accessor and the lock run inside the helper, so the row holds no matter
             // which of the two throws the 528.
             return thrown([&] { d.Part<IDtmChannel>().GetChannelDataSet().LockDataSet(); });
         }},
        {"GetActiveXGuid", "00000000 ",
         [&](CDTMBase& d, IUnknown*) {
             BSTR classId = nullptr;
             const HRESULT hr =
                 d.Part<IDtmActiveXInformation>().GetActiveXGuid(SampleDocument("FunctionCall.xml"), &classId);
             return text(hr, classId);
         }},
        {"GetActiveXProgId", "00000000 ",
         [&](CDTMBase& d, IUnknown*) {
             BSTR progId = nullptr;
             const HRESULT hr =
                 d.Part<IDtmActiveXInformation>().GetActiveXProgId(SampleDocument("FunctionCall.xml"), &progId);
             return text(hr, progId);
         }},
        {"GetDeviceIdentificationInformation", "00000000 ",
         [&](CDTMBase& d, IUnknown*) {
             // Like the other rows that return a string, it expects S_OK and an empty text, so the
             // HRESULT alone does not tell a caller that there was no relation.
             BSTR information = nullptr;
             const HRESULT hr = d.Part<IDtmInformation2>().GetDeviceIdentificationInformation(
                 SampleDocument("DeviceType.xml"), _bstr_t(u"x-schema:FDTHARTCommunicationSchema.xml"), &information);
             return text(hr, information);
         }},
        {"GetFunctions", "00000000 ",
         [&](CDTMBase& d, IUnknown*) {
             BSTR functions = nullptr;
             const HRESULT hr = d.FunctionList().GetFunctions(SampleDocument("OperationPhase.xml"), &functions);
             return text(hr, functions);
         }},
        {"InvokeFunctionRequest", "00000000 false",
         [&](CDTMBase& d, IUnknown*) {
             // The sample call is refused through the flag, with S_OK as the HRESULT.
             VARIANT_BOOL result = VARIANT_TRUE;
             const HRESULT hr = d.FunctionList().InvokeFunctionRequest(_bstr_t(u"invoke-late"),
                                                                       SampleDocument("FunctionCall.xml"), &result);
             return answer(hr, Flag(result == VARIANT_TRUE));
         }},
        {"PrivateDialogEnabled", "00000000 false",
         [&](CDTMBase& d, IUnknown*) {
             VARIANT_BOOL result = VARIANT_TRUE;
             const HRESULT hr = d.FunctionList().PrivateDialogEnabled(VARIANT_TRUE, &result);
             return answer(hr, Flag(result == VARIANT_TRUE));
         }},
    };
    auto* control = new CountingContainer(); // any object: its references are counted
    BringToConfigured();
    // Ended before the first row is asked, so no part is asked for anything by the table while the
    // relation still lives.
    OnFrame([&] { Dtm().Terminate(); });
    const size_t frameCalls = frame.Log().Calls().size();
    // Opened between Terminate and the rows, the stretch that the log checks at the end are about.
    LogTail log;
    OnFrame([&] {
        for (const PartCase& item : cases)
            EXPECT_EQ(item.expected, item.call(Dtm(), control)) << item.operation;
    });
    frame.Thread().Flush();
    EXPECT_EQ(frameCalls, frame.Log().Calls().size());
    // One reference is the test's own. Two or more would mean that a part kept the control it was
    // offered in one of the two rows that pass it on. It is read before the Release, which gives
    // up that last reference.
    EXPECT_EQ(1u, control->References());
    control->Release();
    // A lower bound, as the accessor may be missed by several rows. The log must name the place
    // where the relation was missing at least once, because the callers themselves get only an
    // HRESULT or a flag.
    EXPECT_LE(1, log.Count("CDTMBase::GetPersistenceManager ("));
    EXPECT_LE(1, log.Count("CDTMBase::GetUIManager ("));
    // The observer test of SetParameters is the first to miss the relation.
    EXPECT_LE(1, log.Count("CDtmDocuments::UserInfo ("));
}

// Compares the control's reference count before registration, while registered and after
// Terminate, and counts the updates it received: one from before the end, none from after it.
TEST_F(DetachedRelationTest, TerminateWithAControlStillOpenLetsItGoAndTheControlsPartNotifiesNobodyAfterwards)
{
    // The UI manager lives as long as the DTM object. A frame that ends the
    // DTM without PrepareToRelease leaves a control registered: the end of
    // the relation must still let go of it (no reference kept, no thread
    // left to deliver), and a holder's notification afterwards reaches no
    // control.
    BringToConfigured();
    testsupport::FakeControl control;
    // Done before the first count is read, so that any reference it brings is part of the
    // baseline.
    control.Cookie(uuidof<IDtmActiveXControl>());
    // Reads the count through a matched AddRef and Release: Release returns the count that is
    // left, so with three holders it goes 3, 4, 3 and yields 3. It runs through the control's own
    // Run, not on the thread of the caller.
    const auto references = [&] {
        return control.Run([&] {
            IUnknown* object = control.Unknown();
            object->AddRef();
            return object->Release();
        });
    };
    // The baseline with no registration; after Terminate the count has to be exactly this again.
    const ULONG unregistered = references();
    OnFrame([&] {
        VARIANT_BOOL registered = VARIANT_FALSE;
        // Local to this work and released when it ends, so a higher count seen afterwards comes
        // from what the DTM kept and not from the test.
        IUnknownPtr proxy = control.Get<IDtmActiveXControl>();
        Dtm().Part<IDTMBaseServices>()._RegisterActiveXControl(_bstr_t(u"KR70OnlineUI.UICtrl"), _bstr_t(u"invoke-open"),
                                                               proxy.GetInterfacePtr(), VARIANT_TRUE, &registered);
        ASSERT_EQ(VARIANT_TRUE, registered);
        Dtm().Controls().NotifyAll(7, _bstr_t(u"while open"));
    });
    // The update arrives at the control independently of the NotifyAll that caused it, so the test
    // waits for it. This also makes sure it was delivered before the relation is ended.
    ASSERT_TRUE(control.Log().WaitForCall("IUpdateUI::OnUpdateUI").has_value());
    // Proves that the registration does hold references. Without it, the equal counts after
    // Terminate would say nothing.
    EXPECT_LT(unregistered, references());

    OnFrame([&] { Dtm().Terminate(); });
    // Read right after Terminate with no waiting in between: the control must have been let go by
    // the time Terminate returns.
    EXPECT_EQ(unregistered, references());
    OnFrame([&] {
        // Tried both ways, to all controls and by the ProgID used at registration, because either
        // could still find a leftover entry. Neither may throw or reach the control.
        Dtm().Controls().NotifyAll(8, _bstr_t(u"after the end"));
        Dtm().Controls().Notify(_bstr_t(u"KR70OnlineUI.UICtrl"), 8, _bstr_t(u"after the end"));
    });
    // The single call is the one from before the end. Had the later notifications got through, the
    // count would be 2 or 3.
    EXPECT_EQ(1u, control.Log().Count("IUpdateUI::OnUpdateUI"));
}
