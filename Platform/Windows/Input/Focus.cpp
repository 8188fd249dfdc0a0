// Keyboard focus and mouse capture, per thread.
#include "Platform/Windows/WindowSystem.h"

namespace kr70::windows
{

// Moves focus and capture off a window and its descendants. Both are read under the lock but
// changed after it is released, because changing them sends messages to window procedures.
void TakeFocusAwayFrom(HWND hwnd)
{
    HWND focus = nullptr;
    HWND capture = nullptr;
    HWND parent = nullptr;
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        ThreadState& me = CurrentThread();
        UiThreadState& ui = UiLocked(me);
        const Window* window = FindWindowLocked(k, hwnd);
        if (window == nullptr)
            return;
        parent = window->parent;
        if (ui.focus != nullptr && IsSelfOrAncestorLocked(k, hwnd, ui.focus))
            focus = ui.focus;
        if (ui.capture != nullptr && IsSelfOrAncestorLocked(k, hwnd, ui.capture))
            capture = ui.capture;
    }
    if (capture != nullptr)
        ReleaseCapture();
    // The focus goes to the parent; for a window without one, this leaves the thread with no
    // focus.
    if (focus != nullptr)
        SetFocus(parent);
}

} // namespace kr70::windows

using namespace kr70::windows;

HWND SetFocus(HWND hwnd)
{
    HWND previous = nullptr;
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        ThreadState& me = CurrentThread();
        UiThreadState& ui = UiLocked(me);
        if (hwnd != nullptr)
        {
            const Window* window = FindWindowLocked(k, hwnd);
            // Only a window of the calling thread can take the focus; otherwise null is returned
            // and the focus stays put.
            if (window == nullptr || window->owner.get() != &me)
                return nullptr;
        }
        previous = ui.focus;
        // The old window may have been destroyed meanwhile; it then gets no WM_KILLFOCUS and is
        // not reported to the caller.
        if (previous != nullptr && FindWindowLocked(k, previous) == nullptr)
            previous = nullptr;
        // Setting the focus where it already is sends no messages.
        if (previous == hwnd)
            return previous;
        // Changed before the messages go out, so GetFocus inside WM_KILLFOCUS already reports the
        // new window.
        ui.focus = hwnd;
    }
    if (previous != nullptr)
        CallWindow(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // The focus may have moved again inside WM_KILLFOCUS; then the later move stands.
    if (hwnd != nullptr && GetFocus() == hwnd)
        CallWindow(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

HWND GetFocus() noexcept
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    UiThreadState& ui = UiLocked(CurrentThread());
    // A handle kept from a destroyed window reads as no focus.
    return FindWindowLocked(k, ui.focus) != nullptr ? ui.focus : nullptr;
}

// Derived from the focus: the top-level window above the focused one, or null when nothing has the
// focus.
HWND GetActiveWindow() noexcept
{
    HWND focus = GetFocus();
    return focus != nullptr ? GetAncestor(focus, GA_ROOT) : nullptr;
}

HWND SetCapture(HWND hwnd)
{
    HWND previous = nullptr;
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        ThreadState& me = CurrentThread();
        const Window* window = FindWindowLocked(k, hwnd);
        if (window == nullptr || window->owner.get() != &me)
            return nullptr;
        UiThreadState& ui = UiLocked(me);
        previous = ui.capture;
        ui.capture = hwnd;
    }
    // Capturing again with the same window is no change and sends nothing.
    if (previous != nullptr && previous != hwnd)
        CallWindow(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return previous;
}

BOOL ReleaseCapture()
{
    HWND previous = nullptr;
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        UiThreadState& ui = UiLocked(CurrentThread());
        previous = ui.capture;
        // Cleared before WM_CAPTURECHANGED is sent, so a handler that calls ReleaseCapture again
        // finds nothing to release and the calls do not recurse.
        ui.capture = nullptr;
    }
    if (previous != nullptr)
        CallWindow(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() noexcept
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    UiThreadState& ui = UiLocked(CurrentThread());
    return FindWindowLocked(k, ui.capture) != nullptr ? ui.capture : nullptr;
}
