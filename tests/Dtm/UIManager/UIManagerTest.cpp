// The UI manager end to end: the DTM's frame relation on the fake frame's
// thread, user-interface controls on apartment threads of their own, the
// notifications delivered by the UI manager's notification thread through
// the global interface table's proxies.
#include "UIManagerTestSupport.h"

#include "Dtm/Functions/IFunction.h"
#include "Dtm/UIManager/UIManager.h"
#include "Framework/BaseException.h"
#include "Framework/XMLLoaderImpl.h"
#include "Platform/Clock.h"
#include "Platform/WinInspect.h"
#include "support/FakeControl.h"
#include "support/HeapInUse.h"
#include "support/InertNotification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>


using testsupport::FakeControl;
using uimtest::DtmOnFrame;
using uimtest::Gate;

namespace
{

// A control registers itself from its own apartment, handing over its own
// interface (as the controls do on the frame's thread, where they live in the
// product); the notification thread then reaches it through the global
// interface table's proxy, on the control's thread.
void Register(DtmOnFrame& dtm, FakeControl& control, const char16_t* progId, const char16_t* invokeId)
{
    control.Run([&] {
        dtm.UI().RegisterControl(_bstr_t(progId), _bstr_t(invokeId), IUnknownPtr(control.Unknown()));
    });
}

// Holds the control's thread (nothing is served there) until the returned gate opens.
std::shared_ptr<Gate> Block(FakeControl& control)
{
    auto release = std::make_shared<Gate>();
    auto entered = std::make_shared<Gate>();
    control.Thread().Post([release, entered] {
        entered->Open();
        release->Wait();
    });
    EXPECT_TRUE(entered->Wait());
    return release;
}

using Received = std::vector<std::pair<LONG, std::u16string>>;

Received ReceivedBy(const FakeControl& control)
{
    Received received;
    for (const FakeControl::Notification& notification : control.Notifications())
        received.emplace_back(notification.id, notification.text);
    return received;
}

// What the control received after its first `skip` notifications.
Received ReceivedSince(const FakeControl& control, std::size_t skip)
{
    Received received = ReceivedBy(control);
    received.erase(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(std::min(skip, received.size())));
    return received;
}

using testsupport::HeapInUse;

// Every notification queued before this one has been delivered once the
// marker arrived at each of the controls (one notification thread, FIFO).
void DrainWithMarker(DtmOnFrame& dtm, std::initializer_list<FakeControl*> controls, LONG marker)
{
    dtm.OnFrame([&] { dtm.UI().NotifyAll(marker, _bstr_t(u"marker")); });
    for (FakeControl* control : controls)
        ASSERT_TRUE(control->WaitForNotification(marker).has_value());
}

class TestFunction : public IFunction
{
public:
    explicit TestFunction(LONG id) : m_id(id) {}
    LONG GetFunctionId() override { return m_id; }
    bool IsAvailable(EOperationPhase) override { return true; }
    bool IsVisible(EOperationPhase) override { return true; }
    bool IsChecked(EOperationPhase) override { return false; }
    bool HasDynamicLabel() override { return false; }
    _bstr_t GetLabel() override { return _bstr_t(u""); }

private:
    LONG m_id;
};

// Records nothing; the destruction of a control throws from its signal.
class ThrowingNotification : public testsupport::InertNotification
{
public:
    void SignalFunctionChanged() override { ++functionChanged; }
    void SingalApplicationClosed(_bstr_t) override { throw std::runtime_error("frame gone"); }

    int functionChanged = 0;
};

} // namespace

TEST(UIManagerNotifications, ReachEveryControlOnceInPostingOrderOnTheControlsOwnThread)
{
    DtmOnFrame dtm;
    dtm.InitializeUI();
    FakeControl online("online control");
    FakeControl offline("offline control");
    Register(dtm, online, u"KR70OnlineUI.UICtrl", u"invoke-online");
    Register(dtm, offline, u"KR70OfflineUI.UICtrl", u"invoke-offline");
    // Each registration tells the frame that the function list changed.
    EXPECT_EQ(dtm.Frame().Log().Count("IDtmEvents::OnFunctionChanged"), 2u);

    // While the online control's thread serves nothing, posting still returns
    // at once: the notifications only wait in the queue.
    std::shared_ptr<Gate> release = Block(online);
    dtm.OnFrame([&] {
        dtm.UI().NotifyAll(1, _bstr_t(u"<DTMInfo state='Online' />"));
        dtm.UI().Notify(_bstr_t(u"KR70OfflineUI.UICtrl"), 100, _bstr_t(u"offline only"));
        dtm.UI().Notify(_bstr_t(u"kr70offlineui.uictrl"), 101, _bstr_t(u"letter case differs: nobody"));
        dtm.UI().Notify(_bstr_t(u"Unknown.UICtrl"), 102, _bstr_t(u"nobody"));
        dtm.UI().NotifyAll(500, _bstr_t(u""));
    });
    EXPECT_TRUE(online.Notifications().empty());
    release->Open();
    DrainWithMarker(dtm, {&online, &offline}, 9999);

    EXPECT_EQ(ReceivedBy(online), (Received{{1, u"<DTMInfo state='Online' />"}, {500, u""}, {9999, u"marker"}}));
    EXPECT_EQ(ReceivedBy(offline), (Received{{1, u"<DTMInfo state='Online' />"},
                                             {100, u"offline only"},
                                             {500, u""},
                                             {9999, u"marker"}}));
    for (const FakeControl::Notification& notification : online.Notifications())
        EXPECT_EQ(notification.threadId, online.ThreadId());
    for (const FakeControl::Notification& notification : offline.Notifications())
        EXPECT_EQ(notification.threadId, offline.ThreadId());

    // Any thread may post; the text arrives as a VT_BSTR copy.
    dtm.UI().NotifyAll(3, _bstr_t(u"from another thread"));
    ASSERT_TRUE(offline.WaitForNotification(3).has_value());
    EXPECT_EQ(offline.WaitForNotification(3)->text, u"from another thread");
    dtm.OnFrame([&] { dtm.UI().Close(); });
}

TEST(UIManagerNotifications, ControlWithoutUpdateInterfaceOrNullControlIsSkipped)
{
    DtmOnFrame dtm;
    dtm.InitializeUI();
    FakeControl mute("mute control");
    mute.RemoveInterface(uuidof<IUpdateUI>());
    FakeControl listening("listening control");
    Register(dtm, mute, u"Mute.UICtrl", u"m");
    dtm.OnFrame([&] { dtm.UI().RegisterControl(_bstr_t(u"Null.UICtrl"), _bstr_t(u"n"), IUnknownPtr()); });
    Register(dtm, listening, u"Listening.UICtrl", u"l");

    DrainWithMarker(dtm, {&listening}, 7);
    EXPECT_EQ(ReceivedBy(listening), (Received{{7, u"marker"}}));
    EXPECT_TRUE(mute.Notifications().empty());
    EXPECT_TRUE(dtm.OnFrame([&] { return dtm.UI().IsControlRegistered(_bstr_t(u"Null.UICtrl")); }));
    dtm.OnFrame([&] { dtm.UI().Close(); });
}

// A control is asked for its IUpdateUI once, when it registers: each
// notification is one call on the control's thread, not a question first.
TEST(UIManagerNotifications, AControlIsAskedForItsUpdateInterfaceOnceWhateverItIsToldAfterwards)
{
    DtmOnFrame dtm;
    dtm.InitializeUI();
    FakeControl control("control");
    Register(dtm, control, u"KR70OnlineUI.UICtrl", u"invoke-online");
    const int atRegistration = control.UpdateInterfaceQueries();
    dtm.OnFrame([&] {
        for (LONG id = 1; id <= 20; ++id)
            dtm.UI().NotifyAll(id, _bstr_t(u"told"));
    });
    DrainWithMarker(dtm, {&control}, 9999);
    EXPECT_EQ(control.Notifications().size(), 21u);
    EXPECT_EQ(control.UpdateInterfaceQueries(), atRegistration);
    dtm.OnFrame([&] { dtm.UI().Close(); });
}

TEST(UIManagerUnregistration, DropsTheQueuedNotificationsOfTheControlAndKeepsTheOthersInOrder)
{
    DtmOnFrame dtm;
    dtm.InitializeUI();
    FakeControl first("first control");
    FakeControl second("second control");
    FakeControl third("third control");
    Register(dtm, first, u"First.UICtrl", u"invoke-1");
    Register(dtm, second, u"Second.UICtrl", u"invoke-2");
    Register(dtm, third, u"Third.UICtrl", u"invoke-3");

    // The first control holds the notification thread, so that the others'
    // notifications are still queued when the second control goes.
    std::shared_ptr<Gate> release = Block(first);
    dtm.OnFrame([&] {
        for (LONG id = 1; id <= 3; ++id)
            dtm.UI().NotifyAll(id, _bstr_t(u"n"));
    });
    // The invoke id matches whatever its letter case.
    EXPECT_TRUE(dtm.OnFrame([&] { return dtm.UI().UnregisterControl(_bstr_t(u"INVOKE-2")); }));
    EXPECT_FALSE(dtm.OnFrame([&] { return dtm.UI().UnregisterControl(_bstr_t(u"invoke-2")); }));
    EXPECT_FALSE(dtm.OnFrame([&] { return dtm.UI().IsControlRegistered(_bstr_t(u"Second.UICtrl")); }));
    release->Open();
    DrainWithMarker(dtm, {&first, &third}, 99);

    const Received expected{{1, u"n"}, {2, u"n"}, {3, u"n"}, {99, u"marker"}};
    EXPECT_EQ(ReceivedBy(first), expected);
    EXPECT_EQ(ReceivedBy(third), expected);
    EXPECT_TRUE(second.Notifications().empty());

    // The frame heard that the control's application closed (with the invoke
    // id as registered) and that the function list changed again.
    const auto closed = dtm.Frame().Log().Calls("IDtmEvents::OnApplicationClosed");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].Text(0), u"invoke-2");
    EXPECT_EQ(dtm.Frame().Log().Count("IDtmEvents::OnFunctionChanged"), 4u);
    dtm.OnFrame([&] { dtm.UI().Close(); });
}

TEST(UIManagerUnregistration, OfTheLastControlDropsEveryQueuedNotification)
{
    DtmOnFrame dtm;
    dtm.InitializeUI();
    FakeControl control("only control");
    Register(dtm, control, u"Only.UICtrl", u"only");
    std::shared_ptr<Gate> release = Block(control);
    dtm.OnFrame([&] {
        for (LONG id = 1; id <= 5; ++id)
            dtm.UI().NotifyAll(id, _bstr_t(u"n"));
        EXPECT_TRUE(dtm.UI().UnregisterControl(_bstr_t(u"only")));
        EXPECT_FALSE(dtm.UI().HasOpenControls());
    });
    release->Open();

    // A control registered afterwards gets its marker only after everything
    // queued before it; of the five, at most the one in delivery got through.
    FakeControl later("later control");
    Register(dtm, later, u"Later.UICtrl", u"later");
    DrainWithMarker(dtm, {&later}, 42);
    EXPECT_LE(control.Notifications().size(), 1u);
    EXPECT_EQ(ReceivedBy(later), (Received{{42, u"marker"}}));
    dtm.OnFrame([&] { dtm.UI().Close(); });
}

// A control whose thread is held while the DTM keeps changing a few values
// (each change posts value-changed notification 100 with the parameter id):
// a change of a parameter whose notification still waits for that control
// takes the waiting one's place, so the queue holds at most one per
// parameter and control beside the notifications whose order matters, which
// are all kept as posted. The control reads a value when it is told, which
// is after the last change, so it still shows each parameter's last value.
TEST(UIManagerNotifications, ValueChangesStillQueuedForAControlMergeAndEveryOtherNotificationKeepsItsPlace)
{
    DtmOnFrame dtm;
    dtm.InitializeUI();
    uimtest::HoldingControl holding(dtm.Frame());
    holding.Thread().Run([&] {
        dtm.UI().RegisterControl(_bstr_t(u"Holding.UICtrl"), _bstr_t(u"invoke-holding"),
                                 IUnknownPtr(holding.Unknown()));
    });
    FakeControl recorder("recording control");
    Register(dtm, recorder, u"Recorder.UICtrl", u"invoke-recorder");

    // The holding control is first: its "15" is in delivery (out of the
    // queue), the recorder's waits in the queue.
    dtm.UI().NotifyAll(100, _bstr_t(u"15"));
    ASSERT_TRUE(holding.Entered().Wait());

    const _bstr_t dtmInfo(u"<DTMInfo isCommunicating='0' />");
    int longest = 0;
    dtm.OnFrame([&] {
        for (int round = 0; round < 200; ++round)
        {
            dtm.UI().NotifyAll(100, _bstr_t(u"15"));
            dtm.UI().NotifyAll(100, _bstr_t(u"16"));
            if (round == 50)
                dtm.UI().NotifyAll(500, _bstr_t(u""));
            if (round == 60)
                dtm.UI().Notify(_bstr_t(u"Recorder.UICtrl"), 100, _bstr_t(u"17"));
            if (round == 100 || round == 101)
                dtm.UI().NotifyAll(503, _bstr_t(u"success"));
            if (round == 120 || round == 121)
                dtm.UI().NotifyAll(120, _bstr_t(u"15"));
            if (round == 150 || round == 151)
                dtm.UI().NotifyAll(1, dtmInfo);
            if (round == 160)
                dtm.UI().NotifyAll(100, _bstr_t(u"17"));
            dtm.UI().NotifyAll(100, _bstr_t(u"15"));
            longest = std::max(longest, dtm.UI().GetQueuedNotificationCount());
        }
    });
    // Recorder: 15, 16, 500, 17, 503 twice, 120 twice, 1 twice; holding the
    // same but its 17 (told to it from round 160 only) after the states.
    EXPECT_EQ(dtm.UI().GetQueuedNotificationCount(), 20);
    EXPECT_LE(longest, 20);

    holding.Release().Open();
    DrainWithMarker(dtm, {&recorder}, 9999);
    const std::u16string info(static_cast<const WCHAR*>(dtmInfo));
    EXPECT_EQ(ReceivedBy(recorder), (Received{{100, u"15"},
                                              {100, u"16"},
                                              {500, u""},
                                              {100, u"17"},
                                              {503, u"success"},
                                              {503, u"success"},
                                              {120, u"15"},
                                              {120, u"15"},
                                              {1, info},
                                              {1, info},
                                              {9999, u"marker"}}));

    // The holding control relays each text to the frame: its "15" in
    // delivery did not swallow the changes after it, which came anew.
    ASSERT_TRUE(dtm.Frame().Log().WaitForCalls("IDtmEvents::OnParameterChanged", 12).has_value());
    std::vector<std::u16string> relayed;
    for (const auto& call : dtm.Frame().Log().Calls("IDtmEvents::OnParameterChanged"))
        relayed.push_back(call.Text(1));
    EXPECT_EQ(relayed, (std::vector<std::u16string>{u"15", u"15", u"16", u"", u"success", u"success", u"15", u"15",
                                                    info, info, u"17", u"marker"}));
    dtm.OnFrame([&] { dtm.UI().Close(); });
}

// A notification carries its text as it was when it was posted: a poster
// that changes its text in place afterwards (a _bstr_t shares its BSTR with
// every copy) changes nothing of what waits in the queue, also when the same
// text was posted before and is held once for several notifications.
TEST(UIManagerNotifications, ATextWaitingInTheQueueStaysAsPostedWhenThePosterChangesItsOwn)
{
    DtmOnFrame dtm;
    dtm.InitializeUI();
    FakeControl recorder("recording control");
    Register(dtm, recorder, u"Recorder.UICtrl", u"invoke-recorder");
    std::shared_ptr<Gate> release = Block(recorder);

    const std::u16string communicating = u"<DTMInfo isCommunicating='1' />";
    const std::u16string idle = u"<DTMInfo isCommunicating='0' />";
    _bstr_t text(communicating.c_str());
    dtm.OnFrame([&] {
        // The first one is in delivery (the control is held), the others wait.
        dtm.UI().NotifyAll(2, _bstr_t(u"first"));
        dtm.UI().NotifyAll(1, text);
        text.GetBSTR()[communicating.find(u'1')] = u'0';
        dtm.UI().NotifyAll(1, text);
        dtm.UI().NotifyAll(1, _bstr_t(communicating.c_str()));
        dtm.UI().NotifyAll(501, _bstr_t(u""));
        dtm.UI().NotifyAll(1, text);
    });
    release->Open();
    DrainWithMarker(dtm, {&recorder}, 9999);
    EXPECT_EQ(ReceivedBy(recorder), (Received{{2, u"first"},
                                              {1, communicating},
                                              {1, idle},
                                              {1, communicating},
                                              {501, u""},
                                              {1, idle},
                                              {9999, u"marker"}}));
    dtm.OnFrame([&] { dtm.UI().Close(); });
}

// A control that is behind the DTM gets a backlog of notifications whose
// order matters (states, response codes), each posted with a fresh text
// that repeats what came before. Each waiting notification holds little:
// a text posted again is held once, not once per notification (2,000 of
// them, each holding its own 300-character text, would hold over 1.2 MB).
// Every one is still delivered, in order.
TEST(UIManagerNotifications, ABacklogOfNotificationsHoldsATextThatRepeatsOnce)
{
    DtmOnFrame dtm;
    dtm.InitializeUI();
    FakeControl recorder("recording control");
    Register(dtm, recorder, u"Recorder.UICtrl", u"invoke-recorder");
    std::shared_ptr<Gate> release = Block(recorder);
    dtm.OnFrame([&] { dtm.UI().NotifyAll(2, _bstr_t(u"first")); });

    constexpr std::size_t kCount = 2000;
    const std::u16string success(300, u's');
    const std::u16string busy(300, u'b');
    const std::size_t before = HeapInUse();
    dtm.OnFrame([&] {
        for (std::size_t i = 0; i < kCount; ++i)
            dtm.UI().NotifyAll(551, _bstr_t((i % 2 == 0 ? success : busy).c_str()));
    });
    const std::size_t after = HeapInUse();
    EXPECT_GE(dtm.UI().GetQueuedNotificationCount(), static_cast<int>(kCount));
    EXPECT_LT(after > before ? after - before : 0, kCount * 200) << "bytes held by the backlog";

    release->Open();
    DrainWithMarker(dtm, {&recorder}, 9999);
    const Received received = ReceivedBy(recorder);
    ASSERT_EQ(received.size(), kCount + 2);
    for (std::size_t i = 0; i < kCount; ++i)
        ASSERT_EQ(received[i + 1], (std::pair<LONG, std::u16string>{551, i % 2 == 0 ? success : busy})) << i;
    dtm.OnFrame([&] { dtm.UI().Close(); });
}

// While the unregistration waits for the notification thread it serves the
// thread's messages; a call served there may wait for another thread that
// notifies every control (a state change). That thread must get the
// manager's lock, or the unregistering thread never returns.
TEST(UIManagerUnregistration, AnotherThreadCanNotifyWhileTheFlushServesMessages)
{
    DtmOnFrame dtm;
    dtm.InitializeUI();
    uimtest::HoldingControl holding(dtm.Frame());
    holding.Thread().Run([&] {
        dtm.UI().RegisterControl(_bstr_t(u"Holding.UICtrl"), _bstr_t(u"invoke-holding"),
                                 IUnknownPtr(holding.Unknown()));
    });
    FakeControl other("other control");
    Register(dtm, other, u"Other.UICtrl", u"invoke-other");
    // The notification thread sits in a delivery, so the flush has to wait
    // (and serve messages) until its time is used up.
    dtm.UI().NotifyAll(1, _bstr_t(u"in delivery"));
    ASSERT_TRUE(holding.Entered().Wait());

    auto notified = std::make_shared<Gate>();
    bool notifiedInTime = false;
    std::thread notifier;
    const bool unregistered = dtm.OnFrame([&] {
        dtm.Frame().Thread().Post([&] {
            notifier = std::thread([&dtm, notified] {
                dtm.UI().NotifyAll(2, _bstr_t(u"state changed"));
                notified->Open();
            });
            notifiedInTime = notified->Wait();
        });
        return dtm.UI().UnregisterControl(_bstr_t(u"invoke-other"));
    });
    EXPECT_TRUE(unregistered);
    dtm.OnFrame([] { Kr70PumpUntilIdle(); });
    if (notifier.joinable())
        notifier.join();
    EXPECT_TRUE(notifiedInTime) << "a thread notifying the controls waited for the unregistering thread";
    holding.Release().Open();
    dtm.OnFrame([&] { dtm.UI().Close(); });
}

TEST(UIManagerRegistration, ControlThatCannotBeKeptInTheInterfaceTableIsNotRegistered)
{
    DtmOnFrame dtm;
    dtm.InitializeUI();
    FakeControl control("no ActiveX interface");
    control.RemoveInterface(uuidof<IDtmActiveXControl>());
    const std::size_t changedBefore = dtm.Frame().Log().Count("IDtmEvents::OnFunctionChanged");

    const bool threw = dtm.OnFrame([&] {
        try
        {
            dtm.UI().RegisterControl(_bstr_t(u"Broken.UICtrl"), _bstr_t(u"b"), IUnknownPtr(control.Get<IUnknown>()));
        }
        catch (const CBaseException& failure)
        {
            EXPECT_EQ(failure.GetErrorCode(), 548);
            EXPECT_NE(uimtest::Utf8(failure.GetPosition()).find("_RegisteredUserControl::Initialize"),
                      std::string::npos);
            return true;
        }
        return false;
    });
    EXPECT_TRUE(threw);
    EXPECT_FALSE(dtm.OnFrame([&] { return dtm.UI().HasOpenControls(); }));
    EXPECT_FALSE(dtm.OnFrame([&] { return dtm.UI().IsControlRegistered(_bstr_t(u"Broken.UICtrl")); }));
    EXPECT_EQ(dtm.Frame().Log().Count("IDtmEvents::OnFunctionChanged"), changedBefore);
    dtm.OnFrame([&] { dtm.UI().Close(); });
}

TEST(UIManagerRegistration, ControlCountsAsClosedEvenWhenTheClosedSignalFails)
{
    ThrowingNotification notification;
    CUIManager manager;
    manager.Initialize(nullptr, &notification);
    uimtest::LogTail log;
    manager.RegisterControl(_bstr_t(u"A.UICtrl"), _bstr_t(u"a"), IUnknownPtr());
    manager.RegisterControl(_bstr_t(u"B.UICtrl"), _bstr_t(u"b"), IUnknownPtr());
    EXPECT_TRUE(manager.HasOpenControls());
    EXPECT_TRUE(manager.UnregisterControl(_bstr_t(u"a")));
    EXPECT_TRUE(manager.UnregisterControl(_bstr_t(u"b")));
    EXPECT_FALSE(manager.HasOpenControls());
    EXPECT_EQ(notification.functionChanged, 4);
    const std::string text = log.Text();
    EXPECT_NE(text.find("frame gone"), std::string::npos);
    EXPECT_NE(text.find("ActiveX is released"), std::string::npos);
    manager.Close();
}

TEST(UIManagerClose, SecondCloseDoesNothingAndLaterNotificationsAreNotQueued)
{
    DtmOnFrame dtm;
    dtm.InitializeUI();
    FakeControl control("control");
    Register(dtm, control, u"KR70OnlineUI.UICtrl", u"invoke-online");
    testsupport::CallLog& frame = dtm.Frame().Log();

    dtm.OnFrame([&] { dtm.UI().Close(); });
    // The frame was asked once, directly, to close the open control; it
    // answered yes but did not close it, so it stays registered.
    const auto requests = frame.Calls("IFdtActiveX::CloseActiveXControlRequest");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Text(0), u"invoke-online");
    EXPECT_EQ(requests[0].threadId, dtm.Frame().ThreadId());
    EXPECT_TRUE(dtm.OnFrame([&] { return dtm.UI().HasOpenControls(); }));

    uimtest::LogTail log;
    dtm.OnFrame([&] { dtm.UI().Close(); });
    EXPECT_EQ(frame.Count("IFdtActiveX::CloseActiveXControlRequest"), 1u);

    // The notification thread has ended: nothing can be delivered any more.
    dtm.OnFrame([&] { dtm.UI().NotifyAll(1, _bstr_t(u"too late")); });
    dtm.UI().NotifyAll(2, _bstr_t(u"too late"));
    EXPECT_TRUE(control.Notifications().empty());

    // A control that goes while closing: its application closed, but the
    // function list is not re-read.
    const std::size_t changed = frame.Count("IDtmEvents::OnFunctionChanged");
    EXPECT_TRUE(dtm.OnFrame([&] { return dtm.UI().UnregisterControl(_bstr_t(u"invoke-online")); }));
    EXPECT_EQ(frame.Count("IDtmEvents::OnFunctionChanged"), changed);
    EXPECT_EQ(frame.Count("IDtmEvents::OnApplicationClosed"), 1u);
    EXPECT_FALSE(dtm.OnFrame([&] { return dtm.UI().HasOpenControls(); }));

    // With nothing open, closing all asks nobody and says so in the log.
    dtm.OnFrame([&] { dtm.UI().CloseAll(); });
    EXPECT_EQ(frame.Count("IFdtActiveX::CloseActiveXControlRequest"), 1u);
    EXPECT_NE(log.Text().find("No ActiveX control is left open!"), std::string::npos);
}

// The notification thread is inside a control's IUpdateUI, and that control's
// call needs the closing thread (it reports to the frame, whose apartment is
// the closing thread) only after the closing thread has asked the frame to
// close the controls and finished its waits. The final stop must serve the
// closing thread's messages, or the release of the DTM would hang for ever.
// The waits of Close run on a manual clock so that the report is provably
// sent while the closing thread already waits for the notification thread.
TEST(UIManagerClose, DoesNotHangWhileADeliveryNeedsTheClosingThread)
{
    DtmOnFrame dtm;
    dtm.InitializeUI();
    uimtest::HoldingControl holding(dtm.Frame());
    // Registered from the control's own apartment: the notification thread
    // calls it directly, not through the frame's thread.
    holding.Thread().Run([&] {
        dtm.UI().RegisterControl(_bstr_t(u"Holding.UICtrl"), _bstr_t(u"invoke-holding"),
                                 IUnknownPtr(holding.Unknown()));
    });
    dtm.UI().NotifyAll(1, _bstr_t(u"in delivery"));
    ASSERT_TRUE(holding.Entered().Wait());

    Kr70ManualClock clock;
    Kr70SetClock(&clock);
    auto closed = std::make_shared<Gate>();
    dtm.Frame().Thread().Post([&dtm, closed] {
        dtm.UI().Close();
        closed->Open();
    });
    // First wait: the notification thread does not pause (it is inside the call).
    ASSERT_TRUE(Kr70ManualClock::WaitForTimedWaiters(1));
    clock.Advance(1000);
    // Second wait: the frame was asked to close the control and did not.
    ASSERT_TRUE(dtm.Frame().Log().WaitForCall("IFdtActiveX::CloseActiveXControlRequest").has_value());
    ASSERT_TRUE(Kr70ManualClock::WaitForTimedWaiters(1));
    clock.Advance(1000);

    // From now on only the stop of the notification thread serves the
    // closing thread's messages.
    holding.Release().Open();
    const bool finished = closed->Wait();
    Kr70SetClock(nullptr);
    ASSERT_TRUE(finished) << "Close hangs while a delivery needs the closing thread";
    const auto reports = dtm.Frame().Log().Calls("IDtmEvents::OnParameterChanged");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Text(1), u"in delivery");
    EXPECT_EQ(reports[0].threadId, dtm.Frame().ThreadId());
}

// The frame closes the controls it was asked to close as it serves its
// messages (a task it posts to its own thread). CloseAll waits for that,
// serving the messages, and returns as soon as the last control has gone,
// with the clock standing still throughout: it waits for the event that
// the last control's close sets, not for time to pass.
TEST(UIManagerClose, CloseAllReturnsOnceTheFrameHasClosedTheControlsWithoutWaitingForTime)
{
    DtmOnFrame dtm;
    dtm.InitializeUI();
    FakeControl online("online");
    FakeControl offline("offline");
    Register(dtm, online, u"KR70OnlineUI.UICtrl", u"invoke-online");
    Register(dtm, offline, u"KR70OfflineUI.UICtrl", u"invoke-offline");
    dtm.Frame().SetCloseRequestHandler([&dtm](const std::u16string& invokeId) {
        dtm.Frame().Thread().Post([&dtm, invokeId] { dtm.UI().UnregisterControl(_bstr_t(invokeId.c_str())); });
    });

    Kr70ManualClock clock;
    Kr70SetClock(&clock);
    auto closed = std::make_shared<Gate>();
    dtm.Frame().Thread().Post([&dtm, closed] {
        dtm.UI().CloseAll();
        closed->Open();
    });
    const bool finished = closed->Wait();
    Kr70SetClock(nullptr);
    dtm.Frame().SetCloseRequestHandler({});
    ASSERT_TRUE(finished) << "CloseAll did not return once the frame had closed the controls";
    EXPECT_FALSE(dtm.OnFrame([&] { return dtm.UI().HasOpenControls(); }));
    EXPECT_EQ(dtm.Frame().Log().Count("IFdtActiveX::CloseActiveXControlRequest"), 2u);
    EXPECT_EQ(dtm.Frame().Log().Count("IDtmEvents::OnApplicationClosed"), 2u);
}

TEST(UIManagerFrameRequests, OpenRequestCarriesTheFunctionIdAndTheFramesAnswer)
{
    DtmOnFrame dtm;
    TestFunction function(12);
    // Without container services nobody is asked.
    EXPECT_FALSE(dtm.OnFrame([&] { return dtm.UI().RequestFunctionCall(&function); }));
    EXPECT_EQ(dtm.Frame().Log().Count("IFdtActiveX::OpenActiveXControlRequest"), 0u);

    dtm.InitializeUI();
    EXPECT_TRUE(dtm.OnFrame([&] { return dtm.UI().RequestFunctionCall(&function); }));
    const auto request = dtm.Frame().Log().Last("IFdtActiveX::OpenActiveXControlRequest");
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->Text(0), u"SysTag");
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(_bstr_t(request->Text(1).c_str()), false);
    IXMLDOMNodePtr id = document->selectSingleNode(u"//@func:functionId");
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(uimtest::Utf8(id->Gettext()), "12");
    EXPECT_NE(request->Text(1).find(u"x-schema:DTMFunctionCallSchema.xml"), std::u16string::npos);

    dtm.Frame().Log().AnswerNo("IFdtActiveX::OpenActiveXControlRequest");
    EXPECT_FALSE(dtm.OnFrame([&] { return dtm.UI().RequestFunctionCall(&function); }));
    dtm.Frame().Log().AnswerFailure("IFdtActiveX::OpenActiveXControlRequest", E_FAIL);
    EXPECT_FALSE(dtm.OnFrame([&] { return dtm.UI().RequestFunctionCall(&function); }));
    EXPECT_FALSE(dtm.OnFrame([&] { return dtm.UI().RequestFunctionCall(nullptr); }));
    dtm.OnFrame([&] { dtm.UI().Close(); });
}

TEST(UIManagerFrameRequests, CloseRequestReturnsBeforeTheFrameIsAsked)
{
    DtmOnFrame dtm;
    EXPECT_FALSE(dtm.OnFrame([&] { return dtm.UI().CloseActiveXRequest(_bstr_t(u"invoke-x")); }));
    dtm.InitializeUI();

    // The control asks on the frame's thread; the frame can be asked only
    // after that call has returned (its thread is busy until then).
    const bool accepted = dtm.OnFrame([&] {
        const bool result = dtm.UI().CloseActiveXRequest(_bstr_t(u"invoke-x"));
        EXPECT_EQ(dtm.Frame().Log().Count("IFdtActiveX::CloseActiveXControlRequest"), 0u);
        return result;
    });
    EXPECT_TRUE(accepted);
    const auto request = dtm.Frame().Log().WaitForCall("IFdtActiveX::CloseActiveXControlRequest");
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->Text(0), u"invoke-x");
    dtm.OnFrame([&] { dtm.UI().Close(); });
}

// The DTM object wires its UI manager at construction, long before the frame
// relation opens it and long after the relation ended it: wired but not
// open, it asks the frame nothing, whatever the container services would
// answer.
TEST(UIManagerFrameRequests, AWiredManagerAsksTheFrameOnlyFromOpenToTerminate)
{
    DtmOnFrame dtm;
    TestFunction function(12);
    const auto closeRequests = [&] { return dtm.Frame().Log().Count("IFdtActiveX::CloseActiveXControlRequest"); };
    const auto openRequests = [&] { return dtm.Frame().Log().Count("IFdtActiveX::OpenActiveXControlRequest"); };
    dtm.OnFrame([&] {
        CUIManager controls;
        controls.Wire(dtm.Impl().Container(), dtm.Impl().Signals());
        EXPECT_FALSE(controls.CloseActiveXRequest(_bstr_t(u"before")));
        EXPECT_FALSE(controls.RequestFunctionCall(&function));

        controls.Open();
        EXPECT_TRUE(controls.CloseActiveXRequest(_bstr_t(u"while-open")));
        EXPECT_TRUE(controls.RequestFunctionCall(&function));
        controls.WaitForCloseRequests();

        controls.Terminate();
        EXPECT_FALSE(controls.CloseActiveXRequest(_bstr_t(u"after")));
        EXPECT_FALSE(controls.RequestFunctionCall(&function));
    });
    EXPECT_EQ(1u, closeRequests());
    EXPECT_EQ(u"while-open", dtm.Frame().Log().Last("IFdtActiveX::CloseActiveXControlRequest")->Text(0));
    EXPECT_EQ(1u, openRequests());
}

// The close request's thread works with the frame relation (its container
// services) until it ends, also after the frame answered. A frame relation
// destroyed right after the request (on the frame's thread, so the frame can
// answer only while the destruction waits) lets the request finish first:
// the frame is asked, its refusal is logged with the DTM's tag, and only then
// does the object go.
TEST(UIManagerFrameRequests, FrameRelationDestroyedAfterACloseRequestWaitsForIt)
{
    DtmOnFrame dtm;
    dtm.Frame().Log().AnswerNo("IFdtActiveX::CloseActiveXControlRequest");
    uimtest::LogTail tail;
    std::size_t askedBeforeDestruction = 99;
    dtm.OnFrame([&] {
        CFrameInterfaces interfaces;
        CFrameSignals signals(interfaces);
        CFrameStatus status(signals);
        CFrameContainer container(interfaces);
        CUIManager controls;
        CPersistenceManager persistence;
        CDtmDocuments documents;
        COnlineStateObserver onlineState;
        testsupport::NoChannels channels;
        signals.Wire(status, documents.Functions(), controls);
        status.Wire(persistence, controls);
        container.Wire(status, channels);
        auto impl = std::make_unique<CDTMBaseImpl>(interfaces, status, signals, container, controls, persistence, documents,
                                                   onlineState);
        impl->Status().SetSystemTag(_bstr_t(u"ClosingTag"));
        impl->SetContainer(dtm.Frame().Container());
        impl->GetUIManager()->Initialize(&impl->Container(), &impl->Signals());
        EXPECT_TRUE(impl->GetUIManager()->CloseActiveXRequest(_bstr_t(u"invoke-y")));
        askedBeforeDestruction = dtm.Frame().Log().Count("IFdtActiveX::CloseActiveXControlRequest");
        impl.reset();
    });
    EXPECT_EQ(0u, askedBeforeDestruction);
    const auto request = dtm.Frame().Log().Last("IFdtActiveX::CloseActiveXControlRequest");
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->Text(0), u"invoke-y");
    EXPECT_TRUE(tail.Contains("IFdtActiveX::CloseActiveXControlRequest failed!")) << tail.Text();
}

// The control that asked to be closed learns when the frame keeps it open:
// a frame that answers no, or whose call fails, gets the control's refusal
// notification to that one control; a frame that agrees (and closes the
// control in its own time) gets none, and neither does another control. A
// refusal for a control no longer registered reaches nobody.
TEST(UIManagerFrameRequests, ARefusedOrFailedCloseRequestIsToldToThatControlOnly)
{
    DtmOnFrame dtm;
    dtm.InitializeUI();
    FakeControl online("online control");
    FakeControl offline("offline control");
    Register(dtm, online, u"KR70OnlineUI.UICtrl", u"invoke-online");
    Register(dtm, offline, u"KR70OfflineUI.UICtrl", u"invoke-offline");
    testsupport::CallLog& frame = dtm.Frame().Log();
    constexpr LONG refused = NotifyCloseRequestRefused;

    struct Case
    {
        const char* name;
        std::function<void()> answer;
        const char16_t* invokeId;
        Received online;
    };
    const Case cases[] = {
        {"the frame says no", [&] { frame.AnswerNo("IFdtActiveX::CloseActiveXControlRequest"); }, u"invoke-online",
         {{refused, u""}}},
        {"the frame's call fails", [&] { frame.AnswerFailure("IFdtActiveX::CloseActiveXControlRequest", E_FAIL); },
         u"invoke-online", {{refused, u""}}},
        {"the frame agrees", [&] { frame.AnswerYes("IFdtActiveX::CloseActiveXControlRequest"); }, u"invoke-online",
         {}},
        {"no such control", [&] { frame.AnswerNo("IFdtActiveX::CloseActiveXControlRequest"); }, u"invoke-gone", {}},
    };
    LONG marker = 9000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.answer();
        const std::size_t onlineBefore = online.Notifications().size();
        const std::size_t offlineBefore = offline.Notifications().size();
        const std::size_t asked = frame.Count("IFdtActiveX::CloseActiveXControlRequest");
        EXPECT_TRUE(dtm.OnFrame([&] { return dtm.UI().CloseActiveXRequest(_bstr_t(c.invokeId)); }));
        ASSERT_TRUE(frame.WaitForCalls("IFdtActiveX::CloseActiveXControlRequest", asked + 1).has_value());
        // The request's thread has queued what it tells before it ends.
        dtm.OnFrame([&] { dtm.UI().WaitForCloseRequests(); });
        DrainWithMarker(dtm, {&online, &offline}, ++marker);
        Received expected = c.online;
        expected.emplace_back(marker, u"marker");
        EXPECT_EQ(ReceivedSince(online, onlineBefore), expected);
        EXPECT_EQ(ReceivedSince(offline, offlineBefore), (Received{{marker, u"marker"}}));
    }
    dtm.OnFrame([&] { dtm.UI().Close(); });
}
