// The one-line edit control. The text is the window's stored text; the model
// keeps the selection (anchor and caret), the limit, the modify flag, one
// level of undo and the first character shown. Typed characters (WM_CHAR)
// replace the selection; Backspace, the Delete key, Home, End and the arrows
// edit and move the caret, with Shift extending the selection; Ctrl+A, C, V,
// X and Z select all, copy, paste, cut and undo. Every change of the text
// sends EN_CHANGE to the parent; a user's change sets the modify flag and
// WM_SETTEXT clears it. ES_UPPERCASE (read at each change, so it holds when
// set after creation) turns letters to upper case; ES_READONLY refuses every
// change but copying. The clipboard is the process's own.
#include "Platform/Windows/Controls/Edit.h"

#include "Platform/Mutex.h"
#include "Platform/WinGdi.h"
#include "Platform/WinInspect.h"

#include <algorithm>
#include <mutex>

namespace kr70::controls
{
namespace
{

// Runs a one-line text field from its window messages and holds the clipboard that such fields
// share. Typing, deleting, cutting and pasting all end in ReplaceSelection, which stores the new
// text and then passes the earlier state to UserChanged for undo, scrolling and the parent's
// notification. The text is read back from the window whenever it is needed, while anchor, caret
// and first shown character are offsets into it in UTF-16 units. The clipboard is reached from
// several windows and functions, so each access takes its mutex.
struct Clipboard
{
    Threading::CMutex mutex;
    std::u16string text KR70_GUARDED_BY(mutex);
};

// Created on first use and not deleted, so it outlives every edit window, even during process
// exit.
Clipboard& TheClipboard()
{
    static Clipboard* clipboard = new Clipboard();
    return *clipboard;
}

// Covers ASCII and the Latin-1 letters, where upper case lies 0x20 below lower case: 0xE9 becomes
// 0xC9. 0xF7 is the division sign and is left out. One unit maps to one unit, so the text's length
// and the selection offsets still hold.
char16_t Upper(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<char16_t>(c - 0x20);
    return c;
}

// The high bit of GetKeyState means the key is down; the low bit is only the toggle state.
bool KeyHeld(int key)
{
    return (GetKeyState(key) & 0x8000) != 0;
}

// With Ctrl held, a letter arrives in WM_CHAR as its place in the alphabet: A is 1, C is 3, V is
// 22.
constexpr char16_t kCtrlA = 1;
constexpr char16_t kCtrlC = 3;
constexpr char16_t kBackspace = 8;
constexpr char16_t kCtrlV = 22;
constexpr char16_t kCtrlX = 24;
constexpr char16_t kCtrlZ = 26;

} // namespace

Edit::Edit(HWND hwnd) : CommonControl(hwnd) {}

DWORD Edit::Style() const
{
    return static_cast<DWORD>(GetWindowLongPtrW(Window(), GWL_STYLE));
}

std::u16string Edit::Text() const
{
    return Kr70GetWindowText(Window());
}

// Calls DefWindowProcW directly, because sending WM_SETTEXT to the window would come back through
// Handle and reset the selection, the undo state and the modify flag.
void Edit::StoreText(const std::u16string& text)
{
    DefWindowProcW(Window(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    InvalidateRect(Window(), nullptr, TRUE);
}

std::size_t Edit::SelStart() const
{
    return std::min(m_anchor, m_caret);
}

std::size_t Edit::SelEnd() const
{
    return std::max(m_anchor, m_caret);
}

// SendMessageW returns only after the parent has handled the notification, so the parent's code
// runs in the middle of the caller. Update the model's state before calling this.
void Edit::Command(WORD code) const
{
    if (HWND parent = ParentOf(Window()))
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ControlIdOf(Window())), code),
                     reinterpret_cast<LPARAM>(Window()));
}

// Replaces the selected range, or inserts at the caret when nothing is selected; an empty string
// deletes. Returns false when nothing was changed, and then neither the undo state nor the parent
// is touched.
bool Edit::ReplaceSelection(std::u16string inserted)
{
    if (Style() & ES_READONLY)
        return false;
    if (Style() & ES_UPPERCASE)
        std::transform(inserted.begin(), inserted.end(), inserted.begin(), Upper);
    const std::u16string text = Text();
    const std::size_t start = SelStart();
    const std::size_t end = SelEnd();
    const std::size_t kept = text.size() - (end - start);
    // Only the text outside the selection counts against the limit. With limit 10, 9 characters
    // and 2 of them selected, 7 are kept and 3 may go in, so a paste of 5 is cut to 3. Text set by
    // WM_SETTEXT may already exceed the limit; the comparison then gives 0 rather than an unsigned
    // wrap-around.
    const std::size_t room = kept < static_cast<std::size_t>(m_limit) ? static_cast<std::size_t>(m_limit) - kept : 0;
    if (inserted.size() > room)
        inserted.resize(room);
    if (inserted.empty() && start == end)
        return false;
    // Taken before the text and offsets change, so that undo can bring all three back together.
    const Snapshot before{text, m_anchor, m_caret};
    StoreText(text.substr(0, start) + inserted + text.substr(end));
    m_anchor = m_caret = start + inserted.size();
    UserChanged(before);
    return true;
}

// Expects the new text and caret to be in place already, since ScrollCaret reads both. The
// notification goes last, so a handler that queries the control sees the finished state.
void Edit::UserChanged(const Snapshot& before)
{
    m_undo = before;
    m_canUndo = true;
    m_modified = true;
    ScrollCaret();
    Command(EN_CHANGE);
}

void Edit::SetSelection(long start, long end)
{
    const std::size_t length = Text().size();
    if (start == -1)
    {
        m_anchor = m_caret; // the selection goes, the caret stays
        return;
    }
    // A negative position means the end of the text, and larger ones are cut to it: on a text of 5
    // characters, (0, -1) selects 0 to 5 and (2, 99) selects 2 to 5. The start may lie after the
    // end; SelStart and SelEnd put them in order.
    auto clamp = [length](long at) { return at < 0 ? length : std::min<std::size_t>(static_cast<std::size_t>(at), length); };
    m_anchor = clamp(start);
    m_caret = clamp(end);
    InvalidateRect(Window(), nullptr, TRUE);
}

// The caller keeps the target within the text. Leaving the anchor in place is what extends the
// selection.
void Edit::MoveCaret(std::size_t to, bool extend)
{
    m_caret = to;
    if (!extend)
        m_anchor = to;
    ScrollCaret();
    InvalidateRect(Window(), nullptr, TRUE);
}

void Edit::Typed(char16_t c)
{
    switch (c)
    {
    case kCtrlA: SetSelection(0, -1); return;
    case kCtrlC: Copy(); return;
    // Sent as a message rather than handled here, so that a procedure placed in front of this one
    // also sees the paste; cut does the same.
    case kCtrlV: SendMessageW(Window(), WM_PASTE, 0, 0); return;
    case kCtrlX: SendMessageW(Window(), WM_CUT, 0, 0); return;
    case kCtrlZ: Undo(); return;
    case kBackspace:
        // With nothing selected, the character before the caret is selected first, so that
        // ReplaceSelection has something to delete. The read-only test keeps a refused key from
        // leaving that selection behind.
        if (m_anchor == m_caret && m_caret > 0 && !(Style() & ES_READONLY))
            m_anchor = m_caret - 1;
        ReplaceSelection(std::u16string());
        return;
    default:
        if (c >= 0x20 && c != 0x7F)
            ReplaceSelection(std::u16string(1, c));
        return; // Return, Tab, Escape and other control characters insert nothing
    }
}

void Edit::KeyDown(int key)
{
    const bool shift = KeyHeld(VK_SHIFT);
    const std::size_t length = Text().size();
    switch (key)
    {
    case VK_HOME: MoveCaret(0, shift); break;
    case VK_END: MoveCaret(length, shift); break;
    case VK_LEFT:
        // Without Shift, an arrow first collapses a selection to its edge on that side instead of
        // moving by a character.
        if (!shift && m_anchor != m_caret)
            MoveCaret(SelStart(), false);
        else
            MoveCaret(m_caret > 0 ? m_caret - 1 : 0, shift);
        break;
    case VK_RIGHT:
        if (!shift && m_anchor != m_caret)
            MoveCaret(SelEnd(), false);
        else
            MoveCaret(std::min(m_caret + 1, length), shift);
        break;
    case VK_DELETE:
        if (m_anchor == m_caret && m_caret < length && !(Style() & ES_READONLY))
            m_caret = m_caret + 1;
        ReplaceSelection(std::u16string());
        break;
    default: break;
    }
}

// An empty selection leaves the clipboard's earlier content in place.
void Edit::Copy() const
{
    if (SelStart() == SelEnd())
        return;
    Clipboard& clipboard = TheClipboard();
    Threading::CMutexLock lock(clipboard.mutex);
    clipboard.text = Text().substr(SelStart(), SelEnd() - SelStart());
}

// Swaps the present state with the saved one. After typing c behind "ab", the first undo gives
// "ab" and the second gives "abc" again. The saved state must be read before UserChanged
// overwrites it.
void Edit::Undo()
{
    if (!m_canUndo || (Style() & ES_READONLY))
        return;
    const Snapshot before{Text(), m_anchor, m_caret};
    StoreText(m_undo.text);
    m_anchor = m_undo.anchor;
    m_caret = m_undo.caret;
    UserChanged(before); // undoing again redoes
}

// Uses the width of "x" in the current font as the width of every character, for both scrolling
// and mouse hits. The fallback of 6 keeps the result above zero, as callers divide by it.
int Edit::CharWidth() const
{
    HDC dc = GetDC(Window());
    if (dc == nullptr)
        return 6;
    HGDIOBJ old = m_font ? SelectObject(dc, m_font) : nullptr;
    SIZE size{};
    GetTextExtentPoint32W(dc, u"x", 1, &size);
    if (old)
        SelectObject(dc, old);
    ReleaseDC(Window(), dc);
    return size.cx > 0 ? size.cx : 6;
}

void Edit::ScrollCaret()
{
    RECT client{};
    GetClientRect(Window(), &client);
    // At least one character counts as shown, even in a window narrower than that or with no width
    // yet.
    const std::size_t shown = static_cast<std::size_t>(std::max(1, static_cast<int>(client.right) / CharWidth()));
    // Scrolls just far enough to bring the caret into view. With 10 characters shown from 0 and
    // the caret at 12, the first one becomes 3 and the caret stands in the last column.
    if (m_caret < m_firstShown)
        m_firstShown = m_caret;
    else if (m_caret >= m_firstShown + shown)
        m_firstShown = m_caret - shown + 1;
    m_firstShown = std::min(m_firstShown, Text().size());
}

void Edit::Paint()
{
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(Window(), &ps);
    // When BeginPaint gives no device context, one is taken from the window and must be released
    // here.
    const bool own = dc == nullptr;
    if (own)
        dc = GetDC(Window());
    RECT client{};
    GetClientRect(Window(), &client);
    HBRUSH brush = nullptr;
    // The parent may supply the background brush and also set colours on the device context, so it
    // is asked before anything is drawn; without a brush the system colour is used.
    if (HWND parent = ParentOf(Window()))
        brush = reinterpret_cast<HBRUSH>(SendMessageW(parent, (Style() & ES_READONLY) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                                      reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(Window())));
    FillRect(dc, &client, brush ? brush : GetSysColorBrush((Style() & ES_READONLY) ? COLOR_BTNFACE : COLOR_WINDOW));
    HGDIOBJ oldFont = m_font ? SelectObject(dc, m_font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    const std::u16string text = Text();
    const std::u16string shown = m_firstShown < text.size() ? text.substr(m_firstShown) : std::u16string();
    DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &client, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (oldFont)
        SelectObject(dc, oldFont);
    if (own)
        ReleaseDC(Window(), dc);
    EndPaint(Window(), &ps);
}

LRESULT Edit::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_SETTEXT:
    {
        std::u16string text = CopyText(reinterpret_cast<LPCWSTR>(lParam));
        if (Style() & ES_UPPERCASE)
            std::transform(text.begin(), text.end(), text.begin(), Upper);
        // The program's text is stored even when the control is read-only or the text is longer
        // than the limit. The offsets and the undo state belong to the old text, so they are reset
        // before the parent is told.
        StoreText(text);
        m_anchor = m_caret = m_firstShown = 0;
        m_modified = false;
        m_canUndo = false;
        Command(EN_CHANGE);
        return TRUE;
    }
    case WM_CHAR: Typed(static_cast<char16_t>(wParam)); return 0;
    case WM_KEYDOWN:
        KeyDown(static_cast<int>(wParam));
        return DefWindowProcW(Window(), message, wParam, lParam);
    case EM_GETSEL:
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(SelStart());
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(SelEnd());
        // The packed result has 16 bits for each end, so larger offsets are capped at 0xFFFF; the
        // two pointers receive the uncapped values.
        return MAKELRESULT(std::min<std::size_t>(SelStart(), 0xFFFF), std::min<std::size_t>(SelEnd(), 0xFFFF));
    case EM_SETSEL:
        // The casts through int turn a 32-bit 0xFFFFFFFF into -1 where the parameters are 64 bits
        // wide.
        SetSelection(static_cast<long>(static_cast<int>(wParam)), static_cast<long>(static_cast<int>(lParam)));
        return 0;
    case EM_SCROLLCARET: ScrollCaret(); return TRUE;
    case EM_GETFIRSTVISIBLELINE: return static_cast<LRESULT>(m_firstShown);
    case EM_GETMODIFY: return m_modified ? TRUE : FALSE;
    case EM_SETMODIFY: m_modified = wParam != 0; return 0;
    case EM_LIMITTEXT:
    {
        const long long wanted = static_cast<long long>(static_cast<int>(wParam));
        // Zero or less restores the default limit. Text already in the control is not cut.
        m_limit = wanted <= 0 ? KR70_EDIT_DEFAULT_LIMIT : static_cast<int>(wanted);
        return 0;
    }
    case EM_GETLIMITTEXT: return m_limit;
    case EM_SETREADONLY:
    {
        const DWORD style = Style();
        // The window style is the only place where the read-only state is kept, and it is read
        // afresh at each use.
        SetWindowLongPtrW(Window(), GWL_STYLE,
                          static_cast<LONG_PTR>(wParam ? style | ES_READONLY : style & ~ES_READONLY));
        InvalidateRect(Window(), nullptr, TRUE);
        return TRUE;
    }
    case EM_CANUNDO: return m_canUndo ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER: m_canUndo = false; return 0;
    case EM_UNDO:
    case WM_UNDO:
    {
        if (!m_canUndo || (Style() & ES_READONLY))
            return FALSE;
        Undo();
        return TRUE;
    }
    case WM_COPY: Copy(); return 0;
    case WM_CUT:
        // Tested here because Copy works on read-only text, and a refused cut must not alter the
        // clipboard.
        if (!(Style() & ES_READONLY))
        {
            Copy();
            ReplaceSelection(std::u16string());
        }
        return 0;
    case WM_CLEAR: ReplaceSelection(std::u16string()); return 0;
    case WM_PASTE:
    {
        std::u16string text;
        {
            // The lock ends with this block: ReplaceSelection notifies the parent, whose handler
            // may call the clipboard functions that take the same mutex.
            Clipboard& clipboard = TheClipboard();
            Threading::CMutexLock lock(clipboard.mutex);
            text = clipboard.text;
        }
        // One line: the text up to the first line break.
        text = text.substr(0, text.find_first_of(u"\r\n"));
        // Text that begins with a line break leaves nothing to paste, and the selection is then
        // kept instead of being deleted.
        if (!text.empty())
            ReplaceSelection(text);
        return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETFOCUS: Command(EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: Command(EN_KILLFOCUS); return 0;
    case WM_LBUTTONDOWN:
    {
        if (GetFocus() != Window())
            SetFocus(Window());
        const POINT at = ParamPoint(lParam);
        // Adding half a character width rounds to the nearest gap between characters: at width 6,
        // x = 14 gives 2 and x = 15 gives 3. A negative x counts as 0.
        const std::size_t index = m_firstShown + static_cast<std::size_t>(std::max(0L, static_cast<long>(at.x)) +
                                                                          CharWidth() / 2) /
                                                     static_cast<std::size_t>(CharWidth());
        MoveCaret(std::min(index, Text().size()), KeyHeld(VK_SHIFT));
        return 0;
    }
    case WM_SETFONT:
        m_font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam))
            InvalidateRect(Window(), nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(m_font);
    // Paint fills the whole client area, so erasing it first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(); return 0;
    default: return DefWindowProcW(Window(), message, wParam, lParam);
    }
}

void Edit::Dump(Kr70ControlDump& dump) const
{
    dump.words = (Style() & ES_READONLY) != 0 ? u"readonly value=" + Quoted(Text()) : u"value=" + Quoted(Text());
}

} // namespace kr70::controls

// Both text formats are answered from the one stored string, and an empty string counts as nothing
// available.
BOOL IsClipboardFormatAvailable(UINT format) noexcept
{
    if (format != CF_TEXT && format != CF_UNICODETEXT)
        return FALSE;
    auto& clipboard = kr70::controls::TheClipboard();
    Threading::CMutexLock lock(clipboard.mutex);
    return clipboard.text.empty() ? FALSE : TRUE;
}

// The copy is made while the lock is held, so the caller may use the result freely afterwards.
std::u16string Kr70GetClipboardText()
{
    auto& clipboard = kr70::controls::TheClipboard();
    Threading::CMutexLock lock(clipboard.mutex);
    return clipboard.text;
}

void Kr70SetClipboardText(const std::u16string& text)
{
    auto& clipboard = kr70::controls::TheClipboard();
    Threading::CMutexLock lock(clipboard.mutex);
    clipboard.text = text;
}
