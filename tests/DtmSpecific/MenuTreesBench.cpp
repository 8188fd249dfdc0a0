// Cost of the controls' two most frequent requests on the transmitter's
// menu trees and dictionary: the whole-control layout (navigation tree) and
// the view data of the largest view (the linearisation table, 42 parameters
// and a caption) for the highest user level, online and offline.
#include "DeviceModel/Parameters/CommonServices.h"
#include "DeviceModel/Parameters/EnumParameters.h"
#include "DeviceModel/UI/MenuBuilder.h"
#include "DeviceModel/Parameters/ParameterFactory.h"
#include "DeviceModel/Parameters/Parameters.h"
#include "DeviceModel/Parameters/VirtualMemory.h"
#include "DtmSpecific/MenuInitializer.h"
#include "DtmSpecific/ParameterInitializer.h"
#include "Dtm/DeviceModel/UserInfo.h"
#include "Framework/LanguageSupportImpl.h"
#include "Framework/Logger.h"
#include "support/TestFiles.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
class SilentLogger : public CLogger
{
public:
    bool Log(const _bstr_t&) override { return true; }
    bool Log(LONG, const _bstr_t&, const _bstr_t&, const _bstr_t&, const _bstr_t&) override { return true; }
    bool Configure(const _bstr_t&) override { return true; }
};

// A device model's memories with the standard HART parameters and the dictionary, and the menu builder with the trees.
struct Model
{
    Model()
    {
        SetLogger(&logger);
        const std::string file = testsupport::SourcePath("NLS/Language.xml");
        GetLanguageSupport()->SetLanguageFromFile(_bstr_t(file.c_str()), _bstr_t(u"1033"), false);
        registry.RegisterMemory(&online, 2);
        registry.RegisterMemory(&offline, 1);
        TransmitterParameterInitializer(&online, &services, nullptr).Initialize();
        TransmitterParameterInitializer(&offline, nullptr, nullptr).Initialize();
        registry.SelectMemoryById(2);
        builder = std::make_unique<CMenuBuilder>(&registry, &services, nullptr, nullptr, nullptr);
        CMenuInitializer(builder.get()).Initialize();
        user.LoadFromXML(_bstr_t(u"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><UserInformation "
                                 u"userLevel='planningEngineer' administrator='1' oemService='1'/></FDT>"));
    }
    ~Model() { SetLogger(nullptr); }

    SilentLogger logger;
    CCommonServices services;
    CVirtualMemory online{nullptr, &services, _bstr_t(u"OnlineParameters"), true};
    CVirtualMemory offline{nullptr, &services, _bstr_t(u"OfflineParameters"), false};
    CParameters registry;
    std::unique_ptr<CMenuBuilder> builder;
    CUserInfo user;
};

Model& TheModel()
{
    static Model model;
    return model;
}

void WholeControlLayout(benchmark::State& state)
{
    Model& model = TheModel();
    const bool online = state.range(0) == 2;
    const _bstr_t progId(online ? u"KR70OnlineUI.UICtrl" : u"KR70OfflineUI.UICtrl");
    for (auto _ : state)
        benchmark::DoNotOptimize(model.builder->GetLayoutDescription(&model.user, progId, static_cast<LONG>(state.range(0))));
}
BENCHMARK(WholeControlLayout)->Arg(2)->Arg(1)->Unit(benchmark::kMicrosecond);

// The control's own road: the view's layout, then the data of its controls.
void LargestViewData(benchmark::State& state)
{
    Model& model = TheModel();
    const _bstr_t progId(u"KR70OfflineUI.UICtrl");
    // The answer holds the 42 parameters of the view.
    const std::string answer(static_cast<const char*>(model.builder->GetViewData(&model.user, progId, 1, 50030)));
    size_t entries = 0;
    for (size_t at = answer.find("<ControlData "); at != std::string::npos; at = answer.find("<ControlData ", at + 1))
        ++entries;
    if (entries != 42)
        state.SkipWithError("the linearisation view's data is not complete");
    for (auto _ : state)
        benchmark::DoNotOptimize(model.builder->GetViewData(&model.user, progId, 1, 50030));
}
BENCHMARK(LargestViewData)->Unit(benchmark::kMicrosecond);

void LargestViewLayout(benchmark::State& state)
{
    Model& model = TheModel();
    const _bstr_t progId(u"KR70OfflineUI.UICtrl");
    for (auto _ : state)
        benchmark::DoNotOptimize(model.builder->GetLayoutDescription(&model.user, progId, 1, 50030));
}
BENCHMARK(LargestViewLayout)->Unit(benchmark::kMicrosecond);
} // namespace
