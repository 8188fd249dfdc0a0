// A window's own scroll bars, ScrollWindowEx, and the scroll-bar input of the driver.
#include "Platform/Windows/WindowSystem.h"

#include <algorithm>

namespace
{

using namespace kr70::windows;

// Internal flag of WM_WINDOWPOSCHANGED (Geometry.cpp): the client area did not move.
constexpr UINT kNoClientMove = 0x1000;

// Returns the window only when the calling thread owns it. A null result covers both an unknown
// handle and a window of another thread, so callers that change state refuse both in the same way.
// The pointer may be used only while the lock is held.
Window* OwnedWindowLocked(Kernel& k, HWND hwnd) KR70_REQUIRES(k.mutex)
{
    Window* window = FindWindowLocked(k, hwnd);
    if (window == nullptr || window->owner.get() != &CurrentThread())
        return nullptr;
    return window;
}

// SB_BOTH and SB_CTL give null here, so callers must handle SB_BOTH before they get this far.
ScrollBarState* BarOf(Window& window, int bar)
{
    if (bar == SB_HORZ)
        return &window.hScroll;
    if (bar == SB_VERT)
        return &window.vScroll;
    return nullptr;
}

// Both ends count, so 0..99 gives 100. The sum is done in 64 bits because a range from a large
// negative to a large positive int does not fit in 32.
long long RangeOf(const ScrollBarState& b)
{
    return static_cast<long long>(b.max) - b.min + 1;
}

// A page that covers the whole range leaves nothing to scroll: 0..99 with page 100 is false, with
// page 99 true. Page 0 means no page was set and needs its own test, since a range of at least 1
// would otherwise always exceed it.
bool CanScroll(const ScrollBarState& b)
{
    return b.page == 0 ? b.max > b.min : RangeOf(b) > static_cast<long long>(b.page);
}

// The last position is the one that puts the end of the page on max: for 0..99 with page 10 it is
// 99 - 9 = 90, so 95 becomes 90. With page 0 nothing is subtracted and max itself can be reached.
int ClampPos(const ScrollBarState& b, int pos)
{
    const long long top = static_cast<long long>(b.max) - std::max<long long>(static_cast<long long>(b.page) - 1, 0);
    // The upper bound is raised to min when the page is larger than the range, because std::clamp
    // requires that the lower bound not exceed the upper one.
    return static_cast<int>(std::clamp<long long>(pos, b.min, std::max<long long>(top, b.min)));
}

// The order matters: the range is put right first, then the page is cut to it, and only then can
// the positions be judged. For 0..9 with page 50 and position 5, the page becomes 10 and the
// position 0.
void ClampBar(ScrollBarState& b)
{
    if (b.max < b.min)
        b.max = b.min;
    b.page = static_cast<unsigned>(std::min<long long>(b.page, RangeOf(b)));
    b.pos = ClampPos(b, b.pos);
    b.trackPos = ClampPos(b, b.trackPos);
}

// Lock held: shows or hides a bar; answers whether the client size changed.
bool SetShownLocked(Window& window, int bar, bool show)
{
    ScrollBarState* b = BarOf(window, bar);
    if (b == nullptr || b->shown == show)
        return false;
    // Measured before the flag changes, because ClientSizeLocked subtracts the bar's width
    // according to `shown`.
    const SIZE before = ClientSizeLocked(window);
    b->shown = show;
    const LONG_PTR styleBit = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
    // The style bit and `shown` must change together, as the style is what a caller can read and
    // the flag is what the layout uses.
    window.style = show ? (window.style | styleBit) : (window.style & ~styleBit);
    const SIZE after = ClientSizeLocked(window);
    // The size can stay the same although the bar changed: a client area already cut to zero does
    // not shrink further.
    return before.cx != after.cx || before.cy != after.cy;
}

// Lock not held: the window's frame changed its client size: WM_WINDOWPOSCHANGED (whose default
// handling sends WM_SIZE) and a repaint.
void FrameChanged(HWND hwnd)
{
    RECT rect = Kr70GetWindowRectInParent(hwnd);
    // The outer rectangle stays as it is, hence the flags for no move and no size.
    // SWP_FRAMECHANGED says that only the division between frame and client area is new.
    WINDOWPOS pos{hwnd,
                  nullptr,
                  rect.left,
                  rect.top,
                  rect.right - rect.left,
                  rect.bottom - rect.top,
                  SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | kNoClientMove};
    // CallWindow takes the kernel lock to look up the procedure, and the procedure may call back
    // into the window functions, so the caller must have left its own locked block by now.
    CallWindow(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Changes a bar under the lock through `change` (which answers whether visibility must be
// judged again), then tells the window when its client size changed.
template <class Change>
bool UpdateBar(HWND hwnd, int bar, Change&& change)
{
    bool sizeChanged = false;
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        Window* window = OwnedWindowLocked(k, hwnd);
        ScrollBarState* b = window != nullptr ? BarOf(*window, bar) : nullptr;
        // An unknown window, a window of another thread and an invalid bar all end here, before
        // `change` has run.
        if (b == nullptr)
            return false;
        bool keepShown = false;
        // `change` must run first, since CanScroll judges the values it has just stored.
        // `keepShown` only keeps a bar that is already visible; it does not bring up a hidden one.
        if (change(*b, keepShown))
            sizeChanged = SetShownLocked(*window, bar, CanScroll(*b) || (keepShown && b->shown));
    }
    if (sizeChanged)
        FrameChanged(hwnd);
    return true;
}

// Copies the state under the lock so that the caller can use it afterwards without one. Unlike
// UpdateBar it also accepts windows of other threads. On failure `out` is left untouched.
bool ReadBar(HWND hwnd, int bar, ScrollBarState& out)
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    Window* window = FindWindowLocked(k, hwnd);
    ScrollBarState* b = window != nullptr ? BarOf(*window, bar) : nullptr;
    if (b == nullptr)
        return false;
    out = *b;
    return true;
}

RECT Intersection(const RECT& a, const RECT& b)
{
    RECT out{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (out.right <= out.left || out.bottom <= out.top)
        return RECT{0, 0, 0, 0};
    return out;
}

bool Empty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// An empty side is ignored rather than merged. Otherwise the zero rectangle used as a starting
// value would stretch every result to the origin.
RECT Bounding(const RECT& a, const RECT& b)
{
    if (Empty(a))
        return b;
    if (Empty(b))
        return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

} // namespace

// Returns the position after clamping, which may differ from the one asked for. 0 is also the
// answer on failure, so callers cannot tell the two apart.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL /*redraw*/)
{
    if (info == nullptr || info->cbSize != sizeof(SCROLLINFO))
        return 0;
    int pos = 0;
    // This runs with the kernel lock held, so it must only touch the bar and not send messages.
    const bool done = UpdateBar(hwnd, bar, [&](ScrollBarState& b, bool& keepShown) {
        if ((info->fMask & SIF_RANGE) != 0)
        {
            b.min = info->nMin;
            b.max = info->nMax;
        }
        if ((info->fMask & SIF_PAGE) != 0)
            b.page = info->nPage;
        if ((info->fMask & SIF_POS) != 0)
            b.pos = info->nPos;
        // Clamping waits until all fields are stored. If a bar of 0..99 gets range 0..199 and
        // position 150 in one call, clamping earlier against the old range would cut the position.
        ClampBar(b);
        pos = b.pos;
        keepShown = (info->fMask & SIF_DISABLENOSCROLL) != 0;
        // A change of position alone does not alter visibility, so a bar set through ShowScrollBar
        // stays as it was until a range or page is given.
        return (info->fMask & (SIF_RANGE | SIF_PAGE)) != 0;
    });
    return done ? pos : 0;
}

// Only the fields named in fMask are written; the others keep what the caller had in them.
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) noexcept
{
    ScrollBarState b;
    if (info == nullptr || info->cbSize != sizeof(SCROLLINFO) || !ReadBar(hwnd, bar, b))
        return FALSE;
    if ((info->fMask & SIF_RANGE) != 0)
    {
        info->nMin = b.min;
        info->nMax = b.max;
    }
    if ((info->fMask & SIF_PAGE) != 0)
        info->nPage = b.page;
    if ((info->fMask & SIF_POS) != 0)
        info->nPos = b.pos;
    if ((info->fMask & SIF_TRACKPOS) != 0)
        info->nTrackPos = b.trackPos;
    return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw)
{
    // The old position has to be read first, because SetScrollInfo answers with the new one.
    ScrollBarState before;
    if (!ReadBar(hwnd, bar, before))
        return 0;
    // With SIF_POS alone the zeros for range and page are ignored.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(hwnd, bar, &info, redraw);
    return before.pos;
}

int GetScrollPos(HWND hwnd, int bar) noexcept
{
    ScrollBarState b;
    return ReadBar(hwnd, bar, b) ? b.pos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw)
{
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, min, max, 0, 0, 0};
    // Checked here because the result of SetScrollInfo is a position, and a valid position can be
    // 0.
    if (!IsWindow(hwnd) || (bar != SB_HORZ && bar != SB_VERT))
        return FALSE;
    SetScrollInfo(hwnd, bar, &info, redraw);
    return TRUE;
}

// Both pointers are required, and neither is written unless the bar could be read.
BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max) noexcept
{
    ScrollBarState b;
    if (min == nullptr || max == nullptr || !ReadBar(hwnd, bar, b))
        return FALSE;
    *min = b.min;
    *max = b.max;
    return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show)
{
    // The two bars are handled one after the other, each with its own frame change. If the
    // horizontal call is refused, the vertical one is not tried.
    if (bar == SB_BOTH)
        return ShowScrollBar(hwnd, SB_HORZ, show) && ShowScrollBar(hwnd, SB_VERT, show) ? TRUE : FALSE;
    bool sizeChanged = false;
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        Window* window = OwnedWindowLocked(k, hwnd);
        if (window == nullptr || BarOf(*window, bar) == nullptr)
            return FALSE;
        // Sets the visibility directly, without asking CanScroll. A later SetScrollInfo with a
        // range or page judges it again.
        sizeChanged = SetShownLocked(*window, bar, show != FALSE);
    }
    if (sizeChanged)
        FrameChanged(hwnd);
    return TRUE;
}

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, LPRECT updateRect,
                   UINT flags)
{
    if (update != nullptr)
    {
        Kr70WindowLog("ScrollWindowEx: update regions are not supported");
        return ERROR_REGION;
    }
    // The children are collected under the lock and moved after it is released, since SetWindowPos
    // can send messages to their procedures.
    std::vector<std::pair<HWND, RECT>> children;
    RECT client{};
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        Window* window = OwnedWindowLocked(k, hwnd);
        if (window == nullptr)
            return ERROR_REGION;
        const SIZE size = ClientSizeLocked(*window);
        client = RECT{0, 0, size.cx, size.cy};
        if ((flags & SW_SCROLLCHILDREN) != 0)
        {
            for (HWND child : ChildrenLocked(k, hwnd))
            {
                if (const Window* c = FindWindowLocked(k, child))
                    children.emplace_back(child, c->rect);
            }
        }
    }
    for (const auto& [child, rect] : children)
    {
        // Child rectangles are relative to the parent's client area, as `scroll` is, so they
        // compare directly. Without `scroll` every collected child moves.
        if (scroll != nullptr && Empty(Intersection(rect, *scroll)))
            continue;
        SetWindowPos(child, nullptr, rect.left + dx, rect.top + dy, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }

    const RECT area = scroll != nullptr ? Intersection(*scroll, client) : client;
    RECT uncovered{0, 0, 0, 0};
    // Finds the strip that the moved content leaves behind. For a client area of 200 by 100 and dy
    // = -30 it is {0, 70, 200, 100}. The shift is capped at the area's size, so dy = -150 uncovers
    // the whole area and no more.
    if (!Empty(area))
    {
        const LONG width = area.right - area.left;
        const LONG height = area.bottom - area.top;
        if (dx > 0)
            uncovered = Bounding(uncovered, RECT{area.left, area.top, area.left + std::min<LONG>(dx, width), area.bottom});
        else if (dx < 0)
            uncovered = Bounding(uncovered, RECT{area.right - std::min<LONG>(-dx, width), area.top, area.right, area.bottom});
        // A diagonal scroll uncovers an L shape, but the result is one rectangle. The left strip
        // has full height and the top strip full width, so their bounding box is the entire area.
        if (dy > 0)
            uncovered = Bounding(uncovered, RECT{area.left, area.top, area.right, area.top + std::min<LONG>(dy, height)});
        else if (dy < 0)
            uncovered = Bounding(uncovered, RECT{area.left, area.bottom - std::min<LONG>(-dy, height), area.right, area.bottom});
    }
    if (clip != nullptr)
        uncovered = Intersection(uncovered, *clip);
    if (Empty(uncovered))
        uncovered = RECT{0, 0, 0, 0};
    // Written before the early return, so the caller gets a zero rectangle when nothing was
    // uncovered.
    if (updateRect != nullptr)
        *updateRect = uncovered;
    if (Empty(uncovered))
        return NULLREGION;
    // SW_ERASE counts only together with SW_INVALIDATE.
    if ((flags & SW_INVALIDATE) != 0)
        InvalidateRect(hwnd, &uncovered, (flags & SW_ERASE) != 0 ? TRUE : FALSE);
    return SIMPLEREGION;
}

// Plays a user's action on a bar and refuses it where a user could not perform it: hidden or
// disabled window, bar not shown. The message is posted, so TRUE means queued, not handled.
BOOL Kr70ScrollBarAction(HWND hwnd, int bar, int code, int thumb)
{
    if (!IsWindow(hwnd) || GetWindowThreadProcessId(hwnd, nullptr) != CurrentThreadId())
    {
        Kr70WindowLog("input refused: no window of this thread");
        return FALSE;
    }
    if (!IsWindowVisible(hwnd))
    {
        Kr70WindowLog("input refused: the window is hidden");
        return FALSE;
    }
    int position = 0;
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        Window* window = OwnedWindowLocked(k, hwnd);
        ScrollBarState* b = window != nullptr ? BarOf(*window, bar) : nullptr;
        if (b == nullptr || !b->shown)
        {
            Kr70WindowLog("input refused: the scroll bar is not shown");
            return FALSE;
        }
        if (!EnabledWithAncestorsLocked(k, *window))
        {
            Kr70WindowLog("input refused: the window is disabled");
            return FALSE;
        }
        // Only the two thumb codes carry a position; for the others the high word stays 0. `pos`
        // is not changed here, since moving the bar is up to the window's handler.
        if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION)
        {
            // The full value is kept for SIF_TRACKPOS because the message has only 16 bits for it:
            // 70000 would arrive as 4464.
            b->trackPos = ClampPos(*b, thumb);
            position = b->trackPos;
        }
    }
    // BarOf has already refused everything but the two bars, so what is not SB_HORZ is SB_VERT.
    // The zero lParam marks a window's own bar rather than a scroll bar control.
    const UINT message = bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL;
    return PostMessageW(hwnd, message, MAKEWPARAM(code, position), 0);
}

BOOL Kr70MouseWheel(HWND hwnd, int delta, bool horizontal)
{
    if (!IsWindow(hwnd) || GetWindowThreadProcessId(hwnd, nullptr) != CurrentThreadId())
    {
        Kr70WindowLog("input refused: no window of this thread");
        return FALSE;
    }
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        const Window* window = FindWindowLocked(k, hwnd);
        if (window == nullptr || !VisibleLocked(k, *window) || !EnabledWithAncestorsLocked(k, *window))
        {
            Kr70WindowLog("input refused: the window is hidden or disabled");
            return FALSE;
        }
    }
    RECT client{};
    GetClientRect(hwnd, &client);
    // Wheel messages carry screen coordinates. The cursor is moved to the same point, the middle
    // of the client area, so that GetCursorPos agrees with the message.
    POINT screen{client.right / 2, client.bottom / 2};
    ClientToScreen(hwnd, &screen);
    SetCursorPos(screen.x, screen.y);
    WPARAM keys = 0;
    // GetKeyState sets the high bit while a key is down, which makes the result negative.
    if (GetKeyState(VK_SHIFT) < 0)
        keys |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0)
        keys |= MK_CONTROL;
    // The delta travels as a signed 16-bit value in the high word: -120 becomes 0xFF88, and the
    // receiver gets the sign back through GET_WHEEL_DELTA_WPARAM.
    return PostMessageW(hwnd, horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL,
                        MAKEWPARAM(keys, static_cast<WORD>(static_cast<short>(delta))),
                        MAKELPARAM(screen.x, screen.y));
}

int GetSystemMetrics(int index) noexcept
{
    switch (index)
    {
    case SM_CXSCREEN:
        return 1280;
    case SM_CYSCREEN:
        return 1024;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        // The same constant that ClientSizeLocked subtracts for a visible bar, so layouts computed
        // from this metric match the real client area.
        return KR70_SCROLLBAR_WIDTH;
    case SM_CYCAPTION:
        // Must agree with the caption height in FrameInsets.
        return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    default:
        return 0;
    }
}
