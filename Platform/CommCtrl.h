// The common controls of the headless window system: tree view, toolbar,
// status bar, tooltip and image lists, with the messages, notification codes
// and structures the control libraries use, at their Windows values.
//
// The controls are window classes of the platform ("SysTreeView32",
// "ToolbarWindow32", "msctls_statusbar32", "tooltips_class32"), registered
// process-wide on the first CreateWindowExW or GetClassInfoExW that names
// them (or by InitCommonControlsEx). Each keeps its state in the platform,
// sends its notifications (WM_NOTIFY, WM_COMMAND) to its parent with
// SendMessageW and reads what a test may observe through the inspection
// functions at the end of this header.
//
// Lives on: the thread that created the control window; messages from other
// threads reach it through SendMessageW like any window's. The inspection
// functions are for the owner thread too.
#pragma once

#include "Platform/Messages.h"
#include "Platform/WinGdi.h"
#include "Platform/WinInspect.h"
#include "Platform/WinTypes.h"
#include "Platform/WinUser.h"

#include <string>
#include <vector>

struct _IMAGELIST;
using HIMAGELIST = _IMAGELIST*;
struct _TREEITEM;
using HTREEITEM = _TREEITEM*;

// ---- Class names -----------------------------------------------------------------------------
inline constexpr WCHAR WC_TREEVIEWW[] = u"SysTreeView32";
inline constexpr WCHAR TOOLBARCLASSNAMEW[] = u"ToolbarWindow32";
inline constexpr WCHAR STATUSCLASSNAMEW[] = u"msctls_statusbar32";
inline constexpr WCHAR TOOLTIPS_CLASSW[] = u"tooltips_class32";
#define WC_TREEVIEW WC_TREEVIEWW
#define TOOLBARCLASSNAME TOOLBARCLASSNAMEW
#define STATUSCLASSNAME STATUSCLASSNAMEW
#define TOOLTIPS_CLASS TOOLTIPS_CLASSW

struct INITCOMMONCONTROLSEX
{
    DWORD dwSize;
    DWORD dwICC;
};
constexpr DWORD ICC_TREEVIEW_CLASSES = 0x0002;
constexpr DWORD ICC_BAR_CLASSES = 0x0004; // toolbar, status bar, tooltip
constexpr DWORD ICC_WIN95_CLASSES = 0x00FF;
// The control classes are system classes, registered before the first class
// lookup; these only check their argument, as programs call them.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) noexcept;
void InitCommonControls() noexcept;

// ---- Notifications ---------------------------------------------------------------------------
constexpr UINT NM_FIRST = 0u;
constexpr UINT NM_CLICK = NM_FIRST - 2u;
constexpr UINT NM_DBLCLK = NM_FIRST - 3u;
constexpr UINT NM_RETURN = NM_FIRST - 4u;
constexpr UINT NM_RCLICK = NM_FIRST - 5u;
constexpr UINT NM_RDBLCLK = NM_FIRST - 6u;
constexpr UINT NM_SETFOCUS = NM_FIRST - 7u;
constexpr UINT NM_KILLFOCUS = NM_FIRST - 8u;

// ---- Image lists -----------------------------------------------------------------------------
constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR = 0x0000;
constexpr UINT ILC_COLOR32 = 0x0020;

// A list of equally sized images. The headless list keeps, per image, where
// it came from (the icon's resource id, or a bitmap), not pixels. Counts as
// one GDI object while it exists.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) noexcept;
BOOL ImageList_Destroy(HIMAGELIST list) noexcept;
// Replaces image `index` by a copy of the icon, or appends it when `index`
// is -1; the new image's index, -1 on failure. The icon may be destroyed afterwards.
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) noexcept;
inline int ImageList_AddIcon(HIMAGELIST list, HICON icon) noexcept
{
    return ImageList_ReplaceIcon(list, -1, icon);
}
// Appends the images of the bitmap (as many as its width holds, at least
// one; the list keeps no pixels, so the mask colour is not applied); index
// of the first, -1 for an invalid bitmap or list.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP bitmap, COLORREF mask) noexcept;
BOOL ImageList_Remove(HIMAGELIST list, int index) noexcept; // -1: every image
int ImageList_GetImageCount(HIMAGELIST list) noexcept;
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) noexcept;

// ---- Tree view -------------------------------------------------------------------------------
constexpr DWORD TVS_HASBUTTONS = 0x0001;
constexpr DWORD TVS_HASLINES = 0x0002;
constexpr DWORD TVS_LINESATROOT = 0x0004;
constexpr DWORD TVS_EDITLABELS = 0x0008;
constexpr DWORD TVS_DISABLEDRAGDROP = 0x0010;
constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;

#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFE)))
#define TVI_SORT (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFD)))

constexpr UINT TVIF_TEXT = 0x0001;
constexpr UINT TVIF_IMAGE = 0x0002;
constexpr UINT TVIF_PARAM = 0x0004;
constexpr UINT TVIF_STATE = 0x0008;
constexpr UINT TVIF_HANDLE = 0x0010;
constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
constexpr UINT TVIF_CHILDREN = 0x0040;

constexpr UINT TVIS_SELECTED = 0x0002;
constexpr UINT TVIS_BOLD = 0x0010;
constexpr UINT TVIS_EXPANDED = 0x0020;

struct TVITEMW
{
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    int cChildren;
    LPARAM lParam;
};
using LPTVITEMW = TVITEMW*;
using TVITEM = TVITEMW;

struct TVINSERTSTRUCTW
{
    HTREEITEM hParent;
    HTREEITEM hInsertAfter;
    TVITEMW item;
};
using TVINSERTSTRUCT = TVINSERTSTRUCTW;

constexpr UINT TV_FIRST = 0x1100;
constexpr UINT TVM_DELETEITEM = TV_FIRST + 1;
constexpr UINT TVM_EXPAND = TV_FIRST + 2;
constexpr UINT TVM_GETITEMRECT = TV_FIRST + 4;
constexpr UINT TVM_GETCOUNT = TV_FIRST + 5;
constexpr UINT TVM_GETIMAGELIST = TV_FIRST + 8;
constexpr UINT TVM_SETIMAGELIST = TV_FIRST + 9;
constexpr UINT TVM_GETNEXTITEM = TV_FIRST + 10;
constexpr UINT TVM_SELECTITEM = TV_FIRST + 11;
constexpr UINT TVM_HITTEST = TV_FIRST + 17;
constexpr UINT TVM_ENSUREVISIBLE = TV_FIRST + 20;
constexpr UINT TVM_INSERTITEMW = TV_FIRST + 50;
constexpr UINT TVM_GETITEMW = TV_FIRST + 62;
constexpr UINT TVM_SETITEMW = TV_FIRST + 63;
constexpr UINT TVM_INSERTITEM = TVM_INSERTITEMW;
constexpr UINT TVM_GETITEM = TVM_GETITEMW;
constexpr UINT TVM_SETITEM = TVM_SETITEMW;

constexpr UINT TVE_COLLAPSE = 0x0001;
constexpr UINT TVE_EXPAND = 0x0002;
constexpr UINT TVE_TOGGLE = 0x0003;

constexpr UINT TVGN_ROOT = 0x0000;
constexpr UINT TVGN_NEXT = 0x0001;
constexpr UINT TVGN_PREVIOUS = 0x0002;
constexpr UINT TVGN_PARENT = 0x0003;
constexpr UINT TVGN_CHILD = 0x0004;
constexpr UINT TVGN_FIRSTVISIBLE = 0x0005;
constexpr UINT TVGN_NEXTVISIBLE = 0x0006;
constexpr UINT TVGN_PREVIOUSVISIBLE = 0x0007;
constexpr UINT TVGN_CARET = 0x0009;
constexpr UINT TVGN_LASTVISIBLE = 0x000A;

constexpr WPARAM TVSIL_NORMAL = 0;
constexpr WPARAM TVSIL_STATE = 2;

constexpr UINT TVHT_NOWHERE = 0x0001;
constexpr UINT TVHT_ONITEMICON = 0x0002;
constexpr UINT TVHT_ONITEMLABEL = 0x0004;
constexpr UINT TVHT_ONITEMINDENT = 0x0008;
constexpr UINT TVHT_ONITEMBUTTON = 0x0010;
constexpr UINT TVHT_ONITEMRIGHT = 0x0020;
constexpr UINT TVHT_ONITEMSTATEICON = 0x0040;
constexpr UINT TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;

struct TVHITTESTINFO
{
    POINT pt;
    UINT flags;
    HTREEITEM hItem;
};

// How a selection changed (NMTREEVIEWW::action).
constexpr UINT TVC_UNKNOWN = 0x0000;
constexpr UINT TVC_BYMOUSE = 0x0001;
constexpr UINT TVC_BYKEYBOARD = 0x0002;

struct NMTREEVIEWW
{
    NMHDR hdr;
    UINT action;
    TVITEMW itemOld;
    TVITEMW itemNew;
    POINT ptDrag;
};
using LPNMTREEVIEWW = NMTREEVIEWW*;
using NMTREEVIEW = NMTREEVIEWW;

constexpr UINT TVN_FIRST = 0u - 400u;
constexpr UINT TVN_SELCHANGINGW = TVN_FIRST - 50u;   // a non-zero answer keeps the old selection
constexpr UINT TVN_SELCHANGEDW = TVN_FIRST - 51u;
constexpr UINT TVN_ITEMEXPANDINGW = TVN_FIRST - 54u; // a non-zero answer refuses the change
constexpr UINT TVN_ITEMEXPANDEDW = TVN_FIRST - 55u;
constexpr UINT TVN_DELETEITEMW = TVN_FIRST - 58u;
constexpr UINT TVN_SELCHANGING = TVN_SELCHANGINGW;
constexpr UINT TVN_SELCHANGED = TVN_SELCHANGEDW;
constexpr UINT TVN_ITEMEXPANDING = TVN_ITEMEXPANDINGW;
constexpr UINT TVN_ITEMEXPANDED = TVN_ITEMEXPANDEDW;
constexpr UINT TVN_DELETEITEM = TVN_DELETEITEMW;

// ---- Toolbar ---------------------------------------------------------------------------------
constexpr DWORD TBSTYLE_TOOLTIPS = 0x0100;
constexpr DWORD TBSTYLE_WRAPABLE = 0x0200;
constexpr DWORD TBSTYLE_FLAT = 0x0800;

constexpr BYTE TBSTATE_CHECKED = 0x01;
constexpr BYTE TBSTATE_PRESSED = 0x02;
constexpr BYTE TBSTATE_ENABLED = 0x04;
constexpr BYTE TBSTATE_HIDDEN = 0x08;
constexpr BYTE TBSTATE_INDETERMINATE = 0x10;

constexpr BYTE BTNS_BUTTON = 0x00;
constexpr BYTE BTNS_SEP = 0x01;
constexpr BYTE BTNS_CHECK = 0x02;
constexpr BYTE BTNS_GROUP = 0x04;
constexpr BYTE BTNS_CHECKGROUP = BTNS_GROUP | BTNS_CHECK;

struct TBBUTTON
{
    int iBitmap;
    int idCommand;
    BYTE fsState;
    BYTE fsStyle;
    BYTE bReserved[6];
    DWORD_PTR dwData;
    INT_PTR iString; // index in the string pool, or -1
};
using LPTBBUTTON = TBBUTTON*;

constexpr UINT TB_ENABLEBUTTON = WM_USER + 1;
constexpr UINT TB_CHECKBUTTON = WM_USER + 2;
constexpr UINT TB_PRESSBUTTON = WM_USER + 3;
constexpr UINT TB_HIDEBUTTON = WM_USER + 4;
constexpr UINT TB_ISBUTTONENABLED = WM_USER + 9;
constexpr UINT TB_ISBUTTONCHECKED = WM_USER + 10;
constexpr UINT TB_ISBUTTONPRESSED = WM_USER + 11;
constexpr UINT TB_ISBUTTONHIDDEN = WM_USER + 12;
constexpr UINT TB_SETSTATE = WM_USER + 17;
constexpr UINT TB_GETSTATE = WM_USER + 18;
constexpr UINT TB_DELETEBUTTON = WM_USER + 22;
constexpr UINT TB_GETBUTTON = WM_USER + 23;
constexpr UINT TB_BUTTONCOUNT = WM_USER + 24;
constexpr UINT TB_COMMANDTOINDEX = WM_USER + 25;
constexpr UINT TB_GETITEMRECT = WM_USER + 29;
constexpr UINT TB_BUTTONSTRUCTSIZE = WM_USER + 30;
constexpr UINT TB_AUTOSIZE = WM_USER + 33;
constexpr UINT TB_GETTOOLTIPS = WM_USER + 35;
constexpr UINT TB_SETIMAGELIST = WM_USER + 48;
constexpr UINT TB_GETIMAGELIST = WM_USER + 49;
constexpr UINT TB_INSERTBUTTONW = WM_USER + 67;
constexpr UINT TB_ADDBUTTONSW = WM_USER + 68;
constexpr UINT TB_ADDSTRINGW = WM_USER + 77;
constexpr UINT TB_GETSTRINGW = WM_USER + 91;
constexpr UINT TB_INSERTBUTTON = TB_INSERTBUTTONW;
constexpr UINT TB_ADDBUTTONS = TB_ADDBUTTONSW;
constexpr UINT TB_ADDSTRING = TB_ADDSTRINGW;
constexpr UINT TB_GETSTRING = TB_GETSTRINGW;

// Fixed headless metrics of a toolbar: every button (separators too) is this
// wide, the bar this high; buttons are laid out left to right from x = 0.
constexpr int KR70_TOOLBAR_BUTTON_WIDTH = 23;
constexpr int KR70_TOOLBAR_SEPARATOR_WIDTH = 8;
constexpr int KR70_TOOLBAR_BUTTON_HEIGHT = 22;
constexpr int KR70_TOOLBAR_HEIGHT = 26;

// ---- Status bar ------------------------------------------------------------------------------
constexpr DWORD SBARS_SIZEGRIP = 0x0100;
constexpr DWORD SBARS_TOOLTIPS = 0x0800;

constexpr UINT SB_SETPARTS = WM_USER + 4;
constexpr UINT SB_GETPARTS = WM_USER + 6;
constexpr UINT SB_GETBORDERS = WM_USER + 7;
constexpr UINT SB_SETMINHEIGHT = WM_USER + 8;
constexpr UINT SB_SIMPLE = WM_USER + 9;
constexpr UINT SB_GETRECT = WM_USER + 10;
constexpr UINT SB_SETTEXTW = WM_USER + 11;
constexpr UINT SB_GETTEXTLENGTHW = WM_USER + 12;
constexpr UINT SB_GETTEXTW = WM_USER + 13;
constexpr UINT SB_SETICON = WM_USER + 15;
constexpr UINT SB_SETTIPTEXTW = WM_USER + 17;
constexpr UINT SB_GETTIPTEXTW = WM_USER + 19;
constexpr UINT SB_GETICON = WM_USER + 20;
constexpr UINT SB_SETTEXT = SB_SETTEXTW;
constexpr UINT SB_GETTEXT = SB_GETTEXTW;

constexpr UINT SBT_OWNERDRAW = 0x1000;
constexpr UINT SBT_NOBORDERS = 0x0100;
constexpr UINT SBT_POPOUT = 0x0200;
constexpr int KR70_STATUSBAR_MAX_PARTS = 256;

// Fixed headless metrics: borders {horizontal, vertical, between parts} and the bar's height.
constexpr int KR70_STATUSBAR_BORDER_X = 0;
constexpr int KR70_STATUSBAR_BORDER_Y = 2;
constexpr int KR70_STATUSBAR_GAP = 2;
constexpr int KR70_STATUSBAR_HEIGHT = 22;

// ---- Tooltip ---------------------------------------------------------------------------------
constexpr DWORD TTS_ALWAYSTIP = 0x01;
constexpr DWORD TTS_NOPREFIX = 0x02;
constexpr DWORD TTS_BALLOON = 0x40;

constexpr UINT TTF_IDISHWND = 0x0001;
constexpr UINT TTF_CENTERTIP = 0x0002;
constexpr UINT TTF_SUBCLASS = 0x0010;
constexpr UINT TTF_TRACK = 0x0020;
constexpr UINT TTF_TRANSPARENT = 0x0100;

#define LPSTR_TEXTCALLBACKW (reinterpret_cast<LPWSTR>(static_cast<LONG_PTR>(-1)))

struct TOOLINFOW
{
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;     // the window that owns the tool (gets TTN_GETDISPINFOW)
    UINT_PTR uId;  // the tool's window with TTF_IDISHWND, else an id
    RECT rect;     // the tool's area in `hwnd`'s client coordinates (without TTF_IDISHWND)
    HINSTANCE hinst;
    LPWSTR lpszText; // the text (copied), LPSTR_TEXTCALLBACKW, or a string resource id with `hinst`
    LPARAM lParam;
    void* lpReserved;
};
using LPTOOLINFOW = TOOLINFOW*;
using TOOLINFO = TOOLINFOW;
// cbSize values a tool record may give: the full record, the record that
// ends after lParam (no lpReserved) in this layout, or 44, the size that
// record has in the 32-bit layout, which callers written for it pass. Other
// sizes are refused. lpReserved is never read.
constexpr UINT KR70_TOOLINFO_LEGACY_SIZE = 44;

struct NMTTDISPINFOW
{
    NMHDR hdr;
    LPWSTR lpszText;
    WCHAR szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
};
using LPNMTTDISPINFOW = NMTTDISPINFOW*;
using NMTTDISPINFO = NMTTDISPINFOW;

constexpr UINT TTM_ACTIVATE = WM_USER + 1;
constexpr UINT TTM_SETDELAYTIME = WM_USER + 3;
constexpr UINT TTM_RELAYEVENT = WM_USER + 7;
constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;
constexpr UINT TTM_SETMAXTIPWIDTH = WM_USER + 24;
constexpr UINT TTM_GETMAXTIPWIDTH = WM_USER + 25;
constexpr UINT TTM_POP = WM_USER + 28;
constexpr UINT TTM_ADDTOOLW = WM_USER + 50;
constexpr UINT TTM_DELTOOLW = WM_USER + 51;
constexpr UINT TTM_NEWTOOLRECTW = WM_USER + 52;
constexpr UINT TTM_GETTOOLINFOW = WM_USER + 53;
constexpr UINT TTM_GETTEXTW = WM_USER + 56;
constexpr UINT TTM_UPDATETIPTEXTW = WM_USER + 57;
constexpr UINT TTM_ADDTOOL = TTM_ADDTOOLW;
constexpr UINT TTM_DELTOOL = TTM_DELTOOLW;
constexpr UINT TTM_NEWTOOLRECT = TTM_NEWTOOLRECTW;
constexpr UINT TTM_GETTOOLINFO = TTM_GETTOOLINFOW;
constexpr UINT TTM_GETTEXT = TTM_GETTEXTW;
constexpr UINT TTM_UPDATETIPTEXT = TTM_UPDATETIPTEXTW;

constexpr WPARAM TTDT_AUTOMATIC = 0;
constexpr WPARAM TTDT_RESHOW = 1;
constexpr WPARAM TTDT_AUTOPOP = 2;
constexpr WPARAM TTDT_INITIAL = 3;
// Initial delay of a tooltip in milliseconds (TTDT_INITIAL, on the platform clock).
constexpr UINT KR70_TOOLTIP_INITIAL_DELAY = 500;

constexpr UINT TTN_FIRST = 0u - 520u;
constexpr UINT TTN_GETDISPINFOW = TTN_FIRST - 10u; // -530
constexpr UINT TTN_SHOW = TTN_FIRST - 1u;
constexpr UINT TTN_POP = TTN_FIRST - 2u;
constexpr UINT TTN_GETDISPINFO = TTN_GETDISPINFOW;
constexpr UINT TTN_NEEDTEXTW = TTN_GETDISPINFOW;

// ---- Progress bar ----------------------------------------------------------------------------
inline constexpr WCHAR PROGRESS_CLASSW[] = u"msctls_progress32";
#define PROGRESS_CLASS PROGRESS_CLASSW
constexpr UINT PBM_SETRANGE = WM_USER + 1;   // lParam: MAKELPARAM(low, high); answers the old range so packed
constexpr UINT PBM_SETPOS = WM_USER + 2;     // answers the old position
constexpr UINT PBM_DELTAPOS = WM_USER + 3;
constexpr UINT PBM_SETSTEP = WM_USER + 4;    // answers the old step
constexpr UINT PBM_STEPIT = WM_USER + 5;     // past the top it starts again from the bottom
constexpr UINT PBM_SETRANGE32 = WM_USER + 6; // wParam low, lParam high
constexpr UINT PBM_GETRANGE = WM_USER + 7;   // wParam: TRUE for the low end; lParam: PBRANGE* or null
constexpr UINT PBM_GETPOS = WM_USER + 8;
struct PBRANGE
{
    int iLow;
    int iHigh;
};

// ---- Date picker -----------------------------------------------------------------------------
inline constexpr WCHAR DATETIMEPICK_CLASSW[] = u"SysDateTimePick32";
#define DATETIMEPICK_CLASS DATETIMEPICK_CLASSW
constexpr DWORD DTS_SHORTDATEFORMAT = 0x0000;
constexpr DWORD DTS_SHOWNONE = 0x0002; // the picker may hold no date
constexpr UINT DTM_FIRST = 0x1000;
constexpr UINT DTM_GETSYSTEMTIME = DTM_FIRST + 1; // lParam SYSTEMTIME*; answers GDT_VALID or GDT_NONE
constexpr UINT DTM_SETSYSTEMTIME = DTM_FIRST + 2; // wParam GDT_VALID or GDT_NONE; FALSE when refused
constexpr LRESULT GDT_ERROR = -1;
constexpr LRESULT GDT_VALID = 0;
constexpr LRESULT GDT_NONE = 1;
constexpr UINT DTN_FIRST2 = 0u - 753u;
constexpr UINT DTN_DATETIMECHANGE = DTN_FIRST2 - 6u;
constexpr UINT DTN_DROPDOWN = DTN_FIRST2 - 1u; // the calendar opens
constexpr UINT DTN_CLOSEUP = DTN_FIRST2;       // the calendar closes
struct NMDATETIMECHANGE
{
    NMHDR nmhdr;
    DWORD dwFlags; // GDT_VALID or GDT_NONE
    SYSTEMTIME st;
};
using LPNMDATETIMECHANGE = NMDATETIMECHANGE*;

// ---- Tab control -------------------------------------------------------------------------------
// A row (or rows) of tabs along one edge, one of them current. Geometry, in client pixels:
// a tab along the top or bottom is KR70_TAB_HEIGHT high and (6 × characters + 12) wide (16
// more with an image; TCM_SETITEMSIZE sets a fixed size), laid from 2 pixels in; with
// TCS_MULTILINE (and always with TCS_VERTICAL) a tab that does not fit starts a new row.
// TCS_VERTICAL turns the tabs on their side along the left (TCS_RIGHT: right) edge. The
// first tab inserted becomes current. TCM_SETCURSEL notifies nothing; a click on another tab
// (or Left / Right while the control has the focus) sends TCN_SELCHANGING (a non-zero answer
// keeps the current tab) and then TCN_SELCHANGE to the parent; the click also takes the focus
// (not with TCS_FOCUSNEVER).
inline constexpr WCHAR WC_TABCONTROLW[] = u"SysTabControl32";
#define WC_TABCONTROL WC_TABCONTROLW
constexpr int KR70_TAB_HEIGHT = 20;
constexpr DWORD TCS_BOTTOM = 0x0002;
constexpr DWORD TCS_RIGHT = 0x0002;
constexpr DWORD TCS_HOTTRACK = 0x0040;
constexpr DWORD TCS_VERTICAL = 0x0080;
constexpr DWORD TCS_TABS = 0x0000;
constexpr DWORD TCS_BUTTONS = 0x0100;
constexpr DWORD TCS_SINGLELINE = 0x0000;
constexpr DWORD TCS_MULTILINE = 0x0200;
constexpr DWORD TCS_FIXEDWIDTH = 0x0400;
constexpr DWORD TCS_FOCUSONBUTTONDOWN = 0x1000;
constexpr DWORD TCS_TOOLTIPS = 0x4000;
constexpr DWORD TCS_FOCUSNEVER = 0x8000;
constexpr UINT TCM_FIRST = 0x1300;
constexpr UINT TCM_GETIMAGELIST = TCM_FIRST + 2;
constexpr UINT TCM_SETIMAGELIST = TCM_FIRST + 3;
constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4;
constexpr UINT TCM_DELETEITEM = TCM_FIRST + 8;
constexpr UINT TCM_DELETEALLITEMS = TCM_FIRST + 9;
constexpr UINT TCM_GETITEMRECT = TCM_FIRST + 10; // wParam index, lParam RECT*; FALSE for a bad index
constexpr UINT TCM_GETCURSEL = TCM_FIRST + 11;
constexpr UINT TCM_SETCURSEL = TCM_FIRST + 12; // answers the previous tab, -1 for a bad index
constexpr UINT TCM_HITTEST = TCM_FIRST + 13;
constexpr UINT TCM_ADJUSTRECT = TCM_FIRST + 40; // wParam FALSE: window rect to display rect; TRUE: back
constexpr UINT TCM_SETITEMSIZE = TCM_FIRST + 41;
constexpr UINT TCM_GETROWCOUNT = TCM_FIRST + 44;
constexpr UINT TCM_GETCURFOCUS = TCM_FIRST + 47;
constexpr UINT TCM_SETCURFOCUS = TCM_FIRST + 48;
constexpr UINT TCM_GETITEMW = TCM_FIRST + 60;
constexpr UINT TCM_SETITEMW = TCM_FIRST + 61;
constexpr UINT TCM_INSERTITEMW = TCM_FIRST + 62; // wParam index (past the end: appended); the new index or -1
constexpr UINT TCIF_TEXT = 0x0001;
constexpr UINT TCIF_IMAGE = 0x0002;
constexpr UINT TCIF_RTLREADING = 0x0004;
constexpr UINT TCIF_PARAM = 0x0008;
constexpr UINT TCIF_STATE = 0x0010;
struct TCITEMW
{
    UINT mask;
    DWORD dwState;
    DWORD dwStateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};
using LPTCITEMW = TCITEMW*;
using TCITEM = TCITEMW;
constexpr UINT TCHT_NOWHERE = 0x0001;
constexpr UINT TCHT_ONITEMICON = 0x0002;
constexpr UINT TCHT_ONITEMLABEL = 0x0004;
constexpr UINT TCHT_ONITEM = TCHT_ONITEMICON | TCHT_ONITEMLABEL;
struct TCHITTESTINFO
{
    POINT pt;
    UINT flags;
};
using LPTCHITTESTINFO = TCHITTESTINFO*;
constexpr UINT TCN_FIRST = 0u - 550u;
constexpr UINT TCN_KEYDOWN = TCN_FIRST;
constexpr UINT TCN_SELCHANGE = TCN_FIRST - 1u;
constexpr UINT TCN_SELCHANGING = TCN_FIRST - 2u;

// ---- IP address control ------------------------------------------------------------------------
// Four EDIT fields (control ids 0 to 3) side by side, each taking up to three digits: "." or
// a space moves to the next field, a third digit too; other characters are refused. A field
// left with a value beyond its range (IPM_SETRANGE; 0 to 255 at first) is brought into it,
// and a field the person changed reports IPN_FIELDCHANGED when it is left. The control passes
// its fields' EN_CHANGE to its parent, EN_SETFOCUS when the focus enters the control and
// EN_KILLFOCUS when it leaves the control (not when it moves between the fields), as
// WM_COMMAND with the control's own id and window.
inline constexpr WCHAR WC_IPADDRESSW[] = u"SysIPAddress32";
#define WC_IPADDRESS WC_IPADDRESSW
constexpr UINT IPM_CLEARADDRESS = WM_USER + 100;
constexpr UINT IPM_SETADDRESS = WM_USER + 101; // lParam: the packed address
constexpr UINT IPM_GETADDRESS = WM_USER + 102; // lParam DWORD*; answers the count of fields not blank
constexpr UINT IPM_SETRANGE = WM_USER + 103;   // wParam field, lParam MAKEIPRANGE(low, high)
constexpr UINT IPM_SETFOCUS = WM_USER + 104;   // wParam field
constexpr UINT IPM_ISBLANK = WM_USER + 105;
#define MAKEIPRANGE(low, high) (static_cast<LPARAM>(static_cast<WORD>((static_cast<BYTE>(high) << 8) + static_cast<BYTE>(low))))
#define MAKEIPADDRESS(b1, b2, b3, b4)                                                                                   \
    (static_cast<LPARAM>((static_cast<DWORD>(b1) << 24) + (static_cast<DWORD>(b2) << 16) +                              \
                         (static_cast<DWORD>(b3) << 8) + static_cast<DWORD>(b4)))
#define FIRST_IPADDRESS(x) ((static_cast<DWORD>(x) >> 24) & 0xFF)
#define SECOND_IPADDRESS(x) ((static_cast<DWORD>(x) >> 16) & 0xFF)
#define THIRD_IPADDRESS(x) ((static_cast<DWORD>(x) >> 8) & 0xFF)
#define FOURTH_IPADDRESS(x) (static_cast<DWORD>(x) & 0xFF)
constexpr UINT IPN_FIRST = 0u - 860u;
constexpr UINT IPN_FIELDCHANGED = IPN_FIRST;
struct NMIPADDRESS
{
    NMHDR hdr;
    int iField;
    int iValue;
};
using LPNMIPADDRESS = NMIPADDRESS*;

// ---- Inspection, for tests and the test frame (owner thread) ---------------------------------
// The control class whose model serves the window ("Button", "SysTreeView32" …), also for a
// window of a superclass of it (a library's class that passes what it leaves to the
// control's procedure); empty for any other window.
std::u16string Kr70GetControlClassName(HWND hwnd);

struct Kr70TreeItemState
{
    HTREEITEM item;
    int depth; // 0 for a root item
    std::u16string text;
    int image;
    int selectedImage;
    LPARAM lParam;
    bool expanded;
    bool selected;
    bool hasChildren;
};
// Every item in tree order (depth first); empty for a window that is no tree view.
std::vector<Kr70TreeItemState> Kr70GetTreeItems(HWND tree);
// The item's centre in the tree's client coordinates; FALSE when it is not shown
// (an ancestor is collapsed) or not an item of the tree.
BOOL Kr70GetTreeItemPoint(HWND tree, HTREEITEM item, POINT* point);
HIMAGELIST Kr70GetTreeImageList(HWND tree);

struct Kr70ToolbarButtonState
{
    int command;
    int image;
    BYTE state;
    BYTE style;
    DWORD_PTR data;
    std::u16string tip; // the pool string at index `data` when there is one
    RECT rect;          // in the toolbar's client coordinates
};
std::vector<Kr70ToolbarButtonState> Kr70GetToolbarButtons(HWND toolbar);
HWND Kr70GetToolbarToolTip(HWND toolbar);

struct Kr70StatusPaneState
{
    int right; // right edge as set (-1: to the border)
    std::u16string text;
    std::u16string tip;
    HICON icon;
    int iconId; // resource id of the icon, -1 for none or an icon without one
};
std::vector<Kr70StatusPaneState> Kr70GetStatusPanes(HWND statusBar);

struct Kr70ToolState
{
    HWND owner;
    UINT_PTR id;
    UINT flags;
    RECT rect;
    std::u16string text; // empty for a callback text
    bool callback;
};
struct Kr70ToolTipState
{
    bool active;
    bool balloon;
    int maxWidth;                 // -1 when not set
    std::vector<Kr70ToolState> tools;
    bool shown;                   // a tip is up
    std::u16string shownText;     // its text
    UINT_PTR shownId;             // the tool it belongs to
    std::vector<MSG> relayed;     // every message relayed to it (TTM_RELAYEVENT), oldest first
};
BOOL Kr70GetToolTipState(HWND toolTip, Kr70ToolTipState* state);

// ---- Input as a person gives it (the input driver of WinInspect.h: through the queue) --------
// Moves the mouse to the item and presses and releases the button there
// (left: selects it; right: NM_RCLICK to the parent). FALSE when the item is not
// shown or the tree takes no input.
BOOL Kr70ClickTreeItem(HWND tree, HTREEITEM item, Kr70MouseButton button = Kr70MouseButton::Left);
// Moves the mouse onto the button and clicks it. FALSE for an unknown or hidden button.
BOOL Kr70ClickToolbarButton(HWND toolbar, int command);
// Moves the mouse onto the button; its tooltip shows once the pump has run
// and the platform clock has advanced by KR70_TOOLTIP_INITIAL_DELAY.
BOOL Kr70HoverToolbarButton(HWND toolbar, int command);
// Clicks the tab at `index` (its centre). FALSE for an unknown tab or a window that is no tab control.
BOOL Kr70ClickTab(HWND tabControl, int index);
// Picks an item of a drop-list combo box as a person does: a click on the
// field opens the list (unless it is open), a click on the item's row picks it
// and closes the list. FALSE for an unknown item or a window that is no combo box.
BOOL Kr70PickComboItem(HWND combo, int index);

// The resource id an icon was loaded from (-1 for an unknown handle).
int Kr70GetIconResourceId(HICON icon) noexcept;
// The picture of an icon at its size (its resource's pixels scaled to it, nearest pixel):
// width * height COLORREF values, top row first, alpha in the high byte (0: transparent).
// Empty for an unknown handle or an icon whose resource has no picture.
std::vector<COLORREF> Kr70GetIconPixels(HICON icon);
struct Kr70ImageState
{
    int iconId; // -1 for an image from a bitmap
    int width;
    int height;
    // The image's picture as for Kr70GetIconPixels (a bitmap's pixels, the mask colour
    // transparent); empty when the icon it was made from has none.
    std::vector<COLORREF> pixels = {};
};
std::vector<Kr70ImageState> Kr70GetImageListImages(HIMAGELIST list);

// The control's part of a window-tree dump line (the describer of each
// control class gives these to Kr70DumpWindowTree, WinInspect.h), stable for
// tests and the test frame. Texts are in double quotes with `"` and `\`
// escaped. Per class:
//   tree view   words: `sel=N` (the selected item's place in tree order, from
//               0; absent without a selection); one line per item in tree
//               order, two spaces of indent per depth:
//               `- "text"[ expanded| collapsed][ selected] image=I[/S]`
//               (expanded/collapsed only for items with children; /S when
//               the selected image differs)
//   toolbar     words: `buttons=N`; one line per button:
//               `* #id image=I[ check][ checked][ disabled][ hidden][ tip="..."]`
//               or `* separator` (tip: the pool string at the button's data)
//   status bar  words: `parts=N[ simple]`; one line per part:
//               `| "text" right=R[ icon=ID][ tip="..."]`
//   tooltip     words: `tools=N[ balloon][ inactive][ tip="shown text"]`
//   tab control words: `tabs=N[ sel=I]`; one line per tab: `- "text"[ image=I][ selected]`
//   IP address  words: `value="a.b.c.d"` (a blank field empty)
// FALSE for a window that is none of this header's controls. Superclasses of
// the control classes are described the same way.
struct Kr70ControlDump
{
    std::u16string words;
    std::vector<std::u16string> lines; // each with its own relative indent ("  " per level)
};
BOOL Kr70DumpCommonControl(HWND hwnd, Kr70ControlDump* dump);
