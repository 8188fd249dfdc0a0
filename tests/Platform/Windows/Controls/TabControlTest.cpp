// The tab control: tabs and their layout along each edge, the current tab, a
// person's picks through the queue with the parent's notifications, the
// wrapper, and the system's message font that tab controls draw with.
#include "ControlsFixture.h"

#include "Platform/AtlCtrls.h"
#include "Platform/WinGdi.h"
#include "Platform/WinInspect.h"

#include <string>

namespace
{

using controls_test::ControlsTest;
using controls_test::PumpUntilIdle;

// The control id given to CreateControl. TabCodes filters the parent's notifications by it, and it
// appears as #7 in the window description.
constexpr int kTabs = 7;

// Tests build their own tab controls with Make, since style and tabs differ from case to case, and
// judge them by item rectangles, the current index and the notifications the parent recorded.
class TabControlTest : public ControlsTest
{
protected:
    // The returned wrapper only carries the window handle, as in WTL, so a loop that makes several
    // controls destroys each one explicitly.
    CTabCtrl Make(DWORD style, std::initializer_list<const char16_t*> texts)
    {
        CTabCtrl tabs(CreateControl(WC_TABCONTROLW, style, kTabs));
        for (const char16_t* text : texts)
            tabs.AddItem(text);
        return tabs;
    }
    static RECT ItemRect(CTabCtrl& tabs, int index)
    {
        // Starting from -1 means a failed call returns a rectangle that matches none of the
        // expected ones.
        RECT r{-1, -1, -1, -1};
        EXPECT_TRUE(tabs.GetItemRect(index, &r)) << index;
        return r;
    }
    // Keeps the order of arrival and drops all other notifications, so tests can compare the exact
    // sequence of selection codes.
    std::vector<UINT> TabCodes() const
    {
        std::vector<UINT> codes;
        for (const auto& r : parent->received)
        {
            if (r.id == kTabs && (r.code == TCN_SELCHANGE || r.code == TCN_SELCHANGING))
                codes.push_back(r.code);
        }
        return codes;
    }
};

// RECT has no comparison operator of its own, so the four sides are compared one by one.
bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(TabControlTest, TabsAreLaidAlongTheirEdgeWithFixedMetrics)
{
    // The control is 200 x 200. "General" is 7 characters: 7 * 6 + 12 = 54 long.
    struct Case
    {
        const char* what;
        DWORD style;
        RECT first;
        RECT second;
        int rows;
    };
    // Both texts are 7 characters, so along the edge the tabs run 2 to 56 and 56 to 110. Across it
    // they are 20 thick: 2 to 22 at the top or left, 178 to 198 at the bottom or right of the 200
    // pixel control. The vertical styles swap the two axes.
    const std::vector<Case> cases{
        {"top", 0, {2, 2, 56, 22}, {56, 2, 110, 22}, 1},
        {"bottom", TCS_BOTTOM, {2, 178, 56, 198}, {56, 178, 110, 198}, 1},
        {"left", TCS_VERTICAL, {2, 2, 22, 56}, {2, 56, 22, 110}, 1},
        {"right", TCS_VERTICAL | TCS_RIGHT, {178, 2, 198, 56}, {178, 56, 198, 110}, 1},
    };
    for (const Case& c : cases)
    {
        CTabCtrl tabs = Make(c.style, {u"General", u"Details"});
        EXPECT_TRUE(Same(ItemRect(tabs, 0), c.first)) << c.what;
        EXPECT_TRUE(Same(ItemRect(tabs, 1), c.second)) << c.what;
        EXPECT_EQ(tabs.GetRowCount(), c.rows) << c.what;
        RECT none{};
        // Two tabs have the indexes 0 and 1, so 2 is the first without a rectangle.
        EXPECT_FALSE(tabs.GetItemRect(2, &none)) << c.what;
        tabs.DestroyWindow();
    }

    // Four tabs of 54 do not fit 200 pixels in one row: with TCS_MULTILINE the fourth wraps.
    CTabCtrl single = Make(0, {u"General", u"Details", u"Options", u"History"});
    // The four tabs would end at 2 + 4 * 54 = 218, yet without the style they still count as one
    // row.
    EXPECT_EQ(single.GetRowCount(), 1);
    CTabCtrl multi = Make(TCS_MULTILINE, {u"General", u"Details", u"Options", u"History"});
    EXPECT_EQ(multi.GetRowCount(), 2);
    // Three tabs end at 2 + 3 * 54 = 164 and a fourth would pass 200, so it starts again at the
    // left, one row height of 20 further down.
    EXPECT_TRUE(Same(ItemRect(multi, 3), RECT{2, 22, 56, 42}));
    EXPECT_EQ(Make(0, {}).GetRowCount(), 1) << "an empty control has its one row";
}

// Follows one control through a chain of edits in which each step relies on the tabs and the
// current index left by the step before.
TEST_F(TabControlTest, InsertingDeletingAndSettingKeepTheCurrentTabAndAreSilent)
{
    CTabCtrl tabs = Make(0, {});
    EXPECT_EQ(tabs.GetCurSel(), -1);
    TCITEMW item{};
    // The mask tells the control which fields to take; image and parameter are included so that
    // both can be checked on reading back.
    item.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM;
    item.pszText = const_cast<LPWSTR>(u"First");
    item.iImage = 3;
    item.lParam = 77;
    EXPECT_EQ(tabs.InsertItem(5, &item), 0) << "past the end: appended";
    EXPECT_EQ(tabs.GetCurSel(), 0) << "the first tab becomes current";
    // "First" was current at 0; inserting before it pushes it to 1, and the selection follows the
    // tab rather than the number.
    EXPECT_EQ(tabs.InsertItem(0, u"Zero"), 0);
    EXPECT_EQ(tabs.GetCurSel(), 1) << "the current tab moves with its index";
    EXPECT_EQ(tabs.AddItem(u"Last"), 2);
    // A negative index and a null item are both refused with -1 and add nothing, so the tabs
    // remain Zero, First, Last.
    EXPECT_EQ(tabs.InsertItem(-1, &item), -1);
    EXPECT_EQ(tabs.InsertItem(0, static_cast<LPTCITEMW>(nullptr)), -1);

    WCHAR text[4] = {};
    TCITEMW read{};
    read.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM;
    read.pszText = text;
    // The size counts the terminator, so 4 leaves room for three characters of "First".
    read.cchTextMax = 4;
    // Index 1 is "First", moved there by the insertion of "Zero", and it must still carry its
    // image 3 and parameter 77.
    ASSERT_TRUE(tabs.GetItem(1, &read));
    EXPECT_EQ(std::u16string(text), u"Fir") << "cut to the buffer";
    EXPECT_EQ(read.iImage, 3);
    EXPECT_EQ(read.lParam, 77);
    EXPECT_FALSE(tabs.GetItem(3, &read));

    struct Step
    {
        int select;
        int answer;
        int current;
    };
    // Each step starts where the last one ended. Going from 1 to 2 answers the previous index 1,
    // the invalid 7 and -1 answer -1 and leave 2 current, and going to 0 answers 2.
    for (const Step& s : std::vector<Step>{{2, 1, 2}, {7, -1, 2}, {-1, -1, 2}, {0, 2, 0}})
    {
        EXPECT_EQ(tabs.SetCurSel(s.select), s.answer) << s.select;
        EXPECT_EQ(tabs.GetCurSel(), s.current) << s.select;
    }
    // "First" lies after the current tab at 0, so removing it does not disturb the selection; the
    // next deletion then removes the current "Zero" itself.
    EXPECT_TRUE(tabs.DeleteItem(1));
    EXPECT_EQ(tabs.GetCurSel(), 0);
    EXPECT_TRUE(tabs.DeleteItem(0));
    EXPECT_EQ(tabs.GetCurSel(), -1) << "deleting the current tab leaves none current";
    EXPECT_EQ(tabs.GetItemCount(), 1);
    EXPECT_FALSE(tabs.DeleteItem(4));
    EXPECT_EQ(Kr70DescribeWindow(tabs), "SysTabControl32 #7 \"\" 0,0 200x200 tabs=1");
    // Nothing is current after the deletion, so "Last" is selected to make the dump mark it.
    tabs.SetCurSel(0);
    EXPECT_NE(Kr70DumpWindowTree(tabs).find("- \"Last\" selected"), std::string::npos) << Kr70DumpWindowTree(tabs);
    EXPECT_TRUE(TabCodes().empty()) << "the program's changes notify nothing";
}

// Unlike changes made by the program, a person's pick first asks the parent with TCN_SELCHANGING
// and reports TCN_SELCHANGE only if the parent lets it pass.
TEST_F(TabControlTest, APersonsPickNotifiesTheParentWhichMayRefuseIt)
{
    CTabCtrl tabs = Make(0, {u"General", u"Details", u"Options"});
    ASSERT_TRUE(Kr70ClickTab(tabs, 2));
    PumpUntilIdle();
    EXPECT_EQ(tabs.GetCurSel(), 2);
    EXPECT_EQ(TabCodes(), (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
    EXPECT_EQ(GetFocus(), tabs.m_hWnd) << "the click takes the focus";

    // Clicking the current tab, or beside the tabs, changes nothing.
    parent->received.clear();
    ASSERT_TRUE(Kr70ClickTab(tabs, 2));
    // The point lies below the third tab, which spans 110 to 164, but the tabs end at y=22, so it
    // hits none of them.
    ASSERT_TRUE(Kr70ClickAt(tabs, POINT{150, 100}));
    PumpUntilIdle();
    EXPECT_TRUE(TabCodes().empty());

    // The arrow keys move through the tabs while the control has the focus.
    ASSERT_TRUE(Kr70PressKey(VK_LEFT));
    PumpUntilIdle();
    // The control got the focus from the earlier click, so the key reaches it and moves from tab 2
    // to tab 1.
    EXPECT_EQ(tabs.GetCurSel(), 1);
    EXPECT_EQ(TabCodes(), (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));

    // A parent that answers TCN_SELCHANGING with TRUE keeps the current tab.
    parent->received.clear();
    // Only the question is answered with TRUE; other codes get 0, so the refusal alone accounts
    // for the result.
    parent->onNotify = [](NMHDR& header) -> LRESULT { return header.code == TCN_SELCHANGING ? TRUE : 0; };
    ASSERT_TRUE(Kr70ClickTab(tabs, 0));
    PumpUntilIdle();
    EXPECT_EQ(tabs.GetCurSel(), 1);
    // A refused pick ends after the question: no TCN_SELCHANGE follows.
    EXPECT_EQ(TabCodes(), (std::vector<UINT>{TCN_SELCHANGING}));

    // The helper answers false for a tab that does not exist and for a window that is not a tab
    // control.
    EXPECT_FALSE(Kr70ClickTab(tabs, 9));
    EXPECT_FALSE(Kr70ClickTab(parent->Handle(), 0));
}

TEST_F(TabControlTest, AdjustRectGoesBetweenTheWindowAndTheDisplayArea)
{
    struct Case
    {
        DWORD style;
        RECT display;
    };
    // The display area keeps 2 pixels from the window on the free sides and 2 from the tabs: 22 +
    // 2 = 24 where tabs sit at the top or left, 178 - 2 = 176 where they sit at the bottom or
    // right.
    const std::vector<Case> cases{
        {0, {2, 24, 198, 198}},
        {TCS_BOTTOM, {2, 2, 198, 176}},
        {TCS_VERTICAL, {24, 2, 198, 198}},
        {TCS_VERTICAL | TCS_RIGHT, {2, 2, 176, 198}},
    };
    for (const Case& c : cases)
    {
        CTabCtrl tabs = Make(c.style, {u"A"});
        RECT r{0, 0, 200, 200};
        tabs.AdjustRect(FALSE, &r);
        EXPECT_TRUE(Same(r, c.display)) << c.style << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        // TRUE goes the other way, from display area to window. It works on the rectangle just
        // computed, so the pair of calls must restore the starting values exactly.
        tabs.AdjustRect(TRUE, &r);
        EXPECT_TRUE(Same(r, RECT{0, 0, 200, 200})) << c.style;
        tabs.DestroyWindow();
    }
}

// Both layouts of the structure are accepted: the full one and the 500 byte one that ends before
// iPaddedBorderWidth. Any other size is refused.
TEST(SystemParametersTest, NonClientMetricsGiveTheDialogFontForEitherLayout)
{
    for (const UINT size : {static_cast<UINT>(sizeof(NONCLIENTMETRICSW)), 500u})
    {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = size;
        // A marker in the last field. With the short size it must survive, and with the full size
        // it must be overwritten by 0.
        metrics.iPaddedBorderWidth = 1234;
        ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, size, &metrics, 0)) << size;
        // A negative height asks for the character height without internal leading, which is why
        // the line measured below is 13 high and not 11.
        EXPECT_EQ(metrics.lfMessageFont.lfHeight, -11);
        EXPECT_EQ(std::u16string(metrics.lfMessageFont.lfFaceName), u"MS Shell Dlg");
        EXPECT_EQ(metrics.iScrollWidth, KR70_SCROLLBAR_WIDTH);
        EXPECT_EQ(metrics.iPaddedBorderWidth, size == 500u ? 1234 : 0) << "nothing beyond cbSize is written";

        // A font made from it measures as DEFAULT_GUI_FONT does.
        HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE extent{};
        GetTextExtentPoint32W(dc, u"Tab", 3, &extent);
        // Three characters at 6 pixels each, the same width per character that the tab lengths are
        // built from.
        EXPECT_EQ(extent.cx, 18);
        EXPECT_EQ(extent.cy, 13);
        // GDI does not delete a font properly while it is selected into a device context, so the
        // old one goes back first.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(font);
    }
    NONCLIENTMETRICSW wrong{};
    wrong.cbSize = 100;
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 100, &wrong, 0));
    // The structure now states its full size, so the refusal comes only from the 500 passed beside
    // it.
    wrong.cbSize = sizeof(wrong);
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 500, &wrong, 0)) << "the two sizes disagree";
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 0, nullptr, 0));
    UINT lines = 0;
    EXPECT_TRUE(SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0));
    EXPECT_EQ(lines, 3u);
}

} // namespace
