// The window system's costs beside one frame of a 60 Hz display (16.7 ms):
// a dialog of 45 child controls created, laid out, dumped and destroyed, and
// a message round trip (SendMessage; PostMessage with its dispatch), and the
// same PostMessage with its dispatch while other threads of the process hold
// many windows, as idle objects of a frame project do.
#include "Platform/Messages.h"
#include "Platform/OleAuto.h"
#include "Platform/Threads.h"
#include "Platform/WinInspect.h"
#include "Platform/WinUser.h"

#include <benchmark/benchmark.h>

#include <thread>

namespace
{

LRESULT CALLBACK Control(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP)
        return static_cast<LRESULT>(wParam + 1);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterControlClass()
{
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &Control;
        wc.lpszClassName = u"Kr70BenchControl";
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
}

DLGTEMPLATEW FortyFiveControls()
{
    DLGTEMPLATEW t;
    t.style = WS_POPUP | WS_VISIBLE;
    t.exStyle = WS_EX_CONTROLPARENT;
    t.cx = 443;
    t.cy = 320;
    for (int i = 0; i < 45; ++i)
    {
        DLGITEMTEMPLATEW item;
        item.className = u"Kr70BenchControl";
        item.text = u"Label " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
        item.id = static_cast<WORD>(1000 + i);
        item.style = WS_VISIBLE | WS_TABSTOP | ((i % 3 == 0) ? WS_GROUP : 0);
        item.x = static_cast<short>(4 + (i % 3) * 140);
        item.y = static_cast<short>(4 + (i / 3) * 20);
        item.cx = 130;
        item.cy = 14;
        t.items.push_back(item);
    }
    return t;
}

void BM_DialogOf45ControlsCreateLayOutDumpDestroy(benchmark::State& state)
{
    RegisterControlClass();
    const DLGTEMPLATEW t = FortyFiveControls();
    std::size_t dumped = 0;
    for (auto _ : state)
    {
        HWND dialog = CreateDialogIndirectParamW(nullptr, &t, nullptr, nullptr, 0);
        // Lay out: every control moved as a layout manager does after a resize.
        int i = 0;
        for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT), ++i)
            MoveWindow(c, 8 + (i % 3) * 215, 8 + (i / 3) * 34, 200, 22, TRUE);
        dumped += Kr70DumpWindowTree(dialog).size();
        DestroyWindow(dialog);
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    benchmark::DoNotOptimize(dumped);
}
BENCHMARK(BM_DialogOf45ControlsCreateLayOutDumpDestroy)->Unit(benchmark::kMicrosecond);

void BM_SendMessage(benchmark::State& state)
{
    RegisterControlClass();
    HWND hwnd = CreateWindowExW(0, u"Kr70BenchControl", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    LRESULT sum = 0;
    for (auto _ : state)
        sum += SendMessageW(hwnd, WM_APP, 1, 0);
    benchmark::DoNotOptimize(sum);
    DestroyWindow(hwnd);
}
BENCHMARK(BM_SendMessage);

void BM_PostMessageAndDispatch(benchmark::State& state)
{
    RegisterControlClass();
    HWND hwnd = CreateWindowExW(0, u"Kr70BenchControl", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    LRESULT sum = 0;
    MSG msg{};
    for (auto _ : state)
    {
        PostMessageW(hwnd, WM_APP, 1, 0);
        PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
        sum += DispatchMessageW(&msg);
    }
    benchmark::DoNotOptimize(sum);
    DestroyWindow(hwnd);
}
BENCHMARK(BM_PostMessageAndDispatch);

// A thread that owns `count` windows (half of them message-only, half hidden
// top-level windows with an invalid part, which it never paints) and sits in
// its message loop until it is stopped.
class IdleWindowThread
{
public:
    explicit IdleWindowThread(int count)
    {
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_thread = std::thread([this, count, ready] {
            m_id = GetCurrentThreadId();
            for (int i = 0; i < count; ++i)
            {
                const bool messageOnly = i % 2 == 0;
                HWND hwnd = CreateWindowExW(0, u"Kr70BenchControl", u"", 0, 0, 0, 10, 10,
                                            messageOnly ? HWND_MESSAGE : nullptr, nullptr, nullptr, nullptr);
                if (!messageOnly)
                    InvalidateRect(hwnd, nullptr, TRUE);
            }
            MSG msg{};
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
            SetEvent(ready);
            while (GetMessageW(&msg, nullptr, 0, 0) > 0)
                DispatchMessageW(&msg);
        });
        WaitForSingleObject(ready, INFINITE);
        CloseHandle(ready);
    }
    ~IdleWindowThread()
    {
        PostThreadMessageW(m_id, WM_QUIT, 0, 0);
        m_thread.join();
    }
    IdleWindowThread(const IdleWindowThread&) = delete;
    IdleWindowThread& operator=(const IdleWindowThread&) = delete;

private:
    std::thread m_thread;
    DWORD m_id = 0;
};

void BM_PostMessageAndDispatchAmongWindows(benchmark::State& state)
{
    RegisterControlClass();
    const IdleWindowThread others(static_cast<int>(state.range(0)));
    HWND hwnd = CreateWindowExW(0, u"Kr70BenchControl", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    LRESULT sum = 0;
    MSG msg{};
    for (auto _ : state)
    {
        // A pump loop as the message loops of the libraries run it: until the queue is empty.
        PostMessageW(hwnd, WM_APP, 1, 0);
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            sum += DispatchMessageW(&msg);
    }
    benchmark::DoNotOptimize(sum);
    state.counters["windows of other threads"] = static_cast<double>(state.range(0));
    DestroyWindow(hwnd);
}
BENCHMARK(BM_PostMessageAndDispatchAmongWindows)->Arg(0)->Arg(10000);

} // namespace
