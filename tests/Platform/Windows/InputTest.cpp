// Input through the queue: the driver, TranslateMessage, key state, message
// position, capture, refused input; WH_GETMESSAGE hooks; the paint cycle;
// context help; exceptions stopped at the window-procedure boundary.
#include "WindowsTestSupport.h"

#include <algorithm>
#include <stdexcept>

namespace
{

using windows_test::Recorder;
using windows_test::Seen;

// Builds a root window with two children, whose window procedure writes the messages it gets to
// one shared log, and lets each test drive them. A test sets the focus or capture, injects input
// with the Kr70 driver calls, pumps the queue until it is idle and then reads the log. Injected
// input has no effect on the windows until the pump takes it, so checks made before pumping see
// the old state. Tests that replace a window procedure put the recorder back before the fixture
// destroys the tree.
class InputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Recorder::Log().clear();
        m_root = Recorder::Create(nullptr, 0, WS_VISIBLE, {200, 100, 600, 400});
        // This child has WS_TABSTOP and its sibling has not; the click test relies on that
        // difference.
        m_a = Recorder::Create(m_root, 1, WS_CHILD | WS_VISIBLE | WS_TABSTOP, {10, 10, 110, 40});
        m_b = Recorder::Create(m_root, 2, WS_CHILD | WS_VISIBLE, {10, 50, 110, 80});
        // Creating visible windows leaves messages and paints behind. They are pumped and the log
        // is cleared, so that a test finds just what it caused.
        Kr70PumpUntilIdle();
        Recorder::Log().clear();
    }
    // Destroying the root destroys its children too.
    void TearDown() override { DestroyWindow(m_root); }

    // Picks from the log the entries for one window and the given messages, in the order they
    // arrived. Tests use it to leave out unrelated messages such as focus changes.
    std::vector<Seen> Of(HWND hwnd, std::initializer_list<UINT> messages)
    {
        std::vector<Seen> out;
        for (const Seen& s : Recorder::Log())
        {
            if (s.hwnd == hwnd && std::find(messages.begin(), messages.end(), s.message) != messages.end())
                out.push_back(s);
        }
        return out;
    }

    HWND m_root = nullptr;
    HWND m_a = nullptr;
    HWND m_b = nullptr;
};

TEST_F(InputTest, TypedTextArrivesAsKeysAndCharactersInOrder)
{
    // Keys go to the window with the focus, so it has to be set before typing.
    SetFocus(m_a);
    ASSERT_TRUE(Kr70TypeText(u"aB3 \u00e9\r"));
    Kr70PumpUntilIdle();
    std::u16string chars;
    for (const Seen& s : Of(m_a, {WM_CHAR}))
        chars += static_cast<char16_t>(s.wParam);
    EXPECT_EQ(chars, u"aB3 \u00e9\r");
    // Each character comes right after its key down.
    const auto keys = Of(m_a, {WM_KEYDOWN, WM_KEYUP, WM_CHAR});
    // Key messages carry the virtual key, which is 'A' for both cases of the letter; the character
    // message tells them apart. For the capital B, Shift goes down first and gives no character of
    // its own.
    const std::vector<std::pair<UINT, WPARAM>> firstKeys{{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'},
                                                         {WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'B'}, {WM_CHAR, 'B'}};
    // The list is a prefix of what arrives, so more messages may follow; the full text is checked
    // above.
    ASSERT_GE(keys.size(), firstKeys.size());
    for (std::size_t i = 0; i < firstKeys.size(); ++i)
    {
        EXPECT_EQ(keys[i].message, firstKeys[i].first) << i;
        EXPECT_EQ(keys[i].wParam, firstKeys[i].second) << i;
    }
}

TEST_F(InputTest, TranslateMessageMapsKeysWithShiftAndCtrl)
{
    struct Case
    {
        int key;
        bool shift;
        bool ctrl;
        WPARAM character; // 0: none
    };
    // Ctrl with a letter gives its place in the alphabet, so Ctrl+C is 3. Arrows, function keys
    // and Shift alone give no character.
    const std::vector<Case> cases{
        {'Q', false, false, 'q'}, {'Q', true, false, 'Q'}, {'C', false, true, 3},   {'7', false, false, '7'},
        {VK_SPACE, false, false, ' '}, {VK_RETURN, false, false, '\r'}, {VK_TAB, false, false, '\t'},
        {VK_BACK, false, false, 8},  {VK_ESCAPE, false, false, 27},   {VK_LEFT, false, false, 0},
        {VK_F1, false, false, 0},    {VK_SHIFT, false, false, 0},
    };
    SetFocus(m_a);
    for (const Case& c : cases)
    {
        // Without this the characters of earlier cases would be counted again.
        Recorder::Log().clear();
        ASSERT_TRUE(Kr70PressKey(c.key, c.shift, c.ctrl));
        Kr70PumpUntilIdle();
        const auto chars = Of(m_a, {WM_CHAR});
        if (c.character == 0)
        {
            EXPECT_TRUE(chars.empty()) << c.key;
        }
        else
        {
            ASSERT_EQ(chars.size(), 1u) << c.key;
            EXPECT_EQ(chars[0].wParam, c.character) << c.key;
        }
    }
}

TEST_F(InputTest, KeyStateAndMessagePositionFollowTheMessagesTaken)
{
    SetFocus(m_a);
    Kr70KeyDown(VK_SHIFT);
    Kr70KeyDown(VK_CONTROL);
    // A key that is down makes GetKeyState negative. The state changes when the key message is
    // taken from the queue, not when the key is injected.
    EXPECT_GE(GetKeyState(VK_SHIFT), 0); // nothing taken yet
    Kr70PumpUntilIdle();
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    Kr70KeyUp(VK_SHIFT);
    Kr70KeyUp(VK_CONTROL);
    Kr70PumpUntilIdle();
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);

    // A right click at a client point: the cursor and GetMessagePos in screen coordinates.
    ASSERT_TRUE(Kr70ClickAt(m_b, POINT{5, 6}, Kr70MouseButton::Right));
    Kr70PumpUntilIdle();
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 200 + 10 + 5);
    EXPECT_EQ(cursor.y, 100 + 50 + 6);
    // The same point as the cursor, packed in one value: 200 + 10 + 5 = 215 and 100 + 50 + 6 =
    // 156.
    EXPECT_EQ(LOWORD(GetMessagePos()), 215);
    EXPECT_EQ(HIWORD(GetMessagePos()), 156);
    const auto clicks = Of(m_b, {WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_RBUTTONUP});
    // A click is a move, a press and a release, so index 1 is the press.
    ASSERT_EQ(clicks.size(), 3u);
    EXPECT_EQ(clicks[1].message, WM_RBUTTONDOWN);
    EXPECT_EQ(clicks[1].wParam, MK_RBUTTON);
    EXPECT_EQ(clicks[1].lParam, MAKELPARAM(5, 6));
}

TEST_F(InputTest, ClickFocusesATabStopAndCaptureRoutesTheMouse)
{
    // The focus starts on the other child, so that the click has a change to make.
    SetFocus(m_b);
    ASSERT_TRUE(Kr70Click(m_a));
    Kr70PumpUntilIdle();
    EXPECT_EQ(GetFocus(), m_a); // a tab stop takes the focus when clicked
    ASSERT_TRUE(Kr70Click(m_b));
    Kr70PumpUntilIdle();
    EXPECT_EQ(GetFocus(), m_a); // m_b is no tab stop

    EXPECT_EQ(SetCapture(m_a), nullptr);
    Recorder::Log().clear();
    ASSERT_TRUE(Kr70ClickAt(m_b, POINT{1, 1}));
    Kr70PumpUntilIdle();
    EXPECT_TRUE(Of(m_b, {WM_LBUTTONDOWN}).empty());
    const auto down = Of(m_a, {WM_LBUTTONDOWN});
    ASSERT_EQ(down.size(), 1u);
    // The point (1, 1) of m_b is (11, 51) in the root. Less m_a's corner (10, 10), that is (1,
    // 41).
    EXPECT_EQ(down[0].lParam, MAKELPARAM(1, 41)); // in m_a's client coordinates
    EXPECT_EQ(GetCapture(), m_a);
    EXPECT_TRUE(ReleaseCapture());
    // WM_CAPTURECHANGED is sent during ReleaseCapture, so it is in the log without pumping.
    EXPECT_EQ(Of(m_a, {WM_CAPTURECHANGED}).size(), 1u);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(InputTest, HiddenOrDisabledWindowsTakeNoInput)
{
    const std::size_t logged = Kr70WindowLogCount();
    // The child itself stays enabled; disabling its parent is enough to have the click refused.
    EnableWindow(m_root, FALSE);
    EXPECT_FALSE(Kr70Click(m_a)); // inside a disabled window
    EnableWindow(m_root, TRUE);
    ShowWindow(m_b, SW_HIDE);
    EXPECT_FALSE(Kr70Click(m_b));
    SetFocus(nullptr);
    EXPECT_FALSE(Kr70KeyDown(VK_TAB)); // no focus
    Kr70PumpUntilIdle();
    EXPECT_TRUE(Of(m_a, {WM_LBUTTONDOWN, WM_KEYDOWN}).empty());
    // Each of the three refused inputs adds one entry to the window log.
    EXPECT_EQ(Kr70WindowLogCount(), logged + 3);
}

// Hook procedures are plain functions with no user data, so their handles and the list of calls
// live in thread-local storage. The accessors return references, which lets the test store the
// handles that the procedures pass to CallNextHookEx.
struct HookLog
{
    static std::vector<std::string>& Entries()
    {
        thread_local std::vector<std::string> entries;
        return entries;
    }
    static HHOOK& First()
    {
        thread_local HHOOK hook = nullptr;
        return hook;
    }
    static HHOOK& Second()
    {
        thread_local HHOOK hook = nullptr;
        return hook;
    }
    // Records, and empties key-down messages of F2.
    static LRESULT CALLBACK FirstProc(int code, WPARAM wParam, LPARAM lParam)
    {
        // This is the message the caller of GetMessage or PeekMessage will receive, so writing to
        // it changes what gets dispatched.
        auto* msg = reinterpret_cast<MSG*>(lParam);
        Entries().push_back("first " + std::to_string(msg->message) + (wParam == PM_REMOVE ? " remove" : " peek"));
        if (code >= 0 && msg->message == WM_KEYDOWN && msg->wParam == 0x71)
            *msg = MSG{};
        return CallNextHookEx(First(), code, wParam, lParam);
    }
    // Records and rewrites WM_KEYDOWN of F3 into F4.
    static LRESULT CALLBACK SecondProc(int code, WPARAM wParam, LPARAM lParam)
    {
        auto* msg = reinterpret_cast<MSG*>(lParam);
        // Recorded before the rewrite, and before the older hook gets its turn through
        // CallNextHookEx.
        Entries().push_back("second " + std::to_string(msg->message));
        if (msg->message == WM_KEYDOWN && msg->wParam == 0x72)
            msg->wParam = 0x73;
        return CallNextHookEx(Second(), code, wParam, lParam);
    }
};

TEST_F(InputTest, GetMessageHooksRunNewestFirstAndMayChangeOrEmptyTheMessage)
{
    HookLog::Entries().clear();
    HookLog::First() = SetWindowsHookExW(WH_GETMESSAGE, &HookLog::FirstProc, nullptr, GetWindowThreadProcessId(m_root, nullptr));
    HookLog::Second() = SetWindowsHookExW(WH_GETMESSAGE, &HookLog::SecondProc, nullptr, 0);
    ASSERT_NE(HookLog::First(), nullptr);
    ASSERT_NE(HookLog::Second(), nullptr);
    EXPECT_EQ(SetWindowsHookExW(2 /* another kind */, &HookLog::FirstProc, nullptr, 0), nullptr);

    SetFocus(m_a);
    Kr70KeyDown(0x71); // emptied by the first hook
    Kr70KeyDown(0x72); // rewritten by the second hook
    MSG peeked{};
    // Peeking runs both hooks but leaves the key in the queue. The first hook empties the peeked
    // copy, not the queued message, so the hooks see the same key again when the pump removes it.
    ASSERT_TRUE(PeekMessageW(&peeked, nullptr, 0, 0, PM_NOREMOVE));
    Kr70PumpUntilIdle();
    // WM_KEYDOWN is 256. The first pair of calls is the peek, the second pair the removal of that
    // same key, and the third pair the removal of the second key.
    EXPECT_EQ(HookLog::Entries(),
              (std::vector<std::string>{"second 256", "first 256 peek", "second 256", "first 256 remove",
                                        "second 256", "first 256 remove"}));
    const auto keys = Of(m_a, {WM_KEYDOWN});
    // The emptied key never arrives; the one that does carries the rewritten code.
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].wParam, 0x73u);

    EXPECT_TRUE(UnhookWindowsHookEx(HookLog::Second()));
    // A handle is good for one removal, so the second try fails.
    EXPECT_FALSE(UnhookWindowsHookEx(HookLog::Second()));
    HookLog::Entries().clear();
    Kr70KeyDown(0x72);
    Kr70PumpUntilIdle();
    EXPECT_EQ(HookLog::Entries(), std::vector<std::string>{"first 256 remove"});
    EXPECT_TRUE(UnhookWindowsHookEx(HookLog::First()));
}

TEST_F(InputTest, PaintingComesFromTheQueueOrAtOnceAndErasesWhenAsked)
{
    struct Case
    {
        BOOL erase;
        bool update; // UpdateWindow instead of the queue
        std::vector<UINT> messages;
    };
    const std::vector<Case> cases{
        {TRUE, false, {WM_PAINT, WM_ERASEBKGND}},
        {FALSE, false, {WM_PAINT}},
        {TRUE, true, {WM_PAINT, WM_ERASEBKGND}},
    };
    for (const Case& c : cases)
    {
        // Any update still pending would join the new rectangle and spoil the comparison with
        // part.
        Kr70PumpUntilIdle();
        Recorder::Log().clear();
        const RECT part{1, 2, 5, 6};
        ASSERT_TRUE(InvalidateRect(m_a, &part, c.erase));
        RECT update{};
        EXPECT_TRUE(GetUpdateRect(m_a, &update, FALSE));
        EXPECT_TRUE(EqualRect(&update, &part));
        if (c.update)
            UpdateWindow(m_a);
        else
            Kr70PumpUntilIdle();
        // WM_PAINT comes first because the background is erased from within it, when the default
        // procedure begins the paint.
        EXPECT_EQ(Recorder::Messages(m_a), c.messages);
        EXPECT_FALSE(GetUpdateRect(m_a, nullptr, FALSE)); // the default procedure validated it
    }
    // A hidden window is not painted; nothing is waiting after a paint.
    ShowWindow(m_b, SW_HIDE);
    Kr70PumpUntilIdle();
    Recorder::Log().clear();
    InvalidateRect(m_b, nullptr, TRUE);
    // The pump returns how many messages it dispatched; invalidating a hidden window gives it
    // nothing to do.
    EXPECT_EQ(Kr70PumpUntilIdle(), 0u);
    EXPECT_TRUE(Recorder::Messages(m_b).empty());
    MSG msg{};
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));

    // WM_PRINT asks for the background, the client and the visible children.
    ShowWindow(m_b, SW_SHOW);
    Recorder::Log().clear();
    // WM_PRINT is sent, not queued, so the whole chain down to the children has run when the call
    // returns.
    SendMessageW(m_root, WM_PRINT, 0, PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
    EXPECT_EQ(Recorder::Messages(m_root), (std::vector<UINT>{WM_PRINT, WM_ERASEBKGND, WM_PRINTCLIENT}));
    EXPECT_EQ(Recorder::Messages(m_a), (std::vector<UINT>{WM_PRINT, WM_ERASEBKGND, WM_PRINTCLIENT}));
}

TEST_F(InputTest, F1AsksForHelpWithTheWindowsContextIdAndTheParentHearsIt)
{
    SetWindowContextHelpId(m_a, 4711);
    EXPECT_EQ(GetWindowContextHelpId(m_a), 4711u);
    struct Helped
    {
        // A local class cannot have static data members, so the copy is kept in a function-local
        // variable. It starts as zeros, which would fail the checks if no help message came.
        static HELPINFO& Last()
        {
            thread_local HELPINFO info{};
            return info;
        }
        static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
        {
            if (message == WM_HELP)
            {
                // The structure is copied because the sender's pointer is good just for the length
                // of the message.
                Last() = *reinterpret_cast<const HELPINFO*>(lParam);
                return TRUE;
            }
            return DefWindowProcW(hwnd, message, wParam, lParam);
        }
    };
    // The root answers WM_HELP itself; the child passes it on by default.
    SetWindowLongPtrW(m_root, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Helped::Proc));
    SetFocus(m_a);
    Kr70PressKey(VK_F1);
    Kr70PumpUntilIdle();
    EXPECT_EQ(Helped::Last().iContextType, HELPINFO_WINDOW);
    // The control id that SetUp gave to m_a. The root receives the message, yet it still describes
    // the child that had the focus.
    EXPECT_EQ(Helped::Last().iCtrlId, 1);
    EXPECT_EQ(Helped::Last().hItemHandle, static_cast<HANDLE>(m_a));
    EXPECT_EQ(Helped::Last().dwContextId, 4711u);
    SetWindowLongPtrW(m_root, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Recorder::Proc));
}

// Throws one standard exception and one plain int, so that both kinds of handler at the boundary
// are exercised.
LRESULT CALLBACK Throwing(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP)
        throw std::runtime_error("handler failed");
    if (message == WM_APP + 1)
        throw 42;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(InputTest, ExceptionsStopAtTheWindowProcedureAndTheLoopGoesOn)
{
    SetWindowLongPtrW(m_b, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Throwing));
    const std::size_t logged = Kr70WindowLogCount();
    // The exception does not reach the sender, who gets 0 as the result.
    EXPECT_EQ(SendMessageW(m_b, WM_APP, 0, 0), 0);
    PostMessageW(m_b, WM_APP + 1, 0, 0);
    PostMessageW(m_a, WM_APP + 2, 0, 0);
    // The message whose handler threw counts as dispatched, along with the one after it.
    EXPECT_EQ(Kr70PumpUntilIdle(), 2u);
    EXPECT_EQ(Recorder::Messages(m_a), std::vector<UINT>{WM_APP + 2}); // dispatched after the throw
    ASSERT_EQ(Kr70WindowLogCount(), logged + 2);
    // The count before the throws is the index of the first new entry, which holds the text of the
    // standard exception.
    EXPECT_NE(Kr70WindowLogEntries()[logged].find("handler failed"), std::string::npos);
    SetWindowLongPtrW(m_b, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Recorder::Proc));
}

TEST_F(InputTest, TheSpyRecordsSentAndPostedMessages)
{
    Kr70StartSpy();
    SendMessageW(m_a, WM_APP + 3, 1, 2);
    PostMessageW(m_b, WM_APP + 4, 3, 4);
    // The spy stops before the queue is pumped, so a posted message is recorded when it is posted,
    // not when it is dispatched.
    Kr70StopSpy();
    PostMessageW(m_b, WM_APP + 5, 0, 0);
    Kr70PumpUntilIdle();
    const auto spied = Kr70SpiedMessages();
    EXPECT_EQ(spied, (std::vector<Kr70SpiedMessage>{{Kr70SpyKind::Sent, m_a, WM_APP + 3, 1, 2},
                                                    {Kr70SpyKind::Posted, m_b, WM_APP + 4, 3, 4}}));
}

TEST_F(InputTest, AdvancingTheManualClockFiresDueTimers)
{
    windows_test::ManualClockScope clock;
    ASSERT_NE(SetTimer(m_a, 10, 5000, nullptr), 0u);
    // Advancing the clock also delivers the timer messages that are due, so no pumping is needed.
    // At 4999 of 5000 ms nothing is due; one more makes it so.
    EXPECT_TRUE(Kr70AdvanceClock(4999));
    EXPECT_TRUE(Of(m_a, {WM_TIMER}).empty());
    EXPECT_TRUE(Kr70AdvanceClock(1));
    EXPECT_EQ(Of(m_a, {WM_TIMER}).size(), 1u);
    EXPECT_TRUE(Kr70AdvanceClock(10000)); // one WM_TIMER at a time, however late
    // The log was not cleared, so this is the total: two periods passed in one step but added a
    // single message.
    EXPECT_EQ(Of(m_a, {WM_TIMER}).size(), 2u);
    KillTimer(m_a, 10);
}

} // namespace
