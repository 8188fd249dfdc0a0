// Geometry, z-order, visibility and enabling of windows.
#include "Platform/Windows/WindowSystem.h"

#include <algorithm>

namespace
{

using namespace kr70::windows;

// Internal flags of WM_WINDOWPOSCHANGED: the client area did not move or change size.
constexpr UINT kNoClientSize = 0x0800;
// DefWindowProcW tests these two bits under its own constants to decide on WM_SIZE and WM_MOVE, so
// the values in both places must stay equal.
constexpr UINT kNoClientMove = 0x1000;

// Finds a window for a change, which only the thread that owns it may make. `out` is written only
// on success, and the pointer may be used only while the lock is held.
bool OwnedByCaller(Kernel& k, HWND hwnd, Window** out) KR70_REQUIRES(k.mutex)
{
    Window* window = FindWindowLocked(k, hwnd);
    if (window == nullptr || window->owner.get() != &CurrentThread())
        return false;
    *out = window;
    return true;
}

// The list of siblings runs from front to back, so its beginning is the top. A window that is not
// in its list, or whose parent is gone, is left alone.
void PlaceInZOrderLocked(Kernel& k, Window& window, HWND insertAfter) KR70_REQUIRES(k.mutex)
{
    std::vector<HWND>* list = &k.topLevel;
    if (window.parent != nullptr)
    {
        Window* parent = FindWindowLocked(k, window.parent);
        if (parent == nullptr)
            return;
        list = &parent->children;
    }
    const auto current = std::find(list->begin(), list->end(), window.hwnd);
    if (current == list->end())
        return;
    // Has to be tested before the erase: afterwards the window's own handle would not be found in
    // the list and it would jump to the top.
    if (insertAfter == window.hwnd)
        return;
    list->erase(current);
    if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)
        list->insert(list->begin(), window.hwnd);
    else if (insertAfter == HWND_BOTTOM)
        list->push_back(window.hwnd);
    else
    {
        // Searched after the erase, which made earlier iterators invalid. In the list A B C,
        // moving C behind A first leaves A B and then gives A C B. A handle that is no sibling
        // puts the window on top.
        const auto after = std::find(list->begin(), list->end(), insertAfter);
        list->insert(after == list->end() ? list->begin() : after + 1, window.hwnd);
    }
}

} // namespace

// Works in two locked steps with WM_WINDOWPOSCHANGING sent between them. Messages are sent without
// the lock, so the window procedure can call back into these functions. No Window pointer is
// carried from one step to the next, because the procedure may have moved or destroyed the window
// in the meantime.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    WINDOWPOS pos{hwnd, insertAfter, ClampCoordinate(x), ClampCoordinate(y), ClampExtent(cx), ClampExtent(cy), flags};
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        Window* window = nullptr;
        if (!OwnedByCaller(k, hwnd, &window))
            return FALSE;
        // The current place and size are filled in, so that the window procedure sees real numbers
        // and the second step can store `pos` without asking these flags again.
        if ((flags & SWP_NOMOVE) != 0)
        {
            pos.x = window->rect.left;
            pos.y = window->rect.top;
        }
        if ((flags & SWP_NOSIZE) != 0)
        {
            pos.cx = window->rect.right - window->rect.left;
            pos.cy = window->rect.bottom - window->rect.top;
        }
    }
    // The procedure may edit `pos` in place, its flags included; the second step works from what
    // it left there.
    if ((flags & SWP_NOSENDCHANGING) == 0)
        CallWindow(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));

    bool hidden = false;
    bool shown = false;
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        Window* window = nullptr;
        if (!OwnedByCaller(k, hwnd, &window))
            return FALSE;
        // Read again here rather than kept from the first step, so that the comparisons below see
        // what this step really changed.
        const RECT before = window->rect;
        const SIZE clientBefore = ClientSizeLocked(*window);
        // What the window procedure asked for while changing, clamped as every place is.
        pos.x = ClampCoordinate(pos.x);
        pos.y = ClampCoordinate(pos.y);
        pos.cx = ClampExtent(pos.cx);
        pos.cy = ClampExtent(pos.cy);
        const RECT after{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
        window->rect = after;
        const SIZE clientAfter = ClientSizeLocked(*window);
        if ((pos.flags & SWP_NOZORDER) == 0)
            PlaceInZOrderLocked(k, *window, pos.hwndInsertAfter);
        // `shown` and `hidden` record a real change only. Showing a window that is already visible
        // causes no repaint by itself.
        if ((pos.flags & SWP_SHOWWINDOW) != 0 && (window->style & WS_VISIBLE) == 0)
        {
            window->style |= WS_VISIBLE;
            shown = true;
        }
        if ((pos.flags & SWP_HIDEWINDOW) != 0 && (window->style & WS_VISIBLE) != 0)
        {
            window->style &= ~static_cast<LONG_PTR>(WS_VISIBLE);
            hidden = true;
        }
        // The flags describe the outcome and not just the request: a move to the place the window
        // already has is reported as no move, and DefWindowProcW then sends no WM_MOVE.
        if (before.left == after.left && before.top == after.top)
            pos.flags |= SWP_NOMOVE | kNoClientMove;
        // Compared apart from the window size, because the client size decides on WM_SIZE and on
        // the repaint below.
        if (clientBefore.cx == clientAfter.cx && clientBefore.cy == clientAfter.cy)
            pos.flags |= kNoClientSize;
        if (before.right - before.left == after.right - after.left &&
            before.bottom - before.top == after.bottom - after.top)
            pos.flags |= SWP_NOSIZE;
    }
    if (hidden)
        TakeFocusAwayFrom(hwnd);
    CallWindow(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    // A window that was only moved is not invalidated. SWP_NOREDRAW is taken from the caller's
    // flags, so the window procedure cannot change it through `pos`.
    const bool changedClient = (pos.flags & kNoClientSize) == 0 || shown;
    if ((flags & SWP_NOREDRAW) == 0 && changedClient)
        InvalidateRect(hwnd, nullptr, TRUE);
    if (hidden)
    {
        // What the window covered is painted again by its parent.
        HWND parent = GetParent(hwnd);
        if (parent != nullptr && (flags & SWP_NOREDRAW) == 0)
            InvalidateRect(parent, nullptr, TRUE);
    }
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    // The null insertAfter has no effect, since SWP_NOZORDER keeps the window's place among its
    // siblings.
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) noexcept
{
    if (rect == nullptr)
        return FALSE;
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    const Window* window = FindWindowLocked(k, hwnd);
    if (window == nullptr)
        return FALSE;
    // A child's rectangle is stored relative to the client area of its parent. A child at 10,20 of
    // size 100 x 30 in a parent whose client area starts at 200,300 gives 210,320,310,350.
    POINT origin{window->rect.left, window->rect.top};
    if (window->parent != nullptr)
    {
        const Window* parent = FindWindowLocked(k, window->parent);
        if (parent != nullptr)
        {
            const POINT parentOrigin = ClientOriginLocked(k, *parent);
            origin.x += parentOrigin.x;
            origin.y += parentOrigin.y;
        }
    }
    *rect = RECT{origin.x, origin.y, origin.x + (window->rect.right - window->rect.left),
                 origin.y + (window->rect.bottom - window->rect.top)};
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) noexcept
{
    if (rect == nullptr)
        return FALSE;
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    const Window* window = FindWindowLocked(k, hwnd);
    if (window == nullptr)
        return FALSE;
    const SIZE size = ClientSizeLocked(*window);
    *rect = RECT{0, 0, size.cx, size.cy};
    return TRUE;
}

namespace
{

// Takes the kernel lock itself and leaves `origin` untouched when the window is unknown.
bool ClientOrigin(HWND hwnd, POINT& origin)
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    const Window* window = FindWindowLocked(k, hwnd);
    if (window == nullptr)
        return false;
    origin = ClientOriginLocked(k, *window);
    return true;
}

} // namespace

BOOL ScreenToClient(HWND hwnd, LPPOINT point) noexcept
{
    POINT origin{};
    if (point == nullptr || !ClientOrigin(hwnd, origin))
        return FALSE;
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) noexcept
{
    POINT origin{};
    if (point == nullptr || !ClientOrigin(hwnd, origin))
        return FALSE;
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

// A null window stands for the screen, whose origin is 0,0. Both origins are found before a point
// is touched, so a failure changes nothing. From an origin of 100,50 to one of 30,20 each point
// moves by 70,30, and the result holds 70 in its low word and 30 in its high word. A result of 0
// can mean a failure or simply no shift.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) noexcept
{
    POINT fromOrigin{0, 0};
    POINT toOrigin{0, 0};
    if ((from != nullptr && !ClientOrigin(from, fromOrigin)) || (to != nullptr && !ClientOrigin(to, toOrigin)))
        return 0;
    const LONG dx = fromOrigin.x - toOrigin.x;
    const LONG dy = fromOrigin.y - toOrigin.y;
    for (UINT i = 0; points != nullptr && i < count; ++i)
    {
        points[i].x += dx;
        points[i].y += dy;
    }
    return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

HWND ChildWindowFromPoint(HWND parent, POINT point) noexcept
{
    try
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        const Window* window = FindWindowLocked(k, parent);
        if (window == nullptr)
            return nullptr;
        const SIZE client = ClientSizeLocked(*window);
        // The right and bottom edges are outside: in a client area 100 wide, x = 99 counts and x =
        // 100 does not.
        if (point.x < 0 || point.y < 0 || point.x >= client.cx || point.y >= client.cy)
            return nullptr;
        // The point and the children's rectangles are both in the parent's client coordinates, so
        // they compare directly. The first visible child that holds the point wins, and disabled
        // ones are not skipped.
        for (HWND child : ChildrenLocked(k, parent))
        {
            const Window* c = FindWindowLocked(k, child);
            if ((c->style & WS_VISIBLE) != 0 && PtInRect(&c->rect, point))
                return child;
        }
        return parent;
    }
    catch (...)
    {
        return nullptr;
    }
}

HWND WindowFromPoint(POINT point) noexcept
{
    try
    {
        // The top-level window is chosen under the lock, which is released before the descent
        // because the functions called there take it themselves.
        HWND found = nullptr;
        {
            Kernel& k = TheKernel();
            Lock lock(k.mutex);
            for (HWND top : ChildrenLocked(k, nullptr))
            {
                const Window* w = FindWindowLocked(k, top);
                if ((w->style & WS_VISIBLE) != 0 && PtInRect(&w->rect, point))
                {
                    found = top;
                    break;
                }
            }
        }
        // Goes down one level a round, converting the unchanged screen point anew for each window.
        // It ends when no child holds the point, or when the point is outside the client area,
        // such as on the frame; the window reached so far is then the answer.
        while (found != nullptr)
        {
            POINT local = point;
            ScreenToClient(found, &local);
            HWND child = ChildWindowFromPoint(found, local);
            if (child == nullptr || child == found)
                break;
            found = child;
        }
        return found;
    }
    catch (...)
    {
        return nullptr;
    }
}

// The result tells whether the window was visible before, not whether the call worked. Each
// command other than SW_HIDE simply shows the window.
BOOL ShowWindow(HWND hwnd, int command)
{
    bool wasVisible = false;
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        Window* window = nullptr;
        if (!OwnedByCaller(k, hwnd, &window))
            return FALSE;
        wasVisible = (window->style & WS_VISIBLE) != 0;
    }
    const bool show = command != SW_HIDE;
    if (show == wasVisible)
        return wasVisible ? TRUE : FALSE;
    // Sent while the style still has its old value; the WS_VISIBLE bit changes in the SetWindowPos
    // call that follows, which ignores the zero place and size.
    CallWindow(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                     (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) noexcept
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    const Window* window = FindWindowLocked(k, hwnd);
    return window != nullptr && VisibleLocked(k, *window) ? TRUE : FALSE;
}

// The result tells whether the window was disabled before; it is also FALSE for a window of
// another thread.
BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    bool wasDisabled = false;
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        Window* window = nullptr;
        if (!OwnedByCaller(k, hwnd, &window))
            return FALSE;
        wasDisabled = (window->style & WS_DISABLED) != 0;
        // !enable is the disabled state asked for. If the window is already in it, neither the
        // focus nor WM_ENABLE is touched.
        if (wasDisabled == !enable)
            return wasDisabled ? TRUE : FALSE;
        if (enable)
            window->style &= ~static_cast<LONG_PTR>(WS_DISABLED);
        else
            window->style |= WS_DISABLED;
    }
    if (!enable)
    {
        // A disabled window must not keep the focus, nor may a window inside it. The lock is
        // released before SetFocus, which sends messages to window procedures.
        HWND focus = GetFocus();
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        const bool inside = focus != nullptr && IsSelfOrAncestorLocked(k, hwnd, focus);
        lock.unlock();
        if (inside)
            SetFocus(nullptr);
    }
    CallWindow(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

// Looks at the window's own style only, so a child of a disabled parent still counts as enabled.
BOOL IsWindowEnabled(HWND hwnd) noexcept
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    const Window* window = FindWindowLocked(k, hwnd);
    return window != nullptr && (window->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

// ---- Rectangles ------------------------------------------------------------------------------
BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) noexcept
{
    if (rect == nullptr)
        return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) noexcept
{
    return SetRect(rect, 0, 0, 0, 0);
}

BOOL IsRectEmpty(const RECT* rect) noexcept
{
    // A null or inverted rectangle counts as empty, and so does one without width or height.
    return rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top ? TRUE : FALSE;
}

BOOL PtInRect(const RECT* rect, POINT point) noexcept
{
    // The left and top edges belong to the rectangle, the right and bottom ones do not. Two
    // rectangles side by side therefore do not both claim a point on their common edge.
    return rect != nullptr && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
                   point.y < rect->bottom
               ? TRUE
               : FALSE;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) noexcept
{
    if (rect == nullptr)
        return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL InflateRect(LPRECT rect, int dx, int dy) noexcept
{
    if (rect == nullptr)
        return FALSE;
    // Both sides move, so the width grows by 2 * dx. Negative values shrink it and can turn it
    // over: a width of 10 with dx = -6 becomes -2, which IsRectEmpty reports as empty.
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b) noexcept
{
    if (out == nullptr || a == nullptr || b == nullptr)
        return FALSE;
    // 0,0,10,10 and 5,5,20,20 give 5,5,10,10. Rectangles that only touch give a width or height of
    // 0 and count as not meeting. The result is built apart, so `out` may be one of the inputs.
    const RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                 std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r))
    {
        *out = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *out = r;
    return TRUE;
}

BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b) noexcept
{
    if (out == nullptr || a == nullptr || b == nullptr)
        return FALSE;
    // An empty rectangle is left out instead of stretching the result to its coordinates. When
    // both are empty, `b` is copied and the result is FALSE.
    if (IsRectEmpty(a))
        *out = *b;
    else if (IsRectEmpty(b))
        *out = *a;
    else
        *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                    std::max(a->bottom, b->bottom)};
    return IsRectEmpty(out) ? FALSE : TRUE;
}

BOOL EqualRect(const RECT* a, const RECT* b) noexcept
{
    // Compares coordinates only, so two empty rectangles with different numbers are not equal. Two
    // null pointers are not equal either.
    return a != nullptr && b != nullptr && a->left == b->left && a->top == b->top && a->right == b->right &&
                   a->bottom == b->bottom
               ? TRUE
               : FALSE;
}

BOOL CopyRect(LPRECT out, const RECT* in) noexcept
{
    if (out == nullptr || in == nullptr)
        return FALSE;
    *out = *in;
    return TRUE;
}
