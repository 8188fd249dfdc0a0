// A window tree shaped like a parameterization control's: a control window
// (WS_EX_CONTROLPARENT) with a toolbar on top, a status bar of nine parts at
// the bottom and a splitter between them, a tree on the splitter's left and a
// child dialog on its right. The tree and the toolbar are superclasses of the
// common controls that handle their own notifications, reflected back to
// them by their parents. Driven through the queue as a person would.
#include "ControlsFixture.h"

#include "Platform/AtlCtrls.h"
#include "Platform/AtlSplit.h"
#include "Platform/WinInspect.h"
#include "Platform/WinResource.h"
#include "Platform/Windows/WindowsTestSupport.h"

namespace
{

using controls_test::ControlsTest;

// Builds a live window tree for each test, feeds it synthetic clicks, hovers and clock steps, and
// compares what the windows recorded with fixed expectations. The fixture registers icon
// resources, creates the control window and has it build its children, because the toolbar's
// images come from those resources. A child's notification goes to its parent window, which sends
// it back to the child, whose handler appends to a public vector that the tests read. Input
// travels through the queue, so the tests pump until idle before they look at results.
const Kr70IconResource kIcons[] = {{20, 16, 16}, {34, 16, 16}};
// The function's own address serves as a module handle that no other function shares. Registering,
// loading and unregistering must all pass this same value.
HMODULE TestModule()
{
    return reinterpret_cast<HMODULE>(&TestModule);
}

// The navigation tree: shows the view of a selected item, selects a right-clicked item.
class NavigationTree : public CWindowImpl<NavigationTree, CTreeViewCtrl>
{
public:
    DECLARE_WND_SUPERCLASS(u"TestNavigationTree", CTreeViewCtrl::GetWndClassName())

    std::vector<LPARAM> shownViews;

    // Only reflected notifications match the first two entries. Other reflected messages go to the
    // default window procedure under their original message number.
    BEGIN_MSG_MAP(NavigationTree)
        REFLECTED_NOTIFY_CODE_HANDLER(TVN_SELCHANGEDW, OnSelChanged)
        REFLECTED_NOTIFY_CODE_HANDLER(NM_RCLICK, OnRightClick)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

private:
    // The lParam is the number given to InsertItem, so selecting "Settings" appends 50002.
    LRESULT OnSelChanged(int, LPNMHDR header, BOOL&)
    {
        shownViews.push_back(reinterpret_cast<LPNMTREEVIEWW>(header)->itemNew.lParam);
        return 0;
    }
    LRESULT OnRightClick(int, LPNMHDR, BOOL&)
    {
        // NM_RCLICK carries no coordinates, so the point comes from the last message taken off the
        // queue. It is in screen coordinates and must be converted before the hit test.
        const DWORD position = ::GetMessagePos();
        POINT pt{GET_X_LPARAM(position), GET_Y_LPARAM(position)};
        ::ScreenToClient(m_hWnd, &pt);
        UINT flags = 0;
        HTREEITEM item = HitTest(pt, &flags);
        // Over empty space the hit test gives null, and passing that to SelectItem would clear the
        // selection. For a real item, SelectItem raises TVN_SELCHANGED, so OnSelChanged records
        // the view for right clicks too.
        if (item != nullptr)
            SelectItem(item);
        return 0;
    }
};

// The toolbar: turns a reflected click into (command, check state after it).
class ToolbarArea : public CWindowImpl<ToolbarArea, CToolBarCtrl>
{
public:
    DECLARE_WND_SUPERCLASS(u"TestToolbarArea", CToolBarCtrl::GetWndClassName())

    std::vector<std::pair<int, int>> actions; // command, 0 checked / 1 not checked / 2 no check button

    BEGIN_MSG_MAP(ToolbarArea)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        REFLECTED_COMMAND_CODE_HANDLER(0, OnCommand)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

private:
    // Handling WM_SIZE here keeps it from the underlying toolbar procedure, so the toolbar does
    // not resize itself over the rectangle set by ControlWindow::Layout.
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
    LRESULT OnCommand(WORD, WORD id, HWND, BOOL&)
    {
        TBBUTTON button{};
        GetButton(CommandToIndex(id), &button);
        // The button has already toggled when the command arrives. Command 10 starts checked, so
        // its first click records 1 and its second 0; command 11 lacks BTNS_CHECK and records 2.
        const int state = (button.fsStyle & BTNS_CHECK) == 0 ? 2 : (IsButtonChecked(id) ? 0 : 1);
        actions.emplace_back(id, state);
        return 0;
    }
};

// The splitter reflects its children's notifications to them.
class Splitter : public CSplitterWindowImpl<Splitter>
{
public:
    // Without CS_DBLCLKS Windows would send the splitter plain button-down messages instead of
    // double clicks.
    DECLARE_WND_CLASS_EX(u"TestSplitter", CS_DBLCLKS, 0)

    BEGIN_MSG_MAP(Splitter)
        REFLECT_NOTIFICATIONS()
        CHAIN_MSG_MAP(CSplitterWindowImpl<Splitter>)
    END_MSG_MAP()
};

// The control window: lays out toolbar, splitter and status bar; answers the
// toolbar's tooltip questions with the button's pool string; reflects the rest.
class ControlWindow : public CWindowImpl<ControlWindow>
{
public:
    DECLARE_WND_CLASS(u"TestControlWindow")

    NavigationTree tree;
    ToolbarArea toolbar;
    Splitter splitter;
    CMultiPaneStatusBarCtrl status;
    // A bare handle, since the dialog has no wrapper object. It is a child of the splitter and is
    // destroyed with it.
    HWND view = nullptr;
    // Holds the idFrom of each tip request, which for a toolbar button is its command id.
    std::vector<UINT_PTR> tipRequests;

    // Needs an existing m_hWnd and registered icons. The creation order of splitter, status bar
    // and toolbar fixes their z-order, which the dump test spells out.
    void Build()
    {
        splitter.Create(m_hWnd, nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                        WS_EX_CONTROLPARENT | WS_EX_CLIENTEDGE);
        // With full drag off, dragging shows a ghost bar and the panes are resized only when the
        // drag ends.
        splitter.m_bFullDrag = false;
        tree.Create(splitter, nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP);
        tree.ModifyStyle(0, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS);

        // The id 0xE801 is the 59393 seen in the dump. SBARS_TOOLTIPS gives the bar a tooltip
        // window of its own.
        status.Create(m_hWnd, u"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | SBARS_TOOLTIPS, 0xE801);
        // These are pane ids, not indexes: later calls such as SetPaneText(508, ...) find the part
        // through them.
        const int panes[9] = {500, 501, 502, 503, 504, 505, 506, 507, 508};
        // Passing false skips loading pane texts from string resources with the same ids.
        status.SetPanes(panes, 9, false);
        int borders[3] = {};
        status.GetBorders(borders);
        int edges[9] = {120};
        // Each edge is a right-hand coordinate, so widths and gaps add up. With a gap of 2 the
        // edges run 120, 146 (120+2+24), 288 (146+2+140), 314 and on to 418. borders[2] is the gap
        // between parts.
        for (int i = 1; i < 8; ++i)
            edges[i] = edges[i - 1] + borders[2] + (panes[i] == 502 ? 140 : 24);
        // An edge of -1 stretches the last part to the right end of the bar.
        edges[8] = -1;
        status.SetParts(9, edges);

        toolbar.Create(m_hWnd, nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | TBSTYLE_TOOLTIPS);
        toolbar.SetButtonStructSize(20);
        images.Create(16, 15, ILC_COLOR32 | ILC_MASK, 4, 4);
        // The toolbar only borrows the image list, so the list has to outlive it; OnFinalMessage
        // destroys it.
        toolbar.SetImageList(images);
        AddButton(10, 20, BTNS_CHECK, TBSTATE_ENABLED | TBSTATE_CHECKED, u"Show navigation tree");
        AddButton(11, 34, BTNS_BUTTON, TBSTATE_ENABLED, u"Print");

        DLGTEMPLATEW page;
        // DS_CONTROL lets the dialog act as a page inside another window, with its controls
        // joining the parent's keyboard navigation.
        page.style = WS_CHILD | WS_VISIBLE | DS_CONTROL;
        // This size is provisional: the splitter stretches the dialog to its pane, 442x348 in the
        // dump.
        page.cx = 100;
        page.cy = 60;
        page.title = u"View";
        for (WORD id : {301, 302})
        {
            DLGITEMTEMPLATEW item;
            // The class must be registered before the dialog is created, or creating the dialog
            // fails.
            item.className = windows_test::Recorder::ClassName();
            item.id = id;
            item.style = WS_VISIBLE | WS_TABSTOP;
            item.x = 4;
            // Template coordinates are dialog units. The items sit at y 4 and 18, which the dump
            // shows as pixels 6 and 29.
            item.y = static_cast<short>(4 + (id - 301) * 14);
            item.cx = 60;
            item.cy = 12;
            page.items.push_back(item);
        }
        view = CreateDialogIndirectParamW(nullptr, &page, splitter, &ViewProc, 0);
        splitter.SetSplitterPanes(tree, view);
        Layout();
        // Set once Layout has given the splitter its real width. The value counts from the left of
        // its client area and becomes the tree's width.
        splitter.SetSplitterPos(150);
    }
    // The toolbar and status bar keep the heights they already have and the splitter gets the
    // rest: 400 - 26 - 22 = 352. The message map has no WM_SIZE entry, so a later resize does not
    // run this again.
    void Layout()
    {
        RECT client{};
        ::GetClientRect(m_hWnd, &client);
        // Window rectangles are in screen coordinates, but only their differences are used, so no
        // conversion is needed.
        RECT bar{};
        ::GetWindowRect(toolbar, &bar);
        RECT statusRect{};
        ::GetWindowRect(status, &statusRect);
        const int toolbarHeight = bar.bottom - bar.top;
        const int statusHeight = statusRect.bottom - statusRect.top;
        ::MoveWindow(toolbar, 0, 0, client.right, toolbarHeight, TRUE);
        ::MoveWindow(splitter, 0, toolbarHeight, client.right, client.bottom - toolbarHeight - statusHeight, TRUE);
        ::MoveWindow(status, 0, client.bottom - statusHeight, client.right, statusHeight, TRUE);
    }
    // Runs after the window's last message, when the toolbar that used the images is already gone.
    void OnFinalMessage(HWND) override { images.Destroy(); }

    // The tip handler comes first so that it can answer before reflection. When it clears
    // bHandled, the notification goes on to REFLECT_NOTIFICATIONS.
    BEGIN_MSG_MAP(ControlWindow)
        NOTIFY_CODE_HANDLER(TTN_GETDISPINFOW, OnToolTipText)
        REFLECT_NOTIFICATIONS()
    END_MSG_MAP()

private:
    // TRUE for WM_INITDIALOG lets the system choose the initial focus; FALSE leaves other messages
    // to the dialog's default handling.
    static INT_PTR CALLBACK ViewProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

    void AddButton(int command, WORD iconId, BYTE style, BYTE state, const char16_t* tip)
    {
        HICON icon = static_cast<HICON>(LoadImageW(TestModule(), MAKEINTRESOURCEW(iconId), IMAGE_ICON, 16, 16, 0));
        const int image = images.AddIcon(icon);
        // The image list keeps its own copy of the picture, so the icon can go at once.
        DestroyIcon(icon);
        std::u16string strings = tip;
        // The toolbar expects a list of strings ended by an extra null. This pushed null ends the
        // string and the one from c_str() ends the list.
        strings.push_back(u'\0');
        const int text = toolbar.AddStrings(strings.c_str());
        TBBUTTON button{};
        button.iBitmap = image;
        button.idCommand = command;
        button.fsState = state;
        button.fsStyle = style;
        // Keeps the string's pool index with the button, where OnToolTipText reads it back.
        // Setting iString to -1 leaves the button without a label.
        button.dwData = static_cast<DWORD_PTR>(text);
        button.iString = -1;
        toolbar.AddButtons(1, &button);
    }
    LRESULT OnToolTipText(int idCtrl, LPNMHDR header, BOOL& bHandled)
    {
        // Recorded before the lookup, so a request for an unknown button counts too.
        tipRequests.push_back(header->idFrom);
        auto* info = reinterpret_cast<LPNMTTDISPINFOW>(header);
        TBBUTTON button{};
        if (!toolbar.GetButton(toolbar.CommandToIndex(idCtrl), &button))
        {
            bHandled = FALSE;
            return 0;
        }
        WCHAR text[512] = {};
        toolbar.GetString(static_cast<int>(button.dwData), text, 510);
        // The field holds 80 characters. Zeroing it and copying at most 79 keeps the final null,
        // so longer strings are cut to 79.
        std::fill(std::begin(info->szText), std::end(info->szText), u'\0');
        std::copy_n(text, 79, info->szText);
        return 0;
    }

    CImageList images;
};

class ShellLayoutTest : public ControlsTest
{
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // Must precede Build, whose AddButton calls load icons 20 and 34 from this registration.
        ASSERT_TRUE(Kr70RegisterModuleResources(TestModule(), Kr70ModuleResources{kIcons, {}, {}}));
        const RECT rect{0, 0, 600, 400};
        ASSERT_NE(control.Create(nullptr, &rect, u"Control", WS_VISIBLE | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT), nullptr);
        control.Build();
        Items();
        Kr70PumpUntilIdle();
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed, in which case there may be no
        // window to destroy.
        if (control.IsWindow())
            control.DestroyWindow();
        Kr70UnregisterModuleResources(TestModule());
        ControlsTest::TearDown();
    }
    void Items()
    {
        device = control.tree.InsertItem(TVIF_TEXT | TVIF_PARAM, u"Device", 0, 0, 0, 0, 50001, TVI_ROOT, TVI_LAST);
        settings = control.tree.InsertItem(TVIF_TEXT | TVIF_PARAM, u"Settings", 0, 0, 0, 0, 50002, device, TVI_LAST);
        process = control.tree.InsertItem(TVIF_TEXT | TVIF_PARAM, u"Process", 0, 0, 0, 0, 50003, TVI_ROOT, TVI_LAST);
        // Expanded only after "Settings" exists, since an item without children has nothing to
        // expand. A collapsed parent would leave "Settings" with no row to click.
        control.tree.Expand(device);
    }

    ControlWindow control;
    HTREEITEM device = nullptr, settings = nullptr, process = nullptr;
};

TEST_F(ShellLayoutTest, SelectingATreeItemComesBackToTheTreeThroughTheSplittersReflection)
{
    ASSERT_TRUE(Kr70ClickTreeItem(control.tree, settings));
    Kr70PumpUntilIdle();
    EXPECT_EQ(control.tree.GetSelectedItem(), settings);
    // One entry shows that building the tree selected nothing and that the click was reported
    // once.
    EXPECT_EQ(control.tree.shownViews, std::vector<LPARAM>{50002});

    // A right click selects through the message position's hit test.
    ASSERT_TRUE(Kr70ClickTreeItem(control.tree, process, Kr70MouseButton::Right));
    Kr70PumpUntilIdle();
    EXPECT_EQ(control.tree.GetSelectedItem(), process);
    EXPECT_EQ(control.tree.shownViews, (std::vector<LPARAM>{50002, 50003}));

    // A right click on empty space changes nothing.
    ASSERT_TRUE(Kr70ClickAt(control.tree, POINT{30, 200}, Kr70MouseButton::Right));
    Kr70PumpUntilIdle();
    EXPECT_EQ(control.tree.shownViews.size(), 2u);
}

TEST_F(ShellLayoutTest, ClickingTheCheckButtonTogglesItThenTheCommandIsReflectedToTheToolbar)
{
    Kr70StartSpy();
    for (int command : {10, 10, 11})
    {
        ASSERT_TRUE(Kr70ClickToolbarButton(control.toolbar, command));
        Kr70PumpUntilIdle();
    }
    Kr70StopSpy();
    EXPECT_EQ(control.toolbar.actions, (std::vector<std::pair<int, int>>{{10, 1}, {10, 0}, {11, 2}}));
    std::vector<WPARAM> commands;
    for (const Kr70SpiedMessage& m : Kr70SpiedMessages())
    {
        // The spy sees other traffic as well, so only WM_COMMAND sent to the control window is
        // kept, which is the message before its reflection.
        if (m.kind == Kr70SpyKind::Sent && m.hwnd == control.m_hWnd && m.message == WM_COMMAND)
        {
            commands.push_back(m.wParam);
            EXPECT_EQ(reinterpret_cast<HWND>(m.lParam), control.toolbar.m_hWnd);
        }
    }
    // The notification code in the high word is 0, so wParam equals the bare command id.
    EXPECT_EQ(commands, (std::vector<WPARAM>{10, 10, 11}));

    // A disabled button takes no click.
    control.toolbar.EnableButton(11, FALSE);
    Kr70ClickToolbarButton(control.toolbar, 11);
    Kr70PumpUntilIdle();
    EXPECT_EQ(control.toolbar.actions.size(), 3u);
}

TEST_F(ShellLayoutTest, HoveringAButtonAsksTheControlWindowForTheTip)
{
    ASSERT_TRUE(Kr70HoverToolbarButton(control.toolbar, 11));
    Kr70PumpUntilIdle();
    // Hovering alone asks for nothing; the request comes once the test clock has passed the
    // initial delay.
    EXPECT_TRUE(control.tipRequests.empty());
    ASSERT_TRUE(Kr70AdvanceClock(KR70_TOOLTIP_INITIAL_DELAY));
    EXPECT_EQ(control.tipRequests, std::vector<UINT_PTR>{11});
    Kr70ToolTipState tip{};
    ASSERT_TRUE(Kr70GetToolTipState(control.toolbar.GetToolTips(), &tip));
    EXPECT_TRUE(tip.shown);
    EXPECT_EQ(tip.shownText, u"Print");
}

TEST_F(ShellLayoutTest, TheDumpShowsTheWholeTree)
{
    control.tree.SelectItem(settings);
    HICON icon = static_cast<HICON>(LoadImageW(TestModule(), MAKEINTRESOURCEW(34), IMAGE_ICON, 16, 16, 0));
    control.status.SetPaneIcon(500, icon);
    control.status.SetPaneText(500, u"Connected");
    control.status.SetPaneText(508, u"Ready");
    Kr70PumpUntilIdle();

    // Children top first in z-order (creation order); the splitter's client area lies
    // inside its 2-pixel client edge: the tree takes [0, 150), the bar 4 pixels, the view
    // the rest of 596. Status edges: 120, then the gap of 2 and 24 (140 for pane 502);
    // the status bar's and the toolbar's own tooltips, hidden, one tool per part or button.
    // The tree and the toolbar are named by the controls they are built on.
    const std::string expected = "TestControlWindow #0 \"Control\" 0,0 600x400\n"
                                 "  TestSplitter #0 \"\" 0,26 600x352 pos=150\n"
                                 "    SysTreeView32 #0 \"\" 0,0 150x348 sel=1\n"
                                 "      - \"Device\" expanded image=0\n"
                                 "        - \"Settings\" selected image=0\n"
                                 "      - \"Process\" image=0\n"
                                 "    #32770 #0 \"View\" 154,0 442x348\n"
                                 "      Kr70TestRecorder #301 \"\" 6,6 90x19\n"
                                 "      Kr70TestRecorder #302 \"\" 6,29 90x19\n"
                                 "  msctls_statusbar32 #59393 \"\" 0,378 600x22 parts=9\n"
                                 "    | \"Connected\" right=120 icon=34\n"
                                 "    | \"\" right=146\n"
                                 "    | \"\" right=288\n"
                                 "    | \"\" right=314\n"
                                 "    | \"\" right=340\n"
                                 "    | \"\" right=366\n"
                                 "    | \"\" right=392\n"
                                 "    | \"\" right=418\n"
                                 "    | \"Ready\" right=-1\n"
                                 "    tooltips_class32 #0 \"\" 0,0 0x0 hidden tools=9\n"
                                 "  ToolbarWindow32 #0 \"\" 0,0 600x26 buttons=2\n"
                                 "    * #10 image=0 check checked tip=\"Show navigation tree\"\n"
                                 "    * #11 image=1 tip=\"Print\"\n"
                                 "    tooltips_class32 #0 \"\" 0,0 0x0 hidden tools=2\n";
    EXPECT_EQ(Kr70DumpWindowTree(control), expected);
    // The status bar does not own the icon, so it must stay alive until the dump has described it.
    DestroyIcon(icon);
}

} // namespace
