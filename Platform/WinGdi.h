// Drawing without pixels: device contexts, pens, brushes, fonts and bitmaps.
//
// There is no display. A device context of a window (GetDC, and BeginPaint
// through it) records every drawing call in a log kept per window, which tests
// read with Kr70GetDrawLog (see there for what it keeps). A memory device context (CreateCompatibleDC) draws
// into the bitmap selected into it: bitmaps hold real pixels (COLORREF values),
// so FillRect, Rectangle, BitBlt and TransparentBlt between memory contexts
// change them and GetPixel reads them back. Drawing on a memory context is
// logged under the null window.
//
// Handles are process-wide, never reused, and may be used from any thread (one
// lock guards them); a device context is meant for the thread that got it.
// A call with a handle that is not (or no longer) an object of the right kind
// fails (FALSE, null, 0 or CLR_INVALID) and sets ERROR_INVALID_HANDLE; nothing
// crashes. Stock objects (GetStockObject) are never deleted: DeleteObject
// answers TRUE and keeps them.
//
// Font metrics are fixed, so that measured layouts are the same on every
// machine. A font's character height h and width w come from its LOGFONTW:
//   h = -lfHeight when lfHeight < 0 (character height) plus 2 of internal
//       leading; h = lfHeight when lfHeight > 0 (cell height); 13 when it is 0;
//   w = lfWidth when it is not 0, else (6 * h + 12) / 13;
//   a bold font (lfWeight >= 700) is one pixel wider per character.
// Every character has the width w: GetTextExtentPoint32W gives (n * w, h) for n
// characters. TEXTMETRICW: tmHeight h, tmAscent h - h / 4, tmDescent h / 4,
// tmInternalLeading 2 for a negative lfHeight (else 0), tmAveCharWidth and
// tmMaxCharWidth w, tmWeight lfWeight.
// The font a new device context starts with (SYSTEM_FONT) is 8 x 16 (height
// 16, width 7, bold); DEFAULT_GUI_FONT ("MS Shell Dlg", lfHeight -11) is 6 x 13.
#pragma once

#include "Platform/Messages.h"
#include "Platform/WinTypes.h"

#include <string>
#include <vector>

struct HDC__;
using HDC = HDC__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HFONT__;
using HFONT = HFONT__*;
struct HPEN__;
using HPEN = HPEN__*;
using HGDIOBJ = void*;

using COLORREF = DWORD; // 0x00BBGGRR
using LPCOLORREF = COLORREF*;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) noexcept
{
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) noexcept { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) noexcept { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) noexcept { return static_cast<BYTE>((c >> 16) & 0xFF); }
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;


// ---- Stock objects ------------------------------------------------------------------------------
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_GUI_FONT = 17;
HGDIOBJ GetStockObject(int which) noexcept; // null for an unknown number

// ---- Objects ------------------------------------------------------------------------------------
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_NULL = 5;
HPEN CreatePen(int style, int width, COLORREF color) noexcept;
HBRUSH CreateSolidBrush(COLORREF color) noexcept;

inline constexpr int LF_FACESIZE = 32;
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;
struct LOGFONTW
{
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
using LOGFONT = LOGFONTW;
HFONT CreateFontIndirectW(const LOGFONTW* font) noexcept; // null font: null
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName) noexcept;

// The system's non-client metrics (SystemParametersInfoW with SPI_GETNONCLIENTMETRICS,
// Platform/WinUser.h; uiParam and cbSize give the size to fill: the full structure, or the
// older layout without iPaddedBorderWidth, 500 bytes). Fixed: borders of 1, bars of 17,
// captions and menus of 19 (small captions 15), and every font as DEFAULT_GUI_FONT
// ("MS Shell Dlg", lfHeight -11), the caption fonts bold.
struct NONCLIENTMETRICSW
{
    UINT cbSize;
    int iBorderWidth;
    int iScrollWidth;
    int iScrollHeight;
    int iCaptionWidth;
    int iCaptionHeight;
    LOGFONTW lfCaptionFont;
    int iSmCaptionWidth;
    int iSmCaptionHeight;
    LOGFONTW lfSmCaptionFont;
    int iMenuWidth;
    int iMenuHeight;
    LOGFONTW lfMenuFont;
    LOGFONTW lfStatusFont;
    LOGFONTW lfMessageFont;
    int iPaddedBorderWidth;
};
using NONCLIENTMETRICS = NONCLIENTMETRICSW;

// A bitmap's description. bmBits is null: the pixels are reached through a
// memory device context (GetPixel) or Kr70GetBitmapPixels.
struct BITMAP
{
    LONG bmType;       // 0
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes; // bmWidth * 4
    WORD bmPlanes;     // 1
    WORD bmBitsPixel;  // 32
    LPVOID bmBits;
};
using LPBITMAP = BITMAP*;

// A new bitmap of the given size, every pixel black; null for a size below 1
// or above the limit of Kr70BitmapLimits.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) noexcept;

// GetObjectW of a font fills a LOGFONTW, of a bitmap a BITMAP, of a pen or
// brush nothing (0). With a null buffer it answers the size it would write;
// with a buffer smaller than that it writes nothing and answers 0.
int GetObjectW(HGDIOBJ object, int bufferSize, LPVOID buffer) noexcept;
// Deletes a pen, brush, font or bitmap. FALSE for an object that is selected
// into a device context (it stays valid) or an invalid handle.
BOOL DeleteObject(HGDIOBJ object) noexcept;

// ---- Device contexts -----------------------------------------------------------------------------
// A device context for drawing on a window; `window` is an opaque handle (null:
// the screen). Its drawing is recorded under that window. Give it back with
// ReleaseDC; each one counts as a live GDI object until then.
HDC GetDC(HWND window) noexcept;
int ReleaseDC(HWND window, HDC dc) noexcept; // 1 when released, 0 otherwise
// A memory device context with a 1 x 1 black bitmap selected. Freed by DeleteDC.
HDC CreateCompatibleDC(HDC dc) noexcept;
BOOL DeleteDC(HDC dc) noexcept;
// The window a device context draws on (null for memory contexts and the screen).
HWND WindowFromDC(HDC dc) noexcept;

// Selects a pen, brush, font or bitmap and answers the one it replaces (null on
// failure). A bitmap can be selected into one memory context at a time.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) noexcept;
inline constexpr int OBJ_PEN = 1;
inline constexpr int OBJ_BRUSH = 2;
inline constexpr int OBJ_DC = 3;
inline constexpr int OBJ_FONT = 6;
inline constexpr int OBJ_BITMAP = 7;
inline constexpr int OBJ_MEMDC = 10;
DWORD GetObjectType(HGDIOBJ object) noexcept; // 0 for an invalid handle
HGDIOBJ GetCurrentObject(HDC dc, UINT type) noexcept;

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
COLORREF SetTextColor(HDC dc, COLORREF color) noexcept;
COLORREF GetTextColor(HDC dc) noexcept;
COLORREF SetBkColor(HDC dc, COLORREF color) noexcept;
COLORREF GetBkColor(HDC dc) noexcept;
int SetBkMode(HDC dc, int mode) noexcept; // previous mode, 0 on failure
int GetBkMode(HDC dc) noexcept;
inline constexpr int BLACKONWHITE = 1;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;
int SetStretchBltMode(HDC dc, int mode) noexcept;
int GetStretchBltMode(HDC dc) noexcept;
int SaveDC(HDC dc) noexcept;              // level (>= 1), 0 on failure
BOOL RestoreDC(HDC dc, int level) noexcept; // level < 0: relative to the newest

// The viewport origin: the device point where logical (0, 0) lands. Every drawing call
// and GetPixel / SetPixel take logical coordinates; the draw log records device ones.
// A new context has (0, 0); SaveDC / RestoreDC keep it with the rest of the state.
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) noexcept;
BOOL GetViewportOrgEx(HDC dc, POINT* origin) noexcept;
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous) noexcept;

// ---- Drawing ---------------------------------------------------------------------------------
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) noexcept;
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) noexcept; // pen outline, brush inside
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) noexcept;
BOOL LineTo(HDC dc, int x, int y) noexcept;
BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int length) noexcept;
inline constexpr UINT ETO_OPAQUE = 0x0002;
inline constexpr UINT ETO_CLIPPED = 0x0004;
// With ETO_OPAQUE the rectangle is filled with the background colour first
// (also with no text: the usual way to fill a rectangle with a colour).
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT length,
                 const INT* dx) noexcept;

inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_WORDBREAK = 0x0010;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_CALCRECT = 0x0400;
inline constexpr UINT DT_NOPREFIX = 0x0800;
inline constexpr UINT DT_END_ELLIPSIS = 0x8000;
// Draws one line of text (line breaks are not followed) in the rectangle,
// aligned as the format says; "&" marks the next character as a prefix and is
// not drawn unless DT_NOPREFIX. DT_CALCRECT draws nothing and sets the
// rectangle's right and bottom edges to the text's extent. Answers the text's
// height (0 on failure). length -1: up to the terminating zero.
int DrawTextW(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format) noexcept;

inline constexpr DWORD SRCCOPY = 0x00CC0020;
// Copies pixels from the source context's bitmap to the destination's (when
// both are memory contexts) and records the call on the destination.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD rop) noexcept;
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop) noexcept;
// As StretchBlt, leaving out source pixels of the colour `transparent`.
BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                    int sourceWidth, int sourceHeight, UINT transparent) noexcept;
// The pixel of the bitmap selected into a memory context; CLR_INVALID outside
// it and for window contexts (they have no pixels).
COLORREF GetPixel(HDC dc, int x, int y) noexcept;
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) noexcept;

// Icons have no pixels: drawing one records "DrawIcon" with its rectangle (the icon's own
// size when cx or cy is 0) and the text "icon=<resource id>" (-1 for an icon without one).
// FALSE for a handle that is no live icon.
inline constexpr UINT DI_MASK = 0x0001;
inline constexpr UINT DI_IMAGE = 0x0002;
inline constexpr UINT DI_NORMAL = 0x0003;
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flickerFree,
                UINT flags) noexcept;
BOOL DrawIcon(HDC dc, int x, int y, HICON icon) noexcept;

// ---- Text metrics ----------------------------------------------------------------------------
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, SIZE* size) noexcept;
struct TEXTMETRICW
{
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
using TEXTMETRIC = TEXTMETRICW;
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) noexcept;

// ---- System colours --------------------------------------------------------------------------
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_INACTIVECAPTION = 3;
inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_MENUTEXT = 7;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_3DFACE = COLOR_BTNFACE;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_INFOTEXT = 23;
inline constexpr int COLOR_INFOBK = 24;
// Fixed colours (BTNFACE 0xF0F0F0, BTNSHADOW 0xA0A0A0, BTNHIGHLIGHT and WINDOW
// white, the texts black, ACTIVECAPTION RGB(153, 180, 209)); 0 for an unknown index.
DWORD GetSysColor(int index) noexcept;
// A stock brush of that colour (never deleted); null for an unknown index.
HBRUSH GetSysColorBrush(int index) noexcept;

// ---- Images ----------------------------------------------------------------------------------
inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT IMAGE_CURSOR = 2;
inline constexpr UINT LR_DEFAULTCOLOR = 0x0000;
inline constexpr UINT LR_LOADFROMFILE = 0x0010;
inline constexpr UINT LR_DEFAULTSIZE = 0x0040;
inline constexpr UINT LR_SHARED = 0x8000;
inline constexpr UINT LR_CREATEDIBSECTION = 0x2000;
inline constexpr UINT LR_COPYDELETEORG = 0x0008;

#ifndef MAKEINTRESOURCEW
#define MAKEINTRESOURCEW(id) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(id))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)
#endif

// IMAGE_BITMAP with LR_LOADFROMFILE: `name` is the path of a BMP file ("\" is
// read as "/"); the bitmap has the file's size, or is stretched to cx x cy
// when both are given (a size of 0 keeps the file's in that direction).
// Other loads (bitmaps from module resources, icons) go to the loader that the
// resource layer installs (Kr70SetImageLoader); without one they fail.
// Failure: null, with the calling thread's last error set
// (ERROR_FILE_NOT_FOUND, ERROR_INVALID_DATA for a malformed file,
// ERROR_INVALID_PARAMETER otherwise).
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) noexcept;
// IMAGE_BITMAP: a new bitmap with the pixels of `image` stretched to cx x cy
// (0 keeps that side); LR_COPYDELETEORG deletes the original. Other types go to
// the installed loader's copier.
HANDLE CopyImage(HANDLE image, UINT type, int cx, int cy, UINT flags) noexcept;

// ---- Seams for the rest of the platform and for tests ----------------------------------------
// The resource layer's image loader, for every LoadImageW that is not a bitmap
// file, and its copier for CopyImage of types other than IMAGE_BITMAP. Either
// may be null. Installed once at start-up (thread-safe, but a load running
// during the change may still use the old one).
using Kr70ImageLoader = HANDLE (*)(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
using Kr70ImageCopier = HANDLE (*)(HANDLE image, UINT type, int cx, int cy, UINT flags);
void Kr70SetImageLoader(Kr70ImageLoader loader, Kr70ImageCopier copier) noexcept;

// A bitmap from BMP file contents (for resource tables that keep bitmaps as
// BMP data), stretched to cx x cy as LoadImageW does. Null for malformed data,
// with `error` (when given) saying why.
HBITMAP Kr70CreateBitmapFromBmp(const BYTE* data, SIZE_T size, int cx, int cy, std::string* error = nullptr);
// A bitmap from top-down rows of COLORREF pixels (width * height of them).
HBITMAP Kr70CreateBitmapFromPixels(int width, int height, const COLORREF* pixels) noexcept;
// The pixels of a bitmap, top-down rows; empty for an invalid handle.
std::vector<COLORREF> Kr70GetBitmapPixels(HBITMAP bitmap);

// Largest side and largest pixel count of a bitmap (16384 and 2^24): bigger
// files and requested sizes are refused.
inline constexpr int Kr70MaxBitmapSide = 16384;
inline constexpr long long Kr70MaxBitmapPixels = 1LL << 24;

// Live GDI objects of the process: pens, brushes, fonts and bitmaps that are
// not deleted, and device contexts not yet released or deleted (stock objects
// do not count). GetGuiResources(GR_GDIOBJECTS) answers this number.
DWORD Kr70GdiObjectCount() noexcept;

// One recorded drawing call. `op` names the call ("FillRect", "Rectangle",
// "LineTo", "TextOut", "ExtTextOut", "DrawText", "BitBlt", "StretchBlt",
// "TransparentBlt", "SetPixel"); `rect` is the area it touched (for LineTo
// from the current position to the end point, for text the rectangle given
// or the text's extent); `color` the colour that matters (brush, pen, text
// or transparent colour); `text` the text drawn; `font` the font selected.
struct Kr70DrawRecord
{
    std::string op;
    RECT rect;
    COLORREF color;
    std::u16string text;
    HFONT font;
    UINT flags; // DrawText format, ExtTextOut options, raster operation, stretch mode of
                // TransparentBlt, brush colour of Rectangle
};
// The calls recorded on device contexts of `window` (null: memory contexts and
// the screen), oldest first. Until a reader clears it, a window's log holds
// what was drawn since the window last had no device context open: its last
// paint (a memory context likewise starts the null window's log anew). Once
// cleared, it holds every record since. At most the newest 10000 are kept per
// window; the log goes when the window is destroyed (or its thread ends).
std::vector<Kr70DrawRecord> Kr70GetDrawLog(HWND window);
// Forgets the records of a window; from now on its log keeps every record.
void Kr70ClearDrawLog(HWND window) noexcept;
// One line per record, for messages of failing tests:
// `FillRect (0,0)-(10,5) #RRGGBB "text"`.
std::string Kr70FormatDrawRecord(const Kr70DrawRecord& record);
