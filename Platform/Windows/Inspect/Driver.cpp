// The user-input driver: input posted to the calling thread's queue as a
// person's would arrive, and pumping until idle.
#include "Platform/Windows/WindowSystem.h"

#include "Platform/Clock.h"

namespace
{

using namespace kr70::windows;

// Turns scripted mouse and keyboard actions into messages in the calling thread's queue. Mouse
// calls first pick a receiving window through MouseTarget, then post through PostMouse; key calls
// go through PostKey to whichever window has the focus. The Kr70 functions build moves, clicks,
// key presses and typed text from these two, and TRUE means posted, not handled. Nothing reaches a
// window procedure until the queue is pumped, for which Kr70PumpUntilIdle is provided;
// Kr70AdvanceClock pumps by itself.
bool Refuse(const char* why)
{
    Kr70WindowLog(std::string("input refused: ") + why);
    return false;
}

// The window that receives mouse input aimed at `hwnd` (the capture wins), or null.
HWND MouseTarget(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return Refuse("no such window"), nullptr;
    if (GetWindowThreadProcessId(hwnd, nullptr) != CurrentThreadId())
        return Refuse("a window of another thread"), nullptr;
    // Capture is tested before visibility and enabling, so a capturing window gets the input even
    // when the aimed window is hidden or disabled.
    if (HWND capture = GetCapture())
        return capture;
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    const Window* window = FindWindowLocked(k, hwnd);
    if (window == nullptr)
        return nullptr;
    if (!VisibleLocked(k, *window))
        return Refuse("the window is hidden"), nullptr;
    if (!EnabledWithAncestorsLocked(k, *window))
        return Refuse("the window is disabled"), nullptr;
    return hwnd;
}

WPARAM KeyFlags()
{
    WPARAM flags = 0;
    // GetKeyState reports a held key in the sign bit, hence the test for a negative value.
    if (GetKeyState(VK_SHIFT) < 0)
        flags |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0)
        flags |= MK_CONTROL;
    return flags;
}

bool PostMouse(HWND target, HWND aimed, POINT client, UINT message, WPARAM buttons)
{
    // The point goes through screen coordinates because target and aimed window may differ. With
    // client origins at (100,50) for the aimed window and (90,40) for the target, client (5,5)
    // becomes screen (105,55) and then (15,15) for the target. The cursor is moved there too, so
    // that its position agrees with the message.
    POINT screen = client;
    ClientToScreen(aimed, &screen);
    SetCursorPos(screen.x, screen.y);
    POINT local = screen;
    ScreenToClient(target, &local);
    return PostMessageW(target, message, buttons | KeyFlags(), MAKELPARAM(local.x, local.y)) != FALSE;
}

POINT Centre(HWND hwnd)
{
    // A client rectangle starts at (0,0), so right and bottom are its width and height: 200 by 31
    // gives (100,15).
    RECT client{};
    GetClientRect(hwnd, &client);
    return POINT{client.right / 2, client.bottom / 2};
}

UINT DownMessage(Kr70MouseButton button)
{
    return button == Kr70MouseButton::Left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
}
UINT UpMessage(Kr70MouseButton button)
{
    return button == Kr70MouseButton::Left ? WM_LBUTTONUP : WM_RBUTTONUP;
}
UINT DoubleMessage(Kr70MouseButton button)
{
    return button == Kr70MouseButton::Left ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
}
WPARAM ButtonFlag(Kr70MouseButton button)
{
    return button == Kr70MouseButton::Left ? MK_LBUTTON : MK_RBUTTON;
}

bool PostKey(UINT message, int virtualKey, LPARAM extra = 0)
{
    HWND focus = GetFocus();
    if (focus == nullptr)
        return Refuse("no window has the focus");
    // The low bits hold a repeat count of 1. A key-up also sets bit 30 (was down) and bit 31
    // (being released), which makes 0xC0000001.
    const LPARAM flags = message == WM_KEYUP ? (static_cast<LPARAM>(1) << 30) | (static_cast<LPARAM>(1) << 31) : 0;
    return PostMessageW(focus, message, static_cast<WPARAM>(virtualKey), 1 | flags | extra) != FALSE;
}

} // namespace

BOOL Kr70MouseMove(HWND hwnd, POINT client)
{
    HWND target = MouseTarget(hwnd);
    return target != nullptr && PostMouse(target, hwnd, client, WM_MOUSEMOVE, 0) ? TRUE : FALSE;
}

BOOL Kr70MouseDown(HWND hwnd, POINT client, Kr70MouseButton button)
{
    HWND target = MouseTarget(hwnd);
    return target != nullptr && PostMouse(target, hwnd, client, DownMessage(button), ButtonFlag(button)) ? TRUE
                                                                                                          : FALSE;
}

// The target is chosen at posting time. A capture taken by the button-down handler counts here
// only if the queue was pumped after Kr70MouseDown.
BOOL Kr70MouseUp(HWND hwnd, POINT client, Kr70MouseButton button)
{
    HWND target = MouseTarget(hwnd);
    return target != nullptr && PostMouse(target, hwnd, client, UpMessage(button), 0) ? TRUE : FALSE;
}

BOOL Kr70ClickAt(HWND hwnd, POINT client, Kr70MouseButton button)
{
    HWND target = MouseTarget(hwnd);
    if (target == nullptr)
        return FALSE;
    // All three messages go to the one target found above, and the first failed post ends the
    // sequence.
    return PostMouse(target, hwnd, client, WM_MOUSEMOVE, 0) &&
                   PostMouse(target, hwnd, client, DownMessage(button), ButtonFlag(button)) &&
                   PostMouse(target, hwnd, client, UpMessage(button), 0)
               ? TRUE
               : FALSE;
}

BOOL Kr70Click(HWND hwnd, Kr70MouseButton button)
{
    return Kr70ClickAt(hwnd, Centre(hwnd), button);
}

BOOL Kr70DoubleClickAt(HWND hwnd, POINT client, Kr70MouseButton button)
{
    HWND target = MouseTarget(hwnd);
    if (target == nullptr)
        return FALSE;
    // The second press is posted as the double-click message itself, so the result does not depend
    // on the time between clicks.
    return PostMouse(target, hwnd, client, WM_MOUSEMOVE, 0) &&
                   PostMouse(target, hwnd, client, DownMessage(button), ButtonFlag(button)) &&
                   PostMouse(target, hwnd, client, UpMessage(button), 0) &&
                   PostMouse(target, hwnd, client, DoubleMessage(button), ButtonFlag(button)) &&
                   PostMouse(target, hwnd, client, UpMessage(button), 0)
               ? TRUE
               : FALSE;
}

BOOL Kr70DoubleClick(HWND hwnd, Kr70MouseButton button)
{
    return Kr70DoubleClickAt(hwnd, Centre(hwnd), button);
}

BOOL Kr70KeyDown(int virtualKey)
{
    return PostKey(WM_KEYDOWN, virtualKey) ? TRUE : FALSE;
}

BOOL Kr70KeyUp(int virtualKey)
{
    return PostKey(WM_KEYUP, virtualKey) ? TRUE : FALSE;
}

// Modifiers are nested around the key: Ctrl down, Shift down, key down and up, Shift up, Ctrl up.
BOOL Kr70PressKey(int virtualKey, bool shift, bool ctrl)
{
    bool ok = true;
    if (ctrl)
        ok = ok && PostKey(WM_KEYDOWN, VK_CONTROL);
    if (shift)
        ok = ok && PostKey(WM_KEYDOWN, VK_SHIFT);
    ok = ok && PostKey(WM_KEYDOWN, virtualKey) && PostKey(WM_KEYUP, virtualKey);
    // PostKey stands before ok so that the release is attempted even after an earlier failure; the
    // other order would skip it and could leave the modifier down.
    if (shift)
        ok = PostKey(WM_KEYUP, VK_SHIFT) && ok;
    if (ctrl)
        ok = PostKey(WM_KEYUP, VK_CONTROL) && ok;
    return ok ? TRUE : FALSE;
}

BOOL Kr70Tab(bool shift)
{
    return Kr70PressKey(VK_TAB, shift, false);
}

// Stops at the first character that cannot be posted; those before it stay in the queue. Empty
// text succeeds.
BOOL Kr70TypeText(const std::u16string& text)
{
    for (char16_t ch : text)
    {
        bool ok = true;
        // Virtual-key codes of letters equal the capital's ASCII code, so 'c' becomes 2 + 'A' =
        // 'C', sent without Shift.
        if (ch >= u'a' && ch <= u'z')
            ok = Kr70PressKey(ch - u'a' + 'A');
        else if (ch >= u'A' && ch <= u'Z')
            ok = Kr70PressKey(ch, true);
        else if (ch >= u'0' && ch <= u'9')
            ok = Kr70PressKey(ch);
        else if (ch == u' ')
            ok = Kr70PressKey(VK_SPACE);
        else if (ch == u'\r' || ch == u'\n')
            ok = Kr70PressKey(VK_RETURN);
        else if (ch == u'\t')
            ok = Kr70PressKey(VK_TAB);
        else if (ch == u'\b')
            ok = Kr70PressKey(VK_BACK);
        else
        {
            // The character travels above the 32 flag bits that PostKey fills in: U+00E9 becomes
            // 0xE900000000. This needs a 64-bit LPARAM. A surrogate pair goes out as two packets.
            const LPARAM packed = static_cast<LPARAM>(static_cast<std::uint64_t>(ch) << 32);
            ok = PostKey(WM_KEYDOWN, VK_PACKET, packed) && PostKey(WM_KEYUP, VK_PACKET, packed);
        }
        if (!ok)
            return FALSE;
    }
    return TRUE;
}

// Returns the number of messages dispatched; a WM_QUIT is put back and not counted.
std::size_t Kr70PumpUntilIdle(std::size_t limit)
{
    std::size_t count = 0;
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        if (msg.message == WM_QUIT)
        {
            PostQuitMessage(static_cast<int>(msg.wParam)); // for the loop that owns the thread
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        // The limit ends a pump that would never run dry, such as one facing a window that never
        // validates its WM_PAINT. The test follows the dispatch, so a limit of 0 still lets one
        // message through.
        if (++count >= limit)
        {
            Kr70WindowLog("pumping stopped after " + std::to_string(limit) + " messages");
            break;
        }
    }
    return count;
}

BOOL Kr70AdvanceClock(DWORD milliseconds)
{
    // Time can be moved only when the manual clock is installed; with another clock nothing is
    // changed or pumped.
    auto* clock = dynamic_cast<Kr70ManualClock*>(&Kr70GetClock());
    if (clock == nullptr)
        return FALSE;
    clock->Advance(milliseconds);
    Kr70PumpUntilIdle();
    return TRUE;
}
