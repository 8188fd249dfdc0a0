// The window-tree dump and window queries (format in Platform/WinInspect.h).
#include "Platform/Windows/WindowSystem.h"

#include "Platform/CommCtrl.h"

#include "Platform/WideText.h"

namespace
{

using namespace kr70::windows;

// Renders windows as text and searches the window tree. For a dump, TakeSnapshot copies a window's
// state under the kernel lock, Line formats the copy after the lock is released, and DumpInto
// recurses into the children. Searches list descendants first and then test each with Matches.
// Dumps and descriptions cover only windows of the calling thread, while the small getters at the
// end accept a window of another thread as well.
std::string Quote(const std::u16string& text)
{
    std::string out = "\"";
    // Escaping works on UTF-8 bytes. The bytes of a multi-byte character are all 0x80 or above, so
    // they cannot be mistaken for a quote or backslash. Escaped line breaks keep a window's text
    // on its one line.
    for (char c : Utf8(text))
    {
        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

// A copy of what one output line needs, taken in one locked step so that formatting and describers
// can run without the kernel lock.
struct Snapshot
{
    // The control class the window is built on (a library's superclass of "Edit" is
    // "Edit"), or the class it is registered under when it is no control.
    std::u16string className;
    LONG_PTR id = 0;
    std::u16string text;
    RECT rect{};
    LONG_PTR style = 0;
    bool focus = false;
    // Used by Line to look up the describer registered for the window's class.
    ATOM atom = 0;
    ScrollBarState hScroll;
    ScrollBarState vScroll;
    std::vector<HWND> children;
};

// Fails, leaving the output untouched, when the window is gone or belongs to another thread.
bool TakeSnapshot(HWND hwnd, Snapshot& out)
{
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        ThreadState& me = CurrentThread();
        const Window* window = FindWindowLocked(k, hwnd);
        if (window == nullptr || window->owner.get() != &me)
            return false;
        const WindowClass* windowClass = ClassLocked(k, *window);
        out.className = windowClass != nullptr ? windowClass->name : u"?";
        out.id = window->id;
        out.text = window->text;
        out.rect = window->rect;
        out.style = window->style;
        out.atom = window->classAtom;
        out.hScroll = window->hScroll;
        out.vScroll = window->vScroll;
        // The ui state may be absent, in which case the thread has no focus to report.
        out.focus = me.ui && me.ui->focus == hwnd;
        out.children = ChildrenLocked(k, hwnd);
    }
    // Outside the kernel lock: the control table has a lock of its own.
    if (std::u16string kind = Kr70GetControlClassName(hwnd); !kind.empty())
        out.className = std::move(kind);
    return true;
}

std::string Line(HWND hwnd, const Snapshot& s, Kr70WindowDescription* description)
{
    // A control with id 12, text OK and rectangle (10,20,90,45) starts as: Button #12 "OK" 10,20
    // 80x25. State words follow in a fixed order.
    std::string line = Utf8(s.className) + " #" + std::to_string(s.id) + " " + Quote(s.text) + " " +
                       std::to_string(s.rect.left) + "," + std::to_string(s.rect.top) + " " +
                       std::to_string(s.rect.right - s.rect.left) + "x" + std::to_string(s.rect.bottom - s.rect.top);
    if ((s.style & WS_VISIBLE) == 0)
        line += " hidden";
    if ((s.style & WS_DISABLED) != 0)
        line += " disabled";
    if (s.focus)
        line += " focus";
    if (s.hScroll.shown)
        line += " hscroll=" + std::to_string(s.hScroll.pos) + "/" + std::to_string(s.hScroll.max);
    if (s.vScroll.shown)
        line += " vscroll=" + std::to_string(s.vScroll.pos) + "/" + std::to_string(s.vScroll.max);
    if (Kr70WindowDescriber describer = DescriberOf(s.atom))
    {
        // Callers that want only the line pass null; the describer then fills a local object,
        // whose words are still used and whose extra lines are dropped.
        Kr70WindowDescription local;
        Kr70WindowDescription& d = description != nullptr ? *description : local;
        try
        {
            // A describer is foreign code and may throw. The dump goes on, with whatever words
            // were added before the exception.
            describer(hwnd, d);
        }
        catch (...)
        {
            Kr70WindowLog("an exception left a window describer");
        }
        for (const std::string& word : d.words)
            line += " " + word;
    }
    return line;
}

// Writes a window, then its describer's extra lines, then its children, depth first. A child
// destroyed since its parent's snapshot is left out.
void DumpInto(HWND hwnd, int depth, std::string& out)
{
    Snapshot s;
    if (!TakeSnapshot(hwnd, s))
        return;
    Kr70WindowDescription description;
    // Two spaces for each level. Extra lines get two more, which puts them level with the window's
    // children.
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    out += indent + Line(hwnd, s, &description) + "\n";
    for (const std::string& extra : description.lines)
        out += indent + "  " + extra + "\n";
    for (HWND child : s.children)
        DumpInto(child, depth + 1, out);
}

// All conditions given must hold. The parent must be the direct one, and text is compared exactly,
// including case. A window destroyed since it was listed does not match.
bool Matches(HWND hwnd, const Kr70WindowQuery& query)
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    const Window* window = FindWindowLocked(k, hwnd);
    if (window == nullptr)
        return false;
    if (query.parent != nullptr && window->parent != query.parent)
        return false;
    if (!query.anyId && window->id != query.id)
        return false;
    if (!query.anyText && window->text != query.text)
        return false;
    if (!query.className.empty())
    {
        if (!WindowOfClassLocked(k, *window, query.className.c_str()))
            return false;
    }
    return true;
}

// Appends windows in depth-first order, each ahead of its own children and without the root
// itself. The lock covers only the copying of one child list and is released before recursing.
void Descendants(HWND root, std::vector<HWND>& out)
{
    std::vector<HWND> children;
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        children = ChildrenLocked(k, root);
        // A null root stands for the top-level windows, which are cut down to those of the calling
        // thread.
        if (root == nullptr)
        {
            ThreadState& me = CurrentThread();
            // The lookup is used without a null test; this relies on the handles having been
            // listed under the same lock.
            std::erase_if(children, [&](HWND h) KR70_REQUIRES(k.mutex) { return FindWindowLocked(k, h)->owner.get() != &me; });
        }
    }
    for (HWND child : children)
    {
        out.push_back(child);
        Descendants(child, out);
    }
}

} // namespace

std::string Kr70DumpWindowTree(HWND root)
{
    std::string out;
    try
    {
        if (!IsWindow(root))
            return out;
        if (GetWindowThreadProcessId(root, nullptr) != CurrentThreadId())
        {
            Kr70WindowLog("the window tree is dumped on the thread that owns it");
            return out;
        }
        // The text is built up in place, so if an exception ends the dump, the finished lines are
        // still returned.
        DumpInto(root, 0, out);
    }
    catch (...)
    {
        Kr70WindowLog("the window-tree dump failed");
    }
    return out;
}

// One line without indent, children or newline; empty when no snapshot can be taken.
std::string Kr70DescribeWindow(HWND hwnd)
{
    Snapshot s;
    if (!TakeSnapshot(hwnd, s))
        return {};
    return Line(hwnd, s, nullptr);
}

std::string Kr70DumpThreadWindows()
{
    // Handles are gathered first and dumped after the lock is released, since dumping takes the
    // lock itself and calls describers.
    std::vector<HWND> tops;
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        ThreadState& me = CurrentThread();
        for (HWND top : ChildrenLocked(k, nullptr))
        {
            if (FindWindowLocked(k, top)->owner.get() == &me)
                tops.push_back(top);
        }
    }
    std::string out;
    for (HWND top : tops)
        out += Kr70DumpWindowTree(top);
    return out;
}

std::vector<HWND> Kr70FindWindows(HWND root, const Kr70WindowQuery& query)
{
    std::vector<HWND> all;
    std::vector<HWND> found;
    try
    {
        Descendants(root, all);
        for (HWND hwnd : all)
        {
            if (Matches(hwnd, query))
                found.push_back(hwnd);
        }
    }
    catch (...)
    {
        // After a failure the result is empty rather than a partial list that looks complete.
        found.clear();
    }
    return found;
}

// With several matches, the first in depth-first order wins.
HWND Kr70FindWindow(HWND root, const Kr70WindowQuery& query)
{
    const std::vector<HWND> found = Kr70FindWindows(root, query);
    return found.empty() ? nullptr : found.front();
}

HWND Kr70FindWindowByClass(HWND root, LPCWSTR className)
{
    Kr70WindowQuery query;
    // A null name becomes the empty one, which Matches treats as no condition on the class.
    query.className = className != nullptr ? className : u"";
    return Kr70FindWindow(root, query);
}

HWND Kr70FindWindowById(HWND root, int id)
{
    Kr70WindowQuery query;
    query.anyId = false;
    query.id = id;
    return Kr70FindWindow(root, query);
}

HWND Kr70FindWindowByText(HWND root, LPCWSTR text)
{
    Kr70WindowQuery query;
    query.anyText = false;
    // Unlike the class name, an empty text is a real condition: it finds a window whose text is
    // empty.
    query.text = text != nullptr ? text : u"";
    return Kr70FindWindow(root, query);
}

// Gives the registered name, whereas the dump prefers the control class where there is one.
std::u16string Kr70GetClassName(HWND hwnd)
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    const Window* window = FindWindowLocked(k, hwnd);
    const WindowClass* windowClass = window != nullptr ? ClassLocked(k, *window) : nullptr;
    return windowClass != nullptr ? windowClass->name : std::u16string();
}

std::u16string Kr70GetWindowText(HWND hwnd)
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    const Window* window = FindWindowLocked(k, hwnd);
    return window != nullptr ? window->text : std::u16string();
}

// An unknown window gives an all-zero rectangle.
RECT Kr70GetWindowRectInParent(HWND hwnd) noexcept
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    const Window* window = FindWindowLocked(k, hwnd);
    return window != nullptr ? window->rect : RECT{0, 0, 0, 0};
}

// Reports the focus of the thread that owns the window, which need not be the caller's. A focus
// handle whose window no longer exists is given as null.
HWND Kr70GetThreadFocus(HWND hwnd) noexcept
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    const Window* window = FindWindowLocked(k, hwnd);
    if (window == nullptr || !window->owner->ui)
        return nullptr;
    HWND focus = window->owner->ui->focus;
    return FindWindowLocked(k, focus) != nullptr ? focus : nullptr;
}
