// A splitter window in the style of the template library's: two panes side by
// side (vertical bar) or one above the other, a bar the user drags with the
// mouse, a single-pane mode, and the position -1 for the middle.
//
// Geometry: the bar is m_cxySplitBar (4) pixels wide; with the position p
// (the bar's left or top edge in client coordinates) the first pane covers
// [0, p) and the second [p + bar, size). Position -1 means the middle:
// (size - bar) / 2. With SPLIT_PROPORTIONAL (the default) the position keeps
// its share of the size when the splitter is resized; with SPLIT_RIGHTALIGNED
// the second pane keeps its size; with neither the first pane keeps its size.
// In single-pane mode the chosen pane fills the splitter and the other one is
// hidden.
//
// Dragging: a left button press on the bar captures the mouse; with full drag
// (m_bFullDrag) the panes follow the mouse, without it only the tracked
// position moves and the panes are placed when the button is released.
// A double click on the bar puts it in the middle.
//
// Notifications of the panes (WM_NOTIFY, WM_COMMAND) are passed on to the
// splitter's parent and its answer returned.
//
// Dump: the splitter's line carries `pos=N` and, in single-pane mode,
// `pane=N` (Platform/WinInspect.h).
//
// Lives on: the thread that created the window.
#pragma once

#include "Platform/AtlWin.h"
#include "Platform/WinInspect.h"

#include <algorithm>

constexpr int SPLIT_PANE_LEFT = 0;
constexpr int SPLIT_PANE_RIGHT = 1;
constexpr int SPLIT_PANE_TOP = SPLIT_PANE_LEFT;
constexpr int SPLIT_PANE_BOTTOM = SPLIT_PANE_RIGHT;
constexpr int SPLIT_PANE_NONE = -1;

constexpr DWORD SPLIT_PROPORTIONAL = 0x00000001;
constexpr DWORD SPLIT_NONINTERACTIVE = 0x00000002;
constexpr DWORD SPLIT_RIGHTALIGNED = 0x00000004;
constexpr DWORD SPLIT_BOTTOMALIGNED = SPLIT_RIGHTALIGNED;

// Publishes a splitter's position and single pane for the dump (window properties).
void Kr70PublishSplitterState(HWND hWnd, int position, int singlePane) noexcept;
// The describer of splitter classes: `pos=N` and `pane=N`.
void Kr70DescribeSplitter(HWND hWnd, Kr70WindowDescription& description);

template <class T, bool t_bVertical = true>
class CSplitterImpl
{
public:
    HWND m_hWndPane[2] = {nullptr, nullptr};
    RECT m_rcSplitter{0, 0, 0, 0};
    int m_xySplitterPos = -1;
    int m_nDefActivePane = SPLIT_PANE_NONE;
    int m_cxySplitBar = 4;
    int m_cxyMin = 0;
    bool m_bFullDrag = true;
    int m_nSinglePane = SPLIT_PANE_NONE;
    DWORD m_dwExtendedStyle = SPLIT_PROPORTIONAL;
    // While dragging: the offset of the mouse in the bar and the tracked position.
    int m_cxyDragOffset = 0;
    int m_xyTrackPos = -1;
    bool m_bDragging = false;

    bool SetSplitterPanes(HWND hWndLeftTop, HWND hWndRightBottom, bool bUpdate = true)
    {
        m_hWndPane[SPLIT_PANE_LEFT] = hWndLeftTop;
        m_hWndPane[SPLIT_PANE_RIGHT] = hWndRightBottom;
        if (bUpdate)
            UpdateSplitterLayout();
        return true;
    }
    bool SetSplitterPane(int nPane, HWND hWnd, bool bUpdate = true)
    {
        if (nPane != SPLIT_PANE_LEFT && nPane != SPLIT_PANE_RIGHT)
            return false;
        m_hWndPane[nPane] = hWnd;
        if (bUpdate)
            UpdateSplitterLayout();
        return true;
    }
    HWND GetSplitterPane(int nPane) const
    {
        return nPane == SPLIT_PANE_LEFT || nPane == SPLIT_PANE_RIGHT ? m_hWndPane[nPane] : nullptr;
    }

    void SetSplitterRect(const RECT* lpRect = nullptr, bool bUpdate = true)
    {
        const int before = Extent();
        if (lpRect == nullptr)
            ::GetClientRect(Self().m_hWnd, &m_rcSplitter);
        else
            m_rcSplitter = *lpRect;
        const int after = Extent();
        if (m_xySplitterPos >= 0 && before > 0 && after != before)
        {
            if ((m_dwExtendedStyle & SPLIT_PROPORTIONAL) != 0)
                m_xySplitterPos = static_cast<int>(static_cast<long long>(m_xySplitterPos) *
                                                   std::max(after - m_cxySplitBar, 0) /
                                                   std::max(before - m_cxySplitBar, 1));
            else if ((m_dwExtendedStyle & SPLIT_RIGHTALIGNED) != 0)
                m_xySplitterPos += after - before;
        }
        m_xySplitterPos = Clamp(m_xySplitterPos);
        if (bUpdate)
            UpdateSplitterLayout();
    }
    void GetSplitterRect(LPRECT lpRect) const { *lpRect = m_rcSplitter; }

    // -1 puts the bar in the middle. The position is kept inside the splitter.
    bool SetSplitterPos(int xyPos = -1, bool bUpdate = true)
    {
        if (xyPos == -1)
            xyPos = (Extent() - m_cxySplitBar) / 2;
        const int clamped = Clamp(xyPos);
        const bool changed = clamped != m_xySplitterPos;
        m_xySplitterPos = clamped;
        if (bUpdate && changed)
            UpdateSplitterLayout();
        else
            Publish();
        return changed;
    }
    int GetSplitterPos() const { return m_xySplitterPos; }

    bool SetSinglePaneMode(int nPane = SPLIT_PANE_NONE)
    {
        if (nPane != SPLIT_PANE_NONE && nPane != SPLIT_PANE_LEFT && nPane != SPLIT_PANE_RIGHT)
            return false;
        m_nSinglePane = nPane;
        for (int i = 0; i < 2; ++i)
        {
            if (m_hWndPane[i] != nullptr && ::IsWindow(m_hWndPane[i]))
                ::ShowWindow(m_hWndPane[i], nPane == SPLIT_PANE_NONE || nPane == i ? SW_SHOW : SW_HIDE);
        }
        UpdateSplitterLayout();
        return true;
    }
    int GetSinglePaneMode() const { return m_nSinglePane; }

    DWORD GetSplitterExtendedStyle() const { return m_dwExtendedStyle; }
    DWORD SetSplitterExtendedStyle(DWORD dwExtendedStyle, DWORD dwMask = 0)
    {
        const DWORD previous = m_dwExtendedStyle;
        m_dwExtendedStyle = dwMask == 0 ? dwExtendedStyle : ((m_dwExtendedStyle & ~dwMask) | (dwExtendedStyle & dwMask));
        return previous;
    }

    // Places the panes for the current rectangle, position and mode.
    void UpdateSplitterLayout()
    {
        m_xySplitterPos = Clamp(m_xySplitterPos < 0 ? (Extent() - m_cxySplitBar) / 2 : m_xySplitterPos);
        for (int i = 0; i < 2; ++i)
        {
            HWND pane = m_hWndPane[i];
            if (pane == nullptr || !::IsWindow(pane))
                continue;
            if (m_nSinglePane != SPLIT_PANE_NONE && m_nSinglePane != i)
                continue;
            const RECT r = m_nSinglePane == i ? m_rcSplitter : PaneRect(i);
            ::SetWindowPos(pane, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
        }
        Publish();
    }

    // The rectangle of a pane with both panes shown.
    RECT PaneRect(int nPane) const
    {
        RECT r = m_rcSplitter;
        const int bar = m_xySplitterPos;
        if (t_bVertical)
        {
            if (nPane == SPLIT_PANE_LEFT)
                r.right = r.left + bar;
            else
                r.left = r.left + bar + m_cxySplitBar;
        }
        else
        {
            if (nPane == SPLIT_PANE_TOP)
                r.bottom = r.top + bar;
            else
                r.top = r.top + bar + m_cxySplitBar;
        }
        return r;
    }
    RECT BarRect() const
    {
        RECT r = m_rcSplitter;
        if (t_bVertical)
        {
            r.left += m_xySplitterPos;
            r.right = r.left + m_cxySplitBar;
        }
        else
        {
            r.top += m_xySplitterPos;
            r.bottom = r.top + m_cxySplitBar;
        }
        return r;
    }
    bool IsOverSplitterBar(int x, int y) const
    {
        if (m_nSinglePane != SPLIT_PANE_NONE)
            return false;
        const RECT bar = BarRect();
        return ::PtInRect(&bar, POINT{x, y}) != FALSE;
    }

    // The splitter's messages (map 0 only), for the window class to chain to.
    BOOL ProcessWindowMessage(HWND, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0)
    {
        if (dwMsgMapID != 0)
            return FALSE;
        using Handler = LRESULT (CSplitterImpl::*)(UINT, WPARAM, LPARAM, BOOL&);
        Handler handler = nullptr;
        switch (uMsg)
        {
        case WM_SIZE:
            handler = &CSplitterImpl::OnSize;
            break;
        case WM_LBUTTONDOWN:
            handler = &CSplitterImpl::OnLButtonDown;
            break;
        case WM_MOUSEMOVE:
            handler = &CSplitterImpl::OnMouseMove;
            break;
        case WM_LBUTTONUP:
            handler = &CSplitterImpl::OnLButtonUp;
            break;
        case WM_LBUTTONDBLCLK:
            handler = &CSplitterImpl::OnLButtonDoubleClick;
            break;
        case WM_CAPTURECHANGED:
            handler = &CSplitterImpl::OnCaptureChanged;
            break;
        case WM_SETFOCUS:
            handler = &CSplitterImpl::OnSetFocus;
            break;
        case WM_ERASEBKGND:
            handler = &CSplitterImpl::OnEraseBackground;
            break;
        case WM_NOTIFY:
        case WM_COMMAND:
            // The panes' notifications go on to the splitter's parent, as if
            // the panes were its own children (it may reflect them back).
            if (HWND parent = ::GetParent(Self().m_hWnd))
            {
                lResult = ::SendMessageW(parent, uMsg, wParam, lParam);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
        }
        BOOL bHandled = TRUE;
        lResult = (this->*handler)(uMsg, wParam, lParam, bHandled);
        return bHandled;
    }

    virtual ~CSplitterImpl() = default;

private:
    T& Self() { return static_cast<T&>(*this); }
    const T& Self() const { return static_cast<const T&>(*this); }
    int Extent() const
    {
        return t_bVertical ? m_rcSplitter.right - m_rcSplitter.left : m_rcSplitter.bottom - m_rcSplitter.top;
    }
    int Clamp(int xyPos) const
    {
        if (xyPos < 0)
            return xyPos;
        const int most = std::max(Extent() - m_cxySplitBar - m_cxyMin, m_cxyMin);
        return std::clamp(xyPos, m_cxyMin, std::max(most, m_cxyMin));
    }
    void Publish() { Kr70PublishSplitterState(Self().m_hWnd, m_xySplitterPos, m_nSinglePane); }
    int Coordinate(LPARAM lParam) const { return t_bVertical ? GET_X_LPARAM(lParam) : GET_Y_LPARAM(lParam); }

    LRESULT OnSize(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
    {
        if (wParam != SIZE_MINIMIZED)
            SetSplitterRect();
        bHandled = FALSE;
        return 1;
    }
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL&)
    {
        const int x = GET_X_LPARAM(lParam);
        const int y = GET_Y_LPARAM(lParam);
        if ((m_dwExtendedStyle & SPLIT_NONINTERACTIVE) == 0 && IsOverSplitterBar(x, y))
        {
            m_bDragging = true;
            m_cxyDragOffset = Coordinate(lParam) - m_xySplitterPos;
            m_xyTrackPos = m_xySplitterPos;
            ::SetCapture(Self().m_hWnd);
        }
        return 0;
    }
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL&)
    {
        if (!m_bDragging || ::GetCapture() != Self().m_hWnd)
            return 0;
        m_xyTrackPos = Clamp(Coordinate(lParam) - m_cxyDragOffset);
        if (m_bFullDrag)
            SetSplitterPos(m_xyTrackPos, true);
        return 0;
    }
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&)
    {
        if (m_bDragging)
        {
            const int target = m_xyTrackPos;
            m_bDragging = false;
            ::ReleaseCapture();
            if (!m_bFullDrag && target >= 0)
                SetSplitterPos(target, true);
        }
        return 0;
    }
    LRESULT OnLButtonDoubleClick(UINT, WPARAM, LPARAM, BOOL&)
    {
        SetSplitterPos(-1, true);
        return 0;
    }
    LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL&)
    {
        m_bDragging = false; // a drag ends when the capture goes elsewhere
        return 0;
    }
    LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        const int pane = m_nSinglePane != SPLIT_PANE_NONE ? m_nSinglePane
                         : m_nDefActivePane != SPLIT_PANE_NONE ? m_nDefActivePane
                                                               : SPLIT_PANE_LEFT;
        if (m_hWndPane[pane] != nullptr && ::IsWindow(m_hWndPane[pane]))
            ::SetFocus(m_hWndPane[pane]);
        else
            bHandled = FALSE;
        return 0;
    }
    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&)
    {
        return 1; // the panes cover the splitter but for the bar, painted with the background
    }
};

// The splitter as a window of its own class, "Kr70SplitterWindow" (double clicks on).
template <class T, bool t_bVertical = true>
class CSplitterWindowImpl : public CWindowImpl<T, CWindow, CControlWinTraits>, public CSplitterImpl<T, t_bVertical>
{
public:
    DECLARE_WND_CLASS_EX(u"Kr70SplitterWindow", CS_DBLCLKS, 0)

    HWND Create(HWND hWndParent, const RECT* pRect = nullptr, LPCWSTR szWindowName = nullptr, DWORD dwStyle = 0,
                DWORD dwExStyle = 0, HMENU hMenu = nullptr, LPVOID lpCreateParam = nullptr)
    {
        HWND hWnd = CWindowImpl<T, CWindow, CControlWinTraits>::Create(hWndParent, pRect, szWindowName, dwStyle,
                                                                        dwExStyle, hMenu, lpCreateParam);
        if (hWnd != nullptr)
            ::Kr70SetWindowDescriber(T::GetWndClassName(), &Kr70DescribeSplitter);
        return hWnd;
    }
    HWND Create(HWND hWndParent, const RECT& rect, LPCWSTR szWindowName = nullptr, DWORD dwStyle = 0,
                DWORD dwExStyle = 0, HMENU hMenu = nullptr, LPVOID lpCreateParam = nullptr)
    {
        return Create(hWndParent, &rect, szWindowName, dwStyle, dwExStyle, hMenu, lpCreateParam);
    }

    using SplitterBase = CSplitterImpl<T, t_bVertical>;
    using SplitterBase::m_hWndPane;

    BEGIN_MSG_MAP(CSplitterWindowImpl)
        CHAIN_MSG_MAP(SplitterBase)
    END_MSG_MAP()
};

template <bool t_bVertical = true>
class CSplitterWindowT : public CSplitterWindowImpl<CSplitterWindowT<t_bVertical>, t_bVertical>
{
public:
    DECLARE_WND_CLASS_EX(u"Kr70SplitterWindow", CS_DBLCLKS, 0)
};

using CSplitterWindow = CSplitterWindowT<true>;
using CHorSplitterWindow = CSplitterWindowT<false>;
