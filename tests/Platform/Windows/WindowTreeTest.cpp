// The window tree: z-order, enumeration, ids, text, geometry with its
// messages, visibility, enabling, focus, and the dump.
#include "WindowsTestSupport.h"

#include "Platform/CommCtrl.h"

#include <algorithm>
#include <limits>
#include <string>

namespace
{

using windows_test::Recorder;

// Each test runs against the recorder's shared message log, so the fixture empties that log before
// the test and destroys the test's top-level windows after it.
class WindowTreeTest : public ::testing::Test
{
protected:
    void SetUp() override { Recorder::Log().clear(); }
    void TearDown() override
    {
        // Destroying a root also destroys its descendants, so tests register roots here and leave
        // children to go with them.
        for (HWND hwnd : m_roots)
            DestroyWindow(hwnd);
    }
    // The default rectangle gives left, top, right and bottom, so the root sits at 100,50 and
    // measures 400x300. The handle goes into m_roots, which makes TearDown responsible for
    // destroying it.
    HWND Root(RECT r = {100, 50, 500, 350}, DWORD style = WS_VISIBLE, DWORD exStyle = 0)
    {
        HWND hwnd = Recorder::Create(nullptr, 0, style, r, exStyle, u"root");
        m_roots.push_back(hwnd);
        return hwnd;
    }
    std::vector<HWND> m_roots;
};

// Walks the direct children from the top of the z-order to the bottom by following sibling links.
// A parent without children gives an empty vector. Grandchildren are not visited.
std::vector<HWND> Children(HWND parent)
{
    std::vector<HWND> out;
    for (HWND c = GetWindow(parent, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
        out.push_back(c);
    return out;
}

TEST_F(WindowTreeTest, ChildrenKeepCreationOrderUntilReorderedAndEnumerateDepthFirst)
{
    HWND root = Root();
    HWND a = Recorder::Create(root, 1, WS_CHILD | WS_VISIBLE);
    HWND b = Recorder::Create(root, 2, WS_CHILD | WS_VISIBLE);
    HWND c = Recorder::Create(root, 3, WS_CHILD | WS_VISIBLE);
    HWND a1 = Recorder::Create(a, 11, WS_CHILD | WS_VISIBLE);
    EXPECT_EQ(Children(root), (std::vector<HWND>{a, b, c}));
    EXPECT_EQ(GetWindow(b, GW_HWNDFIRST), a);
    EXPECT_EQ(GetWindow(b, GW_HWNDLAST), c);
    EXPECT_EQ(GetWindow(b, GW_HWNDPREV), a);
    EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), nullptr);
    EXPECT_EQ(GetParent(a1), a);
    EXPECT_EQ(GetAncestor(a1, GA_ROOT), root);
    // IsChild accepts a descendant at any depth, but the relation is strict: a window is not its
    // own child, and an ancestor is not a child of its descendant.
    EXPECT_TRUE(IsChild(root, a1));
    EXPECT_FALSE(IsChild(a1, root));
    EXPECT_FALSE(IsChild(root, root));
    EXPECT_EQ(GetDlgItem(root, 2), b);
    EXPECT_EQ(GetDlgItem(root, 11), nullptr); // direct children only
    EXPECT_EQ(GetDlgCtrlID(a1), 11);

    std::vector<HWND> visited;
    // A callback without captures can convert to the plain function pointer the API takes, so the
    // result vector travels through the LPARAM. Returning TRUE keeps the enumeration going.
    EnumChildWindows(
        root,
        [](HWND h, LPARAM p) {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&visited));
    // a1 comes straight after its parent a and before the sibling b, which is what separates
    // depth-first order from level order.
    EXPECT_EQ(visited, (std::vector<HWND>{a, a1, b, c}));

    // Table of z-order moves and the sibling order that follows.
    struct Move
    {
        HWND window;
        // Either a sibling that the window is placed directly below, or one of the special values
        // HWND_TOP and HWND_BOTTOM.
        HWND after;
        std::vector<HWND> order;
    };
    // The rows build on each other, so their order matters. From a,b,c, moving c to the top gives
    // c,a,b and moving it to the bottom restores a,b,c; placing a below b gives b,a,c, and then c
    // below b gives b,c,a. The SetParent checks further down start from that last order.
    const std::vector<Move> moves{
        {c, HWND_TOP, {c, a, b}},
        {c, HWND_BOTTOM, {a, b, c}},
        {a, b, {b, a, c}},
        {c, b, {b, c, a}},
    };
    for (const Move& m : moves)
    {
        // SWP_NOMOVE and SWP_NOSIZE make the four zeros irrelevant, so the call changes the
        // z-order alone.
        EXPECT_TRUE(SetWindowPos(m.window, m.after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
        EXPECT_EQ(Children(root), m.order);
    }

    // SetParent moves a window to the top of its new siblings and refuses cycles.
    EXPECT_EQ(SetParent(c, a1), root);
    EXPECT_EQ(GetParent(c), a1);
    // A null result reports the refusal, and the tree stays as it was: b,c,a without the moved c
    // leaves b,a.
    EXPECT_EQ(SetParent(a, c), nullptr); // c lies inside a
    EXPECT_EQ(Children(root), (std::vector<HWND>{b, a}));

    // c now hangs below a1, which hangs below a, so destroying a takes all three and leaves b as
    // the root's one child.
    DestroyWindow(a);
    EXPECT_FALSE(IsWindow(c));
    EXPECT_EQ(Children(root), (std::vector<HWND>{b}));
}

TEST_F(WindowTreeTest, TextGoesThroughMessagesAndIsCutToTheBuffer)
{
    HWND root = Root();
    HWND edit = Recorder::Create(root, 5, WS_CHILD, {0, 0, 10, 10}, 0, u"first");
    char16_t buffer[16]{};
    // The returned length leaves out the terminator: "first" counts as 5.
    EXPECT_EQ(GetWindowTextW(edit, buffer, 16), 5);
    EXPECT_EQ(std::u16string(buffer), u"first");
    EXPECT_TRUE(SetWindowTextW(edit, u"Pressure \u00b0C"));
    EXPECT_EQ(GetWindowTextLengthW(edit), 11);
    // The buffer size includes the terminator, so a size of 4 leaves room for three characters,
    // and the result is the number copied rather than the full length of 11.
    EXPECT_EQ(GetWindowTextW(edit, buffer, 4), 3);
    EXPECT_EQ(std::u16string(buffer), u"Pre");
    EXPECT_EQ(GetDlgItemTextW(root, 5, buffer, 16), 11u);
    EXPECT_TRUE(SetDlgItemTextW(root, 5, u""));
    EXPECT_EQ(Kr70GetWindowText(edit), u"");
    // An invalid handle gives length 0 and also empties the buffer. It still held the "Pressure"
    // text from the earlier call, so a caller that ignores the result does not read stale text.
    EXPECT_EQ(GetWindowTextW(reinterpret_cast<HWND>(0x4242), buffer, 16), 0);
    EXPECT_EQ(buffer[0], 0);
    const std::vector<UINT> seen = Recorder::Messages(edit);
    // The two messages come from SetWindowTextW and SetDlgItemTextW. The text given at creation
    // does not arrive as WM_SETTEXT, or the count would be 3.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), WM_SETTEXT), 2);
    // The class name has exactly 16 characters, so with its terminator it does not fit into 16
    // units and is cut to 15.
    EXPECT_EQ(GetClassNameW(edit, buffer, 16), 16 - 1);
    EXPECT_EQ(Kr70GetClassName(edit), u"Kr70TestRecorder");
}

// Frame widths of the styles and the client rectangles that follow.
TEST_F(WindowTreeTest, ClientAreaIsTheWindowLessItsFrame)
{
    struct Case
    {
        DWORD style;
        DWORD exStyle;
        RECT client;
    };
    // Every window is 200x100 outside, and each frame part takes its width from both sides. A
    // border takes 1 per side and a client edge 2, so together they leave 200-6=194 by 94.
    // WS_CAPTION takes 3 per side plus 19 for the title bar, hence a height of 100-6-19=75. A
    // thick frame takes 3 per side, which with the client edge makes 5 and leaves 190x90.
    const std::vector<Case> cases{
        {WS_CHILD, 0, {0, 0, 200, 100}},
        {WS_CHILD | WS_BORDER, 0, {0, 0, 198, 98}},
        {WS_CHILD, WS_EX_CLIENTEDGE, {0, 0, 196, 96}},
        {WS_CHILD, WS_EX_STATICEDGE, {0, 0, 198, 98}},
        {WS_CHILD | WS_BORDER, WS_EX_CLIENTEDGE, {0, 0, 194, 94}},
        {WS_CHILD | WS_DLGFRAME, 0, {0, 0, 194, 94}},
        {WS_CHILD | WS_CAPTION, 0, {0, 0, 194, 75}},
        {WS_CHILD | WS_THICKFRAME, WS_EX_CLIENTEDGE, {0, 0, 190, 90}},
    };
    HWND root = Root({0, 0, 400, 400});
    for (const Case& c : cases)
    {
        HWND w = Recorder::Create(root, 1, c.style, {10, 20, 210, 120}, c.exStyle);
        RECT client{};
        ASSERT_TRUE(GetClientRect(w, &client));
        EXPECT_TRUE(EqualRect(&client, &c.client)) << std::hex << c.style << " " << c.exStyle << ": " << client.right
                                                   << "x" << client.bottom;
        DestroyWindow(w);
    }
}

// A child is placed relative to its parent's client origin, so every frame on the way down adds to
// the offset. The pane's window starts at 101+10=111 and its client area 2 further in, at 113; the
// leaf then lands at 113+5=118.
TEST_F(WindowTreeTest, CoordinatesMapThroughNestedClientAreas)
{
    HWND root = Root({100, 50, 500, 350}, WS_VISIBLE | WS_BORDER);    // client origin 101,51
    HWND pane = Recorder::Create(root, 1, WS_CHILD | WS_VISIBLE, {10, 20, 210, 220}, WS_EX_CLIENTEDGE); // 113,73
    HWND leaf = Recorder::Create(pane, 2, WS_CHILD | WS_VISIBLE, {5, 6, 55, 36});                     // 118,79

    RECT r{};
    GetWindowRect(leaf, &r);
    EXPECT_EQ(r.left, 118);
    EXPECT_EQ(r.top, 79);
    EXPECT_EQ(r.right, 168);
    EXPECT_EQ(r.bottom, 109);
    GetWindowRect(pane, &r);
    EXPECT_EQ(r.left, 111);
    EXPECT_EQ(r.top, 71);

    POINT p{0, 0};
    ClientToScreen(leaf, &p);
    EXPECT_EQ(p.x, 118);
    EXPECT_EQ(p.y, 79);
    // The point still holds the leaf's screen origin, so the result is the leaf's offset in the
    // root's client area: 118-101=17 and 79-51=28.
    ScreenToClient(root, &p);
    EXPECT_EQ(p.x, 17);
    EXPECT_EQ(p.y, 28);
    POINT points[2]{{0, 0}, {1, 1}};
    // The result packs the shift applied to the points, horizontal in the low word and vertical in
    // the high word. The point 1,1 thus becomes 18,29.
    const int shift = MapWindowPoints(leaf, root, points, 2);
    EXPECT_EQ(points[1].x, 18);
    EXPECT_EQ(points[1].y, 29);
    EXPECT_EQ(LOWORD(shift), 17);
    EXPECT_EQ(HIWORD(shift), 28);
    // This lookup stops at direct children and takes client coordinates. A point inside the client
    // area but outside every child yields the parent itself. WindowFromPoint below takes screen
    // coordinates and descends to the innermost window.
    EXPECT_EQ(ChildWindowFromPoint(root, POINT{15, 25}), pane);
    EXPECT_EQ(ChildWindowFromPoint(root, POINT{300, 250}), root);
    EXPECT_EQ(WindowFromPoint(POINT{120, 80}), leaf);
    EXPECT_EQ(Kr70GetWindowRectInParent(leaf).left, 5);
}

TEST_F(WindowTreeTest, MovingSendsPositionChangedThenMoveAndSizeOnlyForWhatChanged)
{
    HWND root = Root();
    HWND w = Recorder::Create(root, 1, WS_CHILD | WS_VISIBLE, {0, 0, 100, 50});
    struct Step
    {
        RECT to;
        std::vector<UINT> messages;
        LPARAM sizeParam; // of WM_SIZE when sent
    };
    // Each step starts from the rectangle the previous one left. The first changes nothing and
    // still sends WM_WINDOWPOSCHANGED. The third keeps the corner 10,5 and shrinks the window to
    // 50x40, so WM_MOVE is absent. The last asks for width -5, which becomes 0; the height stays
    // 20, and WM_SIZE reports 0x20.
    const std::vector<Step> steps{
        {{0, 0, 100, 50}, {WM_WINDOWPOSCHANGED}, 0},
        {{10, 5, 110, 55}, {WM_WINDOWPOSCHANGED, WM_MOVE}, 0},
        {{10, 5, 60, 45}, {WM_WINDOWPOSCHANGED, WM_SIZE}, MAKELPARAM(50, 40)},
        {{0, 0, 30, 20}, {WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}, MAKELPARAM(30, 20)},
        {{0, 0, -5, 20}, {WM_WINDOWPOSCHANGED, WM_SIZE}, MAKELPARAM(0, 20)},
    };
    for (const Step& s : steps)
    {
        // Without this, messages from creation or from the previous step would be counted for this
        // one.
        Recorder::Log().clear();
        ASSERT_TRUE(MoveWindow(w, s.to.left, s.to.top, s.to.right - s.to.left, s.to.bottom - s.to.top, FALSE));
        std::vector<UINT> seen = Recorder::Messages(w);
        EXPECT_EQ(seen, s.messages) << s.to.left << "," << s.to.top;
        for (const auto& m : Recorder::Log())
        {
            if (m.message == WM_SIZE)
            {
                EXPECT_EQ(m.lParam, s.sizeParam);
            }
        }
    }
    // SWP_NOMOVE and SWP_NOSIZE keep the parts they name.
    SetWindowPos(w, nullptr, 7, 8, 70, 80, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(Kr70GetWindowRectInParent(w).left, 0);
    EXPECT_EQ(Kr70GetWindowRectInParent(w).right, 70);
    SetWindowPos(w, nullptr, 7, 8, 1, 1, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(Kr70GetWindowRectInParent(w).left, 7);
    EXPECT_EQ(Kr70GetWindowRectInParent(w).bottom, 88);
}

TEST_F(WindowTreeTest, PlacesAndSizesAreClampedToTheSixteenBitCoordinateRange)
{
    HWND root = Root();
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    struct Case
    {
        int x, y, cx, cy;
        RECT expected; // in the parent's client coordinates
    };
    // Positions are held to -32768..32767 and sizes to 0..32767, each separately, so right and
    // bottom edges may lie beyond the range: 32767+32767=65534. In the third row the width -1
    // becomes 0, which puts the right edge on the left one at -32768, while the height 70000
    // becomes 32767.
    const Case cases[] = {
        {kMax, kMax, kMax, kMax, {32767, 32767, 65534, 65534}},
        {kMin + 1, kMin + 1, kMax, 10, {-32768, -32768, -1, -32758}}, // kMin itself is CW_USEDEFAULT
        {-40000, 40000, -1, 70000, {-32768, 32767, -32768, 65534}},
        {10, 20, 30, 40, {10, 20, 40, 60}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.cx) + "x" +
                     std::to_string(c.cy));
        // Creation and a later move must clamp alike, so each case goes through both paths and is
        // compared with the same rectangle.
        HWND made = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, c.x, c.y, c.cx, c.cy, root, nullptr,
                                    nullptr, nullptr);
        ASSERT_NE(made, nullptr);
        const RECT created = Kr70GetWindowRectInParent(made);
        EXPECT_EQ(std::vector<LONG>({created.left, created.top, created.right, created.bottom}),
                  std::vector<LONG>({c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}));
        HWND moved = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, root, nullptr, nullptr,
                                     nullptr);
        ASSERT_TRUE(SetWindowPos(moved, nullptr, c.x, c.y, c.cx, c.cy, SWP_NOZORDER));
        const RECT placed = Kr70GetWindowRectInParent(moved);
        EXPECT_EQ(std::vector<LONG>({placed.left, placed.top, placed.right, placed.bottom}),
                  std::vector<LONG>({c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}));
        RECT screen{};
        ASSERT_TRUE(GetWindowRect(moved, &screen));
        RECT client{};
        ASSERT_TRUE(GetClientRect(moved, &client));
        // This STATIC has no frame, so its client width equals the clamped window width.
        EXPECT_EQ(client.right, c.expected.right - c.expected.left);
        DestroyWindow(made);
        DestroyWindow(moved);
    }
}

TEST_F(WindowTreeTest, ShowingAndEnablingReportThePreviousStateAndNotifyOnChange)
{
    HWND root = Root();
    HWND w = Recorder::Create(root, 1, WS_CHILD);
    EXPECT_FALSE(IsWindowVisible(w));
    Recorder::Log().clear();
    // The result tells whether the window was visible before the call, not whether the call
    // succeeded. The second show finds it visible, returns TRUE and adds no messages.
    EXPECT_FALSE(ShowWindow(w, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_TRUE(ShowWindow(w, SW_SHOWNA));
    EXPECT_EQ(Recorder::Messages(w), (std::vector<UINT>{WM_SHOWWINDOW, WM_WINDOWPOSCHANGED}));

    ShowWindow(root, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(w)); // an ancestor is hidden
    // Hiding the root leaves the child's own WS_VISIBLE bit set, so the child shows again with its
    // parent without a call of its own.
    EXPECT_NE(GetWindowLongPtrW(w, GWL_STYLE) & WS_VISIBLE, 0);
    ShowWindow(root, SW_SHOW);

    Recorder::Log().clear();
    // The result tells whether the window was disabled before. Of the three calls the middle one
    // changes nothing and sends nothing, which leaves two WM_ENABLE messages, each carrying the
    // new state in wParam.
    EXPECT_FALSE(EnableWindow(w, FALSE));
    EXPECT_FALSE(IsWindowEnabled(w));
    EXPECT_TRUE(EnableWindow(w, FALSE));
    EXPECT_TRUE(EnableWindow(w, TRUE));
    EXPECT_EQ(Recorder::Messages(w), (std::vector<UINT>{WM_ENABLE, WM_ENABLE}));
    EXPECT_EQ(Recorder::Log()[0].wParam, static_cast<WPARAM>(FALSE));
    EXPECT_EQ(Recorder::Log()[1].wParam, static_cast<WPARAM>(TRUE));
}

TEST_F(WindowTreeTest, FocusMovesWithKillBeforeSetAndLeavesHiddenDisabledOrDestroyedWindows)
{
    HWND root = Root();
    HWND pane = Recorder::Create(root, 1, WS_CHILD | WS_VISIBLE);
    HWND a = Recorder::Create(pane, 2, WS_CHILD | WS_VISIBLE);
    HWND b = Recorder::Create(pane, 3, WS_CHILD | WS_VISIBLE);

    // Nothing had the focus yet, so there is no previous window to return.
    EXPECT_EQ(SetFocus(a), nullptr);
    Recorder::Log().clear();
    EXPECT_EQ(SetFocus(b), a);
    // The log covers all recorder windows, so a size of 2 also shows that root and pane were sent
    // nothing. It is asserted because the next lines index the log.
    ASSERT_EQ(Recorder::Log().size(), 2u);
    // Each message names the other window: the one losing the focus is told who receives it, and
    // the one receiving it is told who had it.
    EXPECT_EQ(Recorder::Log()[0], (windows_test::Seen{a, WM_KILLFOCUS, reinterpret_cast<WPARAM>(b), 0}));
    EXPECT_EQ(Recorder::Log()[1], (windows_test::Seen{b, WM_SETFOCUS, reinterpret_cast<WPARAM>(a), 0}));
    EXPECT_EQ(GetFocus(), b);
    EXPECT_EQ(GetActiveWindow(), root);
    Recorder::Log().clear();
    EXPECT_EQ(SetFocus(b), b); // no messages for the same window
    EXPECT_TRUE(Recorder::Log().empty());

    // Hiding the focus window gives the focus to its parent; disabling an ancestor clears it;
    // destroying the focus window gives it to the parent.
    ShowWindow(b, SW_HIDE);
    EXPECT_EQ(GetFocus(), pane);
    SetFocus(a);
    EnableWindow(pane, FALSE);
    EXPECT_EQ(GetFocus(), nullptr);
    // The pane must be enabled again first, since a window below a disabled ancestor cannot hold
    // the focus for the next check.
    EnableWindow(pane, TRUE);
    SetFocus(a);
    DestroyWindow(a);
    EXPECT_EQ(GetFocus(), pane);
}

TEST_F(WindowTreeTest, DumpShowsTheTreeInTheDocumentedFormat)
{
    HWND root = Recorder::Create(nullptr, 0, WS_VISIBLE, {100, 50, 500, 350}, 0, u"Main \"window\"");
    m_roots.push_back(root);
    HWND pane = Recorder::Create(root, 7, WS_CHILD | WS_VISIBLE, {0, 30, 400, 230}, WS_EX_CLIENTEDGE, u"");
    HWND a = Recorder::Create(pane, 1001, WS_CHILD | WS_VISIBLE | WS_DISABLED, {4, 4, 104, 24}, 0, u"Line1\nLine2");
    // The negative id checks that the dump prints ids as signed numbers, and the text checks that
    // a backslash is doubled.
    Recorder::Create(pane, -1, WS_CHILD, {4, 30, 54, 50}, 0, u"back\\slash");
    HWND b = Recorder::Create(root, 8, WS_CHILD | WS_VISIBLE, {0, 230, 400, 250}, 0, u"\u00c4nderung");
    (void)a;
    SetFocus(b);
    // Children are indented two spaces per level, and positions are relative to the parent's
    // client area. Quotes, newlines and backslashes are escaped, while other text is written as
    // UTF-8, so the umlaut becomes two bytes. State words follow the size.
    const std::string expected = "Kr70TestRecorder #0 \"Main \\\"window\\\"\" 100,50 400x300\n"
                                 "  Kr70TestRecorder #7 \"\" 0,30 400x200\n"
                                 "    Kr70TestRecorder #1001 \"Line1\\nLine2\" 4,4 100x20 disabled\n"
                                 "    Kr70TestRecorder #-1 \"back\\\\slash\" 4,30 50x20 hidden\n"
                                 "  Kr70TestRecorder #8 \"\xc3\x84nderung\" 0,230 400x20 focus\n";
    EXPECT_EQ(Kr70DumpWindowTree(root), expected);

    // A describer adds state words and indented lines.
    ASSERT_TRUE(Kr70SetWindowDescriber(u"Kr70TestRecorder", [](HWND hwnd, Kr70WindowDescription& d) {
        if (GetDlgCtrlID(hwnd) == 7)
        {
            d.words = {"sel=2", "checked"};
            d.lines = {"- \"Item\"", "  - \"Child\" selected"};
        }
    }));
    // The window the dump starts from has no indentation, even though it has a parent. The
    // describer's lines come before the children and are indented one level below their window.
    const std::string described = Kr70DumpWindowTree(pane);
    // Registration belongs to the class rather than to this window, so it is withdrawn before the
    // comparison and does not carry over to later dumps.
    Kr70SetWindowDescriber(u"Kr70TestRecorder", nullptr);
    EXPECT_EQ(described, "Kr70TestRecorder #7 \"\" 0,30 400x200 sel=2 checked\n"
                         "  - \"Item\"\n"
                         "    - \"Child\" selected\n"
                         "  Kr70TestRecorder #1001 \"Line1\\nLine2\" 4,4 100x20 disabled\n"
                         "  Kr70TestRecorder #-1 \"back\\\\slash\" 4,30 50x20 hidden\n");
    EXPECT_EQ(Kr70DumpWindowTree(reinterpret_cast<HWND>(0x4242)), "");
}

// A library's superclass of a control, registered under a name of its own (as the ATL shim
// names one "Kr70Wnd:<n>"): what it leaves goes to the control's procedure.
LPCWSTR Superclass(LPCWSTR control, LPCWSTR name)
{
    WNDCLASSEXW base{};
    // GetClassInfoExW expects the structure size to be filled in beforehand.
    base.cbSize = sizeof(base);
    if (!GetClassInfoExW(nullptr, control, &base))
        return nullptr;
    // The copy keeps the control's window procedure and its extra window bytes, which the
    // procedure relies on; just the name differs.
    WNDCLASSEXW wc = base;
    wc.lpszClassName = name;
    // Registering fails if the name already exists, for instance when the test is repeated in one
    // process. The lookup then finds the earlier class and the name still counts as usable. The
    // condition groups as (registered or found) ? name : nullptr.
    return RegisterClassExW(&wc) != 0 || GetClassInfoExW(nullptr, name, &base) ? name : nullptr;
}

// The dump names a window by the kind of control it is built on, whatever its class is
// registered as, so that a reader and a script tell a tree from a field; an edit field
// that takes no input says so.
TEST_F(WindowTreeTest, DumpNamesAControlByItsKindAndMarksReadOnlyFields)
{
    HWND root = Root();
    ASSERT_NE(Superclass(u"Edit", u"Kr70Wnd:test-edit"), nullptr);
    ASSERT_NE(Superclass(WC_TREEVIEWW, u"Kr70Wnd:test-tree"), nullptr);
    ASSERT_NE(Superclass(u"ComboBox", u"Kr70Wnd:test-combo"), nullptr);
    const auto create = [root](LPCWSTR className, LPCWSTR text, DWORD style, int id, int top) {
        // For a child window the menu parameter carries the control id, widened to pointer size
        // before the cast.
        return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, 0, top, 100, 20, root,
                               reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
    };
    HWND field = create(u"Kr70Wnd:test-edit", u"2.500", 0, 1, 0);
    HWND shown = create(u"Kr70Wnd:test-edit", u"0.000", ES_READONLY, 2, 20);
    HWND plain = create(u"Edit", u"plain", ES_READONLY, 3, 40);
    HWND tree = create(u"Kr70Wnd:test-tree", u"", 0, 4, 60);
    HWND combo = create(u"Kr70Wnd:test-combo", u"", CBS_DROPDOWNLIST, 5, 80);
    HWND panel = Recorder::Create(root, 6, WS_CHILD | WS_VISIBLE, {0, 100, 100, 120}, 0, u"");
    ASSERT_TRUE(field && shown && plain && tree && combo && panel);

    EXPECT_EQ(Kr70DescribeWindow(field), "Edit #1 \"2.500\" 0,0 100x20 value=\"2.500\"");
    EXPECT_EQ(Kr70DescribeWindow(shown), "Edit #2 \"0.000\" 0,20 100x20 readonly value=\"0.000\"");
    EXPECT_EQ(Kr70DescribeWindow(plain), "Edit #3 \"plain\" 0,40 100x20 readonly value=\"plain\"");
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    // The rest of the line is left open.
    EXPECT_EQ(Kr70DescribeWindow(tree).rfind("SysTreeView32 #4 ", 0), 0u) << Kr70DescribeWindow(tree);
    EXPECT_EQ(Kr70DescribeWindow(combo).rfind("ComboBox #5 ", 0), 0u) << Kr70DescribeWindow(combo);
    // A window of a class that is no control keeps its class name.
    EXPECT_EQ(Kr70DescribeWindow(panel), "Kr70TestRecorder #6 \"\" 0,100 100x20");
    const std::string dump = Kr70DumpWindowTree(root);
    // Searching the whole dump shows that no registered superclass name gets through at any level.
    EXPECT_EQ(dump.find("Kr70Wnd:"), std::string::npos) << dump;
    EXPECT_NE(dump.find("  Edit #2 \"0.000\" 0,20 100x20 readonly value=\"0.000\"\n"), std::string::npos) << dump;

    // The mark follows the field's state.
    SendMessageW(shown, EM_SETREADONLY, FALSE, 0);
    SendMessageW(field, EM_SETREADONLY, TRUE, 0);
    EXPECT_EQ(Kr70DescribeWindow(shown), "Edit #2 \"0.000\" 0,20 100x20 value=\"0.000\"");
    EXPECT_EQ(Kr70DescribeWindow(field), "Edit #1 \"2.500\" 0,0 100x20 readonly value=\"2.500\"");
}

TEST_F(WindowTreeTest, QueriesFindWindowsByClassIdTextAndParent)
{
    HWND root = Root();
    // None of these children has WS_VISIBLE, so the searches must find hidden windows too.
    HWND pane = Recorder::Create(root, 1, WS_CHILD, {0, 0, 10, 10}, 0, u"pane");
    HWND a = Recorder::Create(pane, 5, WS_CHILD, {0, 0, 10, 10}, 0, u"OK");
    HWND b = Recorder::Create(root, 5, WS_CHILD, {0, 0, 10, 10}, 0, u"Cancel");
    EXPECT_EQ(Kr70FindWindowById(root, 5), a); // depth first
    EXPECT_EQ(Kr70FindWindowByText(root, u"Cancel"), b);
    // Class names match regardless of case, and the search starts below the root: the root has the
    // same class but is not the result.
    EXPECT_EQ(Kr70FindWindowByClass(root, u"kr70testrecorder"), pane);
    Kr70WindowQuery q;
    // Setting the parent restricts the query to direct children, so a, which has the same id but
    // lies in the pane, is left out. The id is compared because anyId is false.
    q.parent = root;
    q.anyId = false;
    q.id = 5;
    EXPECT_EQ(Kr70FindWindows(root, q), std::vector<HWND>{b});
    EXPECT_EQ(Kr70FindWindowByClass(root, u"NoSuchClass"), nullptr);
    EXPECT_EQ(FindWindowExW(root, nullptr, nullptr, u"Cancel"), b);
    // The search begins after the given sibling. The pane would match the class too, but starting
    // behind it yields b.
    EXPECT_EQ(FindWindowExW(root, pane, u"Kr70TestRecorder", nullptr), b);
}

} // namespace
