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
#include "DtmCallRecorder.h"
#include "DtmTestSupport.h"

#include "support/ControlHost.h"
#include "support/FakeFrame.h"
#include "support/HartChannelHost.h"
#include "support/TempFolder.h"
#include "support/TempRegistry.h"

#include "Platform/Clock.h"
#include "Platform/CommCtrl.h"
#include "Platform/Fdt.h"
#include "Platform/FrameworkInterfaces.h"
#include "Platform/WinInspect.h"

#include "tools/HartSimulator/SimulatedTransmitter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#if !defined(KR70_ONLINE_UI_LIBRARY_PATH)
#error "KR70_ONLINE_UI_LIBRARY_PATH names the built online control library"
#endif

using namespace modtest;
using namespace std::chrono_literals;

namespace
{
constexpr char16_t kSystemTag[] = u"PT-101";
constexpr char16_t kInvokeId[] = u"invoke-online";
constexpr long kOnlineFunction = 3;
constexpr auto kPatience = 60s;

double Milliseconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

void Require(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(what);
}

// One opened online control on its DTM, showing "Process variables".
class Session
{
public:
    Session()
    {
        ::setenv("KR70_APPDATA", m_appData.Path().c_str(), 1);
        Require(m_registry.SetUpResult() == S_OK && m_satellite.Call("DllRegisterServer") == S_OK &&
                    m_library.Loaded() && m_library.Call("DllRegisterServer") == S_OK && m_online.Loaded() &&
                    m_online.Call("DllRegisterServer") == S_OK,
                "the libraries cannot be registered");
        m_frame.Run([&] {
            m_channel = std::make_unique<testsupport::HartChannelHost>(m_frame.Thread(), m_device);
            CLSID clsid{};
            Require(CLSIDFromProgID(kProgId, &clsid) == S_OK &&
                        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, uuidof<IDtm>(),
                                         reinterpret_cast<void**>(&m_dtm)) == S_OK,
                    "the DTM cannot be created");
            VARIANT_BOOL result = VARIANT_FALSE;
            Require(_com_ptr_t<IPersistStreamInit>(m_dtm)->InitNew() == S_OK, "InitNew");
            _com_ptr_t<IDtm2>(m_dtm)->Environment2(Text(kSystemTag), m_frame.Container(), Text(kFdt121Version),
                                                   &result);
            m_dtm->InitNew(Text(kDeviceType), &result);
            m_dtm->Config(Text(kUserInformation), &result);
            m_dtm->SetCommunication(m_channel->Communication(), &result);
            Require(result == VARIANT_TRUE, "the DTM cannot be brought up");
            m_recorder = DtmCallRecorder::Create(m_dtm);
        });
        m_host = std::make_unique<testsupport::ControlHost>(m_frame);
        const auto opened =
            m_host->Open(m_recorder->Unknown(), kInvokeId, testsupport::FunctionCallOf(kOnlineFunction));
        Require(opened.initialized == VARIANT_TRUE, "the control cannot be opened");
        m_control = opened.window;
        Require(WaitOnFrame([&] { return Kr70FindWindowByText(m_control, u"The online data have been read.") != nullptr; }),
                "the device check did not end");
        m_device->SetNumber("applied_pressure", 5.0);
        Require(m_frame.Run([&] { return ClickEntry(u"Process variables"); }), "no view \"Process variables\"");
        Require(WaitOnFrame([&] { return Kr70GetWindowText(FieldOf(u"Pressure")) == u"5.000"; }),
                "the view's values did not arrive");
    }

    ~Session()
    {
        Kr70SetClock(nullptr);
        m_host.reset();
        m_frame.Run([&] {
            m_recorder->Release();
            VARIANT_BOOL result = VARIANT_FALSE;
            m_dtm->PrepareToReleaseCommunication(&result);
        });
        m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToReleaseCommunication", 1, kPatience);
        m_frame.Run([&] {
            VARIANT_BOOL result = VARIANT_FALSE;
            m_dtm->ReleaseCommunication(&result);
            m_dtm->PrepareToRelease(&result);
        });
        m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToRelease", 1, kPatience);
        m_frame.Run([&] {
            m_dtm->Release();
            m_channel.reset();
        });
    }

    template <class F>
    auto OnFrameIdle(F&& work)
    {
        return m_frame.Run([&] {
            Kr70PumpUntilIdle();
            return work();
        });
    }

    bool WaitOnFrame(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!OnFrameIdle(condition))
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    // Frame thread: the value window beside a visible label.
    HWND FieldOf(const std::u16string& label) const
    {
        for (HWND found : Kr70FindWindows(m_control, Kr70WindowQuery{u"Static", false, 0, false, label, nullptr}))
            if (::IsWindowVisible(found))
                return ::GetWindow(::GetWindow(found, GW_HWNDNEXT), GW_HWNDNEXT);
        return nullptr;
    }

    // Frame thread: a click on the tree entry of that label.
    bool ClickEntry(const std::u16string& label)
    {
        HWND splitter = Kr70FindWindowByClass(m_control, u"FdtSplitterWindow");
        HWND tree = splitter != nullptr ? ::GetWindow(splitter, GW_CHILD) : nullptr;
        const std::function<HTREEITEM(HTREEITEM)> find = [&](HTREEITEM item) -> HTREEITEM {
            for (; item != nullptr; item = reinterpret_cast<HTREEITEM>(::SendMessageW(
                                        tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item))))
            {
                char16_t text[256] = {};
                TVITEMW data{};
                data.mask = TVIF_TEXT;
                data.hItem = item;
                data.pszText = text;
                data.cchTextMax = 256;
                ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
                if (label == text)
                    return item;
                if (HTREEITEM found = find(reinterpret_cast<HTREEITEM>(
                        ::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)))))
                    return found;
            }
            return nullptr;
        };
        HTREEITEM entry = find(reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)));
        if (entry == nullptr)
            return false;
        RECT rect{};
        std::memcpy(&rect, &entry, sizeof entry); // the item goes in, its rectangle comes back
        ::SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect));
        const BOOL clicked = Kr70ClickAt(tree, POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
        Kr70PumpUntilIdle();
        return clicked != FALSE;
    }

    // How often the control fetched the description of a parameter (one per notification 100).
    std::size_t Descriptions(long parameterId) const
    {
        std::size_t count = 0;
        for (const DtmCallRecorder::Call& call : m_recorder->Calls())
            count += call.name == "_GetParameterDescription" && call.parameterId == parameterId ? 1 : 0;
        return count;
    }

    testsupport::FakeFrame& Frame() { return m_frame; }
    hartsim::SimulatedTransmitter& Device() { return *m_device; }
    hartchannel::CHartChannel& Channel() { return m_channel->Channel(); }
    DtmCallRecorder& Recorder() { return *m_recorder; }
    IDtm* Dtm() const { return m_dtm; }

private:
    testsupport::TempFolder m_appData{"kr70-online-edit-bench"};
    testsupport::TempRegistry m_registry;
    DtmLibrary m_satellite{KR70_SATELLITE_LIBRARY_PATH};
    DtmLibrary m_library;
    DtmLibrary m_online{KR70_ONLINE_UI_LIBRARY_PATH};
    testsupport::FakeFrame m_frame;
    std::shared_ptr<hartsim::SimulatedTransmitter> m_device = std::make_shared<hartsim::SimulatedTransmitter>();
    std::unique_ptr<testsupport::HartChannelHost> m_channel;
    IDtm* m_dtm = nullptr;
    DtmCallRecorder* m_recorder = nullptr;
    std::unique_ptr<testsupport::ControlHost> m_host;
    HWND m_control = nullptr;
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
