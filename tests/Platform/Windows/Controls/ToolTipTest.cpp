// The tooltip control: tools by window, record sizes, replacement and
// deletion, activation, balloon style, and showing on relayed mouse moves.
#include "ControlsFixture.h"

#include <cstddef>

namespace
{

using namespace controls_test;

// The tooltip belongs to the fixture's parent, and two child windows stand by as tools. Tests
// register them with AddTool, feed mouse messages in with Relay and look at the outcome through
// State. Time moves only when a test advances the clock, so the delay can be checked exactly.
class ToolTipTest : public ControlsTest
{
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, 0x80000000 | TTS_BALLOON, 0, 0, 0, 0, parent->Handle(),
                              nullptr, nullptr, nullptr);
        ASSERT_NE(tip, nullptr);
        edit = CreateControl(WC_TREEVIEWW, 0, 1001); // any child window serves as a tool
        other = CreateControl(WC_TREEVIEWW, 0, 1002);
    }

    // TTF_IDISHWND makes uId a window handle instead of a number, so hwnd and uId together
    // identify the tool. hwnd is the parent, which is also where TTN_SHOW and TTN_POP arrive.
    BOOL AddTool(HWND window, const char16_t* text, UINT size = KR70_TOOLINFO_LEGACY_SIZE)
    {
        TOOLINFOW info{};
        info.cbSize = size;
        info.uFlags = TTF_IDISHWND;
        info.hwnd = parent->Handle();
        info.uId = reinterpret_cast<UINT_PTR>(window);
        info.lpszText = const_cast<LPWSTR>(text);
        return static_cast<BOOL>(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
    }
    // Builds the message as a message loop would have fetched it and sends it straight to the
    // tooltip, so its direct effects are visible without pumping.
    void Relay(HWND window, UINT message)
    {
        MSG msg{window, message, 0, PointParam(POINT{3, 3}), 0, {3, 3}};
        SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
    }
    // A snapshot, not a live view: tests call it again after each change.
    Kr70ToolTipState State()
    {
        Kr70ToolTipState state{};
        EXPECT_TRUE(Kr70GetToolTipState(tip, &state));
        return state;
    }

    HWND tip = nullptr;
    HWND edit = nullptr;
    HWND other = nullptr;
};

TEST_F(ToolTipTest, ToolsAreAddedByWindowReplacedAndDeleted)
{
    struct Case
    {
        UINT size;
        BOOL accepted;
    };
    // Three record sizes are accepted: the legacy one, the full one and the one that stops before
    // lpReserved. The others, including 4 bytes more than the full size, add nothing.
    for (const Case& test : {Case{KR70_TOOLINFO_LEGACY_SIZE, TRUE}, Case{sizeof(TOOLINFOW), TRUE},
                             Case{offsetof(TOOLINFOW, lpReserved), TRUE}, Case{40, FALSE},
                             Case{0, FALSE}, Case{sizeof(TOOLINFOW) + 4, FALSE}})
        EXPECT_EQ(AddTool(edit, u"text", test.size), test.accepted) << test.size;
    // The three accepted calls named the same window, so they replaced one another and left a
    // single tool.
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);

    ASSERT_TRUE(AddTool(edit, u"replaced"));
    ASSERT_TRUE(AddTool(other, u"second"));
    auto state = State();
    ASSERT_EQ(state.tools.size(), 2u);
    // The replacement keeps its place, so the tool for edit is still first and the one for other
    // comes second.
    EXPECT_EQ(state.tools[0].text, u"replaced");
    EXPECT_EQ(state.tools[0].owner, parent->Handle());
    EXPECT_TRUE(state.balloon);
    EXPECT_TRUE(state.active);

    // The answer is the previous width, and -1 means that no limit was set.
    EXPECT_EQ(SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 300), -1);
    EXPECT_EQ(SendMessageW(tip, TTM_GETMAXTIPWIDTH, 0, 0), 300);

    // Owner and id are enough to find the tool; flags and text are left out.
    TOOLINFOW info{};
    info.cbSize = KR70_TOOLINFO_LEGACY_SIZE;
    info.hwnd = parent->Handle();
    info.uId = reinterpret_cast<UINT_PTR>(edit);
    SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info)); // a second time: nothing
    state = State();
    ASSERT_EQ(state.tools.size(), 1u);
    EXPECT_EQ(state.tools[0].text, u"second");
}

// Takes one tool through delay, showing, hiding by a button press, deactivation and deletion,
// checking the parent's notifications along the way.
TEST_F(ToolTipTest, ARelayedMoveOverAToolShowsItsTextAfterTheDelayUnlessInactive)
{
    ASSERT_TRUE(AddTool(edit, u"Edit tip"));
    Relay(other, kWmMouseMove); // no tool: nothing
    Relay(edit, kWmMouseMove);
    EXPECT_FALSE(State().shown);
    // Stops one unit short of the delay, so that the single step after it proves the exact moment
    // of showing.
    clock.Advance(KR70_TOOLTIP_INITIAL_DELAY - 1);
    PumpUntilIdle();
    EXPECT_FALSE(State().shown);
    clock.Advance(1);
    PumpUntilIdle();
    auto state = State();
    EXPECT_TRUE(state.shown);
    EXPECT_EQ(state.shownText, u"Edit tip");
    EXPECT_EQ(parent->Codes(), std::vector<UINT>{TTN_SHOW});
    // The move over the window without a tool is recorded too, although it starts nothing.
    EXPECT_EQ(state.relayed.size(), 2u);

    // A button press hides it; so does deactivation, after which nothing shows.
    Relay(edit, kWmLButtonDown);
    EXPECT_FALSE(State().shown);
    EXPECT_EQ(parent->Codes(), (std::vector<UINT>{TTN_SHOW, TTN_POP}));
    SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);
    Relay(edit, kWmMouseMove);
    clock.Advance(KR70_TOOLTIP_INITIAL_DELAY);
    PumpUntilIdle();
    EXPECT_FALSE(State().shown);
    EXPECT_FALSE(State().active);

    // Deleting the shown tool hides the tip.
    SendMessageW(tip, TTM_ACTIVATE, TRUE, 0);
    // Activating again is followed by a new move, which starts a new delay.
    Relay(edit, kWmMouseMove);
    clock.Advance(KR70_TOOLTIP_INITIAL_DELAY);
    PumpUntilIdle();
    // Without a tip on screen, the check after the deletion would prove nothing, so the test stops
    // here if it is not shown.
    ASSERT_TRUE(State().shown);
    TOOLINFOW info{};
    info.cbSize = KR70_TOOLINFO_LEGACY_SIZE;
    info.hwnd = parent->Handle();
    info.uId = reinterpret_cast<UINT_PTR>(edit);
    SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_FALSE(State().shown);

    Kr70ControlDump dump;
    ASSERT_TRUE(Kr70DumpCommonControl(tip, &dump));
    EXPECT_EQ(dump.words, u"tools=0 balloon");
}

} // namespace
