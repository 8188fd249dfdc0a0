// Inspection of the window system and a user-input driver, for tests and the
// test frame. Nothing of the libraries calls these.
//
// Lives on: the thread that owns the windows asked about. Queries of a
// window's stored properties (class, id, style, rectangle, text) may come
// from any thread; the dump, the describers and the input driver run on the
// owner thread (elsewhere they answer empty or FALSE and log).
//
// ---- The window-tree dump -------------------------------------------------------------------
// One window a line, depth first in z-order (top first), two spaces of indent
// a level, the root at no indent:
//
//     <class> #<id> "<text>" <x>,<y> <w>x<h>[ hidden][ disabled][ focus][ <state words>]
//
// - <class>: the kind of control the window is built on ("Edit", "ComboBox",
//   "SysTreeView32", …), also for a library's superclass of one registered
//   under a name of its own; for any other window the class name as registered
//   ("#32770" for dialogs);
// - <id>: the control id (GWLP_ID) in decimal, negative ids as such;
// - <text>: the window text in UTF-8; `"` and `\` are written `\"` and `\\`,
//   a line feed `\n`, a carriage return `\r`, a tab `\t`;
// - <x>,<y> <w>x<h>: the window rectangle in the parent's client coordinates
//   (screen coordinates for a top-level window);
// - hidden: the window itself lacks WS_VISIBLE; disabled: it has WS_DISABLED;
//   focus: it is its thread's focus; hscroll=<pos>/<max>, vscroll=<pos>/<max>: a shown
//   scroll bar of the window, its position and range end;
// - <state words>: what the class's describer gives, space separated, for
//   example `checked`, `sel=3`, `pos=120`, `icon=29`, `value="12.5"`, and
//   `readonly` before the value of an edit field with ES_READONLY;
// then the describer's extra lines (tree items "- …", status panes "| …"),
// each indented one level below the window, before the window's children.
// Children owned by another thread are left out (their state is theirs).
//
// Example:
//     #32770 #0 "" 0,0 664x520 focus
//       Kr70Splitter #2 "" 0,30 664x400 pos=332
//         SysTreeView32 #0 "" 0,0 328x396 sel=1
//           - "Device" expanded image=1
//             - "Settings" selected image=2
#pragma once

#include "Platform/WinUser.h"

#include <functional>
#include <string>
#include <vector>

// What a describer adds to a window's dump line.
struct Kr70WindowDescription
{
    std::vector<std::string> words; // state words, UTF-8, in order
    std::vector<std::string> lines; // extra lines, without the window's indent (may carry their own)
};

// Describer of windows of a class (replacing one set before; null removes it).
// A system class gets its describer through Kr70RegisterSystemClass.
BOOL Kr70SetWindowDescriber(LPCWSTR className, Kr70WindowDescriber describer);
// The dump of `root` and its descendants (see above); empty for an unknown window or a
// window of another thread.
std::string Kr70DumpWindowTree(HWND root);
// The dump line of one window without indent and without extra lines.
std::string Kr70DescribeWindow(HWND hwnd);
// The dump of every top-level window of the calling thread, in creation order.
std::string Kr70DumpThreadWindows();

// ---- Queries ---------------------------------------------------------------------------------
// A search over `root`'s descendants (root null: every window of the calling thread,
// top-level windows first), depth first in z-order. Empty fields match anything.
struct Kr70WindowQuery
{
    std::u16string className; // without regard to ASCII case
    bool anyId = true;
    int id = 0;
    bool anyText = true;
    std::u16string text;
    HWND parent = nullptr; // only direct children of this window
};
HWND Kr70FindWindow(HWND root, const Kr70WindowQuery& query);
std::vector<HWND> Kr70FindWindows(HWND root, const Kr70WindowQuery& query);
// Shorthands.
HWND Kr70FindWindowByClass(HWND root, LPCWSTR className);
HWND Kr70FindWindowById(HWND root, int id);
HWND Kr70FindWindowByText(HWND root, LPCWSTR text);
std::u16string Kr70GetClassName(HWND hwnd);
std::u16string Kr70GetWindowText(HWND hwnd); // the stored text (no message is sent)
// The window rectangle in its parent's client coordinates.
RECT Kr70GetWindowRectInParent(HWND hwnd) noexcept;
// The focus of the thread that owns `hwnd`.
HWND Kr70GetThreadFocus(HWND hwnd) noexcept;

// ---- Logging ---------------------------------------------------------------------------------
// The window system's log: exceptions stopped at a window-procedure boundary, refused
// input, misuse (a call on the wrong thread). Each entry is also written to stderr.
void Kr70WindowLog(const std::string& entry);
std::size_t Kr70WindowLogCount() noexcept;
std::vector<std::string> Kr70WindowLogEntries();
void Kr70ClearWindowLog();

// ---- Spy -------------------------------------------------------------------------------------
enum class Kr70SpyKind
{
    Sent,
    Posted,
};
struct Kr70SpiedMessage
{
    Kr70SpyKind kind;
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Kr70SpiedMessage&) const = default;
};
// Records every message sent (SendMessageW) or posted (PostMessageW, PostThreadMessageW,
// the input driver) by any thread, while a spy is on. Starting clears the record.
void Kr70StartSpy();
void Kr70StopSpy();
std::vector<Kr70SpiedMessage> Kr70SpiedMessages();

// ---- Input driver ----------------------------------------------------------------------------
// Input goes through the calling thread's queue, as a person's would: nothing is delivered
// until the thread pumps (Kr70PumpUntilIdle or its own loop), so hooks, TranslateMessage and
// IsDialogMessageW run as they do for a person. Mouse input sets the cursor position; a
// window that is hidden, disabled or inside a disabled window takes no input (FALSE and a
// log entry). Keyboard input goes to the calling thread's focus window (FALSE when none).
enum class Kr70MouseButton
{
    Left,
    Right,
};
// Button down and up at the client point (default: the centre of the client area).
// With the capture set, the messages go to the capturing window.
BOOL Kr70Click(HWND hwnd, Kr70MouseButton button = Kr70MouseButton::Left);
BOOL Kr70ClickAt(HWND hwnd, POINT client, Kr70MouseButton button = Kr70MouseButton::Left);
// Down, up, double click, up.
BOOL Kr70DoubleClick(HWND hwnd, Kr70MouseButton button = Kr70MouseButton::Left);
BOOL Kr70DoubleClickAt(HWND hwnd, POINT client, Kr70MouseButton button = Kr70MouseButton::Left);
BOOL Kr70MouseMove(HWND hwnd, POINT client);
BOOL Kr70MouseDown(HWND hwnd, POINT client, Kr70MouseButton button = Kr70MouseButton::Left);
BOOL Kr70MouseUp(HWND hwnd, POINT client, Kr70MouseButton button = Kr70MouseButton::Left);
BOOL Kr70KeyDown(int virtualKey);
BOOL Kr70KeyUp(int virtualKey);
// Down and up, with Shift and Ctrl held around it as asked.
BOOL Kr70PressKey(int virtualKey, bool shift = false, bool ctrl = false);
BOOL Kr70Tab(bool shift = false);
// Each character as the keys a person presses for it (letters with Shift for capitals,
// digits, space, "\r" Return, "\t" Tab, "\b" Backspace; others as VK_PACKET).
BOOL Kr70TypeText(const std::u16string& text);
// The mouse wheel turned by `delta` (WHEEL_DELTA a notch, positive away from the user) over
// the window's centre: WM_MOUSEWHEEL (horizontal: WM_MOUSEHWHEEL) to that window, with the
// cursor's screen position.
BOOL Kr70MouseWheel(HWND hwnd, int delta, bool horizontal = false);
// What a person does on the window's own scroll bar (SB_HORZ or SB_VERT): WM_HSCROLL or
// WM_VSCROLL with `code` (SB_LINEDOWN, SB_PAGEUP, …) to the window. For SB_THUMBTRACK and
// SB_THUMBPOSITION, `thumb` is the dragged position (clamped as SetScrollInfo clamps), put in
// the high word and kept as the bar's track position (GetScrollInfo SIF_TRACKPOS). FALSE when
// the bar is not shown or the window takes no input.
BOOL Kr70ScrollBarAction(HWND hwnd, int bar, int code, int thumb = 0);
// Takes and dispatches the calling thread's messages until none is waiting (posted,
// sent, paint, due timers); answers how many were dispatched. Stops after `limit`
// messages (a window that keeps posting to itself), logging it.
std::size_t Kr70PumpUntilIdle(std::size_t limit = 100000);
// Moves the installed manual clock (Platform/Clock.h) forward and pumps until idle, so
// that due timers fire. FALSE when the installed clock is not a manual one.
BOOL Kr70AdvanceClock(DWORD milliseconds);
