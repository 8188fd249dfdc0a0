// Window classes and the window handle table.
#include "Platform/Messages.h"

#include "Platform/Threads/Kernel.h"
#include "Platform/Windows/WindowSystem.h"

#include <algorithm>
#include <cstring>

#include <unistd.h>

namespace kr70::threads
{
namespace
{

// Class names may be small integers in place of pointers, such as 0xC001, and those must not be
// read as text. Null passes this test too, so callers rule it out first.
bool IsAtom(LPCWSTR name)
{
    return reinterpret_cast<std::uintptr_t>(name) < 0x10000;
}

// Folds only A to Z, so 'Q' becomes 'q' while accented letters stay as they are and differ by
// case.
char16_t FoldAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool SameClassName(const std::u16string& a, LPCWSTR b)
{
    std::size_t i = 0;
    for (; i < a.size(); ++i)
    {
        // The test for the terminator comes first in each round, so `b` is never read past its
        // end.
        if (b[i] == 0 || FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    // Both must end together: "Edit" matches "EDIT" but not "EditBox", where b[4] is still 'B'.
    return b[i] == 0;
}

// Accepts an atom or a name; where modules share a name, the class registered first is found. The
// pointer leads into the `classes` vector, so it is good only under the lock and until a class is
// added or removed.
WindowClass* FindClassLocked(Kernel& k, LPCWSTR name) KR70_REQUIRES(k.mutex)
{
    if (name == nullptr)
        return nullptr;
    for (WindowClass& windowClass : k.classes)
    {
        if (IsAtom(name) ? windowClass.atom == static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name))
                         : SameClassName(windowClass.name, name))
            return &windowClass;
    }
    return nullptr;
}

using kr70::windows::CallWindow;

// Takes the window out of the kernel's records without sending messages. Unlinking comes before
// the erase because `window` points into the table and dangles afterwards.
void RemoveWindow(HWND hwnd)
{
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        Window* window = FindWindowLocked(k, hwnd);
        if (window == nullptr)
            return;
        std::erase_if(window->owner->timers, [&](const Timer& t) { return t.hwnd == hwnd; });
        kr70::windows::UnlinkLocked(k, *window);
        EraseWindowLocked(k, hwnd);
    }
    kr70::windows::ForgetWindowRecords(hwnd);
}

// Handles are given out in rising order by CreateWindowExW, so comparing their values compares the
// windows' age.
bool CreatedBefore(HWND a, HWND b)
{
    return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
}

// The window is marked destroying by the caller.
void DestroyTree(HWND hwnd, ThreadState& me)
{
    kr70::windows::TakeFocusAwayFrom(hwnd);
    // Sent with the lock released, like every message here, since the window procedure may call
    // back into functions that take it. The children are looked up afterwards because the handler
    // may have changed them.
    CallWindow(hwnd, WM_DESTROY, 0, 0);

    std::vector<HWND> children;
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        Window* self = FindWindowLocked(k, hwnd);
        // A copy, so that unlinking a child inside the loop can't disturb the iteration.
        const std::vector<HWND> order = self != nullptr ? self->children : std::vector<HWND>{};
        for (HWND childHandle : order)
        {
            Window* found = FindWindowLocked(k, childHandle);
            if (found == nullptr || found->parent != hwnd)
                continue;
            Window& window = *found;
            if (window.owner.get() == &me && !window.destroying)
            {
                // All children are marked under one hold of the lock before any of them gets a
                // message, so a handler calling DestroyWindow on a sibling gets FALSE instead of
                // destroying it twice.
                window.destroying = true;
                children.push_back(window.hwnd);
            }
            else if (window.owner.get() != &me)
            {
                // A child of another thread outlives its parent here, as a top-level window.
                kr70::windows::UnlinkLocked(k, window);
                window.parent = nullptr;
                kr70::windows::LinkLocked(k, window);
            }
        }
    }
    for (HWND child : children)
        DestroyTree(child, me);

    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        // Covers timers set during WM_DESTROY. RemoveWindow sweeps once more, for those set while
        // WM_NCDESTROY is handled.
        std::erase_if(me.timers, [&](const Timer& t) { return t.hwnd == hwnd; });
    }
    // The window's last message, sent after its own thread's children are gone but while its
    // handle can still be looked up.
    CallWindow(hwnd, WM_NCDESTROY, 0, 0);
    RemoveWindow(hwnd);
}

} // namespace

// The pointer leads into the window table, so it must not be used after the lock is released or
// the window is erased.
Window* FindWindowLocked(Kernel& k, HWND hwnd) KR70_REQUIRES(k.mutex)
{
    if (hwnd == nullptr)
        return nullptr;
    const auto found = k.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
    return found == k.windows.end() ? nullptr : &found->second;
}

Window& AddWindowLocked(Kernel& k, Window window) KR70_REQUIRES(k.mutex)
{
    const auto value = reinterpret_cast<std::uintptr_t>(window.hwnd);
    // The handle value and the owner are read before the window is moved from below.
    ThreadState& owner = *window.owner;
    owner.windows.insert(value);
    try
    {
        return k.windows.emplace(value, std::move(window)).first->second;
    }
    catch (...)
    {
        // Undoes the first insertion, so that the owner's set and the window table agree when the
        // second one fails.
        owner.windows.erase(value);
        throw;
    }
}

void EraseWindowLocked(Kernel& k, HWND hwnd) KR70_REQUIRES(k.mutex)
{
    const auto found = k.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
    if (found == k.windows.end())
        return;
    ThreadState& owner = *found->second.owner;
    owner.windows.erase(found->first);
    // The flag tells whether the handle is in `paintPending`, which saves the search when it
    // isn't.
    if (found->second.updatePending)
        std::erase(owner.paintPending, hwnd);
    // Goes last, because the entry holds a reference to the owner used above.
    k.windows.erase(found);
}

void SetUpdatePendingLocked(Window& window, bool pending)
{
    if (window.updatePending == pending)
        return;
    std::vector<HWND>& list = window.owner->paintPending;
    // The list stays sorted by handle and so by age. With handles 2 and 6 in it, 4 finds the place
    // of 6 and goes in before it.
    const auto at = std::lower_bound(list.begin(), list.end(), window.hwnd, CreatedBefore);
    if (pending)
        list.insert(at, window.hwnd);
    else if (at != list.end() && *at == window.hwnd)
        list.erase(at);
    // Set after the list has changed, so an insertion that throws leaves the flag matching the
    // list.
    window.updatePending = pending;
}

} // namespace kr70::threads

using namespace kr70::threads;

namespace kr70::windows
{

// Registers a class; `system` marks a class of the platform.
ATOM RegisterClassInternal(const WNDCLASSEXW* windowClass, bool system) noexcept
{
    // A class needs a real, non-empty text name; an integer can't serve as one. The extra bytes
    // must lie between 0 and 40960, which also makes the later cast to an unsigned size sound.
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr || IsAtom(windowClass->lpszClassName) ||
        windowClass->lpszClassName[0] == 0 || windowClass->cbWndExtra < 0 || windowClass->cbWndExtra > 40 * 1024)
        return 0;
    try
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        // A name is unique within a module: the libraries of a process may
        // each have their own class of one name (their windows are made by
        // the atom); a system class keeps its name for itself.
        for (const WindowClass& registered : k.classes)
            if (SameClassName(registered.name, windowClass->lpszClassName) &&
                (registered.system || registered.instance == windowClass->hInstance))
                return 0;
        if (k.nextAtom == 0xFFFF)
            return 0;
        WindowClass entry;
        entry.name = windowClass->lpszClassName;
        entry.atom = k.nextAtom++;
        entry.proc = windowClass->lpfnWndProc;
        entry.wndExtra = windowClass->cbWndExtra;
        entry.instance = windowClass->hInstance;
        entry.style = windowClass->style;
        entry.background = windowClass->hbrBackground;
        entry.cursor = windowClass->hCursor;
        entry.system = system;
        if (system && SameClassName(u"#32770", windowClass->lpszClassName))
            entry.atom = 0x8002; // the dialog class is known by its atom too
        else
            entry.atom = k.nextAtom++;
        k.classes.push_back(std::move(entry));
        return k.classes.back().atom;
    }
    catch (...)
    {
        return 0;
    }
}

WindowClass* FindClassByNameLocked(Kernel& k, LPCWSTR name) noexcept KR70_REQUIRES(k.mutex)
{
    return FindClassLocked(k, name);
}

// An atom is compared directly with the one stored in the window. A name goes through the
// registered classes, so after the class is unregistered its name no longer matches, while the
// atom still does.
bool WindowOfClassLocked(Kernel& k, const Window& window, LPCWSTR name) noexcept KR70_REQUIRES(k.mutex)
{
    if (name == nullptr)
        return false;
    if (IsAtom(name))
        return window.classAtom == static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name));
    for (const WindowClass& windowClass : k.classes)
        if (windowClass.atom == window.classAtom)
            return SameClassName(windowClass.name, name);
    return false;
}

} // namespace kr70::windows

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) noexcept
{
    // Comes first so that the name check in the registration also sees the system classes.
    kr70::windows::EnsureSystemClasses();
    return kr70::windows::RegisterClassInternal(windowClass, false);
}

// Windows already made from the class carry on, since they hold their own copy of its procedure
// and atom.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) noexcept
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    WindowClass* windowClass = FindClassLocked(k, className);
    if (windowClass == nullptr || windowClass->system)
        return FALSE;
    // The classes lie side by side in a vector, so the pointer difference is the index to erase.
    k.classes.erase(k.classes.begin() + (windowClass - k.classes.data()));
    return TRUE;
}

// Stores the window under the lock, then sends its creation messages without it. Any handler may
// destroy the new window, so the code looks it up again instead of keeping a pointer.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    kr70::windows::EnsureSystemClasses();
    const std::shared_ptr<ThreadState> me = CurrentThreadShared();
    HWND hwnd = nullptr;
    SIZE clientSize{0, 0};
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        EnsureQueue(*me);
        const WindowClass* windowClass = FindClassLocked(k, className);
        if (windowClass == nullptr)
            return nullptr;
        const bool messageOnly = parent == HWND_MESSAGE;
        // HWND_MESSAGE is a marker and not a window: the parent becomes null, and the window is
        // stored but not linked among the others.
        if (messageOnly)
            parent = nullptr;
        else if (parent != nullptr && FindWindowLocked(k, parent) == nullptr)
            return nullptr;

        Window window;
        window.hwnd = reinterpret_cast<HWND>(k.nextWindow);
        k.nextWindow += 2;
        window.owner = me;
        window.proc = windowClass->proc;
        window.parent = parent;
        window.instance = reinterpret_cast<LONG_PTR>(instance);
        window.id = reinterpret_cast<LONG_PTR>(menu);
        window.style = style;
        window.exStyle = exStyle;
        window.extra.assign(static_cast<std::size_t>(windowClass->wndExtra), 0);
        window.classAtom = windowClass->atom;
        window.messageOnly = messageOnly;
        // A small integer in place of the title is a resource number, and reading it as a string
        // would follow a bad pointer.
        if (windowName != nullptr && !IS_INTRESOURCE(windowName))
            window.text = windowName;
        // CW_USEDEFAULT is a marker and becomes 0 before any arithmetic. If the clamps change
        // nothing, x 10 and width 100 give a left edge of 10 and a right edge of 110.
        const auto dimension = [](int value) {
            return value == CW_USEDEFAULT ? 0 : kr70::windows::ClampExtent(value);
        };
        const int left = x == CW_USEDEFAULT ? 0 : kr70::windows::ClampCoordinate(x);
        const int top = y == CW_USEDEFAULT ? 0 : kr70::windows::ClampCoordinate(y);
        window.rect = RECT{left, top, left + dimension(width), top + dimension(height)};
        // Size and handle are taken now, because `window` is moved from two steps below.
        clientSize = kr70::windows::ClientSizeLocked(window);
        hwnd = window.hwnd;
        Window& stored = AddWindowLocked(k, std::move(window));
        if (!messageOnly)
            kr70::windows::LinkLocked(k, stored);
    }

    // Handlers see the caller's own numbers, neither clamped nor with CW_USEDEFAULT replaced; only
    // a HWND_MESSAGE parent has become null.
    CREATESTRUCTW create{param, instance, menu,  parent, height, width, y, x, static_cast<LONG>(style), windowName,
                         className, exStyle};
    // A zero answer refuses the window before WM_CREATE, so it is taken down with WM_NCDESTROY
    // alone and no WM_DESTROY.
    if (!CallWindow(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)))
    {
        CallWindow(hwnd, WM_NCDESTROY, 0, 0);
        RemoveWindow(hwnd);
        return nullptr;
    }
    // From here on a refusal, marked by -1, goes through the full destruction, children included.
    if (CallWindow(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1)
    {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!IsWindow(hwnd))
        return nullptr;
    // The first size and position, as after every move.
    CallWindow(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(clientSize.cx, clientSize.cy));
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        Window* window = FindWindowLocked(k, hwnd);
        if (window == nullptr)
            return nullptr;
        // The variable now carries a position: the top left corner of the client area. A left edge
        // of 10 with a frame inset of 4 gives 14.
        clientSize = SIZE{window->rect.left + kr70::windows::FrameInsets(window->style, window->exStyle).left,
                          window->rect.top + kr70::windows::FrameInsets(window->style, window->exStyle).top};
    }
    CallWindow(hwnd, WM_MOVE, 0, MAKELPARAM(clientSize.cx, clientSize.cy));
    // A window made visible is painted (and erased) for the first time by the queue.
    if ((GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0)
        InvalidateRect(hwnd, nullptr, TRUE);
    // The handlers of the last messages may have destroyed the window too, and then the caller
    // gets null.
    return IsWindow(hwnd) ? hwnd : nullptr;
}

// Only the owner thread can destroy a window. Test and mark share one hold of the lock, so a
// nested call from a WM_DESTROY handler returns FALSE instead of starting over.
BOOL DestroyWindow(HWND hwnd)
{
    ThreadState& me = CurrentThread();
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        Window* window = FindWindowLocked(k, hwnd);
        if (window == nullptr || window->owner.get() != &me || window->destroying)
            return FALSE;
        window->destroying = true;
    }
    DestroyTree(hwnd, me);
    return TRUE;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return proc == nullptr ? 0 : kr70::windows::CallProc(proc, hwnd, message, wParam, lParam);
}

BOOL IsWindow(HWND hwnd) noexcept
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    return FindWindowLocked(k, hwnd) != nullptr ? TRUE : FALSE;
}

// Returns the owner thread's id, or 0 for an unknown window, in which case `processId` is left
// untouched.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) noexcept
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    Window* window = FindWindowLocked(k, hwnd);
    if (window == nullptr)
        return 0;
    if (processId != nullptr)
        *processId = static_cast<DWORD>(::getpid());
    return window->owner->id;
}

namespace
{

// The field behind a negative `index`, or null.
LONG_PTR* WindowField(Window& window, int index)
{
    switch (index)
    {
    case GWLP_HINSTANCE:
        return &window.instance;
    case GWLP_ID:
        return &window.id;
    case GWL_STYLE:
        return &window.style;
    case GWL_EXSTYLE:
        return &window.exStyle;
    case GWLP_USERDATA:
        return &window.userData;
    // GWLP_WNDPROC isn't among the cases: both callers handle it first, as it is a function
    // pointer with a rule of its own.
    default:
        return nullptr;
    }
}

bool ExtraInRange(const Window& window, int index)
{
    // The whole value has to fit. With 16 extra bytes and an 8-byte LONG_PTR, index 8 passes and 9
    // fails. The sign is tested before the cast, which would turn a negative index into a huge
    // one.
    return index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= window.extra.size();
}

} // namespace

// Returns the previous value, so 0 can mean a failure or simply that the old value was 0.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) noexcept
{
    ThreadState& me = CurrentThread();
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    Window* window = FindWindowLocked(k, hwnd);
    if (window == nullptr)
        return 0;
    LONG_PTR previous = 0;
    if (index == GWLP_WNDPROC)
    {
        if (window->owner.get() != &me || value == 0)
            return 0; // only the owner thread may replace the procedure
        previous = reinterpret_cast<LONG_PTR>(window->proc);
        window->proc = reinterpret_cast<WNDPROC>(value);
    }
    else if (ExtraInRange(*window, index))
    {
        // Copied bytewise because the index is any byte offset and need not be aligned for a
        // LONG_PTR.
        std::memcpy(&previous, window->extra.data() + index, sizeof(previous));
        std::memcpy(window->extra.data() + index, &value, sizeof(value));
    }
    else if (LONG_PTR* field = WindowField(*window, index))
    {
        previous = *field;
        *field = value;
    }
    return previous;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) noexcept
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    Window* window = FindWindowLocked(k, hwnd);
    if (window == nullptr)
        return 0;
    if (index == GWLP_WNDPROC)
        return reinterpret_cast<LONG_PTR>(window->proc);
    // Negative indexes fail this test and fall through to the named fields; an index that fits
    // neither reads as 0.
    if (ExtraInRange(*window, index))
    {
        LONG_PTR value = 0;
        std::memcpy(&value, window->extra.data() + index, sizeof(value));
        return value;
    }
    const LONG_PTR* field = WindowField(*window, index);
    return field != nullptr ? *field : 0;
}
