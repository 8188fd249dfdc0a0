// The DTM's own time for the device model's section of the data set: both
// memories of a 150-parameter dictionary (the transmitter's size) saved as
// hexadecimal text and loaded back with all checks.
#include "DeviceModel/Parameters/CommonServices.h"
#include "DeviceModel/Parameters/NumericParameters.h"
#include "DeviceModel/Parameters/ParameterFactory.h"
#include "DeviceModel/Parameters/Parameters.h"
#include "DeviceModel/Services/PersistenceService.h"
#include "DeviceModel/Parameters/VirtualMemory.h"
#include "Dtm/DeviceModel/IParameterBufferAdministration.h"
#include "Framework/Logger.h"

#include <benchmark/benchmark.h>

namespace
{

// Times one save and load of the device model's section in a loop. Model fills both memories with
// the same parameters and registers them, and CPersistenceService writes them to text and reads
// that text back into the same memories, so each pass starts from equal data. Logging goes to a
// logger that discards its input.
class SilentLogger : public CLogger
{
public:
    bool Log(const _bstr_t&) override { return true; }
    bool Log(LONG, const _bstr_t&, const _bstr_t&, const _bstr_t&, const _bstr_t&) override { return true; }
    bool Configure(const _bstr_t&) override { return true; }
};

struct Model
{
    Model()
        : online(nullptr, &services, _bstr_t(u"OnlineParameters"), true),
          offline(nullptr, &services, _bstr_t(u"OfflineParameters"), false)
    {
        // Picked by id % 10, so 150 ids give 15 parameters of each code: id 1 takes codes[1], 11,
        // and id 10 takes codes[0], 10.
        const ULONG codes[] = {10, 11, 12, 13, 18, 19, 20, 21, 50, 51};
        for (CVirtualMemory* memory : {&online, &offline})
        {
            CParameterFactory factory(memory, &services);
            for (ULONG id = 1; id <= 150; ++id)
                factory.CreateNumericParameter(id, _bstr_t(u"value"), codes[id % 10]);
        }
        registry.RegisterMemory(&online, 2);
        registry.RegisterMemory(&offline, 1);
        registry.SelectMemoryById(2);
        offline.GetBufferAdministration()->BeginEdit();
    }
    CCommonServices services;
    CVirtualMemory online;
    CVirtualMemory offline;
    CParameters registry;
};

void SaveAndLoad(benchmark::State& state)
{
    SilentLogger logger;
    // Swapped back after the loop, because the local logger ends with this function.
    CLogger* previous = SetLogger(&logger);
    Model model;
    CPersistenceService service(&model.services, &model.registry, nullptr);
    for (auto _ : state)
    {
        const _bstr_t section = service.WriteToXML();
        service.ReadFromXML(section);
        // Keeps the optimizer from dropping the result as unused.
        benchmark::DoNotOptimize(section);
    }
    SetLogger(previous);
}
BENCHMARK(SaveAndLoad)->Unit(benchmark::kMicrosecond);

} // namespace
