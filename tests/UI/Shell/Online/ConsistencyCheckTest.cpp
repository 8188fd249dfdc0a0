// The online control's consistency check: the proxy's answers to the DTM's
// identity and upload notifications, the view it shows, and the normal
// layout it loads again; and the cyclic-refresh timer view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Clock.h"
#include "Platform/CommCtrl.h"
#include "Platform/ObjBase.h"
#include "Platform/WinUser.h"
#include "UI/Contracts/ITextResource.h"
#include "UI/Shell/Areas/NavigationArea.h"
#include "UI/Shell/Online/ConsistencyUploaderProxy.h"
#include "UI/Shell/Online/ConsistencyView.h"
#include "UI/Shell/Online/Stopwatch.h"
#include "UI/Shell/Online/TimerView.h"
#include "UI/support/RecordingController.h"
#include "support/SingleInterfaceObject.h"

namespace
{
using uitest::RecordingController;
using Strings = std::vector<std::string>;

// The DTM: shows messages, takes audit entries, hands out the layout.
class FakeDtm : public testsupport::SingleInterfaceObject<IUserInteraction>, public IParameterAccess
{
public:
    // Logs messages, layout requests and session calls in the order they arrive, so a test can
    // compare the whole sequence. _AskUser and the methods that return E_NOTIMPL leave no entry.
    Strings calls;

    // The base class answers for IUserInteraction. The second interface needs its own branch,
    // because its pointer is a different subobject of this class.
    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (iid == uuidof<IParameterAccess>())
        {
            // Counted for the caller, who must release the pointer. Both interfaces share the one
            // count kept by the base.
            AddRef();
            *ppv = static_cast<IParameterAccess*>(this);
            return S_OK;
        }
        return SingleInterfaceObject<IUserInteraction>::QueryInterface(iid, ppv);
    }
    // This and the forwards below override the same methods in both bases, so a call through
    // either interface pointer ends in the same implementation.
    ULONG AddRef() override { return SingleInterfaceObject<IUserInteraction>::AddRef(); }
    ULONG Release() override { return SingleInterfaceObject<IUserInteraction>::Release(); }
    HRESULT GetTypeInfoCount(UINT* count) override { return SingleInterfaceObject<IUserInteraction>::GetTypeInfoCount(count); }
    HRESULT GetTypeInfo(UINT a, LCID b, ITypeInfo** c) override { return SingleInterfaceObject<IUserInteraction>::GetTypeInfo(a, b, c); }
    HRESULT GetIDsOfNames(REFIID a, LPOLESTR* b, UINT c, LCID d, DISPID* e) override
    {
        return SingleInterfaceObject<IUserInteraction>::GetIDsOfNames(a, b, c, d, e);
    }
    HRESULT Invoke(DISPID a, REFIID b, LCID c, WORD d, DISPPARAMS* e, VARIANT* f, EXCEPINFO* g, UINT* h) override
    {
        return SingleInterfaceObject<IUserInteraction>::Invoke(a, b, c, d, e, f, g, h);
    }

    // IUserInteraction
    HRESULT _ShowMessage(LONG type, BSTR title, BSTR text) override
    {
        // Gives, for example, "ShowMessage 0 ONLINEUI_MSGBOX_TITLE:
        // ERROR_CREATING_ONLINE_CONSISTENCY", with the keys visible because KeyTexts returns them
        // unchanged.
        calls.push_back("ShowMessage " + std::to_string(type) + " " + WideToUtf8(title) + ": " + WideToUtf8(text));
        return S_OK;
    }
    HRESULT _AskUser(LONG, BSTR, BSTR, LONG, LONG, LONG* answer) override
    {
        *answer = 6;
        return S_OK;
    }

    // IParameterAccess
    HRESULT _GetLayoutDescription(BSTR progId, LONG uiKind, BSTR* layout) override
    {
        // The layout is handed out through a new BSTR on each call, which the caller owns and
        // frees. It has no content, so navigation entries must come from the test itself.
        calls.push_back("GetLayoutDescription " + WideToUtf8(progId) + " " + std::to_string(uiKind));
        *layout = SysAllocString(u"<UILayoutDescription/>");
        return S_OK;
    }
    HRESULT _GetViewData(BSTR, LONG, LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT _GetControlsViewData(LONG, BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT _GetParameterDescription(LONG, LONG, LONG*, BSTR*) override { return E_NOTIMPL; }
    HRESULT _SetParameterValue(LONG, LONG, BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT _QueueParameterRead(LONG, BSTR, ULONG, LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _QueueParameterWrite(LONG, BSTR, ULONG, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _CancelQueuedReads(BSTR, VARIANT_BOOL, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _CancelQueuedWrites(BSTR, VARIANT_BOOL, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT _ManageEditSession(LONG uiKind, LONG action, BSTR argument, VARIANT_BOOL* result) override
    {
        calls.push_back("ManageEditSession " + std::to_string(uiKind) + " " + std::to_string(action) + " " +
                        WideToUtf8(argument));
        *result = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT _GetFunctionId(BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT _GetViewLayoutDescription(BSTR, LONG, LONG, BSTR*) override { return E_NOTIMPL; }
};

// Texts: the key itself, so that the tests see which one was shown.
class KeyTexts : public ITextResource
{
public:
    _bstr_t GetText(const _bstr_t& key) override { return key; }
    // Texts asked for by number all look alike, so a test can only tell texts apart that are
    // looked up by key.
    _bstr_t GetText(LONG id) override { return _bstr_t(u"UI_TEXT"); }
};

// Reads at most 255 characters. The zeroed buffer makes a window without text give an empty
// string.
std::string WindowText(HWND window)
{
    WCHAR text[256] = {};
    ::GetWindowTextW(window, text, 256);
    return WideToUtf8(text);
}

// Joins a real view, navigation area and proxy to a controller that records what it is told. Tests
// send notifications to the proxy, then check its state, the controller's log, the DTM's calls and
// the text and progress in the real windows.
class ConsistencyCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CoInitialize(nullptr);
        frame = ::CreateWindowExW(0, u"STATIC", u"frame", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_NE(view.Create(frame), nullptr);
        view.SetViewId(ConsistencyViewId);
        view.SetController(&controller);
        // The controller gets plain pointers to the fixture's view and navigation area and does
        // not own them.
        controller.views[ConsistencyViewId] = &view;
        ASSERT_NE(navigation.Create(frame, nullptr, nullptr, WS_CHILD | WS_VISIBLE), nullptr);
        navigation.SetController(&controller);
        controller.navigation = &navigation;
        // The fixture's own reference, given back in TearDown. Tests read the call log through
        // this pointer, so it must stay valid until then.
        dtm = new FakeDtm;
        // The proxy is given only the IUserInteraction side, while layout requests and audit
        // entries belong to IParameterAccess, which the fake hands out through QueryInterface. The
        // last argument comes back as the program id in the logged layout request.
        proxy.Initialize(&controller, static_cast<IUserInteraction*>(dtm), &texts, u"KR70OnlineUI.UICtrl");
    }
    void TearDown() override
    {
        // The child windows go before the frame. Destroying the frame first would destroy them
        // with it and leave the two wrappers holding dead handles.
        navigation.DestroyWindow();
        view.DestroyWindow();
        ::DestroyWindow(frame);
        dtm->Release();
        CoUninitialize();
    }
    // Asks the control itself, so the tests see the position on display and not a value kept by
    // the proxy.
    int Progress() { return static_cast<int>(::SendMessageW(view.GetProgressBar(), PBM_GETPOS, 0, 0)); }

    HWND frame = nullptr;
    // Declared before the view, navigation area and proxy, so it is destroyed after them and the
    // pointers they were given do not outlive it.
    RecordingController controller;
    CConsistencyView view;
    CNavigationArea navigation;
    KeyTexts texts;
    FakeDtm* dtm = nullptr;
    CConsistencyUploaderProxy proxy;
};

TEST_F(ConsistencyCheck, ANormalStartShowsEveryStepAndEndsInTheFirstViewOfTheLayout)
{
    // The only entry, so it is the first view to be shown once the check ends: "ShowView 50004"
    // below comes from here.
    navigation.AddEntry(50004, u"Process variables", TVI_ROOT, TVI_LAST);

    EXPECT_TRUE(proxy.OnNotification(999, u""));
    EXPECT_EQ(proxy.GetState(), 1);
    EXPECT_EQ(controller.log, (Strings{"SetNavigationHidden 1", "HideToolbar 1", "LoadLayout", "ShowView 99999"}));
    EXPECT_EQ(WindowText(view.GetStatusText()), "ONLINE_CONSISTENCY_LOADING");
    EXPECT_TRUE(proxy.OnNotification(120, u"14")); // no view is rebuilt during the check

    // The states run 0, 1, 2 and back to 0: 999 shows the check's layout, 150 starts the identity
    // step and 151 ends it.
    EXPECT_TRUE(proxy.OnNotification(150, u""));
    EXPECT_EQ(proxy.GetState(), 2);
    EXPECT_EQ(WindowText(view.GetStatusText()), "ONLINE_CHECKING_IDENTITY_START");
    EXPECT_EQ(Progress(), 0);
    controller.log.clear();
    EXPECT_TRUE(proxy.OnNotification(151, u"1"));
    EXPECT_EQ(proxy.GetState(), 0);
    EXPECT_EQ(Progress(), 100);
    // Restoring mirrors the start: the layout is loaded first, then navigation and toolbar come
    // back, and the view is shown last.
    EXPECT_EQ(controller.log, (Strings{"LoadLayout", "SetNavigationHidden 0", "HideToolbar 0", "ShowView 50004"}));
    // The log has not been cleared since the start, so this single entry also shows that the first
    // LoadLayout, on 999, did not ask the DTM for a layout.
    EXPECT_EQ(dtm->calls, (Strings{"GetLayoutDescription KR70OnlineUI.UICtrl 2"}));

    EXPECT_TRUE(proxy.OnNotification(141, u""));
    EXPECT_EQ(WindowText(view.GetStatusText()), "ONLINE_CONSISTENCY_START");
    for (const char16_t* percent : {u"0", u"50", u"100"})
        EXPECT_TRUE(proxy.OnNotification(140, percent));
    EXPECT_EQ(Progress(), 100);
    EXPECT_EQ(WindowText(view.GetStatusText()), "ONLINE_CONSISTENCY_INPROGRESS");
    EXPECT_TRUE(proxy.OnNotification(142, u"success"));
    EXPECT_EQ(WindowText(view.GetStatusText()), "ONLINE_CONSISTENCY_SUCCESS");
    EXPECT_EQ(proxy.GetState(), 0);
    // The same notification returned true while the check ran. In state 0 the proxy no longer
    // claims it.
    EXPECT_FALSE(proxy.OnNotification(120, u"14"));
    EXPECT_FALSE(proxy.OnNotification(100, u"14"));
}

TEST_F(ConsistencyCheck, AFailedUploadIsReportedAndWrittenToTheAuditTrailACancelledOneIsNot)
{
    // An upload can start without 999 or an identity step before it.
    proxy.OnNotification(141, u"");
    proxy.OnNotification(140, u"40");
    EXPECT_TRUE(proxy.OnNotification(142, u"canceled"));
    // Cancelling leaves the last progress text in place. The normal layout is still fetched again,
    // but there is no message and no audit entry.
    EXPECT_EQ(WindowText(view.GetStatusText()), "ONLINE_CONSISTENCY_INPROGRESS");
    EXPECT_EQ(dtm->calls, (Strings{"GetLayoutDescription KR70OnlineUI.UICtrl 2"}));

    dtm->calls.clear();
    proxy.OnNotification(141, u"");
    EXPECT_TRUE(proxy.OnNotification(142, u"error"));
    EXPECT_EQ(WindowText(view.GetStatusText()), "ONLINE_CONSISTENCY_FAILURE");
    // The order matters: the user is told first, then the entry is written, and the layout is
    // restored last. In the second line, 2 is the UI kind, as in the layout request, and 11 is the
    // action that carries the text.
    EXPECT_EQ(dtm->calls, (Strings{"ShowMessage 0 ONLINEUI_MSGBOX_TITLE: ERROR_CREATING_ONLINE_CONSISTENCY",
                                   "ManageEditSession 2 11 ERROR_CREATING_ONLINE_CONSISTENCY",
                                   "GetLayoutDescription KR70OnlineUI.UICtrl 2"}));
    EXPECT_EQ(proxy.GetState(), 0);
}

TEST_F(ConsistencyCheck, LateOrRepeatedNotificationsDoNotShowTheLayoutAgain)
{
    EXPECT_TRUE(proxy.OnNotification(999, u""));
    controller.log.clear();
    EXPECT_TRUE(proxy.OnNotification(999, u""));
    // The repeat is still answered with true, but it reaches the controller with nothing, as the
    // layout is already shown.
    EXPECT_TRUE(controller.log.empty());

    // A progress step without a shown layout changes the state only.
    CConsistencyUploaderProxy fresh;
    // Starts in its own state but shares the controller and DTM with the fixture's proxy, so
    // anything it showed would appear in the same log.
    fresh.Initialize(&controller, static_cast<IUserInteraction*>(dtm), &texts, u"KR70OnlineUI.UICtrl");
    EXPECT_TRUE(fresh.OnNotification(140, u"10"));
    EXPECT_EQ(fresh.GetState(), 2);
    EXPECT_TRUE(controller.log.empty());
    // The argument of 140 is parsed as a number, and text that is not one raises an exception
    // instead of counting as zero.
    EXPECT_THROW(fresh.OnNotification(140, u"ten"), std::exception);

    // An identity check that fails restores the layout as one that passes;
    // a layout without entries shows no view.
    EXPECT_TRUE(proxy.OnNotification(151, u"2"));
    EXPECT_EQ(controller.log, (Strings{"LoadLayout", "SetNavigationHidden 0", "HideToolbar 0"}));
}

TEST_F(ConsistencyCheck, TheProgressBarSitsInTheMiddleWithTheTextAboveIt)
{
    // Resizing makes the view place its children again, so the positions must be read after this
    // call.
    view.MoveWindow(0, 0, 300, 200, TRUE);
    RECT bar{}, text{};
    ::GetWindowRect(view.GetProgressBar(), &bar);
    ::GetWindowRect(view.GetStatusText(), &text);
    ::MapWindowPoints(nullptr, view.m_hWnd, reinterpret_cast<POINT*>(&bar), 2);
    ::MapWindowPoints(nullptr, view.m_hWnd, reinterpret_cast<POINT*>(&text), 2);
    // Left, top, width and height. With margins of 20 the width is 300 - 2 * 20 = 260, and a bar
    // 20 high is centred at (200 - 20) / 2 = 90.
    EXPECT_EQ((std::vector<LONG>{bar.left, bar.top, bar.right - bar.left, bar.bottom - bar.top}),
              (std::vector<LONG>{20, 90, 260, 20}));
    // The text has the bar's width and height and ends where the bar begins: 70 + 20 = 90.
    EXPECT_EQ((std::vector<LONG>{text.left, text.top, text.right - text.left, text.bottom - text.top}),
              (std::vector<LONG>{20, 70, 260, 20}));
}

} // namespace

namespace
{
// Whether a timer message of the window is due now (taken from the queue).
bool TakeTimerMessage(HWND window)
{
    MSG message{};
    // The filter admits WM_TIMER alone. The message is removed but not dispatched, so the window's
    // handler does not run and a later call cannot find the same message again.
    return ::PeekMessageW(&message, window, WM_TIMER, WM_TIMER, PM_REMOVE) != FALSE;
}

// Puts a manual clock in place of the real one, so time moves only when a test advances it and no
// test has to wait.
class CyclicClock : public ::testing::Test
{
protected:
    void SetUp() override { Kr70SetClock(&clock); }
    // The clock is a member of the fixture, so it must be unhooked before the fixture is
    // destroyed.
    void TearDown() override { Kr70SetClock(nullptr); }
    Kr70ManualClock clock{1000};
};

TEST_F(CyclicClock, TheTimerViewKeepsOneTimerWithTheLatestInterval)
{
    HWND frame = ::CreateWindowExW(0, u"STATIC", u"frame", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    CTimerView timer(nullptr);
    ASSERT_NE(timer.Create(frame), nullptr);
    EXPECT_FALSE(::IsWindowVisible(timer.m_hWnd));

    timer.Stop(); // not running: nothing
    timer.Start(5000);
    // Replaces the interval of 5000. The message is then due after 1000 ms: not at 999, but one
    // millisecond later.
    timer.Start(1000);
    EXPECT_TRUE(timer.IsRunning());
    clock.Advance(999);
    EXPECT_FALSE(TakeTimerMessage(timer.m_hWnd));
    clock.Advance(1);
    EXPECT_TRUE(TakeTimerMessage(timer.m_hWnd));

    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());
    // Longer than both intervals used above, so a timer left over from either Start would show
    // itself here.
    clock.Advance(10000);
    EXPECT_FALSE(TakeTimerMessage(timer.m_hWnd));
    timer.DestroyWindow();
    ::DestroyWindow(frame);
}

TEST_F(CyclicClock, TheStopwatchCountsSecondsOnlyWhileThereIsACounter)
{
    CStopwatch stopwatch;
    stopwatch.Start();
    clock.Advance(2500);
    // A value no measurement gives, so it shows whether the call wrote a result.
    double seconds = -1;
    ASSERT_TRUE(stopwatch.GetElapsedSeconds(seconds));
    EXPECT_DOUBLE_EQ(seconds, 2.5);

    clock.SetPerformanceCounter(false);
    seconds = -1;
    EXPECT_FALSE(stopwatch.GetElapsedSeconds(seconds));
    // Without a counter the call reports failure and leaves the caller's variable as it was.
    EXPECT_EQ(seconds, -1);
}

} // namespace
