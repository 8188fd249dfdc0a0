// Cost of the user-interface road through a parameter memory: every
// parameter read and written as engineering text in the working copy, then
// the edit copy committed. Memories of 50, 150 (the transmitter's size) and
// 450 parameters of mixed kinds; the cost must grow linearly.
#include "DeviceModel/Parameters/CommonServices.h"
#include "DeviceModel/Parameters/EnumParameters.h"
#include "DeviceModel/Parameters/NumericParameters.h"
#include "DeviceModel/Parameters/ParameterFactory.h"
#include "DeviceModel/Parameters/StringParameters.h"
#include "DeviceModel/Parameters/VirtualMemory.h"
#include "Framework/Logger.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

// Keeps the device-model logger's lines out of the measurement.
class SilentLogger : public CLogger
{
public:
    bool Log(const _bstr_t&) override { return true; }
    bool Log(LONG, const _bstr_t&, const _bstr_t&, const _bstr_t&, const _bstr_t&) override { return true; }
    bool Configure(const _bstr_t&) override { return true; }
};

// Member order matters here. SetLogger needs the silent logger to exist, the services and memory
// are then built with it installed, and the memory takes the address of services, which must
// therefore be declared before it and outlive it.
struct Dictionary
{
    explicit Dictionary(ULONG count) : memory(nullptr, &services, _bstr_t(u"OfflineParameters"), false)
    {
        CParameterFactory factory(&memory, &services);
        const ULONG numericCodes[] = {10, 11, 12, 13, 18, 19, 20, 21, 50, 51};
        for (ULONG id = 0; id < count; ++id)
        {
            const std::u16string name = u"parameter_" + std::u16string(1, static_cast<char16_t>(u'a' + id % 26));
            // Out of every eight ids, remainders 0 to 5 give numbers, 6 an enumeration and 7 a
            // string. A count of 50 gives 38 numbers, 6 enumerations and 6 strings. Each branch
            // pushes exactly one pair, so texts[id] belongs to parameter id.
            switch (id % 8)
            {
            case 6:
            {
                CEnumParameter* enumeration = factory.CreateEnumParameter(id, _bstr_t(name.c_str()), 60);
                for (BYTE value = 0; value < 8; ++value)
                    enumeration->AddPossibleValue(value, _bstr_t(u"value_EnumDescr"), _bstr_t(u"value_Help"));
                // The entries share one label, so the texts name an entry by its value; both 3 and
                // 5 lie within the values 0 to 7 added above.
                texts.push_back({_bstr_t(u"3"), _bstr_t(u"5")});
                break;
            }
            case 7:
                factory.CreateStringParameter(id, _bstr_t(name.c_str()), id % 16 == 7 ? 80 : 81, 8);
                texts.push_back({_bstr_t(u"PT-101"), _bstr_t(u"LT-202")});
                break;
            default:
            {
                CNumericParameter* number = factory.CreateNumericParameter(id, _bstr_t(name.c_str()), numericCodes[id % 10]);
                // Both texts pushed below, 12 and 42, must stay inside this range, or the
                // benchmark stops with its refusal error.
                number->AddRange(0, 100);
                number->SetFactor(1.0);
                texts.push_back({_bstr_t(u"12"), _bstr_t(u"42")});
                break;
            }
            }
        }
        memory.BeginEdit();
    }

    SilentLogger silent;
    CLogger* previous = SetLogger(&silent);
    CCommonServices services;
    CVirtualMemory memory;
    std::vector<std::pair<_bstr_t, _bstr_t>> texts;

    // The body runs before the members are destroyed, so the earlier logger is back in place
    // before the silent one goes away.
    ~Dictionary() { SetLogger(previous); }
};

void ReadWriteAndCommit(benchmark::State& state)
{
    const ULONG count = static_cast<ULONG>(state.range(0));
    Dictionary dictionary(count);
    bool second = false;
    std::size_t shownLength = 0;
    for (auto _ : state)
    {
        for (ULONG id = 0; id < count; ++id)
        {
            IParameter* parameter = dictionary.memory.GetParameter(id);
            shownLength += parameter->GetEngineeringValue().length();
            const auto& pair = dictionary.texts[id];
            _bstr_t error;
            if (!parameter->SetFromEngineeringValue(second ? pair.second : pair.first, error))
                state.SkipWithError("a text was refused");
        }
        benchmark::DoNotOptimize(dictionary.memory.CommitWholeWorkingCopy());
        // Alternating the pair makes each pass write a text that differs from the one left by the
        // pass before, so the commit has changed values to carry over.
        second = !second;
    }
    benchmark::DoNotOptimize(shownLength);
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

} // namespace

// The three sizes give the fit its points: SetComplexityN reports the parameter count as N, and oN
// fits the measured times to a straight line.
BENCHMARK(ReadWriteAndCommit)->Arg(50)->Arg(150)->Arg(450)->Complexity(benchmark::oN);
