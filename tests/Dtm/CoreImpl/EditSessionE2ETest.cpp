// The controls' edit sessions end to end: queue positions and the limit of
// queued actions, removal of queued reads and writes, online values held from
// the device's replies until their write, the offline actions on
// the data set, the pre-edit and post-edit pages, and the refusal while the
// DTM object is being released.
#include "Contracts/UiKinds.h"
#include "CoreImplTestSupport.h"

#include "Common/StringUtilities.h"
#include "Framework/LanguageSupport.h"
#include "Framework/Threading/ThreadContext.h"
#include "Contracts/ControlNotifications.h"
#include "Contracts/EditSessionActions.h"
#include "Contracts/FrameworkInterfaces.h"

#include "Dtm/UIManager/UIManager.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <thread>

using namespace coreimpltest;

namespace
{
constexpr LONG kOnline = kUiKindOnline;
constexpr LONG kOffline = kUiKindOffline;

class CoreEditSessionTest : public CoreE2ETest
{
protected:
    // The device requests as the worker ran them: "R<id>" for a read, "W<id>"
    // for a write, "C:<text>" for a command, and "upload"/"download".
    std::vector<std::string> DeviceTraffic()
    {
        std::vector<std::string> traffic;
        for (const auto& call : Script().Log().Calls())
        {
            if (call.method == "ICommunication::HandleCommunicationRequest")
            {
                const std::u16string kind = call.Text(0);
                if (kind == u"0")
                    traffic.push_back("R" + Utf8(call.Text(1)));
                else if (kind == u"1")
                    traffic.push_back("W" + Utf8(call.Text(1)));
                else
                    traffic.push_back("C:" + Utf8(call.Text(2)));
            }
            else if (call.method == "UploadService::PerformUploadFromDevice")
                traffic.push_back("upload");
            else if (call.method == "DownloadService::PerformDownloadToDevice")
                traffic.push_back("download");
        }
        return traffic;
    }
    // The calls of the held values' road, in order: "hold<id>" and
    // "release<id>" of the optimizer, "set<id>" of the UI service and
    // "W<id>" for a write that reached the device model.
    std::vector<std::string> HeldValueTraffic()
    {
        std::vector<std::string> traffic;
        for (const auto& call : Script().Log().Calls())
        {
            if (call.method == "ICommunicationOptimizer::HoldValue")
                traffic.push_back("hold" + Utf8(call.Text(0)));
            else if (call.method == "ICommunicationOptimizer::ReleaseValue")
                traffic.push_back("release" + Utf8(call.Text(0)));
            else if (call.method == "IUIService::SetEngineeringValue")
                traffic.push_back("set" + Utf8(call.Text(1)));
            else if (call.method == "ICommunication::HandleCommunicationRequest" && call.Text(0) == u"1")
                traffic.push_back("W" + Utf8(call.Text(1)));
        }
        return traffic;
    }
    void SetValue(LONG uiKind, LONG parameterId)
    {
        EXPECT_EQ(S_OK, OnFrame([&] {
                      return Core().ParameterAccess()._SetParameterValue(uiKind, parameterId, _bstr_t(u"1"), nullptr);
                  }));
    }
    int Queued()
    {
        return OnFrame([&] { return Core().Requests().Count(); });
    }
    // The worker confirmed the device and is held inside an upload.
    void HoldWorkerAfterIdentityCheck()
    {
        EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kOnline, EditActionStart, ""));
        DrainWorker();
        HoldWorkerIn("UploadService::PerformUploadFromDevice");
        EXPECT_EQ(VARIANT_TRUE, Upload("hold"));
        WaitUntilHeld("UploadService::PerformUploadFromDevice");
    }
};
} // namespace

TEST_F(CoreEditSessionTest, WritesAndDownloadsOvertakeQueuedReadsAndWritesKeepTheirOrder)
{
    BringToCommunicationSet();
    HoldWorkerAfterIdentityCheck();

    for (const char* id : {"5", "6", "7"})
        EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kOnline, EditActionRead, id));
    EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kOnline, EditActionWrite, "8"));
    EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kOnline, EditActionWrite, "9"));
    EXPECT_EQ(VARIANT_TRUE, Download("D1"));
    EXPECT_EQ(6, Queued());
    Release();
    DrainWorker();

    // The download went to the front last; the writes run in the order they
    // were requested, both before every read.
    EXPECT_EQ((std::vector<std::string>{"upload", "download", "W8", "W9", "R5", "R6", "R7"}), DeviceTraffic());
    // Writes make their read command's replies readable again; reads that
    // bring something new are marked pending.
    EXPECT_EQ(2u, Script().Log().Count("ICommunicationOptimizer::RemoveReplyParametersOf"));
    EXPECT_EQ(3u, Script().Log().Count("ICommunicationOptimizer::Insert"));
}

TEST_F(CoreEditSessionTest, ReadsWhoseRepliesArePendingAreAnsweredButNotQueued)
{
    BringToCommunicationSet();
    HoldWorkerAfterIdentityCheck();
    Script().Log().AnswerNo("ICommunicationOptimizer::ReadCommandBringsNew");
    EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kOnline, EditActionRead, "5"));
    OnFrame([&] { return Core().ParameterAccess()._QueueParameterRead(kOnline, _bstr_t(u"A"), 6, 0, nullptr); });
    EXPECT_EQ(0, Queued());
    EXPECT_EQ(0u, Script().Log().Count("ICommunicationOptimizer::Insert"));

    // A read argument that is no number ends the call with E_FAIL.
    ManageEditSession(kOnline, EditActionRead, "five", E_FAIL);
}

TEST_F(CoreEditSessionTest, AReadIsMarkedAsOnItsWayBeforeTheWorkerCanTakeIt)
{
    // A worker that ran the read before its mark was set would remove the
    // marks of its values first and leave this one behind for good: every
    // later read of the parameter would be dropped as already on its way.
    BringToCommunicationSet();
    HoldWorkerAfterIdentityCheck();
    std::vector<int> queuedAtMark;
    Script().SetHook("ICommunicationOptimizer::Insert",
                     [&] { queuedAtMark.push_back(Core().Requests().Count()); });
    EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kOnline, EditActionRead, "5"));
    OnFrame([&] { return Core().ParameterAccess()._QueueParameterRead(kOnline, _bstr_t(u"A"), 6, 0, nullptr); });
    EXPECT_EQ((std::vector<int>{0, 1}), queuedAtMark);
    EXPECT_EQ(2, Queued());
    Release();
    DrainWorker();
    EXPECT_EQ((std::vector<std::string>{"upload", "R5", "R6"}), DeviceTraffic());
}

TEST_F(CoreEditSessionTest, AReadThatDoesNotRunGivesUpTheMarksOfItsValues)
{
    const auto released = [&] {
        std::vector<std::string> ids;
        for (const auto& call : Script().Log().Calls())
            if (call.method == "ICommunicationOptimizer::RemoveReplyParametersOf" ||
                call.method == "ICommunicationOptimizer::Remove")
                ids.push_back(Utf8(call.Text(0)));
        return ids;
    };
    // Without communication the worker runs no online read.
    BringToConfigured();
    EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kOnline, EditActionRead, "5"));
    DrainWorker();
    EXPECT_TRUE(DeviceTraffic().empty());
    EXPECT_EQ((std::vector<std::string>{"5", "5"}), released());

    // A read that runs keeps its marks until its values arrive.
    SetCommunication();
    EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kOnline, EditActionRead, "7"));
    DrainWorker();
    EXPECT_EQ((std::vector<std::string>{"R7"}), DeviceTraffic());
    EXPECT_EQ((std::vector<std::string>{"5", "5"}), released());

    // No read runs for a device that is not the expected one (checked again
    // after the consistency read was cancelled).
    EXPECT_EQ(VARIANT_FALSE, ManageEditSession(kOnline, EditActionStop, "CancelConsistencyUpload"));
    Script().Log().AnswerNo("IIdentificationService::IsExpectedDeviceTypeConnected");
    EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kOnline, EditActionRead, "6"));
    DrainWorker();
    EXPECT_EQ((std::vector<std::string>{"R7"}), DeviceTraffic());
    EXPECT_EQ((std::vector<std::string>{"5", "5", "6", "6"}), released());
}

TEST_F(CoreEditSessionTest, AnOnlineValueSetForWritingIsKeptFromRepliesUntilItsWriteRuns)
{
    BringToCommunicationSet();
    HoldWorkerAfterIdentityCheck();

    // A write removed from the queue gives its value back to the replies.
    SetValue(kOnline, 10);
    EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kOnline, EditActionWrite, "10"));
    EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kOnline, EditActionCancelWrites, ""));
    // The value waiting for its write is held before it is stored.
    SetValue(kOnline, 7);
    EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kOnline, EditActionWrite, "7"));
    // A refused value is not held; offline values have no replies to fear.
    Script().SetEngineeringValueAnswer(u"out of range");
    SetValue(kOnline, 8);
    Script().SetEngineeringValueAnswer(u"");
    SetValue(kOffline, 9);
    EXPECT_EQ((std::vector<std::string>{"hold10", "set10", "release10", "hold7", "set7", "hold8", "set8", "release8",
                                        "set9"}),
              HeldValueTraffic());

    // The worker, held in an upload, answered no read in between; the write
    // releases its value just before it sends it.
    Release();
    DrainWorker();
    const auto traffic = HeldValueTraffic();
    ASSERT_EQ(11u, traffic.size());
    EXPECT_EQ((std::vector<std::string>{"release7", "W7"}), std::vector<std::string>(traffic.end() - 2, traffic.end()));
}

TEST_F(CoreEditSessionTest, QueueLimitRefusesOnlyEditSessionActions)
{
    BringToCommunicationSet();
    HoldWorkerAfterIdentityCheck();
    for (int id = 100; id < 120; ++id)
        EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kOnline, EditActionRead, std::to_string(id)));
    EXPECT_EQ(20, Queued());

    EXPECT_EQ(VARIANT_FALSE, ManageEditSession(kOnline, EditActionRead, "200"));
    EXPECT_EQ(VARIANT_FALSE, ManageEditSession(kOnline, EditActionWrite, "201"));
    // A refused write leaves its value to the device's replies.
    EXPECT_EQ(1u, Script().Log().Count("ICommunicationOptimizer::ReleaseValue"));
    // Cancelling reads needs a place in the queue as well.
    EXPECT_EQ(VARIANT_FALSE, ManageEditSession(kOnline, EditActionCancelReads, ""));
    EXPECT_EQ(20, Queued());
    // Other producers are not limited.
    EXPECT_EQ(VARIANT_TRUE, Upload("U2"));
    VARIANT_BOOL accepted = VARIANT_FALSE;
    OnFrame([&] { return Core().MethodInteraction()._StartMethod(_bstr_t(u"KR70OnlineUI.UICtrl"), _bstr_t(u"ZeroTrim"), &accepted); });
    EXPECT_EQ(VARIANT_TRUE, accepted);
    EXPECT_EQ(22, Queued());

    // A limit of 0 refuses every action.
    VARIANT_BOOL done = VARIANT_FALSE;
    OnFrame([&] { return Core().Adapter().Part<IDTMBaseServices>()._SetItem(_bstr_t(u"MaxNumberOfWorkerQueueItems"), _variant_t(u"0"), &done); });
    EXPECT_EQ(VARIANT_FALSE, ManageEditSession(kOffline, EditActionApply, ""));
    EXPECT_EQ(VARIANT_FALSE, ManageEditSession(kOnline, EditActionStart, ""));
}

TEST_F(CoreEditSessionTest, CancelledReadsAndWritesAreRemovedByActionAndOwner)
{
    BringToCommunicationSet();
    HoldWorkerAfterIdentityCheck();
    OnFrame([&] {
        Core().ParameterAccess()._QueueParameterRead(kOnline, _bstr_t(u"A"), 1, 0, nullptr);
        Core().ParameterAccess()._QueueParameterRead(kOnline, _bstr_t(u"A"), 2, 0, nullptr);
        Core().ParameterAccess()._QueueParameterRead(kOnline, _bstr_t(u"B"), 3, 0, nullptr);
    });
    EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kOnline, EditActionRead, "4"));
    EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kOnline, EditActionWrite, "5"));
    EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kOnline, EditActionWrite, "6"));
    EXPECT_EQ(6, Queued());

    auto cancel = [&](HRESULT (CParameterAccess::*operation)(BSTR, VARIANT_BOOL, VARIANT_BOOL*), const char16_t* owner,
                      VARIANT_BOOL anyOwner) {
        VARIANT_BOOL result = VARIANT_FALSE;
        EXPECT_EQ(S_OK, OnFrame([&] { return (Core().ParameterAccess().*operation)(_bstr_t(owner), anyOwner, &result); }));
        EXPECT_EQ(VARIANT_TRUE, result);
    };
    // Only owner A's reads.
    cancel(&CParameterAccess::_CancelQueuedReads, u"A", VARIANT_FALSE);
    EXPECT_EQ(4, Queued());
    // The controls' own reads have an empty owner.
    cancel(&CParameterAccess::_CancelQueuedReads, u"", VARIANT_FALSE);
    EXPECT_EQ(3, Queued());
    // The online control's cancel of writes: not queued, answered TRUE.
    EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kOnline, EditActionCancelWrites, ""));
    EXPECT_EQ(1, Queued());
    Release();
    DrainWorker();
    EXPECT_EQ((std::vector<std::string>{"upload", "R3"}), DeviceTraffic());

    // Any owner removes every queued read; the optimizer forgets them.
    const std::size_t clears = Script().Log().Count("ICommunicationOptimizer::Clear");
    const std::size_t methods = Script().Log().Count("IOperations::ExecuteMethodByName");
    HoldWorkerIn("IOperations::ExecuteMethodByName");
    VARIANT_BOOL accepted = VARIANT_FALSE;
    OnFrame([&] { return Core().MethodInteraction()._StartMethod(_bstr_t(u"KR70OnlineUI.UICtrl"), _bstr_t(u"Hold"), &accepted); });
    ASSERT_TRUE(WaitForModelCall("IOperations::ExecuteMethodByName", methods + 1).has_value());
    OnFrame([&] { Core().ParameterAccess()._QueueParameterRead(kOnline, _bstr_t(u"A"), 10, 0, nullptr); });
    EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kOnline, EditActionRead, "11"));
    EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kOnline, EditActionWrite, "12"));
    cancel(&CParameterAccess::_CancelQueuedReads, u"X", VARIANT_TRUE);
    EXPECT_EQ(1, Queued());
    cancel(&CParameterAccess::_CancelQueuedWrites, u"", VARIANT_TRUE);
    EXPECT_EQ(0, Queued());
    EXPECT_EQ(clears + 2, Script().Log().Count("ICommunicationOptimizer::Clear"));
    Release();
    DrainWorker();
    EXPECT_EQ((std::vector<std::string>{"upload", "R3"}), DeviceTraffic());
}

TEST_F(CoreEditSessionTest, OfflineActionsWorkOnTheDataSet)
{
    BringToConfigured();
    struct Case
    {
        LONG action;
        std::string argument;
        std::vector<std::string> expected; // the device-model calls of the action, in order
    };
    const Case cases[] = {
        // The Apply takes the typed values with the request; the worker
        // commits exactly those and audits what the commit changed, in one
        // transaction.
        {EditActionApply, "", {"OfflineParameters::TakeEditedValues", "OfflineParameters::CommitValues",
                  "IAuditService::StartTransaction", "IAuditService::LogEvent", "IAuditService::StopTransaction"}},
        // Cancel drops the typed values at once.
        {EditActionDiscard, "", {"OfflineParameters::ForgetEditedValues", "OfflineParameters::RebuildWorkingCopy"}},
        {EditActionUserDocumentation, "<UserDocumentation functionId='3'><DocumentationData>My notes</DocumentationData></UserDocumentation>",
         {"IDocumentationService::RegisterFunctionDocumentation"}},
        {EditActionAuditEntry, "Zero trim done", {"IAuditService::StartTransaction", "IAuditService::LogStandardEvent",
                                "IAuditService::StopTransaction"}},
        {EditActionPrint, "2", {"IDocumentationService::RequestPrinting"}},
        // Not a document: dropped on the worker.
        {EditActionUserDocumentation, "<UserDocumentation", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.action);
        Script().Log().Clear();
        Script().SetEditModified(1, true);
        EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kOffline, c.action, c.argument));
        DrainWorker();
        std::vector<std::string> calls;
        for (const auto& call : Script().Log().Calls())
            if (call.method.rfind("IOperations::", 0) != 0 && call.method.rfind("IParameters::", 0) != 0)
                calls.push_back(call.method);
        EXPECT_EQ(c.expected, calls);
    }
    // The applied session marked the data set changed and asked the frame to save it.
    EXPECT_LE(1u, frame.Log().Count("IFdtContainer::SaveRequest"));
    EXPECT_EQ(1, OnFrame([&] { return Core().Adapter().Status().GetDataSetState(); }));
}

TEST_F(CoreEditSessionTest, PreAndPostEditActionsShowTheEditActionPageUntilTheyAreDone)
{
    BringToCommunicationSet();
    testsupport::FakeControl online("online");
    RegisterControl(online, kOnlineProgId, "invoke-online");
    // The text in the DTM object's own language table, which its operations read.
    const std::string runText = OnFrame([&] {
        const Threading::CThreadContextScope texts(Core().Adapter().Texts());
        return Utf8(CStringUtilities::Trim(GetText(_bstr_t(u"DTMCOREIMPL_EDITACTION_RUN"))));
    });

    // A view with pre-edit actions.
    Script().SetViewData(u"<ViewData preEditActionFlag='1'/>");
    EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kOnline, EditActionPreEdit, "<ListOfControls/>"));
    auto page = online.WaitForNotification(NotifyEditActionPage);
    ASSERT_TRUE(page.has_value());
    const std::string text = Utf8(page->text);
    EXPECT_NE(std::string::npos, text.find("<MethodPage>")) << text;
    EXPECT_NE(std::string::npos, text.find("<GenericView viewId=\"1\" layout=\"SingleColumnLayout\"")) << text;
    EXPECT_NE(std::string::npos, text.find("label=\"" + runText + "\"")) << text;
    ASSERT_TRUE(online.WaitForNotification(NotifyEditActionEnd).has_value());
    auto pre = Script().Log().Last("IUIService::ExecutePreEditActions");
    ASSERT_TRUE(pre.has_value());
    EXPECT_EQ(u"2", pre->Text(0));
    EXPECT_EQ(u"<ListOfControls/>", pre->Text(1));

    // Without pre-edit actions: FALSE, no page.
    Script().SetViewData(u"<ViewData preEditActionFlag='0'/>");
    EXPECT_EQ(VARIANT_FALSE, ManageEditSession(kOnline, EditActionPreEdit, "<ListOfControls/>"));

    // A parameter with a post-edit action; then one without, a bad id and no memory 0.
    Script().SetPostEditAction(20, 20005);
    EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kOnline, EditActionPostEdit, "20"));
    ASSERT_TRUE(online.WaitForNotification(NotifyEditActionEnd, 2).has_value());
    auto post = Script().Log().Last("IUIService::ExecutePostEditAction");
    ASSERT_TRUE(post.has_value());
    EXPECT_EQ(u"2", post->Text(0));
    EXPECT_EQ(u"20", post->Text(1));
    EXPECT_EQ(VARIANT_FALSE, ManageEditSession(kOnline, EditActionPostEdit, "1"));
    ManageEditSession(kOnline, EditActionPostEdit, "abc", E_FAIL);
    ManageEditSession(kUiKindNone, EditActionPostEdit, "20", E_FAIL);
    EXPECT_EQ(2u, Notifications(online, {NotifyEditActionPage}).size());

    // The expected device is not connected: the frame is told, the page still ends.
    Script().Log().AnswerNo("IIdentificationService::IsExpectedDeviceTypeConnected");
    Script().SetViewData(u"<ViewData preEditActionFlag='1'/>");
    EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kOnline, EditActionPreEdit, "<ListOfControls/>"));
    ASSERT_TRUE(online.WaitForNotification(NotifyEditActionEnd, 3).has_value());
    auto error = WaitForFrameCall("IDtmEvents::OnErrorMessage");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(Utf8(GetText(_bstr_t(u"PREEDIT_ACTION_DEVICE_DISCONNECT"))), Utf8(error->Text(1)));
    EXPECT_EQ(1u, Script().Log().Count("IUIService::ExecutePreEditActions"));
}

TEST_F(CoreEditSessionTest, OnlineActionsAfterTheIdentityCheckAndTheConsistencyCancel)
{
    BringToCommunicationSet();
    EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kOnline, EditActionCommunication, "<CommandIdentifier command='38'/>"));
    EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kOnline, EditActionStop, "stop"));
    DrainWorker();
    EXPECT_EQ((std::vector<std::string>{"C:<CommandIdentifier command='38'/>"}), DeviceTraffic());
    EXPECT_EQ(CDTMCoreImpl::IdentityConfirmed, OnFrame([&] { return Core().GetDeviceIdentityState(); }));

    // Cancelling the consistency read answers FALSE, cancels and asks for a new check.
    EXPECT_EQ(VARIANT_FALSE, ManageEditSession(kOnline, EditActionStop, "CancelConsistencyUpload"));
    EXPECT_EQ(1u, Script().Log().Count("IOnlineConsistencyService::Cancel"));
    EXPECT_EQ(CDTMCoreImpl::IdentityNotTested, OnFrame([&] { return Core().GetDeviceIdentityState(); }));
    EXPECT_EQ(0, OnFrame([&] { return Core().Requests().Count(); }));
}

TEST_F(CoreEditSessionTest, ActionsAreRefusedOnceTheObjectIsBeingReleased)
{
    BringToConfigured();
    LogTail log;
    EXPECT_TRUE(OnFrame([&] { return Core().PrepareToRelease(); }));
    EXPECT_EQ(VARIANT_FALSE, ManageEditSession(kOffline, EditActionApply, ""));
    EXPECT_FALSE(OnFrame([&] { return Core().Requests().IsRunning(); }));
    EXPECT_EQ(1, log.Count("CParameterAccess::_ManageEditSession - shutting down!!!")) << log.Text();
}

namespace
{
// Every request kind a control can make that waits for the worker ends for
// the control that made it, also when it never runs: dropped by the release
// of the communication, refused by the queue the release has closed, or
// cancelled by the control while it waits. What the control hears or gets
// back: a method its end (the method proxy gives the interface back), an
// edit action its page's end, a write its value given back to the device's
// replies, a read its marks given up; a refused one is answered FALSE and
// leaves nothing to end. (An edit action has no cancel of its own; an
// offline Apply is kept by the release and refused only by the queue's
// limit, both in the offline control's end-to-end tests.)
enum class RequestKind
{
    Method,
    EditActionPage,
    Write,
    Read,
};
enum class Ending
{
    Dropped,
    Refused,
    Cancelled,
};
struct ControlRequestCase
{
    const char* name;
    RequestKind kind;
    Ending ending;
};

void PrintTo(const ControlRequestCase& c, std::ostream* out)
{
    *out << c.name;
}

class ControlRequestEndsTest : public CoreEditSessionTest, public ::testing::WithParamInterface<ControlRequestCase>
{
protected:
    VARIANT_BOOL Ask(RequestKind kind)
    {
        switch (kind)
        {
        case RequestKind::Method:
        {
            VARIANT_BOOL accepted = VARIANT_FALSE;
            OnFrame([&] { return Core().MethodInteraction()._StartMethod(_bstr_t(u"KR70OnlineUI.UICtrl"), _bstr_t(u"Zero"), &accepted); });
            return accepted;
        }
        case RequestKind::EditActionPage:
            return ManageEditSession(kOnline, EditActionPostEdit, "20");
        case RequestKind::Write:
            SetValue(kOnline, 20);
            return ManageEditSession(kOnline, EditActionWrite, "20");
        case RequestKind::Read:
            return ManageEditSession(kOnline, EditActionRead, "20");
        }
        return VARIANT_FALSE;
    }
    void CancelAsTheControlDoes(RequestKind kind)
    {
        VARIANT_BOOL done = VARIANT_FALSE;
        switch (kind)
        {
        case RequestKind::Method:
            OnFrame([&] { return Core().MethodInteraction()._CancelMethod(_bstr_t(u"Zero"), &done); });
            break;
        case RequestKind::Write:
            OnFrame([&] { return Core().ParameterAccess()._CancelQueuedWrites(_bstr_t(u""), VARIANT_FALSE, &done); });
            break;
        case RequestKind::Read:
            OnFrame([&] { return Core().ParameterAccess()._CancelQueuedReads(_bstr_t(u""), VARIANT_FALSE, &done); });
            break;
        case RequestKind::EditActionPage:
            break;
        }
        EXPECT_EQ(VARIANT_TRUE, done);
    }
    VARIANT_BOOL PrepareToReleaseCommunication()
    {
        VARIANT_BOOL result = VARIANT_FALSE;
        EXPECT_EQ(S_OK, OnFrame([&] { return Core().Adapter()._PrepareToReleaseCommunication(&result); }));
        return result;
    }
    // The queue refuses once the release's drain has closed it (a method
    // start tells; the probes that it still takes are dropped by the drain).
    // Returns how many probes were accepted (each ends once, as any request).
    std::size_t WaitUntilTheQueueIsClosed()
    {
        const auto deadline = std::chrono::steady_clock::now() + testsupport::kDefaultWait;
        std::size_t acceptedProbes = 0;
        for (;;)
        {
            VARIANT_BOOL accepted = VARIANT_FALSE;
            OnFrame([&] { return Core().MethodInteraction()._StartMethod(_bstr_t(u"KR70OnlineUI.UICtrl"), _bstr_t(u"Probe"), &accepted); });
            if (accepted == VARIANT_FALSE || std::chrono::steady_clock::now() > deadline)
                return acceptedProbes;
            ++acceptedProbes;
            std::this_thread::yield();
        }
    }
    std::size_t CountOf(const std::string& method, const std::u16string& argument)
    {
        std::size_t count = 0;
        for (const auto& call : Script().Log().Calls(method))
            count += call.Text(0) == argument ? 1 : 0;
        return count;
    }
};
} // namespace

TEST_P(ControlRequestEndsTest, EndsOnceForTheControlThatMadeIt)
{
    const ControlRequestCase& c = GetParam();
    BringToCommunicationSet();
    testsupport::FakeControl online("online");
    RegisterControl(online, kOnlineProgId, "invoke-online");
    Script().SetPostEditAction(20, 20005);
    HoldWorkerAfterIdentityCheck();
    const std::size_t released = CountOf("ICommunicationOptimizer::ReleaseValue", u"20");
    const std::size_t removed = CountOf("ICommunicationOptimizer::Remove", u"20");
    const std::size_t allReleased = Script().Log().Count("ICommunicationOptimizer::ReleaseValue");
    const std::size_t allRemoved = Script().Log().Count("ICommunicationOptimizer::Remove");

    // The control's notifications from here on (a marker after those of
    // the probes that tell when the queue is closed).
    std::size_t before = 0;
    // Probes accepted before the queue closed whose end the control had not
    // heard by the marker: each may still end (dropped) after it.
    std::size_t probesNotEnded = 0;
    if (c.ending == Ending::Refused)
    {
        const auto methodEnds = [&] {
            std::size_t count = 0;
            for (const auto& note : online.Notifications())
                count += note.id == NotifyMethodEnd ? 1 : 0;
            return count;
        };
        const std::size_t endsBeforeProbes = methodEnds();
        ASSERT_EQ(VARIANT_TRUE, PrepareToReleaseCommunication());
        const std::size_t probes = WaitUntilTheQueueIsClosed();
        OnFrame([&] { Core().Adapter().GetUIManager()->NotifyAll(998, _bstr_t(u"closed")); });
        ASSERT_TRUE(online.WaitForNotification(998).has_value());
        before = online.Notifications().size();
        probesNotEnded = probes - std::min(probes, methodEnds() - endsBeforeProbes);
        EXPECT_EQ(VARIANT_FALSE, Ask(c.kind));
    }
    else
    {
        ASSERT_EQ(VARIANT_TRUE, Ask(c.kind));
        if (c.ending == Ending::Cancelled)
            CancelAsTheControlDoes(c.kind);
        else
        {
            ASSERT_EQ(VARIANT_TRUE, PrepareToReleaseCommunication());
            // The worker stays held until the release's drain has dropped it
            // (else the worker could take it first).
            const auto droppedYet = [&] {
                switch (c.kind)
                {
                case RequestKind::Method: return online.WaitForNotification(NotifyMethodEnd).has_value();
                case RequestKind::EditActionPage: return online.WaitForNotification(NotifyEditActionEnd).has_value();
                case RequestKind::Write:
                    return WaitForModelCall("ICommunicationOptimizer::ReleaseValue", allReleased + 1).has_value();
                case RequestKind::Read:
                    return WaitForModelCall("ICommunicationOptimizer::Remove", allRemoved + 1).has_value();
                }
                return false;
            };
            EXPECT_TRUE(droppedYet()) << "the release did not drop it";
        }
    }
    Release();
    if (c.ending == Ending::Cancelled)
        DrainWorker();
    else
        ASSERT_TRUE(WaitForFrameCall("IDtmEvents::OnPreparedToReleaseCommunication").has_value());
    // A marker after everything the DTM told the control.
    OnFrame([&] { Core().Adapter().GetUIManager()->NotifyAll(999, _bstr_t(u"marker")); });
    ASSERT_TRUE(online.WaitForNotification(999).has_value());
    const auto heard = [&](LONG id) {
        std::vector<std::string> texts;
        const auto notes = online.Notifications();
        for (std::size_t i = before; i < notes.size(); ++i)
            if (notes[i].id == id)
                texts.push_back(Utf8(notes[i].text));
        return texts;
    };

    const bool ended = c.ending != Ending::Refused;
    switch (c.kind)
    {
    case RequestKind::Method:
        if (ended)
            EXPECT_EQ((std::vector<std::string>{c.ending == Ending::Dropped ? "Dropped" : "Canceled"}),
                      heard(NotifyMethodEnd));
        else
        {
            // The refused method ends nowhere; only probes still open may.
            const std::vector<std::string> ends = heard(NotifyMethodEnd);
            EXPECT_LE(ends.size(), probesNotEnded) << "the refused method was told an end";
            for (const std::string& end : ends)
                EXPECT_EQ("Dropped", end);
        }
        EXPECT_EQ(0u, CountOf("IOperations::ExecuteMethodByName", u"Zero")) << "it ran";
        break;
    case RequestKind::EditActionPage:
        EXPECT_EQ(ended ? 1u : 0u, heard(NotifyEditActionPage).size());
        EXPECT_EQ(ended ? 1u : 0u, heard(NotifyEditActionEnd).size());
        EXPECT_EQ(0u, Script().Log().Count("IUIService::ExecutePostEditAction")) << "it ran";
        break;
    case RequestKind::Write:
        // Given back to the device's replies once, refused or not.
        EXPECT_EQ(released + 1, CountOf("ICommunicationOptimizer::ReleaseValue", u"20"));
        EXPECT_EQ((std::vector<std::string>{"upload"}), DeviceTraffic()) << "it ran";
        break;
    case RequestKind::Read:
        // Its marks, set before it was queued, are given up once (a refused
        // one's may go with the optimizer the release clears).
        if (ended)
        {
            EXPECT_EQ(removed + 1, CountOf("ICommunicationOptimizer::Remove", u"20"));
        }
        EXPECT_EQ((std::vector<std::string>{"upload"}), DeviceTraffic()) << "it ran";
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryRequestKind, ControlRequestEndsTest,
    ::testing::Values(ControlRequestCase{"MethodDropped", RequestKind::Method, Ending::Dropped},
                      ControlRequestCase{"MethodRefused", RequestKind::Method, Ending::Refused},
                      ControlRequestCase{"MethodCancelled", RequestKind::Method, Ending::Cancelled},
                      ControlRequestCase{"EditActionPageDropped", RequestKind::EditActionPage, Ending::Dropped},
                      ControlRequestCase{"EditActionPageRefused", RequestKind::EditActionPage, Ending::Refused},
                      ControlRequestCase{"WriteDropped", RequestKind::Write, Ending::Dropped},
                      ControlRequestCase{"WriteRefused", RequestKind::Write, Ending::Refused},
                      ControlRequestCase{"WriteCancelled", RequestKind::Write, Ending::Cancelled},
                      ControlRequestCase{"ReadDropped", RequestKind::Read, Ending::Dropped},
                      ControlRequestCase{"ReadRefused", RequestKind::Read, Ending::Refused},
                      ControlRequestCase{"ReadCancelled", RequestKind::Read, Ending::Cancelled}),
    [](const ::testing::TestParamInfo<ControlRequestCase>& info) { return std::string(info.param.name); });
