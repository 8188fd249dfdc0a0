// The HART device model assembled on a DTM business object (hosted as the
// coclass holds it, without the library) with the KR70's device description:
// the creation order, the initializer order, the UI modes, the memories and
// the edit session it leaves, and its failure reports and clean-up.
#include "Dtm/CoreImpl/CoreImplTestSupport.h"

#include "DeviceModel/Parameters/CommonServices.h"
#include "DeviceModel/Methods/HARTMethodEnvironment.h"
#include "DeviceModel/Model/HARTDeviceModel.h"
#include "DeviceModel/Model/HARTModelBuilder.h"
#include "DeviceModel/Services/HARTExportService.h"
#include "DeviceModel/Model/IDeviceDescription.h"
#include "DeviceModel/Parameters/IInitializer.h"
#include "DeviceModel/UI/MenuBuilder.h"
#include "DeviceModel/UI/UIService.h"
#include "DeviceModel/Hart/UploadService.h"
#include "DeviceModel/Parameters/VirtualMemory.h"
#include "Dtm/DeviceModel/IExportService.h"
#include "Dtm/DeviceModel/IOperations.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Dtm/HART/HartAccessSynchron.h"
#include "Dtm/UIManager/UIManager.h"
#include "DtmSpecific/KR70DeviceDescription.h"
#include "DtmSpecific/MethodInitializer.h"
#include "DtmSpecific/ServiceSettings.h"
#include "DtmSpecific/TransmitterModelFixture.h"
#include "Framework/BaseException.h"
#include "Framework/DeviceModelLogger.h"
#include "support/ApartmentThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace coreimpltest;
using transmittertest::LoggedEntry;
using transmittertest::RecordingLogger;

namespace
{
constexpr char16_t kOffline[] = u"KR70OfflineUI.UICtrl";
constexpr char16_t kOnline[] = u"KR70OnlineUI.UICtrl";

using Runs = std::vector<std::string>;

// The KR70's description, recording which initializer runs when (and with
// which targets); one named step can be made to throw instead.
class RecordingDescription : public IDeviceDescription
{
public:
    RecordingDescription(std::shared_ptr<Runs> runs, std::string failingStep)
        : m_runs(std::move(runs)), m_failingStep(std::move(failingStep))
    {
    }

    std::unique_ptr<IInitializer> CreateParameterInitializer(IVirtualMemory* memory, ICommonServices* services,
                                                             IOperations* operations) override
    {
        const std::string name = transmittertest::Utf8(memory->GetName()) + (services ? " with services" : "");
        return Wrap(name, m_real.CreateParameterInitializer(memory, services, operations));
    }
    std::unique_ptr<IInitializer> CreateCommandInitializer(CCommandAssembler* assembler,
                                                           CCommandSelector* selector) override
    {
        return Wrap("commands", m_real.CreateCommandInitializer(assembler, selector));
    }
    std::unique_ptr<IInitializer> CreateTransferOrderInitializer(IHartUploadService* upload,
                                                                 IDownloadService* download) override
    {
        return Wrap("transfer orders", m_real.CreateTransferOrderInitializer(upload, download));
    }
    std::unique_ptr<IInitializer> CreateMethodInitializer(CHARTMethodEnvironment* environment) override
    {
        return Wrap("methods", m_real.CreateMethodInitializer(environment));
    }
    std::unique_ptr<IInitializer> CreateMenuInitializer(IMenuBuilder* builder) override
    {
        return Wrap("menus", m_real.CreateMenuInitializer(builder));
    }
    std::unique_ptr<IInitializer> CreateServicesInitializer(IDeviceModel* model) override
    {
        return Wrap("services", m_real.CreateServicesInitializer(model));
    }

private:
    class Step : public IInitializer
    {
    public:
        Step(std::string name, std::unique_ptr<IInitializer> inner, std::shared_ptr<Runs> runs, bool fails)
            : m_name(std::move(name)), m_inner(std::move(inner)), m_runs(std::move(runs)), m_fails(fails)
        {
        }
        void Initialize() override
        {
            m_runs->push_back(m_name);
            if (m_fails)
                throw std::runtime_error("description damaged");
            m_inner->Initialize();
        }

    private:
        std::string m_name;
        std::unique_ptr<IInitializer> m_inner;
        std::shared_ptr<Runs> m_runs;
        bool m_fails;
    };

    std::unique_ptr<IInitializer> Wrap(const std::string& name, std::unique_ptr<IInitializer> inner)
    {
        return std::make_unique<Step>(name, std::move(inner), m_runs, name == m_failingStep);
    }

    CKR70DeviceDescription m_real;
    std::shared_ptr<Runs> m_runs;
    std::string m_failingStep;
};

// An export service that logs through the device model's common services
// when it is deleted, as any service may.
class LoggingExport : public IExportService
{
public:
    explicit LoggingExport(ICommonServices* services) : m_services(services) {}
    ~LoggingExport() override { m_services->GetLogger()->Log(_bstr_t(u"export service released"), _bstr_t(u"")); }
    bool AddExportedParameter(ULONG) override { return true; }
    void ExportVariables(IExportDocument&) override {}
    void ImportVariables(IExportDocument&) override {}

private:
    ICommonServices* m_services;
};

// The HART family's builder with steps a test can make fail or replace.
class ProbedBuilder : public CHARTModelBuilder
{
public:
    using CHARTModelBuilder::CHARTModelBuilder;
    bool failOperations = false;
    bool loggingExport = false;

    CMethodLayer CreateMethodLayer(const CModelParts& parts) override
    {
        if (failOperations)
            throw std::runtime_error("no method store");
        return CHARTModelBuilder::CreateMethodLayer(parts);
    }
    std::unique_ptr<IExportService> CreateExportService(const CModelParts& parts,
                                                        const CDeviceModelEnvironment& environment) override
    {
        if (loggingExport)
            return std::make_unique<LoggingExport>(parts.model->GetCommonServices());
        return CHARTModelBuilder::CreateExportService(parts, environment);
    }
};

class HARTDeviceModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_object = m_frame.Run([] { return CoreObject::Create(nullptr, false); });
        ASSERT_NE(m_object, nullptr);
        transmittertest::LoadEnglishTexts();
    }
    void TearDown() override
    {
        m_frame.Run([&] {
            m_model.reset();
            m_object->Object().PrepareToRelease();
            m_object->Release();
        });
        m_frame.Stop();
    }

    ProbedBuilder& Make(const std::string& failingStep = "")
    {
        auto builder = std::make_unique<ProbedBuilder>(std::make_unique<RecordingDescription>(m_runs, failingStep));
        ProbedBuilder& probes = *builder;
        m_model = std::make_unique<CHARTDeviceModel>(std::unique_ptr<IDeviceModelBuilder>(std::move(builder)));
        return probes;
    }
    // Initializes the model on the frame thread; the exception's code, or -1 when none.
    LONG Initialize(LONG uiMode)
    {
        return m_frame.Run([&] {
            try
            {
                CDTMCoreImpl& core = m_object->Object();
                m_model->Initialize(core.Adapter().DeviceModelEnvironment(), m_access, uiMode, _bstr_t(kOffline),
                                    _bstr_t(kOnline));
                return static_cast<LONG>(-1);
            }
            catch (const CBaseException& failure)
            {
                return static_cast<LONG>(failure.GetErrorCode());
            }
        });
    }
    // The device-model lines (of any level) in order.
    std::vector<std::string> ModelLines(LONG level = -1) const
    {
        std::vector<std::string> lines;
        for (const LoggedEntry& entry : m_log.Entries())
            if (entry.source == ">>DeviceModel<<" && (level < 0 || entry.level == level))
                lines.push_back(entry.message);
        return lines;
    }
    CVirtualMemory& Memory(ULONG id)
    {
        return dynamic_cast<CVirtualMemory&>(*m_model->GetParameters()->GetMemoryById(id));
    }
    static bool EditOpen(CVirtualMemory& memory) { return memory.GetBuffer(true) != memory.GetBuffer(false); }

    RecordingLogger m_log;
    testsupport::ApartmentThread m_frame{"frame"};
    CoreObject* m_object = nullptr;
    CHartAccessSynchron m_access;
    std::shared_ptr<Runs> m_runs = std::make_shared<Runs>();
    std::unique_ptr<CHARTDeviceModel> m_model;
};
} // namespace

TEST_F(HARTDeviceModelTest, InitializeCreatesTheServicesInOrderAndRunsTheDescriptionMemoryByMemory)
{
    Make();
    ASSERT_EQ(Initialize(1), -1);

    const std::vector<std::string> expected = {
        "Initializing Device Model!",
        "Diagnosis Parameters are up and running!",
        "Configuration Parameters are up and running!",
        "Communication is up and running!",
        "Identification Service is up and running!",
        "FDT Services are up and running!",
        "Method Layer is up and ready!",
        "UI Service is up and running!",
        "Device Model is up and running!",
    };
    std::vector<std::string> traces;
    for (const std::string& line : ModelLines())
        if (std::find(expected.begin(), expected.end(), line) != expected.end())
            traces.push_back(line);
    EXPECT_EQ(traces, expected);
    // The device methods come with the method layer, before the parameters.
    // The offline memory's parameters enter the names; the online memory's
    // are made on their first use, which the set-up does not make.
    EXPECT_EQ(*m_runs, (Runs{"methods", "OfflineParameters with services", "commands", "transfer orders", "menus",
                             "services"}));
    EXPECT_FALSE(Memory(2).ParametersMade());
    // The only warnings are the command selector's, for process-channel
    // parameters that no command writes (or reads).
    for (const std::string& line : ModelLines(1))
        EXPECT_EQ(line.rfind("No commands to ", 0), 0u) << line;

    // The online memory is current; the data set (memory 1) is open for editing.
    IParameters& registry = *m_model->GetParameters();
    EXPECT_EQ(registry.GetCurrentMemory(), &Memory(2));
    EXPECT_TRUE(EditOpen(Memory(1)));
    EXPECT_FALSE(EditOpen(Memory(2)));
    // Both memories hold the whole transmitter, laid out alike.
    EXPECT_GT(Memory(1).GetBuffer(false)->GetLength(), 400u);
    EXPECT_EQ(Memory(1).GetBuffer(false)->GetLength(), Memory(2).GetBuffer(false)->GetLength());
    // Each memory notifies only its own control.
    EXPECT_EQ(Memory(1).GetObservers(), std::list<_bstr_t>{_bstr_t(kOffline)});
    EXPECT_EQ(Memory(2).GetObservers(), std::list<_bstr_t>{_bstr_t(kOnline)});
    // The sink is the DTM's UI manager, reached through the handle the DTM
    // object keeps for holders that may outlive its frame relation.
    EXPECT_EQ(Memory(1).GetNotificationSink(), &m_object->Object().Adapter().Controls());

    EXPECT_NE(m_model->GetCommunication(), nullptr);
    EXPECT_NE(m_model->GetIdentificationService(), nullptr);
    EXPECT_NE(m_model->GetAuditService(), nullptr);
    EXPECT_NE(dynamic_cast<CHartUploadService*>(m_model->GetUploadService()), nullptr);
    EXPECT_NE(m_model->GetDownloadService(), nullptr);
    EXPECT_NE(m_model->GetPersistenceService(), nullptr);
    EXPECT_NE(m_model->GetExportService(), nullptr);
    EXPECT_NE(m_model->GetOnlineConsistencyService(), nullptr);
    EXPECT_NE(m_model->GetCommonServices(), nullptr);
    EXPECT_NE(m_model->GetDocumentationService(), nullptr);
    // The export service is the HART one, and the service settings had it make the process channels.
    auto* exports = dynamic_cast<CHARTExportService*>(m_model->GetExportService());
    ASSERT_NE(exports, nullptr);
    EXPECT_EQ(exports->GetProcessChannelParameters().size(), kr70::transmitter::ProcessChannelParameters().size());
    // The runner holds the transmitter's methods, and the UI service's method
    // look-up answers them.
    IOperations* operations = m_model->GetOperations();
    ASSERT_NE(operations, nullptr);
    for (const kr70::transmitter::MethodRow& row : kr70::transmitter::MethodRows())
    {
        IMethod* method = operations->GetMethod(row.id);
        EXPECT_NE(method, nullptr) << row.name;
        EXPECT_EQ(operations->GetMethodByName(_bstr_t(row.name)), method) << row.name;
    }
    EXPECT_FALSE(operations->IsMethodRunning());
    auto* menus = dynamic_cast<CMenuBuilder*>(m_model->GetUIService());
    ASSERT_NE(menus, nullptr);
    const std::string online = transmittertest::Utf8(menus->GetLayoutDescription(nullptr, _bstr_t(kOnline), 2));
    EXPECT_FALSE(online.empty());
    EXPECT_EQ(ModelLines(0), std::vector<std::string>{}) << "no method item left without its method";

    // The first ask for an online parameter makes them all, without names,
    // over the values the memory held.
    const std::vector<BYTE> held(Memory(2).GetBuffer(false)->GetData(),
                                 Memory(2).GetBuffer(false)->GetData() + Memory(2).GetBuffer(false)->GetLength());
    EXPECT_EQ(Memory(2).GetReadableParameterIds(), Memory(1).GetReadableParameterIds());
    EXPECT_TRUE(Memory(2).ParametersMade());
    EXPECT_EQ(m_runs->back(), "OnlineParameters");
    EXPECT_EQ(std::vector<BYTE>(Memory(2).GetBuffer(false)->GetData(),
                                Memory(2).GetBuffer(false)->GetData() + Memory(2).GetBuffer(false)->GetLength()),
              held);
    EXPECT_EQ(ModelLines(0), std::vector<std::string>{});
}

TEST_F(HARTDeviceModelTest, TheUIModeChoosesTheUIServiceAndOnlyTheMenuTreeBuildsMenus)
{
    struct Case
    {
        LONG uiMode;
        const char* service;
        bool menus;
    };
    for (const Case& c : {Case{0, "layout file", false}, Case{1, "menu builder", true}, Case{7, "none", false}})
    {
        SCOPED_TRACE(c.uiMode);
        m_runs->clear();
        Make();
        ASSERT_EQ(Initialize(c.uiMode), -1);
        IUIService* ui = m_model->GetUIService();
        const std::string kind = dynamic_cast<CMenuBuilder*>(ui) ? "menu builder"
                                 : dynamic_cast<CUIService*>(ui) ? "layout file"
                                 : ui == nullptr                 ? "none"
                                                                 : "other";
        EXPECT_EQ(kind, c.service);
        EXPECT_EQ(std::count(m_runs->begin(), m_runs->end(), "menus"), c.menus ? 1 : 0);
        // Everything else is built alike.
        EXPECT_EQ(m_runs->back(), "services");
        EXPECT_NE(m_model->GetOnlineConsistencyService(), nullptr);
        m_frame.Run([&] { m_model.reset(); });
    }
}

TEST_F(HARTDeviceModelTest, WithoutTheCoresInterfacesOrCoreNothingIsCreatedAndCode512IsRaised)
{
    Make();
    // The model's own Initialize without the HART binding: no core interfaces.
    const LONG withoutInterfaces = m_frame.Run([&] {
        try
        {
            CDTMCoreImpl& core = m_object->Object();
            const CDeviceModelEnvironment environment = core.Adapter().DeviceModelEnvironment();
            m_model->CDeviceModelBase::Initialize(&environment, 1, _bstr_t(kOffline), _bstr_t(kOnline));
        }
        catch (const CBaseException& failure)
        {
            return static_cast<LONG>(failure.GetErrorCode());
        }
        return static_cast<LONG>(-1);
    });
    EXPECT_EQ(withoutInterfaces, 512);
    const std::vector<std::string> lines = ModelLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Device Model can not be initialized because m_pBaseLibraryInterfaces is NULL!"),
              lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Initializing Device Model!"), lines.end());
    EXPECT_EQ(m_model->GetCommunication(), nullptr);
    EXPECT_EQ(m_model->GetParameters()->GetCurrentMemory(), nullptr);
    EXPECT_TRUE(m_runs->empty());
}

// A failing step is reported with its own text first, then as the failure
// of the whole model; the later steps do not run, and the model deletes what
// was built (the sanitizers watch the clean-up).
TEST_F(HARTDeviceModelTest, AFailingStepIsReportedTwiceLeavesTheLaterStepsOutAndIsCleanedUp)
{
    struct Case
    {
        const char* name;
        bool failOperations;
        const char* failingInitializer;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"operations", true, "", {"Could not create operations", "Could not create Device Model"}},
        {"parameters", false, "OfflineParameters with services", {"Could not create Device Model"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_runs->clear();
        const std::size_t before = m_log.Entries().size();
        Make(c.failingInitializer).failOperations = c.failOperations;
        EXPECT_NE(Initialize(1), -1);

        std::vector<std::string> errors;
        const std::vector<LoggedEntry> entries = m_log.Entries();
        for (std::size_t i = before; i < entries.size(); ++i)
            if (entries[i].source == ">>DeviceModel<<" && entries[i].level == 1)
                errors.push_back(entries[i].message);
        EXPECT_EQ(errors, c.errors);
        // No edit session and no consistency service after a failure.
        EXPECT_FALSE(EditOpen(Memory(1)));
        EXPECT_EQ(m_model->GetOnlineConsistencyService(), nullptr);
        if (c.failOperations)
        {
            EXPECT_TRUE(m_runs->empty());
            EXPECT_EQ(m_model->GetUIService(), nullptr);
            EXPECT_EQ(m_model->GetExportService(), nullptr);
        }
        else
        {
            // The escaping exception stopped the sequence at its first step.
            EXPECT_EQ(*m_runs, (Runs{"methods", "OfflineParameters with services"}));
            EXPECT_EQ(Memory(1).GetBuffer(false)->GetLength(), 0u);
            EXPECT_EQ(Memory(2).GetBuffer(false)->GetLength(), 0u);
        }
        EXPECT_NE(m_model->GetPersistenceService(), nullptr) << "what was built stays";
        m_frame.Run([&] { m_model.reset(); });
    }
}

TEST_F(HARTDeviceModelTest, ServicesThatLogWhileTheyAreDeletedStillHaveTheCommonServices)
{
    Make().loggingExport = true;
    ASSERT_EQ(Initialize(1), -1);
    m_frame.Run([&] { m_model.reset(); });
    const std::vector<std::string> lines = ModelLines();
    const auto shutdown = std::find(lines.begin(), lines.end(), "Shutting down Device Model ...");
    ASSERT_NE(shutdown, lines.end());
    EXPECT_NE(std::find(shutdown, lines.end(), "export service released"), lines.end());
}
