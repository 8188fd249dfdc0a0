// Upload, download, cancel, the device identity check, printing and device
// methods, end to end: the frame's requests on the frame thread, the worker
// against the test doubles of the device services, the frame's events and
// the controls' notifications.
#include "Contracts/UiKinds.h"
#include "CoreImplTestSupport.h"

#include "Dtm/UIManager/UIManager.h"
#include "Framework/LanguageSupport.h"
#include "Contracts/EditSessionActions.h"

#include <gtest/gtest.h>

#include <set>

using namespace coreimpltest;

namespace
{
using Notes = std::vector<std::pair<LONG, std::string>>;
const std::vector<LONG> kTransferIds = {500, 501, 502, 503};

class DeviceRequestsTest : public CoreE2ETest
{
protected:
    void SetUp() override
    {
        CoreE2ETest::SetUp();
        BringToCommunicationSet();
        RegisterControl(online, kOnlineProgId, "invoke-online");
        RegisterControl(offline, kOfflineProgId, "invoke-offline");
    }

    // Waits for the `count`-th notification `id` of the online control.
    void WaitForNotification(LONG id, std::size_t count = 1)
    {
        ASSERT_TRUE(online.WaitForNotification(id, count).has_value()) << id << " #" << count;
    }
    // The online control's notifications once a marker sent after them arrived.
    Notes SettledNotifications(const std::vector<LONG>& ids)
    {
        const std::size_t markers = Notifications(online, {999}).size();
        OnFrame([&] { Core().Adapter().GetUIManager()->NotifyAll(999, _bstr_t(u"marker")); });
        EXPECT_TRUE(online.WaitForNotification(999, markers + 1).has_value());
        return Notifications(online, ids);
    }
    // Waits until the worker has handled everything queued before now.
    std::string Text(const char16_t* key) { return Utf8(GetText(_bstr_t(key))); }

    testsupport::FakeControl online{"online"};
    testsupport::FakeControl offline{"offline"};
};
} // namespace

TEST_F(DeviceRequestsTest, UploadCopiesTheDataSetIntoTheOnlineMemoryAndReportsTheEnd)
{
    EXPECT_EQ(VARIANT_TRUE, Upload("U1"));
    auto finished = WaitForFrameCall("IDtmEvents::OnUploadFinished");
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(u"U1", finished->Text(0));
    EXPECT_EQ(u"-1", finished->Text(1));
    WaitForNotification(503);
    // Each start and end names the transfer's invoke id.
    EXPECT_EQ((Notes{{501, "U1"}, {503, "Success\tU1"}}), SettledNotifications(kTransferIds));

    EXPECT_EQ(u"U1", Script().Log().Last("UploadService::SetInvokeId")->Text(0));
    // The data set is locked around the upload (the unlock may ask the frame to save first).
    std::vector<std::string> locks;
    for (const std::string& call : FrameCalls("IFdtContainer::"))
        if (call.find("ockDataSet") != std::string::npos)
            locks.push_back(call);
    EXPECT_EQ((std::vector<std::string>{"IFdtContainer::LockDataSet", "IFdtContainer::UnlockDataSet"}), locks);
    EXPECT_EQ(1u, Script().Log().Count("OnlineParameters::ImportBuffer"));
    EXPECT_EQ(1u, Script().Log().Count("OnlineParameters::CommitWholeWorkingCopy"));
    EXPECT_EQ(1u, Script().Log().Count("IOnlineConsistencyService::Activate"));
    EXPECT_TRUE(Script().OnlineEqualsOffline());
    EXPECT_EQ(0u, frame.Log().Count("IDtmEvents::OnErrorMessage"));
}

TEST_F(DeviceRequestsTest, FailedUploadsReportTheErrorAndStillEndWithSuccess)
{
    struct Case
    {
        const char* name;
        bool serviceThrows;
        bool lockRefused;
        Notes notifications;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"service throws", true, false, {{501, "U1"}, {503, "Error\tU1"}}, {"Upload parameters failed."}},
        {"data set locked elsewhere", false, true, {{501, "U2"}, {503, "Success\tU2"}},
         {Text(u"LOCKING_DATASET_FAILED_UPLOAD_PARAMETERS_NOT_PERFORMED"), "Upload parameters failed."}},
    };
    std::size_t round = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ++round;
        online.Log().Clear();
        frame.Log().Clear();
        if (c.serviceThrows)
            Script().Log().AnswerFailure("UploadService::PerformUploadFromDevice", E_FAIL);
        else
            Script().Log().AnswerYes("UploadService::PerformUploadFromDevice");
        if (c.lockRefused)
            frame.Log().AnswerNo("IFdtContainer::LockDataSet");
        else
            frame.Log().AnswerYes("IFdtContainer::LockDataSet");
        const std::string id = "U" + std::to_string(round);

        EXPECT_EQ(VARIANT_TRUE, Upload(id));
        auto finished = WaitForFrameCall("IDtmEvents::OnUploadFinished");
        ASSERT_TRUE(finished.has_value());
        EXPECT_EQ(u"0", finished->Text(1));
        std::vector<std::string> errors;
        for (const auto& call : frame.Log().Calls("IDtmEvents::OnErrorMessage"))
            errors.push_back(Utf8(call.Text(1)));
        EXPECT_EQ(c.errors, errors);
        WaitForNotification(503);
        // The lock (when one was taken) is given back before the end.
        EXPECT_EQ(c.lockRefused ? 0u : 1u, frame.Log().Count("IFdtContainer::UnlockDataSet"));
        Notes received;
        for (const auto& note : SettledNotifications(kTransferIds))
            received.push_back(note);
        // Notifications of this round only (the control's log was cleared).
        EXPECT_EQ(c.notifications, received);
    }
}

TEST_F(DeviceRequestsTest, DownloadReportsItsEndAndWithoutTheLockEndsWithAnErrorForTheControls)
{
    EXPECT_EQ(VARIANT_TRUE, Download("D1"));
    auto finished = WaitForFrameCall("IDtmEvents::OnDownloadFinished");
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(u"D1", finished->Text(0));
    EXPECT_EQ(u"-1", finished->Text(1));
    WaitForNotification(502);
    EXPECT_EQ((Notes{{500, "D1"}, {502, "Success\tD1"}}), SettledNotifications(kTransferIds));

    frame.Log().AnswerNo("IFdtContainer::LockDataSet");
    EXPECT_EQ(VARIANT_TRUE, Download("D2"));
    finished = WaitForFrameCall("IDtmEvents::OnDownloadFinished", 2);
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(u"D2", finished->Text(0));
    EXPECT_EQ(u"0", finished->Text(1));
    EXPECT_EQ(Text(u"LOCKING_DATASET_FAILED_DOWNLOAD_PARAMETERS_NOT_PERFORMED"),
              Utf8(frame.Log().Last("IDtmEvents::OnErrorMessage")->Text(1)));
    // The controls, locked since 500, hear the end of the download that did
    // not run.
    WaitForNotification(502, 2);
    EXPECT_EQ((Notes{{500, "D1"}, {502, "Success\tD1"}, {500, "D2"}, {502, "Error\tD2"}}),
              SettledNotifications(kTransferIds));
    EXPECT_EQ(1u, Script().Log().Count("DownloadService::PerformDownloadToDevice"));

    // The user keeps the unapplied data: nothing is requested.
    Script().Log().AnswerNo("DownloadService::HandleUnappliedData");
    EXPECT_EQ(VARIANT_FALSE, Download("D3"));
    EXPECT_EQ(2u, Script().Log().Count("DownloadService::SetInvokeId"));
}

TEST_F(DeviceRequestsTest, CancelledDownloadEndsTheProgressAndSignalsAFailedEnd)
{
    HoldWorkerIn("DownloadService::PerformDownloadToDevice");
    EXPECT_EQ(VARIANT_TRUE, Download("D1"));
    WaitUntilHeld("DownloadService::PerformDownloadToDevice");

    EXPECT_EQ(VARIANT_TRUE, CancelAction("D1"));
    EXPECT_EQ(u"D1", Script().Log().Last("DownloadService::Abort")->Text(0));
    // The controls hear the end once the worker has ended the download.
    EXPECT_EQ((Notes{{500, "D1"}}), SettledNotifications(kTransferIds));
    Release();
    WaitForNotification(502);

    // Each transfer ends once for the controls.
    EXPECT_EQ((Notes{{500, "D1"}, {502, "Canceled\tD1"}}), SettledNotifications(kTransferIds));
    auto progress = frame.Log().Last("IDtmEvents::OnProgress");
    ASSERT_TRUE(progress.has_value());
    EXPECT_EQ(u"", progress->Text(1));
    EXPECT_EQ(u"100", progress->Text(2));
    EXPECT_EQ(u"0", progress->Text(3));
    // Every accepted request ends for the frame: the cancelled one as failed.
    ASSERT_EQ(1u, frame.Log().Count("IDtmEvents::OnDownloadFinished"));
    EXPECT_EQ(u"D1", frame.Log().Last("IDtmEvents::OnDownloadFinished")->Text(0));
    EXPECT_EQ(u"0", frame.Log().Last("IDtmEvents::OnDownloadFinished")->Text(1));

    // An invoke id that was never requested changes nothing.
    EXPECT_EQ(VARIANT_TRUE, CancelAction("other"));
    EXPECT_EQ(1u, Script().Log().Count("DownloadService::Abort"));
    EXPECT_EQ(0u, Script().Log().Count("UploadService::Abort"));
}

TEST_F(DeviceRequestsTest, ACancelledUploadEndsForTheControlsOnceTheWorkerHasEndedIt)
{
    HoldWorkerIn("UploadService::PerformUploadFromDevice");
    EXPECT_EQ(VARIANT_TRUE, Upload("U1"));
    WaitUntilHeld("UploadService::PerformUploadFromDevice");

    EXPECT_EQ(VARIANT_TRUE, CancelAction("U1"));
    EXPECT_EQ(u"U1", Script().Log().Last("UploadService::Abort")->Text(0));
    // While the service still runs (it restores the data set after an abort)
    // the controls keep the upload running.
    EXPECT_EQ((Notes{{501, "U1"}}), SettledNotifications(kTransferIds));
    Release();
    WaitForNotification(503);

    // Each transfer ends once for the controls.
    EXPECT_EQ((Notes{{501, "U1"}, {503, "Canceled\tU1"}}), SettledNotifications(kTransferIds));
    // The frame cancelled it: its end is signalled as failed, and the data set is not copied online.
    ASSERT_EQ(1u, frame.Log().Count("IDtmEvents::OnUploadFinished"));
    EXPECT_EQ(u"0", frame.Log().Last("IDtmEvents::OnUploadFinished")->Text(1));
    EXPECT_EQ(0u, Script().Log().Count("OnlineParameters::ImportBuffer"));
    EXPECT_EQ(1u, frame.Log().Count("IFdtContainer::UnlockDataSet"));
}

TEST_F(DeviceRequestsTest, TwoUploadsAcceptedOneAfterTheOtherEachReportTheirOwnEnd)
{
    HoldWorkerIn("UploadService::PerformUploadFromDevice");
    EXPECT_EQ(VARIANT_TRUE, Upload("first"));
    WaitUntilHeld("UploadService::PerformUploadFromDevice");
    EXPECT_EQ(VARIANT_TRUE, Upload("second"));
    Release();

    ASSERT_TRUE(WaitForFrameCall("IDtmEvents::OnUploadFinished", 2).has_value());
    std::vector<std::u16string> ids;
    for (const auto& call : frame.Log().Calls("IDtmEvents::OnUploadFinished"))
        ids.push_back(call.Text(0));
    EXPECT_EQ((std::vector<std::u16string>{u"first", u"second"}), ids);
}

TEST_F(DeviceRequestsTest, IdentityCheckConfirmsOnceAndBuildsTheConsistentOnlineData)
{
    EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kUiKindOnline, EditActionStart, ""));
    ASSERT_TRUE(WaitForModelCall("IOnlineConsistencyService::CreateConsistentOnlineDataSet").has_value());
    WaitForNotification(151);
    EXPECT_EQ((Notes{{150, ""}, {151, "1"}}), SettledNotifications({150, 151}));
    // Only the online control hears of the identity check; no dialog for an
    // edit action's check.
    EXPECT_TRUE(Notifications(offline, {150, 151}).empty());
    EXPECT_EQ(0u, frame.Log().Count("IFdtDialog::UserDialog"));

    _variant_t needed;
    OnFrame([&] { Core().GetItem(_bstr_t(u"IsIdentityCheckNeeded"), needed); });
    EXPECT_EQ("0", Utf8(_bstr_t(needed.bstrVal)));

    // Later actions do not check again.
    EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kUiKindOnline, EditActionRead, "5"));
    ASSERT_TRUE(WaitForModelCall("ICommunication::HandleCommunicationRequest").has_value());
    EXPECT_EQ(1u, Script().Log().Count("IIdentificationService::IsExpectedDeviceTypeConnected"));
}

TEST_F(DeviceRequestsTest, FailedIdentityCheckStopsTheUserClosesTheConnectionAndDropsOnlineActions)
{
    Script().Log().AnswerNo("IIdentificationService::IsExpectedDeviceTypeConnected");
    factory.HartLog().AnswerFailure("IHartAccess::Disconnect", E_FAIL);
    EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kUiKindOnline, EditActionStart, ""));
    // A failed disconnect becomes an abort.
    ASSERT_TRUE(factory.HartLog().WaitForCall("IHartAccess::Abort").has_value());
    WaitForNotification(151);
    EXPECT_EQ((Notes{{150, ""}, {151, "2"}}), SettledNotifications({150, 151}));
    ASSERT_EQ(1u, frame.Log().Count("IFdtDialog::UserDialog"));
    const std::string dialog = Utf8(frame.Log().Last("IFdtDialog::UserDialog")->Text(1));
    EXPECT_NE(std::string::npos, dialog.find(Text(u"DTMCOREIMPL_DEVICE_IDENTITY_DLG_ERROR_MSG"))) << dialog;
    EXPECT_EQ(0u, Script().Log().Count("IOnlineConsistencyService::CreateConsistentOnlineDataSet"));

    // A failed check stays failed: a read is dropped without a new check.
    EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kUiKindOnline, EditActionRead, "5"));
    DrainWorker();
    EXPECT_EQ(0u, Script().Log().Count("ICommunication::HandleCommunicationRequest"));
    EXPECT_EQ(1u, Script().Log().Count("IIdentificationService::IsExpectedDeviceTypeConnected"));

    // The item reports the failure once and asks for a new check after it.
    for (int read = 0; read < 2; ++read)
    {
        _variant_t needed;
        OnFrame([&] { Core().GetItem(_bstr_t(u"IsIdentityCheckNeeded"), needed); });
        EXPECT_EQ("1", Utf8(_bstr_t(needed.bstrVal)));
    }
    EXPECT_EQ(CDTMCoreImpl::IdentityNotTested, OnFrame([&] { return Core().GetDeviceIdentityState(); }));
}

TEST_F(DeviceRequestsTest, DocumentationIsPrintedOnTheWorkerWithOnlineValuesOnlyForTheConfirmedDevice)
{
    auto documentation = [&](const _bstr_t& call) {
        return OnFrame([&] {
            BSTR text = nullptr;
            EXPECT_EQ(S_OK, Core().Documentation().GetDocumentation(call, &text));
            return TakeUtf8(text);
        });
    };
    // Offline function: never with online values, and no identity check.
    EXPECT_EQ("<Documentation online='0'/>", documentation(SampleDocument("PrintFunctionCall.xml")));
    EXPECT_EQ(0u, Script().Log().Count("IIdentificationService::IsExpectedDeviceTypeConnected"));
    auto printed = Script().Log().Last("IDocumentationService::GetDocumentationForFunctionCall");
    ASSERT_TRUE(printed.has_value());
    EXPECT_NE(frame.ThreadId(), printed->threadId);

    // Online function, identity not yet tested: the device is asked.
    EXPECT_EQ("<Documentation online='1'/>", documentation(SampleDocument("FunctionCall.xml")));
    EXPECT_EQ(1u, Script().Log().Count("IIdentificationService::IsExpectedDeviceTypeConnected"));
    Script().Log().AnswerNo("IIdentificationService::IsExpectedDeviceTypeConnected");
    EXPECT_EQ("<Documentation online='0'/>", documentation(SampleDocument("FunctionCall.xml")));

    // The about function is not printable: an empty text and one error entry.
    std::string aboutCall = Utf8(SampleDocument("PrintFunctionCall.xml"));
    aboutCall.replace(aboutCall.find("functionId=\"2\""), 14, "functionId=\"10\"");
    LogTail log;
    EXPECT_EQ("", documentation(_bstr_t(aboutCall.c_str())));
    EXPECT_EQ(1, log.Count("Level: 1, CDtmDocumentation::GetDocumentation (")) << log.Text();
    EXPECT_EQ(3u, Script().Log().Count("IDocumentationService::GetDocumentationForFunctionCall"));
}

// Each documentation request owns its answer: one whose print fails on the
// worker, or finds no documentation service, answers an empty text (a
// failure with an error entry in the log), never the text printed for the
// request before it.
TEST_F(DeviceRequestsTest, ADocumentationRequestWhosePrintFailsAnswersNoTextNotThePreviousOne)
{
    auto documentation = [&] {
        return OnFrame([&] {
            BSTR text = nullptr;
            EXPECT_EQ(S_OK, Core().Documentation().GetDocumentation(SampleDocument("FunctionCall.xml"), &text));
            return TakeUtf8(text);
        });
    };
    ASSERT_EQ("<Documentation online='1'/>", documentation());
    {
        Script().Log().AnswerFailure("IDocumentationService::GetDocumentationForFunctionCall", E_FAIL);
        LogTail log;
        EXPECT_EQ("", documentation());
        EXPECT_TRUE(log.Contains("IDocumentationService::GetDocumentationForFunctionCall failed")) << log.Text();
        EXPECT_EQ(1u, log.Messages(1).size()) << log.Text();
    }
    Script().Log().AnswerYes("IDocumentationService::GetDocumentationForFunctionCall");
    ASSERT_EQ("<Documentation online='1'/>", documentation());
    Script().RemoveService("Documentation");
    EXPECT_EQ("", documentation());
}

TEST_F(DeviceRequestsTest, DocumentationRequestMadeWhileOneWaitsIsRefused)
{
    // While the worker prints, the frame's thread serves a second request.
    std::string nested = "not run";
    Script().SetHook("IDocumentationService::GetDocumentationForFunctionCall", [&] {
        nested = OnFrame([&] {
            BSTR text = nullptr;
            Core().Documentation().GetDocumentation(SampleDocument("FunctionCall.xml"), &text);
            return TakeUtf8(text);
        });
    });
    const std::string outer = OnFrame([&] {
        BSTR text = nullptr;
        Core().Documentation().GetDocumentation(SampleDocument("PrintFunctionCall.xml"), &text);
        return TakeUtf8(text);
    });
    EXPECT_EQ("<Documentation online='0'/>", outer);
    EXPECT_EQ("", nested);
    EXPECT_EQ(1u, Script().Log().Count("IDocumentationService::GetDocumentationForFunctionCall"));
}

TEST_F(DeviceRequestsTest, MethodsRunOnTheWorkerOneAfterTheOtherAndTakeThePageAnswers)
{
    Script().SetMethodWaitsForAnswer(true);
    auto start = [&](const char16_t* method) {
        VARIANT_BOOL accepted = VARIANT_FALSE;
        EXPECT_EQ(S_OK, OnFrame([&] {
                      return Core().MethodInteraction()._StartMethod(_bstr_t(u"KR70OnlineUI.UICtrl"), _bstr_t(method), &accepted);
                  }));
        return accepted;
    };
    auto answer = [&](HRESULT (CMethodInteraction::*operation)(BSTR, VARIANT_BOOL*)) {
        VARIANT_BOOL done = VARIANT_FALSE;
        EXPECT_EQ(S_OK, OnFrame([&] { return (Core().MethodInteraction().*operation)(_bstr_t(u"<MethodPage/>"), &done); }));
        return done;
    };

    // No method runs: a cancel is answered, nothing is cancelled.
    EXPECT_EQ(VARIANT_TRUE, answer(&CMethodInteraction::_CancelMethod));
    EXPECT_EQ(0u, Script().Log().Count("IOperations::CancelMethod"));

    EXPECT_EQ(VARIANT_TRUE, start(u"ZeroTrim"));
    auto first = WaitForModelCall("IOperations::ExecuteMethodByName");
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(u"ZeroTrim", first->Text(0));
    EXPECT_EQ(u"KR70OnlineUI.UICtrl", first->Text(1));
    EXPECT_NE(frame.ThreadId(), first->threadId);

    // A second method waits behind the running one.
    EXPECT_EQ(VARIANT_TRUE, start(u"LoopTest"));
    EXPECT_EQ(1u, Script().Log().Count("IOperations::ExecuteMethodByName"));
    EXPECT_EQ(VARIANT_TRUE, answer(&CMethodInteraction::_SetMethodResponse));
    EXPECT_EQ(u"<MethodPage/>", Script().Log().Last("IOperations::MethodResponse")->Text(0));
    auto second = WaitForModelCall("IOperations::ExecuteMethodByName", 2);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(u"LoopTest", second->Text(0));

    EXPECT_EQ(VARIANT_TRUE, answer(&CMethodInteraction::_CancelMethod));
    EXPECT_EQ(1u, Script().Log().Count("IOperations::CancelMethod"));
    ASSERT_TRUE(WaitForModelCall("IOperations::MethodEnded", 2).has_value());
}

TEST_F(DeviceRequestsTest, UserInteractionShowsTheFrameDialogAndAnswersThePressedButton)
{
    frame.Log().SetText("IFdtDialog::UserDialog", testsupport::ToUtf16(Utf8(SampleDocument("UserMessageResult.xml"))));
    LONG pressed = -1;
    EXPECT_EQ(S_OK, OnFrame([&] {
                  return Core().UserInteraction()._AskUser(2, _bstr_t(u"Title"), _bstr_t(u"Question?"), 4, 5, &pressed);
              }));
    EXPECT_NE(0, pressed);
    EXPECT_EQ(E_POINTER, OnFrame([&] {
                  return Core().UserInteraction()._AskUser(2, _bstr_t(u"Title"), _bstr_t(u"Question?"), 4, 5, nullptr);
              }));
    EXPECT_EQ(1u, frame.Log().Count("IFdtDialog::UserDialog"));

    // A frame that refuses the dialog still gets S_OK for a message.
    frame.Log().AnswerFailure("IFdtDialog::UserDialog", E_FAIL);
    EXPECT_EQ(S_OK, OnFrame([&] { return Core().UserInteraction()._ShowMessage(1, _bstr_t(u"Title"), _bstr_t(u"Done")); }));
    EXPECT_EQ(2u, frame.Log().Count("IFdtDialog::UserDialog"));
}

TEST_F(DeviceRequestsTest, FailureThatLeavesAHandlerIsLoggedAndTheWorkerGoesOn)
{
    Script().Log().AnswerFailure("IOperations::ExecuteMethodByName", E_FAIL);
    LogTail log;
    VARIANT_BOOL accepted = VARIANT_FALSE;
    OnFrame([&] { return Core().MethodInteraction()._StartMethod(_bstr_t(u"KR70OnlineUI.UICtrl"), _bstr_t(u"Unknown"), &accepted); });
    EXPECT_EQ(VARIANT_TRUE, accepted);
    EXPECT_EQ(VARIANT_TRUE, Download("D1"));
    ASSERT_TRUE(WaitForFrameCall("IDtmEvents::OnDownloadFinished").has_value());
    ASSERT_TRUE(WaitForModelCall("IOperations::ExecuteMethodByName").has_value());
    // The download went to the front; the method's failure came after it.
    // The worker has reached the method, so an upload queued now runs only
    // once the method's handler and the logging of its failure are through.
    EXPECT_EQ(VARIANT_TRUE, Upload("after the failure"));
    auto uploaded = WaitForFrameCall("IDtmEvents::OnUploadFinished");
    ASSERT_TRUE(uploaded.has_value());
    EXPECT_EQ(u"after the failure", uploaded->Text(0));
    EXPECT_EQ(1, log.Count("Level: 1, ")) << log.Text();
    EXPECT_NE(std::string::npos, log.Text().find("CRequestRunner::Run")) << log.Text();
}
