// Internal: the one-line edit control's state model (see Edit.cpp).
#pragma once

#include "Platform/Windows/Controls/CommonControl.h"

#include <string>

namespace kr70::controls
{

// "EDIT": one line of text with a caret and a selection.
// Lives on: its window's thread.
class Edit final : public CommonControl
{
public:
    explicit Edit(HWND hwnd);

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Dump(Kr70ControlDump& dump) const override;

private:
    struct Snapshot
    {
        std::u16string text;
        std::size_t anchor = 0;
        std::size_t caret = 0;
    };

    DWORD Style() const;
    std::u16string Text() const;
    void StoreText(const std::u16string& text);
    std::size_t SelStart() const;
    std::size_t SelEnd() const;
    // Replaces the selection by `inserted` (cut to the limit) as the user's change.
    // False when nothing changed (read-only, or nothing fits).
    bool ReplaceSelection(std::u16string inserted);
    void UserChanged(const Snapshot& before);
    void Command(WORD code) const;
    void SetSelection(long start, long end);
    void MoveCaret(std::size_t to, bool extend);
    void Typed(char16_t c);
    void KeyDown(int key);
    void Copy() const;
    void Undo();
    void ScrollCaret();
    int CharWidth() const;
    void Paint();

    std::size_t m_anchor = 0; // the fixed end of the selection
    std::size_t m_caret = 0;  // the moving end, where the caret is
    std::size_t m_firstShown = 0;
    int m_limit = KR70_EDIT_DEFAULT_LIMIT;
    bool m_modified = false;
    bool m_canUndo = false;
    Snapshot m_undo;
    HFONT m_font = nullptr;
};

} // namespace kr70::controls
