// The working area's splitter: a double click on the bar leaves it alone, a
// drag moves only a tracking position until the button is released, and the
// release repaints the view completely.
#include "UI/Shell/Areas/FdtSplitterWindow.h"

#include "Platform/WinInspect.h"
#include "Platform/WinUser.h"

#include <gtest/gtest.h>


namespace
{

// The view pane: counts how often it is hidden and shown.
struct CountingView
{
    // Returned by reference so a test can write zero to it. The count is static: it is shared by
    // every window of this class and carries over from one test to the next.
    static int& Shows()
    {
        static int shows = 0;
        return shows;
    }
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // The message arrives both when the window is hidden and when it is shown, so one hide
        // followed by one show adds two.
        if (message == WM_SHOWWINDOW)
            ++Shows();
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    static LPCWSTR ClassName()
    {
        // The static initialiser registers the class on the first call only. Registering the same
        // name again in the process would fail, and each test's SetUp comes through here.
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = &Proc;
            wc.lpszClassName = u"Kr70TestCountingView";
            return RegisterClassExW(&wc) != 0;
        }();
        return registered ? u"Kr70TestCountingView" : nullptr;
    }
};

class FdtSplitterWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_frame = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 604, 300, nullptr, nullptr,
                                  nullptr, nullptr);
        const RECT r{0, 0, 604, 300};
        ASSERT_NE(m_splitter.Create(m_frame, r, nullptr, 0, WS_EX_CONTROLPARENT | WS_EX_CLIENTEDGE), nullptr);
        m_tree = CreateWindowExW(0, u"STATIC", u"tree", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, m_splitter, nullptr,
                                 nullptr, nullptr);
        m_view = CreateWindowExW(0, CountingView::ClassName(), u"view", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, m_splitter, nullptr,
                                 nullptr, nullptr);
        // The panes are created 1 by 1 pixel and get their real size from the splitter, so they
        // must be attached before the position of 150 can show in the tree's right edge.
        m_splitter.SetSplitterPanes(m_tree, m_view);
        m_splitter.SetSplitterRect();
        m_splitter.SetSplitterPos(150);
        Kr70PumpUntilIdle();
    }
    void TearDown() override
    {
        // Destroying the frame takes the splitter and both panes with it while m_splitter still
        // exists to receive their last messages.
        DestroyWindow(m_frame);
        Kr70PumpUntilIdle();
    }
    int BarCentre() const { return m_splitter.GetSplitterPos() + m_splitter.m_cxySplitBar / 2; }
    static int ViewShows() { return CountingView::Shows(); }

    HWND m_frame = nullptr;
    CFdtSplitterWindow m_splitter;
    HWND m_tree = nullptr;
    HWND m_view = nullptr;
};

TEST_F(FdtSplitterWindowTest, IsAVisibleClippingChildWithTheCreatorsExtendedStyle)
{
    // Create was given style 0, yet the upper half must hold child, visible, clip siblings and
    // clip children: 0x40000000 + 0x10000000 + 0x04000000 + 0x02000000.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(m_splitter, GWL_STYLE)) & 0xFFFF0000u, 0x56000000u);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(m_splitter, GWL_EXSTYLE)) & 0x10200u, 0x10200u);
    EXPECT_EQ(Kr70GetWindowRectInParent(m_tree).right, 150);
}

TEST_F(FdtSplitterWindowTest, DoubleClickOnTheBarLeavesItWhereItIs)
{
    ASSERT_TRUE(Kr70DoubleClickAt(m_splitter, POINT{BarCentre(), 100}));
    Kr70PumpUntilIdle();
    EXPECT_EQ(m_splitter.GetSplitterPos(), 150);
    EXPECT_EQ(Kr70GetWindowRectInParent(m_tree).right, 150);
}

TEST_F(FdtSplitterWindowTest, DragMovesThePanesOnlyOnReleaseAndRepaintsTheView)
{
    // SetUp already created a visible view, so the count restarts here to cover the drag alone.
    CountingView::Shows() = 0;
    ASSERT_TRUE(Kr70MouseDown(m_splitter, POINT{BarCentre(), 100}));
    ASSERT_TRUE(Kr70MouseMove(m_splitter, POINT{BarCentre() + 100, 100}));
    Kr70PumpUntilIdle();
    // Without full-window dragging the panes stay until the button is released.
    EXPECT_EQ(Kr70GetWindowRectInParent(m_tree).right, 150);
    EXPECT_EQ(ViewShows(), 0);
    ASSERT_TRUE(Kr70MouseUp(m_splitter, POINT{BarCentre() + 100, 100}));
    Kr70PumpUntilIdle();
    // The grab point inside the bar is kept: pressed at 152 and released at 252, the bar starts at
    // 250, and the view follows its 4 pixels at 254.
    EXPECT_EQ(m_splitter.GetSplitterPos(), 250);
    EXPECT_EQ(Kr70GetWindowRectInParent(m_tree).right, 250);
    EXPECT_EQ(Kr70GetWindowRectInParent(m_view).left, 254);
    // The view was hidden and shown again, and is visible in the end.
    EXPECT_EQ(ViewShows(), 2);
    EXPECT_TRUE(IsWindowVisible(m_view));
}

TEST_F(FdtSplitterWindowTest, ReleaseWithoutAViewPaneOnlyEndsTheDrag)
{
    // With no right pane the release has no window to hide and show. It must still move the bar
    // from 150 to 100 and give up the mouse capture.
    m_splitter.SetSplitterPane(SPLIT_PANE_RIGHT, nullptr);
    ASSERT_TRUE(Kr70MouseDown(m_splitter, POINT{BarCentre(), 100}));
    ASSERT_TRUE(Kr70MouseMove(m_splitter, POINT{BarCentre() - 50, 100}));
    ASSERT_TRUE(Kr70MouseUp(m_splitter, POINT{BarCentre() - 50, 100}));
    Kr70PumpUntilIdle();
    EXPECT_EQ(m_splitter.GetSplitterPos(), 100);
    EXPECT_EQ(GetCapture(), nullptr);
}

} // namespace
