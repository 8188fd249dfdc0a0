#include "Framework/Threading/MessagePump.h"

#include "Platform/Clock.h"

namespace Threading
{
namespace
{

constexpr UINT kFirstKeyboardMessage = 0x0100; // WM_KEYDOWN
constexpr UINT kLastKeyboardMessage = 0x0108;
constexpr UINT kFirstMouseMessage = 0x0200; // WM_MOUSEMOVE
constexpr UINT kLastMouseMessage = 0x020D;  // WM_XBUTTONDBLCLK
constexpr DWORD kAllInput = 0xFF;           // QS_KEY ... QS_HOTKEY

bool IsUserInput(UINT message)
{
    return (message >= kFirstKeyboardMessage && message <= kLastKeyboardMessage) ||
           (message >= kFirstMouseMessage && message <= kLastMouseMessage);
}

// A WM_QUIT taken out of the queue while pumping, to be posted again once the
// pumping caller returns to its own loop.
struct PendingQuit
{
    bool seen = false;
    WPARAM exitCode = 0;

    void RepostIfSeen()
    {
        if (seen)
            PostQuitMessage(static_cast<int>(exitCode));
        seen = false;
    }
};

void PumpAll(PendingQuit& quit)
{
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        if (msg.message == WM_QUIT)
        {
            // Dispatching a quit would lose it; keep it for the outer loop.
            quit.seen = true;
            quit.exitCode = msg.wParam;
            continue;
        }
        if (IsUserInput(msg.message))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

} // namespace

int PumpMessages()
{
    PendingQuit quit;
    PumpAll(quit);
    quit.RepostIfSeen();
    return 0;
}

DWORD WaitWithMessagePump(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    PendingQuit quit;
    const DWORD start = GetTickCount();
    DWORD remaining = milliseconds;
    for (;;)
    {
        const DWORD result = MsgWaitForMultipleObjects(count, handles, waitAll, remaining, kAllInput);
        if (result != WAIT_OBJECT_0 + count)
        {
            quit.RepostIfSeen();
            return result;
        }
        PumpAll(quit);
        if (milliseconds == INFINITE)
            continue;
        const DWORD elapsed = GetTickCount() - start; // wraps like the tick count itself
        if (elapsed >= milliseconds)
        {
            quit.RepostIfSeen();
            return WAIT_TIMEOUT;
        }
        remaining = milliseconds - elapsed;
    }
}

DWORD WaitWithMessageLoop(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    return WaitWithMessagePump(count, handles, waitAll, milliseconds);
}

bool WaitForObjectWithMessageLoop(const HANDLE* pHandle, DWORD milliseconds)
{
    return WaitWithMessagePump(1, pHandle, FALSE, milliseconds) == WAIT_OBJECT_0;
}

} // namespace Threading
