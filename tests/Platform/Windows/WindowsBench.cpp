// The window system's costs beside one frame of a 60 Hz display (16.7 ms):
// a dialog of 45 child controls created, laid out, dumped and destroyed, and
// a message round trip (SendMessage; PostMessage with its dispatch).
#include "Platform/WinInspect.h"
#include "Platform/WinUser.h"

#include <benchmark/benchmark.h>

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

} // namespace
