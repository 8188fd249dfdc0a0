// The cost of one drawing record as a window's draw log fills: a window that
// paints over and over (a label refreshed every second for a shift), with its
// log watched by a reader (cleared once, so that it keeps every record since,
// up to its cap) and unwatched (it keeps its last paint). The time per record
// must not grow with the number of paints: the rate ("records per second")
// stays the same from 1,000 to 100,000 paints.
#include "Platform/Messages.h"
#include "Platform/WinGdi.h"
#include "Platform/WinUser.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{

// Four records a paint: the background, a frame line and two texts.
LRESULT CALLBACK PaintingWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_PAINT)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client{0, 0, 120, 20};
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    MoveToEx(dc, 0, 19, nullptr);
    LineTo(dc, 120, 19);
    DrawTextW(dc, u"Pressure", -1, &client, DT_SINGLELINE | DT_LEFT);
    DrawTextW(dc, u"5.000 kPa", -1, &client, DT_SINGLELINE | DT_RIGHT);
    EndPaint(hwnd, &ps);
    return 0;
}
constexpr int kRecordsPerPaint = 4;

HWND CreatePaintingWindow()
{
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &PaintingWindow;
        wc.lpszClassName = u"Kr70BenchPaintingWindow";
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowExW(0, u"Kr70BenchPaintingWindow", u"", WS_POPUP | WS_VISIBLE, 0, 0, 120, 20, nullptr,
                           nullptr, nullptr, nullptr);
}

enum class Reader
{
    Watching,
    None,
};

void Paint(benchmark::State& state, Reader reader)
{
    const auto paints = state.range(0);
    for (auto _ : state)
    {
        state.PauseTiming();
        HWND window = CreatePaintingWindow();
        UpdateWindow(window);
        if (reader == Reader::Watching)
            Kr70ClearDrawLog(window);
        state.ResumeTiming();
        for (std::int64_t i = 0; i < paints; ++i)
        {
            InvalidateRect(window, nullptr, FALSE);
            UpdateWindow(window);
        }
        state.PauseTiming();
        benchmark::DoNotOptimize(Kr70GetDrawLog(window).size());
        DestroyWindow(window);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * paints * kRecordsPerPaint);
    state.counters["records"] = static_cast<double>(paints * kRecordsPerPaint);
}

void BM_PaintsWithTheLogWatched(benchmark::State& state)
{
    Paint(state, Reader::Watching);
}
BENCHMARK(BM_PaintsWithTheLogWatched)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PaintsWithTheLogUnwatched(benchmark::State& state)
{
    Paint(state, Reader::None);
}
BENCHMARK(BM_PaintsWithTheLogUnwatched)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
