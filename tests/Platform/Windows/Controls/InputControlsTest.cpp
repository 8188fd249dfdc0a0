// The input controls in a dialog built from an in-code template and driven
// through the queue with the input driver, as a person drives them: typed
// keys in edits, picks in a drop list, the date picker's calendar and keys,
// check boxes; the notifications the dialog receives and the window-tree dump.
#include "Platform/CommCtrl.h"
#include "Platform/WinInspect.h"
#include "Platform/WinUser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{

// The dump test looks for "#10" and "#20" as text, so changing the edit's or the combo box's id
// means changing those strings too.
constexpr int kEdit = 10;
constexpr int kOtherEdit = 11;
constexpr int kCombo = 20;
constexpr int kDate = 30;
constexpr int kCheck = 40;
constexpr int kProgress = 50;

// One notification as the dialog heard it. The defaulted comparison lets a test compare a whole
// log with the expected list, order included.
struct Heard
{
    UINT message; // WM_COMMAND or WM_NOTIFY
    int id;
    UINT code;
    bool operator==(const Heard&) const = default;
};

// The date of the last DTN_DATETIMECHANGE.
SYSTEMTIME& ChangedTo()
{
    // Not reset between tests or steps, so it means something only right after a date change was
    // heard.
    thread_local SYSTEMTIME time{};
    return time;
}

std::vector<Heard>& HeardLog()
{
    // The log outlives each test, so a test clears it just before the part whose notifications it
    // checks.
    thread_local std::vector<Heard> log;
    return log;
}

// Records commands and notifications without acting on them. TRUE for WM_INITDIALOG lets the
// dialog give the focus to its first control; FALSE otherwise leaves the default handling in
// place.
INT_PTR CALLBACK DialogProc(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND)
        HeardLog().push_back({WM_COMMAND, LOWORD(wParam), HIWORD(wParam)});
    else if (message == WM_NOTIFY)
    {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        HeardLog().push_back({WM_NOTIFY, static_cast<int>(header->idFrom), header->code});
        // The structure behind lParam is the sender's and is good only during the message, so the
        // date is copied out.
        if (header->code == DTN_DATETIMECHANGE)
            ChangedTo() = reinterpret_cast<const NMDATETIMECHANGE*>(lParam)->st;
    }
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// Keys as a person gives them: a text typed, or one key with Shift or Ctrl held.
struct Stroke
{
    // A text that is not empty wins over key. Type with an empty text would therefore make Give
    // press key 0.
    std::u16string text;
    int key = 0;
    bool shift = false;
    bool ctrl = false;
};
Stroke Type(std::u16string text) { return Stroke{std::move(text)}; }
Stroke Key(int key, bool shift = false, bool ctrl = false) { return Stroke{u"", key, shift, ctrl}; }
Stroke Ctrl(char letter) { return Key(letter, false, true); }

class InputControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HeardLog().clear();
        DLGTEMPLATEW t;
        t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
        t.cx = 200;
        t.cy = 150;
        t.title = u"Inputs";
        // The order of the items is the tab order: the focus test needs kOtherEdit to come right
        // after kEdit.
        t.items = {
            {u"EDIT", u"", kEdit, WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 4, 4, 80, 12},
            {u"EDIT", u"", kOtherEdit, WS_VISIBLE | WS_TABSTOP, WS_EX_CLIENTEDGE, 4, 20, 80, 12},
            {u"COMBOBOX", u"", kCombo, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 4, 36, 80, 80},
            {DATETIMEPICK_CLASSW, u"", kDate, WS_VISIBLE | WS_TABSTOP, 0, 4, 56, 80, 12},
            {u"BUTTON", u"Auto", kCheck, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 4, 72, 80, 12},
            {PROGRESS_CLASSW, u"", kProgress, WS_VISIBLE, 0, 4, 88, 80, 8},
        };
        dialog = CreateDialogIndirectParamW(nullptr, &t, nullptr, &DialogProc, 0);
        ASSERT_NE(dialog, nullptr);
        edit = GetDlgItem(dialog, kEdit);
        ASSERT_NE(edit, nullptr);
        Pump();
        // Creating the dialog and giving the first control the focus can send notifications, and
        // they must not count against the test.
        HeardLog().clear();
    }
    void TearDown() override
    {
        if (IsWindow(dialog))
            DestroyWindow(dialog);
    }

    // The dialog gets each message first, as in a program's loop, which is what makes Tab move the
    // focus. A message it has taken must not be dispatched a second time.
    void Pump() const
    {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            if (!IsDialogMessageW(dialog, &msg))
            {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
    }
    // Sends the strokes to whichever window has the focus, so the caller sets it first. Pumping
    // after each one lets the next act on the state the last one left. A failed assertion ends
    // this helper but not the test that called it.
    void Give(const std::vector<Stroke>& strokes) const
    {
        for (const Stroke& s : strokes)
        {
            if (!s.text.empty())
                ASSERT_TRUE(Kr70TypeText(s.text));
            else
                ASSERT_TRUE(Kr70PressKey(s.key, s.shift, s.ctrl));
            Pump();
        }
    }
    // Counts WM_COMMAND entries only; a WM_NOTIFY with the same id and code does not match.
    std::size_t Count(int id, UINT code) const
    {
        return static_cast<std::size_t>(
            std::count(HeardLog().begin(), HeardLog().end(), Heard{WM_COMMAND, id, code}));
    }
    static std::u16string TextOf(HWND hwnd)
    {
        // Room for 255 characters and the null; a longer text would come back cut.
        WCHAR buffer[256]{};
        GetWindowTextW(hwnd, buffer, 256);
        return buffer;
    }
    static std::pair<DWORD, DWORD> Selection(HWND hwnd)
    {
        // The 99s show up in a comparison if the message does not fill them. Passing pointers
        // gives full 32-bit positions, where the packed return value has 16 bits for each.
        DWORD start = 99, end = 99;
        SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return {start, end};
    }

    HWND dialog = nullptr;
    HWND edit = nullptr;
};

TEST_F(InputControlsTest, TypedKeysEditTheTextCaretAndSelection)
{
    struct Case
    {
        const char* name;
        DWORD style;     // added to the edit's style
        int limit;       // EM_LIMITTEXT when not 0
        std::vector<Stroke> strokes;
        std::u16string wantText;
        std::pair<DWORD, DWORD> wantSel;
        // One EN_CHANGE for each real change and none for a refused or empty one. In the cut and
        // paste case four typed letters, one cut and one paste make 6; with a limit of 3, typing
        // six letters makes 3.
        std::size_t wantChanges;
        bool wantModified;
    } cases[] = {
        {"typing appends", 0, 0, {Type(u"abc")}, u"abc", {3, 3}, 3, true},
        {"backspace", 0, 0, {Type(u"abc\b")}, u"ab", {2, 2}, 4, true},
        {"backspace at the start does nothing", 0, 0, {Type(u"ab"), Key(VK_HOME), Type(u"\b")}, u"ab", {0, 0}, 2, true},
        {"home then type inserts", 0, 0, {Type(u"abc"), Key(VK_HOME), Type(u"x")}, u"xabc", {1, 1}, 4, true},
        {"left and the delete key", 0, 0, {Type(u"abc"), Key(VK_LEFT), Key(VK_LEFT), Key(VK_DELETE)}, u"ac", {1, 1}, 4,
         true},
        {"delete at the end does nothing", 0, 0, {Type(u"ab"), Key(VK_DELETE)}, u"ab", {2, 2}, 2, true},
        {"shift+right selects, typing replaces", 0, 0,
         {Type(u"abcd"), Key(VK_HOME), Key(VK_RIGHT, true), Key(VK_RIGHT, true), Type(u"z")}, u"zcd", {1, 1}, 5, true},
        {"shift+home selects back to the start", 0, 0, {Type(u"abcd"), Key(VK_LEFT), Key(VK_HOME, true)}, u"abcd",
         {0, 3}, 4, true},
        {"shift+end then backspace deletes the selection", 0, 0,
         {Type(u"abcd"), Key(VK_HOME), Key(VK_RIGHT), Key(VK_END, true), Type(u"\b")}, u"a", {1, 1}, 5, true},
        {"left collapses a selection to its start", 0, 0, {Type(u"abc"), Ctrl('A'), Key(VK_LEFT), Type(u"x")},
         u"xabc", {1, 1}, 4, true},
        {"ctrl+a then typing replaces all", 0, 0, {Type(u"abc"), Ctrl('A'), Type(u"q")}, u"q", {1, 1}, 4, true},
        {"ctrl+x cuts, ctrl+v pastes", 0, 0,
         {Type(u"abcd"), Key(VK_HOME), Key(VK_RIGHT, true), Key(VK_RIGHT, true), Ctrl('X'), Key(VK_END), Ctrl('V')},
         u"cdab", {4, 4}, 6, true},
        {"ctrl+c copies, ctrl+v pastes", 0, 0, {Type(u"ab"), Ctrl('A'), Ctrl('C'), Key(VK_END), Ctrl('V')}, u"abab",
         {4, 4}, 3, true},
        {"ctrl+z undoes, again redoes", 0, 0, {Type(u"ab"), Ctrl('Z')}, u"a", {1, 1}, 3, true},
        {"undo twice is the change again", 0, 0, {Type(u"ab"), Ctrl('Z'), Ctrl('Z')}, u"ab", {2, 2}, 4, true},
        {"upper case", ES_UPPERCASE, 0, {Type(u"aB1\u00e9-z")}, u"AB1\u00c9-Z", {6, 6}, 6, true},
        {"the limit refuses further characters", 0, 3, {Type(u"abcdef")}, u"abc", {3, 3}, 3, true},
        {"a paste is cut to the limit", 0, 5, {Type(u"abc"), Ctrl('A'), Ctrl('C'), Key(VK_END), Ctrl('V')}, u"abcab",
         {5, 5}, 4, true},
        {"read-only refuses typing, deleting and pasting", ES_READONLY, 0,
         {Type(u"abc\b"), Key(VK_DELETE), Ctrl('V'), Ctrl('X'), Ctrl('Z')}, u"", {0, 0}, 0, false},
    };
    // Each case adds its own style to this one, so the original must be kept to undo the addition.
    const LONG_PTR baseStyle = GetWindowLongPtrW(edit, GWL_STYLE);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Takes off the last case's style before the text is emptied, so that ES_READONLY or
        // ES_UPPERCASE does not carry over into this case.
        SetWindowLongPtrW(edit, GWL_STYLE, baseStyle);
        SetWindowTextW(edit, u"");
        SendMessageW(edit, EM_LIMITTEXT, static_cast<WPARAM>(c.limit), 0);
        // Added to an edit that already exists, so the control has to look at its style while it
        // handles the keys and not just at creation.
        SetWindowLongPtrW(edit, GWL_STYLE, baseStyle | static_cast<LONG_PTR>(c.style));
        SetFocus(edit);
        Pump();
        // The empty text and the focus change above notify too; what is counted from here on comes
        // from the strokes.
        HeardLog().clear();
        // The cases share one clipboard. The read-only case follows one that copied "abc", so its
        // Ctrl+V has something to paste and the refusal is a real one.
        Give(c.strokes);
        EXPECT_EQ(TextOf(edit), c.wantText);
        EXPECT_EQ(Selection(edit), c.wantSel);
        EXPECT_EQ(Count(kEdit, EN_CHANGE), c.wantChanges);
        EXPECT_EQ(SendMessageW(edit, EM_GETMODIFY, 0, 0) != 0, c.wantModified);
    }
}

TEST_F(InputControlsTest, EditMessagesSetTextSelectionLimitAndStyles)
{
    // WM_SETTEXT: one EN_CHANGE, the modify flag cleared, the caret at the start, no undo.
    SetFocus(edit);
    // Typing sets the modify flag and gives the edit something to undo, so the checks below show
    // that WM_SETTEXT clears both.
    Give({Type(u"xy")});
    ASSERT_TRUE(SendMessageW(edit, EM_GETMODIFY, 0, 0));
    HeardLog().clear();
    SetWindowTextW(edit, u"12.5");
    EXPECT_EQ(Count(kEdit, EN_CHANGE), 1u);
    EXPECT_FALSE(SendMessageW(edit, EM_GETMODIFY, 0, 0));
    EXPECT_FALSE(SendMessageW(edit, EM_CANUNDO, 0, 0));
    EXPECT_EQ(Selection(edit), (std::pair<DWORD, DWORD>{0, 0}));
    SendMessageW(edit, EM_SETMODIFY, TRUE, 0);
    EXPECT_TRUE(SendMessageW(edit, EM_GETMODIFY, 0, 0));

    // EM_SETSEL, clamped to the text; -1 as start drops the selection, as end means the end.
    struct Sel
    {
        int start;
        int end;
        // The text "12.5" has 4 characters. An end of 99 is cut to 4, a reversed pair 3, 1 comes
        // back in order as 1, 3, and a start of -1 leaves an empty selection at the caret, here 4.
        std::pair<DWORD, DWORD> want;
    } sels[] = {{0, -1, {0, 4}}, {1, 3, {1, 3}}, {3, 1, {1, 3}}, {2, 99, {2, 4}}, {-1, 0, {4, 4}}, {4, 4, {4, 4}}};
    SendMessageW(edit, EM_SETSEL, 0, 0);
    for (const Sel& s : sels)
    {
        // The label packs both numbers into one: 1, 3 shows as 103 and 2, 99 as 299.
        SCOPED_TRACE(s.start * 100 + s.end);
        if (s.start == -1)
            SendMessageW(edit, EM_SETSEL, 2, 4); // the caret at 4, then the selection goes
        SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(s.start), static_cast<LPARAM>(s.end));
        EXPECT_EQ(Selection(edit), s.want);
    }
    // Without pointers the answer is packed with the start in the low word; the last selection was
    // 4, 4.
    EXPECT_EQ(LOWORD(SendMessageW(edit, EM_GETSEL, 0, 0)), 4);

    // The limit: 0 is the default maximum, which WM_SETTEXT does not check anyway.
    SendMessageW(edit, EM_LIMITTEXT, 2, 0);
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 2);
    SetWindowTextW(edit, u"");
    Give({Type(u"abcd")});
    EXPECT_EQ(TextOf(edit), u"ab");
    SendMessageW(edit, EM_LIMITTEXT, 0, 0);
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), KR70_EDIT_DEFAULT_LIMIT);
    // The caret still stands behind "ab", so with the limit lifted the typing carries on from
    // there.
    Give({Type(u"cdef")});
    EXPECT_EQ(TextOf(edit), u"abcdef");

    // ES_UPPERCASE set after creation holds for typing and for WM_SETTEXT.
    SetWindowLongPtrW(edit, GWL_STYLE, GetWindowLongPtrW(edit, GWL_STYLE) | ES_UPPERCASE);
    Give({Type(u"gh")});
    // The style works on what is entered after it was set; the six letters already there keep
    // their case.
    EXPECT_EQ(TextOf(edit), u"abcdefGH");
    SetWindowTextW(edit, u"hart");
    EXPECT_EQ(TextOf(edit), u"HART");

    // EM_SETREADONLY on and off.
    EXPECT_TRUE(SendMessageW(edit, EM_SETREADONLY, TRUE, 0));
    // End moves the caret even in a read-only edit. WM_SETTEXT had left it at the start, so this
    // is also what makes the later "x" land behind "HART".
    Give({Key(VK_END), Type(u"x")});
    EXPECT_EQ(TextOf(edit), u"HART");
    EXPECT_TRUE(GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY);
    SendMessageW(edit, EM_SETREADONLY, FALSE, 0);
    Give({Type(u"x")});
    EXPECT_EQ(TextOf(edit), u"HARTX");

    // The edit commands as messages; WM_CLEAR deletes the selection without copying.
    SendMessageW(edit, EM_SETSEL, 0, 2);
    SendMessageW(edit, WM_COPY, 0, 0);
    SendMessageW(edit, EM_SETSEL, 0, 1);
    // Deletes the "H" while the clipboard still holds "HA" from the copy above. The paste that
    // follows would give a single "H" if WM_CLEAR copied.
    SendMessageW(edit, WM_CLEAR, 0, 0);
    EXPECT_EQ(TextOf(edit), u"ARTX");
    SendMessageW(edit, EM_SETSEL, 4, 4);
    SendMessageW(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(TextOf(edit), u"ARTXHA");
    // The paste is one step, so a single undo removes both of its characters.
    EXPECT_TRUE(SendMessageW(edit, EM_UNDO, 0, 0));
    EXPECT_EQ(TextOf(edit), u"ARTX");
    SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
    EXPECT_FALSE(SendMessageW(edit, EM_UNDO, 0, 0));
    // These flags tell the dialog's keyboard handling to leave characters and arrow keys to the
    // edit, and to select its text when Tab reaches it.
    EXPECT_EQ(SendMessageW(edit, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
}

TEST_F(InputControlsTest, ScrollCaretBringsTheCaretIntoView)
{
    RECT client{};
    GetClientRect(edit, &client);
    const int shown = client.right / 6; // no font is narrower than 6 pixels a character
    ASSERT_GT(shown, 2);
    // Three times the most characters that could fit, so the text must overflow whatever the font.
    // A client width of 120 gives 20 at most and a text of 60.
    const std::u16string longText(static_cast<std::size_t>(shown) * 3, u'7');
    SetWindowTextW(edit, longText.c_str());
    EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    SendMessageW(edit, EM_SETSEL, longText.size(), longText.size());
    EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0) << "EM_SETSEL alone does not scroll";
    SendMessageW(edit, EM_SCROLLCARET, 0, 0);
    // A single-line edit answers this message with the index of the first visible character, not
    // with a line number.
    const LRESULT first = SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
    EXPECT_GT(first, 0);
    EXPECT_LE(first, static_cast<LRESULT>(longText.size()));
    SetFocus(edit);
    // Moving the caret by key scrolls without EM_SCROLLCARET: Home goes back to the first
    // character, and End reaches the same position that the message gave.
    Give({Key(VK_HOME)});
    EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    Give({Key(VK_END)});
    EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), first);
}

TEST_F(InputControlsTest, FocusChangesNotifyBothEdits)
{
    HWND other = GetDlgItem(dialog, kOtherEdit);
    SetFocus(edit);
    Pump();
    HeardLog().clear();
    // The edit's own procedure sees WM_KILLFOCUS with the new focus.
    static WNDPROC original = nullptr;
    // Static because a window procedure is a plain function pointer, and a lambda that becomes one
    // cannot capture local variables.
    static std::vector<HWND> killedFor;
    killedFor.clear();
    // Has to be read before the replacement is set. Otherwise the new procedure would call itself
    // without end.
    original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWLP_WNDPROC));
    SetWindowLongPtrW(edit, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(+[](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
                          if (message == WM_KILLFOCUS)
                              killedFor.push_back(reinterpret_cast<HWND>(wParam));
                          // Every message still goes to the edit's own procedure, so the edit
                          // works as before and sends its notifications.
                          return CallWindowProcW(original, hwnd, message, wParam, lParam);
                      }));
    ASSERT_TRUE(Kr70Tab());
    Pump();
    EXPECT_EQ(GetFocus(), other);
    EXPECT_EQ(killedFor, std::vector<HWND>{other});
    // The edit that loses the focus reports before the one that gains it.
    EXPECT_EQ(HeardLog(), (std::vector<Heard>{{WM_COMMAND, kEdit, EN_KILLFOCUS}, {WM_COMMAND, kOtherEdit, EN_SETFOCUS}}));
    // The dialog selected all of the newly focused edit: typing replaces it.
    SetWindowTextW(other, u"old");
    SetFocus(edit);
    Kr70Tab();
    Pump();
    Give({Type(u"n")});
    EXPECT_EQ(TextOf(other), u"n");
}

// Reads the list back through the messages and checks on the way that CB_GETLBTEXTLEN and
// CB_GETLBTEXT agree on each length. An item must stay under 64 characters to fit the buffer.
std::vector<std::u16string> Items(HWND combo)
{
    std::vector<std::u16string> out;
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
    {
        std::u16string text(static_cast<std::size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, i, 0)), u' ');
        WCHAR buffer[64]{};
        EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buffer)),
                  static_cast<LRESULT>(text.size()));
        out.emplace_back(buffer);
    }
    return out;
}

TEST_F(InputControlsTest, ComboBoxKeepsItsItemsInInsertionOrder)
{
    HWND combo = GetDlgItem(dialog, kCombo);
    for (LPCWSTR text : {u"mbar", u"bar", u"psi", u"kPa"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(Items(combo), (std::vector<std::u16string>{u"mbar", u"bar", u"psi", u"kPa"}));
    EXPECT_EQ(SendMessageW(combo, CB_INSERTSTRING, 1, reinterpret_cast<LPARAM>(u"Pa")), 1);
    // An index of -1 appends: five items stand at 0 to 4, so the new one gets 5. An index past the
    // end, like the 9 below, is refused and leaves the list as it was.
    EXPECT_EQ(SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"inH2O")), 5);
    EXPECT_EQ(SendMessageW(combo, CB_INSERTSTRING, 9, reinterpret_cast<LPARAM>(u"x")), CB_ERR);
    EXPECT_EQ(Items(combo), (std::vector<std::u16string>{u"mbar", u"Pa", u"bar", u"psi", u"kPa", u"inH2O"}));

    // Marks each item with 100 plus its index, so that it can be recognized after deletions have
    // moved it.
    for (LRESULT i = 0; i < 6; ++i)
        EXPECT_EQ(SendMessageW(combo, CB_SETITEMDATA, i, 100 + i), TRUE);
    struct Find
    {
        int start;
        LPCWSTR text;
        // The search starts after the given index and wraps round. From 3 it passes 4 and 5 and
        // comes back to "psi" at 3; from 4 it finds "mbar" at 0. Case does not matter, but the
        // whole text must match, so "ps" finds nothing.
        LRESULT want;
    } finds[] = {{-1, u"psi", 3}, {-1, u"PSI", 3}, {3, u"psi", 3}, {-1, u"ps", CB_ERR}, {4, u"mbar", 0}, {-1, u"", CB_ERR}};
    for (const Find& f : finds)
        EXPECT_EQ(SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(f.start), reinterpret_cast<LPARAM>(f.text)),
                  f.want)
            << f.start;

    // The selection follows its item through deletions; deleting it clears it.
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 3, 0), 3);
    EXPECT_EQ(TextOf(combo), u"psi");
    // The answer is the number of items left. With "Pa" gone from index 1, the selected "psi"
    // moves from 3 to 2 and keeps its data 103.
    EXPECT_EQ(SendMessageW(combo, CB_DELETESTRING, 1, 0), 5);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 2, 0), 103);
    EXPECT_EQ(SendMessageW(combo, CB_DELETESTRING, 2, 0), 4);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(TextOf(combo), u"");
    // Four items are left at 0 to 3, so index 4 is the first one out of range for this and the
    // next two messages.
    EXPECT_EQ(SendMessageW(combo, CB_DELETESTRING, 4, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXTLEN, 4, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 4, 0), CB_ERR);

    // CB_SETCURSEL -1 (or a bad index) clears; CB_RESETCONTENT empties.
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    // CB_ERR is the answer here even though the clearing was asked for and succeeds.
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    // Selects an item again first, so that the check after the bad index shows a selection being
    // cleared and not one that was already missing.
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 7, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_TRUE(HeardLog().empty()) << "no message of the program notifies";

    EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), KR70_COMBO_FIELD_HEIGHT);
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0), KR70_COMBO_ITEM_HEIGHT);
    RECT client{};
    GetClientRect(combo, &client);
    EXPECT_EQ(SendMessageW(combo, CB_SETDROPPEDWIDTH, 300, 0), 300);
    EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDWIDTH, 0, 0), 300);
    // The answer is the width that takes effect, here the field's own, and not the 10 that was
    // asked for.
    EXPECT_EQ(SendMessageW(combo, CB_SETDROPPEDWIDTH, 10, 0), client.right) << "never narrower than the field";
}

TEST_F(InputControlsTest, OnlyAPersonsPickNotifiesSelectionChange)
{
    HWND combo = GetDlgItem(dialog, kCombo);
    for (LPCWSTR text : {u"Off", u"Slow", u"Fast"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    SetFocus(combo);
    Pump();
    // Drops what filling the list and taking the focus may have sent, so the steps start from an
    // empty log.
    HeardLog().clear();

    const Heard dropDown{WM_COMMAND, kCombo, CBN_DROPDOWN};
    const Heard selChange{WM_COMMAND, kCombo, CBN_SELCHANGE};
    const Heard closeUp{WM_COMMAND, kCombo, CBN_CLOSEUP};
    // Each step starts from the state the last one left, so the order matters. A pick of a new
    // item reports the change between the opening and the closing; picking the selected item again
    // reports no change. Arrow keys on a closed list change the selection without opening it, and
    // at the last item they do nothing.
    struct Step
    {
        const char* name;
        std::function<void()> act;
        std::vector<Heard> want;
        // Must name a real item: it is also used as an index into the list below, where CB_ERR
        // would be out of range.
        LRESULT wantSel;
    } steps[] = {
        {"pick an item", [&] { ASSERT_TRUE(Kr70PickComboItem(combo, 2)); }, {dropDown, selChange, closeUp}, 2},
        {"pick the selected item", [&] { ASSERT_TRUE(Kr70PickComboItem(combo, 2)); }, {dropDown, closeUp}, 2},
        {"arrow up", [&] { Give({Key(VK_UP)}); }, {selChange}, 1},
        {"arrow down", [&] { Give({Key(VK_DOWN)}); }, {selChange}, 2},
        {"arrow down at the end", [&] { Give({Key(VK_DOWN)}); }, {}, 2},
        {"home", [&] { Give({Key(VK_HOME)}); }, {selChange}, 0},
        {"CB_SETCURSEL", [&] { SendMessageW(combo, CB_SETCURSEL, 1, 0); }, {}, 1},
        {"CB_SHOWDROPDOWN", [&] { SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0); }, {dropDown}, 1},
        {"escape closes", [&] { Give({Key(VK_ESCAPE)}); }, {closeUp}, 1},
        {"click on the field opens", [&] { Kr70ClickAt(combo, POINT{5, 5}); Pump(); }, {dropDown}, 1},
        {"leaving closes", [&] { SetFocus(GetDlgItem(dialog, kEdit)); Pump(); },
         {closeUp, {WM_COMMAND, kCombo, CBN_KILLFOCUS}, {WM_COMMAND, kEdit, EN_SETFOCUS}}, 1},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        HeardLog().clear();
        step.act();
        Pump();
        EXPECT_EQ(HeardLog(), step.want);
        EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), step.wantSel);
        // The field has to show the selected item after every step, also when the program made the
        // selection.
        EXPECT_EQ(TextOf(combo), Items(combo)[static_cast<std::size_t>(step.wantSel)]);
    }
    // Three items end at index 2, so 3 cannot be picked, and an edit has no list to pick from.
    EXPECT_FALSE(Kr70PickComboItem(combo, 3));
    EXPECT_FALSE(Kr70PickComboItem(edit, 0));
}

TEST_F(InputControlsTest, TheParentSizesTheListWhenItOpens)
{
    // As a parent does on CBN_DROPDOWN: the window (field and list) becomes seven fields high.
    HWND combo = GetDlgItem(dialog, kCombo);
    for (int i = 0; i < 9; ++i)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(i % 2 ? u"odd" : u"even"));
    // Static so that the dialog procedure below, which cannot capture, reaches the combo box; it
    // is set anew on each run.
    static HWND sized = nullptr;
    sized = combo;
    // Takes the place of DialogProc for the rest of this test, so the log hears nothing more. The
    // test looks at the window's size and selection instead.
    SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(+[](HWND, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
        if (message == WM_COMMAND && HIWORD(wParam) == CBN_DROPDOWN)
        {
            RECT rect{};
            GetWindowRect(sized, &rect);
            const int height = static_cast<int>(SendMessageW(sized, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0)) * 7;
            // SWP_NOMOVE makes the two zeros meaningless, so only the height changes while the
            // width is passed on as measured.
            SetWindowPos(sized, nullptr, 0, 0, rect.right - rect.left, height, SWP_NOMOVE | SWP_NOZORDER);
        }
        return FALSE;
    }));
    ASSERT_TRUE(Kr70PickComboItem(combo, 6));
    Pump();
    RECT rect{};
    GetWindowRect(combo, &rect);
    // The window's rectangle keeps the height that the parent gave it, also after the pick is
    // done.
    EXPECT_EQ(rect.bottom - rect.top, KR70_COMBO_FIELD_HEIGHT * 7);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 6);
    // The texts alternate from "even" at index 0, so index 6 is "even" again.
    EXPECT_EQ(TextOf(combo), u"even");
}

// The day of the week is left at 0 and the time set to 10:30, so a test can see that the picker
// works out the first and keeps the second.
SYSTEMTIME Date(WORD year, WORD month, WORD day)
{
    return SYSTEMTIME{year, month, 0, day, 10, 30, 0, 0};
}

std::string DateText(const SYSTEMTIME& t)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d", t.wYear, t.wMonth, t.wDay);
    return text;
}

// Expects the picker to hold a date; one that is set to none would fail the check here.
std::string PickerDate(HWND picker)
{
    SYSTEMTIME t{};
    EXPECT_EQ(SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&t)), GDT_VALID);
    return DateText(t);
}

TEST_F(InputControlsTest, DatePickerTakesOnlyValidDates)
{
    HWND picker = GetDlgItem(dialog, kDate);
    SYSTEMTIME start = Date(2024, 3, 15);
    ASSERT_TRUE(SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&start)));
    SYSTEMTIME got{};
    EXPECT_EQ(SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got)), GDT_VALID);
    EXPECT_EQ(got.wHour, 10);
    EXPECT_EQ(got.wMinute, 30);
    // Date passed 0, a Sunday, so the 5 is worked out from 15 March 2024 and not handed back.
    EXPECT_EQ(got.wDayOfWeek, 5) << "a Friday";
    // There is nowhere to write the date, so the answer is an error and not the state of the
    // picker.
    EXPECT_EQ(SendMessageW(picker, DTM_GETSYSTEMTIME, 0, 0), GDT_ERROR);

    struct Case
    {
        const char* name;
        WPARAM flag;
        SYSTEMTIME time;
        // A time that is not taken must leave the earlier date standing, which is why the loop
        // below carries the expected date from case to case.
        bool taken;
    } cases[] = {
        {"a leap day", GDT_VALID, Date(2024, 2, 29), true},
        {"no leap day", GDT_VALID, Date(2023, 2, 29), false},
        {"no leap day in 1900", GDT_VALID, Date(1900, 2, 29), false},
        {"a leap day in 2000", GDT_VALID, Date(2000, 2, 29), true},
        {"month 13", GDT_VALID, Date(2024, 13, 1), false},
        {"month 0", GDT_VALID, Date(2024, 0, 1), false},
        {"day 0", GDT_VALID, Date(2024, 5, 0), false},
        {"April 31", GDT_VALID, Date(2024, 4, 31), false},
        {"hour 24", GDT_VALID, SYSTEMTIME{2024, 5, 0, 1, 24, 0, 0, 0}, false},
        {"year 1600", GDT_VALID, Date(1600, 5, 1), false},
        {"the last day", GDT_VALID, Date(9999, 12, 31), true},
        {"no date without DTS_SHOWNONE", static_cast<WPARAM>(GDT_NONE), Date(2024, 5, 1), false},
        {"an unknown flag", 7, Date(2024, 5, 1), false},
    };
    // Moves on only when a case is taken. After "no leap day" the picker must still show
    // 2024-02-29 from the case before.
    std::string expected = DateText(start);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SendMessageW(picker, DTM_SETSYSTEMTIME, c.flag, reinterpret_cast<LPARAM>(&c.time)) != 0, c.taken);
        if (c.taken)
            expected = DateText(c.time);
        EXPECT_EQ(PickerDate(picker), expected);
    }
    EXPECT_FALSE(SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, 0));
    EXPECT_TRUE(HeardLog().empty()) << "the program's changes notify nothing";

    // With DTS_SHOWNONE the picker may hold no date.
    HWND optional = CreateWindowExW(0, DATETIMEPICK_CLASSW, u"", WS_CHILD | WS_VISIBLE | DTS_SHOWNONE, 0, 0, 100, 20,
                                    dialog, reinterpret_cast<HMENU>(31), nullptr, nullptr);
    ASSERT_NE(optional, nullptr);
    // GDT_NONE needs no time, so the null pointer is accepted here, while with GDT_VALID it was
    // refused above.
    EXPECT_TRUE(SendMessageW(optional, DTM_SETSYSTEMTIME, static_cast<WPARAM>(GDT_NONE), 0));
    EXPECT_EQ(SendMessageW(optional, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&got)), GDT_NONE);
    EXPECT_NE(Kr70DescribeWindow(optional).find("value=\"\""), std::string::npos) << Kr70DescribeWindow(optional);
    SYSTEMTIME again = Date(2025, 1, 2);
    // Having held no date does not stick: a valid time makes the picker answer GDT_VALID again, as
    // PickerDate checks.
    EXPECT_TRUE(SendMessageW(optional, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&again)));
    EXPECT_EQ(PickerDate(optional), "2025-01-02");
}

TEST_F(InputControlsTest, DatePickerKeysAndCalendar)
{
    HWND picker = GetDlgItem(dialog, kDate);
    // The last day of a month shows the difference between keys that roll within the month and
    // keys that move on the calendar.
    SYSTEMTIME start = Date(2024, 1, 31);
    SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&start));
    SetFocus(picker);
    Pump();

    const Heard change{WM_NOTIFY, kDate, DTN_DATETIMECHANGE};
    const Heard dropDown{WM_NOTIFY, kDate, DTN_DROPDOWN};
    const Heard closeUp{WM_NOTIFY, kDate, DTN_CLOSEUP};
    // The steps follow on from one another. While the calendar is closed, Up takes 31 January to
    // the 1st of the same month. While it is open the keys cross months: Right takes 31 January to
    // 1 February, and six times Up from 8 February goes back 42 days to 28 December 2023, with one
    // notification for each key.
    struct Step
    {
        const char* name;
        std::function<void()> act;
        std::vector<Heard> want;
        std::string wantDate;
    } steps[] = {
        {"up rolls the day within the month", [&] { Give({Key(VK_UP)}); }, {change}, "2024-01-01"},
        {"down rolls back", [&] { Give({Key(VK_DOWN)}); }, {change}, "2024-01-31"},
        {"left does nothing while closed", [&] { Give({Key(VK_LEFT)}); }, {}, "2024-01-31"},
        {"a click opens the calendar", [&] { Kr70Click(picker); }, {dropDown}, "2024-01-31"},
        {"right is the next day", [&] { Give({Key(VK_RIGHT)}); }, {change}, "2024-02-01"},
        {"down is a week on", [&] { Give({Key(VK_DOWN)}); }, {change}, "2024-02-08"},
        {"up a week back through the year", [&] { Give({Key(VK_UP), Key(VK_UP), Key(VK_UP), Key(VK_UP), Key(VK_UP), Key(VK_UP)}); },
         {change, change, change, change, change, change}, "2023-12-28"},
        {"left a day", [&] { Give({Key(VK_LEFT)}); }, {change}, "2023-12-27"},
        {"return closes", [&] { Give({Key(VK_RETURN)}); }, {closeUp}, "2023-12-27"},
        {"a second click closes", [&] { Kr70Click(picker); Kr70Click(picker); }, {dropDown, closeUp}, "2023-12-27"},
        {"escape closes", [&] { Kr70Click(picker); Pump(); Give({Key(VK_ESCAPE)}); }, {dropDown, closeUp}, "2023-12-27"},
        {"losing the focus closes", [&] { Kr70Click(picker); Pump(); SetFocus(edit); },
         {dropDown, closeUp, {WM_COMMAND, kEdit, EN_SETFOCUS}}, "2023-12-27"},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        HeardLog().clear();
        step.act();
        Pump();
        EXPECT_EQ(HeardLog(), step.want);
        EXPECT_EQ(PickerDate(picker), step.wantDate);
        // ChangedTo keeps an older date when a step ends with something else, so it is compared
        // only if a change was the last thing heard. It must then agree with what the picker
        // answers.
        if (!step.want.empty() && step.want.back() == change)
        {
            EXPECT_EQ(DateText(ChangedTo()), step.wantDate);
        }
    }
}

TEST_F(InputControlsTest, ProgressBarKeepsItsPositionInItsRange)
{
    HWND bar = GetDlgItem(dialog, kProgress);
    ASSERT_NE(bar, nullptr);
    // The steps run on one bar and build on each other, from a range of 0 to 100 and a step of 10.
    // Stepping from 100 would give 110, which passes the top and starts again at 10. A new range
    // pulls the position in: 50 becomes 100 once the low end is 100.
    struct Step
    {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        // What the message itself returns: the position, step or range as it was before the
        // change. The two range questions answer the limit they ask for.
        LRESULT wantAnswer;
        LRESULT wantPos;
    } steps[] = {
        {"starts at 0", PBM_GETPOS, 0, 0, 0, 0},
        {"set", PBM_SETPOS, 40, 0, 0, 40},
        {"step of 10", PBM_STEPIT, 0, 0, 40, 50},
        {"above the range is the top", PBM_SETPOS, 150, 0, 50, 100},
        {"stepping past the top starts again", PBM_STEPIT, 0, 0, 100, 10},
        {"below the range is the bottom", PBM_SETPOS, static_cast<WPARAM>(-5), 0, 10, 0},
        {"delta", PBM_DELTAPOS, 25, 0, 0, 25},
        {"a new step answers the old", PBM_SETSTEP, 30, 0, 10, 25},
        {"the new step", PBM_STEPIT, 0, 0, 25, 55},
        {"a narrower range moves the position in", PBM_SETRANGE, 0, MAKELPARAM(0, 50), MAKELRESULT(0, 100), 50},
        {"a 32-bit range", PBM_SETRANGE32, 100, 100000, MAKELRESULT(0, 50), 100},
        {"set in the 32-bit range", PBM_SETPOS, 70000, 0, 100, 70000},
        {"the low end", PBM_GETRANGE, TRUE, 0, 100, 70000},
        {"the high end", PBM_GETRANGE, FALSE, 0, 100000, 70000},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(SendMessageW(bar, step.message, step.wParam, step.lParam), step.wantAnswer);
        // Asks again after every message, so a wrong position is caught even when the message's
        // own answer was right.
        EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), step.wantPos);
    }
    PBRANGE range{};
    // With a structure given, both limits are filled in whichever one wParam asks for. 100000 does
    // not fit in 16 bits, so it also shows that the range is kept in full.
    SendMessageW(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, 100);
    EXPECT_EQ(range.iHigh, 100000);
    EXPECT_NE(Kr70DescribeWindow(bar).find("pos=70000"), std::string::npos) << Kr70DescribeWindow(bar);
}

TEST_F(InputControlsTest, TheDumpShowsEachControlsState)
{
    HWND combo = GetDlgItem(dialog, kCombo);
    for (LPCWSTR text : {u"Off", u"Slow", u"Fast"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SetFocus(edit);
    // The quotation marks are there on purpose: the dump has to put a backslash before each one,
    // as the expected strings below spell out.
    Give({Type(u"say \"hi\"")});
    ASSERT_TRUE(Kr70PickComboItem(combo, 2));
    SYSTEMTIME date = Date(2024, 5, 6);
    SendMessageW(GetDlgItem(dialog, kDate), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&date));
    ASSERT_TRUE(Kr70Click(GetDlgItem(dialog, kCheck)));
    SendMessageW(GetDlgItem(dialog, kProgress), PBM_SETPOS, 40, 0);
    // The click on the check box is a queued input, so the dump may be taken only after the pump
    // has delivered it.
    Pump();

    const std::string dump = Kr70DumpWindowTree(dialog);
    // The edit's text is expected twice, as the window's name and as its value, while the combo
    // box shows the picked item as its name and its index as sel.
    for (const char* want : {"#10 \"say \\\"hi\\\"\" ", "value=\"say \\\"hi\\\"\"", "#20 \"Fast\"", "sel=2",
                             "value=\"2024-05-06\"", "checked", "pos=40"})
        EXPECT_NE(dump.find(want), std::string::npos) << want << "\n" << dump;
    // An open list and an open calendar show as such.
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_NE(Kr70DescribeWindow(combo).find("sel=2 dropped"), std::string::npos) << Kr70DescribeWindow(combo);
    Kr70Click(GetDlgItem(dialog, kDate));
    // The calendar opens when the queued click is handled, so without this pump the picker would
    // still be described as closed.
    Pump();
    EXPECT_NE(Kr70DescribeWindow(GetDlgItem(dialog, kDate)).find("open"), std::string::npos);
}

} // namespace
