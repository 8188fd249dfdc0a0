// Per-thread message queues and windows.
//
// A thread gets its message queue on its first call of a function of this
// header (or CoInitialize); PostThreadMessageW to a thread without one fails.
// A window is an entry in a handle table, owned by the thread that created it,
// with a window procedure; handles are never reused, so a message for a
// destroyed window is found out at dispatch and dropped.
//
// Retrieval order (PeekMessageW, GetMessageW): messages sent from other
// threads are served first (the window procedure runs inside the call), then
// posted messages in posting order, then a quit posted by PostQuitMessage,
// then WM_TIMER for a due window timer. A thread waiting in SendMessageW for
// another thread serves the messages sent to it meanwhile.
//
// Window procedures run on the owning thread only; an exception leaving one
// is stopped at the call that ran it (dispatch, send, timer procedure),
// logged, and the call answers 0. The window system proper (tree, focus,
// painting, dialogs, hooks) is in Platform/WinUser.h.
#pragma once

#include "Platform/Threads.h"
#include "Platform/WinTypes.h"

struct HWND__;
using HWND = HWND__*;
struct HMENU__;
using HMENU = HMENU__*;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
using ATOM = WORD;

struct POINT
{
    LONG x;
    LONG y;
};
using LPPOINT = POINT*;

struct RECT
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

struct SIZE
{
    LONG cx;
    LONG cy;
};
using LPSIZE = SIZE*;

struct MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time; // tick count when posted
    POINT pt;
};
using LPMSG = MSG*;

using WNDPROC = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void(CALLBACK*)(HWND, UINT, UINT_PTR, DWORD);

// Parent of a message-only window.
#define HWND_MESSAGE (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-3)))
// A class given by atom instead of name.
#define MAKEINTATOM(atom) (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(atom))))

// ---- Message numbers -------------------------------------------------------------------------
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYLAST = 0x0108;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSELAST = 0x020D;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// PeekMessageW options.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002; // accepted, no effect

// Wake mask of MsgWaitForMultipleObjects: which waiting messages end the wait.
constexpr DWORD QS_KEY = 0x0001;         // posted keyboard messages (WM_KEYFIRST..WM_KEYLAST)
constexpr DWORD QS_MOUSEMOVE = 0x0002;   // posted WM_MOUSEFIRST (mouse move)
constexpr DWORD QS_MOUSEBUTTON = 0x0004; // other posted mouse messages
constexpr DWORD QS_POSTMESSAGE = 0x0008; // other posted messages and a posted quit
constexpr DWORD QS_TIMER = 0x0010;       // a due window timer
constexpr DWORD QS_PAINT = 0x0020;
constexpr DWORD QS_SENDMESSAGE = 0x0040; // a message sent from another thread
constexpr DWORD QS_HOTKEY = 0x0080;
constexpr DWORD QS_ALLPOSTMESSAGE = 0x0100;
constexpr DWORD QS_RAWINPUT = 0x0400;
constexpr DWORD QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
constexpr DWORD QS_INPUT = QS_MOUSE | QS_KEY | QS_RAWINPUT;
constexpr DWORD QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY;
constexpr DWORD QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE;

// A posted queue holds at most this many messages; further posts fail.
constexpr std::size_t KR70_POSTED_MESSAGE_LIMIT = 10000;

// ---- Queues ----------------------------------------------------------------------------------
// Posts to the window's owner thread; a null window posts a thread message
// to the calling thread. FALSE for an unknown window or a full queue.
BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
// FALSE when the thread is unknown, has ended or has no message queue yet.
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
// On the owner thread: calls the window procedure directly. From another
// thread: queues the message to the owner and blocks until the owner serves
// it (GetMessageW, PeekMessageW, SendMessageW, a proxied COM call wait),
// serving messages sent to the calling thread meanwhile. 0 for an unknown
// window, or when the owner ends or destroys the window before serving it.
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Ends a message loop: GetMessageW returns FALSE with WM_QUIT once the
// posted messages before it are retrieved.
void PostQuitMessage(int exitCode) noexcept;

// `hwnd` null: messages of every window of the thread and thread messages;
// (HWND)-1: thread messages only; else that window's. `filterMin` and
// `filterMax` both 0: every message. GetMessageW blocks until a message is
// retrieved; it answers FALSE for WM_QUIT and -1 for a window of another thread.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// WM_KEYDOWN to WM_CHAR (see Platform/WinUser.h); FALSE when no character was produced.
BOOL TranslateMessage(const MSG* msg) noexcept;
// Calls the window procedure of msg->hwnd (a thread message or a destroyed
// window: nothing, 0); WM_TIMER with a timer procedure calls that procedure.
LRESULT DispatchMessageW(const MSG* msg);

// Like WaitForMultipleObjects, and also returns WAIT_OBJECT_0 + count as soon
// as the calling thread's queue holds a message of the kinds in `wakeMask`
// (already waiting ones included). Objects win over messages. With `waitAll`
// the wait ends when all objects are signalled and a message is waiting
// (WAIT_OBJECT_0). Messages are not served here: the caller pumps.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask) noexcept;

// ---- Window classes and windows --------------------------------------------------------------
struct WNDCLASSEXW
{
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra; // bytes addressed by Get/SetWindowLongPtrW with offsets from 0
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};

struct CREATESTRUCTW
{
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

// Classes are process-wide; names compare without regard to ASCII case.
// 0 when the name is taken or missing.
ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) noexcept;
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) noexcept;

// Creates a window owned by the calling thread and sends it WM_NCCREATE and
// WM_CREATE (lParam: the CREATESTRUCTW). Null when the class is unknown, the
// parent is not a window, WM_NCCREATE answers FALSE or WM_CREATE answers -1.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Owner thread only: sends WM_DESTROY, destroys the child windows, stops the
// window's timers, sends WM_NCDESTROY and removes the handle.
BOOL DestroyWindow(HWND hwnd);
// WM_CLOSE destroys the window; WM_NCCREATE answers TRUE; everything else 0.
LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL IsWindow(HWND hwnd) noexcept;
// The owner's thread id (0 for an unknown window); `processId` may be null.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) noexcept;

constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;
// Offsets from 0 address the class's extra window bytes. The previous value
// is returned; 0 for an unknown window or index.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) noexcept;
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) noexcept;

// ---- Timers ----------------------------------------------------------------------------------
// A window timer (owner thread only) or, with a null window, a thread timer
// whose new id is returned. WM_TIMER is produced when the thread retrieves
// messages and the timer is due on the installed clock; one at a time per
// timer. Intervals below 10 ms count as 10 ms. 0 on failure.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC timerProc) noexcept;
BOOL KillTimer(HWND hwnd, UINT_PTR id) noexcept;
