// The default window procedure.
#include "Platform/Windows/WindowSystem.h"

#include <algorithm>
#include <cstring>

namespace
{

using namespace kr70::windows;

// A null text clears the title. The new string is built before it is assigned, so a failed
// allocation leaves the old text in place.
LRESULT SetText(HWND hwnd, LPCWSTR text)
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    Window* window = FindWindowLocked(k, hwnd);
    if (window == nullptr)
        return FALSE;
    try
    {
        window->text = text != nullptr ? std::u16string(text) : std::u16string();
    }
    catch (...)
    {
        return FALSE;
    }
    return TRUE;
}

LRESULT GetText(HWND hwnd, WPARAM size, LPWSTR buffer)
{
    // Refusing a size of 0 also keeps size - 1 below from wrapping round to a huge number.
    if (buffer == nullptr || size == 0)
        return 0;
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    const Window* window = FindWindowLocked(k, hwnd);
    if (window == nullptr)
    {
        buffer[0] = 0;
        return 0;
    }
    // `size` counts the ending zero: with size 4 the text "Hello" is stored as "Hel" and 3 is
    // returned.
    const std::size_t count = std::min<std::size_t>(window->text.size(), size - 1);
    std::copy_n(window->text.data(), count, buffer);
    buffer[count] = 0;
    return static_cast<LRESULT>(count);
}

LRESULT TextLength(HWND hwnd)
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    const Window* window = FindWindowLocked(k, hwnd);
    return window != nullptr ? static_cast<LRESULT>(window->text.size()) : 0;
}

// Both conditions must hold, so a caller may send to GetParent without testing it for null again.
bool IsChildWindow(HWND hwnd)
{
    return (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) != 0 && GetParent(hwnd) != nullptr;
}

void SendHelp(HWND hwnd)
{
    HELPINFO info{};
    info.cbSize = sizeof(info);
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = GetDlgCtrlID(hwnd);
    info.hItemHandle = hwnd;
    info.dwContextId = GetWindowContextHelpId(hwnd);
    GetCursorPos(&info.MousePos);
    // `info` lives in this stack frame, which is enough because SendMessageW returns only after
    // the message was handled. If the window leaves WM_HELP to DefWindowProcW, it climbs from
    // parent to parent with the same HELPINFO.
    SendMessageW(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

// Background, client area and children are sent in this order, so the children are drawn on top.
// Each child gets the same options and so prints its own children in turn.
void Print(HWND hwnd, WPARAM hdc, LPARAM options)
{
    if ((options & PRF_CHECKVISIBLE) != 0 && !IsWindowVisible(hwnd))
        return;
    if ((options & PRF_ERASEBKGND) != 0)
        SendMessageW(hwnd, WM_ERASEBKGND, hdc, 0);
    if ((options & PRF_CLIENT) != 0)
        SendMessageW(hwnd, WM_PRINTCLIENT, hdc, options);
    if ((options & PRF_CHILDREN) != 0)
    {
        for (HWND child = GetWindow(hwnd, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        {
            // Tests the child's own style only, so children of a hidden parent are printed too
            // when PRF_CHECKVISIBLE is not set.
            if ((GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE) != 0)
                SendMessageW(child, WM_PRINT, hdc, options);
        }
    }
}

} // namespace

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_NCCREATE:
        // A zero result would refuse the creation of the window.
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SETTEXT:
        return SetText(hwnd, reinterpret_cast<LPCWSTR>(lParam));
    case WM_GETTEXT:
        return GetText(hwnd, wParam, reinterpret_cast<LPWSTR>(lParam));
    case WM_GETTEXTLENGTH:
        return TextLength(hwnd);
    case WM_WINDOWPOSCHANGED: {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (pos == nullptr)
            return 0;
        constexpr UINT noClientSize = 0x0800;
        constexpr UINT noClientMove = 0x1000;
        if ((pos->flags & noClientMove) == 0)
        {
            // The client origin goes to screen coordinates and, for a window with a parent, back
            // into the parent's client coordinates, which is what WM_MOVE carries.
            POINT origin{0, 0};
            ClientToScreen(hwnd, &origin);
            HWND parent = GetParent(hwnd);
            if (parent != nullptr)
                ScreenToClient(parent, &origin);
            SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
        }
        if ((pos->flags & noClientSize) == 0)
        {
            RECT client{};
            GetClientRect(hwnd, &client);
            // The client rectangle starts at 0,0, so right and bottom are its width and height.
            SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
        }
        return 0;
    }
    case WM_PAINT: {
        // The pair marks the window as painted. Without it the update region would remain and
        // WM_PAINT would keep coming.
        PAINTSTRUCT paint{};
        BeginPaint(hwnd, &paint);
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        // Only reports whether the class has a background brush; nothing is drawn here.
        return GetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND) != 0 ? 1 : 0;
    case WM_PRINT:
        Print(hwnd, wParam, lParam);
        return 0;
    case WM_KEYDOWN:
        if (wParam == static_cast<WPARAM>(VK_F1))
            SendHelp(hwnd);
        return 0;
    case WM_HELP:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        // The parent may leave the message to this procedure as well, so it climbs until a window
        // handles it or has no parent.
        if (IsChildWindow(hwnd))
            return SendMessageW(GetParent(hwnd), message, wParam, lParam);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        if (IsChildWindow(hwnd) && (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_TABSTOP) != 0)
            SetFocus(hwnd);
        return 0;
    default:
        return 0;
    }
}
