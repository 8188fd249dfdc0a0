// Tab and Shift+Tab between the panes of a control through the keyboard
// navigation hook, typed through the thread's queue as a person would.
#include "UI/Shell/Core/KeyboardNavigationHook.h"

#include "Platform/CommCtrl.h"
#include "Platform/WinInspect.h"
#include "Platform/WinUser.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// A child dialog with `count` push buttons that are tab stops, as a view or
// the action area is; control parent so that the frame sees into it.
HWND CreatePane(HWND parent, int count, int x)
{
    // One template is filled for the whole pane, and its items vector grows by one entry per
    // button, so creation order is also tab order.
    DLGTEMPLATEW t;
    t.style = WS_CHILD | WS_VISIBLE | DS_CONTROL;
    t.exStyle = WS_EX_CONTROLPARENT;
    t.x = static_cast<short>(x);
    t.cx = 60;
    t.cy = 80;
    for (int i = 0; i < count; ++i)
    {
        DLGITEMTEMPLATEW item;
        item.className = u"BUTTON";
        // A single character is added to '0', so i = 2 gives "B2"; labels stay digits only for
        // counts up to 10.
        item.text = u"B" + std::u16string(1, static_cast<char16_t>(u'0' + i));
        // Ids restart at 1000 in each pane, which Button() relies on. They are unique only within
        // one pane, so a lookup has to go through the pane and not the frame.
        item.id = static_cast<WORD>(1000 + i);
        item.style = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
        item.y = static_cast<short>(i * 14);
        item.cx = 50;
        item.cy = 12;
        t.items.push_back(item);
    }
    // The procedure returns FALSE for every message, leaving all of them to the default dialog
    // handling. The pane is a child of the frame and is destroyed with it.
    return CreateDialogIndirectParamW(nullptr, &t, parent, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
}

class KeyboardNavigationHookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registers the common control classes; without it the tree view below could not be
        // created.
        InitCommonControls();
        m_frame = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr,
                                  nullptr, nullptr);
        // Checked before the children are created, because they need a valid parent. A fatal
        // failure here skips the test body, but TearDown still runs.
        ASSERT_NE(m_frame, nullptr);
        m_tree = CreateWindowExW(0, WC_TREEVIEWW, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 100, 300, m_frame,
                                 nullptr, nullptr, nullptr);
        m_view = CreatePane(m_frame, 3, 80);
        m_actions = CreatePane(m_frame, 2, 160);
        ASSERT_NE(m_tree, nullptr);
        ASSERT_NE(m_view, nullptr);
        ASSERT_NE(m_actions, nullptr);
        // Drains messages left over from window creation so that they are not mixed with the keys
        // a test types.
        Kr70PumpUntilIdle();
    }
    void TearDown() override
    {
        // Clears every slot of both objects, whichever ones the test filled, while the pane
        // windows still exist.
        for (int i = 0; i < CKeyboardNavigationHook::PaneCount; ++i)
        {
            m_hook.RemoveWindow(i);
            m_other.RemoveWindow(i);
        }
        DestroyWindow(m_frame);
        Kr70PumpUntilIdle();
    }
    // Fills slots 0 to 2 and leaves the later ones empty, so wrapping has absent panes to skip. A
    // failed assertion leaves only this helper, not the calling test.
    void RegisterAll()
    {
        ASSERT_TRUE(m_hook.AddWindow(0, m_tree));
        ASSERT_TRUE(m_hook.AddWindow(1, m_view));
        ASSERT_TRUE(m_hook.AddWindow(2, m_actions));
    }
    static HWND Button(HWND pane, int index) { return GetDlgItem(pane, 1000 + index); }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The key is
    // only queued, so the queue must be pumped before the focus is read.
    static HWND TypeTab(bool shift)
    {
        EXPECT_TRUE(Kr70Tab(shift));
        Kr70PumpUntilIdle();
        return GetFocus();
    }

    CKeyboardNavigationHook m_hook;
    CKeyboardNavigationHook m_other;
    HWND m_frame = nullptr;
    HWND m_tree = nullptr;
    HWND m_view = nullptr;
    HWND m_actions = nullptr;
};

TEST_F(KeyboardNavigationHookTest, TabAndShiftTabCrossThePanesAtTheirEnds)
{
    RegisterAll();
    struct Step
    {
        HWND from;
        bool shift;
        HWND to;
        const char* what;
    };
    const std::vector<Step> steps{
        {Button(m_view, 0), false, Button(m_view, 1), "inside the view: its own dialog navigation"},
        {Button(m_view, 2), false, Button(m_actions, 0), "last stop of the view: first stop of the action area"},
        {Button(m_actions, 1), false, m_tree, "last stop of the action area wraps to the tree, skipping 3 and 4"},
        {m_tree, false, Button(m_view, 0), "the tree is its own only stop: on to the view"},
        {Button(m_view, 0), true, m_tree, "first stop of the view, Shift: the tree"},
        {m_tree, true, Button(m_actions, 1), "the tree, Shift: the last stop of the action area"},
        {Button(m_actions, 0), true, Button(m_view, 2), "first stop of the action area, Shift: last of the view"},
        {Button(m_view, 1), true, Button(m_view, 0), "inside the view backwards"},
    };
    for (const Step& step : steps)
    {
        // Each step sets its own starting focus, so one failed step does not shift the ones after
        // it.
        SetFocus(step.from);
        EXPECT_EQ(TypeTab(step.shift), step.to) << step.what;
    }
}

TEST_F(KeyboardNavigationHookTest, OnePresentPaneWrapsToItsOwnFirstStop)
{
    ASSERT_TRUE(m_hook.AddWindow(1, m_view));
    SetFocus(Button(m_view, 2));
    EXPECT_EQ(TypeTab(false), Button(m_view, 0));
    // Continues from the focus the previous line left on button 0, so Shift+Tab wraps backwards to
    // button 2.
    EXPECT_EQ(TypeTab(true), Button(m_view, 2));
}

TEST_F(KeyboardNavigationHookTest, CtrlTabStaysWithThePaneDialogHandling)
{
    RegisterAll();
    SetFocus(Button(m_view, 2));
    ASSERT_TRUE(Kr70PressKey(VK_TAB, false, true));
    Kr70PumpUntilIdle();
    // The pane's own dialog handling cycles inside the view.
    EXPECT_EQ(GetFocus(), Button(m_view, 0));
}

TEST_F(KeyboardNavigationHookTest, ReturnInAPanePressesTheFocusedButton)
{
    // A dialog procedure is a plain function pointer without a context argument, so clicks are
    // collected in static storage. A local class cannot have static data members, hence the
    // function-local vector.
    struct Clicks
    {
        static INT_PTR CALLBACK Proc(HWND, UINT message, WPARAM wParam, LPARAM)
        {
            if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
                Ids().push_back(LOWORD(wParam));
            return FALSE;
        }
        static std::vector<int>& Ids()
        {
            static std::vector<int> ids;
            return ids;
        }
    };
    // The vector outlives a single run of the test, so clicks from a repeated run in the same
    // process must be dropped.
    Clicks::Ids().clear();
    SetWindowLongPtrW(m_actions, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&Clicks::Proc));
    RegisterAll();
    SetFocus(Button(m_actions, 1));
    ASSERT_TRUE(Kr70PressKey(VK_RETURN));
    Kr70PumpUntilIdle();
    // Comparing the whole vector also catches a second click; button 1 has id 1000 + 1.
    EXPECT_EQ(Clicks::Ids(), std::vector<int>{1001});
}

TEST_F(KeyboardNavigationHookTest, PanesAreReplacedAndMissingPanesSkipped)
{
    RegisterAll();
    HWND newView = CreatePane(m_frame, 1, 240);
    ASSERT_TRUE(m_hook.AddWindow(1, newView)); // a view change replaces pane 1
    SetFocus(Button(m_actions, 0));
    // The old view still exists with its three buttons, so focus would land on its button 2 if
    // slot 1 had not been replaced.
    EXPECT_EQ(TypeTab(true), Button(newView, 0));
    // A pane whose window is gone counts as absent.
    DestroyWindow(newView);
    // The destroyed pane held the focus, so it has to be set again. Going back from slot 2 then
    // passes the dead slot 1 and reaches the tree in slot 0.
    SetFocus(Button(m_actions, 0));
    EXPECT_EQ(TypeTab(true), m_tree);
}

TEST_F(KeyboardNavigationHookTest, BadIndexIsRefusedAndIgnored)
{
    for (int index : {-1, 5, 100})
    {
        EXPECT_FALSE(m_hook.AddWindow(index, m_view)) << index;
        m_hook.RemoveWindow(index); // nothing happens
    }
    m_hook.RemoveWindow(1); // an owner without panes: nothing
    // Without any registered pane the hook leaves Tab to whoever else handles it.
    SetFocus(Button(m_view, 2));
    // Unchanged focus also shows that pumping alone does not navigate, so the moves in the other
    // tests come from the hook.
    EXPECT_EQ(TypeTab(false), Button(m_view, 2));
}

TEST_F(KeyboardNavigationHookTest, HookStaysWhileAnyPaneOfAnyControlIsRegistered)
{
    RegisterAll();
    const HWND extra = CreatePane(m_frame, 2, 240);
    ASSERT_TRUE(m_other.AddWindow(0, extra)); // a second control's only pane
    m_hook.RemoveWindow(1);                    // panes 0 and 2 remain: still navigating
    SetFocus(Button(m_actions, 1));
    EXPECT_EQ(TypeTab(false), m_tree);
    m_hook.RemoveWindow(2);
    m_hook.RemoveWindow(0); // this control is gone, the other control keeps the hook
    SetFocus(Button(extra, 1));
    EXPECT_EQ(TypeTab(false), Button(extra, 0)) << "the other control's only pane wraps to itself";
    SetFocus(Button(m_actions, 1));
    EXPECT_EQ(TypeTab(false), Button(m_actions, 1)) << "a pane no longer registered gets no navigation";
    m_other.RemoveWindow(0); // the last pane: the hook goes
    // Registering again installs a fresh hook.
    ASSERT_TRUE(m_hook.AddWindow(1, m_view));
    SetFocus(Button(m_view, 2));
    EXPECT_EQ(TypeTab(false), Button(m_view, 0));
}

TEST(KeyboardNavigationHookPanes, NextAndPreviousSkipAbsentPanesCyclically)
{
    const HWND frame =
        CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // Created and destroyed at once to get a handle that is not null yet no longer names a window.
    const HWND gone =
        CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    // Slots 0 and 2 are present and can share one window, since the results are indices and not
    // handles.
    const CKeyboardNavigationHook::PaneArray panes{frame, nullptr, frame, gone, nullptr};
    struct Case
    {
        int index;
        int next;
        int previous;
    };
    // From 0, next passes the null slot 1 to reach 2, and previous wraps over 4 and 3 to reach 2
    // as well. The starts 1, 3 and 4 are absent themselves: from 3, next passes 4 and wraps to 0,
    // while previous is 2.
    for (const Case& c : std::vector<Case>{{0, 2, 2}, {2, 0, 0}, {1, 2, 0}, {4, 0, 2}, {3, 0, 2}})
    {
        EXPECT_EQ(CKeyboardNavigationHook::NextPane(panes, c.index), c.next) << c.index;
        EXPECT_EQ(CKeyboardNavigationHook::PreviousPane(panes, c.index), c.previous) << c.index;
    }
    DestroyWindow(frame);
}

} // namespace
