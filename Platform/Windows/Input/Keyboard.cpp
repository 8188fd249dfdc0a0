// Key state, message position, the cursor and TranslateMessage.
#include "Platform/Windows/WindowSystem.h"

namespace
{

using namespace kr70::windows;

// Key state follows the messages a thread has removed from its queue, not the hardware, so it
// matches the input being handled.
void TrackKeysLocked(UiThreadState& ui, const MSG& msg)
{
    const auto set = [&](int key, bool down) { ui.keys[static_cast<std::size_t>(key)] = down ? 0x80 : 0; };
    switch (msg.message)
    {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // wParam serves as the index into the key table, so larger values are ignored.
        if (msg.wParam < 256)
            set(static_cast<int>(msg.wParam), true);
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (msg.wParam < 256)
            set(static_cast<int>(msg.wParam), false);
        break;
    case WM_LBUTTONDOWN:
    // The second press of a double click arrives as this message in place of a button-down, so it
    // counts as a press too.
    case WM_LBUTTONDBLCLK:
        set(VK_LBUTTON, true);
        break;
    case WM_LBUTTONUP:
        set(VK_LBUTTON, false);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        set(VK_RBUTTON, true);
        break;
    case WM_RBUTTONUP:
        set(VK_RBUTTON, false);
        break;
    default:
        break;
    }
}

bool Down(const UiThreadState& ui, int key)
{
    return (ui.keys[static_cast<std::size_t>(key)] & 0x80) != 0;
}

} // namespace

namespace kr70::windows
{

void RunGetMessageHooks(MSG* msg, bool removed); // Hooks.cpp

// Updates the thread's input state first and then runs the hooks, so a hook already sees the key,
// position and time of this message.
void OnMessageTaken(MSG* msg, bool removed)
{
    // A message that was only peeked at stays in the queue and will come again, so it changes no
    // state, though hooks still run for it.
    if (removed)
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        UiThreadState& ui = UiLocked(CurrentThread());
        TrackKeysLocked(ui, *msg);
        ui.messagePos = msg->pt;
        ui.messageTime = static_cast<LONG>(msg->time);
    }
    RunGetMessageHooks(msg, removed);
}

} // namespace kr70::windows

SHORT GetKeyState(int virtualKey) noexcept
{
    if (virtualKey < 0 || virtualKey > 255)
        return 0;
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    UiThreadState& ui = UiLocked(CurrentThread());
    // 0x8000 makes the SHORT negative, which is what the `< 0` test in IsDialogMessageW relies on.
    // The low toggle bit is not reported.
    return Down(ui, virtualKey) ? static_cast<SHORT>(0x8000) : 0;
}

DWORD GetMessagePos() noexcept
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    UiThreadState& ui = UiLocked(CurrentThread());
    // x goes in the low word and y in the high word. Negative coordinates survive as 16-bit
    // values, -5 as 0xFFFB, so they must be read back as signed.
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(ui.messagePos.x), static_cast<WORD>(ui.messagePos.y)));
}

LONG GetMessageTime() noexcept
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    return UiLocked(CurrentThread()).messageTime;
}

BOOL GetCursorPos(LPPOINT point) noexcept
{
    if (point == nullptr)
        return FALSE;
    // The cursor position is shared by all threads, unlike the message position, which is kept per
    // thread.
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    *point = k.cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) noexcept
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    // Only the stored position changes; no mouse message is produced.
    k.cursor = POINT{x, y};
    return TRUE;
}

// Turns a key press into a WM_CHAR for the same window, using the tracked key state for Shift and
// Ctrl.
BOOL TranslateMessage(const MSG* msg) noexcept
{
    if (msg == nullptr || msg->message != WM_KEYDOWN || msg->hwnd == nullptr)
        return FALSE;
    try
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        ThreadState& me = CurrentThread();
        const UiThreadState& ui = UiLocked(me);
        const WPARAM key = msg->wParam;
        char16_t ch = 0;
        // VK_PACKET carries its character in lParam above the low 32 bits; those bits are masked
        // off again in the posted message.
        if (key == static_cast<WPARAM>(VK_PACKET))
            ch = static_cast<char16_t>((static_cast<std::uint64_t>(msg->lParam) >> 32) & 0xFFFF);
        else if (key >= 'A' && key <= 'Z')
        {
            // Ctrl gives control characters: C is 67 - 65 + 1 = 3. Without Ctrl or Shift the
            // letter becomes lower case: 67 - 65 + 97 = 99, 'c'.
            if (Down(ui, VK_CONTROL))
                ch = static_cast<char16_t>(key - 'A' + 1);
            else
                ch = static_cast<char16_t>(Down(ui, VK_SHIFT) ? key : key - 'A' + 'a');
        }
        else if (key >= '0' && key <= '9' && !Down(ui, VK_CONTROL))
            ch = static_cast<char16_t>(key);
        else if (key == static_cast<WPARAM>(VK_SPACE))
            ch = u' ';
        else if (key == static_cast<WPARAM>(VK_RETURN))
            ch = u'\r';
        else if (key == static_cast<WPARAM>(VK_TAB))
            ch = u'\t';
        else if (key == static_cast<WPARAM>(VK_BACK))
            ch = 8;
        else if (key == static_cast<WPARAM>(VK_ESCAPE))
            ch = 27;
        // Keys without a character, such as the arrows, post nothing.
        if (ch == 0)
            return FALSE;
        // Taken next, before the input that followed the key.
        me.posted.push_front(MSG{msg->hwnd, WM_CHAR, static_cast<WPARAM>(ch), msg->lParam & 0xFFFFFFFF, msg->time,
                                 msg->pt});
        Wake(me);
        return TRUE;
    }
    catch (...)
    {
        return FALSE;
    }
}
