// A full upload and a full download of the KR70 against the simulated
// transmitter answering at once: the DTM's own time for the transfer (the
// whole road minus a wire that takes no time) beside the time the same HART
// exchanges take on a real wire at 1200 bit/s, as a ratio, and the number of
// HART exchanges beside the number of entries of the transfer order.
#include "DtmSpecific/ServiceSettings.h"
#include "TransmitterRoad.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{

using namespace transmittertest;

template <class Transfer>
void Measure(benchmark::State& state, TransmitterRoad& road, Transfer transfer, std::size_t listEntries)
{
    const hartchannel::WireStatistics before = road.channel->Channel().Statistics();
    double dtmSeconds = 0.0;
    bool ok = true;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        ok = transfer() && ok;
        dtmSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const hartchannel::WireStatistics after = road.channel->Channel().Statistics();
    const double runs = static_cast<double>(state.iterations());
    hartchannel::WireStatistics perRun;
    perRun.requestBytes = after.requestBytes - before.requestBytes;
    perRun.replyBytes = after.replyBytes - before.replyBytes;
    const double wireSeconds = perRun.WireSeconds() / runs;
    state.counters["dtm_ms"] = dtmSeconds / runs * 1000.0;
    state.counters["wire_ms"] = wireSeconds * 1000.0;
    state.counters["dtm_per_wire_pct"] = wireSeconds > 0 ? dtmSeconds / runs / wireSeconds * 100.0 : 0.0;
    state.counters["exchanges"] = (after.exchanges - before.exchanges) / runs;
    state.counters["list_entries"] = static_cast<double>(listEntries);
    if (!ok)
        state.SkipWithError("a transfer failed");
}

void FullUpload(benchmark::State& state)
{
    TransmitterRoad road;
    road.Upload(); // connects once, as the DTM stays connected between transfers
    Measure(state, road, [&] { return road.Upload(); }, kr70::transmitter::UploadOrder().size());
}
BENCHMARK(FullUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

void FullDownload(benchmark::State& state)
{
    TransmitterRoad road;
    road.Download();
    Measure(state, road, [&] { return road.Download(); }, kr70::transmitter::DownloadOrder().size());
}
BENCHMARK(FullDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
