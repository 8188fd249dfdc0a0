// The picture of a window tree of 100 windows (tools/TestFrame/WindowSnapshot.h):
// statics, edits, check boxes and combo boxes in panels, and a tree view.
#include "tools/TestFrame/WindowSnapshot.h"

#include "Platform/CommCtrl.h"
#include "Platform/WinUser.h"

#include <benchmark/benchmark.h>

namespace
{

LRESULT CALLBACK PanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A null parent makes a top-level window; otherwise WS_CHILD is added, and the menu argument then
// carries the control id, widened to pointer size before the cast.
HWND Make(LPCWSTR className, LPCWSTR text, DWORD style, HWND parent, int id, int x, int y, int w, int h)
{
    return CreateWindowExW(0, className, text, style | (parent != nullptr ? WS_CHILD : 0), x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
}

// Only the rendering loop is timed. The tree is built before it and destroyed after it, on every
// call the benchmark library makes to settle the iteration count.
void BM_RenderHundredWindows(benchmark::State& state)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &PanelProc;
    wc.lpszClassName = u"Kr70SnapshotBenchPanel";
    RegisterClassExW(&wc);
    HWND root = Make(u"Kr70SnapshotBenchPanel", u"", WS_VISIBLE, nullptr, 0, 0, 0, 800, 1200);
    int windows = 1;
    HWND tree = Make(WC_TREEVIEWW, u"", WS_VISIBLE | TVS_HASBUTTONS, root, 1, 0, 0, 200, 1200);
    ++windows;
    for (int i = 0; i < 20; ++i)
    {
        TVINSERTSTRUCTW item{};
        item.hParent = TVI_ROOT;
        item.hInsertAfter = TVI_LAST;
        item.item.mask = TVIF_TEXT;
        item.item.pszText = const_cast<LPWSTR>(u"Parameter group");
        SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    int id = 100;
    // The count is tested only between rows and each row adds five windows, so from 2 it takes 20
    // rows and ends at 102. The last panel starts at y = 760.
    for (int row = 0; windows < 100; ++row)
    {
        HWND panel = Make(u"Kr70SnapshotBenchPanel", u"", WS_VISIBLE, root, id++, 210, row * 40, 580, 38);
        ++windows;
        Make(u"Static", u"Damping value", WS_VISIBLE, panel, id++, 0, 0, 150, 20);
        Make(u"Edit", u"1.25 s", WS_VISIBLE, panel, id++, 160, 0, 150, 20);
        Make(u"Button", u"On", WS_VISIBLE | BS_AUTOCHECKBOX, panel, id++, 320, 0, 60, 20);
        HWND combo = Make(u"ComboBox", u"", WS_VISIBLE | CBS_DROPDOWNLIST, panel, id++, 390, 0, 150, 20);
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"kPa"));
        // The selection needs the string added first; index 0 is then "kPa".
        SendMessageW(combo, CB_SETCURSEL, 0, 0);
        // The row's four controls; its panel is already counted.
        windows += 4;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(RenderWindowSnapshot(root));
    state.counters["windows"] = windows;
    // The inverted rate is seconds per window: 102 windows rendered 1000 times in 1.02 s give 10
    // microseconds.
    state.counters["per_window"] = benchmark::Counter(static_cast<double>(windows) * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Destroying the root also destroys its descendants.
    DestroyWindow(root);
}
BENCHMARK(BM_RenderHundredWindows)->Unit(benchmark::kMicrosecond);

} // namespace
