// The paint cycle: invalid parts, WM_PAINT from the queue or UpdateWindow,
// WM_ERASEBKGND inside BeginPaint.
#include "Platform/Windows/WindowSystem.h"
#include "Platform/WinGdi.h"

namespace
{

using namespace kr70::windows;

// Lock held: adds a client rectangle (null: all) to the window's invalid part.
// May throw std::bad_alloc (then nothing changed).
void InvalidateLocked(Window& window, const RECT* rect, bool erase)
{
    // The part is clipped to the client area. In a client of 100 by 50, (80,40,120,60) becomes
    // (80,40,100,50). With no overlap or an empty client area, the erase request is dropped as
    // well.
    const SIZE size = ClientSizeLocked(window);
    const RECT all{0, 0, size.cx, size.cy};
    RECT part = all;
    if (IsRectEmpty(&all) || (rect != nullptr && !IntersectRect(&part, rect, &all)))
        return; // nothing to paint
    if (window.updatePending)
    {
        // The invalid part is a single rectangle, so it grows to the bounding box: (0,0,10,10) and
        // (50,50,60,60) give (0,0,60,60).
        UnionRect(&window.invalid, &window.invalid, &part);
    }
    else
    {
        // Comes before the other fields are written, so that an exception here leaves them as they
        // were.
        SetUpdatePendingLocked(window, true);
        window.invalid = part;
    }
    // An erase request sticks: a later call without erase does not cancel it.
    window.erasePending = window.erasePending || erase;
}

} // namespace

namespace kr70::windows
{

// Uses the same visibility test as TakePaintLocked, so a hidden window does not announce a paint
// that could not then be taken.
bool HasPaintLocked(Kernel& k, const ThreadState& thread) KR70_REQUIRES(k.mutex)
{
    for (HWND hwnd : thread.paintPending)
    {
        const Window* window = FindWindowLocked(k, hwnd);
        if (window != nullptr && VisibleLocked(k, *window))
            return true;
    }
    return false;
}

bool TakePaintLocked(Kernel& k, ThreadState& me, HWND filter, MSG* out) KR70_REQUIRES(k.mutex)
{
    // The thread's own windows with an invalid part, oldest first for a stable order;
    // a hidden one waits in the list until it is shown or validated.
    HWND found = nullptr;
    for (HWND hwnd : me.paintPending)
    {
        // Only the exact window passes the filter; its children do not.
        if (filter != nullptr && filter != hwnd)
            continue;
        const Window* window = FindWindowLocked(k, hwnd);
        if (window != nullptr && VisibleLocked(k, *window))
        {
            found = hwnd;
            break;
        }
    }
    if (found == nullptr)
        return false;
    // WM_PAINT stays until the window is validated (BeginPaint, ValidateRect).
    *out = MSG{found, WM_PAINT, 0, 0, GetTickCount(), k.cursor};
    return true;
}

} // namespace kr70::windows

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) noexcept
{
    try
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        Window* window = FindWindowLocked(k, hwnd);
        if (window == nullptr)
            return FALSE;
        InvalidateLocked(*window, rect, erase != FALSE);
        // The owner may be another thread waiting for messages, so it is woken to find the
        // WM_PAINT. This also happens when the call itself added nothing but an earlier part is
        // still pending.
        if (window->updatePending && window->owner)
            Wake(*window->owner);
        return TRUE;
    }
    catch (...)
    {
        return FALSE;
    }
}

// A null rectangle validates everything. With (10,10,50,50) invalid, validating (0,0,40,60)
// changes nothing, because 40 does not reach 50; the result is TRUE all the same.
BOOL ValidateRect(HWND hwnd, const RECT* rect) noexcept
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    Window* window = FindWindowLocked(k, hwnd);
    if (window == nullptr)
        return FALSE;
    // Partial validation is kept whole: the window is valid once any part is validated
    // covering its invalid part.
    if (rect == nullptr || (rect->left <= window->invalid.left && rect->top <= window->invalid.top &&
                            rect->right >= window->invalid.right && rect->bottom >= window->invalid.bottom))
    {
        // The pending mark, the erase request and the rectangle are reset together, so no old part
        // is merged into the next invalidation.
        SetUpdatePendingLocked(*window, false);
        window->erasePending = false;
        window->invalid = RECT{0, 0, 0, 0};
    }
    return TRUE;
}

// Only reads the state; the window stays invalid.
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) noexcept
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    const Window* window = FindWindowLocked(k, hwnd);
    if (window == nullptr)
        return FALSE;
    if (rect != nullptr)
        *rect = window->updatePending ? window->invalid : RECT{0, 0, 0, 0};
    return window->updatePending ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd)
{
    // The window, then its invalid descendants, parents before children.
    std::vector<HWND> order{hwnd};
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        if (FindWindowLocked(k, hwnd) == nullptr)
            return FALSE;
        // The list grows while it is walked, so it is indexed rather than iterated. For A with
        // children B and C, and D under B, the order is A, B, C, D.
        for (std::size_t i = 0; i < order.size(); ++i)
        {
            for (HWND child : ChildrenLocked(k, order[i]))
                order.push_back(child);
        }
    }
    for (HWND target : order)
    {
        bool needed = false;
        {
            Kernel& k = TheKernel();
            Lock lock(k.mutex);
            Window* window = FindWindowLocked(k, target);
            // Looked up afresh for each window, because the WM_PAINT handler of an earlier one may
            // have destroyed, hidden or validated it. Windows of other threads are passed over.
            needed = window != nullptr && window->owner.get() == &CurrentThread() && window->updatePending &&
                     VisibleLocked(k, *window);
        }
        // Called with the lock released, since the handler will take it again in BeginPaint.
        if (needed)
            CallWindow(target, WM_PAINT, 0, 0);
    }
    return TRUE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint)
{
    if (paint == nullptr)
        return nullptr;
    *paint = PAINTSTRUCT{};
    bool erase = false;
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        Window* window = FindWindowLocked(k, hwnd);
        if (window == nullptr)
            return nullptr;
        const SIZE size = ClientSizeLocked(*window);
        // When nothing is pending, as in a paint outside the cycle, the whole client area is
        // given.
        paint->rcPaint = window->updatePending ? window->invalid : RECT{0, 0, size.cx, size.cy};
        erase = window->erasePending;
        // The window becomes valid before any drawing. An InvalidateRect made during the paint
        // therefore stays pending and leads to another WM_PAINT.
        SetUpdatePendingLocked(*window, false);
        window->erasePending = false;
        window->invalid = RECT{0, 0, 0, 0};
    }
    paint->hdc = GetDC(hwnd); // the window's recording context, released by EndPaint
    // Sent without the lock. A zero answer means the background was not erased, and fErase then
    // tells the painter to do it.
    if (erase)
        paint->fErase = CallWindow(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) != 0 ? FALSE : TRUE;
    else
        paint->fErase = FALSE;
    return paint->hdc;
}

// Only gives back the context; the invalid part was already cleared by BeginPaint.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) noexcept
{
    if (paint == nullptr)
        return FALSE;
    if (paint->hdc != nullptr)
        ReleaseDC(hwnd, paint->hdc);
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN, UINT flags)
{
    if (!IsWindow(hwnd))
        return FALSE;
    std::vector<HWND> targets{hwnd};
    if ((flags & RDW_ALLCHILDREN) != 0)
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        for (std::size_t i = 0; i < targets.size(); ++i)
        {
            for (HWND child : ChildrenLocked(k, targets[i]))
                targets.push_back(child);
        }
    }
    if ((flags & RDW_INVALIDATE) != 0)
    {
        // The rectangle is in the coordinates of hwnd, so it applies to that window alone and
        // descendants are invalidated whole.
        for (HWND target : targets)
            InvalidateRect(target, target == hwnd ? rect : nullptr, (flags & RDW_ERASE) != 0 ? TRUE : FALSE);
    }
    if ((flags & (RDW_UPDATENOW | RDW_ERASENOW)) != 0)
    {
        // UpdateWindow goes through descendants itself, so a window already painted through its
        // parent is no longer pending at its own turn.
        for (HWND target : targets)
            UpdateWindow(target);
    }
    return TRUE;
}

BOOL SetWindowContextHelpId(HWND hwnd, DWORD contextId) noexcept
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    Window* window = FindWindowLocked(k, hwnd);
    if (window == nullptr)
        return FALSE;
    window->helpId = contextId;
    return TRUE;
}

// 0 is returned both for an unknown window and for a help id of 0.
DWORD GetWindowContextHelpId(HWND hwnd) noexcept
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    const Window* window = FindWindowLocked(k, hwnd);
    return window != nullptr ? window->helpId : 0;
}
