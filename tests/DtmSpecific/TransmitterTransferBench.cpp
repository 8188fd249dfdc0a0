// A full upload and a full download of the KR70 against the simulated
// transmitter answering at once: the DTM's own time for the transfer (the
// whole road minus a wire that takes no time) beside the time the same HART
// exchanges take on a real wire at 1200 bit/s, as a ratio, and the number of
// HART exchanges beside the number of entries of the transfer order.
// Beside them the device model's other work on the whole transmitter: the
// data set's section of both memories saved and loaded, and the exported
// variables written into a parameter document, each as the DTM's own time
// and as a share of the wire time of one full upload.
#include "DeviceModel/Services/ExportServiceBase.h"
#include "DeviceModel/Services/PersistenceService.h"
#include "Dtm/CoreImpl/ExportDocument.h"
#include "Dtm/Functions/DTMParameterDocumentImpl.h"
#include "Dtm/DeviceModel/IPersistenceService.h"
#include "DtmSpecific/DictionaryTable.h"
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

// The wire time of one full upload of the road's transmitter, in seconds.
double UploadWireSeconds(TransmitterRoad& road)
{
    road.Upload(); // connects
    const hartchannel::WireStatistics before = road.channel->Channel().Statistics();
    road.Upload();
    const hartchannel::WireStatistics after = road.channel->Channel().Statistics();
    hartchannel::WireStatistics one;
    one.requestBytes = after.requestBytes - before.requestBytes;
    one.replyBytes = after.replyBytes - before.replyBytes;
    return one.WireSeconds();
}

// The DTM's own time of `work` beside the wire time of one full upload.
template <class Work>
void MeasureBesideUpload(benchmark::State& state, double uploadWireSeconds, Work work)
{
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perRun = seconds / static_cast<double>(state.iterations());
    state.counters["dtm_ms"] = perRun * 1000.0;
    state.counters["upload_wire_ms"] = uploadWireSeconds * 1000.0;
    state.counters["dtm_per_upload_wire_pct"] = uploadWireSeconds > 0 ? perRun / uploadWireSeconds * 100.0 : 0.0;
}

// Save and load of the data set's section after an upload: both memories
// (461 bytes each) as hexadecimal text, loaded back with every check.
void DataSetSave(benchmark::State& state)
{
    TransmitterRoad road;
    const double wire = UploadWireSeconds(road);
    road.registry.SelectMemoryById(2);
    CPersistenceService persistence(&road.common, &road.registry, &road.notifications);
    MeasureBesideUpload(state, wire, [&] { benchmark::DoNotOptimize(persistence.WriteToXML()); });
}
BENCHMARK(DataSetSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void DataSetLoad(benchmark::State& state)
{
    TransmitterRoad road;
    const double wire = UploadWireSeconds(road);
    road.registry.SelectMemoryById(2);
    CPersistenceService persistence(&road.common, &road.registry, &road.notifications);
    const _bstr_t section = persistence.WriteToXML();
    MeasureBesideUpload(state, wire, [&] { persistence.ReadFromXML(section); });
}
BENCHMARK(DataSetLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The exported variables written into a parameter document: argument 0 the
// transmitter as it is (no exported variables: an old section is removed),
// 1 every primitive parameter of the dictionary exported.
void ExportVariables(benchmark::State& state)
{
    TransmitterRoad road;
    const double wire = UploadWireSeconds(road);
    road.registry.SelectMemoryById(2);
    CExportServiceBase exports(&road.common, &road.registry, &road.audit, &road.notifications);
    size_t exported = 0;
    if (state.range(0) == 1)
        for (const kr70::transmitter::PrimitiveParameter& parameter : kr70::transmitter::PrimitiveParameters())
            exported += exports.AddExportedParameter(parameter.id) ? 1 : 0;
    CDTMParameterDocumentImpl document;
    document.Initialize(nullptr, _bstr_t(u"<FDT xmlns='x-schema:DTMParameterSchema.xml' "
                                         u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmDevice/></FDT>"));
    CExportDocument section(document);
    MeasureBesideUpload(state, wire, [&] { exports.ExportVariables(section); });
    state.counters["exported"] = static_cast<double>(exported);
    state.counters["written"] = static_cast<double>(
        document.GetDocument()->selectNodes(_bstr_t(u"//fdt:DtmVariable"))->Getlength());
}
BENCHMARK(ExportVariables)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
