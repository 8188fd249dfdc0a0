/*
 * Ties window handles to the models that handle their messages, through one table shared by the
 * process. BindControl enters a model, DispatchToControl looks it up for each message and runs its
 * Handle, and WM_NCDESTROY takes it out again. The table's mutex covers only the table access, not
 * the handler, so handlers may send messages and look up other controls. The rest are small text
 * and window helpers for the control classes.
 */
#include "Platform/Mutex.h"
#include "Platform/Windows/Controls/CommonControl.h"


#include <algorithm>
#include <map>
#include <mutex>

namespace kr70::controls
{
namespace
{

struct ControlTable
{
    Threading::CMutex mutex;
    std::map<HWND, std::shared_ptr<CommonControl>> controls KR70_GUARDED_BY(mutex);
};

ControlTable& TheControls()
{
    // Not deleted, so windows that go away while the process shuts down still find a valid table.
    static ControlTable* table = new ControlTable();
    return *table;
}

// Returns a shared reference, which keeps the model alive after the lock is gone, even if the
// window is unbound meanwhile.
std::shared_ptr<CommonControl> FindShared(HWND hwnd)
{
    ControlTable& table = TheControls();
    Threading::CMutexLock lock(table.mutex);
    const auto found = table.controls.find(hwnd);
    return found == table.controls.end() ? nullptr : found->second;
}

} // namespace

// Fills in the sender's handle and id; the caller sets the code and owns the structure, which the
// parent may write to before this returns. Without a parent the answer is 0.
LRESULT CommonControl::Notify(NMHDR& header) const
{
    header.hwndFrom = m_hwnd;
    header.idFrom = ControlIdOf(m_hwnd);
    HWND parent = ParentOf(m_hwnd);
    if (parent == nullptr)
        return 0;
    return ::SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

bool CommonControl::StillAlive() const
{
    // Compares the model, not just the handle, so a new window that got the same handle does not
    // count. The call itself needs a living object, which DispatchToControl ensures during a
    // message.
    return FindShared(m_hwnd).get() == this;
}

CommonControl* FindControl(HWND hwnd)
{
    // The shared reference ends here, so the pointer is good only while the window stays bound.
    return FindShared(hwnd).get();
}

void BindControl(HWND hwnd, std::unique_ptr<CommonControl> control)
{
    ControlTable& table = TheControls();
    Threading::CMutexLock lock(table.mutex);
    table.controls[hwnd] = std::shared_ptr<CommonControl>(std::move(control));
}

void UnbindControl(HWND hwnd)
{
    // Declared before the lock, so it is destroyed after the unlock. A model's destructor may run
    // other code, such as a COM object's Release, which must not meet a held mutex.
    std::shared_ptr<CommonControl> last;
    ControlTable& table = TheControls();
    Threading::CMutexLock lock(table.mutex);
    const auto found = table.controls.find(hwnd);
    if (found == table.controls.end())
        return;
    last = std::move(found->second);
    table.controls.erase(found);
}

LRESULT DispatchToControl(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Held for the whole message, so that a handler whose notification
    // destroys the window still runs on a live model until it returns.
    const std::shared_ptr<CommonControl> control = FindShared(hwnd);
    LRESULT result = 0;
    try
    {
        result = control != nullptr ? control->Handle(message, wParam, lParam)
                                    : ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
    catch (...)
    {
        result = 0; // never through the message loop
    }
    // The last message a window gets. The model is unbound after its handler, also when that
    // threw, and lives on through the local reference until the return.
    if (message == WM_NCDESTROY)
        UnbindControl(hwnd);
    return result;
}

std::u16string CopyText(LPCWSTR text)
{
    return text == nullptr ? std::u16string() : std::u16string(text);
}

int CopyToBuffer(const std::u16string& text, LPWSTR buffer, int capacity)
{
    if (buffer == nullptr || capacity <= 0)
        return 0;
    // One place is kept for the terminator: "Hello" with capacity 4 copies "Hel" and returns 3.
    const std::size_t length = std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity) - 1);
    std::copy_n(text.data(), length, buffer);
    buffer[length] = 0;
    return static_cast<int>(length);
}

std::u16string Quoted(const std::u16string& text)
{
    std::u16string out = u"\"";
    for (char16_t c : text)
    {
        // Quotes and backslashes get a backslash and a newline becomes two characters, so the
        // result stays on one line.
        if (c == u'"' || c == u'\\')
            out += u'\\';
        if (c == u'\n')
        {
            out += u"\\n";
            continue;
        }
        out += c;
    }
    out += u'"';
    return out;
}

std::u16string Number(long long value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// ---- Calls into the window core ----------------------------------------------------------------

HWND ParentOf(HWND hwnd)
{
    return ::GetParent(hwnd);
}

UINT_PTR ControlIdOf(HWND hwnd)
{
    return static_cast<UINT_PTR>(::GetWindowLongPtrW(hwnd, GWLP_ID));
}

int ClientWidthOf(HWND hwnd)
{
    RECT client{};
    return ::GetClientRect(hwnd, &client) ? client.right - client.left : 0;
}

void SetBarHeight(HWND hwnd, int height)
{
    HWND parent = ParentOf(hwnd);
    RECT own{};
    ::GetClientRect(hwnd, &own);
    // A bar spans its parent's client area; without a parent it keeps its own width.
    const int width = parent != nullptr ? ClientWidthOf(parent) : own.right;
    ::SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// SW_SHOWNA shows the window without activating it, so the active window does not change.
void ShowOwnWindow(HWND hwnd, bool show)
{
    ::ShowWindow(hwnd, show ? SW_SHOWNA : SW_HIDE);
}

} // namespace kr70::controls
