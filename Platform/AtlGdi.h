// Drawing wrappers in the style of the window library: device contexts
// (CDC, CDCHandle, CPaintDC, CClientDC, CMemoryDC), GDI objects (CPen,
// CBrush, CFont, CBitmap and their handle forms) and the double-buffered
// painting mix-in CDoubleBufferImpl.
//
// The managed forms (CDC, CPen, CBrush, CFont, CBitmap) delete what they hold
// when they go; the handle forms (CDCHandle, CPenHandle, …) only wrap. A
// wrapper holds one handle; Attach replaces it (a managed wrapper deletes its
// old one first), Detach gives it up.
//
// Lives on: the thread that paints; device contexts of a window belong to the
// window's thread.
#pragma once

#include "Platform/WinGdi.h"
#include "Platform/WinUser.h"

#include <utility>

// ---- GDI objects -------------------------------------------------------------------------------
template <class THandle, bool t_bManaged>
class CGdiObjectT
{
public:
    // Null means that nothing is held. In a managed form a non-null value is owned, so it must not
    // also be placed in a second managed wrapper.
    THandle m_hObject = nullptr;

    // A managed form takes over the handle it is given and will delete it. For an object owned
    // elsewhere, use the handle form.
    CGdiObjectT(THandle h = nullptr) noexcept : m_hObject(h) {}
    ~CGdiObjectT()
    {
        if (t_bManaged)
            DeleteObject();
    }
    // Handle forms copy freely; managed ones own their object and do not copy.
    CGdiObjectT(const CGdiObjectT&) requires(!t_bManaged) = default;
    // A copy would lead to two deletions of one object. No move is declared either, so ownership
    // passes by hand: `b.Attach(a.Detach())`.
    CGdiObjectT(const CGdiObjectT&) requires(t_bManaged) = delete;
    CGdiObjectT& operator=(const CGdiObjectT&) requires(!t_bManaged) = default;
    CGdiObjectT& operator=(const CGdiObjectT&) requires(t_bManaged) = delete;
    CGdiObjectT& operator=(THandle h)
    {
        Attach(h);
        return *this;
    }

    void Attach(THandle h)
    {
        // The comparison with `h` matters when the held handle is attached again: without it the
        // object would be deleted and its dead handle kept. An object must not be selected in a
        // device context when it is replaced, as GDI does not delete a selected pen, brush, font
        // or bitmap properly.
        if (t_bManaged && m_hObject != nullptr && m_hObject != h)
            ::DeleteObject(m_hObject);
        m_hObject = h;
    }
    // Empties the wrapper without deleting; from here on the caller must delete the object or hand
    // it to another owner.
    THandle Detach() noexcept { return std::exchange(m_hObject, nullptr); }
    operator THandle() const noexcept { return m_hObject; }
    bool IsNull() const noexcept { return m_hObject == nullptr; }
    // Deletes in both forms. Calling it on a handle form destroys the object for every other
    // holder of that handle as well.
    BOOL DeleteObject()
    {
        if (m_hObject == nullptr)
            return FALSE;
        // Detaching first leaves the wrapper null whatever the outcome, so the destructor of a
        // managed form has nothing left to delete after an explicit call.
        const BOOL done = ::DeleteObject(Detach());
        return done;
    }
};

// The base's constructors and handle assignment are brought in by name, since constructors are not
// inherited by default and the class's own implicit assignment would hide the base's. The brush,
// font and bitmap classes below do the same.
template <bool t_bManaged>
class CPenT : public CGdiObjectT<HPEN, t_bManaged>
{
public:
    using CGdiObjectT<HPEN, t_bManaged>::CGdiObjectT;
    using CGdiObjectT<HPEN, t_bManaged>::operator=;
    HPEN CreatePen(int nPenStyle, int nWidth, COLORREF crColor)
    {
        // The new pen is made before Attach lets go of the old one. If creation fails, null is
        // attached: a managed wrapper has then lost its former pen too. With CPenHandle nobody
        // deletes the result automatically, so the caller must. The other Create methods that go
        // through Attach follow the same pattern.
        this->Attach(::CreatePen(nPenStyle, nWidth, crColor));
        return this->m_hObject;
    }
};
using CPenHandle = CPenT<false>;
using CPen = CPenT<true>;

template <bool t_bManaged>
class CBrushT : public CGdiObjectT<HBRUSH, t_bManaged>
{
public:
    using CGdiObjectT<HBRUSH, t_bManaged>::CGdiObjectT;
    using CGdiObjectT<HBRUSH, t_bManaged>::operator=;
    // The brush belongs to this wrapper in the managed form. Brushes from GetSysColorBrush are the
    // system's and belong in a CBrushHandle instead.
    HBRUSH CreateSolidBrush(COLORREF crColor)
    {
        this->Attach(::CreateSolidBrush(crColor));
        return this->m_hObject;
    }
};
using CBrushHandle = CBrushT<false>;
using CBrush = CBrushT<true>;

template <bool t_bManaged>
class CFontT : public CGdiObjectT<HFONT, t_bManaged>
{
public:
    using CGdiObjectT<HFONT, t_bManaged>::CGdiObjectT;
    using CGdiObjectT<HFONT, t_bManaged>::operator=;
    HFONT CreateFontIndirect(const LOGFONTW* pLogFont)
    {
        this->Attach(::CreateFontIndirectW(pLogFont));
        return this->m_hObject;
    }
    // A negative `nHeight` asks for a character height, a positive one for a cell height that
    // includes internal leading, and 0 for the default. The font mapper picks the closest font, so
    // success does not mean that the named face exists.
    HFONT CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                     BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                     BYTE nQuality, BYTE nPitchAndFamily, LPCWSTR lpszFacename)
    {
        this->Attach(::CreateFontW(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline,
                                   cStrikeOut, nCharSet, nOutPrecision, nClipPrecision, nQuality, nPitchAndFamily,
                                   lpszFacename));
        return this->m_hObject;
    }
    BOOL GetLogFont(LOGFONTW* pLogFont) const
    {
        // GetObjectW answers the number of bytes written, so anything but the full structure
        // counts as failure, including the 0 for a null handle.
        return ::GetObjectW(this->m_hObject, sizeof(LOGFONTW), pLogFont) == sizeof(LOGFONTW) ? TRUE : FALSE;
    }
    BOOL GetLogFont(LOGFONTW& logFont) const { return GetLogFont(&logFont); }
};
using CFontHandle = CFontT<false>;
using CFont = CFontT<true>;

template <bool t_bManaged>
class CBitmapT : public CGdiObjectT<HBITMAP, t_bManaged>
{
public:
    using CGdiObjectT<HBITMAP, t_bManaged>::CGdiObjectT;
    using CGdiObjectT<HBITMAP, t_bManaged>::operator=;
    // `hDC` decides the colour format. Pass the window's or target's context: a fresh memory
    // context holds a one-pixel monochrome bitmap, and a bitmap made compatible with it would be
    // monochrome too.
    HBITMAP CreateCompatibleBitmap(HDC hDC, int nWidth, int nHeight)
    {
        this->Attach(::CreateCompatibleBitmap(hDC, nWidth, nHeight));
        return this->m_hObject;
    }
    BOOL GetBitmap(BITMAP* pBitMap) const
    {
        return ::GetObjectW(this->m_hObject, sizeof(BITMAP), pBitMap) == sizeof(BITMAP) ? TRUE : FALSE;
    }
    // Reads the dimensions from the bitmap's header data; `size` is left unchanged when the query
    // fails.
    BOOL GetSize(SIZE& size) const
    {
        BITMAP bm{};
        if (!GetBitmap(&bm))
            return FALSE;
        size = SIZE{bm.bmWidth, bm.bmHeight};
        return TRUE;
    }
};
using CBitmapHandle = CBitmapT<false>;
using CBitmap = CBitmapT<true>;

// ---- Device contexts ----------------------------------------------------------------------------
template <bool t_bManaged>
class CDCT
{
public:
    HDC m_hDC = nullptr;

    CDCT(HDC hDC = nullptr) noexcept : m_hDC(hDC) {}
    ~CDCT()
    {
        // Uses DeleteDC, which fits contexts made by CreateCompatibleDC. One from GetDC or
        // BeginPaint has its own release call, which is why CClientDC and CPaintDC derive from the
        // handle form.
        if (t_bManaged && m_hDC != nullptr)
            ::DeleteDC(Detach());
    }
    // Handle forms copy freely; managed ones own their context and do not copy.
    CDCT(const CDCT&) requires(!t_bManaged) = default;
    CDCT(const CDCT&) requires(t_bManaged) = delete;
    CDCT& operator=(const CDCT&) requires(!t_bManaged) = default;
    CDCT& operator=(const CDCT&) requires(t_bManaged) = delete;
    CDCT& operator=(HDC hDC)
    {
        Attach(hDC);
        return *this;
    }

    void Attach(HDC hDC)
    {
        // As with GDI objects, attaching the context already held must not delete it.
        if (t_bManaged && m_hDC != nullptr && m_hDC != hDC)
            ::DeleteDC(m_hDC);
        m_hDC = hDC;
    }
    HDC Detach() noexcept { return std::exchange(m_hDC, nullptr); }
    operator HDC() const noexcept { return m_hDC; }
    bool IsNull() const noexcept { return m_hDC == nullptr; }

    // The new context starts with a one-pixel monochrome bitmap, so a real bitmap has to be
    // selected before drawing is of use. A null `hDC` makes it compatible with the screen.
    HDC CreateCompatibleDC(HDC hDC = nullptr)
    {
        Attach(::CreateCompatibleDC(hDC));
        return m_hDC;
    }
    // Deletes in the handle form too, and leaves the wrapper null in either case, so a repeated
    // call answers FALSE.
    BOOL DeleteDC()
    {
        if (m_hDC == nullptr)
            return FALSE;
        return ::DeleteDC(Detach());
    }
    HWND WindowFromDC() const { return ::WindowFromDC(m_hDC); }

    // Selection: each answers what it replaced.
    HPEN SelectPen(HPEN hPen) { return static_cast<HPEN>(::SelectObject(m_hDC, hPen)); }
    HBRUSH SelectBrush(HBRUSH hBrush) { return static_cast<HBRUSH>(::SelectObject(m_hDC, hBrush)); }
    HFONT SelectFont(HFONT hFont) { return static_cast<HFONT>(::SelectObject(m_hDC, hFont)); }
    // Works on memory contexts, and a bitmap can be selected in just one context at a time. Keep
    // the answer and select it back before deleting the bitmap.
    HBITMAP SelectBitmap(HBITMAP hBitmap) { return static_cast<HBITMAP>(::SelectObject(m_hDC, hBitmap)); }
    // Stock objects belong to the system and need no deletion, which makes them handy for pushing
    // an own pen or brush out of the context before it is deleted.
    HGDIOBJ SelectStockObject(int nIndex) { return ::SelectObject(m_hDC, ::GetStockObject(nIndex)); }
    // The cast does not check the kind: `nPen` must be a stock pen index such as BLACK_PEN. A
    // brush index would select a brush and return the old brush typed as a pen. The same holds for
    // the two methods below.
    HPEN SelectStockPen(int nPen) { return static_cast<HPEN>(SelectStockObject(nPen)); }
    HBRUSH SelectStockBrush(int nBrush) { return static_cast<HBRUSH>(SelectStockObject(nBrush)); }
    HFONT SelectStockFont(int nFont) { return static_cast<HFONT>(SelectStockObject(nFont)); }
    // Peeks without changing the selection. The handle still belongs to whoever selected it, so
    // the caller must not delete it.
    HPEN GetCurrentPen() const { return static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN)); }
    HBRUSH GetCurrentBrush() const { return static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH)); }
    HFONT GetCurrentFont() const { return static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT)); }
    HBITMAP GetCurrentBitmap() const { return static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)); }

    // State.
    COLORREF SetTextColor(COLORREF crColor) { return ::SetTextColor(m_hDC, crColor); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    COLORREF SetBkColor(COLORREF crColor) { return ::SetBkColor(m_hDC, crColor); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    int SetBkMode(int nBkMode) { return ::SetBkMode(m_hDC, nBkMode); }
    int GetBkMode() const { return ::GetBkMode(m_hDC); }
    int SetStretchBltMode(int nStretchMode) { return ::SetStretchBltMode(m_hDC, nStretchMode); }
    // Pushes the whole state, selections and viewport included, and answers its level, or 0 on
    // failure. RestoreDC takes that level, or -1 for the latest one, and discards any levels saved
    // after it.
    int SaveDC() { return ::SaveDC(m_hDC); }
    BOOL RestoreDC(int nSavedDC) { return ::RestoreDC(m_hDC, nSavedDC); }
    BOOL SetViewportOrg(int x, int y, LPPOINT lpPoint = nullptr) { return ::SetViewportOrgEx(m_hDC, x, y, lpPoint); }
    BOOL SetViewportOrg(POINT point, LPPOINT lpPointRet = nullptr) { return SetViewportOrg(point.x, point.y, lpPointRet); }
    BOOL GetViewportOrg(LPPOINT lpPoint) const { return ::GetViewportOrgEx(m_hDC, lpPoint); }
    // Moves relative to the present origin, where SetViewportOrg replaces it: from (10, 20), an
    // offset of (5, -5) leads to (15, 15). `lpPoint` receives the former origin when given.
    BOOL OffsetViewportOrg(int nWidth, int nHeight, LPPOINT lpPoint = nullptr)
    {
        return ::OffsetViewportOrgEx(m_hDC, nWidth, nHeight, lpPoint);
    }

    // Drawing.
    int FillRect(LPCRECT lpRect, HBRUSH hBrush) { return ::FillRect(m_hDC, lpRect, hBrush); }
    // A COLOR_* index: the system colour's brush.
    int FillRect(LPCRECT lpRect, int nColorIndex) { return ::FillRect(m_hDC, lpRect, ::GetSysColorBrush(nColorIndex)); }
    // Fills with a colour through the background colour, which is restored afterwards.
    void FillSolidRect(LPCRECT lpRect, COLORREF clr)
    {
        // An opaque text call with no characters paints just the rectangle in the background
        // colour, so no brush has to be created and deleted.
        const COLORREF old = ::SetBkColor(m_hDC, clr);
        ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, lpRect, nullptr, 0, nullptr);
        ::SetBkColor(m_hDC, old);
    }
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr)
    {
        // Turns sizes into exclusive edges: x 10 with cx 30 fills the columns 10 to 39.
        const RECT rect{x, y, x + cx, y + cy};
        FillSolidRect(&rect, clr);
    }
    // Outlines with the selected pen and fills with the selected brush, so both must be chosen
    // beforehand; NULL_BRUSH gives an outline alone. The right and bottom edges are exclusive.
    BOOL Rectangle(int x1, int y1, int x2, int y2) { return ::Rectangle(m_hDC, x1, y1, x2, y2); }
    BOOL Rectangle(LPCRECT lpRect) { return Rectangle(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }
    BOOL MoveTo(int x, int y, LPPOINT lpPoint = nullptr) { return ::MoveToEx(m_hDC, x, y, lpPoint); }
    BOOL MoveTo(POINT point, LPPOINT lpPointRet = nullptr) { return MoveTo(point.x, point.y, lpPointRet); }
    // Draws from the current position up to but not including the end point, then makes that point
    // the current position, so successive calls form a connected line after one MoveTo.
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL LineTo(POINT point) { return LineTo(point.x, point.y); }
    BOOL TextOut(int x, int y, LPCWSTR lpszString, int nCount = -1)
    {
        // Any negative count means a null-terminated string and is measured here, because TextOutW
        // wants a real length. A null string counts as empty.
        if (nCount < 0)
            nCount = lpszString != nullptr ? static_cast<int>(std::char_traits<char16_t>::length(lpszString)) : 0;
        return ::TextOutW(m_hDC, x, y, lpszString, nCount);
    }
    BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCWSTR lpszString, UINT nCount = static_cast<UINT>(-1),
                    const INT* lpDxWidths = nullptr)
    {
        // The count is unsigned, so just the exact value of -1 converted to UINT stands for
        // measuring. An explicit 0 stays 0, which together with ETO_OPAQUE fills the rectangle
        // without text.
        if (nCount == static_cast<UINT>(-1))
            nCount = lpszString != nullptr ? static_cast<UINT>(std::char_traits<char16_t>::length(lpszString)) : 0;
        return ::ExtTextOutW(m_hDC, x, y, nOptions, lpRect, lpszString, nCount, lpDxWidths);
    }
    // A `cchText` of -1 is passed on as it is, since DrawTextW measures null-terminated text
    // itself. With DT_CALCRECT it draws nothing and changes `lpRect` to the size needed.
    int DrawText(LPCWSTR lpstrText, int cchText, LPRECT lpRect, UINT uFormat)
    {
        return ::DrawTextW(m_hDC, lpstrText, cchText, lpRect, uFormat);
    }
    // Measures with the font selected at the time, so select the font that will be used for
    // drawing first. The result covers a single line: line breaks are not interpreted.
    BOOL GetTextExtent(LPCWSTR lpszString, int nCount, LPSIZE lpSize) const
    {
        if (nCount < 0)
            nCount = lpszString != nullptr ? static_cast<int>(std::char_traits<char16_t>::length(lpszString)) : 0;
        return ::GetTextExtentPoint32W(m_hDC, lpszString, nCount, lpSize);
    }
    BOOL GetTextMetrics(TEXTMETRICW* lpMetrics) const { return ::GetTextMetricsW(m_hDC, lpMetrics); }
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, HDC hSrcDC, int xSrc, int ySrc, DWORD dwRop)
    {
        return ::BitBlt(m_hDC, x, y, nWidth, nHeight, hSrcDC, xSrc, ySrc, dwRop);
    }
    // Scales when the two sizes differ. How dropped pixels are combined depends on this context's
    // SetStretchBltMode, so set the mode before the call.
    BOOL StretchBlt(int x, int y, int nWidth, int nHeight, HDC hSrcDC, int xSrc, int ySrc, int nSrcWidth,
                    int nSrcHeight, DWORD dwRop)
    {
        return ::StretchBlt(m_hDC, x, y, nWidth, nHeight, hSrcDC, xSrc, ySrc, nSrcWidth, nSrcHeight, dwRop);
    }
    // Source pixels of the colour `crTransparent` are skipped, leaving the target as it was. The
    // last argument is a colour, not a raster operation as in the two methods above.
    BOOL TransparentBlt(int x, int y, int nWidth, int nHeight, HDC hSrcDC, int xSrc, int ySrc, int nSrcWidth,
                        int nSrcHeight, UINT crTransparent)
    {
        return ::TransparentBlt(m_hDC, x, y, nWidth, nHeight, hSrcDC, xSrc, ySrc, nSrcWidth, nSrcHeight,
                                crTransparent);
    }
    // Answers CLR_INVALID for a point outside the clipping region, a value to be tested for before
    // its colour parts are used.
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    COLORREF SetPixel(int x, int y, COLORREF crColor) { return ::SetPixel(m_hDC, x, y, crColor); }
    BOOL DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }
    // Unlike DrawIcon, which uses the system's icon size, this takes the size wanted. A width or
    // height of 0 without DI_DEFAULTSIZE means the icon's own size.
    BOOL DrawIconEx(int x, int y, HICON hIcon, int cxWidth, int cyWidth, UINT uStepIfAniCur = 0,
                    HBRUSH hbrFlickerFreeDraw = nullptr, UINT uFlags = DI_NORMAL)
    {
        return ::DrawIconEx(m_hDC, x, y, hIcon, cxWidth, cyWidth, uStepIfAniCur, hbrFlickerFreeDraw, uFlags);
    }
};
using CDCHandle = CDCT<false>;
using CDC = CDCT<true>;

// The paint context of a window: BeginPaint on construction, EndPaint when it goes.
class CPaintDC : public CDCHandle
{
public:
    // EndPaint needs the same window that BeginPaint was given, so it is kept until the destructor
    // runs.
    HWND m_hWnd;
    // Filled by BeginPaint and handed back to EndPaint. Its rcPaint is the area to be redrawn,
    // which CDoubleBufferImpl uses as the size of its buffer.
    PAINTSTRUCT m_ps{};

    // Meant for handling WM_PAINT: BeginPaint marks the invalid area as valid, so a second
    // CPaintDC for the same message would find nothing left to paint.
    explicit CPaintDC(HWND hWnd) : m_hWnd(hWnd) { m_hDC = ::BeginPaint(hWnd, &m_ps); }
    ~CPaintDC()
    {
        if (m_hDC != nullptr)
            ::EndPaint(m_hWnd, &m_ps);
        m_hDC = nullptr;
    }
    // The handle base copies freely, so copying is forbidden here to keep EndPaint from running
    // twice. Passing the object as a CDCHandle still works and gives a plain handle, valid as long
    // as this object lives.
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
};

// The device context of a window (GetDC), released when it goes.
class CClientDC : public CDCHandle
{
public:
    HWND m_hWnd;

    // A null window gives the context of the whole screen, and the null kept in `m_hWnd` is then
    // also what ReleaseDC expects.
    explicit CClientDC(HWND hWnd) : m_hWnd(hWnd) { m_hDC = ::GetDC(hWnd); }
    ~CClientDC()
    {
        if (m_hDC != nullptr)
            ::ReleaseDC(m_hWnd, m_hDC);
        m_hDC = nullptr;
    }
    CClientDC(const CClientDC&) = delete;
    CClientDC& operator=(const CClientDC&) = delete;
};
using CWindowDC = CClientDC;

// An off-screen copy of a rectangle of another context: a memory context with a compatible
// bitmap of the rectangle's size, its viewport set so that drawing uses the other context's
// coordinates. When it goes, the bitmap is copied to the rectangle (SRCCOPY) and freed.
class CMemoryDC : public CDCHandle
{
public:
    // Borrowed, not owned: it must stay valid until this object is destroyed, since the destructor
    // draws into it.
    HDC m_hDCOriginal;
    RECT m_rcPaint;
    // As a member it is destroyed after the destructor's body, by which time it has been
    // deselected and its context deleted.
    CBitmap m_bmp;
    // The bitmap the new context came with, kept to be selected back. It stays null when the
    // buffer could not be made.
    HBITMAP m_hBmpOld = nullptr;

    CMemoryDC(HDC hDC, const RECT& rcPaint) : m_hDCOriginal(hDC), m_rcPaint(rcPaint)
    {
        m_hDC = ::CreateCompatibleDC(hDC);
        // Made from the original context and not from `m_hDC`, whose initial bitmap would make the
        // buffer monochrome.
        m_bmp.CreateCompatibleBitmap(hDC, Width(), Height());
        if (!m_bmp.IsNull())
            m_hBmpOld = SelectBitmap(m_bmp);
        // Shifts drawing so that the rectangle's corner lands on the bitmap's first pixel. For a
        // rectangle from (50, 20) to (150, 80) the bitmap is 100 by 60 and the origin (-50, -20),
        // so drawing at (50, 20) reaches pixel (0, 0).
        SetViewportOrg(-m_rcPaint.left, -m_rcPaint.top);
    }
    // The order matters: the copy needs the buffer still selected, and the buffer must be
    // deselected before the context and then the bitmap are deleted. Thanks to the shifted origin,
    // the copy uses the same coordinates on both sides.
    ~CMemoryDC()
    {
        if (m_hDC == nullptr)
            return;
        ::BitBlt(m_hDCOriginal, m_rcPaint.left, m_rcPaint.top, Width(), Height(), m_hDC, m_rcPaint.left,
                 m_rcPaint.top, SRCCOPY);
        if (m_hBmpOld != nullptr)
            SelectBitmap(m_hBmpOld);
        ::DeleteDC(Detach());
    }
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;

private:
    int Width() const { return m_rcPaint.right - m_rcPaint.left; }
    int Height() const { return m_rcPaint.bottom - m_rcPaint.top; }
};

// Double-buffered painting: WM_PAINT draws through T::DoPaint(CDCHandle) into a memory
// context of the paint rectangle, which is then copied to the window (CMemoryDC).
// WM_PRINTCLIENT (and WM_PAINT that carries a device context) draws into the given context
// directly. The background erase is left to others. T chains this map.
template <class T>
class CDoubleBufferImpl
{
public:
    // Does nothing unless T declares its own DoPaint. The call goes through a T pointer, so T's
    // version hides this one without being virtual, and its signature must accept a CDCHandle.
    void DoPaint(CDCHandle /*dc*/) {}

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM /*lParam*/, LRESULT& lResult,
                              DWORD dwMsgMapID = 0)
    {
        if (dwMsgMapID != 0 || (uMsg != WM_PAINT && uMsg != WM_PRINTCLIENT))
            return FALSE;
        T* pT = static_cast<T*>(this);
        // A context in wParam belongs to the sender, so it is wrapped in the unmanaged form and
        // neither BeginPaint nor a buffer is involved.
        if (wParam != 0)
        {
            CDCHandle dc(reinterpret_cast<HDC>(wParam));
            pT->DoPaint(dc);
        }
        else
        {
            CPaintDC dc(hWnd);
            // Declared after `dc` and so destroyed before it: the buffer is copied to the window
            // while the paint context is still open, and EndPaint follows. Swapping the two would
            // not work.
            CMemoryDC memory(dc, dc.m_ps.rcPaint);
            // DoPaint draws in client coordinates as usual. The whole paint rectangle is copied
            // afterwards and a new bitmap has no defined content, so DoPaint must cover the
            // background as well.
            pT->DoPaint(CDCHandle(memory.m_hDC));
        }
        lResult = 0;
        return TRUE;
    }
};
