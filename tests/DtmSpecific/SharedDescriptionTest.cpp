// The transmitter's description built once per process and shared by every
// device model: many models built and read on several threads at once all
// see the one description, and a change that one model makes to what
// describes its parameters (a range, an enumeration's entries, a bit's
// status, a display format, a label, a help or unit key, a collection's
// members, an index array's elements) stays in that model. Threads that build the first models of a
// process at once all read the one description block of each parameter.
#include "DeviceModel/Hart/Command.h"
#include "DeviceModel/Hart/CommandAssembler.h"
#include "DeviceModel/Hart/CommandSelection.h"
#include "DeviceModel/Parameters/CommonServices.h"
#include "DeviceModel/Parameters/EnumParameters.h"
#include "DeviceModel/Parameters/HARTIndexArray.h"
#include "DeviceModel/Parameters/NumericParameter.h"
#include "DeviceModel/Parameters/Parameters.h"
#include "DeviceModel/Parameters/StandardCollectionParameter.h"
#include "DeviceModel/Parameters/VirtualMemory.h"
#include "DtmSpecific/CommandInitializer.h"
#include "DtmSpecific/CommandTable.h"
#include "DtmSpecific/DictionaryTable.h"
#include "DtmSpecific/ParameterInitializer.h"
#include "DtmSpecific/SharedDescription.h"
#include "TransmitterModelFixture.h"

#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace kr70::transmitter;
using namespace transmittertest;

namespace
{

// What one device model holds of the description: both memories and the
// command table, built as the HART device model builds them.
struct Model
{
    Model()
    {
        registry.RegisterMemory(&online, 2);
        registry.RegisterMemory(&offline, 1);
        TransmitterParameterInitializer(&online, &services, nullptr).Initialize();
        TransmitterParameterInitializer(&offline, nullptr, nullptr).Initialize();
        registry.SelectMemoryById(2);
        CCommandInitializer(&assembler, &selector).Initialize();
    }

    CCommonServices services;
    CVirtualMemory online{nullptr, &services, _bstr_t(u"OnlineParameters"), true};
    CVirtualMemory offline{nullptr, &services, _bstr_t(u"OfflineParameters"), false};
    CParameters registry;
    CCommandAssembler assembler{nullptr, &services, &registry};
    CCommandSelector selector{&services};
};

void DescribeMemory(CVirtualMemory& memory, std::string& text)
{
    std::vector<ULONG> ids = {kDeviceStatusParameter, kPollingAddressParameter, kTagParameter};
    for (const PrimitiveParameter& row : PrimitiveParameters())
        ids.push_back(row.id);
    for (ULONG id : ids)
    {
        CPrimitiveParameter& parameter = *memory.GetPrimitiveParameter(id);
        text += std::to_string(id) + " " + Utf8(parameter.GetName()) + " label=" + Utf8(parameter.GetLabel()) +
                " help=" + Utf8(parameter.GetHelp()) + " unit=" + Utf8(parameter.GetUnit()) +
                " value=" + Utf8(parameter.GetEngineeringValue());
        if (auto* numeric = dynamic_cast<CNumericParameter*>(&parameter))
            text += " format=" + Utf8(numeric->GetDisplayFormat()) + " min=" + Utf8(numeric->GetMinimumText()) +
                    " max=" + Utf8(numeric->GetMaximumText()) + " factor=" + std::to_string(numeric->GetFactor());
        if (auto* enumeration = dynamic_cast<CEnumParameter*>(&parameter))
            for (const CPossibleEnumValue* entry : enumeration->GetPossibleValues())
                text += " [" + std::to_string(entry->m_value) + " " + Utf8(entry->m_label) + " " +
                        Utf8(entry->m_help) + "]";
        if (auto* bits = dynamic_cast<CBitEnumParameter*>(&parameter))
            for (const CPossibleEnumValue* bit : bits->GetBits())
                text += " [" + std::to_string(bit->m_value) + " " + Utf8(bit->m_label) + " " +
                        std::to_string(bits->GetBitStatus(static_cast<ULONG>(bit->m_value))) + "]";
        text += "\n";
    }
    for (const Collection& row : Collections())
    {
        auto& collection = dynamic_cast<CStandardCollectionParameter&>(*memory.GetParameter(row.id));
        text += "collection " + std::to_string(row.id) + " " + Utf8(collection.GetName());
        for (const auto& [memberId, member] : collection.GetMembers())
            text += " [" + std::to_string(memberId) + " " + std::to_string(member.parameterId) + "]";
        text += "\n";
    }
    for (const IndexArray& row : IndexArrays())
    {
        auto& array = dynamic_cast<CHARTIndexArray&>(*memory.GetParameter(row.id));
        text += "array " + std::to_string(row.id) + " " + Utf8(array.GetName()) + " size " +
                std::to_string(array.GetSize()) + " count " + std::to_string(array.GetElementCount());
        for (const ArrayElement& element : array.GetElements())
            text += " [" + std::to_string(element.indexValue) + " " + std::to_string(element.parameterId) + " " +
                    std::to_string(element.memberSelector) + " " + (element.selectorIsParameter ? "p" : "m") + " " +
                    Utf8(element.label) + " " + Utf8(element.help) + "]";
        text += "\n";
    }
}

// Everything a reader of the model sees of the description, as text: every
// parameter of both memories and the request of every command.
std::string Describe(Model& model)
{
    std::string text;
    DescribeMemory(model.online, text);
    DescribeMemory(model.offline, text);
    for (const HartCommand& row : HartCommands())
    {
        const auto* command = dynamic_cast<const CHARTCommand*>(model.assembler.GetCommand(row.number));
        text += "command " + std::to_string(row.number) + (command != nullptr ? " " : " missing ") +
                Utf8(model.assembler.AssembleRequest(0, row.number)) + " codes " +
                std::to_string(command != nullptr ? command->GetResponseCodes().size() : 0) + "\n";
    }
    return text;
}

// The index array the change below adds an element to (the first of the
// table), in the model's offline memory, and the index it adds.
constexpr LONG kAddedIndex = 250;
CHARTIndexArray& ChangedArray(Model& model)
{
    return dynamic_cast<CHARTIndexArray&>(*model.offline.GetParameter(IndexArrays().front().id));
}

// Changes to the description of some of the model's parameters, one of each
// kind of change a setter can make.
void ChangeDescription(Model& model)
{
    CVirtualMemory& memory = model.offline;
    memory.GetNumericParameter(21)->SetRangeMaximum(99.0, 0);                // pressureDampingValue
    memory.GetNumericParameter(6)->SetDisplayFormat(_bstr_t(u"%03u"));       // request_preambles
    dynamic_cast<CEnumParameter*>(memory.GetParameter(14))->AddPossibleValue(200, _bstr_t(u"x"), _bstr_t(u"y"));
    dynamic_cast<CBitEnumParameter*>(memory.GetParameter(kDeviceStatusParameter))->SetBitStatus(0x80, 0);
    memory.GetPrimitiveParameter(15)->SetLabel(_bstr_t(u"changed_label"));   // pressureValue
    memory.GetPrimitiveParameter(16)->SetHelp(_bstr_t(u"changed_help"));     // the loop current
    memory.GetPrimitiveParameter(16)->SetUnit(_bstr_t(u"changed_unit"));
    dynamic_cast<CStandardCollectionParameter*>(memory.GetParameter(41000))->AddMember(9, 16, _bstr_t(u""), _bstr_t(u""));
    ChangedArray(model).AddElement(kAddedIndex, 41000, -1, false, _bstr_t(u"added"), _bstr_t(u""));
}

class SharedDescriptionTest : public ::testing::Test
{
protected:
    void SetUp() override { LoadEnglishTexts(); }

    RecordingLogger m_log;
};

} // namespace

TEST_F(SharedDescriptionTest, AModelsChangeToItsDescriptionStaysInThatModel)
{
    Model changed;
    Model other;
    const std::string before = Describe(other);
    ASSERT_EQ(Describe(changed), before);

    ChangeDescription(changed);

    CVirtualMemory& memory = changed.offline;
    EXPECT_EQ(Utf8(memory.GetNumericParameter(21)->GetMaximumText()), "99.000");
    EXPECT_EQ(Utf8(memory.GetNumericParameter(6)->GetDisplayFormat()), "%03u");
    EXPECT_EQ(Utf8(dynamic_cast<CEnumParameter*>(memory.GetParameter(14))->LabelOf(200)), "x");
    EXPECT_EQ(dynamic_cast<CBitEnumParameter*>(memory.GetParameter(kDeviceStatusParameter))->GetBitStatus(0x80), 0);
    EXPECT_EQ(Utf8(memory.GetPrimitiveParameter(15)->GetLabel()), "changed_label");
    EXPECT_EQ(Utf8(memory.GetPrimitiveParameter(16)->GetHelp()), "changed_help");
    EXPECT_EQ(Utf8(memory.GetPrimitiveParameter(16)->GetUnit()), "changed_unit");
    // The label set before stays beside the help and unit set after it.
    EXPECT_EQ(Utf8(memory.GetPrimitiveParameter(16)->GetLabel()),
              Utf8(other.offline.GetPrimitiveParameter(16)->GetLabel()));
    EXPECT_EQ(dynamic_cast<CStandardCollectionParameter*>(memory.GetParameter(41000))->GetMemberCount(), 8);
    // The same parameters of the model's other memory, another model and a
    // model built afterwards keep the description.
    EXPECT_EQ(Utf8(changed.online.GetNumericParameter(21)->GetMaximumText()),
              Utf8(other.online.GetNumericParameter(21)->GetMaximumText()));
    EXPECT_EQ(dynamic_cast<CBitEnumParameter*>(changed.online.GetParameter(kDeviceStatusParameter))->GetBitStatus(0x80),
              2);
    EXPECT_EQ(Utf8(changed.online.GetPrimitiveParameter(16)->GetUnit()), "mA");
    EXPECT_EQ(dynamic_cast<CStandardCollectionParameter*>(changed.online.GetParameter(41000))->GetMemberCount(), 7);
    // The element added to one index array: there, and in no other.
    const auto count = static_cast<LONG>(IndexArrays().front().elements.size());
    EXPECT_EQ(ChangedArray(changed).GetElementCount(), count + 1);
    EXPECT_EQ(Utf8(ChangedArray(changed).GetElements().back().label), "added");
    EXPECT_EQ(ChangedArray(other).GetElementCount(), count);
    EXPECT_EQ(dynamic_cast<CHARTIndexArray&>(*changed.online.GetParameter(IndexArrays().front().id)).GetElementCount(),
              count);
    // The first element's index again is refused, and changes nothing.
    EXPECT_ANY_THROW(ChangedArray(other).AddElement(static_cast<LONG>(IndexArrays().front().elements.front().index),
                                                    41000, -1, false, _bstr_t(u""), _bstr_t(u"")));
    EXPECT_EQ(ChangedArray(other).GetElementCount(), count);
    EXPECT_EQ(Describe(other), before);
    EXPECT_EQ(Describe(*std::make_unique<Model>()), before);
    EXPECT_TRUE(m_log.Errors().empty());
}

TEST_F(SharedDescriptionTest, ModelsBuiltAndReadOnSeveralThreadsAtOnceSeeOneDescription)
{
    const std::string expected = Describe(*std::make_unique<Model>());
    constexpr int kThreads = 6;
    std::latch start(kThreads);
    std::vector<std::string> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            auto model = std::make_unique<Model>();
            seen[i] = Describe(*model);
            // One thread changes its model's description while the others
            // build and read theirs.
            if (i == 0)
                ChangeDescription(*model);
            auto another = std::make_unique<Model>();
            model.reset();
            if (seen[i] == expected)
                seen[i] = Describe(*another);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(seen[i], expected) << "thread " << i;
    EXPECT_TRUE(m_log.Errors().empty());
}

// Registered as a test of its own (its own process), so that these threads
// are the first to ask for the shared description: they race to build it.
TEST(SharedDescriptionFirstUse, ModelsBuiltOnSeveralThreadsAtOnceFirstAllReadTheOneDescriptionBlockOfEachParameter)
{
    LoadEnglishTexts();
    RecordingLogger log;
    constexpr int kThreads = 6;
    std::latch start(kThreads);
    std::vector<std::unique_ptr<Model>> models(kThreads);
    std::vector<std::string> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            models[i] = std::make_unique<Model>();
            seen[i] = Describe(*models[i]);
        });
    for (std::thread& thread : threads)
        thread.join();

    const std::string expected = Describe(*std::make_unique<Model>());
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(seen[i], expected) << "thread " << i;
    // What never changes about a parameter lies once in the process: the
    // parameter of each row in every memory of every model refers to the
    // row's block, and so do the collections and index arrays.
    const std::vector<CSharedDescription::Parameter>& shared = CSharedDescription::Parameters();
    const std::vector<PrimitiveParameter>& rows = PrimitiveParameters();
    ASSERT_EQ(shared.size(), rows.size());
    std::vector<ULONG> structureIds;
    for (const Collection& row : Collections())
        structureIds.push_back(row.id);
    for (const IndexArray& row : IndexArrays())
        structureIds.push_back(row.id);
    const std::vector<CParameterDescriptionRef>& structures = CSharedDescription::StructureDescriptions();
    ASSERT_EQ(structures.size(), structureIds.size());
    for (int i = 0; i < kThreads; ++i)
        for (CVirtualMemory* memory : {&models[i]->online, &models[i]->offline})
        {
            for (std::size_t r = 0; r < rows.size(); ++r)
            {
                const auto* parameter = dynamic_cast<const CParameterBase*>(memory->GetParameter(rows[r].id));
                ASSERT_NE(parameter, nullptr) << rows[r].id;
                EXPECT_EQ(parameter->Description().get(), shared[r].description.get())
                    << "thread " << i << " parameter " << rows[r].id;
            }
            for (std::size_t s = 0; s < structureIds.size(); ++s)
            {
                const auto* structure = dynamic_cast<const CParameterBase*>(memory->GetParameter(structureIds[s]));
                ASSERT_NE(structure, nullptr) << structureIds[s];
                EXPECT_EQ(structure->Description().get(), structures[s].get())
                    << "thread " << i << " structure " << structureIds[s];
            }
        }
    EXPECT_TRUE(log.Errors().empty());
}
