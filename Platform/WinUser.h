// The window system: a window tree without pixels, in the shape of the
// operating system's user interface functions.
//
// Builds on Platform/Messages.h (queues, window table, timers), which it
// includes. Everything here is process-wide: the frame, the DTM and both
// control libraries see one window table, one hook chain per thread and one
// focus per thread.
//
// Geometry: a window's rectangle is kept in its parent's client coordinates
// (screen coordinates for a top-level window). The client area is the window
// less fixed frame widths: WS_BORDER 1 pixel, WS_EX_STATICEDGE 1,
// WS_EX_CLIENTEDGE 2, WS_DLGFRAME or WS_THICKFRAME 3, and a caption
// (WS_CAPTION) 19 pixels more at the top. Dialog units convert with fixed base
// units of 6 by 13 pixels whatever the font: x = dlu * 6 / 4, y = dlu * 13 / 8.
//
// Threads: windows belong to the thread that created them. Functions that
// change a window (SetWindowPos, ShowWindow, EnableWindow, SetFocus,
// DestroyWindow …) act on the owner thread only and fail elsewhere; functions
// that read (GetWindowRect, IsWindowVisible, GetWindowTextW of a window's
// stored text …) may be called from any thread.
//
// Exceptions: a window procedure that throws is stopped at the boundary of
// the call that ran it (dispatch, send, hook, dialog procedure); the exception
// is logged (see Kr70WindowLogCount in Platform/WinInspect.h) and the call
// answers 0, so no exception unwinds through a message loop.
#pragma once

#include "Platform/Messages.h"
#include "Platform/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

struct HDC__;
using HDC = HDC__*;
struct HFONT__;
using HFONT = HFONT__*;
struct HHOOK__;
using HHOOK = HHOOK__*;
struct HRGN__;
using HRGN = HRGN__*;
using HGDIOBJ = void*;
using LPCRECT = const RECT*;
using INT_PTR = std::intptr_t;
using DWORD_PTR = std::uintptr_t;


#ifndef LOWORD
#define LOWORD(l) (static_cast<WORD>(static_cast<std::uintptr_t>(l) & 0xFFFF))
#define HIWORD(l) (static_cast<WORD>((static_cast<std::uintptr_t>(l) >> 16) & 0xFFFF))
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(static_cast<WORD>(l) | (static_cast<DWORD>(static_cast<WORD>(h)) << 16))))
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(l) | (static_cast<DWORD>(static_cast<WORD>(h)) << 16))))
#define MAKELRESULT(l, h) (static_cast<LRESULT>(static_cast<DWORD>(static_cast<WORD>(l) | (static_cast<DWORD>(static_cast<WORD>(h)) << 16))))
#define MAKELONG(l, h) (static_cast<LONG>(static_cast<DWORD>(static_cast<WORD>(l) | (static_cast<DWORD>(static_cast<WORD>(h)) << 16))))
#endif
#ifndef GET_X_LPARAM
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<short>(LOWORD(lp))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<short>(HIWORD(lp))))
#endif
#ifndef MAKEINTRESOURCEW
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)
#endif

// ---- Window styles ---------------------------------------------------------------------------
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_CONTEXTHELP = 0x00000400;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000;

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_GLOBALCLASS = 0x4000;

// ---- Messages --------------------------------------------------------------------------------
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETREDRAW = 0x000B;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETTINGCHANGE = 0x001A;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_DELETEITEM = 0x002D;
constexpr UINT WM_VKEYTOITEM = 0x002E;
constexpr UINT WM_CHARTOITEM = 0x002F;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_COMPAREITEM = 0x0039;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_HELP = 0x0053;
constexpr UINT WM_NOTIFYFORMAT = 0x0055;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_STYLECHANGING = 0x007C;
constexpr UINT WM_STYLECHANGED = 0x007D;
constexpr UINT WM_GETICON = 0x007F;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_NCCALCSIZE = 0x0083;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_DEADCHAR = 0x0103;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_SYSDEADCHAR = 0x0107;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSEHWHEEL = 0x020E;
constexpr UINT WM_XBUTTONDOWN = 0x020B;
constexpr UINT WM_XBUTTONUP = 0x020C;
constexpr UINT WM_XBUTTONDBLCLK = 0x020D;
constexpr UINT WM_PARENTNOTIFY = 0x0210;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_MOUSEHOVER = 0x02A1;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_PRINT = 0x0317;
constexpr UINT WM_PRINTCLIENT = 0x0318;

// Dialog messages.
constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr WORD DC_HASDEFID = 0x534B;

// Reflected notifications: a parent sends a child's notification back to the child at +0x2000.
constexpr UINT OCM__BASE = WM_USER + 0x1C00;
constexpr UINT OCM_COMMAND = OCM__BASE + WM_COMMAND;
constexpr UINT OCM_CTLCOLORBTN = OCM__BASE + WM_CTLCOLORBTN;
constexpr UINT OCM_CTLCOLOREDIT = OCM__BASE + WM_CTLCOLOREDIT;
constexpr UINT OCM_CTLCOLORDLG = OCM__BASE + WM_CTLCOLORDLG;
constexpr UINT OCM_CTLCOLORLISTBOX = OCM__BASE + WM_CTLCOLORLISTBOX;
constexpr UINT OCM_CTLCOLORMSGBOX = OCM__BASE + WM_CTLCOLORMSGBOX;
constexpr UINT OCM_CTLCOLORSCROLLBAR = OCM__BASE + WM_CTLCOLORSCROLLBAR;
constexpr UINT OCM_CTLCOLORSTATIC = OCM__BASE + WM_CTLCOLORSTATIC;
constexpr UINT OCM_DRAWITEM = OCM__BASE + WM_DRAWITEM;
constexpr UINT OCM_MEASUREITEM = OCM__BASE + WM_MEASUREITEM;
constexpr UINT OCM_DELETEITEM = OCM__BASE + WM_DELETEITEM;
constexpr UINT OCM_VKEYTOITEM = OCM__BASE + WM_VKEYTOITEM;
constexpr UINT OCM_CHARTOITEM = OCM__BASE + WM_CHARTOITEM;
constexpr UINT OCM_COMPAREITEM = OCM__BASE + WM_COMPAREITEM;
constexpr UINT OCM_HSCROLL = OCM__BASE + WM_HSCROLL;
constexpr UINT OCM_VSCROLL = OCM__BASE + WM_VSCROLL;
constexpr UINT OCM_PARENTNOTIFY = OCM__BASE + WM_PARENTNOTIFY;
constexpr UINT OCM_NOTIFY = OCM__BASE + WM_NOTIFY;

// WM_SIZE kinds.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_PRINT options.
constexpr LPARAM PRF_CHECKVISIBLE = 0x01;
constexpr LPARAM PRF_NONCLIENT = 0x02;
constexpr LPARAM PRF_CLIENT = 0x04;
constexpr LPARAM PRF_ERASEBKGND = 0x08;
constexpr LPARAM PRF_CHILDREN = 0x10;
constexpr LPARAM PRF_OWNED = 0x20;

// Command ids and notification codes of the standard dialog buttons.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr WORD BN_CLICKED = 0;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_CLICK = 0x00F5;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;
constexpr UINT EM_SETSEL = 0x00B1;

// Buttons ("BUTTON"): styles (the low four bits are the kind), check states, messages.
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_CHECKBOX = 0x0002;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_RADIOBUTTON = 0x0004;
constexpr DWORD BS_3STATE = 0x0005;
constexpr DWORD BS_AUTO3STATE = 0x0006;
constexpr DWORD BS_GROUPBOX = 0x0007;
constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
constexpr DWORD BS_TYPEMASK = 0x000F;
constexpr UINT BST_INDETERMINATE = 2;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;
constexpr UINT BST_PUSHED = 0x0004;
constexpr UINT BST_FOCUS = 0x0008;

// Statics ("STATIC"): styles (the low five bits are the kind), messages, notifications.
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_RIGHT = 0x0002;
constexpr DWORD SS_ICON = 0x0003;
constexpr DWORD SS_LEFTNOWORDWRAP = 0x000C;
constexpr DWORD SS_BITMAP = 0x000E;
constexpr DWORD SS_TYPEMASK = 0x001F;
constexpr DWORD SS_REALSIZECONTROL = 0x0040;
constexpr DWORD SS_NOPREFIX = 0x0080;
constexpr DWORD SS_NOTIFY = 0x0100;
constexpr DWORD SS_CENTERIMAGE = 0x0200;
constexpr DWORD SS_ENDELLIPSIS = 0x4000;
constexpr UINT STM_SETICON = 0x0170;
constexpr UINT STM_GETICON = 0x0171;
constexpr UINT STM_SETIMAGE = 0x0172;
constexpr UINT STM_GETIMAGE = 0x0173;
constexpr WORD STN_CLICKED = 0;
constexpr WORD STN_DBLCLK = 1;

// Edits ("EDIT"): styles, messages, notifications (WM_COMMAND), the default limit.
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_UPPERCASE = 0x0008;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_READONLY = 0x0800;
constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SCROLLCARET = 0x00B7;
constexpr UINT EM_GETMODIFY = 0x00B8;
constexpr UINT EM_SETMODIFY = 0x00B9;
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
constexpr UINT EM_CANUNDO = 0x00C6;
constexpr UINT EM_UNDO = 0x00C7;
constexpr UINT EM_GETFIRSTVISIBLELINE = 0x00CE; // a one-line edit: the first character shown
constexpr UINT EM_SETREADONLY = 0x00CF;
constexpr UINT EM_EMPTYUNDOBUFFER = 0x00CD;
constexpr UINT EM_GETLIMITTEXT = 0x00D5;
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;
constexpr UINT WM_UNDO = 0x0304;
constexpr WORD EN_SETFOCUS = 0x0100;
constexpr WORD EN_KILLFOCUS = 0x0200;
constexpr WORD EN_CHANGE = 0x0300;
// The limit of a new edit, and of EM_LIMITTEXT 0.
constexpr int KR70_EDIT_DEFAULT_LIMIT = 0x7FFFFFFE;

// The command ids of the edit commands (WM_COMMAND), as CEditCommands (Platform/AtlCtrls.h)
// routes them to an edit window.
constexpr WORD ID_EDIT_CLEAR = 0xE120;
constexpr WORD ID_EDIT_CLEAR_ALL = 0xE121;
constexpr WORD ID_EDIT_COPY = 0xE122;
constexpr WORD ID_EDIT_CUT = 0xE123;
constexpr WORD ID_EDIT_PASTE = 0xE125;
constexpr WORD ID_EDIT_SELECT_ALL = 0xE12A;
constexpr WORD ID_EDIT_UNDO = 0xE12B;
// The clipboard is the process's own and holds text only: edits copy to it and paste from it.
constexpr UINT CF_TEXT = 1;
constexpr UINT CF_UNICODETEXT = 13;
// TRUE for CF_TEXT or CF_UNICODETEXT while the clipboard holds text.
BOOL IsClipboardFormatAvailable(UINT format) noexcept;
// For tests and the test frame: the clipboard's text, and replacing it.
std::u16string Kr70GetClipboardText();
void Kr70SetClipboardText(const std::u16string& text);

// Combo boxes ("COMBOBOX", drop lists): styles, messages, answers, notifications (WM_COMMAND).
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr LRESULT CB_ERR = -1;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_SHOWDROPDOWN = 0x014F;
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr UINT CB_GETITEMHEIGHT = 0x0154;
constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
constexpr UINT CB_GETDROPPEDWIDTH = 0x015F;
constexpr UINT CB_SETDROPPEDWIDTH = 0x0160;
constexpr WORD CBN_SELCHANGE = 1;
constexpr WORD CBN_SETFOCUS = 3;
constexpr WORD CBN_KILLFOCUS = 4;
constexpr WORD CBN_DROPDOWN = 7;
constexpr WORD CBN_CLOSEUP = 8;
// The combo box's selection field and list rows, in pixels: the window's height
// is the field's with the list's below it while the list is open.
constexpr int KR70_COMBO_FIELD_HEIGHT = 20;
constexpr int KR70_COMBO_ITEM_HEIGHT = 16;

// ---- Structures ------------------------------------------------------------------------------
struct NMHDR
{
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
using LPNMHDR = NMHDR*;

struct WINDOWPOS
{
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};
using LPWINDOWPOS = WINDOWPOS*;

struct PAINTSTRUCT
{
    HDC hdc; // the window's device context (GetDC), released by EndPaint
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

constexpr int HELPINFO_WINDOW = 0x0001;
constexpr int HELPINFO_MENUITEM = 0x0002;
struct HELPINFO
{
    UINT cbSize;
    int iContextType;
    int iCtrlId;
    HANDLE hItemHandle;
    DWORD_PTR dwContextId;
    POINT MousePos;
};
using LPHELPINFO = HELPINFO*;

// ---- Window tree -----------------------------------------------------------------------------
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;
constexpr UINT GA_PARENT = 1;
constexpr UINT GA_ROOT = 2;

using WNDENUMPROC = BOOL(CALLBACK*)(HWND, LPARAM);

// The parent of a child window; null for a top-level or unknown window.
HWND GetParent(HWND hwnd) noexcept;
// GA_PARENT: the parent; GA_ROOT: the top-level ancestor (the window itself when top-level).
HWND GetAncestor(HWND hwnd, UINT flags) noexcept;
// Makes `newParent` (null: none) the parent; the window goes to the top of its new siblings.
// The previous parent, or null on failure (unknown window, or a new parent inside the window).
HWND SetParent(HWND hwnd, HWND newParent) noexcept;
// TRUE when `child` is a descendant of `parent` (not the window itself).
BOOL IsChild(HWND parent, HWND child) noexcept;
// Siblings and children in z-order (GW_HWNDFIRST is the top).
HWND GetWindow(HWND hwnd, UINT command) noexcept;
HWND GetTopWindow(HWND hwnd) noexcept; // the first child; null window: the first top-level window
// Every descendant, depth first in z-order, until the callback answers FALSE.
// The list is taken before the first call: windows made meanwhile are not visited.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
// The first child with the given id.
HWND GetDlgItem(HWND dialog, int id) noexcept;
int GetDlgCtrlID(HWND hwnd) noexcept;
// The name the class was registered with (the atom form "#32770" for dialogs). Characters copied, without the end.
int GetClassNameW(HWND hwnd, LPWSTR buffer, int size) noexcept;
// Top-level windows (parent null) or children of `parent` whose class and title match
// (null: any), after `childAfter` in z-order.
HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) noexcept;

// Named values attached to a window (removed with it). SetPropW: FALSE for an unknown window.
BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) noexcept;
HANDLE GetPropW(HWND hwnd, LPCWSTR name) noexcept;
HANDLE RemovePropW(HWND hwnd, LPCWSTR name) noexcept;

// ---- Text ------------------------------------------------------------------------------------
// Through WM_SETTEXT / WM_GETTEXT / WM_GETTEXTLENGTH, which DefWindowProcW answers from the
// window's stored text.
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size);
int GetWindowTextLengthW(HWND hwnd);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size);

// ---- Geometry --------------------------------------------------------------------------------
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOCOPYBITS = 0x0100;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
constexpr UINT SWP_NOSENDCHANGING = 0x0400;
#define HWND_TOP (reinterpret_cast<HWND>(static_cast<LONG_PTR>(0)))
#define HWND_BOTTOM (reinterpret_cast<HWND>(static_cast<LONG_PTR>(1)))
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-2)))

// Moves, sizes, re-orders, shows or hides (owner thread). Sends WM_WINDOWPOSCHANGING
// (which may change the WINDOWPOS) and WM_WINDOWPOSCHANGED, whose default handling
// sends WM_MOVE and WM_SIZE (SIZE_RESTORED, client width and height) when they changed.
// A negative width or height counts as 0. Showing or hiding sends WM_SHOWWINDOW first.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
// The window in screen coordinates.
BOOL GetWindowRect(HWND hwnd, LPRECT rect) noexcept;
// The client area in client coordinates: left and top are 0.
BOOL GetClientRect(HWND hwnd, LPRECT rect) noexcept;
BOOL ScreenToClient(HWND hwnd, LPPOINT point) noexcept;
BOOL ClientToScreen(HWND hwnd, LPPOINT point) noexcept;
// From `from`'s client coordinates to `to`'s (null: the screen). The answer packs the
// horizontal shift in the low word and the vertical one in the high word.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) noexcept;
// The top-most visible, enabled-or-not child of `parent` that contains the client point.
HWND ChildWindowFromPoint(HWND parent, POINT point) noexcept;
// The deepest visible window under the screen point.
HWND WindowFromPoint(POINT point) noexcept;

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) noexcept;
BOOL SetRectEmpty(LPRECT rect) noexcept;
BOOL IsRectEmpty(const RECT* rect) noexcept;
BOOL PtInRect(const RECT* rect, POINT point) noexcept;
BOOL OffsetRect(LPRECT rect, int dx, int dy) noexcept;
BOOL InflateRect(LPRECT rect, int dx, int dy) noexcept;
BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b) noexcept;
BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b) noexcept;
BOOL EqualRect(const RECT* a, const RECT* b) noexcept;
BOOL CopyRect(LPRECT out, const RECT* in) noexcept;

// ---- Visibility and enabling ----------------------------------------------------------------
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;

// Sets or clears WS_VISIBLE (owner thread) through SetWindowPos; answers whether it was visible.
// Hiding the window that holds the focus, or an ancestor of it, takes the focus away.
BOOL ShowWindow(HWND hwnd, int command);
// TRUE when the window and all its ancestors have WS_VISIBLE.
BOOL IsWindowVisible(HWND hwnd) noexcept;
// Sets or clears WS_DISABLED (owner thread) and sends WM_ENABLE when it changed; answers
// whether the window was disabled. Disabling the focus window or an ancestor of it takes the
// focus away. A disabled window (or one inside a disabled window) takes no mouse or keyboard input.
BOOL EnableWindow(HWND hwnd, BOOL enable);
// TRUE when the window has no WS_DISABLED (its ancestors are not asked).
BOOL IsWindowEnabled(HWND hwnd) noexcept;

// ---- Focus, capture, keys ------------------------------------------------------------------
// Per thread. SetFocus (owner thread; null clears): sends WM_KILLFOCUS (wParam: the new focus)
// to the old focus, then WM_SETFOCUS (wParam: the old focus) to the new one; answers the old
// focus. A window of another thread: null, nothing changes.
HWND SetFocus(HWND hwnd);
HWND GetFocus() noexcept;
// The top-level window of the focus (our stand-in of activation; no activation messages).
HWND GetActiveWindow() noexcept;
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture() noexcept;

constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_F1 = 0x70;
constexpr int VK_F10 = 0x79;
// A key that carries one UTF-16 character: in WM_KEYDOWN the character is in bits 32–47 of
// lParam, and TranslateMessage turns it into WM_CHAR.
constexpr int VK_PACKET = 0xE7;

// Mouse message wParam flags.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;

// Key state as of the last message the thread took from its queue: bit 0x8000 set while down.
// Tracked for the mouse buttons, VK_SHIFT, VK_CONTROL and VK_MENU (and any other key).
SHORT GetKeyState(int virtualKey) noexcept;
// The cursor position of the last message the thread took (x low word, y high word).
DWORD GetMessagePos() noexcept;
LONG GetMessageTime() noexcept;
BOOL GetCursorPos(LPPOINT point) noexcept;
BOOL SetCursorPos(int x, int y) noexcept;

// TranslateMessage (replacing the queue's stand-in): WM_KEYDOWN produces WM_CHAR, put in
// front of the posted messages so that it is taken next: letters (lower case unless Shift
// is down; with Ctrl the control character 1–26), digits, space, Return "\r", Tab "\t",
// Backspace 8, Escape 27, and VK_PACKET's character. TRUE when a character was produced.

// ---- Painting --------------------------------------------------------------------------------
// Adds the rectangle (null: the client area) to the window's invalid part; with `erase`
// the background is erased at the next paint. The queue then yields WM_PAINT for the
// window (after posted messages, before timers) until it is validated.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) noexcept;
BOOL ValidateRect(HWND hwnd, const RECT* rect) noexcept;
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) noexcept;
// When the window is invalid: sends WM_PAINT at once (on the calling thread, the owner).
BOOL UpdateWindow(HWND hwnd);
// Validates the window, takes its device context (GetDC, Platform/WinGdi.h) and sends
// WM_ERASEBKGND with it when an erase is pending (fErase is TRUE when the erase was not
// done). EndPaint releases the context.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) noexcept;
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
// RDW_INVALIDATE (and RDW_ERASE) with RDW_ALLCHILDREN, then RDW_UPDATENOW / RDW_ERASENOW.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);

// ---- Scrolling -------------------------------------------------------------------------------
// A window's own bars (SB_HORZ, SB_VERT): there are no scroll-bar windows. A shown bar takes
// KR70_SCROLLBAR_WIDTH pixels from the right (vertical) or bottom (horizontal) of the client
// area and sets WS_VSCROLL / WS_HSCROLL; a hidden one clears them. A new window has no bar,
// whatever its style says, until SetScrollInfo or ShowScrollBar shows one. When a bar
// appears or goes, the window gets WM_SIZE with its new client size at once.
constexpr int KR70_SCROLLBAR_WIDTH = 17;
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr int SB_BOTH = 3;
// WM_VSCROLL / WM_HSCROLL codes (low word of wParam; the thumb position in the high word).
constexpr int SB_LINEUP = 0;
constexpr int SB_LINELEFT = 0;
constexpr int SB_LINEDOWN = 1;
constexpr int SB_LINERIGHT = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGELEFT = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_PAGERIGHT = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_TOP = 6;
constexpr int SB_LEFT = 6;
constexpr int SB_BOTTOM = 7;
constexpr int SB_RIGHT = 7;
constexpr int SB_ENDSCROLL = 8;
constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
constexpr UINT SIF_TRACKPOS = 0x0010;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
struct SCROLLINFO
{
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};
using LPSCROLLINFO = SCROLLINFO*;
using LPCSCROLLINFO = const SCROLLINFO*;
// Sets what fMask names (owner thread). The page is kept within 0 … max − min + 1 and the
// position within min … max − max(page − 1, 0). The bar is shown while it can scroll (the
// page is smaller than the range; with page 0, while max > min), else hidden, unless
// SIF_DISABLENOSCROLL keeps a shown bar. Answers the position; 0 for SB_CTL, an unknown
// window or another thread's window.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw);
// Fills what fMask names (SIF_TRACKPOS: the thumb position of the last drag, see
// Kr70ScrollBarAction). FALSE for SB_CTL, an unknown window or a bad cbSize.
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) noexcept;
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw); // the previous position
int GetScrollPos(HWND hwnd, int bar) noexcept;
BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max) noexcept;
// Shows or hides SB_HORZ, SB_VERT or SB_BOTH without changing range, page or position.
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
constexpr UINT SW_SCROLLCHILDREN = 0x0001;
constexpr UINT SW_INVALIDATE = 0x0002;
constexpr UINT SW_ERASE = 0x0004;
constexpr int ERROR_REGION = 0; // the "ERROR" answer of region functions
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
// Scrolls the client area by (dx, dy) (owner thread). There are no pixels to move: with
// SW_SCROLLCHILDREN every child that meets `scroll` (null: the client area) moves by
// (dx, dy) (WM_MOVE, no redraw of its own); the strips the scroll uncovers form the update
// rectangle (their bounding rectangle, within `clip` when given), which SW_INVALIDATE adds
// to the invalid part (SW_ERASE: with erasing). `update` regions are not supported
// (must be null). Answers SIMPLEREGION, NULLREGION when nothing is uncovered, ERROR_REGION
// on failure.
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                   LPRECT updateRect, UINT flags);
constexpr int WHEEL_DELTA = 120;
constexpr UINT WHEEL_PAGESCROLL = 0xFFFFFFFF;
#define GET_WHEEL_DELTA_WPARAM(wParam) (static_cast<short>(HIWORD(wParam)))
#define GET_KEYSTATE_WPARAM(wParam) (LOWORD(wParam))

// ---- System metrics and parameters ------------------------------------------------------------
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
// Fixed answers: a 1280 x 1024 screen, bars of KR70_SCROLLBAR_WIDTH, a caption of 19,
// borders of 1, icons of 32 and small icons of 16; 0 for any other index.
int GetSystemMetrics(int index) noexcept;
constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029;
constexpr UINT SPI_GETWHEELSCROLLLINES = 0x0068;
// SPI_GETWHEELSCROLLLINES: 3 lines a wheel notch (UINT at `param`). SPI_GETNONCLIENTMETRICS:
// a NONCLIENTMETRICSW (Platform/WinGdi.h) whose cbSize gives the layout (`uiParam`: 0 or
// the same size); FALSE for another size. FALSE for any other action or a null `param`.
BOOL SystemParametersInfoW(UINT action, UINT uiParam, void* param, UINT winIni) noexcept;

// ---- Context help ----------------------------------------------------------------------------
// F1 (WM_KEYDOWN VK_F1 to the default window procedure) sends WM_HELP with a HELPINFO of the
// window (iContextType HELPINFO_WINDOW, its id, handle, context id and the cursor); the default
// handling of WM_HELP in a child passes it on to the parent.
BOOL SetWindowContextHelpId(HWND hwnd, DWORD contextId) noexcept;
DWORD GetWindowContextHelpId(HWND hwnd) noexcept;

// ---- Message hooks ---------------------------------------------------------------------------
constexpr int WH_GETMESSAGE = 3;
constexpr int HC_ACTION = 0;
using HOOKPROC = LRESULT(CALLBACK*)(int code, WPARAM wParam, LPARAM lParam);

// WH_GETMESSAGE only, for the calling thread (`threadId` 0 or the calling thread's id).
// The newest hook runs first when GetMessageW or PeekMessageW takes a message: wParam is
// PM_REMOVE or PM_NOREMOVE and lParam the MSG, which the hook may change; a hook that
// empties it (window and message 0) keeps it from being dispatched. A hook reaches the
// older ones through CallNextHookEx. Null for another kind or thread.
HHOOK SetWindowsHookExW(int kind, HOOKPROC proc, HINSTANCE module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook) noexcept;
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

// ---- Default procedures ----------------------------------------------------------------------
// DefWindowProcW: WM_NCCREATE stores the title and answers TRUE; WM_SETTEXT, WM_GETTEXT,
// WM_GETTEXTLENGTH use the stored text; WM_CLOSE destroys; WM_WINDOWPOSCHANGED sends WM_MOVE
// and WM_SIZE; WM_PAINT validates; WM_ERASEBKGND answers 1 when the class has a brush;
// WM_PRINT sends WM_ERASEBKGND, WM_PRINTCLIENT and the children's WM_PRINT as its options
// ask; WM_KEYDOWN F1 sends WM_HELP; WM_HELP and WM_MOUSEWHEEL go to the parent of a child;
// WM_LBUTTONDOWN or WM_RBUTTONDOWN on a child with WS_TABSTOP sets the focus to it
// (the click focus); reflected notifications (OCM_*) answer 0; everything else 0.

// ---- Dialogs ---------------------------------------------------------------------------------
// WM_GETDLGCODE answers.
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
constexpr LRESULT DLGC_HASSETSEL = 0x0008;
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
constexpr LRESULT DLGC_STATIC = 0x0100;
constexpr LRESULT DLGC_BUTTON = 0x2000;

using DLGPROC = INT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_SHELLFONT = DS_SETFONT | 0x8;

// The dialog window class, "#32770" (atom 0x8002); its procedure is DefDlgProcW.
#define WC_DIALOG MAKEINTATOM(0x8002)
constexpr int DLGWINDOWEXTRA = 30;
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = 8;
constexpr int DWLP_USER = 16;

// Dialog templates are built in code: one item per child control.
struct DLGITEMTEMPLATEW
{
    std::u16string className; // "BUTTON", "EDIT", …, or any registered class
    std::u16string text;
    WORD id = 0;
    DWORD style = 0; // WS_CHILD is always added
    DWORD exStyle = 0;
    short x = 0; // dialog units
    short y = 0;
    short cx = 0;
    short cy = 0;
};
struct DLGTEMPLATEW
{
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0; // dialog units
    short y = 0;
    short cx = 0;
    short cy = 0;
    std::u16string title;
    std::u16string fontName; // with DS_SETFONT
    WORD pointSize = 0;
    std::vector<DLGITEMTEMPLATEW> items;
};
using LPCDLGTEMPLATEW = const DLGTEMPLATEW*;

// Creates a modeless dialog: the dialog window (class "#32770", hidden while it is built;
// DS_CONTROL dialogs get WS_EX_CONTROLPARENT), its items in template order (z-order and tab
// order), then WM_INITDIALOG (wParam: the first tab stop, lParam: `init`). When the procedure
// answers TRUE the first tab stop becomes the dialog's focus control, and takes the focus at
// once when the dialog is top-level (a child dialog hands it over when it gets the focus).
// With WS_VISIBLE in the template the dialog is then shown. A button item with
// BS_DEFPUSHBUTTON makes its id the default id. Null when a class is unknown or the template
// is null. With DS_SETFONT and a font name the dialog takes the system's font of the
// template's face and point size (height −(points × 96 + 36) / 72, normal weight; one font a
// face and size, shared by all dialogs and held like a stock object: never deleted, not
// counted by GetGuiResources), sends it to the dialog (WM_SETFONT before its items exist)
// and to each item as it is made; the dialog answers WM_GETFONT with it. Without, null.
HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND parent, DLGPROC proc,
                                LPARAM init);
// The template registered for `instance` and `templateName` (MAKEINTRESOURCEW id or name)
// by Kr70AddDialogTemplate.
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM init);
// Adds a dialog template to a module's resources (copied). FALSE for a null template.
BOOL Kr70AddDialogTemplate(HINSTANCE instance, LPCWSTR templateName, const DLGTEMPLATEW* dialogTemplate);
// The template registered for the module and name, or null.
const DLGTEMPLATEW* Kr70FindDialogTemplate(HINSTANCE instance, LPCWSTR templateName) noexcept;

// The procedure of the dialog class: calls the dialog's DLGPROC (DWLP_DLGPROC); when it
// answers FALSE, default dialog handling: DM_GETDEFID/DM_SETDEFID, WM_CLOSE as IDCANCEL,
// WM_GETDLGCODE 0, WM_NEXTDLGCTL, WM_SETFOCUS to the remembered control, the rest to
// DefWindowProcW. When it answers TRUE the result is DWLP_MSGRESULT (for WM_INITDIALOG,
// WM_CTLCOLOR* and a few others: the procedure's answer itself).
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Keyboard handling of a dialog for a message of it or its descendants: Tab and Shift+Tab
// to the next or previous tab stop (GetNextDlgTabItem), arrows inside the group
// (GetNextDlgGroupItem; a radio button is clicked), Return to the focused push button or the
// default one (DM_GETDEFID, else IDOK) as WM_COMMAND BN_CLICKED, Escape as IDCANCEL; a
// control keeps the keys that its WM_GETDLGCODE asks for. Every other message of the dialog
// is translated and dispatched. FALSE when the message is not for the dialog.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg);
// Tab stops: visible, enabled descendants with WS_TABSTOP, in z-order, entering children with
// WS_EX_CONTROLPARENT (a control parent is not a tab stop itself). The next one after
// `control` (null: the first; with `previous`, the last), cyclic. `control` itself when it
// is the only one; null when there is none.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) noexcept;
// The next or previous visible, enabled control of `control`'s group (WS_GROUP starts one), cyclic.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) noexcept;
// Dialog units to pixels with the fixed base units.
BOOL MapDialogRect(HWND dialog, LPRECT rect) noexcept;
LONG GetDialogBaseUnits() noexcept;
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);

// ---- System classes --------------------------------------------------------------------------
// How a control module of the platform adds a system class (a class every module can use by
// name, as "BUTTON" or "SysTreeView32"): write `void Kr70RegisterXxxClass()` that calls
// Kr70RegisterSystemClass with the class and, when its dump line has state words, its
// describer (Platform/WinInspect.h), and add that call to the list in
// Platform/Windows/Window/SystemClasses.cpp. The list runs once, before the first class is
// looked up or registered. A system class cannot be unregistered.
struct Kr70WindowDescription;
using Kr70WindowDescriber = void (*)(HWND hwnd, Kr70WindowDescription& description);
ATOM Kr70RegisterSystemClass(const WNDCLASSEXW* windowClass, Kr70WindowDescriber describer);

// Window class queries.
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* windowClass) noexcept;
constexpr int GCLP_HBRBACKGROUND = -10;
constexpr int GCL_STYLE = -26;
constexpr int GCLP_WNDPROC = -24;
ULONG_PTR GetClassLongPtrW(HWND hwnd, int index) noexcept;
