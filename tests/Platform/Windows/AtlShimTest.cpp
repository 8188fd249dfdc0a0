// The window framework shims: chained and alternate message maps, command and
// notification handlers, superclassing, subclassing, reflection, and the
// splitter window.
#include "WindowsTestSupport.h"

#include "Platform/AtlCtl.h"
#include "Platform/AtlSplit.h"
#include "Platform/AtlWin.h"

namespace
{

using windows_test::Recorder;

// A bare message map without a window, to be chained into one. The main map answers WM_APP with
// 100 and alternate map 1 answers WM_APP + 1 with 101, so a result tells which map was reached.
class SharedHandlers : public CMessageMap
{
public:
    BEGIN_MSG_MAP(SharedHandlers)
        MESSAGE_HANDLER(WM_APP, OnBase)
    ALT_MSG_MAP(1)
        MESSAGE_HANDLER(WM_APP + 1, OnAlternate)
    END_MSG_MAP()

    LRESULT OnBase(UINT, WPARAM, LPARAM, BOOL&) { return 100; }
    LRESULT OnAlternate(UINT, WPARAM, LPARAM, BOOL&) { return 101; }
};

// Entries are tried from top to bottom: the window's own handlers, then map 1 of the shared
// member, then its main map. What none of them takes goes to DefWindowProcW.
class ChainedWindow : public CWindowImpl<ChainedWindow>
{
public:
    SharedHandlers shared;
    // Set by the test before each message; decides whether OnMaybe keeps WM_APP.
    bool passOn = false;

    BEGIN_MSG_MAP(ChainedWindow)
        MESSAGE_HANDLER(WM_APP + 2, OnOwn)
        MESSAGE_HANDLER(WM_APP, OnMaybe)
        CHAIN_MSG_MAP_ALT_MEMBER(shared, 1)
        CHAIN_MSG_MAP_MEMBER(shared)
    END_MSG_MAP()

    LRESULT OnOwn(UINT, WPARAM, LPARAM, BOOL&) { return 102; }
    // Passes WM_APP on to the chained map when asked.
    LRESULT OnMaybe(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        // FALSE makes the map carry on with its next entries, and the 1 returned below is then
        // dropped. WM_APP finds nothing in alternate map 1 and ends in the shared main map, which
        // gives 100.
        bHandled = passOn ? FALSE : TRUE;
        return 1;
    }
    void OnFinalMessage(HWND) override {}
};

TEST(AtlShimTest, MapsChainToMembersAndAlternateMapsInOrder)
{
    ChainedWindow window;
    ASSERT_NE(window.Create(nullptr), nullptr);
    struct Case
    {
        UINT message;
        bool passOn;
        LRESULT result;
    };
    // Each result names who answered: 102 the window's own handler, 1 OnMaybe keeping the message,
    // 100 the shared main map, 101 the alternate map.
    const std::vector<Case> cases{
        {WM_APP + 2, false, 102}, {WM_APP, false, 1}, {WM_APP, true, 100}, {WM_APP + 1, false, 101},
        {WM_APP + 3, false, 0}, // nobody: DefWindowProcW
    };
    for (const Case& c : cases)
    {
        window.passOn = c.passOn;
        EXPECT_EQ(window.SendMessage(c.message), c.result) << c.message;
    }
    window.DestroyWindow();
}

// A superclass of the recording class: what its map leaves reaches the recorder's procedure.
class SuperRecorder : public CWindowImpl<SuperRecorder>
{
public:
    DECLARE_WND_SUPERCLASS(u"Kr70TestSuperRecorder", u"Kr70TestRecorder")
    BEGIN_MSG_MAP(SuperRecorder)
        MESSAGE_HANDLER(WM_APP, OnApp)
    END_MSG_MAP()
    LRESULT OnApp(UINT, WPARAM, LPARAM, BOOL&) { return 7; }
};

// A subclass of an existing window.
class Hijacker : public CWindowImpl<Hijacker>
{
public:
    // Set once the final message has come, that is, when the window is destroyed while this object
    // is bound to it.
    bool finished = false;
    BEGIN_MSG_MAP(Hijacker)
        MESSAGE_HANDLER(WM_APP, OnApp)
    END_MSG_MAP()
    LRESULT OnApp(UINT, WPARAM, LPARAM, BOOL&) { return 9; }
    void OnFinalMessage(HWND) override { finished = true; }
};

TEST(AtlShimTest, SuperclassAndSubclassPassWhatTheyLeaveToTheOriginalProcedure)
{
    // The returned name is not used. The recorder's class has to be registered before
    // SuperRecorder can build on it by name.
    Recorder::ClassName();
    Recorder::Log().clear();
    SuperRecorder super;
    HWND hwnd = super.Create(nullptr, nullptr, u"super");
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(Kr70GetClassName(hwnd), u"Kr70TestSuperRecorder");
    EXPECT_EQ(super.SendMessage(WM_APP), 7);
    super.SendMessage(WM_APP + 1);
    // WM_APP is missing because SuperRecorder's map answered it with 7. The creation messages and
    // WM_APP + 1 have no entry there and went through to the recorder.
    EXPECT_EQ(Recorder::Messages(hwnd), (std::vector<UINT>{WM_CREATE, WM_SIZE, WM_MOVE, WM_APP + 1}));
    super.DestroyWindow();

    Recorder::Log().clear();
    HWND plain = Recorder::Create(nullptr, 0, 0);
    Hijacker hijacker;
    ASSERT_TRUE(hijacker.SubclassWindow(plain));
    EXPECT_FALSE(Hijacker().SubclassWindow(plain)); // bound already
    EXPECT_EQ(SendMessageW(plain, WM_APP, 0, 0), 9);
    SendMessageW(plain, WM_APP + 1, 0, 0);
    // Returns the window it lets go of, which lives on with its former procedure.
    EXPECT_EQ(hijacker.UnsubclassWindow(), plain);
    EXPECT_EQ(SendMessageW(plain, WM_APP, 0, 0), 0); // the recorder again
    // WM_APP was sent twice but is listed once: the first was answered by the hijacker with 9, the
    // second came after the unsubclassing and reached the recorder.
    EXPECT_EQ(Recorder::Messages(plain), (std::vector<UINT>{WM_CREATE, WM_SIZE, WM_MOVE, WM_APP + 1, WM_APP}));

    // Destroying a subclassed window ends the object's binding and gives the window its procedure back.
    ASSERT_TRUE(hijacker.SubclassWindow(plain));
    DestroyWindow(plain);
    // The object is told of the end and loses its handle, while the recorder still gets
    // WM_NCDESTROY as its last message.
    EXPECT_TRUE(hijacker.finished);
    EXPECT_EQ(hijacker.m_hWnd, nullptr);
    EXPECT_EQ(Recorder::Messages(plain).back(), WM_NCDESTROY);
}

// Notification codes are often negative numbers held in the unsigned code field of NMHDR. The cast
// wraps -402 to 4294966894, the form in which the map compares it.
constexpr UINT kPicked = static_cast<UINT>(-402);

// Reflection stands ahead of the command handler, so OnCommand sees only commands that were not
// handed back to a control.
class ReflectingParent : public CWindowImpl<ReflectingParent>
{
public:
    std::vector<std::string> seen;
    BEGIN_MSG_MAP(ReflectingParent)
        REFLECT_NOTIFICATIONS()
        MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    END_MSG_MAP()
    LRESULT OnCommand(UINT, WPARAM wParam, LPARAM, BOOL&)
    {
        seen.push_back("parent command " + std::to_string(LOWORD(wParam)));
        return 5;
    }
};

// Takes one notification code and one command code. The default reflection entry must stay last:
// it answers the reflected messages that the handlers above leave, and placed earlier it would
// keep them from their handlers.
class ReflectedChild : public CWindowImpl<ReflectedChild>
{
public:
    std::vector<std::string> seen;
    BEGIN_MSG_MAP(ReflectedChild)
        REFLECTED_NOTIFY_CODE_HANDLER(kPicked, OnPicked)
        REFLECTED_COMMAND_CODE_HANDLER(BN_CLICKED, OnClicked)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()
    LRESULT OnPicked(int id, LPNMHDR header, BOOL&)
    {
        // Records the id twice from separate sources: the one handed over by the map and the one
        // in the header.
        seen.push_back("picked " + std::to_string(id) + " " + std::to_string(header->idFrom));
        return 33;
    }
    LRESULT OnClicked(WORD, WORD id, HWND, BOOL&)
    {
        seen.push_back("clicked " + std::to_string(id));
        return 44;
    }
};

TEST(AtlShimTest, ParentReflectsNotificationsToTheChildAndUnhandledOnesGetDefaultHandling)
{
    ReflectingParent parent;
    ASSERT_NE(parent.Create(nullptr, RECT{0, 0, 100, 100}), nullptr);
    ReflectedChild child;
    // For a child window the menu argument carries the control id, here 12, which the messages
    // below use.
    ASSERT_NE(child.Create(parent, RECT{0, 0, 10, 10}, nullptr, WS_CHILD | WS_VISIBLE, 0,
                           reinterpret_cast<HMENU>(static_cast<LONG_PTR>(12))),
              nullptr);

    // The parent finds the window to reflect to by the handle in the header, so the first field
    // has to be the child.
    NMHDR header{child, 12, kPicked};
    // The results 33 and 44 come from the child's handlers and travel back through the parent as
    // its own answer.
    EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 12, reinterpret_cast<LPARAM>(&header)), 33);
    EXPECT_EQ(parent.SendMessage(WM_COMMAND, MAKEWPARAM(12, BN_CLICKED), reinterpret_cast<LPARAM>(child.m_hWnd)), 44);
    // Another code reaches the child as OCM_COMMAND and its default handling (0).
    EXPECT_EQ(parent.SendMessage(WM_COMMAND, MAKEWPARAM(12, 0x300), reinterpret_cast<LPARAM>(child.m_hWnd)), 0);
    // A command without a control (a menu) is the parent's own.
    EXPECT_EQ(parent.SendMessage(WM_COMMAND, MAKEWPARAM(40, 0), 0), 5);
    // The reflected number is the original plus 0x2000.
    EXPECT_EQ(child.SendMessage(OCM_NOTIFY, 12, reinterpret_cast<LPARAM>(&header)), 33);
    // Two reflected messages and the one sent directly as OCM_NOTIFY. The command with code 0x300
    // left no entry because no handler matched it.
    EXPECT_EQ(child.seen, (std::vector<std::string>{"picked 12 12", "clicked 12", "picked 12 12"}));
    // Only the menu command is here, so the reflected commands never reached OnCommand.
    EXPECT_EQ(parent.seen, std::vector<std::string>{"parent command 40"});
    parent.DestroyWindow();
    // Destroying the parent destroys the child window too, and that clears the handle in the
    // child's object.
    EXPECT_EQ(child.m_hWnd, nullptr);
}

// The second template argument makes the bar vertical, with the panes side by side. CS_DBLCLKS is
// needed because a window receives double-click messages only if its class has that style.
class TestSplitter : public CSplitterWindowImpl<TestSplitter, true>
{
public:
    DECLARE_WND_CLASS_EX(u"Kr70TestSplitter", CS_DBLCLKS, 0)
};

class SplitterTest : public ::testing::Test
{
protected:
    // The splitter is 404 wide and its bar 4, which leaves 400 for the panes and puts the middle
    // at 200. The panes are children of the splitter, so it has to exist before them and they
    // before SetSplitterPanes.
    void SetUp() override
    {
        m_root = Recorder::Create(nullptr, 0, WS_VISIBLE, {0, 0, 600, 400});
        ASSERT_NE(m_splitter.Create(m_root, RECT{0, 0, 404, 300}), nullptr);
        m_left = Recorder::Create(m_splitter, 1, WS_CHILD | WS_VISIBLE);
        m_right = Recorder::Create(m_splitter, 2, WS_CHILD | WS_VISIBLE);
        m_splitter.SetSplitterPanes(m_left, m_right);
    }
    // The root owns the whole tree, so destroying it also ends the splitter and both panes.
    void TearDown() override { DestroyWindow(m_root); }
    RECT Pane(HWND hwnd) const { return Kr70GetWindowRectInParent(hwnd); }

    HWND m_root = nullptr;
    TestSplitter m_splitter;
    HWND m_left = nullptr;
    HWND m_right = nullptr;
};

TEST_F(SplitterTest, PositionPlacesBothPanesAndMinusOneIsTheMiddle)
{
    // SetUp gave no style to Create, so these bits come from the class's defaults.
    EXPECT_EQ(m_splitter.GetStyle() & (WS_CHILD | WS_VISIBLE), static_cast<DWORD>(WS_CHILD | WS_VISIBLE));
    // The position asked for, the one the splitter settles on, and the pane rectangles that follow
    // from it.
    struct Case
    {
        int position;
        int expected;
        RECT left;
        RECT right;
    };
    // The right pane starts 4 after the left one ends. -1 gives (404 - 4) / 2 = 200. 5000 is cut
    // to 400, where the right pane begins at 404 and has no width left.
    const std::vector<Case> cases{
        {-1, 200, {0, 0, 200, 300}, {204, 0, 404, 300}},
        {100, 100, {0, 0, 100, 300}, {104, 0, 404, 300}},
        {0, 0, {0, 0, 0, 300}, {4, 0, 404, 300}},
        {5000, 400, {0, 0, 400, 300}, {404, 0, 404, 300}},
    };
    for (const Case& c : cases)
    {
        m_splitter.SetSplitterPos(c.position);
        EXPECT_EQ(m_splitter.GetSplitterPos(), c.expected);
        const RECT left = Pane(m_left);
        const RECT right = Pane(m_right);
        EXPECT_TRUE(EqualRect(&left, &c.left)) << c.position;
        EXPECT_TRUE(EqualRect(&right, &c.right)) << c.position;
    }
    // Resizing keeps the bar's share (proportional by default).
    m_splitter.SetSplitterPos(100);
    // The bar stood at 100 of 400, a quarter. The new width leaves 804 - 4 = 800 for the panes,
    // and a quarter of that is 200.
    m_splitter.MoveWindow(0, 0, 804, 300);
    EXPECT_EQ(m_splitter.GetSplitterPos(), 200);
    EXPECT_EQ(Pane(m_right).right, 804);
}

TEST_F(SplitterTest, SinglePaneModeFillsTheSplitterAndHidesTheOtherPane)
{
    m_splitter.SetSplitterPos(-1);
    ASSERT_TRUE(m_splitter.SetSinglePaneMode(SPLIT_PANE_RIGHT));
    EXPECT_EQ(m_splitter.GetSinglePaneMode(), SPLIT_PANE_RIGHT);
    EXPECT_FALSE(IsWindowVisible(m_left));
    const RECT full{0, 0, 404, 300};
    RECT right = Pane(m_right);
    EXPECT_TRUE(EqualRect(&right, &full));
    // The bar's position is kept while one pane is shown, which is why the right pane is back at
    // 204 once the mode ends.
    EXPECT_NE(Kr70DescribeWindow(m_splitter).find("pos=200 pane=1"), std::string::npos);

    ASSERT_TRUE(m_splitter.SetSinglePaneMode(SPLIT_PANE_NONE));
    EXPECT_TRUE(IsWindowVisible(m_left));
    right = Pane(m_right);
    EXPECT_EQ(right.left, 204);
    // With both panes shown again the description has no pane entry.
    EXPECT_EQ(Kr70DescribeWindow(m_splitter), "Kr70TestSplitter #0 \"\" 0,0 404x300 pos=200");
    // 2 names neither a pane nor the mode without a single pane, so it is refused.
    EXPECT_FALSE(m_splitter.SetSinglePaneMode(2));
}

TEST_F(SplitterTest, DraggingWithoutFullDragMovesThePanesOnReleaseAndDoubleClickCentres)
{
    m_splitter.SetSplitterPos(100);
    m_splitter.m_bFullDrag = false;
    // The bar covers 100 to 103, so this presses 1 to the right of its edge. That offset is kept
    // through the drag: releasing at 251 puts the bar at 250.
    ASSERT_TRUE(Kr70MouseDown(m_splitter, POINT{101, 50}));
    ASSERT_TRUE(Kr70MouseMove(m_splitter, POINT{251, 50}));
    Kr70PumpUntilIdle();
    // While the button is down the splitter holds the mouse capture; the release further down
    // gives it up.
    EXPECT_EQ(GetCapture(), m_splitter.m_hWnd);
    EXPECT_EQ(m_splitter.GetSplitterPos(), 100); // only the tracked position moved
    EXPECT_EQ(Pane(m_left).right, 100);
    ASSERT_TRUE(Kr70MouseUp(m_splitter, POINT{251, 50}));
    Kr70PumpUntilIdle();
    EXPECT_EQ(m_splitter.GetSplitterPos(), 250);
    EXPECT_EQ(Pane(m_left).right, 250);
    EXPECT_EQ(GetCapture(), nullptr);

    // With full drag the panes follow the mouse.
    m_splitter.m_bFullDrag = true;
    Kr70MouseDown(m_splitter, POINT{252, 10});
    // The press at 252 was 2 into the bar at 250, so 152 gives 150. The panes are checked before
    // the button is released.
    Kr70MouseMove(m_splitter, POINT{152, 10});
    Kr70PumpUntilIdle();
    EXPECT_EQ(Pane(m_left).right, 150);
    Kr70MouseUp(m_splitter, POINT{152, 10});

    // A press outside the bar does not drag; a double click centres the bar.
    Kr70MouseDown(m_splitter, POINT{10, 10});
    Kr70MouseMove(m_splitter, POINT{300, 10});
    Kr70PumpUntilIdle();
    // Still where the full drag left it, although the mouse moved with the button down.
    EXPECT_EQ(m_splitter.GetSplitterPos(), 150);
    Kr70MouseUp(m_splitter, POINT{300, 10});
    Kr70DoubleClick(m_splitter);
    Kr70PumpUntilIdle();
    EXPECT_EQ(m_splitter.GetSplitterPos(), 200);
}

// Its own map has no handlers and passes everything to the base class, which makes the window from
// the dialog template that IDD names.
class CompositeControl : public CComCompositeControl<CompositeControl>
{
public:
    enum
    {
        // Must match the id under which the test registers its template.
        IDD = 4600
    };
    BEGIN_MSG_MAP(CompositeControl)
        CHAIN_MSG_MAP(CComCompositeControl<CompositeControl>)
    END_MSG_MAP()
};

TEST(CompositeControlTest, ItsWindowIsAControlParentDialogPlacedInTheContainer)
{
    Recorder::ClassName();
    DLGTEMPLATEW t;
    t.style = WS_CHILD | DS_SETFONT;
    t.exStyle = WS_EX_CONTROLPARENT;
    t.cx = 443;
    t.cy = 320;
    t.fontName = u"MS Sans Serif";
    t.pointSize = 8;
    // The template has to be in place before CreateControlWindow, which looks it up by IDD.
    ASSERT_TRUE(Kr70AddDialogTemplate(CompositeControl::GetResourceInstance(), MAKEINTRESOURCEW(4600), &t));
    HWND container = Recorder::Create(nullptr, 0, WS_VISIBLE, {0, 0, 800, 600});
    CompositeControl control;
    HWND hwnd = control.CreateControlWindow(container, RECT{10, 10, 674, 530});
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(GetParent(hwnd), container);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_NE(control.GetExStyle() & WS_EX_CONTROLPARENT, 0u);
    RECT client{};
    control.GetClientRect(&client);
    // The size comes from the rectangle passed in, 674 - 10 = 664 by 530 - 10 = 520, and not from
    // the template's 443 by 320. The style has no border, so the client area is the whole window.
    EXPECT_EQ(client.right, 664);
    EXPECT_EQ(client.bottom, 520);
    // The control's window goes with its container, and its object has to have dropped the handle
    // by then.
    DestroyWindow(container);
    EXPECT_EQ(control.m_hWnd, nullptr);
}

} // namespace
