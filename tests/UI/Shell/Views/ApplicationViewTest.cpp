// The application view base through the generic view: the control map and
// its order, the list of controls for the DTM, view data, the view state,
// activation with the tooltip relay, tooltips, help, reflection of the
// controls' notifications, and teardown.
#include "UI/Shell/ViewsTestDoubles.h"

#include "UI/Shell/Views/GenericApplicationView.h"
#include "UI/Shell/Layout/LayoutManagerFactory.h"
#include "UI/Shell/Areas/ToolTipManager.h"

#include "support/TempRegistry.h"

#include "Platform/CommCtrl.h"
#include "Platform/MsXml.h"
#include "Platform/WinInspect.h"
#include "Platform/WinReg.h"

#include <gtest/gtest.h>

#include <memory>

using namespace viewstest;

namespace
{
using Strings = std::vector<std::string>;

// The controller owns the views and the views own their controls. All controls made by Add write
// to one journal, which therefore shows the order of calls across controls.
class ApplicationView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_frame = CreateWindowExW(0, u"STATIC", u"frame", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_NE(m_frame, nullptr);
        m_controller.mainWindow = m_frame;
        m_controller.status = &m_status;
    }
    void TearDown() override
    {
        // The views go first: destroying the frame would take their windows away while the view
        // objects still exist.
        m_controller.DestroyAllViews();
        DestroyWindow(m_frame);
    }

    // A generic view of the given id, owned by the controller.
    CGenericApplicationView& MakeView(ULONG viewId, const char16_t* layout = nullptr)
    {
        auto* view = new CGenericApplicationView();
        // Without a layout name the view gets no layout manager, so tests that call
        // GetLayoutManager()->Arrange() must pass one.
        if (layout != nullptr)
            view->SetLayoutManager(CLayoutManagerFactory::GetInstance().CreateLayoutManager(_bstr_t(layout), view));
        EXPECT_NE(view->Create(m_frame), nullptr);
        view->SetViewId(viewId);
        view->SetController(&m_controller);
        // From here the controller deletes the view; the returned reference is valid until
        // RemoveView or DestroyAllViews. Its key is signed, so id 4000000000 is filed as
        // -294967296 while the view keeps the unsigned id.
        m_controller.AddView(static_cast<LONG>(viewId), view);
        return *view;
    }
    // Makes a control with its window and hands it to the view, which deletes it at teardown. The
    // reference is only good as long as the view lives.
    FakeControl& Add(CGenericApplicationView& view, int id, const char* tag, SIZE size = SIZE{100, 20})
    {
        auto* control = new FakeControl(id, &view, tag, &m_journal);
        control->size = size;
        control->Create();
        EXPECT_TRUE(view.AddControl(control));
        return *control;
    }

    HWND m_frame = nullptr;
    FakeStatusArea m_status;
    FakeController m_controller;
    Strings m_journal;
};

IXMLDOMDocument2Ptr Load(const _bstr_t& xml)
{
    IXMLDOMDocument2Ptr document;
    document.CreateInstance(CLSID_DOMDocument30);
    // A text that does not parse is reported together with the text itself, and the test goes on
    // with an empty document.
    EXPECT_EQ(document->loadXML(xml), VARIANT_TRUE) << Utf8(xml);
    return document;
}

Kr70ToolTipState ToolTip(HWND toolTip)
{
    // Zeroed first, so a failed query leaves no tools and no flags instead of random values.
    Kr70ToolTipState state{};
    EXPECT_TRUE(Kr70GetToolTipState(toolTip, &state));
    return state;
}
} // namespace

TEST_F(ApplicationView, ControlsRunInAscendingIdForTheListUpdatesAndTeardown)
{
    CGenericApplicationView& view = MakeView(12);
    // Added as 7, 3, 5 so that neither the order of adding nor its reverse gives the expected 3,
    // 5, 7.
    Add(view, 7, "seven");
    Add(view, 3, "three");
    Add(view, 5, "five");

    const _bstr_t list = view.GetListOfControls();
    // Searching backwards from position 0 can only match at the very start, so anything before the
    // root element fails the check.
    EXPECT_EQ(Utf8(list).rfind("<ListOfControls", 0), 0u) << "no XML declaration: " << Utf8(list);
    IXMLDOMDocument2Ptr document = Load(list);
    IXMLDOMElementPtr root = document->GetdocumentElement();
    EXPECT_EQ(Utf8(root->GetnodeName()), "ListOfControls");
    EXPECT_EQ(Utf8(_bstr_t(root->getAttribute(_bstr_t(u"id")))), "12");
    EXPECT_EQ(root->Getattributes()->Getlength(), 1);
    IXMLDOMNodeListPtr controls = document->selectNodes(_bstr_t(u"/ListOfControls/*"));
    Strings tags;
    for (LONG i = 0; i < controls->Getlength(); ++i)
    {
        IXMLDOMElementPtr control = controls->Getitem(i);
        EXPECT_EQ(Utf8(control->GetnodeName()), "Control");
        EXPECT_EQ(control->Getattributes()->Getlength(), 1);
        tags.push_back(Utf8(_bstr_t(control->getAttribute(_bstr_t(u"tag")))));
    }
    EXPECT_EQ(tags, (Strings{"three", "five", "seven"}));

    // The data names the controls in the order 7, 5, 3, yet the updates run 3, 5, 7: the control
    // map sets the order, not the document.
    view.UpdateControls(_bstr_t(u"<ViewData><ControlData tag='seven' value='7'/><ControlData tag='five' value='5'/>"
                                u"<ControlData tag='three' value='3'/></ViewData>"));
    EXPECT_EQ(m_journal, (Strings{"update 3 3", "update 5 5", "update 7 7"}));

    m_journal.clear();
    // The views are destroyed early to read the journal; TearDown calls this again and finds none
    // left.
    m_controller.DestroyAllViews();
    EXPECT_EQ(m_journal, (Strings{"delete 3", "delete 5", "delete 7"}));
}

TEST_F(ApplicationView, TheListOfControlsOfAnEmptyViewHasItsIdOnlyAndTagsAreEscaped)
{
    // This id is above the signed 32-bit range; written as a signed number it would read
    // -294967296.
    CGenericApplicationView& empty = MakeView(4000000000u);
    IXMLDOMDocument2Ptr document = Load(empty.GetListOfControls());
    EXPECT_EQ(Utf8(_bstr_t(document->GetdocumentElement()->getAttribute(_bstr_t(u"id")))), "4000000000");
    EXPECT_FALSE(document->GetdocumentElement()->GetfirstChild());

    CGenericApplicationView& view = MakeView(1);
    // Holds the characters that would break an attribute if written as they are. Parsing the list
    // and getting the same text back shows that they were escaped, and escaped only once.
    Add(view, 1, "a<&\"'b");
    Add(view, 2, "");
    document = Load(view.GetListOfControls());
    IXMLDOMNodeListPtr controls = document->selectNodes(_bstr_t(u"//Control/@tag"));
    ASSERT_EQ(controls->Getlength(), 2);
    EXPECT_EQ(Utf8(_bstr_t(controls->Getitem(0)->GetnodeValue())), "a<&\"'b");
    // A control with an empty tag is still listed, although no view data can reach it.
    EXPECT_EQ(Utf8(_bstr_t(controls->Getitem(1)->GetnodeValue())), "");
}

TEST_F(ApplicationView, TheListOfControlsFollowsEveryChangeOfTheViewIdAndTheTags)
{
    // The view hands out the list it made last while nothing it lists changed: each step
    // below changes one thing and the list asked again shows it.
    CGenericApplicationView& view = MakeView(5);
    FakeControl& first = Add(view, 2, "b");
    // Gives the view id and then the tags in list order, each after a blank. An empty tag
    // therefore shows as a blank at the end, as in "6 a a ".
    const auto listed = [&view]
    {
        IXMLDOMDocument2Ptr document = Load(view.GetListOfControls());
        std::string text = Utf8(_bstr_t(document->GetdocumentElement()->getAttribute(_bstr_t(u"id"))));
        IXMLDOMNodeListPtr tags = document->selectNodes(_bstr_t(u"//Control/@tag"));
        for (LONG i = 0; i < tags->Getlength(); ++i)
            text += " " + Utf8(_bstr_t(tags->Getitem(i)->GetnodeValue()));
        return text;
    };
    EXPECT_EQ(listed(), "5 b");
    // Nothing changed in between, so the list handed out again must equal the first one.
    EXPECT_EQ(listed(), "5 b");
    Add(view, 1, "a");
    EXPECT_EQ(listed(), "5 a b");
    // The change is made on the control, not through the view, so a list kept by the view has to
    // notice it all the same.
    first.Retag("c");
    EXPECT_EQ(listed(), "5 a c");
    view.SetViewId(6);
    EXPECT_EQ(listed(), "6 a c");
    // Two controls may share a tag and both are listed; only control ids have to be unique.
    first.Retag("a");
    EXPECT_EQ(listed(), "6 a a");
    Add(view, 3, "");
    EXPECT_EQ(listed(), "6 a a ");
}

TEST_F(ApplicationView, ATakenControlIdKeepsTheFirstControlAndTheSecondIsNeitherToldNorLaidOut)
{
    CGenericApplicationView& view = MakeView(9, u"SingleColumnLayout");
    FakeControl& first = Add(view, 4, "first");
    // A refused control stays with its caller, hence the unique_ptr here, where Add leaves its
    // control to the view.
    auto second = std::make_unique<FakeControl>(4, &view, "second");
    second->Create();
    EXPECT_FALSE(view.AddControl(second.get()));
    EXPECT_FALSE(view.AddControl(nullptr));
    view.GetLayoutManager()->Arrange();

    // The accepted control hears the view id exactly once; the refused ones add no second call.
    EXPECT_EQ(first.viewIds, std::vector<int>{9});
    EXPECT_TRUE(second->viewIds.empty());
    // The layout puts its first row at y = 20, while 0 is the position of a control it never
    // moved.
    EXPECT_EQ(first.position.y, 20);
    EXPECT_EQ(second->position.y, 0) << "not laid out";
    const IXMLDOMDocument2Ptr list = Load(view.GetListOfControls());
    EXPECT_EQ(list->selectNodes(_bstr_t(u"//Control"))->Getlength(), 1);
}

TEST_F(ApplicationView, ViewDataReachesEachControlFromTheFirstElementWithItsTag)
{
    CGenericApplicationView& view = MakeView(1);
    FakeControl& plain = Add(view, 1, "10");
    FakeControl& apostrophe = Add(view, 2, "it's");
    // Set between apostrophes in an XPath condition, this text would end the literal early and
    // also match tag 10.
    FakeControl& injection = Add(view, 3, "x' or @tag='10");
    FakeControl& missing = Add(view, 4, "99");

    // The first match is taken in document order and at any depth: the element inside Group comes
    // before its sibling with the same tag, so "first" wins over "second".
    view.UpdateControls(_bstr_t(u"<ViewData><Group><ControlData tag='10' value='first'/></Group>"
                                u"<ControlData tag='10' value='second'/>"
                                u"<ControlData tag=\"it's\" value='quoted'/>"
                                u"<ControlData tag=\"x' or @tag='10\" value='injected'/></ViewData>"));
    EXPECT_EQ(plain.updates, Strings{"first"});
    EXPECT_TRUE(apostrophe.updates.empty()) << "a tag with an apostrophe is never updated";
    EXPECT_TRUE(injection.updates.empty()) << "a tag never becomes part of the query";
    EXPECT_TRUE(missing.updates.empty());

    // Asked before the data is fetched: a tag is wanted exactly when a
    // control would take an element with it.
    const std::vector<std::pair<const char16_t*, bool>> wanted = {
        {u"10", true}, {u"99", true}, {u"1", false}, {u"100", false}, {u"it's", false}, {u"x' or @tag='10", false},
        {u"", false},
    };
    // What counts is that a control has the tag, not that data came for it: 99 is wanted although
    // the data above had no such element. Whole tags are compared, so neither 1 nor 100 matches
    // 10.
    for (const auto& [tag, expected] : wanted)
        EXPECT_EQ(expected, view.HasControlFor(_bstr_t(tag))) << std::string(tag, tag + std::char_traits<char16_t>::length(tag));

    // Text that does not load changes nothing.
    for (const char16_t* text : {u"", u"<ViewData>", u"not xml"})
        view.UpdateControls(_bstr_t(text));
    // Still the one update from the good document: empty, unclosed and plain text all leave the
    // controls alone.
    EXPECT_EQ(plain.updates, Strings{"first"});
}

TEST_F(ApplicationView, TheViewStateIsTheLargestControlStateAndOnlyChangesAreReported)
{
    CGenericApplicationView& empty = MakeView(3);
    empty.UpdateViewState(0);
    EXPECT_EQ(empty.GetViewState(), 0);

    CGenericApplicationView& view = MakeView(8);
    FakeControl& a = Add(view, 1, "a");
    FakeControl& b = Add(view, 2, "b");
    // The states given to the two controls, the view state that must follow, and whether the
    // controller is told.
    struct Step
    {
        int a, b;
        int viewState;
        bool reported;
    };
    // The steps build on each other, so their order matters. 1 and 4 give 4, which is reported
    // once and not again; 2 and 0 then lower it to 2, which is reported too.
    for (const Step& step : {Step{1, 4, 4, true}, Step{1, 4, 4, false}, Step{2, 0, 2, true}, Step{0, 0, 0, true},
                             Step{0, 0, 0, false}, Step{3, 1, 3, true}})
    {
        SCOPED_TRACE(std::to_string(step.a) + "," + std::to_string(step.b));
        // Each step looks only at its own report.
        m_controller.stateChanges.clear();
        a.state = step.a;
        b.state = step.b;
        view.UpdateViewState(0);
        EXPECT_EQ(view.GetViewState(), step.viewState);
        using Changes = std::vector<std::pair<LONG, int>>;
        const Changes expected = step.reported ? Changes{{8, step.viewState}} : Changes{};
        EXPECT_EQ(m_controller.stateChanges, expected);
    }

    // Without a controller nothing is computed.
    view.SetController(nullptr);
    a.state = 0;
    b.state = 0;
    view.UpdateViewState(0);
    // The last step left 3. Both controls are at 0 now, so a new computation would have given 0.
    EXPECT_EQ(view.GetViewState(), 3);
}

TEST_F(ApplicationView, ActivationRegistersTheTooltipOnceAndDeactivationClearsTheInfoText)
{
    CGenericApplicationView& view = MakeView(2);
    // Kept in a variable because the handle is still checked after the view has been destroyed.
    const HWND toolTip = view.GetToolTip();
    ASSERT_TRUE(IsWindow(toolTip));
    EXPECT_FALSE(view.IsActive());

    view.Activate();
    view.Activate();
    EXPECT_TRUE(view.IsActive());
    // Used as a probe: registering fails when the tooltip is already known, which shows that the
    // activation did it.
    EXPECT_FALSE(CToolTipManager::RegisterToolTip(view.GetWindow(), toolTip)) << "registered by the activation";

    view.Deactivate();
    EXPECT_FALSE(view.IsActive());
    // Two activations need only one deactivation, and that clears the text exactly once.
    EXPECT_EQ(m_status.infoTexts, Strings{""});
    EXPECT_FALSE(CToolTipManager::UnregisterToolTip(toolTip)) << "unregistered by the deactivation";
    view.Deactivate();
    EXPECT_EQ(m_status.infoTexts, Strings{""}) << "a second deactivation does nothing";

    // A view destroyed while active leaves no registration behind.
    view.Activate();
    // Deletes the view while it is active, so its reference must not be used below.
    m_controller.RemoveView(2);
    EXPECT_FALSE(IsWindow(toolTip));
    EXPECT_FALSE(CToolTipManager::UnregisterToolTip(toolTip));
}

TEST_F(ApplicationView, ATooltipPerControlWindowReplacedByTheNextAndRemovedOnRequest)
{
    CGenericApplicationView& view = MakeView(2);
    FakeControl& control = Add(view, 1, "a");
    view.AddTooltip(control.window, _bstr_t(u"first"));
    // Same window as before, so the text is replaced and no second tool appears.
    view.AddTooltip(control.window, _bstr_t(u"second text"));
    view.AddTooltip(nullptr, _bstr_t(u"ignored"));
    // A handle that belongs to no window is ignored, just like null.
    view.AddTooltip(reinterpret_cast<HWND>(0x7777), _bstr_t(u"ignored"));

    Kr70ToolTipState state = ToolTip(view.GetToolTip());
    EXPECT_TRUE(state.active);
    EXPECT_EQ(state.maxWidth, 300);
    ASSERT_EQ(state.tools.size(), 1u);
    // With TTF_IDISHWND the tool's id is the handle of the control window, which is how one
    // control is kept to one tool.
    EXPECT_EQ(state.tools[0].id, reinterpret_cast<UINT_PTR>(control.window));
    EXPECT_EQ(state.tools[0].owner, view.GetWindow());
    EXPECT_TRUE(state.tools[0].flags & TTF_IDISHWND);
    EXPECT_EQ(Utf8(_bstr_t(state.tools[0].text.c_str())), "second text");

    // Removing a window that has no tooltip leaves the tools of the others in place.
    view.RemoveTooltip(reinterpret_cast<HWND>(0x7777));
    EXPECT_EQ(ToolTip(view.GetToolTip()).tools.size(), 1u);
    view.RemoveTooltip(control.window);
    EXPECT_TRUE(ToolTip(view.GetToolTip()).tools.empty());
}

TEST_F(ApplicationView, BalloonTooltipsFollowTheBrowserVersionInTheRegistry)
{
    struct Case
    {
        const char16_t* version; // null: no value
        bool balloon;
    };
    // The number before the first dot decides, and balloons start at 5. It is compared as a
    // number: as text, "11" would sort before "5". A missing, empty, non-numeric or negative
    // version gives plain tooltips.
    for (const Case& c : {Case{u"6.0.2900.2180", true}, Case{u"4.72.3110", false}, Case{nullptr, false},
                          Case{u"5", true}, Case{u"11", true}, Case{u"", false}, Case{u"abc.1", false},
                          Case{u"-7.0", false}})
    {
        SCOPED_TRACE(c.version != nullptr ? Utf8(_bstr_t(c.version)) : "none");
        // A fresh registry for each case, so that the version of the case before cannot leak into
        // the one without a value.
        testsupport::TempRegistry registry;
        ASSERT_EQ(registry.SetUpResult(), S_OK);
        if (c.version != nullptr)
        {
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Internet Explorer", 0, nullptr, 0,
                                      KEY_ALL_ACCESS, nullptr, &key, nullptr),
                      ERROR_SUCCESS);
            const std::u16string text(c.version);
            // The length is in bytes and includes the closing null: "5" is written as (1 + 1) * 2
            // = 4 bytes.
            RegSetValueExW(key, u"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
            RegCloseKey(key);
        }
        // Made only after the version is written, because the tooltip gets its style when the view
        // is created.
        CGenericApplicationView& view = MakeView(1);
        EXPECT_EQ(ToolTip(view.GetToolTip()).balloon, c.balloon);
        // Frees id 1 for the next case.
        m_controller.RemoveView(1);
    }
}

TEST_F(ApplicationView, HelpGoesToTheControllerAndAFailingHandlerLeavesTheViewWorking)
{
    CGenericApplicationView& view = MakeView(31);
    SetWindowContextHelpId(view.GetWindow(), 4711);
    HELPINFO info{};
    info.cbSize = sizeof(info);
    info.iContextType = HELPINFO_WINDOW;
    info.hItemHandle = view.GetWindow();
    info.dwContextId = 4711;
    // TRUE tells the sender that the help request was handled here.
    EXPECT_EQ(SendMessageW(view.GetWindow(), WM_HELP, 0, reinterpret_cast<LPARAM>(&info)), TRUE);
    using Requests = std::vector<std::pair<LONG, ULONG>>;
    EXPECT_EQ(m_controller.helpRequests, (Requests{{31, 4711}}));

    // An exception from the edit model's side stops at the window procedure.
    m_controller.onShowHelp = [] { throw std::runtime_error("Input format is not valid"); };
    // The log is counted before and after, so entries from earlier tests do not matter.
    const std::size_t logged = Kr70WindowLogCount();
    SendMessageW(view.GetWindow(), WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    // Reaching this line shows that the exception did not leave SendMessageW; it ends as one entry
    // in the window log.
    EXPECT_EQ(Kr70WindowLogCount(), logged + 1);
    m_controller.onShowHelp = nullptr;
    SendMessageW(view.GetWindow(), WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    // The failing request counts as well, because the controller notes a request before it runs
    // the handler: one before, the failing one, and one after.
    EXPECT_EQ(m_controller.helpRequests.size(), 3u);
}

namespace
{
// A child window that records the reflected notifications it gets.
class ReflectionTarget : public CWindowImpl<ReflectionTarget>
{
public:
    // A reflected message is the original number plus OCM__BASE, so this range takes the
    // reflections of every message below WM_USER.
    BEGIN_MSG_MAP(ReflectionTarget)
        MESSAGE_RANGE_HANDLER(OCM__BASE, OCM__BASE + WM_USER - 1, OnReflected)
    END_MSG_MAP()

    LRESULT OnReflected(UINT uMsg, WPARAM, LPARAM, BOOL&)
    {
        // Takes the offset off again, so the tests can compare with the plain message names.
        reflected.push_back(uMsg - OCM__BASE);
        // An unusual result, so that finding it at the sender proves it came from this handler.
        return 77;
    }
    std::vector<UINT> reflected;
};
} // namespace

TEST_F(ApplicationView, TheGenericViewReflectsItsChildrensNotificationsBackToThem)
{
    CGenericApplicationView& view = MakeView(1);
    ReflectionTarget target;
    // For a child window the menu argument carries the child's id, here 5, the same id the
    // messages below use.
    ASSERT_NE(target.Create(view.GetWindow(), nullptr, nullptr, WS_CHILD | WS_VISIBLE, 0, reinterpret_cast<HMENU>(5)), nullptr);

    // Sent to the view, but answered by the child: the 77 travels back through the view to the
    // sender.
    EXPECT_EQ(SendMessageW(view.GetWindow(), WM_COMMAND, MAKEWPARAM(5, BN_CLICKED),
                           reinterpret_cast<LPARAM>(target.m_hWnd)),
              77);
    NMHDR header{target.m_hWnd, 5, static_cast<UINT>(NM_CLICK)};
    EXPECT_EQ(SendMessageW(view.GetWindow(), WM_NOTIFY, 5, reinterpret_cast<LPARAM>(&header)), 77);
    SendMessageW(view.GetWindow(), WM_CTLCOLORSTATIC, 0, reinterpret_cast<LPARAM>(target.m_hWnd));
    EXPECT_EQ(target.reflected, (std::vector<UINT>{WM_COMMAND, WM_NOTIFY, WM_CTLCOLORSTATIC}));

    // A command that names no child is the dialog's own.
    SendMessageW(view.GetWindow(), WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), 0);
    // With no window handle in the message there is nobody to reflect to, so the count stays at
    // three.
    EXPECT_EQ(target.reflected.size(), 3u);
    // The target lives on the stack, so its window has to go before the object does; otherwise the
    // view's teardown would send messages to a dead object.
    target.DestroyWindow();
}

TEST_F(ApplicationView, TheGenericViewTemplateIsAHiddenControlParentChild)
{
    CGenericApplicationView& view = MakeView(1);
    const HWND window = view.GetWindow();
    EXPECT_EQ(GetParent(window), m_frame);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_CHILD);
    EXPECT_TRUE(style & WS_CLIPCHILDREN);
    EXPECT_TRUE(style & WS_CLIPSIBLINGS);
    // The frame itself is visible, so this shows that the view's own WS_VISIBLE is missing.
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    RECT units{0, 0, 230, 131};
    // Turns dialog units into pixels with the dialog's own font, so the size check holds for
    // whatever font is in use.
    MapDialogRect(window, &units);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, units.right);
    EXPECT_EQ(client.bottom, units.bottom);
}

TEST_F(ApplicationView, TheLaidOutSizeScrollsTheControlsOnlyWhenTheViewIsSmaller)
{
    // 230 x 131 dialog units; ten rows of 30 pixels do not fit.
    CGenericApplicationView& view = MakeView(1, u"SingleColumnLayout");
    std::vector<FakeControl*> controls;
    for (int i = 1; i <= 10; ++i)
    {
        controls.push_back(&Add(view, i, "row", SIZE{150, 30}));
    }
    // The test control's MoveTo only records: place its window where the layout says.
    view.GetLayoutManager()->Arrange();
    // Scrolling moves real windows, so they have to stand where the layout put them before the
    // wheel is turned.
    for (FakeControl* control : controls)
        MoveWindow(control->window, control->position.x, control->position.y, 150, 30, TRUE);
    const LONG_PTR style = GetWindowLongPtrW(view.GetWindow(), GWL_STYLE);
    EXPECT_TRUE(style & WS_VSCROLL);
    EXPECT_FALSE(style & WS_HSCROLL) << "172 pixels wide fit";
    // Each row takes 38 pixels, 30 for the control and 8 between rows. The first starts at 20, the
    // tenth at 20 + 9 * 38 = 362 and ends at 392, which is 12 + 10 * 38.
    EXPECT_EQ(view.GetScrollSize().cy, 12 + 10 * 38);

    ShowWindow(view.GetWindow(), SW_SHOW);
    // A negative delta turns the wheel towards the user, which scrolls down and moves the controls
    // up.
    ASSERT_TRUE(Kr70MouseWheel(view.GetWindow(), -WHEEL_DELTA));
    Kr70PumpUntilIdle();
    const LONG scrolled = Kr70GetWindowRectInParent(controls[0]->window).top;
    EXPECT_LT(scrolled, 20) << "the controls move with the contents";
    SCROLLINFO info{sizeof(info), SIF_POS, 0, 0, 0, 0, 0};
    GetScrollInfo(view.GetWindow(), SB_VERT, &info);
    // Ties the window to the scroll bar: at position 30, for example, the first row would stand at
    // -10.
    EXPECT_EQ(scrolled, 20 - info.nPos);

    // A new scroll size starts at the top again.
    view.SetScrollSize(100, 50);
    // The new size brings the first row back to its laid-out place, and 100 x 50 fits the view, so
    // the bar goes too.
    EXPECT_EQ(Kr70GetWindowRectInParent(controls[0]->window).top, 20);
    EXPECT_FALSE(GetWindowLongPtrW(view.GetWindow(), GWL_STYLE) & WS_VSCROLL);

    // An empty view with the dummy layout shows no bars.
    CGenericApplicationView& empty = MakeView(2, u"DummyLayout");
    empty.GetLayoutManager()->Arrange();
    EXPECT_FALSE(GetWindowLongPtrW(empty.GetWindow(), GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL));
}

TEST_F(ApplicationView, OnlyAnActiveViewsTooltipSeesTheMouseOverItsControls)
{
    // The hook is filed under this pointer, and the same one must be given to UninstallHook at the
    // end.
    ASSERT_TRUE(CToolTipManager::InstallHook(this));
    CGenericApplicationView& view = MakeView(2);
    FakeControl& control = Add(view, 1, "a");
    view.AddTooltip(control.window, _bstr_t(u"help text"));
    // The template leaves the view hidden, so it is shown before the mouse moves over its control.
    ShowWindow(view.GetWindow(), SW_SHOW);
    // Moves the mouse over the control and gives the number of messages relayed to the tooltip so
    // far. It is a running total, not the count of this one move.
    auto relayed = [&] {
        Kr70MouseMove(control.window, POINT{5, 5});
        Kr70PumpUntilIdle();
        return ToolTip(view.GetToolTip()).relayed.size();
    };

    EXPECT_EQ(relayed(), 0u) << "inactive";
    view.Activate();
    const std::size_t active = relayed();
    EXPECT_GT(active, 0u);
    view.Deactivate();
    // Compared with the total from the active phase, as messages relayed earlier stay in the
    // count.
    EXPECT_EQ(relayed(), active) << "nothing more after the deactivation";
    CToolTipManager::UninstallHook(this);
}
