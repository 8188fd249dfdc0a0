// The window tree: parent and children in z-order, enumeration, ids, class
// names and the stored text; the internal helpers the other facilities share.
#include "Platform/Windows/WindowSystem.h"

#include "Platform/Gdi/GdiTable.h"
#include "Platform/Windows/Controls/CommonControl.h"

#include "Platform/WideText.h"

#include <algorithm>
#include <exception>

namespace kr70::windows
{

// The state is created on first use, so threads that never touch windows carry none. The caller
// must hold the lock, or two calls could each create one.
UiThreadState& UiLocked(ThreadState& thread)
{
    if (!thread.ui)
        thread.ui = std::make_shared<UiThreadState>();
    return *thread.ui;
}

// The barrier between window procedures and the rest of the system: since this function is
// noexcept, an exception that got through would end the program. It is logged instead, and the
// message counts as answered with 0, as it does for a null procedure.
LRESULT CallProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    if (proc == nullptr)
        return 0;
    try
    {
        return proc(hwnd, message, wParam, lParam);
    }
    catch (const std::exception& e)
    {
        Kr70WindowLog("an exception left the window procedure (message 0x" + std::to_string(message) +
                      "): " + e.what());
    }
    catch (...)
    {
        Kr70WindowLog("an exception left the window procedure (message " + std::to_string(message) + ")");
    }
    return 0;
}

// Calls the procedure directly, without a queue. The pointer is copied under the lock and called
// after its release, so the procedure is free to use window functions that take the lock
// themselves. An unknown window answers 0.
LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    WNDPROC proc = nullptr;
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        Window* window = FindWindowLocked(k, hwnd);
        if (window == nullptr)
            return 0;
        proc = window->proc;
    }
    return CallProc(proc, hwnd, message, wParam, lParam);
}

// Returns a copy in z-order, topmost first; null asks for the top-level windows. An unknown parent
// gives an empty list. Callers may look up the returned handles without a null check as long as
// they keep the lock.
std::vector<HWND> ChildrenLocked(Kernel& k, HWND parent) KR70_REQUIRES(k.mutex)
{
    std::vector<HWND> result;
    const std::vector<HWND>* list = &k.topLevel;
    if (parent != nullptr)
    {
        Window* window = FindWindowLocked(k, parent);
        if (window == nullptr)
            return result;
        list = &window->children;
    }
    result.reserve(list->size());
    for (HWND child : *list)
    {
        Window* found = FindWindowLocked(k, child);
        // The stored list can hold handles of windows that have ended, so each entry must still
        // exist and still name this parent.
        if (found != nullptr && found->parent == parent)
            result.push_back(child);
    }
    return result;
}

// Finds the list through window.parent, so it must run before that field is changed; otherwise the
// handle would stay in the old list.
void UnlinkLocked(Kernel& k, Window& window) KR70_REQUIRES(k.mutex)
{
    std::vector<HWND>* list = &k.topLevel;
    if (window.parent != nullptr)
    {
        Window* parent = FindWindowLocked(k, window.parent);
        if (parent == nullptr)
            return;
        list = &parent->children;
    }
    std::erase(*list, window.hwnd);
    // Handles of windows that ended with their thread go too.
    std::erase_if(*list, [&](HWND h) KR70_REQUIRES(k.mutex) { return FindWindowLocked(k, h) == nullptr; });
}

// Appends the window, which puts it at the bottom of the z-order. The parent field must be set
// already. SetParent does not use this, because it inserts at the top.
void LinkLocked(Kernel& k, Window& window) KR70_REQUIRES(k.mutex)
{
    if (window.parent == nullptr)
    {
        k.topLevel.push_back(window.hwnd);
        return;
    }
    Window* parent = FindWindowLocked(k, window.parent);
    if (parent != nullptr)
        parent->children.push_back(window.hwnd);
}

RECT FrameInsets(LONG_PTR style, LONG_PTR exStyle) noexcept
{
    int edge = 0;
    // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME, so it is compared as a whole. A
    // test for non-zero would take a plain border for a caption.
    if ((style & WS_THICKFRAME) != 0 || (style & WS_CAPTION) == WS_DLGFRAME || (style & WS_CAPTION) == WS_CAPTION)
        edge += 3;
    else if ((style & WS_BORDER) != 0)
        edge += 1;
    if ((exStyle & WS_EX_CLIENTEDGE) != 0)
        edge += 2;
    if ((exStyle & WS_EX_STATICEDGE) != 0)
        edge += 1;
    const int caption = (style & WS_CAPTION) == WS_CAPTION ? 19 : 0;
    // The caption adds to the top only. A captioned window with WS_EX_CLIENTEDGE has edge 3 + 2 =
    // 5 and a top inset of 5 + 19 = 24.
    return RECT{edge, edge + caption, edge, edge};
}

// Takes the frame and the visible bars off the outer size. The vertical bar costs width, the
// horizontal one height. A 100 by 50 window with WS_BORDER and no bars has 98 by 48 left. A window
// smaller than its frame gets 0, not a negative size.
SIZE ClientSizeLocked(const Window& window) noexcept
{
    const RECT insets = FrameInsets(window.style, window.exStyle);
    const LONG cx = window.rect.right - window.rect.left - insets.left - insets.right -
                    (window.vScroll.shown ? KR70_SCROLLBAR_WIDTH : 0);
    const LONG cy = window.rect.bottom - window.rect.top - insets.top - insets.bottom -
                    (window.hScroll.shown ? KR70_SCROLLBAR_WIDTH : 0);
    return SIZE{std::max<LONG>(cx, 0), std::max<LONG>(cy, 0)};
}

// Answers in screen coordinates. A child's rectangle is relative to its parent's client area, so
// each level adds the parent's position and insets. A captioned window at (100, 50) has its client
// area at (103, 72); a frameless child at (10, 20) in it starts at (113, 92).
POINT ClientOriginLocked(Kernel& k, const Window& window) noexcept KR70_REQUIRES(k.mutex)
{
    const RECT insets = FrameInsets(window.style, window.exStyle);
    POINT origin{window.rect.left + insets.left, window.rect.top + insets.top};
    const Window* current = &window;
    while (current->parent != nullptr)
    {
        const Window* parent = FindWindowLocked(k, current->parent);
        if (parent == nullptr)
            break;
        const RECT parentInsets = FrameInsets(parent->style, parent->exStyle);
        origin.x += parent->rect.left + parentInsets.left;
        origin.y += parent->rect.top + parentInsets.top;
        current = parent;
    }
    return origin;
}

// A window counts as visible only if it and all ancestors that can be found have WS_VISIBLE.
// Showing a child of a hidden parent therefore does not make it visible.
bool VisibleLocked(Kernel& k, const Window& window) noexcept KR70_REQUIRES(k.mutex)
{
    const Window* current = &window;
    while (current != nullptr)
    {
        if ((current->style & WS_VISIBLE) == 0)
            return false;
        current = current->parent != nullptr ? FindWindowLocked(k, current->parent) : nullptr;
    }
    return true;
}

// A disabled ancestor disables everything below it, although the children's own styles do not say
// so.
bool EnabledWithAncestorsLocked(Kernel& k, const Window& window) noexcept KR70_REQUIRES(k.mutex)
{
    const Window* current = &window;
    while (current != nullptr)
    {
        if ((current->style & WS_DISABLED) != 0)
            return false;
        current = current->parent != nullptr ? FindWindowLocked(k, current->parent) : nullptr;
    }
    return true;
}

// The window itself counts as a match. Callers that want true ancestors start from the parent, as
// IsChild does. The walk ends with false at a handle that no longer exists.
bool IsSelfOrAncestorLocked(Kernel& k, HWND ancestor, HWND hwnd) noexcept KR70_REQUIRES(k.mutex)
{
    while (hwnd != nullptr)
    {
        if (hwnd == ancestor)
            return true;
        const Window* window = FindWindowLocked(k, hwnd);
        if (window == nullptr)
            return false;
        hwnd = window->parent;
    }
    return false;
}

// The window keeps only the atom, so the class is searched each time. The pointer leads into the
// kernel's own list and must not be used after the lock is released.
WindowClass* ClassLocked(Kernel& k, const Window& window) noexcept KR70_REQUIRES(k.mutex)
{
    for (WindowClass& windowClass : k.classes)
    {
        if (windowClass.atom == window.classAtom)
            return &windowClass;
    }
    return nullptr;
}

std::string Utf8(const std::u16string& text)
{
    return WideToUtf8(std::u16string_view(text));
}

void ForgetWindowRecords(HWND hwnd) noexcept
{
    kr70::gdi::ForgetWindow(hwnd);
    kr70::controls::UnbindControl(hwnd);
}

} // namespace kr70::windows

using namespace kr70::windows;

HWND GetParent(HWND hwnd) noexcept
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    const Window* window = FindWindowLocked(k, hwnd);
    return window != nullptr ? window->parent : nullptr;
}

HWND GetAncestor(HWND hwnd, UINT flags) noexcept
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    const Window* window = FindWindowLocked(k, hwnd);
    if (window == nullptr)
        return nullptr;
    // Every flag other than GA_PARENT leads to the root. There are no owners here, so GA_ROOTOWNER
    // has the same answer as GA_ROOT.
    if (flags == GA_PARENT)
        return window->parent;
    // A top-level window is its own root. If a parent can no longer be found, the last window
    // reached is the answer.
    while (window->parent != nullptr)
    {
        const Window* parent = FindWindowLocked(k, window->parent);
        if (parent == nullptr)
            break;
        window = parent;
    }
    return window->hwnd;
}

HWND SetParent(HWND hwnd, HWND newParent) noexcept
{
    try
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        Window* window = FindWindowLocked(k, hwnd);
        // The new parent must not be the window itself or lie below it. Putting A under its own
        // child B would close a ring, and the loops that walk up the parents would never end.
        if (window == nullptr || (newParent != nullptr && FindWindowLocked(k, newParent) == nullptr) ||
            (newParent != nullptr && IsSelfOrAncestorLocked(k, hwnd, newParent)))
            return nullptr;
        HWND previous = window->parent;
        // Must come before the new parent is stored, as UnlinkLocked finds the old list through
        // that field.
        UnlinkLocked(k, *window);
        window->parent = newParent;
        // The top of the new siblings.
        std::vector<HWND>& list = newParent != nullptr ? FindWindowLocked(k, newParent)->children : k.topLevel;
        list.insert(list.begin(), hwnd);
        // Our windows have no desktop window: a former top-level window answers itself.
        return previous != nullptr ? previous : hwnd;
    }
    catch (...)
    {
        return nullptr;
    }
}

BOOL IsChild(HWND parent, HWND child) noexcept
{
    if (parent == nullptr || child == nullptr || parent == child)
        return FALSE;
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    const Window* window = FindWindowLocked(k, child);
    if (window == nullptr)
        return FALSE;
    // Starts at the parent, so a window is not its own child, while grandchildren and deeper
    // levels count.
    return IsSelfOrAncestorLocked(k, parent, window->parent) ? TRUE : FALSE;
}

HWND GetWindow(HWND hwnd, UINT command) noexcept
{
    try
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        const Window* window = FindWindowLocked(k, hwnd);
        if (window == nullptr)
            return nullptr;
        // Handled before the siblings are fetched, since it concerns the window's own children and
        // not its neighbours.
        if (command == GW_CHILD)
        {
            const std::vector<HWND> children = ChildrenLocked(k, hwnd);
            return children.empty() ? nullptr : children.front();
        }
        if (command == GW_OWNER)
            return nullptr;
        // For a top-level window the parent is null, and the siblings are the other top-level
        // windows.
        const std::vector<HWND> siblings = ChildrenLocked(k, window->parent);
        const auto at = std::find(siblings.begin(), siblings.end(), hwnd);
        if (at == siblings.end())
            return nullptr;
        switch (command)
        {
        case GW_HWNDFIRST:
            return siblings.front();
        case GW_HWNDLAST:
            return siblings.back();
        case GW_HWNDNEXT:
            // The list runs from top to bottom, so the next window is the one below, and the last
            // has none.
            return at + 1 == siblings.end() ? nullptr : *(at + 1);
        case GW_HWNDPREV:
            return at == siblings.begin() ? nullptr : *(at - 1);
        default:
            return nullptr;
        }
    }
    catch (...)
    {
        return nullptr;
    }
}

// With null it answers the topmost of all top-level windows. Visibility plays no part.
HWND GetTopWindow(HWND hwnd) noexcept
{
    try
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        const std::vector<HWND> children = ChildrenLocked(k, hwnd);
        return children.empty() ? nullptr : children.front();
    }
    catch (...)
    {
        return nullptr;
    }
}

namespace
{

// Each window is followed by its whole subtree before its next sibling: A with children A1 and A2,
// then B, gives A, A1, A2, B. With a null parent this covers every level of all top-level windows.
void CollectDescendantsLocked(Kernel& k, HWND parent, std::vector<HWND>& out) KR70_REQUIRES(k.mutex)
{
    for (HWND child : ChildrenLocked(k, parent))
    {
        out.push_back(child);
        CollectDescendantsLocked(k, child, out);
    }
}

} // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam)
{
    if (proc == nullptr)
        return FALSE;
    // The handles are collected first and the callback runs without the lock, so it may create,
    // move or destroy windows. Windows created meanwhile are not visited.
    std::vector<HWND> all;
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        if (parent != nullptr && FindWindowLocked(k, parent) == nullptr)
            return FALSE;
        CollectDescendantsLocked(k, parent, all);
    }
    for (HWND hwnd : all)
    {
        // Asked again for each handle, because an earlier callback may have destroyed the window.
        // A callback that returns FALSE ends the loop, but the result is still TRUE.
        if (IsWindow(hwnd) && !proc(hwnd, lParam))
            break;
    }
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) noexcept
{
    try
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        // Without this check a null dialog would search the top-level windows, because
        // ChildrenLocked takes null to mean those.
        if (FindWindowLocked(k, dialog) == nullptr)
            return nullptr;
        // Only direct children are searched. If several share an id, the topmost in z-order wins.
        for (HWND child : ChildrenLocked(k, dialog))
        {
            if (FindWindowLocked(k, child)->id == id)
                return child;
        }
        return nullptr;
    }
    catch (...)
    {
        return nullptr;
    }
}

// 0 stands for an unknown window as well as for a window whose id is 0.
int GetDlgCtrlID(HWND hwnd) noexcept
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    const Window* window = FindWindowLocked(k, hwnd);
    return window != nullptr ? static_cast<int>(window->id) : 0;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int size) noexcept
{
    if (buffer == nullptr || size <= 0)
        return 0;
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    const Window* window = FindWindowLocked(k, hwnd);
    const WindowClass* windowClass = window != nullptr ? ClassLocked(k, *window) : nullptr;
    if (windowClass == nullptr)
    {
        // The buffer is terminated on failure too, so a caller that ignores the result reads an
        // empty string.
        buffer[0] = 0;
        return 0;
    }
    // `size` includes the terminating zero. With size 5 the name "Button" is cut to "Butt" and the
    // answer is 4.
    const std::size_t count = std::min<std::size_t>(windowClass->name.size(), static_cast<std::size_t>(size - 1));
    std::copy_n(windowClass->name.data(), count, buffer);
    buffer[count] = 0;
    return static_cast<int>(count);
}

namespace
{

// Compares a counted string with a zero-terminated one without measuring the second. Case folding
// covers the letters A to Z only; other letters must match exactly.
bool SameText(const std::u16string& a, LPCWSTR b, bool foldCase)
{
    std::size_t i = 0;
    for (; i < a.size(); ++i)
    {
        char16_t x = a[i];
        char16_t y = b[i];
        // Stops at the end of `b`, so nothing behind its terminator is read when `a` is longer.
        if (y == 0)
            return false;
        if (foldCase)
        {
            x = (x >= u'A' && x <= u'Z') ? static_cast<char16_t>(x + 32) : x;
            y = (y >= u'A' && y <= u'Z') ? static_cast<char16_t>(y + 32) : y;
        }
        if (x != y)
            return false;
    }
    // All of `a` has matched, but `b` may go on: "OK" against "OKAY" is not equal.
    return b[i] == 0;
}

} // namespace

HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) noexcept
{
    try
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        const std::vector<HWND> children = ChildrenLocked(k, parent);
        auto it = children.begin();
        // The search continues behind the given child, so passing the last result again walks
        // through all matches. A handle that is not among these children finds nothing.
        if (childAfter != nullptr)
        {
            it = std::find(children.begin(), children.end(), childAfter);
            if (it == children.end())
                return nullptr;
            ++it;
        }
        for (; it != children.end(); ++it)
        {
            const Window* window = FindWindowLocked(k, *it);
            // Message-only windows are left out, even if class and text would match.
            if (window->messageOnly)
                continue;
            if (className != nullptr && !WindowOfClassLocked(k, *window, className))
                continue;
            // Compares the stored text, case included, and sends no WM_GETTEXT, since the lock is
            // held. A null class or window name matches everything.
            if (windowName != nullptr && !SameText(window->text, windowName, false))
                continue;
            return *it;
        }
        return nullptr;
    }
    catch (...)
    {
        return nullptr;
    }
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text)
{
    if (!IsWindow(hwnd))
        return FALSE;
    // The text goes through the window's procedure and is not stored here, so a control can react
    // to it or keep it in its own form.
    return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    // Set beforehand, because a procedure that does not answer WM_GETTEXT leaves the buffer alone.
    buffer[0] = 0;
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd)
{
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text)
{
    HWND item = GetDlgItem(dialog, id);
    return item != nullptr ? SetWindowTextW(item, text) : FALSE;
}

// A missing item leaves an empty string in the buffer, so the caller does not read old contents.
// An existing one behaves as in GetWindowTextW.
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size)
{
    HWND item = GetDlgItem(dialog, id);
    if (item == nullptr)
    {
        if (buffer != nullptr && size > 0)
            buffer[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextW(item, buffer, size));
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND item = GetDlgItem(dialog, id);
    return item != nullptr ? SendMessageW(item, message, wParam, lParam) : 0;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* windowClass) noexcept
{
    // Comes first so that system classes are found even if nothing has been registered or created
    // yet.
    EnsureSystemClasses();
    if (windowClass == nullptr)
        return FALSE;
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    const WindowClass* found = FindClassByNameLocked(k, className);
    if (found == nullptr)
        return FALSE;
    // The caller's cbSize is kept across the clearing. Fields that are not filled in below, such
    // as the icons and the menu name, come back as zero.
    const UINT size = windowClass->cbSize;
    *windowClass = WNDCLASSEXW{};
    windowClass->cbSize = size;
    windowClass->style = found->style;
    windowClass->lpfnWndProc = found->proc;
    windowClass->cbWndExtra = found->wndExtra;
    windowClass->hInstance = found->instance;
    windowClass->hCursor = found->cursor;
    windowClass->hbrBackground = found->background;
    windowClass->lpszClassName = found->name.c_str(); // the class name stays while the class is registered
    return TRUE;
}

// 0 is the answer for an unknown window, a missing class and an unsupported index, but also for a
// value that really is 0, such as a class without a background brush.
ULONG_PTR GetClassLongPtrW(HWND hwnd, int index) noexcept
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    const Window* window = FindWindowLocked(k, hwnd);
    const WindowClass* windowClass = window != nullptr ? ClassLocked(k, *window) : nullptr;
    if (windowClass == nullptr)
        return 0;
    switch (index)
    {
    case GCL_STYLE:
        return windowClass->style;
    case GCLP_WNDPROC:
        return reinterpret_cast<ULONG_PTR>(windowClass->proc);
    case GCLP_HBRBACKGROUND:
        return reinterpret_cast<ULONG_PTR>(windowClass->background);
    default:
        return 0;
    }
}

BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) noexcept
{
    // Names given as atoms are refused, because an atom is a small number and not a pointer to
    // text that could be compared.
    if (name == nullptr || IS_INTRESOURCE(name))
        return FALSE;
    try
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        Window* window = FindWindowLocked(k, hwnd);
        if (window == nullptr)
            return FALSE;
        // An existing entry gets the new value, so there is at most one per name. RemovePropW
        // relies on this when it stops at the first match.
        for (auto& [key, value] : window->properties)
        {
            if (key == name)
            {
                value = data;
                return TRUE;
            }
        }
        window->properties.emplace_back(name, data);
        return TRUE;
    }
    catch (...)
    {
        return FALSE;
    }
}

// Null means either that there is no such property or that null was stored under the name.
HANDLE GetPropW(HWND hwnd, LPCWSTR name) noexcept
{
    if (name == nullptr || IS_INTRESOURCE(name))
        return nullptr;
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    const Window* window = FindWindowLocked(k, hwnd);
    if (window == nullptr)
        return nullptr;
    for (const auto& [key, value] : window->properties)
    {
        if (key == name)
            return value;
    }
    return nullptr;
}

HANDLE RemovePropW(HWND hwnd, LPCWSTR name) noexcept
{
    if (name == nullptr || IS_INTRESOURCE(name))
        return nullptr;
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    Window* window = FindWindowLocked(k, hwnd);
    if (window == nullptr)
        return nullptr;
    for (auto it = window->properties.begin(); it != window->properties.end(); ++it)
    {
        if (it->first == name)
        {
            // Read before the entry is erased, which would invalidate the iterator. The handle
            // goes back to the caller and is not closed here.
            HANDLE value = it->second;
            window->properties.erase(it);
            return value;
        }
    }
    return nullptr;
}
