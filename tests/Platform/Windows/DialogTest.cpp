// Dialogs from in-code templates: dialog units, creation and WM_INITDIALOG,
// the default procedure, keyboard navigation (Tab over control parents,
// arrows in groups, Return and Escape), and CDialogImpl.
#include "WindowsTestSupport.h"

#include "Platform/AtlWin.h"
#include "Platform/WinGdi.h"
#include "Platform/WinResource.h"

namespace
{

using windows_test::Recorder;
using windows_test::Seen;

// Tests that build dialogs from templates made in memory and look at what reaches their windows.
// DialogLog's procedure records initialisation and commands, while the recorder controls log their
// own messages. The fixture builds an outer dialog with a child dialog inside; the tests queue
// keys, let PumpDialog hand them to the dialog, then check focus and logs. The logs outlive a
// test, so they are cleared before the messages of interest. SettingsDialog covers the class-based
// route through a message map, and the last test follows a template's font.
struct DialogLog
{
    static std::vector<Seen>& Log()
    {
        // One log per thread, so the test sees what was recorded on its own thread and needs no
        // lock.
        thread_local std::vector<Seen> log;
        return log;
    }
    static INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_INITDIALOG || message == WM_COMMAND)
        {
            Log().push_back({hwnd, message, wParam, lParam});
            // TRUE has two meanings here: for WM_INITDIALOG it lets the dialog set the default
            // focus, for WM_COMMAND it says the command was handled.
            return TRUE;
        }
        return FALSE;
    }
};

// Positions and sizes are in dialog units. With y = 24 the item lands at 4 * 6 / 4 = 6 and 24 * 13
// / 8 = 39 pixels and measures 60 by 16.
DLGITEMTEMPLATEW Item(WORD id, DWORD style, short y)
{
    DLGITEMTEMPLATEW item;
    item.className = u"Kr70TestRecorder";
    item.id = id;
    item.style = style | WS_VISIBLE;
    item.x = 4;
    item.y = y;
    item.cx = 40;
    item.cy = 10;
    return item;
}

// Processes the calling thread's messages as a dialog's owner loop does.
void PumpDialog(HWND dialog)
{
    MSG msg{};
    // Peeking ends the loop when the queue is empty, where GetMessageW would block the test.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        // A message the dialog accepts has already been processed. Dispatching it again would
        // deliver it twice.
        if (!IsDialogMessageW(dialog, &msg))
        {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Called for its effect, as the result is dropped: the templates name the recorder class
        // by its text, so the class has to exist before a dialog is built.
        Recorder::ClassName();
        Recorder::Log().clear();
        DialogLog::Log().clear();
        DLGTEMPLATEW t;
        t.style = WS_POPUP | WS_VISIBLE;
        t.cx = 200;
        t.cy = 100;
        // WS_GROUP on 103 and 106 makes 103 to 105 one arrow group. The tab stops are 101, 103 and
        // 106; 102, 104 and 105 are passed over by Tab.
        t.items = {Item(101, WS_TABSTOP, 0),
                   Item(102, 0, 12),
                   Item(103, WS_TABSTOP | WS_GROUP, 24),
                   Item(104, 0, 36),
                   Item(105, 0, 48),
                   Item(106, WS_TABSTOP | WS_GROUP, 60)};
        // The last argument, 77, comes back as lParam of WM_INITDIALOG.
        m_dialog = CreateDialogIndirectParamW(nullptr, &t, nullptr, &DialogLog::Proc, 77);
        ASSERT_NE(m_dialog, nullptr);
        // A child dialog inside: its tab stops join the outer dialog's, hidden and disabled ones do not.
        DLGTEMPLATEW inner;
        inner.style = WS_CHILD | WS_VISIBLE | DS_CONTROL;
        // Below the outer items, the last of which ends at 60 + 10 = 70.
        inner.y = 72;
        inner.cx = 100;
        inner.cy = 20;
        inner.items = {Item(201, WS_TABSTOP, 0), Item(202, WS_TABSTOP, 0), Item(203, WS_TABSTOP | WS_DISABLED, 0),
                       Item(204, WS_TABSTOP, 0)};
        // Without a procedure the child dialog adds nothing to DialogLog, so the tests can count
        // the outer dialog's entries exactly.
        m_inner = CreateDialogIndirectParamW(nullptr, &inner, m_dialog, nullptr, 0);
        ASSERT_NE(m_inner, nullptr);
        // Item adds WS_VISIBLE to every style, so 202 has to be hidden after creation. With 203
        // disabled, Tab can reach 201 and 204 here.
        ShowWindow(GetDlgItem(m_inner, 202), SW_HIDE);
    }
    void TearDown() override
    {
        // The inner dialog is a child window and goes with the outer one.
        if (IsWindow(m_dialog))
            DestroyWindow(m_dialog);
    }
    // Looks in the outer dialog first, then in the inner one. The ids of the two do not overlap,
    // so the order does not matter; an unknown id gives null.
    HWND Control(int id) const
    {
        HWND hwnd = GetDlgItem(m_dialog, id);
        return hwnd != nullptr ? hwnd : GetDlgItem(m_inner, id);
    }
    // The tests count on the recorder to report this value as its dialog code. It stays until it
    // is set again.
    void SetCode(int id, LRESULT code) { SetWindowLongPtrW(Control(id), GWLP_USERDATA, code); }

    HWND m_dialog = nullptr;
    HWND m_inner = nullptr;
};

TEST(DialogUnits, ConvertWithTheFixedBaseUnits)
{
    struct Case
    {
        RECT dlu;
        RECT pixels;
    };
    const std::vector<Case> cases{
        {{0, 0, 443, 320}, {0, 0, 664, 520}}, {{0, 0, 249, 28}, {0, 0, 373, 45}},
        {{0, 0, 230, 131}, {0, 0, 345, 212}}, {{0, 0, 351, 43}, {0, 0, 526, 69}},
        {{7, 7, 187, 91}, {10, 11, 280, 147}},
    };
    for (const Case& c : cases)
    {
        RECT r = c.dlu;
        // The rectangle is converted in place, hence the copy. No dialog is needed, because the
        // base units are fixed.
        ASSERT_TRUE(MapDialogRect(nullptr, &r));
        EXPECT_TRUE(EqualRect(&r, &c.pixels)) << c.dlu.right << "x" << c.dlu.bottom;
    }
    EXPECT_EQ(LOWORD(GetDialogBaseUnits()), 6);
    EXPECT_EQ(HIWORD(GetDialogBaseUnits()), 13);
}

TEST_F(DialogTest, CreationBuildsTheItemsThenInitialisesAndFocusesTheFirstTabStop)
{
    EXPECT_EQ(Kr70GetClassName(m_dialog), u"#32770");
    // The template's 200 by 100 units: 200 * 6 / 4 = 300 and 100 * 13 / 8 = 162.5, cut to 162.
    EXPECT_EQ(Kr70GetWindowRectInParent(m_dialog).right, 300);
    EXPECT_EQ(Kr70GetWindowRectInParent(m_dialog).bottom, 162);
    const RECT item = Kr70GetWindowRectInParent(Control(103));
    EXPECT_EQ(item.left, 6);
    EXPECT_EQ(item.top, 39);
    EXPECT_EQ(item.right - item.left, 60);
    EXPECT_EQ(item.bottom - item.top, 16);
    ASSERT_EQ(DialogLog::Log().size(), 1u);
    // wParam names the control that is about to get the focus, the first tab stop, and the
    // procedure's TRUE lets that happen.
    EXPECT_EQ(DialogLog::Log()[0], (Seen{m_dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(Control(101)), 77}));
    EXPECT_EQ(GetFocus(), Control(101));
    EXPECT_TRUE(IsWindowVisible(m_dialog));
    // The template does not set this extended style; it comes with DS_CONTROL. Tab needs it to
    // enter the child dialog.
    EXPECT_NE(GetWindowLongPtrW(m_inner, GWL_EXSTYLE) & WS_EX_CONTROLPARENT, 0);

    DLGTEMPLATEW bad;
    // One item of an unknown class makes the whole creation fail. The next two calls fail for want
    // of a template: a null pointer and an id that no template has.
    bad.items = {DLGITEMTEMPLATEW{u"NoSuchClass", u"", 1, 0, 0, 0, 0, 10, 10}};
    EXPECT_EQ(CreateDialogIndirectParamW(nullptr, &bad, nullptr, &DialogLog::Proc, 0), nullptr);
    EXPECT_EQ(CreateDialogIndirectParamW(nullptr, nullptr, nullptr, &DialogLog::Proc, 0), nullptr);
    EXPECT_EQ(CreateDialogParamW(nullptr, MAKEINTRESOURCEW(999), nullptr, &DialogLog::Proc, 0), nullptr);
}

TEST_F(DialogTest, TabAndShiftTabWalkTheTabStopsThroughControlParents)
{
    // Starts from 101, where creation put the focus. After 204, the last stop of the inner dialog,
    // the walk wraps to 101.
    const std::vector<int> forward{103, 106, 201, 204, 101, 103};
    for (int expected : forward)
    {
        Kr70Tab();
        PumpDialog(m_dialog);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), expected);
    }
    // Continues from 103, where the forward walk ended, so the first step back is 101 and the
    // second wraps to 204.
    const std::vector<int> backward{101, 204, 201, 106, 103, 101};
    for (int expected : backward)
    {
        Kr70Tab(true);
        PumpDialog(m_dialog);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), expected);
    }
    // Tab keys are not typed into the controls.
    for (int id : {101, 103, 106, 201, 204})
    {
        for (const Seen& s : Recorder::Log())
            EXPECT_FALSE(s.hwnd == Control(id) && s.message == WM_CHAR);
    }
    // Direct calls, both ways, and from outside the tab stops.
    EXPECT_EQ(GetNextDlgTabItem(m_dialog, nullptr, FALSE), Control(101));
    EXPECT_EQ(GetNextDlgTabItem(m_dialog, nullptr, TRUE), Control(204));
    // 102 is no tab stop, but its place in the order still counts: the stop after it is 103 and
    // the one before it is 101.
    EXPECT_EQ(GetNextDlgTabItem(m_dialog, Control(102), FALSE), Control(103));
    EXPECT_EQ(GetNextDlgTabItem(m_dialog, Control(102), TRUE), Control(101));
    // With the inner dialog as the root the search stays inside it, so 204 wraps to 201 and not to
    // 101.
    EXPECT_EQ(GetNextDlgTabItem(m_inner, Control(204), FALSE), Control(201));
}

TEST_F(DialogTest, AControlThatWantsTabKeepsIt)
{
    SetCode(101, DLGC_WANTTAB);
    Kr70Tab();
    PumpDialog(m_dialog);
    EXPECT_EQ(GetFocus(), Control(101));
    bool typed = false;
    for (const Seen& s : Recorder::Log())
        typed = typed || (s.hwnd == Control(101) && s.message == WM_CHAR && s.wParam == '\t');
    // The key has to go the ordinary way, through translation, to arrive as a tab character.
    EXPECT_TRUE(typed);
}

TEST_F(DialogTest, ArrowsMoveInsideTheGroupAndClickRadioButtons)
{
    SetFocus(Control(103));
    SetCode(104, DLGC_RADIOBUTTON);
    struct Step
    {
        int key;
        int focus;
    };
    // The group wraps at both ends: down from 105 gives 103, and up from 103 gives 105. 106 is
    // never reached, since it starts the next group.
    const std::vector<Step> steps{{VK_DOWN, 104}, {VK_RIGHT, 105}, {VK_DOWN, 103}, {VK_UP, 105}, {VK_LEFT, 104}};
    for (const Step& s : steps)
    {
        Kr70PressKey(s.key);
        PumpDialog(m_dialog);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), s.focus) << s.key;
    }
    const std::vector<UINT> seen = Recorder::Messages(Control(104));
    // The steps enter 104 twice, the first and the last time. Moving onto a control that reports
    // itself as a radio button also clicks it.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), BM_CLICK), 2);
    // A control that wants arrows keeps them.
    SetCode(104, DLGC_WANTARROWS);
    Kr70PressKey(VK_DOWN);
    PumpDialog(m_dialog);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 104);
}

TEST_F(DialogTest, ReturnPressesTheFocusedOrTheDefaultButtonAndEscapeCancels)
{
    struct Case
    {
        int focus;
        LRESULT focusCode;
        WPARAM defId; // 0: none set
        WPARAM command;
        int controlId; // 0: no control
    };
    // Without a default id Return sends IDOK with no control. A default id on the outer dialog
    // also holds while the focus is in the inner one, but a focused push button, as in the last
    // row, comes before the default.
    const std::vector<Case> cases{
        {101, 0, 0, MAKEWPARAM(IDOK, BN_CLICKED), 0},
        {101, 0, 106, MAKEWPARAM(106, BN_CLICKED), 106},
        {201, 0, 106, MAKEWPARAM(106, BN_CLICKED), 106},
        {103, DLGC_UNDEFPUSHBUTTON, 106, MAKEWPARAM(103, BN_CLICKED), 103},
    };
    for (const Case& c : cases)
    {
        DialogLog::Log().clear();
        SendMessageW(m_dialog, DM_SETDEFID, c.defId, 0);
        // The reply carries the id in the low word and DC_HASDEFID in the high word, and is plain
        // 0 when no default is set.
        EXPECT_EQ(SendMessageW(m_dialog, DM_GETDEFID, 0, 0), c.defId != 0 ? MAKELRESULT(c.defId, DC_HASDEFID) : 0);
        SetCode(c.focus, c.focusCode);
        SetFocus(Control(c.focus));
        Kr70PressKey(VK_RETURN);
        PumpDialog(m_dialog);
        ASSERT_EQ(DialogLog::Log().size(), 1u) << c.focus;
        EXPECT_EQ(DialogLog::Log()[0].wParam, c.command);
        EXPECT_EQ(DialogLog::Log()[0].lParam, reinterpret_cast<LPARAM>(c.controlId != 0 ? Control(c.controlId) : nullptr));
        // Reset, so that the code of this case does not affect later key presses.
        SetCode(c.focus, 0);
    }
    // A disabled default button is not pressed.
    EnableWindow(Control(106), FALSE);
    DialogLog::Log().clear();
    SetFocus(Control(101));
    Kr70PressKey(VK_RETURN);
    PumpDialog(m_dialog);
    // 106 is still the default from the last case. As it is disabled, Return sends nothing at all
    // and does not fall back to IDOK.
    EXPECT_TRUE(DialogLog::Log().empty());

    Kr70PressKey(VK_ESCAPE);
    PumpDialog(m_dialog);
    ASSERT_EQ(DialogLog::Log().size(), 1u);
    // The dialog has no control with the id IDCANCEL; Escape sends the command all the same.
    EXPECT_EQ(DialogLog::Log()[0].wParam, MAKEWPARAM(IDCANCEL, BN_CLICKED));
}

TEST_F(DialogTest, MessagesOfOtherWindowsAreNotTheDialogs)
{
    HWND other = Recorder::Create(nullptr, 0, WS_VISIBLE);
    MSG msg{other, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    // FALSE leaves the message to the caller, even though Tab would mean something to this dialog.
    EXPECT_FALSE(IsDialogMessageW(m_dialog, &msg));
    MSG mine{Control(101), WM_APP, 0, 0, 0, {0, 0}};
    EXPECT_TRUE(IsDialogMessageW(m_dialog, &mine)); // dispatched
    EXPECT_EQ(Recorder::Messages(Control(101)).back(), WM_APP);
    DestroyWindow(other);
}

// Routes messages through an ATL message map and notes each handled step as text, so that the test
// can compare the whole sequence.
class SettingsDialog : public CDialogImpl<SettingsDialog>
{
public:
    enum
    {
        IDD = 4500
    };
    std::vector<std::string> events;
    // Must point to a live flag before the window is destroyed, because OnFinalMessage writes
    // through it without a check.
    bool* finished = nullptr;

    // COMMAND_ID_HANDLER takes IDOK with any notification code, while COMMAND_HANDLER needs both
    // id 7 and code 0x300.
    BEGIN_MSG_MAP(SettingsDialog)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_APP, OnAsk)
        COMMAND_ID_HANDLER(IDOK, OnOk)
        COMMAND_HANDLER(7, 0x300, OnEditChange)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM lParam, BOOL&)
    {
        events.push_back("init " + std::to_string(lParam));
        return FALSE; // no default focus
    }
    LRESULT OnAsk(UINT, WPARAM wParam, LPARAM, BOOL&) { return static_cast<LRESULT>(wParam * 2); }
    LRESULT OnOk(WORD, WORD id, HWND, BOOL&)
    {
        events.push_back("ok " + std::to_string(id));
        // Destroys the window from inside its own handler. The object itself stays, as it belongs
        // to the test, and OnFinalMessage follows once the window has had its last message.
        DestroyWindow();
        return 0;
    }
    LRESULT OnEditChange(WORD code, WORD id, HWND, BOOL&)
    {
        events.push_back("change " + std::to_string(id) + " " + std::to_string(code));
        return 0;
    }
    void OnFinalMessage(HWND) override { *finished = true; }
};

TEST(DialogImplTest, BindsTheObjectToADialogOfTheModulesTemplates)
{
    Recorder::ClassName();
    DLGTEMPLATEW t;
    t.style = WS_POPUP;
    t.cx = 100;
    t.cy = 50;
    t.items = {Item(7, WS_TABSTOP, 0)};
    // Registers the template under the module and IDD, which is where Create looks for it. It has
    // to come before Create.
    ASSERT_TRUE(Kr70AddDialogTemplate(SettingsDialog::GetResourceInstance(), MAKEINTRESOURCEW(SettingsDialog::IDD), &t));

    SettingsDialog dialog;
    bool finished = false;
    dialog.finished = &finished;
    // The 5 travels to OnInitDialog as lParam and shows up as "init 5".
    HWND hwnd = dialog.Create(nullptr, 5);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(dialog.m_hWnd, hwnd);
    // OnInitDialog returned FALSE, so the dialog must not move the focus to its tab stop.
    EXPECT_EQ(GetFocus() == dialog.GetDlgItem(7), false);
    // A handled message's result travels through the dialog's message result.
    EXPECT_EQ(SendMessageW(hwnd, WM_APP, 21, 0), 42);
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(7, 0x300), reinterpret_cast<LPARAM>(dialog.GetDlgItem(7)));
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(7, 0x200), 0); // another code: not this handler
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    // The code is printed in decimal, 0x300 = 768, and IDOK is 1. The message with code 0x200 left
    // no entry.
    EXPECT_EQ(dialog.events, (std::vector<std::string>{"init 5", "change 7 768", "ok 1"}));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_TRUE(finished);
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

} // namespace

namespace
{

// A dialog procedure that claims the dialog's last messages for itself.
INT_PTR CALLBACK ClaimsTheEnd(HWND, UINT message, WPARAM, LPARAM)
{
    // Claiming these two messages tells the dialog that they are handled, so the font checks also
    // cover a dialog whose procedure does that.
    return message == WM_DESTROY || message == WM_NCDESTROY ? TRUE : FALSE;
}

// For each template the test checks which font arrives, who is told of it and who owns it, then
// builds a second dialog to see the font reused.
TEST(DialogFontTest, ATemplateFontReachesTheDialogAndEveryItemAndIsSharedByDialogs)
{
    Recorder::ClassName();
    struct Case
    {
        const char* what;
        DWORD style;
        std::u16string face;
        WORD points;
        DLGPROC proc;
        // Negative, as it is a character height in pixels at 96 dots per inch: 8 * 96 / 72 = 10.67
        // gives -11, and 10 * 96 / 72 = 13.33 gives -13.
        LONG height; // 0: no font
    };
    const std::vector<Case> cases{
        {"8 points", DS_SETFONT, u"MS Shell Dlg", 8, &DialogLog::Proc, -11},
        {"10 points, a procedure that claims WM_NCDESTROY", DS_SHELLFONT, u"Tahoma", 10, &ClaimsTheEnd, -13},
        {"no DS_SETFONT", 0, u"MS Shell Dlg", 8, &DialogLog::Proc, 0},
        {"DS_SETFONT without a face", DS_SETFONT, u"", 8, &DialogLog::Proc, 0},
    };
    for (const Case& c : cases)
    {
        const DWORD gdiBefore = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
        DLGTEMPLATEW t;
        // The third case has a face and a size but no font flag, so they must be ignored.
        t.style = WS_POPUP | c.style;
        t.cx = 100;
        t.cy = 50;
        t.fontName = c.face;
        t.pointSize = c.points;
        t.items = {Item(1, WS_TABSTOP, 0), Item(2, WS_TABSTOP, 12)};
        DLGITEMTEMPLATEW edit = Item(3, WS_TABSTOP, 24);
        // An EDIT control does not write to the recorder's log. Its font is checked by asking it,
        // and the count of told items stays at 2, not 3.
        edit.className = u"EDIT";
        t.items.push_back(edit);
        Recorder::Log().clear();
        HWND dialog = CreateDialogIndirectParamW(nullptr, &t, nullptr, c.proc, 0);
        ASSERT_NE(dialog, nullptr) << c.what;
        const auto font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
        EXPECT_EQ(font != nullptr, c.height != 0) << c.what;
        // Also holds without a font: then both answers are null.
        EXPECT_EQ(reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog, 3, WM_GETFONT, 0, 0)), font) << c.what;
        int told = 0;
        for (const Seen& s : Recorder::Log())
        {
            if (s.message == WM_SETFONT)
            {
                EXPECT_EQ(reinterpret_cast<HFONT>(s.wParam), font) << c.what;
                ++told;
            }
        }
        EXPECT_EQ(told, c.height != 0 ? 2 : 0) << c.what << ": each recording item is told once";
        if (font != nullptr)
        {
            LOGFONTW logFont{};
            ASSERT_EQ(GetObjectW(font, sizeof logFont, &logFont), static_cast<int>(sizeof logFont));
            EXPECT_EQ(logFont.lfHeight, c.height) << c.what;
            EXPECT_EQ(std::u16string(logFont.lfFaceName), c.face) << c.what;
            EXPECT_TRUE(DeleteObject(font)) << "the system's font stays, as a stock object does";
            // Reading the font again after DeleteObject shows that the success reported above did
            // not remove it.
            EXPECT_EQ(GetObjectW(font, sizeof logFont, &logFont), static_cast<int>(sizeof logFont));
        }
        // Compared while the dialog is still open: a font counted as this process's object would
        // raise the number.
        EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdiBefore) << c.what << ": held by the system";
        DestroyWindow(dialog);
        // A second dialog of the same face and size shares the font.
        HWND again = CreateDialogIndirectParamW(nullptr, &t, nullptr, c.proc, 0);
        // The first dialog is already gone, so an equal handle means the font outlived it. In the
        // cases without a font both are null.
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(again, WM_GETFONT, 0, 0)), font) << c.what;
        DestroyWindow(again);
    }
}

} // namespace
