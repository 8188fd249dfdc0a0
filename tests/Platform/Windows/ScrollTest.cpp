// Scrolling: a window's own scroll bars, ScrollWindowEx, and the scrolling mix-in on a
// dialog view whose children move with the contents, driven through the queue.
#include "WindowsTestSupport.h"

#include "Platform/AtlScrl.h"
#include "Platform/AtlWin.h"

#include <algorithm>
#include <ostream>

// Comparisons and printing for the expectations below (POINT and SIZE live in the global namespace).
inline bool operator==(const POINT& a, const POINT& b)
{
    return a.x == b.x && a.y == b.y;
}
inline bool operator==(const SIZE& a, const SIZE& b)
{
    return a.cx == b.cx && a.cy == b.cy;
}
inline std::ostream& operator<<(std::ostream& out, const POINT& p)
{
    return out << "(" << p.x << "," << p.y << ")";
}
inline std::ostream& operator<<(std::ostream& out, const SIZE& s)
{
    return out << s.cx << "x" << s.cy;
}

namespace
{

using windows_test::Recorder;

struct PlainWindow
{
    HWND hwnd = nullptr;
    // The popup is made without a frame, so its client area is the full 200x100 until a scroll bar
    // takes a share; the sizes expected below count on that.
    explicit PlainWindow(RECT r = {0, 0, 200, 100})
    {
        hwnd = Recorder::Create(nullptr, 0, WS_POPUP | WS_VISIBLE, r);
    }
    // Child windows that a test puts inside go down with this one, so tests have no need to
    // destroy them.
    ~PlainWindow() { DestroyWindow(hwnd); }
};

// Fills in cbSize, without which the scroll calls refuse the structure. Members that the mask does
// not name are ignored when setting, so their zero defaults change nothing: Info(SIF_PAGE, 0, 0,
// 300) sets a page of 300 and keeps the old range.
SCROLLINFO Info(UINT mask, int min = 0, int max = 0, UINT page = 0, int pos = 0)
{
    return SCROLLINFO{sizeof(SCROLLINFO), mask, min, max, page, pos, 0};
}

SCROLLINFO Read(HWND hwnd, int bar)
{
    SCROLLINFO si = Info(SIF_ALL);
    // A fatal assertion cannot be used in a function that returns a value, so a failed read is
    // recorded here and the caller goes on with the zeros from Info.
    EXPECT_TRUE(GetScrollInfo(hwnd, bar, &si));
    return si;
}

// A client rectangle starts at 0,0, so its right and bottom edges are the width and height.
SIZE Client(HWND hwnd)
{
    RECT r{};
    GetClientRect(hwnd, &r);
    return SIZE{r.right, r.bottom};
}

// With a page, the last position is max - page + 1: a range of 0 to 99 with page 40 stops at 60,
// so 95 becomes 60. Without a page it is max itself. The page is cut to the number of positions,
// here 100, and a page that covers them all leaves nothing to scroll, so the bar goes.
TEST(ScrollBarTest, SetScrollInfoClampsAndShowsTheBarOnlyWhileItCanScroll)
{
    struct Case
    {
        const char* what;
        SCROLLINFO set;
        int pos;
        UINT page;
        bool shown;
    };
    // Cases that leave out SIF_POS rely on a new window's position of 0. In the empty range 5 to 5
    // that position is pulled up to the minimum, hence the expected 5.
    const std::vector<Case> cases{
        {"page smaller than the range", Info(SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 40, 30), 30, 40, true},
        {"position beyond the last page", Info(SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 40, 95), 60, 40, true},
        {"negative position", Info(SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 40, -5), 0, 40, true},
        {"page as large as the range", Info(SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 100, 10), 0, 100, false},
        {"page larger than the range", Info(SIF_RANGE | SIF_PAGE, 0, 99, 500), 0, 100, false},
        {"no page, range of more than one", Info(SIF_RANGE | SIF_PAGE | SIF_POS, 0, 10, 0, 10), 10, 0, true},
        {"no page, empty range", Info(SIF_RANGE | SIF_PAGE, 5, 5, 0), 5, 0, false},
        {"no scrolling but kept shown", Info(SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, 99, 100), 0, 100, true},
    };
    for (const Case& c : cases)
    {
        // A new window for each case, because values left out of the mask would otherwise carry
        // over from the case before.
        PlainWindow window;
        // SIF_DISABLENOSCROLL is checked as keeping a bar that is already there, so this case puts
        // one up first. The case is picked by its text: changing the text in the table alone would
        // skip this step.
        if (std::string(c.what) == "no scrolling but kept shown")
        {
            ASSERT_TRUE(ShowScrollBar(window.hwnd, SB_VERT, TRUE));
        }
        // The return value is the position after clamping, not the one asked for, so it must agree
        // with what is read back.
        EXPECT_EQ(SetScrollInfo(window.hwnd, SB_VERT, &c.set, TRUE), c.pos) << c.what;
        const SCROLLINFO got = Read(window.hwnd, SB_VERT);
        EXPECT_EQ(got.nPos, c.pos) << c.what;
        EXPECT_EQ(got.nPage, c.page) << c.what;
        const bool hasStyle = (GetWindowLongPtrW(window.hwnd, GWL_STYLE) & WS_VSCROLL) != 0;
        EXPECT_EQ(hasStyle, c.shown) << c.what;
        // A vertical bar takes its width from the client area and leaves the height alone.
        EXPECT_EQ(Client(window.hwnd).cx, c.shown ? 200 - KR70_SCROLLBAR_WIDTH : 200) << c.what;
        EXPECT_EQ(Client(window.hwnd).cy, 100) << c.what;
    }
}

TEST(ScrollBarTest, ABarThatComesOrGoesResizesTheClientAreaAtOnce)
{
    PlainWindow window;
    Recorder::Log().clear();
    const SCROLLINFO range = Info(SIF_RANGE | SIF_PAGE, 0, 299, 100);
    SetScrollInfo(window.hwnd, SB_HORZ, &range, TRUE);
    // No pumping happens before this check: both messages must have reached the window by the time
    // SetScrollInfo returns, with WM_SIZE last.
    ASSERT_EQ(Recorder::Messages(window.hwnd),
              (std::vector<UINT>{WM_WINDOWPOSCHANGED, WM_SIZE}));
    EXPECT_EQ(Recorder::Log().back().lParam, MAKELPARAM(200, 100 - KR70_SCROLLBAR_WIDTH));
    EXPECT_NE(Kr70DescribeWindow(window.hwnd).find(" hscroll=0/299"), std::string::npos)
        << Kr70DescribeWindow(window.hwnd);

    // A position alone does not judge visibility again; neither does an unchanged bar resize.
    Recorder::Log().clear();
    // 50 lies within the last position of 299 - 100 + 1 = 200, so it is stored as it is. The range
    // set next has no SIF_POS and must leave it there.
    SetScrollPos(window.hwnd, SB_HORZ, 50, TRUE);
    SetScrollInfo(window.hwnd, SB_HORZ, &range, TRUE);
    EXPECT_TRUE(Recorder::Messages(window.hwnd).empty());
    EXPECT_EQ(GetScrollPos(window.hwnd, SB_HORZ), 50);

    // A page of 300 covers the whole range 0 to 299, so the bar goes and the last position falls
    // to 300 - 300 = 0, which pulls the stored 50 back.
    const SCROLLINFO fits = Info(SIF_PAGE, 0, 0, 300);
    SetScrollInfo(window.hwnd, SB_HORZ, &fits, TRUE);
    EXPECT_EQ(Recorder::Log().back().message, static_cast<UINT>(WM_SIZE));
    EXPECT_EQ(Recorder::Log().back().lParam, MAKELPARAM(200, 100));
    EXPECT_EQ(GetScrollPos(window.hwnd, SB_HORZ), 0) << "the position follows the shrunk range";
    // The search text leaves out the first letter, so it would match either bar's entry.
    EXPECT_EQ(Kr70DescribeWindow(window.hwnd).find("scroll="), std::string::npos);
}

// SetScrollInfo answers 0 on failure, which is also a valid position, so the client width and
// style bits are checked at the end to show that no bar came up.
TEST(ScrollBarTest, BadCallsFailWithoutChangingAnything)
{
    PlainWindow window;
    SCROLLINFO si = Info(SIF_ALL);
    si.cbSize = 4;
    EXPECT_FALSE(GetScrollInfo(window.hwnd, SB_VERT, &si));
    EXPECT_EQ(SetScrollInfo(window.hwnd, SB_VERT, &si, TRUE), 0);
    // The structure is valid from here on, so the next two calls can fail only for SB_CTL, which
    // asks for a scroll bar control and not for a bar of the window.
    si = Info(SIF_RANGE | SIF_PAGE, 0, 99, 10);
    EXPECT_EQ(SetScrollInfo(window.hwnd, SB_CTL, &si, TRUE), 0);
    EXPECT_FALSE(GetScrollInfo(window.hwnd, SB_CTL, &si));
    EXPECT_FALSE(GetScrollInfo(reinterpret_cast<HWND>(0x7777), SB_VERT, &si));
    EXPECT_EQ(SetScrollInfo(window.hwnd, SB_VERT, nullptr, TRUE), 0);
    EXPECT_EQ(ScrollWindowEx(reinterpret_cast<HWND>(0x7777), 0, 5, nullptr, nullptr, nullptr, nullptr, 0),
              ERROR_REGION);
    EXPECT_EQ(Client(window.hwnd).cx, 200);
    EXPECT_EQ(GetWindowLongPtrW(window.hwnd, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL), 0);
}

TEST(ScrollWindowExTest, MovesChildrenAndInvalidatesTheUncoveredStrip)
{
    struct Case
    {
        const char* what;
        int dx;
        int dy;
        const RECT* scroll;
        const RECT* clip;
        UINT flags;
        POINT firstChild;  // was at 10,10
        POINT secondChild; // was at 10,150 (outside the client area)
        RECT update;
        int answer;
    };
    static const RECT topHalf{0, 0, 200, 50};
    static const RECT leftQuarter{0, 0, 50, 100};
    // The update rectangle is the area that the moved contents uncover: 20 down leaves rows 0 to
    // 20, 30 up leaves rows 70 to 100. Moving left and up uncovers a strip on two sides, whose
    // bounding rectangle is the whole client area. With a scroll rectangle, only children meeting
    // it move, so the one at y 150 stays; the clip rectangle does not hold children back.
    const std::vector<Case> cases{
        {"down with children", 0, 20, nullptr, nullptr, SW_SCROLLCHILDREN | SW_INVALIDATE, {10, 30}, {10, 170},
         {0, 0, 200, 20}, SIMPLEREGION},
        {"up without children", 0, -30, nullptr, nullptr, SW_INVALIDATE, {10, 10}, {10, 150}, {0, 70, 200, 100},
         SIMPLEREGION},
        {"left and up", -15, -5, nullptr, nullptr, SW_SCROLLCHILDREN, {-5, 5}, {-5, 145}, {0, 0, 200, 100},
         SIMPLEREGION},
        {"only children meeting the scroll rectangle", 0, 10, &topHalf, nullptr, SW_SCROLLCHILDREN, {10, 20},
         {10, 150}, {0, 0, 200, 10}, SIMPLEREGION},
        {"clipped update", 40, 0, nullptr, &leftQuarter, SW_SCROLLCHILDREN, {50, 10}, {50, 150}, {0, 0, 40, 100},
         SIMPLEREGION},
        {"further than the client area", 0, 500, nullptr, nullptr, 0, {10, 10}, {10, 150}, {0, 0, 200, 100},
         SIMPLEREGION},
        {"nothing", 0, 0, nullptr, nullptr, SW_SCROLLCHILDREN | SW_INVALIDATE, {10, 10}, {10, 150}, {0, 0, 0, 0},
         NULLREGION},
    };
    for (const Case& c : cases)
    {
        PlainWindow window;
        HWND first = Recorder::Create(window.hwnd, 1, WS_CHILD | WS_VISIBLE, {10, 10, 30, 30});
        HWND second = Recorder::Create(window.hwnd, 2, WS_CHILD | WS_VISIBLE, {10, 150, 30, 170});
        // A new visible window already waits to be painted. Clearing that first means the update
        // region read below comes from the scroll alone.
        ValidateRect(window.hwnd, nullptr);
        // Starts with impossible values, so the case that scrolls by nothing also proves that the
        // call writes an empty rectangle.
        RECT update{-1, -1, -1, -1};
        EXPECT_EQ(ScrollWindowEx(window.hwnd, c.dx, c.dy, c.scroll, c.clip, nullptr, &update, c.flags), c.answer)
            << c.what;
        const RECT r1 = Kr70GetWindowRectInParent(first);
        const RECT r2 = Kr70GetWindowRectInParent(second);
        EXPECT_EQ((POINT{r1.left, r1.top}), c.firstChild) << c.what;
        EXPECT_EQ((POINT{r2.left, r2.top}), c.secondChild) << c.what;
        EXPECT_EQ(r1.right - r1.left, 20) << c.what;
        EXPECT_TRUE(EqualRect(&update, &c.update)) << c.what << ": " << update.left << "," << update.top << " "
                                                   << update.right << "," << update.bottom;
        RECT invalid{};
        const BOOL pending = GetUpdateRect(window.hwnd, &invalid, FALSE);
        // Without SW_INVALIDATE the uncovered area is only reported to the caller and the window
        // gets no paint.
        const bool expectInvalid = (c.flags & SW_INVALIDATE) != 0 && c.answer == SIMPLEREGION;
        EXPECT_EQ(pending != FALSE, expectInvalid) << c.what;
        if (expectInvalid)
        {
            EXPECT_TRUE(EqualRect(&invalid, &c.update)) << c.what;
        }
    }
    // The temporary window lives until the end of the full expression, so the handle is valid
    // during the call and the region argument is what brings the error.
    EXPECT_EQ(ScrollWindowEx(PlainWindow().hwnd, 0, 1, nullptr, nullptr, reinterpret_cast<HRGN>(1), nullptr, 0),
              ERROR_REGION);
}

// A scrolling dialog view in the shape the application views have: a dialog from an in-code
// template with the scrolling mix-in chained, holding three child windows.
class ScrollingView : public CDialogImpl<ScrollingView>, public CScrollImpl<ScrollingView>
{
public:
    enum
    {
        IDD = 0
    };
    int paints = 0;
    int sizes = 0;

    // Handlers are tried in order, so the counter sees WM_SIZE before the mix-in does.
    BEGIN_MSG_MAP(ScrollingView)
        MESSAGE_HANDLER(WM_SIZE, OnSizeSeen)
        CHAIN_MSG_MAP(CScrollImpl<ScrollingView>)
    END_MSG_MAP()

    LRESULT OnSizeSeen(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        ++sizes;
        // Marking the message as unhandled sends it on to the chained mix-in, which needs WM_SIZE
        // to fit the bars and the offset to the new client area.
        bHandled = FALSE;
        return 0;
    }
    void DoPaint(HDC dc)
    {
        if (dc != nullptr)
            ++paints;
    }
    // The view is a member of the fixture, so it must not delete itself when its window ends.
    void OnFinalMessage(HWND) override {}

    // The template is measured in dialog units, the final size in pixels. The tests expect x 4 to
    // become 6 pixels and y 80 and 160 to become 130 and 260. MoveWindow then sets the pixel size,
    // so the template's own 100x100 does not matter.
    HWND Make(int width, int height)
    {
        DLGTEMPLATEW t;
        t.style = WS_POPUP | WS_VISIBLE;
        t.cx = 100;
        t.cy = 100;
        const auto item = [](WORD id, short y) {
            DLGITEMTEMPLATEW i;
            i.className = Recorder::ClassName();
            i.id = id;
            i.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
            i.x = 4;
            i.y = y;
            i.cx = 40;
            i.cy = 8;
            return i;
        };
        t.items = {item(1, 0), item(2, 80), item(3, 160)};
        HWND hwnd = CreateIndirect(&t, nullptr);
        MoveWindow(0, 0, width, height);
        return hwnd;
    }
    // The position is relative to the parent's client area, so a child scrolled out at the top or
    // left has negative coordinates.
    POINT ChildAt(int id) const
    {
        const RECT r = Kr70GetWindowRectInParent(GetDlgItem(id));
        return POINT{r.left, r.top};
    }
    POINT Offset() const
    {
        POINT p{};
        GetScrollOffset(p);
        return p;
    }
};

struct ViewFixture : ::testing::Test
{
    ScrollingView view;
    // A fatal failure in SetUp keeps the test body from running, so the tests can take the window
    // for granted.
    void SetUp() override { ASSERT_NE(view.Make(200, 100), nullptr); }
    void TearDown() override
    {
        if (view.m_hWnd != nullptr)
            view.DestroyWindow();
    }
    // With both style bits given, this is true if either bar is shown; a false result means that
    // neither is.
    bool HasBar(DWORD style) const { return (view.GetStyle() & style) != 0; }
};

TEST_F(ViewFixture, BarsAppearOnlyWhileTheWindowIsSmallerThanTheScrollSize)
{
    struct Case
    {
        SIZE all;
        SIZE window;
        bool vertical;
        bool horizontal;
        SIZE client;
    };
    const int bar = KR70_SCROLLBAR_WIDTH;
    // The sizes depend on the bar's thickness: it must be more than 10 for 190 and 90 to stop
    // fitting beside the other bar, and at most 20 for a height of 80 still to fit. Contents
    // exactly as large as the window need no bar.
    const std::vector<Case> cases{
        {{150, 300}, {200, 100}, true, false, {200 - bar, 100}},
        // The vertical bar narrows the client below the width: the horizontal one follows.
        {{190, 300}, {200, 100}, true, true, {200 - bar, 100 - bar}},
        {{400, 80}, {200, 100}, false, true, {200, 100 - bar}},
        // The horizontal bar leaves less height than the contents: the vertical one follows.
        {{400, 90}, {200, 100}, true, true, {200 - bar, 100 - bar}},
        {{400, 90}, {500, 100}, false, false, {500, 100}},
        {{200, 100}, {200, 100}, false, false, {200, 100}},
        {{0, 0}, {200, 100}, false, false, {200, 100}},
    };
    for (const Case& c : cases)
    {
        // The cases share one view, so the bars of the case before may still be up when a new one
        // starts; the result must not depend on them.
        view.MoveWindow(0, 0, c.window.cx, c.window.cy);
        view.SetScrollSize(c.all.cx, c.all.cy);
        EXPECT_EQ(HasBar(WS_VSCROLL), c.vertical) << c.all.cx << "x" << c.all.cy;
        EXPECT_EQ(HasBar(WS_HSCROLL), c.horizontal) << c.all.cx << "x" << c.all.cy;
        EXPECT_EQ(Client(view), c.client) << c.all.cx << "x" << c.all.cy;
        EXPECT_EQ(view.m_sizeClient, c.client);
        if (c.vertical)
        {
            const SCROLLINFO si = Read(view, SB_VERT);
            // The range counts from 0 and includes its end, so a height of 300 gives 299. With the
            // client height as the page, the last position is the scroll size less the client
            // height.
            EXPECT_EQ(si.nMax, c.all.cy - 1);
            EXPECT_EQ(si.nPage, static_cast<UINT>(c.client.cy));
        }
    }
    // Growing the window takes the bars away.
    view.SetScrollSize(190, 300);
    // The scroll size is not set again here: handling WM_SIZE has to remove the bars by itself.
    view.MoveWindow(0, 0, 400, 400);
    EXPECT_FALSE(HasBar(WS_VSCROLL | WS_HSCROLL));
    EXPECT_EQ(Client(view), (SIZE{400, 400}));
}

TEST_F(ViewFixture, ChildrenMoveWithTheOffsetAndSetScrollSizeTakesThemBack)
{
    const POINT first = view.ChildAt(1);
    const POINT third = view.ChildAt(3);
    ASSERT_EQ(first, (POINT{6, 0}));
    ASSERT_EQ(third, (POINT{6, 260}));
    view.SetScrollSize(300, 400);
    view.SetScrollOffset(30, 120);
    EXPECT_EQ(view.Offset(), (POINT{30, 120}));
    // Contents move against the offset: at 30,120 the first child goes from 6,0 to -24,-120.
    EXPECT_EQ(view.ChildAt(1), (POINT{6 - 30, 0 - 120}));
    EXPECT_EQ(view.ChildAt(3), (POINT{6 - 30, 260 - 120}));
    EXPECT_EQ(GetScrollPos(view, SB_VERT), 120);
    EXPECT_EQ(GetScrollPos(view, SB_HORZ), 30);

    // Beyond the end: the offset stops at size - client.
    view.SetScrollOffset(5000, 5000);
    const SIZE client = Client(view);
    EXPECT_EQ(view.Offset(), (POINT{300 - client.cx, 400 - client.cy}));
    EXPECT_EQ(view.ChildAt(3), (POINT{6 - (300 - client.cx), 260 - (400 - client.cy)}));

    // A new scroll size (as a layout manager's Arrange gives) resets the offset.
    view.SetScrollSize(300, 500);
    EXPECT_EQ(view.Offset(), (POINT{0, 0}));
    EXPECT_EQ(view.ChildAt(1), first);
    EXPECT_EQ(view.ChildAt(3), third);
    EXPECT_NE(Kr70DescribeWindow(view).find("vscroll=0/499"), std::string::npos) << Kr70DescribeWindow(view);

    // Without the reset the offset is kept within the new bounds.
    view.SetScrollOffset(0, 200);
    // Both bars are up, so the client height is 100 less a bar and the largest offset is 150 plus
    // a bar. The old 200 lies beyond that and is cut back, and the children have to move by the
    // same amount.
    view.SetScrollSize(300, 250, TRUE, false);
    EXPECT_EQ(view.Offset().y, 250 - Client(view).cy);
    EXPECT_EQ(view.ChildAt(3).y, 260 - view.Offset().y);
}

TEST_F(ViewFixture, BarActionsThroughTheQueueScrollByLinesPagesAndTheThumb)
{
    view.SetScrollSize(150, 1000); // vertical bar only: line 10, page 100
    // The width of 150 fits beside the vertical bar, so the client height stays 100 and the last
    // offset is 900.
    const int last = 1000 - Client(view).cy;
    struct Step
    {
        int code;
        int thumb;
        int offset;
    };
    // Steps build on one another. The second SB_PAGEUP would go from 10 to -90 and stops at 0;
    // SB_LINEDOWN at the end stays at 900. The thumb value counts only for the two thumb codes,
    // and SB_ENDSCROLL moves nothing.
    const std::vector<Step> steps{
        {SB_LINEDOWN, 0, 10},   {SB_LINEDOWN, 0, 20},      {SB_PAGEDOWN, 0, 120},   {SB_LINEUP, 0, 110},
        {SB_PAGEUP, 0, 10},     {SB_PAGEUP, 0, 0},         {SB_BOTTOM, 0, last},    {SB_LINEDOWN, 0, last},
        {SB_TOP, 0, 0},         {SB_THUMBTRACK, 333, 333}, {SB_THUMBPOSITION, 5000, last},
        {SB_ENDSCROLL, 0, last},
    };
    for (const Step& s : steps)
    {
        ASSERT_TRUE(Kr70ScrollBarAction(view, SB_VERT, s.code, s.thumb));
        // The action takes effect when the queue is pumped, so the offset must not be read
        // earlier.
        Kr70PumpUntilIdle();
        EXPECT_EQ(view.Offset().y, s.offset) << "code " << s.code;
        EXPECT_EQ(view.ChildAt(2).y, 130 - s.offset) << "code " << s.code;
    }
    EXPECT_FALSE(Kr70ScrollBarAction(view, SB_HORZ, SB_LINEDOWN)) << "no horizontal bar is shown";
}

TEST_F(ViewFixture, TheWheelScrollsLinesAndNotchPartsAddUp)
{
    view.SetScrollSize(150, 1000); // line 10, three lines a notch
    view.SetScrollOffset(0, 500);
    struct Turn
    {
        int delta;
        bool horizontal;
        int offset;
    };
    // Starting from 500, a notch is three lines of 10, so the offsets run 530, 470, 470, 500, 500.
    // The two halves must use up the stored remainder, or the full notches further down would come
    // out wrong.
    const std::vector<Turn> turns{
        {-WHEEL_DELTA, false, 530},  // towards the user: down by three lines
        {WHEEL_DELTA * 2, false, 470},
        {-WHEEL_DELTA / 2, false, 470}, // half a notch: nothing yet
        {-WHEEL_DELTA / 2, false, 500}, // the second half completes it
        {WHEEL_DELTA, true, 500},       // no horizontal bar: the horizontal wheel does nothing
    };
    for (const Turn& t : turns)
    {
        ASSERT_TRUE(Kr70MouseWheel(view, t.delta, t.horizontal));
        Kr70PumpUntilIdle();
        EXPECT_EQ(view.Offset().y, t.offset) << t.delta;
    }
    // A child's wheel goes to its parent by default handling.
    ASSERT_TRUE(Kr70MouseWheel(view.GetDlgItem(3), -WHEEL_DELTA));
    Kr70PumpUntilIdle();
    EXPECT_EQ(view.Offset().y, 530);

    // With only a horizontal bar, the vertical wheel scrolls horizontally.
    view.SetScrollSize(1000, 50);
    // A height of 50 still fits above the horizontal bar, so no vertical one follows. The new
    // scroll size has also put the offset back to 0, which is why one notch ends at 30.
    ASSERT_FALSE(HasBar(WS_VSCROLL));
    ASSERT_TRUE(Kr70MouseWheel(view, -WHEEL_DELTA));
    Kr70PumpUntilIdle();
    EXPECT_EQ(view.Offset().x, 30);
    ASSERT_TRUE(Kr70MouseWheel(view, WHEEL_DELTA, true));
    Kr70PumpUntilIdle();
    EXPECT_EQ(view.Offset().x, 60) << "the horizontal wheel: positive goes right";
}

TEST_F(ViewFixture, GrowingTheWindowBringsTheOffsetBackAndOthersStillSeeWmSize)
{
    view.SetScrollSize(300, 400);
    view.SetScrollOffset(100, 300);
    // Compared with "greater than" below, since bars that come or go can send further WM_SIZE
    // messages for a single move.
    const int sizesBefore = view.sizes;
    view.MoveWindow(0, 0, 250, 350);
    EXPECT_GT(view.sizes, sizesBefore);
    const SIZE client = Client(view);
    // The larger client area leaves at most 50 plus a bar to scroll in both directions, less than
    // the old 100 and 300, so both parts of the offset are cut and the children follow.
    EXPECT_EQ(view.Offset(), (POINT{300 - client.cx, 400 - client.cy}));
    EXPECT_EQ(view.ChildAt(1), (POINT{6 - view.Offset().x, -view.Offset().y}));
    view.MoveWindow(0, 0, 600, 600);
    EXPECT_EQ(view.Offset(), (POINT{0, 0}));
    EXPECT_EQ(view.ChildAt(1), (POINT{6, 0}));
}

TEST_F(ViewFixture, ScrollingInvalidatesAndPaintingReachesDoPaint)
{
    view.SetScrollSize(150, 1000);
    // Takes the paints left from creating and sizing the view; otherwise the update rectangle
    // below would cover more than the scrolled strip.
    Kr70PumpUntilIdle();
    const int painted = view.paints;
    view.SetScrollOffset(0, 40);
    RECT invalid{};
    ASSERT_TRUE(GetUpdateRect(view, &invalid, FALSE));
    EXPECT_EQ(invalid.bottom, Client(view).cy);
    // Scrolling down by 40 moves the contents up and uncovers the bottom 40 rows, here 60 to 100.
    EXPECT_EQ(invalid.top, Client(view).cy - 40);
    Kr70PumpUntilIdle();
    EXPECT_GT(view.paints, painted);
    EXPECT_FALSE(GetUpdateRect(view, &invalid, FALSE));

    // Without SCRL_SCROLLCHILDREN the children stay.
    view.SetScrollExtendedStyle(0, SCRL_SCROLLCHILDREN);
    // The second child stands at 130 - 40 = 90 and must stay there while the offset goes on to 80.
    const POINT before = view.ChildAt(2);
    view.SetScrollOffset(0, 80);
    EXPECT_EQ(view.ChildAt(2), before);
}

} // namespace
