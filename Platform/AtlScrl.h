// Scrolling windows: CScrollImpl, a mix-in that scrolls the client area of a
// window (a CWindowImpl or a dialog) over a larger scrollable size.
//
// The window class T derives from its window base (which provides m_hWnd) and
// from CScrollImpl<T>, and chains the mix-in's message map:
//
//     class CView : public CDialogImpl<CView>, public CScrollImpl<CView>
//     {
//         BEGIN_MSG_MAP(CView)
//             CHAIN_MSG_MAP(CScrollImpl<CView>)
//         END_MSG_MAP()
//         void DoPaint(HDC dc); // optional: paints the scrolled contents
//     };
//
// Behaviour:
// - The scroll size is the size of the contents; the offset is the contents'
//   point shown at the client area's top left. The offset stays within
//   0 … max(size − client, 0) on each axis.
// - The window's own bars (SetScrollInfo) have the range 0 … size − 1, the page
//   the client size and the position the offset, so a bar is shown only while
//   the client area is smaller than the scroll size on its axis (a bar that
//   appears narrows the client area, which may bring the other bar too).
// - Changing the offset scrolls the window by the difference (ScrollWindowEx with
//   the scroll flags, by default: the child windows move with the contents, and
//   the uncovered part is invalidated and erased).
// - Lines and pages: by default a line is 1/100 and a page 1/10 of the scroll size
//   on its axis (at least 1 pixel); SetScrollLine / SetScrollPage set them (0: the
//   default; more than the size: the size).
// - WM_VSCROLL / WM_HSCROLL of the window's own bars (lParam 0): line, page, top,
//   bottom, and the thumb (its track position). Messages of a scroll-bar control
//   (lParam not 0) are left to others.
// - The wheel (WM_MOUSEWHEEL) scrolls the vertical bar, or the horizontal one when
//   only that is shown, by the system's wheel lines (SPI_GETWHEELSCROLLLINES) a
//   notch of WHEEL_DELTA (positive: towards the start); parts of a notch add up.
//   WM_MOUSEHWHEEL scrolls horizontally (positive: towards the end).
// - WM_SIZE takes the new client size, updates the bars and brings the offset back
//   within its bounds; it is passed on to later handlers (bHandled FALSE).
// - WM_PAINT / WM_PRINTCLIENT call T::DoPaint with the device context.
//
// Lives on: the window's thread, like the window.
#pragma once

#include "Platform/WinGdi.h"
#include "Platform/WinUser.h"

#include <algorithm>

// Extended scroll styles (SetScrollExtendedStyle).
constexpr DWORD SCRL_SCROLLCHILDREN = 0x00000001;
constexpr DWORD SCRL_ERASEBACKGROUND = 0x00000002;
constexpr DWORD SCRL_DISABLENOSCROLLV = 0x00000004;
constexpr DWORD SCRL_DISABLENOSCROLLH = 0x00000008;
constexpr DWORD SCRL_DISABLENOSCROLL = SCRL_DISABLENOSCROLLV | SCRL_DISABLENOSCROLLH;

template <class T>
class CScrollImpl
{
public:
    POINT m_ptOffset{0, 0};
    SIZE m_sizeAll{0, 0};
    SIZE m_sizeLine{0, 0};
    SIZE m_sizePage{0, 0};
    SIZE m_sizeClient{0, 0};
    int m_zDelta = 0;
    int m_zHDelta = 0;
    UINT m_nWheelLines = 3;
    DWORD m_dwExtendedStyle = SCRL_SCROLLCHILDREN | SCRL_ERASEBACKGROUND;

    CScrollImpl() { GetSystemSettings(); }

    DWORD GetScrollExtendedStyle() const { return m_dwExtendedStyle; }
    // Changes the styles under `dwMask` (0: all); answers the previous styles.
    DWORD SetScrollExtendedStyle(DWORD dwExtendedStyle, DWORD dwMask = 0)
    {
        const DWORD previous = m_dwExtendedStyle;
        m_dwExtendedStyle = dwMask == 0 ? dwExtendedStyle : ((m_dwExtendedStyle & ~dwMask) | (dwExtendedStyle & dwMask));
        return previous;
    }

    // ---- Offset ------------------------------------------------------------------------
    void SetScrollOffset(int x, int y, BOOL bRedraw = TRUE)
    {
        const POINT target = ClampOffset(POINT{x, y});
        ScrollBy(m_ptOffset.x - target.x, m_ptOffset.y - target.y, bRedraw);
        m_ptOffset = target;
        UpdateBars(bRedraw);
    }
    void SetScrollOffset(POINT ptOffset, BOOL bRedraw = TRUE) { SetScrollOffset(ptOffset.x, ptOffset.y, bRedraw); }
    void GetScrollOffset(POINT& ptOffset) const { ptOffset = m_ptOffset; }

    // ---- Size ----------------------------------------------------------------------------
    // The scrollable size; with bResetOffset the offset goes back to (0, 0), otherwise it is
    // kept within the new bounds. Line and page sizes go back to their defaults.
    void SetScrollSize(int cx, int cy, BOOL bRedraw = TRUE, bool bResetOffset = true)
    {
        m_sizeAll = SIZE{std::max(cx, 0), std::max(cy, 0)};
        SetScrollLine(0, 0);
        SetScrollPage(0, 0);
        if (bResetOffset)
        {
            ScrollBy(m_ptOffset.x, m_ptOffset.y, bRedraw);
            m_ptOffset = POINT{0, 0};
        }
        UpdateBars(bRedraw);
    }
    void SetScrollSize(SIZE size, BOOL bRedraw = TRUE, bool bResetOffset = true)
    {
        SetScrollSize(size.cx, size.cy, bRedraw, bResetOffset);
    }
    void GetScrollSize(SIZE& sizeWnd) const { sizeWnd = m_sizeAll; }

    void SetScrollLine(int cxLine, int cyLine)
    {
        m_sizeLine = SIZE{LineOrPage(cxLine, m_sizeAll.cx, 100), LineOrPage(cyLine, m_sizeAll.cy, 100)};
    }
    void SetScrollLine(SIZE sizeLine) { SetScrollLine(sizeLine.cx, sizeLine.cy); }
    void GetScrollLine(SIZE& sizeLine) const { sizeLine = m_sizeLine; }
    void SetScrollPage(int cxPage, int cyPage)
    {
        m_sizePage = SIZE{LineOrPage(cxPage, m_sizeAll.cx, 10), LineOrPage(cyPage, m_sizeAll.cy, 10)};
    }
    void SetScrollPage(SIZE sizePage) { SetScrollPage(sizePage.cx, sizePage.cy); }
    void GetScrollPage(SIZE& sizePage) const { sizePage = m_sizePage; }

    // ---- Commands ------------------------------------------------------------------------
    void ScrollLineDown() { DoScroll(SB_VERT, SB_LINEDOWN, 0); }
    void ScrollLineUp() { DoScroll(SB_VERT, SB_LINEUP, 0); }
    void ScrollPageDown() { DoScroll(SB_VERT, SB_PAGEDOWN, 0); }
    void ScrollPageUp() { DoScroll(SB_VERT, SB_PAGEUP, 0); }
    void ScrollTop() { DoScroll(SB_VERT, SB_TOP, 0); }
    void ScrollBottom() { DoScroll(SB_VERT, SB_BOTTOM, 0); }
    void ScrollLineRight() { DoScroll(SB_HORZ, SB_LINERIGHT, 0); }
    void ScrollLineLeft() { DoScroll(SB_HORZ, SB_LINELEFT, 0); }
    void ScrollPageRight() { DoScroll(SB_HORZ, SB_PAGERIGHT, 0); }
    void ScrollPageLeft() { DoScroll(SB_HORZ, SB_PAGELEFT, 0); }
    void ScrollAllLeft() { DoScroll(SB_HORZ, SB_LEFT, 0); }
    void ScrollAllRight() { DoScroll(SB_HORZ, SB_RIGHT, 0); }

    // Overridden by T to paint the contents (the device context is not offset).
    void DoPaint(HDC /*dc*/) {}

    // Re-reads the wheel lines (WM_SETTINGCHANGE).
    void GetSystemSettings()
    {
        UINT lines = 3;
        if (::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0))
            m_nWheelLines = lines;
    }

    // ---- Message map -----------------------------------------------------------------------
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0)
    {
        (void)hWnd;
        if (dwMsgMapID != 0)
            return FALSE;
        BOOL bHandled = TRUE;
        switch (uMsg)
        {
        case WM_VSCROLL:
            lResult = OnVScroll(uMsg, wParam, lParam, bHandled);
            break;
        case WM_HSCROLL:
            lResult = OnHScroll(uMsg, wParam, lParam, bHandled);
            break;
        case WM_MOUSEWHEEL:
            lResult = OnMouseWheel(uMsg, wParam, lParam, bHandled);
            break;
        case WM_MOUSEHWHEEL:
            lResult = OnMouseHWheel(uMsg, wParam, lParam, bHandled);
            break;
        case WM_SETTINGCHANGE:
            lResult = OnSettingChange(uMsg, wParam, lParam, bHandled);
            break;
        case WM_SIZE:
            lResult = OnSize(uMsg, wParam, lParam, bHandled);
            break;
        case WM_PAINT:
        case WM_PRINTCLIENT:
            lResult = OnPaint(uMsg, wParam, lParam, bHandled);
            break;
        default:
            return FALSE;
        }
        return bHandled;
    }

    LRESULT OnVScroll(UINT /*uMsg*/, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
    {
        if (lParam != 0)
        {
            bHandled = FALSE;
            return 1;
        }
        DoScroll(SB_VERT, LOWORD(wParam), HIWORD(wParam));
        return 0;
    }
    LRESULT OnHScroll(UINT /*uMsg*/, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
    {
        if (lParam != 0)
        {
            bHandled = FALSE;
            return 1;
        }
        DoScroll(SB_HORZ, LOWORD(wParam), HIWORD(wParam));
        return 0;
    }
    LRESULT OnMouseWheel(UINT /*uMsg*/, WPARAM wParam, LPARAM /*lParam*/, BOOL& /*bHandled*/)
    {
        const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(Hwnd(), GWL_STYLE));
        const int bar = (style & WS_VSCROLL) != 0 ? SB_VERT : ((style & WS_HSCROLL) != 0 ? SB_HORZ : -1);
        if (bar < 0)
        {
            m_zDelta = 0;
            return 0;
        }
        m_zDelta += GET_WHEEL_DELTA_WPARAM(wParam);
        WheelScroll(bar, m_zDelta, -1);
        return 0;
    }
    LRESULT OnMouseHWheel(UINT /*uMsg*/, WPARAM wParam, LPARAM /*lParam*/, BOOL& /*bHandled*/)
    {
        const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(Hwnd(), GWL_STYLE));
        if ((style & WS_HSCROLL) == 0)
        {
            m_zHDelta = 0;
            return 0;
        }
        m_zHDelta += GET_WHEEL_DELTA_WPARAM(wParam);
        WheelScroll(SB_HORZ, m_zHDelta, 1);
        return 0;
    }
    LRESULT OnSettingChange(UINT /*uMsg*/, WPARAM /*wParam*/, LPARAM /*lParam*/, BOOL& bHandled)
    {
        GetSystemSettings();
        bHandled = FALSE;
        return 0;
    }
    LRESULT OnSize(UINT /*uMsg*/, WPARAM /*wParam*/, LPARAM lParam, BOOL& bHandled)
    {
        m_sizeClient = SIZE{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (m_bUpdatingBars)
            m_bClientChanged = true;
        else
            UpdateBars(TRUE);
        bHandled = FALSE;
        return 1;
    }
    LRESULT OnPaint(UINT uMsg, WPARAM wParam, LPARAM /*lParam*/, BOOL& /*bHandled*/)
    {
        T* pT = static_cast<T*>(this);
        if (uMsg == WM_PRINTCLIENT || wParam != 0)
        {
            pT->DoPaint(reinterpret_cast<HDC>(wParam));
            return 0;
        }
        PAINTSTRUCT ps{};
        HDC dc = ::BeginPaint(Hwnd(), &ps);
        pT->DoPaint(dc);
        ::EndPaint(Hwnd(), &ps);
        return 0;
    }

private:
    bool m_bUpdatingBars = false;
    bool m_bClientChanged = false;

    HWND Hwnd() const { return static_cast<const T*>(this)->m_hWnd; }

    static int LineOrPage(int value, int size, int divisor)
    {
        if (value <= 0)
            return std::max(size / divisor, 1);
        return std::max(std::min(value, size), 1);
    }

    POINT ClampOffset(POINT offset) const
    {
        const int maxX = std::max<int>(m_sizeAll.cx - m_sizeClient.cx, 0);
        const int maxY = std::max<int>(m_sizeAll.cy - m_sizeClient.cy, 0);
        return POINT{std::clamp<LONG>(offset.x, 0, maxX), std::clamp<LONG>(offset.y, 0, maxY)};
    }

    void ScrollBy(int dx, int dy, BOOL bRedraw)
    {
        HWND hWnd = Hwnd();
        if ((dx == 0 && dy == 0) || !::IsWindow(hWnd))
            return;
        UINT flags = 0;
        if ((m_dwExtendedStyle & SCRL_SCROLLCHILDREN) != 0)
            flags |= SW_SCROLLCHILDREN;
        if (bRedraw)
        {
            flags |= SW_INVALIDATE;
            if ((m_dwExtendedStyle & SCRL_ERASEBACKGROUND) != 0)
                flags |= SW_ERASE;
        }
        ::ScrollWindowEx(hWnd, dx, dy, nullptr, nullptr, nullptr, nullptr, flags);
    }

    // Sets both bars from size, client and offset until the client size stays put (a bar
    // that appears or goes changes it), then brings the offset within its bounds.
    void UpdateBars(BOOL bRedraw)
    {
        HWND hWnd = Hwnd();
        if (!::IsWindow(hWnd) || m_bUpdatingBars)
            return;
        // Judge the bars against the client area without them, so that a bar that is no
        // longer needed goes even though it narrows the area now.
        RECT client{};
        ::GetClientRect(hWnd, &client);
        const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(hWnd, GWL_STYLE));
        const int barWidth = ::GetSystemMetrics(SM_CXVSCROLL);
        const int barHeight = ::GetSystemMetrics(SM_CYHSCROLL);
        const int fullWidth = client.right + ((style & WS_VSCROLL) != 0 ? barWidth : 0);
        const int fullHeight = client.bottom + ((style & WS_HSCROLL) != 0 ? barHeight : 0);
        bool vertical = m_sizeAll.cy > fullHeight;
        bool horizontal = m_sizeAll.cx > fullWidth;
        if (vertical && !horizontal)
            horizontal = m_sizeAll.cx > fullWidth - barWidth;
        if (horizontal && !vertical)
            vertical = m_sizeAll.cy > fullHeight - barHeight;
        m_sizeClient = SIZE{std::max(fullWidth - (vertical ? barWidth : 0), 0),
                            std::max(fullHeight - (horizontal ? barHeight : 0), 0)};
        m_bUpdatingBars = true;
        for (int round = 0; round < 4; ++round)
        {
            m_bClientChanged = false;
            SetBar(SB_VERT, m_sizeAll.cy, m_sizeClient.cy, m_ptOffset.y, SCRL_DISABLENOSCROLLV, bRedraw);
            SetBar(SB_HORZ, m_sizeAll.cx, m_sizeClient.cx, m_ptOffset.x, SCRL_DISABLENOSCROLLH, bRedraw);
            if (!m_bClientChanged)
                break;
        }
        ::GetClientRect(hWnd, &client);
        m_sizeClient = SIZE{client.right, client.bottom};
        m_bUpdatingBars = false;
        const POINT clamped = ClampOffset(m_ptOffset);
        if (clamped.x != m_ptOffset.x || clamped.y != m_ptOffset.y)
        {
            ScrollBy(m_ptOffset.x - clamped.x, m_ptOffset.y - clamped.y, bRedraw);
            m_ptOffset = clamped;
            SetBarPos(SB_VERT, m_ptOffset.y, bRedraw);
            SetBarPos(SB_HORZ, m_ptOffset.x, bRedraw);
        }
    }

    void SetBar(int bar, int all, int client, int pos, DWORD disableStyle, BOOL bRedraw)
    {
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        if ((m_dwExtendedStyle & disableStyle) != 0)
            si.fMask |= SIF_DISABLENOSCROLL;
        si.nMin = 0;
        si.nMax = std::max(all - 1, 0);
        si.nPage = static_cast<UINT>(std::max(client, 0));
        si.nPos = pos;
        ::SetScrollInfo(Hwnd(), bar, &si, bRedraw);
    }

    void SetBarPos(int bar, int pos, BOOL bRedraw)
    {
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_POS;
        si.nPos = pos;
        ::SetScrollInfo(Hwnd(), bar, &si, bRedraw);
    }

    // `sign`: the direction a positive delta scrolls (-1: towards the start).
    void WheelScroll(int bar, int& delta, int sign)
    {
        const int notches = delta / WHEEL_DELTA;
        if (notches == 0)
            return;
        delta -= notches * WHEEL_DELTA;
        const int line = bar == SB_VERT ? m_sizeLine.cy : m_sizeLine.cx;
        const int page = bar == SB_VERT ? m_sizePage.cy : m_sizePage.cx;
        const long long step =
            m_nWheelLines == WHEEL_PAGESCROLL ? page : static_cast<long long>(line) * static_cast<long long>(m_nWheelLines);
        const long long amount = std::clamp<long long>(step * notches * sign, -0x7FFFFFFF, 0x7FFFFFFF);
        ScrollTo(bar, (bar == SB_VERT ? m_ptOffset.y : m_ptOffset.x) + static_cast<int>(amount));
    }

    void DoScroll(int bar, int code, int thumb)
    {
        const bool vertical = bar == SB_VERT;
        const int offset = vertical ? m_ptOffset.y : m_ptOffset.x;
        const int line = vertical ? m_sizeLine.cy : m_sizeLine.cx;
        const int page = vertical ? m_sizePage.cy : m_sizePage.cx;
        const int end = vertical ? m_sizeAll.cy : m_sizeAll.cx;
        switch (code)
        {
        case SB_LINEUP:
            ScrollTo(bar, offset - line);
            break;
        case SB_LINEDOWN:
            ScrollTo(bar, offset + line);
            break;
        case SB_PAGEUP:
            ScrollTo(bar, offset - page);
            break;
        case SB_PAGEDOWN:
            ScrollTo(bar, offset + page);
            break;
        case SB_TOP:
            ScrollTo(bar, 0);
            break;
        case SB_BOTTOM:
            ScrollTo(bar, end);
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            SCROLLINFO si{};
            si.cbSize = sizeof(si);
            si.fMask = SIF_TRACKPOS;
            ScrollTo(bar, ::GetScrollInfo(Hwnd(), bar, &si) ? si.nTrackPos : thumb);
            break;
        }
        default:
            break;
        }
    }

    void ScrollTo(int bar, int position)
    {
        if (bar == SB_VERT)
            SetScrollOffset(m_ptOffset.x, position);
        else
            SetScrollOffset(position, m_ptOffset.y);
    }
};
