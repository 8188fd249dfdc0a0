// A window tree shaped like a parameterization control's, on an apartment
// thread with its own message loop: a control dialog holding a splitter (a
// tree stand-in left, a view dialog right) and an action area. Tab and
// Shift+Tab typed through the queue move the focus between the panes through
// a WH_GETMESSAGE hook and IsDialogMessageW; a selection in the tree is
// reflected back to it by its parent; the dump shows the whole tree.
#include "WindowsTestSupport.h"

#include "Platform/AtlSplit.h"
#include "Platform/AtlWin.h"
#include "Platform/Threads/ThreadTestSupport.h"

namespace
{

constexpr UINT kSelectionChanged = static_cast<UINT>(-402);

// Stands in for the navigation tree: a click selects and notifies the parent; the
// reflected notification comes back and is recorded.
class TreeStandIn : public CWindowImpl<TreeStandIn>
{
public:
    DECLARE_WND_CLASS(u"Kr70TestTree")
    std::vector<std::string> reflected;

    BEGIN_MSG_MAP(TreeStandIn)
        MESSAGE_HANDLER(WM_LBUTTONDOWN, OnClick)
        REFLECTED_NOTIFY_CODE_HANDLER(kSelectionChanged, OnSelectionChanged)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

    LRESULT OnClick(UINT, WPARAM, LPARAM, BOOL&)
    {
        SetFocus();
        NMHDR header{m_hWnd, static_cast<UINT_PTR>(GetDlgCtrlID()), kSelectionChanged};
        ::SendMessageW(GetParent(), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
        return 0;
    }
    LRESULT OnSelectionChanged(int, LPNMHDR header, BOOL&)
    {
        reflected.push_back(header->hwndFrom == m_hWnd ? "selection changed" : "foreign");
        return 0;
    }
};

// The splitter reflects its children's notifications before its own handling.
class ReflectingSplitter : public CSplitterWindowImpl<ReflectingSplitter, true>
{
public:
    DECLARE_WND_CLASS_EX(u"Kr70TestSplitterWindow", CS_DBLCLKS, 0)
    BEGIN_MSG_MAP(ReflectingSplitter)
        REFLECT_NOTIFICATIONS()
        CHAIN_MSG_MAP(SplitterBase)
    END_MSG_MAP()
};

// Keyboard navigation between panes, as a control does it: Tab on the last tab stop of a
// pane (Shift+Tab on the first) enters the next (previous) pane; other keys get the pane's
// dialog handling.
struct PaneNavigation
{
    static std::vector<HWND>& Panes()
    {
        thread_local std::vector<HWND> panes;
        return panes;
    }
    static HHOOK& Hook()
    {
        thread_local HHOOK hook = nullptr;
        return hook;
    }
    static HWND Neighbour(std::size_t index, bool backwards)
    {
        const std::size_t n = Panes().size();
        return Panes()[backwards ? (index + n - 1) % n : (index + 1) % n];
    }
    static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam)
    {
        auto* msg = reinterpret_cast<MSG*>(lParam);
        if (code >= 0 && wParam == PM_REMOVE && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST)
        {
            for (std::size_t i = 0; i < Panes().size(); ++i)
            {
                HWND pane = Panes()[i];
                if (pane != msg->hwnd && !IsChild(pane, msg->hwnd))
                    continue;
                if (msg->message == WM_KEYDOWN && msg->wParam == static_cast<WPARAM>(VK_TAB) &&
                    GetKeyState(VK_CONTROL) >= 0)
                {
                    HWND first = GetNextDlgTabItem(pane, nullptr, FALSE);
                    HWND last = GetNextDlgTabItem(pane, first, TRUE);
                    last = last != nullptr ? last : first;
                    const bool back = GetKeyState(VK_SHIFT) < 0;
                    if (msg->hwnd == (back ? first : last))
                    {
                        HWND next = Neighbour(i, back);
                        SetFocus(next);
                        HWND stop = back ? GetNextDlgTabItem(next, GetNextDlgTabItem(next, nullptr, FALSE), TRUE)
                                         : GetNextDlgTabItem(next, nullptr, FALSE);
                        if (stop != nullptr)
                            SetFocus(stop);
                        *msg = MSG{};
                        break;
                    }
                }
                if (IsDialogMessageW(pane, msg))
                    *msg = MSG{};
                break;
            }
        }
        return CallNextHookEx(Hook(), code, wParam, lParam);
    }
};

DLGITEMTEMPLATEW Field(WORD id, LPCWSTR text, short x)
{
    return DLGITEMTEMPLATEW{u"Kr70TestRecorder", text, id, WS_VISIBLE | WS_TABSTOP, 0, x, 4, 40, 12};
}

struct ControlTree
{
    HWND frame = nullptr;
    HWND control = nullptr;
    ReflectingSplitter splitter;
    TreeStandIn tree;
    HWND view = nullptr;
    HWND action = nullptr;
};

TEST(WindowsEndToEnd, PanesTabThroughTheHookReflectionReachesTheTreeAndTheDumpShowsAll)
{
    threads_test::ApartmentThread ui;
    ControlTree t;
    ui.Run([&] {
        windows_test::Recorder::ClassName();
        t.frame = windows_test::Recorder::Create(nullptr, 0, WS_VISIBLE, {0, 0, 700, 560}, 0, u"Frame");
        DLGTEMPLATEW control;
        control.style = WS_CHILD | WS_VISIBLE | DS_SETFONT;
        control.exStyle = WS_EX_CONTROLPARENT;
        control.cx = 443;
        control.cy = 320;
        control.fontName = u"MS Sans Serif";
        control.pointSize = 8;
        t.control = CreateDialogIndirectParamW(nullptr, &control, t.frame, nullptr, 0);
        ASSERT_NE(t.control, nullptr);

        ASSERT_NE(t.splitter.Create(t.control, RECT{0, 0, 664, 460}, nullptr, 0x56000000, 0x10200,
                                    reinterpret_cast<HMENU>(static_cast<LONG_PTR>(3))),
                  nullptr);
        t.splitter.m_bFullDrag = false;
        ASSERT_NE(t.tree.Create(t.splitter, RECT{0, 0, 10, 10}, nullptr, 0x56000000 | 0x27, 0,
                                reinterpret_cast<HMENU>(static_cast<LONG_PTR>(4))),
                  nullptr);
        DLGTEMPLATEW view;
        view.style = WS_CHILD | WS_VISIBLE | DS_CONTROL;
        view.cx = 230;
        view.cy = 131;
        view.items = {Field(1001, u"Tag", 4), Field(1002, u"Unit", 48), Field(1003, u"Range", 92)};
        t.view = CreateDialogIndirectParamW(nullptr, &view, t.splitter, nullptr, 0);
        ASSERT_NE(t.view, nullptr);
        t.splitter.SetSplitterPanes(t.tree, t.view);
        t.splitter.SetSplitterPos(-1);

        DLGTEMPLATEW action;
        action.style = WS_CHILD | WS_VISIBLE | DS_CONTROL;
        action.y = 284;
        action.cx = 249;
        action.cy = 28;
        action.items = {Field(100, u"Close", 4), Field(200, u"Cancel", 60)};
        t.action = CreateDialogIndirectParamW(nullptr, &action, t.control, nullptr, 0);
        ASSERT_NE(t.action, nullptr);

        PaneNavigation::Panes() = {t.tree, t.view, t.action};
        PaneNavigation::Hook() = SetWindowsHookExW(WH_GETMESSAGE, &PaneNavigation::Proc, nullptr, 0);
        ASSERT_NE(PaneNavigation::Hook(), nullptr);
        SetFocus(GetDlgItem(t.view, 1001));
    });

    // Each key goes through the thread's queue and loop; Run waits until it was processed.
    const auto press = [&](bool shift) {
        ui.Run([&] { Kr70Tab(shift); });
        HWND focus = nullptr;
        ui.Run([&] { focus = GetFocus(); });
        return focus;
    };
    struct Step
    {
        bool shift;
        HWND* pane;
        int id; // 0: the pane window itself
    };
    const std::vector<Step> steps{
        {false, &t.view, 1002},  {false, &t.view, 1003},  {false, &t.action, 100}, {false, &t.action, 200},
        {false, nullptr, 0} /* the tree */, {true, nullptr, 0},
    };
    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        HWND focus = press(steps[i].shift);
        HWND expected = steps[i].pane == nullptr ? t.tree.m_hWnd : GetDlgItem(*steps[i].pane, steps[i].id);
        EXPECT_EQ(focus, expected) << "step " << i;
    }
    // Back into the view by a click, then Shift+Tab on its first tab stop enters the tree.
    ui.Run([&] { Kr70Click(GetDlgItem(t.view, 1001)); });
    EXPECT_EQ(press(false), GetDlgItem(t.view, 1002));
    EXPECT_EQ(press(true), GetDlgItem(t.view, 1001));
    EXPECT_EQ(press(true), t.tree.m_hWnd);

    // A click on the tree notifies its parent, which reflects the notification back.
    ui.Run([&] {
        Kr70Click(t.tree);
    });
    ui.Run([&] { EXPECT_EQ(t.tree.reflected, std::vector<std::string>{"selection changed"}); });

    std::string dump;
    ui.Run([&] { dump = Kr70DumpWindowTree(t.frame); });
    EXPECT_EQ(dump, "Kr70TestRecorder #0 \"Frame\" 0,0 700x560\n"
                    "  #32770 #0 \"\" 0,0 664x520\n"
                    "    Kr70TestSplitterWindow #3 \"\" 0,0 664x460 pos=328\n"
                    "      Kr70TestTree #4 \"\" 0,0 328x456 focus\n"
                    "      #32770 #0 \"\" 332,0 328x456\n"
                    "        Kr70TestRecorder #1001 \"Tag\" 6,6 60x19\n"
                    "        Kr70TestRecorder #1002 \"Unit\" 72,6 60x19\n"
                    "        Kr70TestRecorder #1003 \"Range\" 138,6 60x19\n"
                    "    #32770 #0 \"\" 0,461 373x45\n"
                    "      Kr70TestRecorder #100 \"Close\" 6,6 60x19\n"
                    "      Kr70TestRecorder #200 \"Cancel\" 90,6 60x19\n");

    ui.Run([&] {
        EXPECT_TRUE(UnhookWindowsHookEx(PaneNavigation::Hook()));
        DestroyWindow(t.frame);
        EXPECT_EQ(t.tree.m_hWnd, nullptr);
        EXPECT_EQ(t.splitter.m_hWnd, nullptr);
    });
}

} // namespace
