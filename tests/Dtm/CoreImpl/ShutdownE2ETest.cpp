// The release of the communication end to end: IDtm::PrepareToReleaseCommunication
// starts the shutdown thread, which drops the queued requests, closes the
// device connection, stops the worker and the provider with progress to the
// frame, and ends with prepared-to-release-communication; the release of the
// DTM object waits for it.
#include "Contracts/UiKinds.h"
#include "CoreImplTestSupport.h"

#include "Framework/LanguageSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Contracts/EditSessionActions.h"
#include "Platform/Messages.h"

using namespace coreimpltest;

namespace
{
class ShutdownTest : public CoreE2ETest
{
protected:
    VARIANT_BOOL PrepareToReleaseCommunication()
    {
        VARIANT_BOOL result = 7;
        EXPECT_EQ(S_OK, OnFrame([&] { return Core().Adapter()._PrepareToReleaseCommunication(&result); }));
        return result;
    }
    std::vector<std::string> HartCalls(const std::vector<std::string>& methods)
    {
        std::vector<std::string> calls;
        for (const auto& call : factory.HartLog().Calls())
            if (std::find(methods.begin(), methods.end(), call.method) != methods.end())
                calls.push_back(call.method);
        return calls;
    }
};

// A door that a test opens from its own thread.
struct Door
{
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, testsupport::kDefaultWait, [&] { return open; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
};
} // namespace

TEST_F(ShutdownTest, QueuedRequestsAreDroppedTheConnectionIsClosedAndTheFrameIsSignalledLast)
{
    BringToCommunicationSet();
    ASSERT_TRUE(factory.HartLog().WaitForCall("IOptimizable::StartOptimization").has_value());
    HoldWorkerIn("UploadService::PerformUploadFromDevice");
    EXPECT_EQ(VARIANT_TRUE, Upload("running"));
    WaitUntilHeld("UploadService::PerformUploadFromDevice");
    for (int id = 1; id <= 10; ++id)
        EXPECT_EQ(VARIANT_TRUE, ManageEditSession(kUiKindOnline, EditActionRead, std::to_string(id)));
    EXPECT_EQ(10, OnFrame([&] { return Core().Requests().Count(); }));

    EXPECT_EQ(VARIANT_TRUE, PrepareToReleaseCommunication());
    // Progress while the worker still finishes its request: 0 at once, then
    // 10 % further every 500 ms.
    ASSERT_TRUE(WaitForFrameCall("IDtmEvents::OnProgress", 3).has_value());
    const std::string title = Utf8(GetText(_bstr_t(u"DTMCOREIMPL_SHUTDOWN_THREAD")));
    const auto progress = frame.Log().Calls("IDtmEvents::OnProgress");
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(title, Utf8(progress[i].Text(1)));
        EXPECT_EQ(std::to_string(10 * i), Utf8(progress[i].Text(2)));
        EXPECT_EQ(u"-1", progress[i].Text(3));
    }
    EXPECT_EQ(0u, frame.Log().Count("IDtmEvents::OnPreparedToReleaseCommunication"));

    Release();
    ASSERT_TRUE(WaitForFrameCall("IDtmEvents::OnPreparedToReleaseCommunication").has_value());
    // The running upload completed; none of the queued reads ran.
    EXPECT_EQ(1u, frame.Log().Count("IDtmEvents::OnUploadFinished"));
    EXPECT_EQ(0u, Script().Log().Count("ICommunication::HandleCommunicationRequest"));
    EXPECT_EQ((std::vector<std::string>{"IHartAccess::IsConnected", "IHartAccess::Disconnect",
                                        "IOptimizable::StopOptimization", "ICommunicationProvider::Terminate"}),
              HartCalls({"IHartAccess::IsConnected", "IHartAccess::Disconnect", "IHartAccess::Abort",
                         "IOptimizable::StopOptimization", "ICommunicationProvider::Terminate"}));
    EXPECT_NE(frame.ThreadId(), factory.HartLog().Last("IHartAccess::Disconnect")->threadId);

    // The progress display ends before the frame hears that it may release the communication.
    const auto events = FrameCalls("IDtmEvents::OnP");
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ("IDtmEvents::OnPreparedToReleaseCommunication", events.back());
    auto last = frame.Log().Last("IDtmEvents::OnProgress");
    EXPECT_EQ(u"100", last->Text(2));
    EXPECT_EQ(u"0", last->Text(3));
    EXPECT_EQ(1u, frame.Log().Count("IDtmEvents::OnPreparedToReleaseCommunication"));
    EXPECT_FALSE(OnFrame([&] { return Core().Requests().IsRunning(); }));
}

TEST_F(ShutdownTest, MethodWaitingForAPageIsCancelledAndAFailedDisconnectBecomesAnAbort)
{
    BringToCommunicationSet();
    factory.HartLog().AnswerFailure("IHartAccess::Disconnect", E_FAIL);
    Script().SetMethodWaitsForAnswer(true);
    VARIANT_BOOL accepted = VARIANT_FALSE;
    OnFrame([&] { return Core().MethodInteraction()._StartMethod(_bstr_t(u"KR70OnlineUI.UICtrl"), _bstr_t(u"SensorTrim"), &accepted); });
    ASSERT_EQ(VARIANT_TRUE, accepted);
    ASSERT_TRUE(WaitForModelCall("IOperations::ExecuteMethodByName").has_value());

    EXPECT_EQ(VARIANT_TRUE, PrepareToReleaseCommunication());
    ASSERT_TRUE(WaitForFrameCall("IDtmEvents::OnPreparedToReleaseCommunication").has_value());
    EXPECT_EQ(1u, Script().Log().Count("IOperations::CancelMethod"));
    EXPECT_EQ(1u, Script().Log().Count("IOperations::MethodEnded"));
    EXPECT_EQ(1u, factory.HartLog().Count("IHartAccess::Abort"));
}

TEST_F(ShutdownTest, RepeatedRequestsRunOneAfterTheOtherAndTheReleaseWaitsForThem)
{
    BringToCommunicationSet();
    Door door;
    factory.SetHartHook("ICommunicationProvider::Terminate", [&] { door.Wait(); });

    EXPECT_EQ(VARIANT_TRUE, PrepareToReleaseCommunication());
    EXPECT_EQ(VARIANT_TRUE, PrepareToReleaseCommunication());
    ASSERT_TRUE(factory.HartLog().WaitForCall("ICommunicationProvider::Terminate").has_value());

    // The frame did not wait for the end: its release of the communication
    // is refused and the communication stays set.
    VARIANT_BOOL result = VARIANT_TRUE;
    OnFrame([&] { return Core().Adapter()._ReleaseCommunication(&result); });
    EXPECT_EQ(VARIANT_FALSE, result);
    EXPECT_EQ(DTMState_CommunicationSet, State());

    // The release of the DTM object waits for both shutdowns (serving the
    // frame thread's messages, through which their signals arrive).
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        door.Open();
    });
    std::size_t signalsAtRelease = 0;
    OnFrame([&] {
        Core().PrepareToRelease();
        signalsAtRelease = frame.Log().Count("IDtmEvents::OnPreparedToReleaseCommunication");
    });
    opener.join();
    EXPECT_EQ(2u, signalsAtRelease);
    EXPECT_EQ(2u, factory.HartLog().Count("ICommunicationProvider::Terminate"));

    // Both ended: the release of the communication is taken now.
    result = VARIANT_FALSE;
    OnFrame([&] { return Core().Adapter()._ReleaseCommunication(&result); });
    EXPECT_EQ(VARIANT_TRUE, result);
    EXPECT_EQ(DTMState_Configured, State());
    result = VARIANT_FALSE;
    DTMState stateAtRelease = DTMState_Up;
    OnFrame([&] {
        Core().Adapter()._PrepareToRelease(&result);
        stateAtRelease = Core().Adapter().Status().GetState();
    });
    EXPECT_EQ(VARIANT_TRUE, result);
    EXPECT_EQ(DTMState_Zombie, stateAtRelease);
}

TEST_F(ShutdownTest, RequestsMadeWhileTheWorkerStopsAreNotAccepted)
{
    BringToCommunicationSet();
    HoldWorkerIn("UploadService::PerformUploadFromDevice");
    EXPECT_EQ(VARIANT_TRUE, Upload("running"));
    WaitUntilHeld("UploadService::PerformUploadFromDevice");
    EXPECT_EQ(VARIANT_TRUE, PrepareToReleaseCommunication());

    // The shutdown thread closes the worker's gate while the worker still
    // finishes its request; a method start tells when that happened.
    auto startMethod = [&] {
        VARIANT_BOOL accepted = VARIANT_FALSE;
        OnFrame([&] { return Core().MethodInteraction()._StartMethod(_bstr_t(u"KR70OnlineUI.UICtrl"), _bstr_t(u"Probe"), &accepted); });
        return accepted;
    };
    const auto deadline = std::chrono::steady_clock::now() + testsupport::kDefaultWait;
    while (startMethod() == VARIANT_TRUE && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(VARIANT_FALSE, startMethod());

    // An upload the worker would never run is not accepted: the frame waits
    // for no end.
    EXPECT_EQ(VARIANT_FALSE, Upload("late"));
    Release();
    ASSERT_TRUE(WaitForFrameCall("IDtmEvents::OnPreparedToReleaseCommunication").has_value());
    for (const auto& call : frame.Log().Calls("IDtmEvents::OnUploadFinished"))
        EXPECT_EQ(u"running", call.Text(0));
}

// The frame may destroy the DTM object as soon as its release returns. The
// release waits for the shutdown thread's end, not only for its last signal:
// once it returns, nothing of the object is in use on that thread any more
// (the thread no longer exists). The release follows the request at once, so
// that it meets the shutdown thread at work; several objects one after the
// other, because the moment the thread ends is up to the scheduler.
TEST_F(ShutdownTest, ReleaseReturnsOnlyAfterTheShutdownThreadHasEnded)
{
    for (int round = 0; round < 8; ++round)
    {
        SCOPED_TRACE(round);
        if (object == nullptr)
        {
            object = OnFrame([&] { return CoreObject::Create(nullptr, keepSelf); });
            ASSERT_NE(nullptr, object);
        }
        BringToCommunicationSet();
        const std::size_t terminations = factory.HartLog().Count("ICommunicationProvider::Terminate");
        EXPECT_EQ(VARIANT_TRUE, PrepareToReleaseCommunication());

        bool shutdownThreadAlive = true;
        std::size_t signals = 0;
        OnFrame([&] {
            Core().PrepareToRelease();
            signals = frame.Log().Count("IDtmEvents::OnPreparedToReleaseCommunication");
            const auto terminate = factory.HartLog().Last("ICommunicationProvider::Terminate");
            // A thread that has ended takes no messages any more.
            shutdownThreadAlive = terminate.has_value() && PostThreadMessageW(terminate->threadId, WM_NULL, 0, 0);
            object->Release();
        });
        object = nullptr;
        EXPECT_EQ(static_cast<std::size_t>(round + 1), signals);
        EXPECT_EQ(terminations + 1, factory.HartLog().Count("ICommunicationProvider::Terminate"));
        EXPECT_FALSE(shutdownThreadAlive);
    }
}

// Once the DTM object's frame relation has ended (Terminate), the parts that
// serve the controls' and the frame's calls still answer, each with its
// failure: one error entry, naming the place where the part asked for what
// the relation held, and the frame is not called.
TEST_F(ShutdownTest, AfterTerminateThePartsAnswerTheirFailureAndLogWhereTheRelationWasMissed)
{
    BringToConfigured();
    OnFrame([&] { Core().Adapter().Terminate(); });
    const std::size_t frameCalls = frame.Log().Calls().size();

    struct Case
    {
        const char* operation;
        // The call's HRESULT and its answer ("FALSE", "empty", ...).
        std::string expected;
        // Where the relation was missed (the method the error entry names).
        const char* missedAt;
        std::function<std::string()> call;
    };
    const auto answered = [](HRESULT hr, const std::string& answer) {
        return (hr == S_OK ? std::string("S_OK ") : hr == E_FAIL ? std::string("E_FAIL ") : std::to_string(hr) + " ") +
               answer;
    };
    const auto flag = [](VARIANT_BOOL value) { return std::string(value == VARIANT_TRUE ? "TRUE" : "FALSE"); };
    const auto text = [](BSTR value) {
        const std::string answer = value == nullptr ? "null" : Utf8(_bstr_t(value, true)).empty() ? "empty" : "a text";
        SysFreeString(value);
        return answer;
    };
    const std::vector<Case> cases = {
        {"a control's layout", "E_FAIL null", "CParameterAccess::RequireUIService",
         [&] {
             BSTR layout = nullptr;
             const HRESULT hr = Core().ParameterAccess()._GetLayoutDescription(_bstr_t(u"KR70OfflineUI.UICtrl"),
                                                                               kUiKindOffline, &layout);
             return answered(hr, text(layout));
         }},
        {"an offline Apply", "E_FAIL FALSE", "CDTMBase::GetPersistenceManager",
         [&] {
             VARIANT_BOOL accepted = VARIANT_TRUE;
             const HRESULT hr = Core().ParameterAccess()._ManageEditSession(kUiKindOffline, EditActionApply,
                                                                            _bstr_t(u""), &accepted);
             return answered(hr, flag(accepted));
         }},
        {"an upload", "S_OK FALSE", "CFrameStatus::VerifyCondition",
         [&] {
             VARIANT_BOOL accepted = VARIANT_TRUE;
             const HRESULT hr = Core().OnlineParameter().UploadRequest(_bstr_t(u"U1"), nullptr, &accepted);
             return answered(hr, flag(accepted));
         }},
        {"a documentation", "S_OK empty", "CFrameStatus::VerifyCondition",
         [&] {
             BSTR documentation = nullptr;
             const HRESULT hr = Core().Documentation().GetDocumentation(_bstr_t(u"<x/>"), &documentation);
             return answered(hr, text(documentation));
         }},
    };
    for (const Case& item : cases)
    {
        LogTail log;
        EXPECT_EQ(item.expected, OnFrame(item.call)) << item.operation;
        EXPECT_EQ(1u, log.Messages(1).size()) << item.operation << "\n" << log.Text();
        EXPECT_EQ(1, log.Count("Class is not initialized")) << item.operation;
        EXPECT_EQ(1, log.Count(std::string("\n") + item.missedAt + " (")) << item.operation << "\n" << log.Text();
    }
    frame.Thread().Flush();
    EXPECT_EQ(frameCalls, frame.Log().Calls().size());
}
