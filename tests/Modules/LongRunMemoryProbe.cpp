// A frame that runs all day, in one process, through the real libraries (the
// DTM, both controls created with CoCreateInstance in the fake frame's host,
// the simulated KR70 behind the frame's HART channel):
// - view switches in one online control ("Process variables" and "Zero and
//   span" in turn),
// - the online control opened (normal layout shown) and closed,
// - the offline control opened and closed,
// - uploads requested by the frame while the online control is open.
// Every 100 operations it prints the heap in use and the resident set, once
// the DTM's notifications to the control have drained (a view switch makes the
// DTM read the view's values and send each to the control through its
// notification queue; the probe switches faster than a person, so a backlog
// builds up that drains when it pauses; it reads the heap once three pauses
// in a row have not brought it 4 KB lower); after
// the first 100 operations of a kind (what the process builds once), the heap
// in use must grow by less than 1 MB over the rest of that kind's run.
//
// The heap in use is mallinfo2's; AddressSanitizer replaces the allocator, so
// there it is the sanitizer's count of the bytes the program holds (freed
// blocks waiting in its quarantine not counted), and the resident set says
// little. ThreadSanitizer has no such count: there the probe is skipped.
// A program built with the benchmarks, not a test of the suite (it takes
// minutes). The counts are short by default; KR70_LONG_RUN=1 runs
// the full probe: 10,000 view switches, 1,000 of each of the others;
// KR70_PROBE_COUNTS=S,C,U chooses them (S switches, C openings and closings of
// each control, U uploads).
//
// KR70_PROBE_NO_DRAIN=1 reads the heap at once after each hundredth operation,
// without waiting for the notifications to drain, as a frame that never
// pauses would see it: whatever the DTM still holds for the control counts.
// At the end of each kind it also prints the heap once drained, so that the
// difference shows what the backlog held. It prints the growth per operation
// after the first 100 in both modes, at the end and at the highest reading.
//
// KR70_PROBE_NO_WAIT=1 waits for nothing between operations, as a frame that
// fires them back to back: the view switches click the next entry without
// waiting for the view to show, the uploads are requested one after another
// without waiting for the end of the one before, and the heap is read at once
// (as KR70_PROBE_NO_DRAIN=1). At the end of each kind it waits for the last
// view, and for the end of every upload accepted (each must end once), and
// prints the heap once drained; the 1 MB bound then holds for that heap, as
// what is queued before is what the frame asked for and has not run yet.
//
// What one operation left queued holds, without waiting (RelWithDebInfo,
// KR70_PROBE_NO_WAIT=1 KR70_PROBE_COUNTS=1100,100,1100, growth of the heap
// after the first 100, per operation, at the last reading / once drained):
//                      before                 now
//   upload             +0.46 to +0.52 KB      +0.24 to +0.28 KB / +0.02 to +0.03 KB
//   view switch        +0.15 to +0.64 KB      +0.07 to +0.13 KB / +0.07 to +0.09 KB
// A waiting upload holds its typed request (80 bytes with the allocator's
// header), its invoke id (one text shared with the list of waiting
// transfers, 80 bytes, and 48 for its place in that list), a pointer in the
// worker queue and the upload-start notification for each control (32 bytes
// and a pointer); before, it also held the invoke id a second time as a key,
// an empty batch of typed values in a vector of its own, a list node in each
// queue and a copy of the empty text per notification. A view switch leaves
// about two communication states and one response code for a control that is
// behind, each now 40 bytes: their texts are held once by the UI manager and
// shared (before, each held its own copy, 190 to 430 bytes). The uploads'
// figures barely move with the load, the view switches' follow it. The
// drained figures are what the process still builds after the first 100
// and the UI manager's shared texts (at most 16, held once); before, they
// were between -0.01 and +0.05 KB. Over 4,000 switches the heap rose by
// 0.11 MB up to switch 1,600 and then stayed (+0.029 KB per switch in all).
#include "ControlE2ESupport.h"

#include "Platform/WinGdi.h"
#include "support/HeapInUse.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <malloc.h>
#include <unistd.h>

using namespace modtest;

namespace
{

constexpr double kMiB = 1024.0 * 1024.0;
constexpr std::size_t kSettle = 100;          // operations before the baseline
constexpr std::size_t kAllowedGrowth = 1 << 20; // bytes of heap over the rest of a run

struct Counts
{
    std::size_t switches = 300;
    std::size_t cycles = 200;
    std::size_t uploads = 200;
};

bool Chosen(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && std::string(value) == "1";
}

// KR70_PROBE_NO_WAIT=1: no operation waits for the one before to end.
bool WaitsBetweenOperations()
{
    return !Chosen("KR70_PROBE_NO_WAIT");
}

// KR70_PROBE_NO_DRAIN=1 (or NO_WAIT): the heap is read without waiting for the backlog to drain.
bool DrainsBeforeReading()
{
    return WaitsBetweenOperations() && !Chosen("KR70_PROBE_NO_DRAIN");
}

Counts ChosenCounts()
{
    Counts counts;
    if (Chosen("KR70_LONG_RUN"))
        counts = Counts{10000, 1000, 1000};
    if (const char* chosen = std::getenv("KR70_PROBE_COUNTS"))
    {
        Counts given;
        if (std::sscanf(chosen, "%zu,%zu,%zu", &given.switches, &given.cycles, &given.uploads) == 3)
            counts = given;
        else
            ADD_FAILURE() << "KR70_PROBE_COUNTS is S,C,U: " << chosen;
    }
    return counts;
}

using testsupport::HeapInUse;

std::size_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// The heap and resident set over one kind of operation.
class Meter
{
public:
    // `pause` lets the process's threads work for a moment (the frame's thread pumping).
    Meter(const char* kind, std::function<void()> pause)
        : m_kind(kind), m_pause(std::move(pause)), m_drain(DrainsBeforeReading()), m_wait(WaitsBetweenOperations())
    {
    }

    // After operation number `done` (from 1).
    void Done(std::size_t done)
    {
        if (done % 100 != 0)
            return;
        const std::size_t heap = m_drain ? SettledHeap() : HeapInUse();
        if (done == kSettle)
            m_baseline = heap;
        m_last = heap;
        m_done = done;
        if (done > kSettle && heap > m_peak)
        {
            m_peak = heap;
            m_peakAt = done;
        }
        std::printf("%-22s %6zu  heap %8.3f MB  rss %8.3f MB  GDI objects %lu\n", m_kind, done,
                    static_cast<double>(heap) / kMiB, static_cast<double>(ResidentBytes()) / kMiB,
                    static_cast<unsigned long>(Kr70GdiObjectCount()));
        std::fflush(stdout);
    }

    // Heap growth since the baseline (negative when it shrank).
    long long Growth() const { return static_cast<long long>(m_last) - static_cast<long long>(m_baseline); }

    // Without draining: the heap once the backlog has drained, beside the
    // last reading (call it before the control closes, which drops its backlog).
    void ReportBacklog()
    {
        if (m_drain || m_done < kSettle)
            return;
        m_drained = SettledHeap();
        std::printf("%-22s heap once drained %8.3f MB  (the backlog held %+.3f MB)\n", m_kind,
                    static_cast<double>(*m_drained) / kMiB,
                    (static_cast<double>(m_last) - static_cast<double>(*m_drained)) / kMiB);
        std::fflush(stdout);
    }

    void Check() const
    {
        const double perOperation =
            m_done > kSettle ? static_cast<double>(Growth()) / 1024.0 / static_cast<double>(m_done - kSettle) : 0.0;
        std::printf("%-22s heap after %zu: %+.3f MB, %+.3f KB per operation%s\n", m_kind, kSettle,
                    static_cast<double>(Growth()) / kMiB, perOperation, m_drain ? "" : " (not drained)");
        // Without waiting, what the frame asked for and is still running
        // (uploads queued) is held on purpose: the heap must come back once
        // it has drained.
        long long judged = Growth();
        if (m_drained.has_value() && m_done > kSettle)
        {
            const long long drained = static_cast<long long>(*m_drained) - static_cast<long long>(m_baseline);
            std::printf("%-22s once drained: %+.3f MB, %+.3f KB per operation\n", m_kind,
                        static_cast<double>(drained) / kMiB,
                        static_cast<double>(drained) / 1024.0 / static_cast<double>(m_done - kSettle));
            if (!m_wait)
                judged = drained;
        }
        if (m_peakAt > kSettle && m_peak > m_baseline)
        {
            const double peak = static_cast<double>(m_peak - m_baseline);
            std::printf("%-22s highest at %zu: %+.3f MB, %+.3f KB per operation\n", m_kind, m_peakAt, peak / kMiB,
                        peak / 1024.0 / static_cast<double>(m_peakAt - kSettle));
        }
        std::fflush(stdout);
        EXPECT_LT(judged, static_cast<long long>(kAllowedGrowth)) << m_kind;
    }

private:
    // The heap in use once it has stopped falling: kCalmPauses pauses in a
    // row have not brought it below the lowest reading before them by
    // kStillFalling (at most about a minute). A backlog of small items
    // drains by a few kilobytes a pause: one calm pause says little.
    std::size_t SettledHeap() const
    {
        std::size_t heap = HeapInUse();
        std::size_t lowest = heap;
        int calm = 0;
        for (int i = 0; i < 120 && calm < kCalmPauses; ++i)
        {
            m_pause();
            heap = HeapInUse();
            calm = heap + kStillFalling < lowest ? 0 : calm + 1;
            lowest = std::min(lowest, heap);
        }
        return heap;
    }
    static constexpr int kCalmPauses = 3;
    static constexpr std::size_t kStillFalling = 4096;

    const char* m_kind;
    std::function<void()> m_pause;
    const bool m_drain;
    const bool m_wait;
    std::optional<std::size_t> m_drained;
    std::size_t m_baseline = 0;
    std::size_t m_last = 0;
    std::size_t m_done = 0;
    std::size_t m_peak = 0;
    std::size_t m_peakAt = 0;
};

class LongRunMemory : public ControlEndToEndTest
{
protected:
    LongRunMemory() : ControlEndToEndTest({kOnlineLibrary | kOfflineLibrary}) {}

    // The fake frame records every call it receives, its HART channel every
    // frame and line, the simulated transmitter every request: the records
    // are the harness's, not the product's, and are dropped between operations.
    // Half a second in which the frame's thread serves its messages.
    void Pause()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        OnFrameIdle([] { return 0; });
    }

    // Returns the uploads that ended since the last call.
    std::size_t ForgetFrameCalls()
    {
        const std::size_t ended = m_frame.Log().Clear("IDtmEvents::OnUploadFinished");
        m_channel->ClearRecords();
        m_device->ClearHistory();
        return ended;
    }

    // Clicks the tree entry; with `wait`, true once its view shows.
    bool SwitchTo(HWND control, const std::u16string& view, bool wait)
    {
        if (wait)
            return ShowView(control, view);
        return OnFrameIdle([&] { return ClickTreeEntry(control, view); });
    }

    // Requests an upload through the frame; with `wait`, true once it has ended.
    bool RequestUpload(bool wait)
    {
        return wait ? UploadThroughFrame() : RequestUploadThroughFrame();
    }
};

TEST_F(LongRunMemory, HeapStaysFlatOverViewsControlsAndUploads)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "no count of the heap in use under ThreadSanitizer";
#endif
    const Counts counts = ChosenCounts();
    const std::size_t switches = counts.switches;
    const std::size_t cycles = counts.cycles;
    const std::size_t uploads = counts.uploads;
    const bool wait = WaitsBetweenOperations();

    {
        HWND control = OpenOnlineReady();
        ASSERT_NE(control, nullptr);
        Meter meter("view switches", [this] { Pause(); });
        for (std::size_t i = 1; i <= switches; ++i)
        {
            const std::u16string view = i % 2 == 1 ? u"Process variables" : u"Zero and span";
            ASSERT_TRUE(SwitchTo(control, view, wait)) << i;
            ForgetFrameCalls();
            meter.Done(i);
        }
        if (!wait && switches > 0)
        {
            ASSERT_TRUE(ShowView(control, switches % 2 == 1 ? u"Process variables" : u"Zero and span"));
        }
        meter.ReportBacklog();
        EXPECT_EQ(m_host->Close(kOnlineInvokeId), VARIANT_TRUE);
        meter.Check();
    }

    {
        Meter meter("online open and close", [this] { Pause(); });
        for (std::size_t i = 1; i <= cycles; ++i)
        {
            ASSERT_NE(OpenOnlineReady(), nullptr) << i;
            ASSERT_EQ(m_host->Close(kOnlineInvokeId), VARIANT_TRUE) << i;
            ForgetFrameCalls();
            meter.Done(i);
        }
        meter.Check();
    }

    {
        Meter meter("offline open and close", [this] { Pause(); });
        for (std::size_t i = 1; i <= cycles; ++i)
        {
            const testsupport::ControlHost::Opened opened = OpenOffline();
            ASSERT_EQ(opened.initialized, VARIANT_TRUE) << i;
            ASSERT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE) << i;
            ForgetFrameCalls();
            meter.Done(i);
        }
        meter.Check();
    }

    {
        // The online control stays open: each upload's values reach it.
        HWND control = OpenOnlineReady();
        ASSERT_NE(control, nullptr);
        Meter meter("uploads", [this] { Pause(); });
        std::size_t ended = 0;
        for (std::size_t i = 1; i <= uploads; ++i)
        {
            ASSERT_TRUE(RequestUpload(wait)) << i;
            ended += ForgetFrameCalls();
            meter.Done(i);
        }
        if (!wait)
        {
            // Every upload accepted ends, once; the wait lasts while they keep ending.
            auto deadline = std::chrono::steady_clock::now() + kControlPatience;
            while (ended < uploads && std::chrono::steady_clock::now() < deadline)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (const std::size_t now = ForgetFrameCalls(); now > 0)
                {
                    ended += now;
                    deadline = std::chrono::steady_clock::now() + kControlPatience;
                }
            }
            EXPECT_EQ(ended, uploads);
        }
        meter.ReportBacklog();
        EXPECT_EQ(m_host->Close(kOnlineInvokeId), VARIANT_TRUE);
        meter.Check();
    }
}

} // namespace
