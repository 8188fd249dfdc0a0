// The status bar: parts by right edge, borders, and per pane text, tip and icon.
#include "ControlsFixture.h"

#include "Platform/AtlCtrls.h"
#include "Platform/WinResource.h"

namespace
{

using namespace controls_test;

// The tests load ids 16 and 31 with MAKEINTRESOURCEW and expect the same numbers back as iconId
// and as icon=16 in the dump, so changing an id here means changing those checks.
const Kr70IconResource kIcons[] = {{16, 16, 16}, {31, 16, 16}};

// Each test gets a fresh bar plus a registered icon table, drives the bar by status bar messages
// or through the wrapper, then reads the result back through Kr70GetStatusPanes or the control
// dump.
class StatusBarTest : public ControlsTest
{
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // A failure here leaves SetUp with bar still null; googletest then skips the test body but
        // still runs TearDown.
        ASSERT_TRUE(Kr70RegisterModuleResources(Module(), Kr70ModuleResources{kIcons, {}, {}}));
        bar = CreateControl(STATUSCLASSNAMEW, SBARS_TOOLTIPS, 0xE801);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the icon table goes before the base fixture is
        // torn down.
        Kr70UnregisterModuleResources(Module());
        ControlsTest::TearDown();
    }
    // The function's own address serves as the module handle. It is non-null and stays the same
    // for the run, so registering, loading and unregistering all name one module.
    static HMODULE Module() { return reinterpret_cast<HMODULE>(&StatusBarTest::Module); }

    HWND bar = nullptr;
};

TEST_F(StatusBarTest, NinePartsWithTheirEdgesTextsTipsAndIcons)
{
    // The edges the status area computes from the borders: 120, then +gap+24
    // (140 for the third), the last to the border.
    int borders[3] = {};
    // The third value is the gap between parts, the one the edge computation below depends on.
    ASSERT_TRUE(SendMessageW(bar, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders)));
    EXPECT_EQ(borders[2], KR70_STATUSBAR_GAP);
    const int gap = borders[2];
    int edges[9] = {120};
    // With a gap of 2 the edges run 120, 120+2+24=146, 146+2+140=288, 288+2+24=314 and so on up to
    // 418. The last slot is left out because it takes no pixel value.
    for (int i = 1; i < 8; ++i)
        edges[i] = edges[i - 1] + gap + (i == 2 ? 140 : 24);
    // An edge of -1 stretches the part to the end of the bar. It must read back as -1, not as the
    // pixel it resolves to.
    edges[8] = -1;
    ASSERT_TRUE(SendMessageW(bar, SB_SETPARTS, 9, reinterpret_cast<LPARAM>(edges)));
    int read[9] = {};
    EXPECT_EQ(SendMessageW(bar, SB_GETPARTS, 9, reinterpret_cast<LPARAM>(read)), 9);
    // The numbers are written out, so a changed gap fails here even though the edges above were
    // computed from it.
    EXPECT_EQ(std::vector<int>(read, read + 9), (std::vector<int>{120, 146, 288, 314, 340, 366, 392, 418, -1}));

    HICON icon = static_cast<HICON>(LoadImageW(Module(), MAKEINTRESOURCEW(16), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(SendMessageW(bar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(u"Connected")));
    // Win32 gives this message no meaningful return value, so the tip is checked by reading it
    // back below.
    SendMessageW(bar, SB_SETTIPTEXTW, 1, reinterpret_cast<LPARAM>(u"Communication with device is in progress"));
    EXPECT_TRUE(SendMessageW(bar, SB_SETICON, 1, reinterpret_cast<LPARAM>(icon)));
    EXPECT_TRUE(SendMessageW(bar, SB_SETTEXTW, 8, reinterpret_cast<LPARAM>(u"free text")));
    // Nine parts have the indexes 0 to 8, so 9 is the first one that must be refused.
    EXPECT_FALSE(SendMessageW(bar, SB_SETTEXTW, 9, reinterpret_cast<LPARAM>(u"no such pane")));
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(bar, SB_GETICON, 1, 0)), icon);

    WCHAR text[32] = {};
    // The low word of the answer is the text length, 9 for "Connected"; the high word carries the
    // drawing style and is masked off.
    EXPECT_EQ(SendMessageW(bar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text)) & 0xFFFF, 9);
    EXPECT_EQ(std::u16string(text), u"Connected");
    // The high word of wParam is the buffer size and the low word the part. A size of 8 counts the
    // terminator, which leaves 7 characters, although the array itself could hold more.
    SendMessageW(bar, SB_GETTIPTEXTW, (8u << 16) | 1u, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::u16string(text), u"Communi"); // pane 1, a buffer of 8

    const auto panes = Kr70GetStatusPanes(bar);
    ASSERT_EQ(panes.size(), 9u);
    // iconId is the resource id the icon was loaded from, and -1 stands for a pane without an
    // icon.
    EXPECT_EQ(panes[1].iconId, 16);
    EXPECT_EQ(panes[0].iconId, -1);

    // Clearing a pane: no text, no tip, no icon.
    SendMessageW(bar, SB_SETTEXTW, 1, 0);
    // A null lParam clears the tip just as it clears the text and the icon. The parts themselves
    // stay, so index 1 is still valid in the checks that follow.
    SendMessageW(bar, SB_SETTIPTEXTW, 1, 0);
    SendMessageW(bar, SB_SETICON, 1, 0);
    EXPECT_EQ(Kr70GetStatusPanes(bar)[1].iconId, -1);
    EXPECT_TRUE(Kr70GetStatusPanes(bar)[1].tip.empty());

    // Pane 1 has just lost its icon, so pane 3 gets one to show how the dump prints a part with an
    // icon and no text.
    SendMessageW(bar, SB_SETICON, 3, reinterpret_cast<LPARAM>(icon));
    Kr70ControlDump dump;
    ASSERT_TRUE(Kr70DumpCommonControl(bar, &dump));
    EXPECT_EQ(dump.words, u"parts=9");
    ASSERT_EQ(dump.lines.size(), 9u);
    EXPECT_EQ(dump.lines[0], u"| \"Connected\" right=120");
    // The icon field appears only for a pane that has one; the lines for panes 0 and 8 end after
    // the right edge.
    EXPECT_EQ(dump.lines[3], u"| \"\" right=314 icon=16");
    EXPECT_EQ(dump.lines[8], u"| \"free text\" right=-1");
    // The test loaded the icon and frees it itself, after the dump has read the panes.
    DestroyIcon(icon);
}

// Refused requests must leave the bar as it was, and an accepted smaller count must discard the
// panes beyond it.
TEST_F(StatusBarTest, BadPartCountsAreRefusedAndFewerPartsDropTheRest)
{
    const int edges[2] = {50, -1};
    EXPECT_FALSE(SendMessageW(bar, SB_SETPARTS, 0, reinterpret_cast<LPARAM>(edges)));
    // The array holds two edges, so a count of 300 has to be turned down before the edges are
    // read. Win32 allows at most 256 parts.
    EXPECT_FALSE(SendMessageW(bar, SB_SETPARTS, 300, reinterpret_cast<LPARAM>(edges)));
    EXPECT_FALSE(SendMessageW(bar, SB_SETPARTS, 2, 0));
    // With no room for edges and a null array the message still answers the part count, which also
    // proves that the three refused calls changed nothing.
    EXPECT_EQ(SendMessageW(bar, SB_GETPARTS, 0, 0), 1); // the one part it starts with
    ASSERT_TRUE(SendMessageW(bar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges)));
    SendMessageW(bar, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(u"second"));
    // Only the first edge, 50, is used now; the pane holding "second" goes away.
    ASSERT_TRUE(SendMessageW(bar, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(edges)));
    EXPECT_EQ(Kr70GetStatusPanes(bar).size(), 1u);
    EXPECT_FALSE(SendMessageW(bar, SB_GETBORDERS, 0, 0));
}

TEST_F(StatusBarTest, HoveringAPartWithoutTextShowsItsTip)
{
    const int edges[3] = {120, 146, -1};
    ASSERT_TRUE(SendMessageW(bar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges)));
    SendMessageW(bar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(u"Connected"));
    // This tip is set on purpose, so that the case at x=40 shows a text suppressing an existing
    // tip rather than a tip that is missing.
    SendMessageW(bar, SB_SETTIPTEXTW, 0, reinterpret_cast<LPARAM>(u"not shown: the part has a text"));
    SendMessageW(bar, SB_SETTIPTEXTW, 1, reinterpret_cast<LPARAM>(u"Direct mode"));
    RECT part{};
    ASSERT_TRUE(SendMessageW(bar, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&part)));
    // A part starts one gap after the edge before it: 120 + 2 = 122.
    EXPECT_EQ(part.left, 122);
    EXPECT_EQ(part.right, 146);

    // The test creates no tooltip of its own; the bar was asked for one by SBARS_TOOLTIPS in
    // SetUp, and it is looked up by class.
    HWND tip = Kr70FindWindowByClass(bar, TOOLTIPS_CLASSW);
    ASSERT_NE(tip, nullptr);
    struct Case
    {
        POINT at;
        bool shown;
        const char16_t* text;
    };
    const Case cases[] = {
        {{130, 10}, true, u"Direct mode"}, // part 1: icon only
        {{40, 10}, false, u""},            // part 0 has a text
        {{300, 10}, false, u""},           // part 2: no tip
    };
    for (const Case& test : cases)
    {
        // Leaving the bar makes the next move a fresh entry. Adding at.x gives each case its own
        // outside point: 630, 540 and 800.
        ASSERT_TRUE(Kr70MouseMove(bar, POINT{500, 500 + test.at.x})); // off the bar first
        Kr70PumpUntilIdle();
        ASSERT_TRUE(Kr70MouseMove(bar, test.at));
        Kr70PumpUntilIdle(); // the move reaches the tooltip, whose delay starts now
        ASSERT_TRUE(Kr70AdvanceClock(KR70_TOOLTIP_INITIAL_DELAY));
        Kr70ToolTipState state{};
        ASSERT_TRUE(Kr70GetToolTipState(tip, &state));
        EXPECT_EQ(state.shown, test.shown) << test.at.x;
        // A hidden tip must report an empty text, so "Direct mode" left over from the first case
        // would fail the later ones.
        EXPECT_EQ(state.shownText, std::u16string(test.text)) << test.at.x;
    }
}

// The wrapper translates pane ids to part indexes; the checks read the window itself to see that
// each value landed on the right part.
TEST_F(StatusBarTest, TheMultiPaneWrapperAddressesPartsByPaneId)
{
    CMultiPaneStatusBarCtrl status;
    ASSERT_NE(status.Create(parent->Handle(), u"", kWsChild | kWsVisible | SBARS_TOOLTIPS, 0xE802), nullptr);
    const int ids[9] = {500, 501, 502, 503, 504, 505, 506, 507, 508};
    ASSERT_TRUE(status.SetPanes(ids, 9, false));
    EXPECT_EQ(status.GetPaneCount(), 9);
    // The index is the position of the id in the array, so 502 gives 2, and an id that was not
    // listed gives -1.
    EXPECT_EQ(status.GetPaneIndexFromID(502), 2);
    EXPECT_EQ(status.GetPaneIndexFromID(509), -1);

    HICON icon = static_cast<HICON>(LoadImageW(Module(), MAKEINTRESOURCEW(31), IMAGE_ICON, 16, 16, 0));
    EXPECT_TRUE(status.SetPaneText(508, u"info"));
    EXPECT_TRUE(status.SetPaneTipText(503, u"ValidModified"));
    EXPECT_TRUE(status.SetPaneIcon(503, icon));
    // An unknown id must fail instead of writing to some other pane.
    EXPECT_FALSE(status.SetPaneText(42, u"nowhere"));
    const auto panes = Kr70GetStatusPanes(status);
    ASSERT_EQ(panes.size(), 9u);
    EXPECT_EQ(panes[8].text, u"info");
    EXPECT_EQ(panes[8].right, -1);
    EXPECT_EQ(panes[3].tip, u"ValidModified");
    EXPECT_EQ(panes[3].iconId, 31);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(panes[static_cast<std::size_t>(i)].text.empty() || i == 8);
    // The window goes first, so no pane still holds the icon when it is destroyed.
    status.DestroyWindow();
    DestroyIcon(icon);
}

} // namespace
