// The CPU that showing a view of the online control costs, through the real
// libraries (the DTM and the online control created with CoCreateInstance,
// the simulated KR70 behind the frame's HART channel), for the user of the
// DTM tests (maintenance):
// - whole: the frame thread's CPU time from the click on the view's entry in
//   the navigation tree until the view is laid out and the frame's queue is
//   idle: the control's work and the DTM's answers to it (the values the DTM
//   reads from the device afterwards are not part of it);
// - dtm: of that, the DTM's answers: the layout, view-data and description
//   requests and the question for pre-edit actions (when the DTM refused
//   it, as it changes nothing then) that the control made for the view,
//   asked of the DTM again with the same arguments on the same thread and
//   timed the same way;
// - control: whole minus dtm.
// Each iteration first shows another view (not timed). The counters are
// means over the iterations; `windows` is the number of windows of the
// control once the view is shown.
//
// Under callgrind, `--toggle-collect='*MeasuredShow*'` counts the measured
// view's showing on the frame thread alone (the other view shown between two
// measurements is not counted); the DTM's answers within it are the inclusive
// cost of the call recorder's forwarding functions.
//
// KR70_VIEW_DUMP=FOLDER writes the window tree of each view (the platform's
// dump), once its values have arrived, to FOLDER/<view>.txt, so that the
// trees of two builds can be compared.
#include "OnlineControlBenchSession.h"

#include "Contracts/EditSessionActions.h"

#include "tools/TestFrame/ControlInput.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace modtest;
using namespace std::chrono_literals;

namespace
{

double ThreadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Clicks the view's entry and works the frame's queue until it is idle; the
// measured view goes through MeasuredShow, so that a profiler can tell it from
// the other view (see above).
[[gnu::noinline]] bool ClickAndPump(HWND control, const std::u16string& view)
{
    const bool clicked = testframe::ClickTreeEntry(control, view);
    Kr70PumpUntilIdle();
    return clicked;
}

[[gnu::noinline]] bool MeasuredShow(HWND control, const std::u16string& view)
{
    return ClickAndPump(control, view);
}

// One opened online control on its DTM, the device check done.
class Session : public OnlineControlSession
{
public:
    Session() : OnlineControlSession("kr70-online-view-bench", 5.0) {}

    // Shows the view on the frame's thread; its CPU time until idle (ms).
    double Show(const std::u16string& view, bool measured)
    {
        double spent = -1;
        OnFrameIdle([&] {
            const double start = ThreadCpuMs();
            const bool clicked = measured ? MeasuredShow(Control(), view) : ClickAndPump(Control(), view);
            spent = ThreadCpuMs() - start;
            return clicked;
        });
        Require(spent >= 0, "the view's entry cannot be clicked");
        return spent;
    }

    // The DTM's part: the recorded requests of the view asked again (ms).
    double ReplayDtmRequests()
    {
        const std::vector<DtmCallRecorder::Call> calls = Recorder().Calls();
        return Frame().Run([&] {
            _com_ptr_t<IParameterAccess> access(Dtm());
            double spent = 0;
            for (const DtmCallRecorder::Call& call : calls)
            {
                BSTR answer = nullptr;
                LONG kind = 0;
                const double start = ThreadCpuMs();
                if (call.name == "_GetViewData")
                    access->_GetViewData(Text(call.args[0].c_str()), std::stol(Narrow(call.args[1])),
                                         std::stol(Narrow(call.args[2])), &answer);
                else if (call.name == "_GetViewLayoutDescription")
                    access->_GetViewLayoutDescription(Text(call.args[0].c_str()), std::stol(Narrow(call.args[1])),
                                                      std::stol(Narrow(call.args[2])), &answer);
                else if (call.name == "_GetLayoutDescription")
                    access->_GetLayoutDescription(Text(call.args[0].c_str()), std::stol(Narrow(call.args[1])), &answer);
                else if (call.name == "_GetControlsViewData")
                    access->_GetControlsViewData(std::stol(Narrow(call.args[0])), Text(call.args[1].c_str()), &answer);
                else if (call.name == "_GetParameterDescription")
                    access->_GetParameterDescription(std::stol(Narrow(call.args[0])),
                                                     std::stol(Narrow(call.args[1])), &kind, &answer);
                else if (call.name == "_ManageEditSession" && call.action == EditActionPreEdit && !call.accepted)
                {
                    // The view's question for pre-edit actions; refused, it changed nothing.
                    VARIANT_BOOL accepted = VARIANT_FALSE;
                    access->_ManageEditSession(std::stol(Narrow(call.args[0])), call.action,
                                               Text(call.args[2].c_str()), &accepted);
                }
                else
                    continue;
                spent += ThreadCpuMs() - start;
                SysFreeString(answer);
            }
            return spent;
        });
    }

    std::size_t Windows()
    {
        return OnFrameIdle([&] { return Kr70FindWindows(Control(), Kr70WindowQuery{}).size() + 1; });
    }

    std::string Dump()
    {
        return OnFrameIdle([&] { return Kr70DumpWindowTree(Control()); });
    }

private:
    static std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }
};

// The online control's views, as the navigation tree names them in English.
const std::vector<std::u16string>& Views()
{
    static const std::vector<std::u16string> views = {
        u"Process variables",      u"Zero and span",   u"Sensor trim", u"Analog output",
        u"Device-specific status", u"Extended status", u"Analog channels saturated",
    };
    return views;
}

std::string FileName(const std::u16string& view)
{
    std::string name;
    for (char16_t c : view)
        name.push_back(c < 0x80 && c != u' ' && c != u'/' ? static_cast<char>(c) : '_');
    return name;
}

void BM_ShowOnlineView(benchmark::State& state)
{
    Session session;
    const std::u16string& view = Views()[static_cast<std::size_t>(state.range(0))];
    const std::u16string& other = view == Views()[0] ? Views()[1] : Views()[0];
    double whole = 0;
    double dtm = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        session.Show(other, false);
        session.Recorder().Clear();
        state.ResumeTiming();
        whole += session.Show(view, true);
        state.PauseTiming();
        dtm += session.ReplayDtmRequests();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["whole_cpu_ms"] = whole / n;
    state.counters["dtm_cpu_ms"] = dtm / n;
    state.counters["control_cpu_ms"] = (whole - dtm) / n;
    state.counters["windows"] = static_cast<double>(session.Windows());
    state.SetLabel(std::string(view.begin(), view.end()));
    if (const char* folder = std::getenv("KR70_VIEW_DUMP"))
    {
        // The values the view asked for have all come when the tree stays
        // the same for a while.
        std::string dump = session.Dump();
        for (int tries = 0; tries < 50; ++tries)
        {
            std::this_thread::sleep_for(200ms);
            std::string again = session.Dump();
            if (again == dump)
                break;
            dump = std::move(again);
        }
        std::ofstream(std::string(folder) + "/" + FileName(view) + ".txt") << dump;
    }
}
BENCHMARK(BM_ShowOnlineView)->DenseRange(0, 6)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace
