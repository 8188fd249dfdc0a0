// The layout description parser on small layout texts: the navigation tree
// and its selection, the hidden navigation pane, the views it makes and
// replaces, the controls it asks the factories for, auto-sized labels, and
// the failures it lets through or absorbs.
#include "UI/Shell/ViewsTestDoubles.h"

#include "UI/Controls/Base/DefaultLabelWidth.h"
#include "UI/Controls/Base/FdtControlFactory.h"
#include "UI/Controls/Base/ICustomFdtControlFactory.h"
#include "UI/Shell/Views/GenericApplicationView.h"
#include "UI/Shell/Layout/LayoutDescriptionParser.h"
#include "UI/Shell/Areas/NavigationArea.h"
#include "UI/Contracts/Events/UIEventBase.h"
#include "UI/support/ReflectingWindow.h"

#include "Platform/AtlWin.h"
#include "Platform/CommCtrl.h"
#include "Platform/WinInspect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

using namespace viewstest;

namespace
{
using Strings = std::vector<std::string>;

// The main frame: reflects its children's notifications, as the splitter does,
// so that the navigation tree sees its own selection changes.
using Frame = uitest::ReflectingWindow;

// What a test control saw when it was made.
struct Made
{
    // Tag and label width are copies and stay valid. The control pointer owns nothing and dangles
    // once the view that held the control is replaced or destroyed, so tests may follow it only
    // for controls that are still alive.
    std::string tag;
    int labelWidth;
    FakeControl* control;
};

// Makes a recording control for "TestControl" elements (attributes controlId,
// tag, x, y, width, height, groupType) and throws for "Throwing" elements, as a
// factory does on a conversion error. Installed once for the whole program.
class TestFactory : public ICustomFdtControlFactory
{
public:
    // A null result leaves the element to the program's own controls, which is how
    // FdtButtonControl and FdtCaptionControl in the tests below still become real ones.
    IFdtControl* CreateControl(IXMLDOMNodePtr element, IApplicationView* view, IUIController*) override
    {
        const std::string name = Utf8(element->GetnodeName());
        if (name == "Throwing")
            throw std::runtime_error("Value is out of range");
        if (name != "TestControl")
            return nullptr;
        // Reads a whole number from an attribute, or gives the fallback when the attribute is
        // absent. Text that is not a number makes std::stoi throw out of CreateControl, just as a
        // "Throwing" element does.
        auto read = [&](const char16_t* attribute, int otherwise) {
            IXMLDOMNodePtr node = element->selectSingleNode(_bstr_t(attribute));
            return node ? std::stoi(Utf8(_bstr_t(node->GetnodeValue()))) : otherwise;
        };
        IXMLDOMNodePtr tag = element->selectSingleNode(_bstr_t(u"./@tag"));
        // The fallback ++nextId is an argument and so is evaluated even when controlId is given:
        // each TestControl uses up one number. Starting from 1000, the first control without an id
        // of its own gets 1001. The text pointer of the tag comes from a temporary _bstr_t that
        // lives only to the end of this statement.
        auto* control = new FakeControl(read(u"./@controlId", ++nextId), view,
                                    tag ? static_cast<const char*>(_bstr_t(tag->GetnodeValue())) : "", journal);
        // Size, position and group type are set before Create, so the window is made with the
        // element's values in place; an element that names none of them is 100 by 20 at the
        // origin.
        control->size = SIZE{read(u"./@width", 100), read(u"./@height", 20)};
        control->position = POINT{read(u"./@x", 0), read(u"./@y", 0)};
        control->SetGroupType(read(u"./@groupType", 0));
        control->Create();
        // The width is copied at this moment because the parser changes the global
        // DefaultLabelWidth for the length of one view; read after the parse, it would show the
        // restored value.
        made.push_back(Made{Utf8(control->GetTag()), DefaultLabelWidth, control});
        return control;
    }

    // These members outlive a single test, as the factory is a static object; SetUp has to reset
    // each of them.
    std::vector<Made> made;
    Strings* journal = nullptr;
    int nextId = 1000;
};

TestFactory& Factory()
{
    // The second static runs its lambda on the first call only, so the factory is handed over
    // once, and being static itself it stays valid for as long as the tests run.
    static TestFactory factory;
    static const bool installed = [] {
        CFdtControlFactory::GetInstance().SetCustomControlFactory(&factory);
        return true;
    }();
    (void)installed;
    return factory;
}

// Runs the real parser and the real navigation tree in a frame window against a fake controller,
// whose records the tests compare, with TestFactory supplying the controls.
class LayoutParser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The factory is shared by all tests of this fixture. Restarting the ids at 1000 lets a
        // test name its controls by fixed numbers, such as 1001 for the first.
        Factory().made.clear();
        Factory().nextId = 1000;
        Factory().journal = &m_journal;
        ASSERT_NE(m_frame.Create(nullptr, nullptr, u"frame", WS_POPUP | WS_VISIBLE, 0, nullptr), nullptr);
        RECT left{0, 0, 200, 400};
        ASSERT_NE(m_navigation.Create(m_frame.m_hWnd, &left, nullptr, WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS |
                                                                           TVS_HASLINES | TVS_LINESATROOT |
                                                                           TVS_SHOWSELALWAYS),
                  nullptr);
        m_navigation.SetController(&m_controller);
        m_controller.mainWindow = m_frame.m_hWnd;
        m_controller.navigation = &m_navigation;
        Kr70PumpUntilIdle();
        // DefaultLabelWidth is a global that some tests overwrite; the value found here is put
        // back in TearDown, so that later tests start with it unchanged.
        m_labelWidth = DefaultLabelWidth;
    }
    void TearDown() override
    {
        // The static factory must not keep a pointer into a fixture that is about to go. The
        // journal itself lives until the fixture is destroyed, after TearDown, so the controls
        // deleted by DestroyAllViews can still write to it.
        Factory().journal = nullptr;
        m_controller.DestroyAllViews();
        // The handles are null when an ASSERT in SetUp stopped it early, since TearDown runs even
        // then.
        if (m_navigation.m_hWnd != nullptr)
            m_navigation.DestroyWindow();
        if (m_frame.m_hWnd != nullptr)
            m_frame.DestroyWindow();
        DefaultLabelWidth = m_labelWidth;
    }

    void Parse(const char16_t* layout)
    {
        // A new parser for each text: whatever a later parse knows of an earlier one, such as the
        // selected view, comes from the tree or the controller.
        CLayoutDescriptionParser parser;
        parser.Initialize(m_frame.m_hWnd, &m_controller, &m_navigation);
        parser.Parse(_bstr_t(layout));
        Kr70PumpUntilIdle();
    }

    // "label(viewId,tag)[children]" of the tree, roots separated by blanks.
    std::string Tree(HTREEITEM parent = TVI_ROOT)
    {
        // An entry without a tag leaves the place after the comma empty, as in "A(4,)", and an
        // item without an entry object shows "?" in the parentheses. Children are added by
        // recursion, in brackets behind their parent.
        std::string text;
        HTREEITEM item = reinterpret_cast<HTREEITEM>(m_navigation.SendMessage(
            TVM_GETNEXTITEM, parent == TVI_ROOT ? TVGN_ROOT : TVGN_CHILD,
            parent == TVI_ROOT ? 0 : reinterpret_cast<LPARAM>(parent)));
        for (; item != nullptr;
             item = reinterpret_cast<HTREEITEM>(
                 m_navigation.SendMessage(TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item))))
        {
            WCHAR buffer[128] = {};
            TVITEMW tvi{};
            tvi.mask = TVIF_TEXT;
            tvi.hItem = item;
            tvi.pszText = buffer;
            tvi.cchTextMax = 128;
            m_navigation.SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tvi));
            NavigationEntry* entry = m_navigation.GetEntry(item);
            text += (text.empty() ? "" : " ") + Utf8(_bstr_t(buffer)) + "(" +
                    (entry != nullptr ? std::to_string(entry->viewId) + "," + Utf8(entry->tag) : "?") + ")";
            const std::string children = Tree(item);
            if (!children.empty())
                text += "[" + children + "]";
        }
        return text;
    }
    // Asks the tree for its caret item; -1 stands for no selection and also for an item without an
    // entry object, so it must not be used as a view id in these tests.
    long SelectedViewId()
    {
        HTREEITEM item = reinterpret_cast<HTREEITEM>(m_navigation.SendMessage(TVM_GETNEXTITEM, TVGN_CARET, 0));
        NavigationEntry* entry = item != nullptr ? m_navigation.GetEntry(item) : nullptr;
        return entry != nullptr ? entry->viewId : -1;
    }
    // Null both when the controller has no view of this id and when the view is of another class,
    // so a non-null result proves the class as well.
    CGenericApplicationView* View(LONG viewId)
    {
        return dynamic_cast<CGenericApplicationView*>(m_controller.GetView(viewId));
    }

    // The controller holds a pointer to the navigation tree and the tree one to the controller;
    // both are set in SetUp, after the windows exist.
    Frame m_frame;
    CNavigationArea m_navigation;
    FakeController m_controller;
    Strings m_journal;
    int m_labelWidth = 0;
};
} // namespace

TEST_F(LayoutParser, NestedEntriesBuildATreeOfTheSameDepthAndTheFirstRootIsSelected)
{
    // The blanks between the elements are text nodes that must not become entries. An entry
    // without an id gets view id 0, and of "12abc" the leading digits count, which gives 12.
    Parse(u"<UILayoutDescription><NavigationArea>"
          u"<Entry label='Device' assignedApplicationViewId='1' tag='dev'>"
          u"  <Entry label='Settings' assignedApplicationViewId='2'>"
          u"    <Entry label='Deep' assignedApplicationViewId='3' tag='deep'/></Entry>"
          u"  <Entry label='No id'/></Entry>"
          u"<Entry label='Second' assignedApplicationViewId='12abc'/>"
          u"</NavigationArea></UILayoutDescription>");
    EXPECT_EQ(Tree(), "Device(1,dev)[Settings(2,)[Deep(3,deep)] No id(0,)] Second(12,)");
    EXPECT_EQ(SelectedViewId(), 1);
    EXPECT_EQ(GetFocus(), m_navigation.m_hWnd);
    // The exact list also shows that building the tree does not show a view for each entry: view 1
    // is shown once, by the final selection, and no other.
    EXPECT_EQ(m_controller.shown, (std::vector<LONG>{1})) << "the selection shows the entry's view";
}

TEST_F(LayoutParser, AReloadSelectsTheEntryOfTheViewThatWasSelected)
{
    const char16_t* first = u"<L><NavigationArea><Entry label='A' assignedApplicationViewId='4'/>"
                            u"<Entry label='B' assignedApplicationViewId='5'/></NavigationArea></L>";
    Parse(first);
    // View 5 is the second entry, so a reload that simply took the first root would be noticed.
    ASSERT_TRUE(m_navigation.SelectView(5));
    EXPECT_EQ(SelectedViewId(), 5);

    struct Case
    {
        const char16_t* layout;
        const char* tree;
        long selected;
    };
    // The rows build on each other: each one reloads the tree the row before left behind. View 5
    // is found again in second place, then its entry is missing and the selection is lost, and the
    // last row starts from that state.
    for (const Case& c :
         {Case{u"<L><NavigationArea><Entry label='X' assignedApplicationViewId='7'/>"
               u"<Entry label='Y' assignedApplicationViewId='5'/></NavigationArea></L>",
               "X(7,) Y(5,)", 5},
          // Entries, but none for view 5: nothing is selected.
          Case{u"<L><NavigationArea><Entry label='Z' assignedApplicationViewId='8'/></NavigationArea></L>", "Z(8,)",
               -1},
          // No entries: the tree keeps its entries, and the parse selects nothing.
          Case{u"<L><NavigationArea/><ApplicationArea><GenericView viewId='30'/></ApplicationArea></L>", "Z(8,)",
               -1}})
    {
        SCOPED_TRACE(c.tree);
        Parse(c.layout);
        EXPECT_EQ(Tree(), c.tree);
        EXPECT_EQ(SelectedViewId(), c.selected);
    }
    // The last layout has an empty navigation area; its view must still be made, so the two parts
    // of a layout do not depend on each other.
    EXPECT_NE(View(30), nullptr) << "views are made without entries";
}

// Another control of the frame may hold the keyboard focus while this one
// reloads on its own (a transfer ended, or its device check, which clears
// the tree's selection first): a field there sends what the user typed when
// it loses the focus, and the keys the user types next would come to this
// tree, so a reload leaves the focus where it is, unless it is in this
// control or nowhere. The first load takes it.
TEST_F(LayoutParser, AReloadTakesTheFocusOnlyFromThisControlOrFromNowhere)
{
    const char16_t* layout = u"<L><NavigationArea><Entry label='A' assignedApplicationViewId='4'/>"
                             u"<Entry label='B' assignedApplicationViewId='5'/></NavigationArea></L>";
    // A second top-level window with a child field plays the other control. Neither is a child of
    // m_frame, which is what the parser can tell them apart by.
    Frame other;
    ASSERT_NE(other.Create(nullptr, nullptr, u"other control", WS_POPUP | WS_VISIBLE, 0, nullptr), nullptr);
    Frame otherField;
    RECT place{0, 0, 100, 20};
    ASSERT_NE(otherField.Create(other.m_hWnd, &place, u"field", WS_CHILD | WS_VISIBLE, 0, nullptr), nullptr);

    ::SetFocus(otherField.m_hWnd);
    // Nothing was loaded before, so the tree takes the focus even from the foreign field; every
    // later parse of the loop counts as a reload.
    Parse(layout);
    EXPECT_EQ(::GetFocus(), m_navigation.m_hWnd) << "the first load";

    struct Case
    {
        const char* name;
        HWND focused;
        HWND expected;
    };
    // Each focus place is tried with the selection kept and with it cleared. View 4 is selected at
    // the end in both: as the remembered view when kept, and as the first entry when cleared,
    // which is why the selection cannot serve as the sign of a first load.
    for (const bool cleared : {false, true})
        for (const Case& c : {Case{"another control's field", otherField.m_hWnd, otherField.m_hWnd},
                              Case{"this control's frame", m_frame.m_hWnd, m_navigation.m_hWnd},
                              Case{"nowhere", nullptr, m_navigation.m_hWnd}})
        {
            SCOPED_TRACE(std::string(c.name) + (cleared ? ", the selection cleared before" : ", the selection kept"));
            if (cleared)
                m_navigation.ClearSelection();
            ::SetFocus(c.focused);
            // Makes sure the focus really is where the row says; otherwise the check after the
            // parse could pass for the wrong reason.
            ASSERT_EQ(::GetFocus(), c.focused);
            Parse(layout);
            EXPECT_EQ(SelectedViewId(), 4);
            EXPECT_EQ(::GetFocus(), c.expected);
        }
    // These two windows are locals that TearDown does not know, so they are destroyed here, the
    // child before its parent.
    otherField.DestroyWindow();
    other.DestroyWindow();
}

TEST_F(LayoutParser, OnlyHideOneHidesTheNavigationPane)
{
    // The calls list holds the arguments the controller got. An empty list means it was not called
    // at all: "0" and a missing attribute do not lead to a call that shows the pane again.
    struct Case
    {
        const char16_t* layout;
        std::vector<bool> calls;
    };
    for (const Case& c : {Case{u"<L><NavigationArea hide='1'/></L>", {true}}, Case{u"<L><NavigationArea hide='true'/></L>", {}},
                          Case{u"<L><NavigationArea hide='0'/></L>", {}}, Case{u"<L><NavigationArea/></L>", {}},
                          Case{u"<L/>", {}}})
    {
        SCOPED_TRACE(Utf8(_bstr_t(c.layout)));
        // The controller lives for the whole test, so without this the call of the first row would
        // show up in the rows after it.
        m_controller.navigationHidden.clear();
        Parse(c.layout);
        EXPECT_EQ(m_controller.navigationHidden, c.calls);
    }
}

TEST_F(LayoutParser, TextThatDoesNotLoadChangesNothing)
{
    Parse(u"<L><NavigationArea><Entry label='A' assignedApplicationViewId='4'/></NavigationArea>"
          u"<ApplicationArea><GenericView viewId='4'/></ApplicationArea></L>");
    // The first layout has already recorded its own calls; they are dropped so that an empty list
    // below speaks for the bad texts alone.
    m_controller.calls.clear();
    // Empty text, an element that is not closed and text without markup all fail to load as XML.
    // Tree and views must stay as the good layout left them, so loading has to succeed before
    // anything is cleared.
    for (const char16_t* text : {u"", u"<L><NavigationArea>", u"plain text"})
        Parse(text);
    EXPECT_EQ(Tree(), "A(4,)");
    EXPECT_TRUE(m_controller.calls.empty());
}

TEST_F(LayoutParser, EachGenericViewReplacesTheViewOfItsIdAndOtherElementsMakeNone)
{
    // The spy starts before the parse because the font message is sent while a view is being made;
    // started later, it would miss it.
    Kr70StartSpy();
    Parse(u"<L><ApplicationArea enableIconTooltip='1'>"
          u"<GenericView viewId='1' layoutManager='SingleColumnLayout' helpContextId='77'><TestControl tag='a'/></GenericView>"
          u"<OtherView viewId='2'/>text<!-- a comment -->"
          u"<GenericView viewId='1'><TestControl tag='b'/><TestControl tag='c'/></GenericView>"
          u"<GenericView viewId='3' helpContextId='x'/>"
          u"</ApplicationArea><ApplicationArea><GenericView viewId='4'/></ApplicationArea></L>");
    Kr70StopSpy();
    // A remove comes before each add, even for view 3, which did not exist yet. View 4 is absent
    // because it stands in a second ApplicationArea, and view 2 because its element is no
    // GenericView.
    EXPECT_EQ(m_controller.calls, (Strings{"remove 1", "add 1", "remove 1", "add 1", "remove 3", "add 3"}));
    EXPECT_EQ(m_journal, (Strings{"delete 1001"})) << "the first view 1 went with its control";

    CGenericApplicationView* view = View(1);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(GetParent(view->GetWindow()), m_frame.m_hWnd);
    EXPECT_EQ(view->GetViewId(), 1u);
    // The first element of view 1 set 77; a value of 0 shows that the window is a new one and not
    // the old one filled again.
    EXPECT_EQ(GetWindowContextHelpId(view->GetWindow()), 0u) << "the later element has no help context id";
    EXPECT_EQ(GetWindowContextHelpId(View(3)->GetWindow()), 0u);
    const Kr70SpiedMessage font{Kr70SpyKind::Sent, view->GetWindow(), WM_SETFONT,
                                reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE};
    const std::vector<Kr70SpiedMessage> spied = Kr70SpiedMessages();
    // The count is exactly one: the font is set once for the view's window, with the redraw flag
    // set.
    EXPECT_EQ(std::count(spied.begin(), spied.end(), font), 1) << "the stock GUI font, redrawn";
    // The view is the controls' host, tells them its id and keeps them.
    ASSERT_EQ(Factory().made.size(), 3u);
    // Index 1 is control "b". The control of index 0 belonged to the first view 1 and is already
    // deleted, so its pointer must not be followed here. The view passes its id on twice, hence
    // the two entries.
    EXPECT_EQ(Factory().made[1].control->viewIds, (std::vector<int>{1, 1}));
    EXPECT_EQ(GetParent(Factory().made[1].control->window), view->GetWindow());
    EXPECT_EQ(Utf8(view->GetListOfControls()), "<ListOfControls id=\"1\"><Control tag=\"b\"/><Control tag=\"c\"/></ListOfControls>\r\n");
}

TEST_F(LayoutParser, TheLayoutManagerNamedOrTheDummyOnePlacesTheControls)
{
    Parse(u"<L><ApplicationArea>"
          u"<GenericView viewId='1' layoutManager='SingleColumnLayout'>"
          u"<TestControl height='20'/><TestControl width='300' height='30'/><TestControl height='25'/></GenericView>"
          u"<GenericView viewId='2'><TestControl x='40' y='300' width='50'/></GenericView>"
          u"<GenericView viewId='3' layoutManager='singleColumnLayout'><TestControl x='5' y='6'/></GenericView>"
          u"</ApplicationArea></L>");
    // The controls are recorded in document order over all views: indexes 0 to 2 belong to view 1,
    // 3 to view 2 and 4 to view 3.
    ASSERT_EQ(Factory().made.size(), 5u);
    // The second control starts at 48 and is 30 high, and the third starts at 86, so 8 pixels lie
    // between them. The third ends at 86 + 25 = 111, the scroll height; the scroll width of 322 is
    // the widest control's 300 plus 22.
    EXPECT_EQ(Factory().made[1].control->position.y, 48);
    EXPECT_EQ(Factory().made[2].control->position.y, 86);
    EXPECT_EQ(View(1)->GetScrollSize().cx, 322);
    EXPECT_EQ(View(1)->GetScrollSize().cy, 111);
    // Without a name: the dummy layout measures where the control stands.
    EXPECT_NE(View(2)->GetLayoutManager(), nullptr);
    // The control keeps its place, and its far edges give the scroll size: 40 + 50 = 90 across and
    // 300 + 20 = 320 down, 20 being the default height of a test control.
    EXPECT_EQ(Factory().made[3].control->position.x, 40);
    EXPECT_EQ(View(2)->GetScrollSize().cx, 90);
    EXPECT_EQ(View(2)->GetScrollSize().cy, 320);
    // An unknown name: no manager, the control stays, no scroll size.
    EXPECT_EQ(View(3)->GetLayoutManager(), nullptr);
    EXPECT_EQ(Factory().made[4].control->position.x, 5);
    EXPECT_EQ(View(3)->GetScrollSize().cx, 0);
}

TEST_F(LayoutParser, AutoSizedLabelsTakeTheWidestLabelForThatViewOnly)
{
    // A known value, so that views without auto-sizing can be told from those with it.
    DefaultLabelWidth = 160;
    // The default font of a window's device context is 8 pixels a character.
    Parse(u"<L><ApplicationArea>"
          u"<GenericView viewId='1' autoSizeLables='1'><TestControl tag='a' label='abc'/>"
          u"<TestControl tag='b' label='abcdefghij'/><Caption label='abcd'/></GenericView>"
          u"<GenericView viewId='2'><TestControl tag='c' label='abc'/></GenericView>"
          u"<GenericView viewId='3' autoSizeLables='true'><TestControl tag='d'/></GenericView>"
          u"<GenericView viewId='4' autoSizeLables=''><TestControl tag='e' label='abcdefghijklmnopqrstuvwxyz0123456789'/></GenericView>"
          u"</ApplicationArea></L>");
    ASSERT_EQ(Factory().made.size(), 5u);
    std::vector<int> widths;
    for (const Made& made : Factory().made)
        widths.push_back(made.labelWidth);
    // In view 1 the longest label has 10 characters, so 10 * 8 = 80, and the first control, with
    // "abc", already gets 80: all labels are measured before the first control is made. View 2
    // keeps 160. View 3 is on but has no label at all, which gives 0. The empty attribute of view
    // 4 counts as off, so its long label changes nothing.
    EXPECT_EQ(widths, (std::vector<int>{80, 80, 160, 0, 160}));
    // The global is put back after each view; otherwise the width of view 1 would carry over into
    // view 2 and into later parses.
    EXPECT_EQ(DefaultLabelWidth, 160);
}

TEST_F(LayoutParser, ABadViewOrControlIsLeftOutAndLoggedAndEverythingElseIsBuiltAndSelected)
{
    // View 2's own attribute is bad: it is not made. View 5 has a control the
    // factory refuses: the control is left out, its view keeps the others. The
    // tree is replaced, the later views are made and the first entry selected.
    DefaultLabelWidth = 150;
    Kr70ClearWindowLog();
    // The number of windows below the frame before any view exists, with the navigation tree
    // included; the last check compares against it.
    const std::size_t windowsBefore = Kr70FindWindows(m_frame.m_hWnd, Kr70WindowQuery{}).size();
    // The throw of the factory must not leave the parser: the entries, the views after the bad one
    // and the final selection would all be lost with it.
    ASSERT_NO_THROW(Parse(u"<L><NavigationArea><Entry label='A' assignedApplicationViewId='5'/>"
                          u"<Entry label='B' assignedApplicationViewId='1'/></NavigationArea>"
                          u"<ApplicationArea><GenericView viewId='1'><TestControl tag='x'/></GenericView>"
                          u"<GenericView viewId='2' autoSizeLables='yes'><TestControl tag='y'/></GenericView>"
                          u"<GenericView viewId='5' autoSizeLables='1'>"
                          u"<TestControl tag='a' label='ab'/><Throwing label='abcdef'/><TestControl tag='b'/>"
                          u"</GenericView><GenericView viewId='3'/></ApplicationArea></L>"));
    EXPECT_EQ(Tree(), "A(5,) B(1,)");
    EXPECT_EQ(SelectedViewId(), 5);
    EXPECT_EQ(m_controller.shown, (std::vector<LONG>{5}));
    // Views on both sides of the bad one are checked: 1 comes before it, 5 and 3 after it.
    EXPECT_NE(View(1), nullptr);
    EXPECT_EQ(View(2), nullptr);
    EXPECT_NE(View(3), nullptr);
    ASSERT_NE(View(5), nullptr);
    EXPECT_EQ(Utf8(View(5)->GetListOfControls()),
              "<ListOfControls id=\"5\"><Control tag=\"a\"/><Control tag=\"b\"/></ListOfControls>\r\n");
    Strings tags;
    std::vector<int> widths;
    for (const Made& made : Factory().made)
    {
        tags.push_back(made.tag);
        widths.push_back(made.labelWidth);
    }
    // No "y" here: the bad attribute is found before any control of view 2 is asked for, so the
    // factory is not called for it.
    EXPECT_EQ(tags, (Strings{"x", "a", "b"}));
    // "abcdef" is the widest label of view 5, 6 * 8 = 48, and it belongs to the element that
    // throws, since the measuring comes before the making. View 1 has no auto-sizing and keeps
    // 150.
    EXPECT_EQ(widths, (std::vector<int>{150, 48, 48})) << "the refused control's label still counts";
    EXPECT_EQ(DefaultLabelWidth, 150);
    const Strings log = Kr70WindowLogEntries();
    // Looks for a part of an entry only, so whatever else the log puts around the message does not
    // matter.
    auto logged = [&](const char* text) {
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& entry) { return entry.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(logged("view 2 is not made: autoSizeLables \"yes\""));
    EXPECT_TRUE(logged("view 5: a Throwing is left out: Value is out of range"));
    // The windows of what was left out are gone; the made views have theirs.
    m_controller.DestroyAllViews();
    // A window of a refused control or of view 2 that was made and then forgotten would raise this
    // number, even though no list of controls mentions it.
    EXPECT_EQ(Kr70FindWindows(m_frame.m_hWnd, Kr70WindowQuery{}).size(), windowsBefore);
}

TEST_F(LayoutParser, SizesAndPlacesOfAnyValueAreClampedToTheWindowSystemsRange)
{
    // The real factories' controls, sized and placed at the ends of what the
    // description's numbers can say (the numbers wrap to negative ones).
    Parse(u"<L><ApplicationArea><GenericView viewId='8' layoutManager='SingleColumnLayout'>"
          u"<FdtCaptionControl label='a'><OverwriteSize controlWidth='2147483647' controlHeight='2147483647'/>"
          u"</FdtCaptionControl>"
          u"<FdtStaticTextControl label='b' groupType='1'><OverwriteSize controlWidth='2147483647' "
          u"controlHeight='2147483647'/></FdtStaticTextControl>"
          u"<FdtCaptionControl label='c' groupType='1'/><FdtCaptionControl label='d'/></GenericView>"
          u"<GenericView viewId='9'>"
          u"<FdtCaptionControl label='e'><Location x='4294967295' y='2147483648'/>"
          u"<OverwriteSize controlWidth='2147483647' controlHeight='2147483647'/></FdtCaptionControl>"
          u"<FdtCaptionControl label='f'><Location x='2147483647' y='2147483647'/></FdtCaptionControl>"
          u"</GenericView></ApplicationArea></L>");
    for (const LONG viewId : {8, 9})
    {
        SCOPED_TRACE(viewId);
        ASSERT_NE(View(viewId), nullptr);
        const auto windows = Kr70FindWindows(View(viewId)->m_hWnd, Kr70WindowQuery{});
        // Without windows the loop below would check nothing and still pass.
        ASSERT_FALSE(windows.empty());
        for (HWND window : windows)
        {
            // Positions are taken relative to the parent and must fit a signed 16-bit number,
            // -32768 to 32767; a width may be 0 but not negative.
            const RECT r = Kr70GetWindowRectInParent(window);
            EXPECT_GE(r.left, -32768);
            EXPECT_LE(r.left, 32767);
            EXPECT_GE(r.top, -32768);
            EXPECT_LE(r.top, 32767);
            EXPECT_GE(r.right - r.left, 0);
            EXPECT_LE(r.right - r.left, 32767);
            EXPECT_LE(r.bottom - r.top, 32767);
        }
        const SIZE scroll = View(viewId)->GetScrollSize();
        // Adding a position to a size near the largest 32-bit number could wrap round; a negative
        // scroll size would show that.
        EXPECT_GE(scroll.cx, 0);
        EXPECT_GE(scroll.cy, 0);
    }
}

TEST_F(LayoutParser, AControlWhoseIdIsTakenIsNotKeptAndNotLeft)
{
    // The factory makes both controls, as it does not look at ids already in use; it is the view
    // that turns down the second one, and a control that is not kept must be deleted, since
    // nothing else would own it.
    Parse(u"<L><ApplicationArea><GenericView viewId='6' layoutManager='SingleColumnLayout'>"
          u"<TestControl controlId='3' tag='first'/><TestControl controlId='3' tag='second'/>"
          u"</GenericView></ApplicationArea></L>");
    ASSERT_NE(View(6), nullptr);
    EXPECT_EQ(m_journal, (Strings{"delete 3"})) << "the second control with id 3 is deleted at once";
    // The journal shows only the shared id 3; this list tells which of the two survived.
    EXPECT_EQ(Utf8(View(6)->GetListOfControls()), "<ListOfControls id=\"6\"><Control tag=\"first\"/></ListOfControls>\r\n");
}

TEST_F(LayoutParser, AButtonOfAGenericViewReceivesItsOwnClick)
{
    Parse(u"<L><ApplicationArea><GenericView viewId='7' layoutManager='SingleColumnLayout'>"
          u"<FdtButtonControl label='Zero' tag='menu_zero'/></GenericView></ApplicationArea></L>");
    ASSERT_NE(View(7), nullptr);
    const HWND view = View(7)->GetWindow();
    // The layout has no navigation entries, so no selection brings up view 7; its window is shown
    // by hand before the click.
    ShowWindow(view, SW_SHOW);
    const HWND button = Kr70FindWindowByText(view, u"Zero");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(GetParent(button), view);
    // The click goes to the button's own window; its notification reaches the parent view first
    // and has to come back to the button before the controller hears of it.
    ASSERT_TRUE(Kr70Click(button));
    Kr70PumpUntilIdle();
    // Comparing the whole list shows that one click gives exactly one command event and nothing
    // besides.
    EXPECT_EQ(m_controller.events, std::vector<int>{UIEventCommand}) << "the button, not the view, took the click";
}
