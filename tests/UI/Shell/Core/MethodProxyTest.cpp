// The method proxy between a DTM's method pages and the user interface: a
// recording controller and a DTM that answers IMethodInteraction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/GlobalUtilities.h"
#include "Platform/ObjBase.h"
#include "UI/Contracts/Choice.h"
#include "UI/Contracts/Events/ValueEvent.h"
#include "UI/Contracts/Events/ComboBoxSetEvent.h"
#include "UI/Contracts/Events/CommandEvent.h"
#include "UI/Shell/Core/MethodProxy.h"
#include "UI/support/RecordingController.h"
#include "support/SingleInterfaceObject.h"

namespace
{
using uitest::RecordingController;

// Records each call and answers S_OK to all of them. Cancel and response report VARIANT_TRUE; the
// outcome of a start is the one thing a test can choose, through accept.
class FakeMethodInteraction : public testsupport::SingleInterfaceObject<IMethodInteraction>
{
public:
    // Read at each start, so a test can refuse one start and accept the next. A refusal travels in
    // the out-parameter; the HRESULT stays S_OK.
    VARIANT_BOOL accept = VARIANT_TRUE;
    std::vector<std::string> starts;
    std::vector<std::string> responses;
    int cancels = 0;

    HRESULT _StartMethod(BSTR caller, BSTR method, VARIANT_BOOL* accepted) override
    {
        // Caller and method go into one string with a space between, so one comparison checks
        // both. A refused start is recorded as well.
        starts.push_back(WideToUtf8(caller) + " " + WideToUtf8(method));
        *accepted = accept;
        return S_OK;
    }
    HRESULT _CancelMethod(BSTR, VARIANT_BOOL* done) override
    {
        ++cancels;
        *done = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT _SetMethodResponse(BSTR response, VARIANT_BOOL* done) override
    {
        responses.push_back(WideToUtf8(response));
        *done = VARIANT_TRUE;
        return S_OK;
    }
};

// A combo box event that reports the method page's view id, so the proxy takes it as a page event.
// Tag and choice are the parts a test varies.
class TestComboBoxSetEvent : public CComboBoxSetEvent
{
public:
    TestComboBoxSetEvent(const _bstr_t& tag, const CChoice& choice)
        : CComboBoxSetEvent(UIEventComboBoxSet), m_tag(tag), m_choice(choice)
    {
    }
    LONG GetViewId() const override { return MethodPageViewId; }
    LONG GetControlId() const override { return 1; }
    _bstr_t GetTag() const override { return m_tag; }
    CChoice GetChoice() const override { return m_choice; }
    LONG GetSelectedIndex() const override { return 0; }

private:
    _bstr_t m_tag;
    CChoice m_choice;
};

// The values in the response template start empty, so a filled one must come from an event. The
// layout's own view id, 50010, differs from the 999999 under which the page is shown.
constexpr char16_t kPage[] =
    u"<MethodPage><UILayoutDescription><ApplicationArea><GenericView viewId='50010'>"
    u"<FdtTextControl tag='value'/><FdtButtonControl tag='ok'/></GenericView></ApplicationArea>"
    u"</UILayoutDescription><ControlData tag='value' value='0'/>"
    u"<Response clicked='ok'><Value tag='value' value=''/><Value tag='unit' value=''/><Value tag='status' value=''/></Response>"
    u"</MethodPage>";

// The value of the response attribute the query selects in the last page sent.
std::string ResponseValue(const std::string& response, const char16_t* query)
{
    // A response that does not parse gives "<not xml>", so it cannot be mistaken for one whose
    // attribute is present but empty.
    IXMLDOMDocument2Ptr page = CGlobalUtilities::LoadXml(_bstr_t(Utf8ToWide(response).c_str()));
    if (page == nullptr)
        return "<not xml>";
    return RecordingController::Narrow(CGlobalUtilities::GetValue(page, query, u"<none>"));
}

class MethodProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CoInitialize(nullptr);
        dtm = new FakeMethodInteraction;
        proxy.Initialize(&controller, dtm);
        proxy.SetCallerProgId(u"KR70OnlineUI.UICtrl");
        // What the user has before a method starts. The proxy must bring back exactly this view
        // and level at the end, so "ShowView 50004" and "SetUserLevel Maintenance" in the expected
        // logs come from here.
        controller.currentViewId = 50004;
        controller.userLevel = u"Maintenance";
    }
    void TearDown() override
    {
        dtm->Release();
        CoUninitialize();
    }

    // Members are destroyed in reverse order, so the proxy goes before the controller whose
    // address it was given.
    RecordingController controller;
    FakeMethodInteraction* dtm = nullptr;
    CMethodProxy proxy;
};

TEST_F(MethodProxyTest, AMethodTakesTheInterfaceShowsItsPagesAndGivesBackWhatTheUserHad)
{
    proxy.StartMethod(u"menu_zero");
    ASSERT_EQ(dtm->starts, (std::vector<std::string>{"KR70OnlineUI.UICtrl menu_zero"}));
    EXPECT_EQ(proxy.GetMethodState(), 1);
    // The interface is taken as soon as the DTM accepts, before any page has arrived; until then
    // view 0 is shown.
    EXPECT_EQ(controller.log, (std::vector<std::string>{"SetNavigationHidden 1", "EnableAllButtons 0", "HideToolbar 1",
                                                         "ShowView 0"}));

    controller.log.clear();
    EXPECT_TRUE(proxy.OnNotification(5000, kPage));
    // The order counts: the level changes and the views refresh first, then the layout is loaded,
    // and after that the page's view is updated and shown.
    EXPECT_EQ(controller.log, (std::vector<std::string>{"SetUserLevel PlanningEngineer", "RefreshAllViews",
                                                         "LoadLayout", "UpdateView 999999", "ShowView 999999"}));
    // The page came with viewId='50010'; the layout handed to the controller carries the method
    // page's id instead.
    EXPECT_NE(RecordingController::Narrow(controller.lastLayout).find("viewId=\"999999\""), std::string::npos);

    // The user types a value and presses the page's OK button.
    CTextDataSetEventImpl typed(MethodPageViewId, 1, u"value", u"4.5", true);
    EXPECT_TRUE(proxy.HandlePageEvent(&typed));
    CCommandEventImpl ok(UIEventCommand, MethodPageViewId, 2, u"ok");
    EXPECT_TRUE(proxy.HandlePageEvent(&ok));
    // Two events, one response: the typed value is held back until the button sends it together
    // with the clicked tag.
    ASSERT_EQ(dtm->responses.size(), 1u);
    EXPECT_EQ(ResponseValue(dtm->responses[0], u"//@clicked"), "ok");
    EXPECT_EQ(ResponseValue(dtm->responses[0], u"//Response/Value[@tag='value']/@value"), "4.5");
    // Once the answer is sent the level drops to observer, which keeps the page from being edited
    // until the next one comes.
    EXPECT_EQ(RecordingController::Narrow(controller.userLevel), "observer");

    // A second page makes it editable again; the end gives the interface back.
    EXPECT_TRUE(proxy.OnNotification(5000, kPage));
    // The level before this page was "observer". The proxy must not take that as the user's own
    // level, or the end below would restore observer instead of Maintenance.
    EXPECT_EQ(RecordingController::Narrow(controller.userLevel), "PlanningEngineer");
    controller.log.clear();
    EXPECT_TRUE(proxy.OnNotification(5001, u"done"));
    EXPECT_EQ(proxy.GetMethodState(), 0);
    // Level and view come back first, then navigation, buttons and toolbar, in the order in which
    // they were taken.
    EXPECT_EQ(controller.log, (std::vector<std::string>{"SetUserLevel Maintenance", "RefreshAllViews", "ShowView 50004",
                                                         "SetNavigationHidden 0", "EnableAllButtons 1",
                                                         "HideToolbar 0"}));
}

TEST_F(MethodProxyTest, ARefusedOrSecondStartLeavesTheInterfaceAlone)
{
    dtm->accept = VARIANT_FALSE;
    proxy.StartMethod(u"menu_zero");
    // The DTM is asked before the interface is touched, so a refusal needs nothing undone.
    EXPECT_EQ(proxy.GetMethodState(), 0);
    EXPECT_TRUE(controller.log.empty());

    dtm->accept = VARIANT_TRUE;
    proxy.StartMethod(u"menu_zero");
    controller.log.clear();
    proxy.StartMethod(u"menu_dac_trim");
    // The refused and the accepted start make two. The third call, during a running method, does
    // not reach the DTM.
    EXPECT_EQ(dtm->starts.size(), 2u);
    EXPECT_TRUE(controller.log.empty());

    // Pages and ends without a method are accepted and ignored.
    CMethodProxy idle;
    idle.Initialize(&controller, dtm);
    EXPECT_TRUE(idle.OnNotification(5000, kPage));
    EXPECT_TRUE(idle.OnNotification(5001, u""));
    // Without a method, notification 120 is reported as not handled and left to the caller; under
    // a running method the proxy answers true for it.
    EXPECT_FALSE(idle.OnNotification(120, u"14"));
    EXPECT_TRUE(controller.log.empty());
}

TEST_F(MethodProxyTest, PageEventsFillTheResponseOnlyOnTheMethodPage)
{
    proxy.StartMethod(u"menu_loop_test");
    proxy.OnNotification(5000, kPage);
    EXPECT_TRUE(proxy.OnNotification(120, u"14")); // no rebuild under a method

    // The second argument, "12", is what reaches the response, not the label "kPa".
    TestComboBoxSetEvent unit(u"unit", CChoice(u"kPa", u"12", 0));
    EXPECT_TRUE(proxy.HandlePageEvent(&unit));
    // An event without a usable choice is not taken, and the unit keeps the "12" from the event
    // before.
    TestComboBoxSetEvent nothing(u"unit", CChoice(true));
    EXPECT_FALSE(proxy.HandlePageEvent(&nothing));
    // The bits are written as an unsigned 32-bit number: -1 becomes 4294967295.
    CBitEnumSetEventImpl bits(MethodPageViewId, 3, u"status", -1, true);
    EXPECT_TRUE(proxy.HandlePageEvent(&bits));
    // Invalid input counts as handled but is not stored, so the value in the response stays empty
    // instead of "abc".
    CTextDataSetEventImpl invalid(MethodPageViewId, 1, u"value", u"abc", false);
    EXPECT_TRUE(proxy.HandlePageEvent(&invalid));
    // The apostrophe is also the quote used in attribute queries such as [@tag='value']. The event
    // must not upset the response, which still parses below with its earlier values.
    CTextDataSetEventImpl quoted(MethodPageViewId, 1, u"it's", u"1", true);
    EXPECT_TRUE(proxy.HandlePageEvent(&quoted));

    // The template says clicked='ok'; the tag of the pressed button replaces it.
    CCommandEventImpl cancel(UIEventCommand, MethodPageViewId, 2, u"cancel");
    EXPECT_TRUE(proxy.HandlePageEvent(&cancel));
    ASSERT_EQ(dtm->responses.size(), 1u);
    EXPECT_EQ(ResponseValue(dtm->responses[0], u"//@clicked"), "cancel");
    EXPECT_EQ(ResponseValue(dtm->responses[0], u"//Response/Value[@tag='unit']/@value"), "12");
    EXPECT_EQ(ResponseValue(dtm->responses[0], u"//Response/Value[@tag='status']/@value"), "4294967295");
    EXPECT_EQ(ResponseValue(dtm->responses[0], u"//Response/Value[@tag='value']/@value"), "");

    // Away from the page, the edit model's own handlers take the events.
    proxy.OnNotification(5001, u"");
    CCommandEventImpl other(UIEventCommand, 50004, 2, u"menu_zero");
    EXPECT_FALSE(proxy.HandlePageEvent(&other));
    EXPECT_FALSE(proxy.OnNotification(120, u"14"));
}

TEST_F(MethodProxyTest, EditActionsEndOnlyWithTheirOwnNotification)
{
    // An edit action sets the method state without calling the DTM, and that state then blocks
    // StartMethod: no start is recorded.
    proxy.BeginEditAction();
    EXPECT_EQ(proxy.GetMethodState(), 1);
    EXPECT_EQ(proxy.GetEditActionState(), 1);
    proxy.StartMethod(u"menu_zero");
    EXPECT_TRUE(dtm->starts.empty());

    EXPECT_TRUE(proxy.OnNotification(1600, kPage));
    EXPECT_EQ(controller.currentViewId, MethodPageViewId);
    // 5001 is the end of a method. During an edit action it is accepted but ends nothing; 1601 is
    // needed for that.
    EXPECT_TRUE(proxy.OnNotification(5001, u""));
    EXPECT_EQ(proxy.GetMethodState(), 1);

    EXPECT_TRUE(proxy.OnNotification(1601, u""));
    EXPECT_EQ(proxy.GetMethodState(), 0);
    EXPECT_EQ(proxy.GetEditActionState(), 0);
    EXPECT_EQ(controller.currentViewId, 50004);
    EXPECT_EQ(RecordingController::Narrow(controller.userLevel), "Maintenance");
}

TEST_F(MethodProxyTest, CancellingAbortsTheMethodWithoutGivingTheInterfaceBack)
{
    proxy.StartMethod(u"menu_dac_trim");
    controller.log.clear();
    // Cancelling calls the DTM and resets the state but makes no controller call, so navigation,
    // buttons and toolbar stay as the start left them.
    proxy.CancelMethod();
    EXPECT_EQ(dtm->cancels, 1);
    EXPECT_EQ(proxy.GetMethodState(), 0);
    EXPECT_TRUE(controller.log.empty());
}

} // namespace
