// The UI controller through its public operations, with fakes of the views
// and the edit model and the real areas (their notification handlers
// replaced by recorders): switching views and asking the edit model for
// missing ones, fanning notifications out in order, the DTM status document,
// the busy state across nested dispatches, the view registry and teardown.
#include "UI/Shell/Core/UIController.h"

#include "CoreTestDoubles.h"

#include "UI/Shell/Areas/FdtSplitterWindow.h"
#include "UI/Shell/Areas/NavigationArea.h"
#include "UI/Contracts/Events/ValueEvent.h"

#include "Platform/WinInspect.h"
#include "Platform/WinUser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace
{
using namespace uishelltest;

// The areas, the model and the views write to one shared log, so a single comparison checks both
// who was called and in which order. The windows are real: a popup frame, the splitter in it and a
// static control as the left pane.
class UIControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frame = ::CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 600, 300, nullptr, nullptr, nullptr,
                                  nullptr);
        const RECT r{0, 0, 600, 300};
        ASSERT_NE(splitter.Create(frame, r, nullptr, 0, WS_EX_CONTROLPARENT), nullptr);
        tree = ::CreateWindowExW(0, u"STATIC", u"tree", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, splitter, nullptr, nullptr,
                                 nullptr);
        // The right pane stays empty until ShowView puts a view's window into it.
        splitter.SetSplitterPanes(tree, nullptr);
        controller.SetMainFrame(&splitter);
        controller.SetActionArea(&actionArea);
        controller.SetIdentificationArea(&identificationArea);
        controller.SetStatusArea(&statusArea);
        controller.SetToolbarArea(&toolbarArea);
        controller.SetNavigationArea(&navigationArea);
        // The two need each other: the model gets the controller here, and the controller gets the
        // model in the next call.
        model.Initialize(&controller, nullptr, nullptr, u"invoke", u"KR70OnlineUI.UICtrl");
        controller.SetEditModel(&model);
    }
    void TearDown() override
    {
        // Terminate comes first, so the views are deleted while the frame and the splitter that
        // hold their windows still exist. The pump then clears what the destruction left in the
        // queue.
        controller.Terminate();
        ::DestroyWindow(frame);
        Kr70PumpUntilIdle();
    }

    // The controller owns the view once AddView returns true. The returned pointer is valid until
    // the view is removed or the controller terminated. The id doubles as the log prefix, as in
    // "10:Activate".
    FakeView* AddView(LONG id)
    {
        auto* view = new FakeView(log, static_cast<ULONG>(id), splitter.m_hWnd);
        EXPECT_TRUE(controller.AddView(id, view));
        return view;
    }
    // Whether a WM_SIZE (0, 0) waits for the control window; takes it.
    bool TakeLayoutRequest()
    {
        // PM_REMOVE takes the message out of the queue, so each request is seen once and a second
        // call finds only a further one.
        MSG msg{};
        return ::PeekMessageW(&msg, frame, WM_SIZE, WM_SIZE, PM_REMOVE) && msg.wParam == 0 && msg.lParam == 0;
    }

    // Declared first because the doubles below are constructed with it and write to it.
    Log log;
    HWND frame = nullptr;
    HWND tree = nullptr;
    CFdtSplitterWindow splitter;
    Recording<CActionArea> actionArea{log, "action"};
    Recording<CIdentificationArea> identificationArea{log, "identification"};
    Recording<CStatusArea> statusArea{log, "status"};
    Recording<CToolbarArea> toolbarArea{log, "toolbar"};
    RecordingNavigation navigationArea{log};
    // The model is declared after the controller and so destroyed before it. That works because
    // Terminate in TearDown has already made the controller forget the model.
    CUIController controller;
    FakeEditModel model{log, nullptr};
};

TEST_F(UIControllerTest, ShowViewSwapsTheRightPaneAndReportsTheActivation)
{
    FakeView* first = AddView(10);
    FakeView* second = AddView(20);

    controller.ShowView(10);
    EXPECT_EQ(splitter.GetSplitterPane(SPLIT_PANE_RIGHT), first->GetWindow());
    EXPECT_TRUE(::IsWindowVisible(first->GetWindow()));
    EXPECT_EQ(controller.GetCurrentViewId(), 10);
    // The last word is the controller's state while the model handled the call: "busy" shows that
    // the activation arrives as a dispatched event.
    EXPECT_EQ(log, (Log{"10:Activate", "model:OnViewActivated 10 busy"}));

    log.clear();
    controller.ShowView(20);
    EXPECT_EQ(splitter.GetSplitterPane(SPLIT_PANE_RIGHT), second->GetWindow());
    EXPECT_FALSE(::IsWindowVisible(first->GetWindow()));
    EXPECT_TRUE(::IsWindowVisible(second->GetWindow()));
    EXPECT_EQ(controller.GetCurrentViewId(), 20);
    // The old view is deactivated before the new one is activated, and the model hears of it last,
    // when the switch is done.
    EXPECT_EQ(log, (Log{"10:Deactivate", "20:Activate", "model:OnViewActivated 20 busy"}));

    // The current view again: deactivated, reactivated, a new event.
    log.clear();
    controller.ShowView(20);
    EXPECT_TRUE(::IsWindowVisible(second->GetWindow()));
    EXPECT_EQ(log, (Log{"20:Deactivate", "20:Activate", "model:OnViewActivated 20 busy"}));
    EXPECT_FALSE(controller.IsBusy());
}

TEST_F(UIControllerTest, ShowViewAsksTheEditModelOnceForAViewItDoesNotHave)
{
    FakeView* first = AddView(10);
    controller.ShowView(10);
    log.clear();

    // The model does not make it: nothing changes.
    controller.ShowView(30);
    // View 10 is not deactivated until the new view is known to exist, so an unanswered request
    // leaves it active, visible and current.
    EXPECT_EQ(log, (Log{"model:OnViewRequest 30 idle"}));
    EXPECT_EQ(controller.GetCurrentViewId(), 10);
    EXPECT_EQ(splitter.GetSplitterPane(SPLIT_PANE_RIGHT), first->GetWindow());
    EXPECT_TRUE(::IsWindowVisible(first->GetWindow()));

    // The model makes and registers it while it handles the request, which
    // is not a dispatch: the controller is not busy then.
    log.clear();
    // The ids that the fake model creates and registers when it is asked for them.
    model.makeOnRequest = {40};
    controller.ShowView(40);
    // After the request the controller looks for the view again and goes on with the normal switch
    // in the same ShowView call.
    EXPECT_EQ(log,
              (Log{"model:OnViewRequest 40 idle", "10:Deactivate", "40:Activate", "model:OnViewActivated 40 busy"}));
    EXPECT_EQ(controller.GetCurrentViewId(), 40);
    ASSERT_NE(controller.GetView(40), nullptr);
    EXPECT_EQ(splitter.GetSplitterPane(SPLIT_PANE_RIGHT), controller.GetView(40)->GetWindow());

    // Without a main frame nothing happens, not even a request.
    log.clear();
    CUIController bare;
    bare.SetEditModel(&model);
    // The main frame is checked before the model is asked; otherwise a request for view 50 would
    // be in the log.
    bare.ShowView(50);
    EXPECT_TRUE(log.empty());
}

TEST_F(UIControllerTest, NotificationsReachTheAreasTheModelAndTheCurrentViewInOrder)
{
    AddView(10);
    AddView(20);
    // Makes 20 the current view, so that view 10 must stay out of the first log below.
    controller.ShowView(20);
    log.clear();

    controller.UpdateUI(100, u"4711");
    // The model comes second, straight after the action area, and the current view last. The
    // navigation area is set too but is sent nothing.
    EXPECT_EQ(log, (Log{"action:UpdateUI 100 4711", "model:UpdateUI 100 4711", "identification:UpdateUI 100 4711",
                        "status:UpdateUI 100 4711", "toolbar:UpdateUI 100 4711", "20:UpdateUI 100 4711"}));

    // Broadcast: every view in ascending id order instead of the current one.
    log.clear();
    // View 20 is still the current one, but it gets the notification once, in its place among all
    // views, and not a second time.
    controller.SetBroadcastToAllViews(true);
    controller.UpdateUI(5001, u"done");
    EXPECT_EQ(log, (Log{"action:UpdateUI 5001 done", "model:UpdateUI 5001 done", "identification:UpdateUI 5001 done",
                        "status:UpdateUI 5001 done", "toolbar:UpdateUI 5001 done", "10:UpdateUI 5001 done",
                        "20:UpdateUI 5001 done"}));

    // Receivers that are not set are skipped; no current view, no view.
    log.clear();
    CUIController bare;
    bare.SetStatusArea(&statusArea);
    // Added but not shown, so there is no current view and the notification passes this view by.
    bare.AddView(10, new FakeView(log, 10, splitter.m_hWnd));
    bare.UpdateUI(142, u"success");
    EXPECT_EQ(log, (Log{"status:UpdateUI 142 success"}));
    bare.Terminate();
}

TEST_F(UIControllerTest, AReceiverThatThrowsDoesNotStopTheOthers)
{
    FakeView* view = AddView(10);
    controller.ShowView(10);
    // The same log is expected in each round, including the entry of the receiver that throws,
    // since the doubles record the call before they throw.
    const Log everyone{"action:UpdateUI 1 <DTMInfo/>",         "model:UpdateUI 1 <DTMInfo/>",
                       "identification:UpdateUI 1 <DTMInfo/>", "status:UpdateUI 1 <DTMInfo/>",
                       "toolbar:UpdateUI 1 <DTMInfo/>",        "10:UpdateUI 1 <DTMInfo/>"};
    // Pointers to the flags let the loop make one receiver throw at a time, from the first in the
    // order to the last.
    bool* const throwers[] = {&actionArea.throwOnUpdate, &model.throwOnUpdate, &identificationArea.throwOnUpdate,
                              &statusArea.throwOnUpdate, &toolbarArea.throwOnUpdate, &view->throwOnUpdate};
    for (bool* thrower : throwers)
    {
        *thrower = true;
        log.clear();
        // UpdateUI keeps the exception to itself, unlike DispatchEvent, which passes a handler's
        // exception on to its caller.
        EXPECT_NO_THROW(controller.UpdateUI(1, u"<DTMInfo/>"));
        EXPECT_EQ(log, everyone);
        *thrower = false;
    }
}

// The rows run one after another on the same controller, so each expects the state the rows before
// it left. The second row repeats the level set by the first, and so causes no refresh.
TEST_F(UIControllerTest, TheStatusDocumentSetsUserLevelAndPrivateDialogFlagWhenItCarriesThem)
{
    AddView(10);
    AddView(20);
    struct Case
    {
        const char16_t* document;
        const char* userLevel;
        bool privateDialog;
        // With two views a change of level gives 2, one call for each view; anything else gives 0.
        // The private dialog flag alone causes no refresh, as the fifth row shows.
        int refreshes; // RefreshEnabledStates calls over both views
    } const cases[] = {
        {u"<DTMInfo userLevel='maintenance' isPrivateDialogEnabled='1'/>", "maintenance", true, 2},
        {u"<DTMInfo userLevel='maintenance'/>", "maintenance", true, 0},  // same level: no refresh
        {u"<DTMInfo state='Online'/>", "maintenance", true, 0},           // absent: unchanged
        {u"<DTMInfo userLevel='' isPrivateDialogEnabled=''/>", "maintenance", true, 0}, // empty: unchanged
        {u"<DTMInfo isPrivateDialogEnabled='true'/>", "maintenance", false, 0}, // only "1" is true
        {u"<DTMInfo userLevel='observer' isPrivateDialogEnabled='1'/>", "observer", true, 2},
        {u"<DTMInfo userLevel='operator'", "observer", true, 0},          // not well formed
        {u"<DTMInfo><Child userLevel='operator'/></DTMInfo>", "operator", true, 2}, // anywhere in the document
    };
    for (const Case& c : cases)
    {
        log.clear();
        controller.UpdateUI(1, c.document);
        EXPECT_EQ(Utf8(controller.GetUserLevel()), c.userLevel) << Utf8(c.document);
        EXPECT_EQ(controller.IsPrivateDialogEnabled(), c.privateDialog) << Utf8(c.document);
        int refreshes = 0;
        // The comparison yields a bool and so adds 1 for each matching entry.
        for (const std::string& entry : log)
            refreshes += entry.find("RefreshEnabledStates") != std::string::npos;
        EXPECT_EQ(refreshes, c.refreshes) << Utf8(c.document);
        // The areas got it all the same.
        EXPECT_EQ(std::count(log.begin(), log.end(), "status:UpdateUI 1 " + Utf8(c.document)), 1) << Utf8(c.document);
    }
    // Other notifications leave both alone.
    controller.UpdateUI(100, u"<DTMInfo userLevel='planningEngineer'/>");
    EXPECT_EQ(Utf8(controller.GetUserLevel()), "operator");
}

// Busy must be counted by depth, not held as a simple flag: the end of an inner dispatch would
// clear a flag while the outer handler is still running.
TEST_F(UIControllerTest, ANestedDispatchKeepsTheControllerBusyUntilTheOuterOneEnds)
{
    std::vector<bool> busy;
    model.onAction = [&](CActionEvent& event) {
        busy.push_back(controller.IsBusy());
        // Action 1 dispatches action 2 from inside its handler. That makes three entries: on
        // entering the outer handler, on entering the inner one, and after the inner dispatch has
        // returned.
        if (event.GetActionId() == 1)
        {
            CActionEventImpl inner(2);
            controller.DispatchEvent(&inner);
            busy.push_back(controller.IsBusy()); // after the inner dispatch ended
        }
        if (event.GetActionId() == 3)
            throw std::runtime_error("handler");
    };
    CActionEventImpl outer(1);
    EXPECT_FALSE(controller.IsBusy());
    EXPECT_TRUE(controller.DispatchEvent(&outer));
    // The third value is the important one: with a simple flag it would be false.
    EXPECT_EQ(busy, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(controller.IsBusy());

    // Showing a view from inside a handler (as a method start does) also
    // dispatches inside a dispatch.
    AddView(10);
    busy.clear();
    model.onAction = [&](CActionEvent&) {
        // ShowView dispatches the activation event itself; when it returns, the handler of action
        // 5 must still find the controller busy.
        controller.ShowView(10);
        busy.push_back(controller.IsBusy());
    };
    CActionEventImpl showing(5);
    controller.DispatchEvent(&showing);
    EXPECT_EQ(busy, (std::vector<bool>{true}));
    EXPECT_FALSE(controller.IsBusy());

    // A handler that throws leaves the controller idle.
    model.onAction = [&](CActionEvent&) { throw std::runtime_error("handler"); };
    CActionEventImpl failing(3);
    // The exception reaches the caller, yet the busy state is taken back on the way out. Otherwise
    // one failed handler would leave the controller busy for good.
    EXPECT_THROW(controller.DispatchEvent(&failing), std::runtime_error);
    EXPECT_FALSE(controller.IsBusy());
}

TEST_F(UIControllerTest, WithoutAnEditModelEventsAreNotHandledAndEditingIsAllowed)
{
    // Takes away the model that SetUp installed; the controller must cope with null here.
    controller.SetEditModel(nullptr);
    CTextDataSetEventImpl event(1, 2, u"tag", u"text", true);
    EXPECT_FALSE(controller.DispatchEvent(&event));
    // An event that nobody handled is not an error: the return value alone says so.
    EXPECT_FALSE(event.HasError());
    EXPECT_FALSE(controller.IsBusy());
    // Editing is allowed here although the controller is not registered. With a model set, an
    // unregistered controller refuses it.
    EXPECT_TRUE(controller.IsEditingAllowed());
    controller.ShowHelp(10, 7);
    // Without a model the request to hide the navigation has no effect, and the getter still
    // answers false. The same call works below once the model is set.
    controller.SetNavigationHidden(true);
    EXPECT_FALSE(controller.IsNavigationHidden());
    EXPECT_TRUE(log.empty());

    // With the model: its answers and its callbacks.
    controller.SetEditModel(&model);
    EXPECT_FALSE(controller.DispatchEvent(&event)); // the base handles no value event
    controller.ShowHelp(10, 7);
    EXPECT_EQ(log, (Log{"model:OnHelp 10 7"}));
    controller.SetNavigationHidden(true);
    EXPECT_TRUE(controller.IsNavigationHidden());
    // Hiding the navigation leaves the splitter with its right pane alone, the one that holds the
    // view.
    EXPECT_EQ(splitter.GetSinglePaneMode(), SPLIT_PANE_RIGHT);
    controller.SetNavigationHidden(false);
    EXPECT_FALSE(controller.IsNavigationHidden());
}

// Two conditions must both hold: the controller is registered, and the level is not exactly
// "observer".
TEST_F(UIControllerTest, EditingIsAllowedForRegisteredControlsOfAnyLevelButObserver)
{
    struct Case
    {
        const char16_t* userLevel;
        bool registered;
        bool allowed;
    } const cases[] = {
        {u"observer", true, false},    {u"Observer", true, true},  {u"", true, true},
        {u"maintenance", true, true},  {u"observer ", true, true}, {u"maintenance", false, false},
        {u"", false, false},           {u"observer", false, false},
    };
    // The level is compared exactly: "Observer" and "observer " with a trailing space both allow
    // editing, and so does an empty level. Without registration the level makes no difference.
    for (const Case& c : cases)
    {
        controller.SetUserLevel(c.userLevel);
        controller.SetRegistered(c.registered);
        EXPECT_EQ(controller.IsEditingAllowed(), c.allowed) << Utf8(c.userLevel) << " " << c.registered;
    }
}

TEST_F(UIControllerTest, HidingTheActionAreaOrToolbarStoresTheFlagAndAsksForALayout)
{
    // Nothing may be waiting from SetUp, or the first check after HideActionArea would prove
    // nothing.
    EXPECT_FALSE(TakeLayoutRequest());
    controller.HideActionArea(true);
    EXPECT_FALSE(actionArea.IsVisible());
    // The flag changes at once, while the layout is only requested, by a message in the frame's
    // queue. Showing the area again asks for a layout just as hiding it does.
    EXPECT_TRUE(TakeLayoutRequest());
    controller.HideActionArea(false);
    EXPECT_TRUE(actionArea.IsVisible());
    EXPECT_TRUE(TakeLayoutRequest());

    controller.HideToolbar(true);
    EXPECT_FALSE(toolbarArea.IsVisible());
    EXPECT_TRUE(TakeLayoutRequest());
    controller.HideToolbar(false);
    EXPECT_TRUE(toolbarArea.IsVisible());
    EXPECT_TRUE(TakeLayoutRequest());
    // Four calls, four requests taken: an empty queue now shows that no call asked twice.
    EXPECT_FALSE(TakeLayoutRequest());
}

TEST_F(UIControllerTest, TheViewRegistryOwnsItsViews)
{
    // Added in the order 30, 10, 20, so the ascending order in the logs below comes from the
    // registry and not from the order of adding.
    FakeView* first = AddView(30);
    AddView(10);
    AddView(20);
    // Kept now because the view is deleted below and can no longer be asked for its window.
    const HWND firstWindow = first->GetWindow();

    // A taken id: false, the first view stays, the second is not deleted.
    FakeView* duplicate = new FakeView(log, 30, splitter.m_hWnd);
    // When AddView returns false, ownership stays with the caller, who has to destroy the window
    // and delete the view, as the test does here.
    EXPECT_FALSE(controller.AddView(30, duplicate));
    EXPECT_EQ(controller.GetView(30), first);
    EXPECT_TRUE(log.empty());
    ::DestroyWindow(duplicate->GetWindow());
    delete duplicate;
    // Drops what deleting the duplicate wrote, so that the next check sees RemoveView alone.
    log.clear();

    EXPECT_EQ(controller.GetView(99), nullptr);
    // Removing an unknown id does nothing.
    controller.RemoveView(99);
    EXPECT_TRUE(log.empty());

    controller.RemoveView(30);
    // The view was not active, so it is deleted without a Deactivate before it. Its window goes
    // with it.
    EXPECT_EQ(log, (Log{"30:deleted"}));
    EXPECT_FALSE(::IsWindow(firstWindow));
    EXPECT_EQ(controller.GetView(30), nullptr);

    controller.SetUserLevel(u"operator");
    // Cleared after the level is set, so that just the calls made by RefreshAllViews are counted.
    log.clear();
    controller.RefreshAllViews();
    EXPECT_EQ(log, (Log{"10:RefreshEnabledStates", "20:RefreshEnabledStates"}));

    log.clear();
    controller.DestroyAllViews();
    EXPECT_EQ(log, (Log{"10:deleted", "20:deleted"}));
    EXPECT_EQ(controller.GetView(10), nullptr);
    // The registry can be used again after DestroyAllViews, and id 10 is free.
    EXPECT_TRUE(controller.AddView(10, new FakeView(log, 10, splitter.m_hWnd)));

    // A null view is accepted and ignored.
    controller.DestroyView(nullptr);
}

TEST_F(UIControllerTest, FindViewByWindowPicksTheHighestIdAmongViewsOfOneWindow)
{
    FakeView* owner = AddView(10);
    const HWND shared = owner->GetWindow();
    // 30 is added before 20, so the result below depends on the id and not on which view was added
    // last.
    ASSERT_TRUE(controller.AddView(30, new FakeView(log, 30, shared, nullptr)));
    ASSERT_TRUE(controller.AddView(20, new FakeView(log, 20, shared, nullptr)));
    EXPECT_EQ(controller.FindViewByWindow(shared), controller.GetView(30));
    // The tree is a window in the same splitter but belongs to no view, so the answer is null.
    EXPECT_EQ(controller.FindViewByWindow(tree), nullptr);
}

TEST_F(UIControllerTest, ViewStateChangesReachTheNavigationAreaAndTheModel)
{
    AddView(10);
    controller.OnViewStateChanged(10, 2);
    // The navigation area is told first and receives the new state; the model is told after it.
    EXPECT_EQ(log, (Log{"navigation:UpdateEntryState 10 2", "model:OnViewStateChanged 10"}));
}

TEST_F(UIControllerTest, TerminateTearsDownEveryViewAndForgetsTheAreas)
{
    FakeView* active = AddView(10);
    FakeView* failing = AddView(20);
    AddView(30);
    controller.ShowView(20);
    // Set by hand: 20 is the view shown, but 10 counts as active too. The teardown must go by each
    // view's own state and not just by the current view.
    active->active = true;
    // An exception while a view is deactivated must not keep that view or the ones after it from
    // being deleted.
    failing->throwOnDeactivate = true;
    log.clear();

    EXPECT_NO_THROW(controller.Terminate());
    // Each view is finished before the next begins: deactivated if it is active, then deleted.
    // View 30 was not active, so it has no Deactivate entry.
    EXPECT_EQ(log, (Log{"10:Deactivate", "10:deleted", "20:Deactivate", "20:deleted", "30:deleted"}));
    EXPECT_EQ(controller.GetView(10), nullptr);
    EXPECT_EQ(controller.GetActionArea(), nullptr);
    EXPECT_EQ(controller.GetStatusArea(), nullptr);
    EXPECT_EQ(controller.GetToolbarArea(), nullptr);
    EXPECT_EQ(controller.GetIdentificationArea(), nullptr);
    EXPECT_EQ(controller.GetMainWindow(), nullptr);
    EXPECT_NE(controller.GetNavigationArea(), nullptr); // the navigation area stays
    CActionEventImpl event(100);
    EXPECT_FALSE(controller.DispatchEvent(&event)); // the edit model is forgotten

    // A controller that is destroyed without Terminate still deletes its
    // views, and their teardown no longer reaches the areas (which its owner
    // may have destroyed before it).
    log.clear();
    {
        auto other = std::make_unique<CUIController>();
        other->SetStatusArea(&statusArea);
        auto* view = new FakeView(log, 1, splitter.m_hWnd);
        view->active = true;
        // A raw pointer is needed because the unique_ptr is already empty while reset runs the
        // destructor, and the callback is called during that time.
        CUIController* raw = other.get();
        // Runs in the middle of the teardown and notes whether the controller still hands out the
        // status area at that moment.
        view->onDeactivate = [this, raw] { log.push_back(raw->GetStatusArea() ? "status area" : "no status area"); };
        other->AddView(1, view);
        other.reset();
    }
    // The destructor lets go of the areas before it deactivates the views. The other order would
    // log "status area" here.
    EXPECT_EQ(log, (Log{"1:Deactivate", "no status area", "1:deleted"}));
}

TEST_F(UIControllerTest, SettingsAreKeptAsGiven)
{
    // The values before anything is set: -1 stands for no splitter position and, further down, for
    // no current view.
    EXPECT_EQ(controller.GetSplitterPosition(), -1);
    EXPECT_EQ(controller.GetSplitterRatio(), 0.0);
    EXPECT_FALSE(controller.IsRegistered());
    EXPECT_FALSE(controller.IsPrivateDialogEnabled());
    EXPECT_EQ(controller.GetCurrentViewId(), -1);
    EXPECT_EQ(Utf8(controller.GetUserLevel()), "");
    controller.SetSplitterPosition(180);
    controller.SetSplitterRatio(0.25);
    controller.SetProgId(u"KR70OfflineUI.UICtrl");
    EXPECT_EQ(controller.GetSplitterPosition(), 180);
    EXPECT_EQ(controller.GetSplitterRatio(), 0.25);
    EXPECT_EQ(Utf8(controller.GetProgId()), "KR70OfflineUI.UICtrl");
    EXPECT_EQ(controller.GetMainWindow(), splitter.m_hWnd);
    // The getters return interface pointers, so the expected address is converted to the interface
    // before the comparison.
    EXPECT_EQ(controller.GetActionArea(), static_cast<IActionArea*>(&actionArea));
    EXPECT_EQ(controller.GetNavigationArea(), static_cast<INavigationArea*>(&navigationArea));
    EXPECT_EQ(controller.GetTextResource(), nullptr);
}
} // namespace

namespace
{
using namespace uishelltest;

// The controller with its real neighbours: the layout parser, the navigation
// tree in the splitter's left pane and the generic views it makes.
class UIControllerWithLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frame = ::CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 600, 300, nullptr, nullptr, nullptr,
                                  nullptr);
        const RECT r{0, 0, 600, 300};
        ASSERT_NE(splitter.Create(frame, r, nullptr, 0, WS_EX_CONTROLPARENT), nullptr);
        // The left pane takes 200 of the 600 pixels; the right one stays empty until a view is
        // shown.
        RECT left{0, 0, 200, 300};
        ASSERT_NE(navigation.Create(splitter.m_hWnd, &left, nullptr,
                                    WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS),
                  nullptr);
        splitter.SetSplitterPanes(navigation.m_hWnd, nullptr);
        // Navigation and controller point to each other, so both directions have to be set before
        // a layout is loaded.
        navigation.SetController(&controller);
        controller.SetMainFrame(&splitter);
        controller.SetNavigationArea(&navigation);
        // Handles the messages left by creating the windows, so that a test starts with an empty
        // queue.
        Kr70PumpUntilIdle();
    }
    void TearDown() override
    {
        // As in the fixture above, the views go before the frame that contains their windows.
        controller.Terminate();
        ::DestroyWindow(frame);
        Kr70PumpUntilIdle();
    }

    HWND frame = nullptr;
    CFdtSplitterWindow splitter;
    CNavigationArea navigation;
    // Declared last and so destroyed first, before the navigation area and the splitter it points
    // to.
    CUIController controller;
};

TEST_F(UIControllerWithLayoutTest, ALoadedLayoutRegistersItsViewsAndShowViewSwitchesThem)
{
    // Each entry names its view by assignedApplicationViewId, which has to match the viewId of a
    // GenericView in the application area.
    controller.LoadLayout(u"<UILayoutDescription><NavigationArea>"
                          u"<Entry label='Device' assignedApplicationViewId='1'/>"
                          u"<Entry label='Settings' assignedApplicationViewId='2'/></NavigationArea>"
                          u"<ApplicationArea><GenericView viewId='1' layoutManager='SingleColumnLayout'/>"
                          u"<GenericView viewId='2'/></ApplicationArea></UILayoutDescription>");
    // Lets the messages that loading the layout put in the queue be handled before the results are
    // checked.
    Kr70PumpUntilIdle();
    IApplicationView* first = controller.GetView(1);
    IApplicationView* second = controller.GetView(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // One layout text fills both sides: the controller knows the views by id, and the tree finds
    // its items by the same ids.
    EXPECT_NE(navigation.FindItem(1), nullptr);
    EXPECT_NE(navigation.FindItem(2), nullptr);

    controller.ShowView(1);
    EXPECT_EQ(controller.GetCurrentViewId(), 1);
    EXPECT_EQ(splitter.GetSplitterPane(SPLIT_PANE_RIGHT), first->GetWindow());
    EXPECT_TRUE(::IsWindowVisible(first->GetWindow()));
    EXPECT_TRUE(first->IsActive());

    controller.ShowView(2);
    EXPECT_EQ(controller.GetCurrentViewId(), 2);
    EXPECT_EQ(splitter.GetSplitterPane(SPLIT_PANE_RIGHT), second->GetWindow());
    // The first view is hidden and inactive but still registered, so its pointer can be used here.
    EXPECT_FALSE(::IsWindowVisible(first->GetWindow()));
    EXPECT_FALSE(first->IsActive());
    EXPECT_TRUE(second->IsActive());

    // Removing a view destroys its window.
    const HWND secondWindow = second->GetWindow();
    // View 2 is the one being shown: even the active view can be removed, and its window does not
    // outlive it.
    controller.RemoveView(2);
    EXPECT_FALSE(::IsWindow(secondWindow));
    EXPECT_EQ(controller.GetView(2), nullptr);

    // An empty text, or no navigation area: nothing is parsed.
    controller.LoadLayout(u"");
    CUIController bare;
    // This controller has a main frame but no navigation area, and that alone keeps LoadLayout
    // from making view 3.
    bare.SetMainFrame(&splitter);
    bare.LoadLayout(u"<L><ApplicationArea><GenericView viewId='3'/></ApplicationArea></L>");
    EXPECT_EQ(bare.GetView(3), nullptr);
    EXPECT_EQ(controller.GetView(3), nullptr);
}
} // namespace
