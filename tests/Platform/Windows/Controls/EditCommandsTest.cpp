// The edit commands of the EDIT control: cut, copy, paste, clear, undo and
// select all, by message, by the command ids routed through CEditCommands, and
// by the Ctrl keys a person types; the process's clipboard; read-only, limit
// and upper-case edits.
#include "ControlsFixture.h"

#include "Platform/AtlCtrls.h"
#include "Platform/WinInspect.h"

#include <string>

namespace
{

using controls_test::ControlsTest;
using controls_test::PumpUntilIdle;

constexpr int kEdit = 12;

// An edit superclass that takes the edit commands, as the text control does.
class CommandEdit : public CWindowImpl<CommandEdit, CEdit>, public CEditCommands<CommandEdit>
{
public:
    DECLARE_WND_SUPERCLASS(u"Kr70TestCommandEdit", u"EDIT")
    BEGIN_MSG_MAP(CommandEdit)
        CHAIN_MSG_MAP(CEditCommands<CommandEdit>)
    END_MSG_MAP()
    void OnFinalMessage(HWND) override {}
};

class EditCommandsTest : public ControlsTest
{
protected:
    // Creates the edit with this text and selection. The edit must have no window when this is
    // called, so a test that calls it again destroys the old one first.
    void Make(DWORD style, const char16_t* text, int selStart, int selEnd)
    {
        RECT r{0, 0, 120, 20};
        ASSERT_NE(edit.Create(parent->Handle(), r, nullptr, WS_CHILD | WS_VISIBLE | style, 0,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEdit))),
                  nullptr);
        edit.SetWindowText(text);
        // Comes after the text, because setting the text resets the selection.
        edit.SetSel(selStart, selEnd);
        // Drops the EN_CHANGE that setting the text caused, so that Changes counts just what the
        // test does afterwards.
        parent->received.clear();
    }
    std::u16string Text() const { return Kr70GetWindowText(edit); }
    int Changes() const
    {
        int n = 0;
        for (const auto& r : parent->received)
            n += r.id == kEdit && r.code == EN_CHANGE ? 1 : 0;
        return n;
    }
    void TearDown() override
    {
        // The edit goes before the base class destroys the parent. A window is still here when a
        // test leaves it open or stops at a failed assertion.
        if (edit.m_hWnd != nullptr)
            edit.DestroyWindow();
        ControlsTest::TearDown();
    }
    CommandEdit edit;
};

TEST_F(EditCommandsTest, EachCommandActsOnTheSelectionAndTheClipboard)
{
    struct Case
    {
        const char* what;
        WORD command;
        DWORD style;
        std::u16string text;    // after the command
        std::u16string clipped; // the clipboard after it (it holds "clip" before)
        int changes;            // EN_CHANGE sent
        bool modified;
    };
    // Each case starts with "world" (6 to 11) selected in "Hello world" and "clip" on the
    // clipboard. Cut leaves "Hello " and clips "world"; paste puts "clip" in the selection's
    // place. With ES_UPPERCASE both the first text and the pasted one are raised, while the
    // clipboard keeps its lower case. Read-only still allows copy and select all changes nothing,
    // so neither sends EN_CHANGE.
    const std::vector<Case> cases{
        {"copy", ID_EDIT_COPY, 0, u"Hello world", u"world", 0, false},
        {"cut", ID_EDIT_CUT, 0, u"Hello ", u"world", 1, true},
        {"clear", ID_EDIT_CLEAR, 0, u"Hello ", u"clip", 1, true},
        {"clear all", ID_EDIT_CLEAR_ALL, 0, u"", u"clip", 1, true},
        {"paste", ID_EDIT_PASTE, 0, u"Hello clip", u"clip", 1, true},
        {"select all", ID_EDIT_SELECT_ALL, 0, u"Hello world", u"clip", 0, false},
        {"undo with nothing to undo", ID_EDIT_UNDO, 0, u"Hello world", u"clip", 0, false},
        {"paste upper case", ID_EDIT_PASTE, ES_UPPERCASE, u"HELLO CLIP", u"clip", 1, true},
        {"copy read-only", ID_EDIT_COPY, ES_READONLY, u"Hello world", u"world", 0, false},
        {"cut read-only", ID_EDIT_CUT, ES_READONLY, u"Hello world", u"clip", 0, false},
        {"clear read-only", ID_EDIT_CLEAR, ES_READONLY, u"Hello world", u"clip", 0, false},
        {"paste read-only", ID_EDIT_PASTE, ES_READONLY, u"Hello world", u"clip", 0, false},
    };
    for (const Case& c : cases)
    {
        Kr70SetClipboardText(u"clip");
        Make(c.style, u"Hello world", 6, 11);
        // The command goes to the edit itself, with no control handle, as a menu or accelerator
        // would send it; CEditCommands picks it up through the message map.
        EXPECT_EQ(edit.SendMessage(WM_COMMAND, MAKEWPARAM(c.command, 0), 0), 0) << c.what;
        EXPECT_EQ(Text(), c.text) << c.what;
        EXPECT_EQ(Kr70GetClipboardText(), c.clipped) << c.what;
        EXPECT_EQ(Changes(), c.changes) << c.what;
        EXPECT_EQ(edit.GetModify() != FALSE, c.modified) << c.what;
        // Frees the edit object for the next case, which needs a window with another style and no
        // undo state.
        edit.DestroyWindow();
    }
}

TEST_F(EditCommandsTest, SelectAllThenUndoAndRedoAndTheLimitCutsAPaste)
{
    Kr70SetClipboardText(u"there\r\nsecond line");
    // The caret stands at the end with nothing selected, which is why there is something to paste
    // but nothing to cut.
    Make(0, u"Hello ", 6, 6);
    EXPECT_TRUE(edit.CanPaste());
    EXPECT_FALSE(edit.CanCut());
    edit.SendMessage(WM_COMMAND, MAKEWPARAM(ID_EDIT_PASTE, 0), 0);
    EXPECT_EQ(Text(), u"Hello there") << "one line: up to the first line break";
    int start = 0;
    int end = 0;
    edit.GetSel(start, end);
    // The paste leaves the caret behind the inserted text: 6 + 5 characters of "there" = 11.
    EXPECT_EQ(start, 11);
    EXPECT_EQ(end, 11);

    EXPECT_TRUE(edit.CanUndo());
    edit.SendMessage(WM_COMMAND, MAKEWPARAM(ID_EDIT_UNDO, 0), 0);
    EXPECT_EQ(Text(), u"Hello ");
    // The edit holds one undo step, and undoing it stores the reverse step in its place, so a
    // second undo brings the paste back.
    edit.SendMessage(WM_COMMAND, MAKEWPARAM(ID_EDIT_UNDO, 0), 0);
    EXPECT_EQ(Text(), u"Hello there") << "undoing again redoes";

    edit.SendMessage(WM_COMMAND, MAKEWPARAM(ID_EDIT_SELECT_ALL, 0), 0);
    edit.GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 11);
    EXPECT_TRUE(edit.CanCopy());

    // A limit of 8 leaves room for two of the pasted characters.
    edit.SetWindowText(u"Hello ");
    edit.SetSel(6, 6);
    edit.LimitText(8);
    edit.Paste();
    // Six characters stand in the edit and the limit is 8, so "th" is all that fits; the rest of
    // the paste is dropped and not refused as a whole.
    EXPECT_EQ(Text(), u"Hello th");

    // Other commands pass on to the edit untouched.
    EXPECT_EQ(edit.SendMessage(WM_COMMAND, MAKEWPARAM(0xE124, 0), 0), 0);
    EXPECT_EQ(Text(), u"Hello th");
    Kr70SetClipboardText(u"");
    EXPECT_FALSE(edit.CanPaste());
    EXPECT_FALSE(IsClipboardFormatAvailable(2));
}

TEST_F(EditCommandsTest, CtrlKeysTypedThroughTheQueueCutCopyPasteAndUndo)
{
    Kr70SetClipboardText(u"");
    Make(0, u"abc def", 0, 0);
    // Kr70PressKey is given no window, so the edit needs the focus for the keys to reach it.
    edit.SetFocus();
    struct Step
    {
        int key; // with Ctrl
        std::u16string text;
        std::u16string clipboard;
    };
    // The steps build on one another and cannot be reordered: copy and cut use the selection that
    // Ctrl+A made, the paste fills the emptied edit, and the undo takes back that paste alone.
    const std::vector<Step> steps{
        {'A', u"abc def", u""},        // select all
        {'C', u"abc def", u"abc def"}, // copy
        {'X', u"", u"abc def"},        // cut
        {'V', u"abc def", u"abc def"}, // paste
        {'Z', u"", u"abc def"},        // undo the paste
    };
    for (const Step& s : steps)
    {
        ASSERT_TRUE(Kr70PressKey(s.key, false, true));
        // The key is queued, so its effect shows only after the pump.
        PumpUntilIdle();
        EXPECT_EQ(Text(), s.text) << static_cast<char>(s.key);
        EXPECT_EQ(Kr70GetClipboardText(), s.clipboard) << static_cast<char>(s.key);
    }
}

} // namespace
