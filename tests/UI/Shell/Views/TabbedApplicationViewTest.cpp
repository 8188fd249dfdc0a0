// Tabbed views: the page rectangle for each side the tabs stand on, adding
// and selecting pages, a tab change with its activations and event, the
// focus across a page change, what the container passes to its pages, the
// fonts by orientation, and teardown.
#include "UI/Shell/ViewsTestDoubles.h"

#include "UI/Shell/Views/GenericTabbedApplicationView.h"
#include "UI/Shell/Views/GenericTabbedPage.h"
#include "UI/Contracts/Events/ViewEvent.h"
#include "UI/support/FakeApplicationView.h"

#include "Platform/CommCtrl.h"
#include "Platform/WinGdi.h"
#include "Platform/WinInspect.h"

#include <gtest/gtest.h>

using namespace viewstest;

namespace
{
using Strings = std::vector<std::string>;

// A page that records what the container asks of it; its window is a child
// dialog of the container with one tab stop.
class Page : public uitest::FakeApplicationView
{
public:
    // The journal is held by reference, so it has to outlive the page. The fixture keeps it as a
    // member and deletes the container, and with it the added pages, in TearDown, before members
    // are destroyed.
    Page(ULONG viewId, HWND container, Strings& journal) : m_viewId(viewId), m_journal(journal)
    {
        DLGTEMPLATEW t;
        // The style has no WS_VISIBLE, so the page starts hidden. A page that a test finds visible
        // was therefore shown by the container.
        t.style = WS_CHILD | DS_CONTROL;
        t.cx = 100;
        t.cy = 50;
        DLGITEMTEMPLATEW edit;
        edit.className = u"EDIT";
        edit.id = 10;
        edit.style = WS_VISIBLE | WS_TABSTOP;
        edit.cx = 40;
        edit.cy = 12;
        t.items.push_back(edit);
        m_window = CreateDialogIndirectParamW(nullptr, &t, container, nullptr, 0);
    }
    ~Page() override { Log("delete"); }

    ULONG GetViewId() override { return m_viewId; }
    HWND GetWindow() override { return m_window; }
    bool IsActive() override { return m_active; }
    void Activate() override
    {
        Log("activate");
        m_active = true;
    }
    void Deactivate() override
    {
        Log("deactivate");
        m_active = false;
    }
    void UpdateControls(const _bstr_t&) override { Log("update"); }
    // A nonzero state, so that the 0 expected from the container cannot have come from a page.
    int GetViewState() override { return 2; }
    void UpdateUI(long id, const _bstr_t&) override { Log("notification " + std::to_string(id)); }
    // The view id goes into the answer, which lets a test tell which page the container asked.
    _bstr_t GetListOfControls() override
    {
        return _bstr_t(("<ListOfControls id=\"" + std::to_string(m_viewId) + "\"/>").c_str());
    }
    void RefreshEnabledStates() override { Log("refresh"); }

    HWND Edit() const { return GetDlgItem(m_window, 10); }

private:
    // An entry is the view id, a space and the action. Page 2 being activated gives "2 activate",
    // so one shared journal shows the order of calls across pages.
    void Log(const std::string& what) { m_journal.push_back(std::to_string(m_viewId) + " " + what); }

    ULONG m_viewId;
    Strings& m_journal;
    HWND m_window = nullptr;
    bool m_active = false;
};

// Records the view-activated events the container dispatches.
class EventController : public FakeController
{
public:
    // Events of other types fail the cast and leave no trace, yet they too are answered with true.
    bool DispatchEvent(CUIEventBase* event) override
    {
        if (auto* activated = dynamic_cast<CViewActivatedEvent*>(event))
            activated_.push_back(activated->GetViewId());
        return true;
    }
    std::vector<LONG> activated_;
};

class TabbedView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_frame = CreateWindowExW(0, u"STATIC", u"frame", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr,
                                  nullptr, nullptr);
        m_container = new CGenericTabbedApplicationView();
        // A fatal failure here skips the test body, but googletest still runs TearDown, so the
        // cleanup must cope with a container that has no window.
        ASSERT_NE(m_container->Create(m_frame), nullptr);
        m_container->SetViewId(900);
        m_container->SetController(&m_controller);
        // IsWindowVisible also looks at the parents. The frame and the container both have to be
        // visible, or Shown would be false for every page.
        ShowWindow(m_container->GetWindow(), SW_SHOW);
        MoveWindow(m_container->GetWindow(), 0, 0, 400, 300, TRUE);
    }
    void TearDown() override
    {
        // The container goes first, while its parent window, the controller and the journal still
        // exist.
        DeleteContainer();
        DestroyWindow(m_frame);
    }
    void DeleteContainer()
    {
        // A test may delete the container itself. The pointer is then null, and the second call
        // from TearDown does nothing.
        if (m_container == nullptr)
            return;
        // The window is destroyed before the C++ object, and IsWindow passes over a handle that
        // was never created or is already gone.
        if (IsWindow(m_container->GetWindow()))
            DestroyWindow(m_container->GetWindow());
        delete m_container;
        m_container = nullptr;
    }
    // The container owns the page from here on and deletes it with itself, so the returned pointer
    // is good until DeleteContainer. The caller must not delete it.
    Page* AddPage(ULONG viewId, const char16_t* text, int expectedIndex)
    {
        auto* page = new Page(viewId, m_container->GetWindow(), m_journal);
        EXPECT_EQ(m_container->AddPage(_bstr_t(text), page), expectedIndex);
        return page;
    }
    // A click on the tab, as a person picks it.
    void PickTab(int index)
    {
        const HWND tab = m_container->GetTabControl().m_hWnd;
        RECT item{};
        // The middle of the tab's rectangle is clicked: a tab from 40 to 80 across and 2 to 22
        // down is hit at (60, 12). A failed assertion leaves just this helper, and the calling
        // test goes on.
        ASSERT_TRUE(SendMessageW(tab, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
        ASSERT_TRUE(Kr70ClickAt(tab, POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2}));
        // Messages still queued after the click are handled here, before the test looks at the
        // result.
        Kr70PumpUntilIdle();
    }
    // Both states must hold. Its negation would pass for a page that is merely hidden or merely
    // disabled, so tests for a waiting page check the two separately.
    static bool Shown(HWND window) { return IsWindowVisible(window) && IsWindowEnabled(window); }

    HWND m_frame = nullptr;
    EventController m_controller;
    CGenericTabbedApplicationView* m_container = nullptr;
    Strings m_journal;
};
} // namespace

TEST_F(TabbedView, ThePageRectangleLeavesRoomForTheTabsOnTheirSide)
{
    struct Case
    {
        DWORD style;
        const char* side;
    };
    // TCS_RIGHT and TCS_BOTTOM are the same bit in the Windows headers. It means the right side
    // when TCS_VERTICAL is set and the bottom when it is not.
    for (const Case& c : {Case{0, "top"}, Case{TCS_BOTTOM, "bottom"}, Case{TCS_VERTICAL, "left"},
                          Case{TCS_VERTICAL | TCS_RIGHT, "right"}})
    {
        SCOPED_TRACE(c.side);
        CTabbedControl tabs(nullptr);
        RECT area{0, 0, 400, 300};
        ASSERT_NE(tabs.Create(m_frame, &area, nullptr, WS_CHILD | WS_VISIBLE | c.style), nullptr);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        WCHAR text[] = u"Tab";
        item.pszText = text;
        // One tab is needed because the expected strip size is computed from the rectangle of tab
        // 0.
        tabs.SendMessage(TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        RECT tab{};
        tabs.SendMessage(TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab));
        const LONG rows = static_cast<LONG>(tabs.SendMessage(TCM_GETROWCOUNT, 0, 0));
        // The strip takes the tab's height for each row plus 5 pixels. One row of 20-pixel tabs
        // gives 25, so the page is {3, 25, 397, 297} with tabs on top and {3, 3, 397, 275} with
        // tabs at the bottom.
        const LONG stripHeight = (tab.bottom - tab.top) * rows + 5;
        // With vertical tabs the rows stand side by side, so the tab's width decides how much room
        // the page loses.
        const LONG stripWidth = (tab.right - tab.left) * rows + 5;
        ASSERT_GT(tab.bottom - tab.top, 0);

        RECT page{};
        tabs.GetPageRect(page);
        // The three sides without tabs keep a margin of 3 pixels, which in the 400 by 300 area
        // puts the far edges at 397 and 297. The last branch is the right side.
        const RECT expected = c.style == 0               ? RECT{3, stripHeight, 397, 297}
                              : c.style == TCS_BOTTOM    ? RECT{3, 3, 397, 300 - stripHeight}
                              : c.style == TCS_VERTICAL ? RECT{stripWidth, 3, 397, 297}
                                                         : RECT{3, 3, 400 - stripWidth, 297};
        EXPECT_EQ(page.left, expected.left);
        EXPECT_EQ(page.top, expected.top);
        EXPECT_EQ(page.right, expected.right);
        EXPECT_EQ(page.bottom, expected.bottom);
        tabs.DestroyWindow();
    }
}

TEST_F(TabbedView, TheFirstPageIsShownAtOnceAndLaterOnesWaitHiddenAndDisabled)
{
    Page* first = AddPage(1, u"One", 0);
    EXPECT_TRUE(Shown(first->GetWindow()));
    EXPECT_EQ(m_container->GetTabControl().SendMessage(TCM_GETCURSEL, 0, 0), 0);
    // The first page becomes visible without a call to its Activate. Activation comes with a tab
    // change or from the container's own Activate.
    EXPECT_TRUE(m_journal.empty()) << "no activation and no event";
    EXPECT_TRUE(m_controller.activated_.empty());

    Page* second = AddPage(2, u"Two", 1);
    EXPECT_TRUE(Shown(first->GetWindow()));
    EXPECT_FALSE(IsWindowVisible(second->GetWindow()));
    EXPECT_FALSE(IsWindowEnabled(second->GetWindow()));
    EXPECT_EQ(m_container->GetTabControl().GetPageCount(), 2);
    // With two pages the valid indexes are 0 and 1. An index past the end or below zero yields
    // null.
    EXPECT_EQ(m_container->GetTabControl().GetPage(2), nullptr);
    EXPECT_EQ(m_container->GetTabControl().GetPage(-1), nullptr);
}

TEST_F(TabbedView, PickingATabSwitchesPagesActivationsAndRaisesOneEvent)
{
    Page* first = AddPage(1, u"One", 0);
    Page* second = AddPage(2, u"Two", 1);
    m_journal.clear();
    PickTab(1);
    EXPECT_FALSE(IsWindowVisible(first->GetWindow()));
    EXPECT_FALSE(IsWindowEnabled(first->GetWindow()));
    EXPECT_TRUE(Shown(second->GetWindow()));
    // The old page is deactivated before the new one is activated, and neither gets any other
    // recorded call.
    EXPECT_EQ(m_journal, (Strings{"1 deactivate", "2 activate"}));
    // The event carries the page's view id, not its tab index: the tab at index 1 holds view 2.
    EXPECT_EQ(m_controller.activated_, std::vector<LONG>{2});
    // The page stands in the page rectangle, in the container's coordinates.
    RECT page{};
    m_container->GetTabControl().GetPageRect(page);
    const RECT placed = Kr70GetWindowRectInParent(second->GetWindow());
    EXPECT_EQ(placed.left, page.left);
    EXPECT_EQ(placed.top, page.top);
    EXPECT_EQ(placed.right, page.right);
    EXPECT_EQ(placed.bottom, page.bottom);
}

TEST_F(TabbedView, TheFocusFollowsThePageOnlyWhenItWasInsideTheOldOne)
{
    Page* first = AddPage(1, u"One", 0);
    Page* second = AddPage(2, u"Two", 1);
    AddPage(3, u"Three", 2);
    SetFocus(first->Edit());
    // SelectPage changes the page without a mouse click, so no click can shift the focus. It was
    // in the first page's edit and moves to the second page's single tab stop.
    m_container->GetTabControl().SelectPage(1);
    EXPECT_EQ(GetFocus(), second->Edit());

    // Now the focus is outside the current page, on the tabs themselves, and must stay there when
    // the third page comes up.
    SetFocus(m_container->GetTabControl().m_hWnd);
    m_container->GetTabControl().SelectPage(2);
    EXPECT_EQ(GetFocus(), m_container->GetTabControl().m_hWnd);
}

TEST_F(TabbedView, TheContainerPassesOnToTheCurrentPageOrToEveryPage)
{
    AddPage(1, u"One", 0);
    AddPage(2, u"Two", 1);
    m_journal.clear();
    m_container->Activate();
    m_container->Activate();
    // Each Activate raises an event, even when repeated, and it names the current page's view 1
    // rather than the container's own id 900.
    EXPECT_EQ(m_controller.activated_, (std::vector<LONG>{1, 1}));
    m_container->UpdateControls(_bstr_t(u"<ViewData/>"));
    m_container->UpdateUI(100, _bstr_t(u"14"));
    m_container->RefreshEnabledStates();
    m_container->Deactivate();
    // RefreshEnabledStates reaches both pages, the hidden one included. The other calls go to the
    // current page alone.
    EXPECT_EQ(m_journal, (Strings{"1 activate", "1 activate", "1 update", "1 notification 100", "1 refresh",
                                  "2 refresh", "1 deactivate"}));
    EXPECT_FALSE(m_container->IsActive());
    EXPECT_EQ(m_container->GetViewState(), 0) << "whatever the pages' states";
    EXPECT_EQ(Utf8(m_container->GetListOfControls()), "<ListOfControls id=\"1\"/>");
}

TEST_F(TabbedView, TheTabFontFollowsTheTabsOrientation)
{
    struct Case
    {
        DWORD style;
        LONG escapement;
    };
    // lfEscapement counts tenths of a degree, counterclockwise: 900 makes the text read upwards on
    // the left, and 2700 makes it read downwards on the right.
    for (const Case& c : {Case{0, 0}, Case{TCS_VERTICAL, 900}, Case{TCS_VERTICAL | TCS_RIGHT, 2700}})
    {
        SCOPED_TRACE(c.escapement);
        CTabbedControl tabs(nullptr);
        RECT area{0, 0, 100, 100};
        ASSERT_NE(tabs.Create(m_frame, &area, nullptr, WS_CHILD | c.style), nullptr);
        const auto font = reinterpret_cast<HGDIOBJ>(tabs.SendMessage(WM_GETFONT, 0, 0));
        ASSERT_NE(font, nullptr);
        LOGFONTW description{};
        ASSERT_NE(GetObjectW(font, sizeof(description), &description), 0);
        EXPECT_EQ(description.lfEscapement, c.escapement);
        EXPECT_EQ(description.lfOrientation, c.escapement);
        tabs.DestroyWindow();
    }
}

TEST_F(TabbedView, DeletingTheContainerDeletesEveryPage)
{
    AddPage(1, u"One", 0);
    AddPage(2, u"Two", 1);
    m_journal.clear();
    DeleteContainer();
    // Exactly one entry per page, in the order of adding. A page deleted twice or deactivated
    // during teardown would add a line and fail the comparison.
    EXPECT_EQ(m_journal, (Strings{"1 delete", "2 delete"}));
}

TEST_F(TabbedView, AGenericTabbedPageIsAViewOnItsOwnTemplate)
{
    auto* page = new CGenericTabbedPage();
    ASSERT_NE(page->Create(m_container->GetWindow()), nullptr);
    page->SetViewId(31);
    // The mask covers two styles, and the expectation holds when neither is set. The page is thus
    // created hidden, as the container expects to show it itself.
    EXPECT_FALSE(GetWindowLongPtrW(page->GetWindow(), GWL_STYLE) & (WS_VISIBLE | WS_CLIPCHILDREN));
    // WS_EX_CONTROLPARENT lets dialog keyboard navigation go into the page and reach the controls
    // inside it.
    EXPECT_TRUE(GetWindowLongPtrW(page->GetWindow(), GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    EXPECT_EQ(m_container->AddPage(_bstr_t(u"Page"), page), 0);
    EXPECT_EQ(Utf8(m_container->GetListOfControls()), "<ListOfControls id=\"31\"/>\r\n");
}
