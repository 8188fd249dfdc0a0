// Figures of the online control through its real library, on the real DTM
// with the simulated KR70 behind the frame's HART channel, the control opened
// on the view "Process variables":
// - a user's edit: from the Enter key in the damping field to the DTM's
//   queued write (action 5 returned), and to the end of the control's
//   handling of the key (post-edit request and the view's reload with its
//   reads included);
// - the cyclic refresh: from the timer's period (the manual clock advanced by
//   the DTM's "CyclicTimeInterval") to the refreshing reads asked of the DTM;
//   and to the new pressure shown in the view (the DTM's worker and the
//   simulated channel included, which answer at once).
// Beside each, the HART wire time of the exchanges the action caused, as the
// channel counts them (bytes at 1200 bit/s, 11 bits a byte, gaps not
// counted): what the same action costs on a real loop.
// Set-up and release are not timed; the iteration counts are fixed.
#include "OnlineControlBenchSession.h"

#include "Platform/Clock.h"
#include "Platform/CommCtrl.h"

#include "tools/TestFrame/ControlInput.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

using namespace modtest;

namespace
{

double Milliseconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// One opened online control on its DTM, showing "Process variables".
class Session : public OnlineControlSession
{
public:
    Session() : OnlineControlSession("kr70-online-edit-bench", 5.0)
    {
        Require(Frame().Run([&] { return testframe::ClickTreeEntry(Control(), u"Process variables"); }),
                "no view \"Process variables\"");
        Require(WaitOnFrame([&] { return Kr70GetWindowText(FieldOf(u"Pressure")) == u"5.000"; }),
                "the view's values did not arrive");
    }

    ~Session() { Kr70SetClock(nullptr); }

    // Frame thread: the value window beside a visible label.
    HWND FieldOf(const std::u16string& label) const { return testframe::FieldOf(Control(), label); }

    // How often the control fetched the description of a parameter (one per notification 100).
    std::size_t Descriptions(long parameterId)
    {
        std::size_t count = 0;
        for (const DtmCallRecorder::Call& call : Recorder().Calls())
            count += call.name == "_GetParameterDescription" && call.parameterId == parameterId ? 1 : 0;
        return count;
    }
};

// The moment the last call of that kind returned after `since`, or `since` when none did.
std::chrono::steady_clock::time_point LastReturn(const DtmCallRecorder& recorder, const std::string& name,
                                                 long action, std::chrono::steady_clock::time_point since)
{
    std::chrono::steady_clock::time_point last = since;
    for (const DtmCallRecorder::Call& call : recorder.Calls())
        if (call.name == name && call.action == action && call.returned > last)
            last = call.returned;
    return last;
}

void BM_EditEnterToQueuedWrite(benchmark::State& state)
{
    Session session;
    double queuedMs = 0;
    double handledMs = 0;
    double doneMs = 0;
    double wireMs = 0;
    double exchanges = 0;
    int round = 0;
    for (auto _ : state)
    {
        const std::u16string text = (++round % 2 == 0) ? u"2.5" : u"3.5";
        const double value = (round % 2 == 0) ? 2.5 : 3.5;
        // A new pressure, so that the reload's read of it comes back as a change.
        session.Device().SetNumber("applied_pressure", 5.0 + round);
        const hartchannel::WireStatistics before = session.Channel().Statistics();
        session.Recorder().Clear();
        const auto [start, handled] = session.OnFrameIdle([&] {
            HWND field = session.FieldOf(u"Damping");
            Kr70Click(field);
            Kr70PumpUntilIdle();
            ::SendMessageW(field, EM_SETSEL, 0, -1);
            Kr70TypeText(text);
            Kr70PumpUntilIdle();
            const auto pressed = std::chrono::steady_clock::now();
            Kr70PressKey(VK_RETURN);
            Kr70PumpUntilIdle();
            return std::pair{pressed, std::chrono::steady_clock::now()};
        });
        const auto queued = LastReturn(session.Recorder(), "_ManageEditSession", 5, start);
        // Done when the simulator holds the value and the reload's last read
        // (the pressure, changed) has come back.
        Require(session.WaitOnFrame([&] {
                    return session.Device().GetNumber("pressureDampingValue") == value &&
                           session.Descriptions(15) != 0;
                }),
                "the edit did not reach the device");
        const auto done = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(queued - start).count());
        const hartchannel::WireStatistics after = session.Channel().Statistics();
        queuedMs += Milliseconds(queued - start);
        handledMs += Milliseconds(handled - start);
        doneMs += Milliseconds(done - start);
        wireMs += (after.WireSeconds() - before.WireSeconds()) * 1000.0;
        exchanges += after.exchanges - before.exchanges;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["enter_to_queued_write_ms"] = queuedMs / n;
    state.counters["key_handled_ms"] = handledMs / n;
    state.counters["to_device_and_reread_ms"] = doneMs / n;
    state.counters["hart_exchanges"] = exchanges / n;
    state.counters["hart_wire_ms"] = wireMs / n;
}
BENCHMARK(BM_EditEnterToQueuedWrite)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CyclicRefreshOfAView(benchmark::State& state)
{
    Session session;
    _variant_t interval;
    session.Frame().Run([&] {
        return _com_ptr_t<IDTMBaseServices>(session.Dtm())->_GetItem(Text(u"CyclicTimeInterval"), &interval);
    });
    const DWORD period = _variant_t(interval).ulVal;
    Kr70ManualClock clock(GetTickCount64());
    Kr70SetClock(&clock);
    double askedMs = 0;
    double shownMs = 0;
    double wireMs = 0;
    double exchanges = 0;
    int round = 0;
    for (auto _ : state)
    {
        const double pressure = 10.0 + (++round % 50);
        char expected[32] = {};
        std::snprintf(expected, sizeof expected, "%.3f", pressure);
        const std::u16string shown(expected, expected + std::char_traits<char>::length(expected));
        session.Device().SetNumber("applied_pressure", pressure);
        const hartchannel::WireStatistics before = session.Channel().Statistics();
        session.Recorder().Clear();
        const auto start = std::chrono::steady_clock::now();
        Require(session.Frame().Run([&] { return Kr70AdvanceClock(period); }) != FALSE, "no manual clock");
        const auto asked = LastReturn(session.Recorder(), "_ManageEditSession", 4, start);
        Require(session.WaitOnFrame([&] { return Kr70GetWindowText(session.FieldOf(u"Pressure")) == shown; }),
                "the new pressure did not show");
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(asked - start).count());
        const hartchannel::WireStatistics after = session.Channel().Statistics();
        askedMs += Milliseconds(asked - start);
        shownMs += Milliseconds(end - start);
        wireMs += (after.WireSeconds() - before.WireSeconds()) * 1000.0;
        exchanges += after.exchanges - before.exchanges;
    }
    Kr70SetClock(nullptr);
    const double n = static_cast<double>(state.iterations());
    state.counters["tick_to_reads_asked_ms"] = askedMs / n;
    state.counters["tick_to_value_shown_ms"] = shownMs / n;
    state.counters["hart_exchanges"] = exchanges / n;
    state.counters["hart_wire_ms"] = wireMs / n;
}
BENCHMARK(BM_CyclicRefreshOfAView)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
