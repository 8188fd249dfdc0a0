// The parameter dictionary built into the two memories of a device model, as
// the HART parameter initializer runs it: the id set, the value buffer of 461
// bytes, every primitive parameter's settings and start value (the same
// bytes whether written as one block or reset one by one), names only from
// the online run, unit relations with their notification order, collections,
// index arrays, method actions, and a failure in the middle of the dictionary.
#include "DeviceModel/Parameters/EnumParameters.h"
#include "DeviceModel/Parameters/HARTIndexArray.h"
#include "DeviceModel/Parameters/INameLookup.h"
#include "DeviceModel/Parameters/NumericParameter.h"
#include "DeviceModel/Parameters/StandardCollectionParameter.h"
#include "DtmSpecific/DictionaryTable.h"
#include "DtmSpecific/ParameterInitializer.h"
#include "DtmSpecific/TableText.h"
#include "Dtm/UIManager/UIManager.h"
#include "Framework/BinaryBuffer.h"
#include "Framework/LanguageSupport.h"
#include "Platform/WideText.h"
#include "TransmitterModelFixture.h"
#include "TransmitterTestSupport.h"
#include "support/ApartmentThread.h"
#include "support/FakeControl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace kr70::transmitter;
using namespace transmittertest;

namespace
{

class ParameterInitializerTest : public TransmitterMemories
{
protected:
    void SetUp() override
    {
        TransmitterMemories::SetUp();
        BuildBoth();
    }
    std::vector<CVirtualMemory*> Memories() { return {&m_online, &m_offline}; }
};

// A memory that keeps a pointer to each room it is handed.
class RoomKeepingMemory : public CVirtualMemory
{
public:
    RoomKeepingMemory() : CVirtualMemory(nullptr, nullptr, _bstr_t(u"OfflineParameters"), false) {}
    CParameterRoom* AdoptRoom(std::unique_ptr<CParameterRoom> room) override
    {
        rooms.push_back(CVirtualMemory::AdoptRoom(std::move(room)));
        return rooms.back();
    }

    std::vector<CParameterRoom*> rooms;
};

std::set<ULONG> ExpectedIds()
{
    std::set<ULONG> ids = {0, 1, 2};
    for (const PrimitiveParameter& row : PrimitiveParameters())
        ids.insert(row.id);
    for (const Collection& row : Collections())
        ids.insert(row.id);
    for (const IndexArray& row : IndexArrays())
        ids.insert(row.id);
    return ids;
}

std::string FactoryFormat(std::uint32_t typeCode)
{
    if (typeCode >= 10 && typeCode <= 13)
        return "%u";
    if (typeCode >= 18 && typeCode <= 21)
        return "%d";
    return "";
}

} // namespace

TEST_F(TransmitterMemories, TheDictionarysParametersAreMadeInOneRoomThatTheMemoryOwns)
{
    RoomKeepingMemory memory;
    Build(memory, nullptr);
    ASSERT_EQ(1u, memory.rooms.size());
    for (const PrimitiveParameter& row : PrimitiveParameters())
        EXPECT_TRUE(memory.rooms.front()->Holds(memory.GetParameter(row.id))) << row.id;
}

TEST_F(ParameterInitializerTest, BothMemoriesHoldTheSameIdsInTheSameBufferLayout)
{
    const std::set<ULONG> expected = ExpectedIds();
    ASSERT_EQ(expected.size(), 159u); // 3 standard + 156 dictionary objects
    const std::map<std::uint32_t, Slot> layout = BufferLayout();
    for (CVirtualMemory* memory : Memories())
    {
        SCOPED_TRACE(Utf8(memory->GetName()));
        std::set<ULONG> present;
        for (ULONG id = 0; id <= 42010; ++id)
            if (memory->HasParameter(id))
                present.insert(id);
        EXPECT_EQ(present, expected);
        for (ULONG absent : {3u, 80u, 81u, 41005u})
            EXPECT_FALSE(memory->HasParameter(absent)) << absent;

        EXPECT_EQ(memory->GetBuffer(false)->GetLength(), 461u);
        for (const auto& [id, slot] : layout)
        {
            CPrimitiveParameter* parameter = memory->GetPrimitiveParameter(id);
            EXPECT_EQ(parameter->GetValueWrapper()->GetOffset(), slot.offset) << "id " << id;
            EXPECT_EQ(parameter->GetSize(), slot.width) << "id " << id;
        }
        for (const GoldenSlot& golden : GoldenSlots())
        {
            CPrimitiveParameter* parameter = memory->GetPrimitiveParameter(golden.id);
            EXPECT_EQ(parameter->GetValueWrapper()->GetOffset(), golden.offset) << "id " << golden.id;
            EXPECT_EQ(parameter->GetSize(), golden.width) << "id " << golden.id;
        }
    }
    EXPECT_TRUE(m_log.Errors().empty());
}

TEST_F(ParameterInitializerTest, StartValuesAreWrittenBeforeTheFactor)
{
    for (CVirtualMemory* memory : Memories())
    {
        SCOPED_TRACE(Utf8(memory->GetName()));
        for (const GoldenStart& golden : GoldenStartValues())
        {
            CPrimitiveParameter* parameter = memory->GetPrimitiveParameter(golden.id);
            EXPECT_EQ(parameter->GetValueWrapper()->GetDouble(kWholeValue), golden.stored) << "id " << golden.id;
            if (auto* numeric = dynamic_cast<CNumericParameter*>(parameter))
            {
                EXPECT_EQ(numeric->ToEngineeringValue(), golden.shown) << "id " << golden.id;
            }
        }
        EXPECT_EQ(Utf8(memory->GetPrimitiveParameter(123)->GetEngineeringValue()), "100.0");

        // Every numeric and (bit) enumeration value as the table's start value;
        // strings keep their zero bytes.
        for (const PrimitiveParameter& row : PrimitiveParameters())
        {
            CPrimitiveParameter* parameter = memory->GetPrimitiveParameter(row.id);
            const CreationKind kind = CreationKindOf(row.typeCode);
            if (kind == CreationKind::String)
            {
                const BYTE* bytes = parameter->GetRawData();
                EXPECT_EQ(std::count(bytes, bytes + parameter->GetSize(), 0), parameter->GetSize()) << row.name;
            }
            else if (kind != CreationKind::Date)
            {
                EXPECT_EQ(parameter->GetValueWrapper()->GetDouble(kWholeValue), StartValue(row)) << row.name;
            }
        }
    }
}

// The defaults of a memory are written as one block, made once per process;
// a memory whose edit is open when it is built takes its resets one by one
// into the working copy. Both give the same bytes, the buffer grows to its
// size and no further, and a value changed in one memory reaches neither
// the other nor a memory built later.
TEST_F(ParameterInitializerTest, TheDefaultsOfEveryMemoryAreTheBytesItsOwnResetsWrite)
{
    const CBinaryBuffer& built = *m_online.GetBuffer(false);
    const std::vector<BYTE> bytes(built.GetData(), built.GetData() + built.GetLength());
    for (CVirtualMemory* memory : Memories())
    {
        EXPECT_EQ(memory->GetBuffer(false)->GetCapacity(), memory->GetBuffer(false)->GetLength());
        const CBinaryBuffer& own = *memory->GetBuffer(false);
        EXPECT_EQ(std::vector<BYTE>(own.GetData(), own.GetData() + own.GetLength()), bytes);
    }

    CVirtualMemory edited(nullptr, nullptr, _bstr_t(u"OfflineParameters"), false);
    edited.BeginEdit();
    Build(edited, nullptr);
    const CBinaryBuffer& working = *edited.GetBuffer(true);
    ASSERT_NE(&working, edited.GetBuffer(false));
    ASSERT_LE(working.GetLength(), bytes.size());
    std::vector<BYTE> resets(working.GetData(), working.GetData() + working.GetLength());
    resets.resize(bytes.size(), 0);
    EXPECT_EQ(resets, bytes);
    EXPECT_GT(std::count_if(bytes.begin(), bytes.end(), [](BYTE b) { return b != 0; }), 50);

    // Pressure (id 15, a float with a default of its own).
    CPrimitiveParameter* online = m_online.GetPrimitiveParameter(15);
    const double start = online->GetValueWrapper()->GetDouble(kWholeValue);
    online->GetValueWrapper()->SetFloat(static_cast<float>(start) + 1.0f, kWholeValue);
    EXPECT_EQ(m_offline.GetPrimitiveParameter(15)->GetValueWrapper()->GetDouble(kWholeValue), start);
    CVirtualMemory later(nullptr, nullptr, _bstr_t(u"OfflineParameters"), false);
    Build(later, nullptr);
    EXPECT_EQ(later.GetPrimitiveParameter(15)->GetValueWrapper()->GetDouble(kWholeValue), start);
}

// Every attribute the dictionary gives a primitive parameter, read back from
// the parameter objects of both memories.
TEST_F(ParameterInitializerTest, EveryPrimitiveParameterCarriesItsTableSettings)
{
    for (CVirtualMemory* memory : Memories())
    {
        SCOPED_TRACE(Utf8(memory->GetName()));
        for (const PrimitiveParameter& row : PrimitiveParameters())
        {
            SCOPED_TRACE(row.name);
            CPrimitiveParameter* parameter = memory->GetPrimitiveParameter(row.id);
            ASSERT_NE(parameter, nullptr);
            EXPECT_EQ(Utf8(parameter->GetName()), row.name);
            EXPECT_EQ(parameter->GetType(), row.typeCode);
            EXPECT_EQ(Utf8(parameter->GetLabel()), row.label.value_or(""));
            EXPECT_EQ(Utf8(parameter->GetHelp()), row.help.value_or(""));
            EXPECT_EQ(parameter->m_handling, static_cast<LONG>(row.access));
            EXPECT_TRUE(parameter->m_visible);
            EXPECT_EQ(parameter->m_dynamic, row.dynamic);
            EXPECT_EQ(parameter->m_signalType, static_cast<LONG>(row.signalType));
            EXPECT_EQ(Utf8(parameter->GetUnit()), row.unitText);
            CPrimitiveParameter* unitParameter =
                row.unitParameter ? memory->GetPrimitiveParameter(*row.unitParameter) : nullptr;
            EXPECT_EQ(parameter->GetUnitParameter(), unitParameter);

            auto* numeric = dynamic_cast<CNumericParameter*>(parameter);
            ASSERT_EQ(numeric != nullptr, row.numeric.has_value());
            if (numeric != nullptr)
            {
                EXPECT_EQ(Utf8(numeric->GetDisplayFormat()),
                          row.numeric->displayFormat.value_or(FactoryFormat(row.typeCode)));
                const CNumericRange* range = numeric->GetRanges();
                ASSERT_NE(range, nullptr);
                EXPECT_EQ(range->m_pNext, nullptr) << "exactly one range";
                EXPECT_EQ(range->m_minimum, row.numeric->rangeMinimum);
                EXPECT_EQ(range->m_maximum, row.numeric->rangeMaximum);
                EXPECT_EQ(numeric->GetFactor(), row.numeric->factor);
            }

            std::vector<CPossibleEnumValue*> entries;
            if (auto* enumeration = dynamic_cast<CEnumParameter*>(parameter))
                entries = enumeration->GetPossibleValues();
            else if (auto* bits = dynamic_cast<CBitEnumParameter*>(parameter))
                entries = bits->GetBits();
            ASSERT_EQ(entries.size(), row.entries.size());
            for (std::size_t i = 0; i < entries.size(); ++i)
            {
                EXPECT_EQ(static_cast<std::uint32_t>(entries[i]->m_value), row.entries[i].value) << i;
                EXPECT_EQ(Utf8(entries[i]->m_label), row.entries[i].label) << i;
                EXPECT_EQ(Utf8(entries[i]->m_help), row.entries[i].help) << i;
            }
        }
    }
    // Fixed unit texts and unit parameters as the user sees them.
    EXPECT_EQ(Utf8(m_online.GetPrimitiveParameter(16)->GetUnitText()), Utf8(GetText(_bstr_t(u"mA"))));
    const _bstr_t kilopascal = m_online.GetPrimitiveParameter(14)->GetEngineeringValue();
    EXPECT_EQ(Utf8(kilopascal), "12");
    EXPECT_EQ(Utf8(m_online.GetPrimitiveParameter(15)->GetUnitText()),
              Utf8(GetText(dynamic_cast<CEnumParameter*>(m_online.GetPrimitiveParameter(14))->LabelOf(12))));
}

// The dictionary's texts are made once per process: every memory of every
// device model holds the same text, not a copy of its own; texts asked for
// from several threads at once are made once as well.
TEST_F(ParameterInitializerTest, EveryMemoryHoldsTheOneTextOfEachTableEntry)
{
    const auto same = [](const _bstr_t& a, const _bstr_t& b) {
        return static_cast<const WCHAR*>(a) == static_cast<const WCHAR*>(b);
    };
    for (const PrimitiveParameter& row : PrimitiveParameters())
    {
        SCOPED_TRACE(row.name);
        CPrimitiveParameter* online = m_online.GetPrimitiveParameter(row.id);
        CPrimitiveParameter* offline = m_offline.GetPrimitiveParameter(row.id);
        ASSERT_TRUE(online != nullptr && offline != nullptr);
        EXPECT_TRUE(same(online->GetName(), offline->GetName()));
        EXPECT_TRUE(!row.label || same(online->GetLabel(), offline->GetLabel()));
        EXPECT_TRUE(!row.help || same(online->GetHelp(), offline->GetHelp()));
        EXPECT_TRUE(row.unitText.empty() || same(online->GetUnit(), offline->GetUnit()));
        if (auto* enumeration = dynamic_cast<CEnumParameter*>(online))
        {
            const auto theirs = dynamic_cast<CEnumParameter*>(offline)->GetPossibleValues();
            const auto ours = enumeration->GetPossibleValues();
            ASSERT_EQ(ours.size(), theirs.size());
            for (std::size_t i = 0; i < ours.size(); ++i)
                EXPECT_TRUE(same(ours[i]->m_label, theirs[i]->m_label) && same(ours[i]->m_help, theirs[i]->m_help));
        }
    }

    const std::string& key = PrimitiveParameters().front().name;
    std::vector<const WCHAR*> seen(8, nullptr);
    std::vector<std::thread> askers;
    for (std::size_t i = 0; i < seen.size(); ++i)
        askers.emplace_back([&, i] { seen[i] = TableText(key + "_Other"); });
    for (std::thread& asker : askers)
        asker.join();
    for (const WCHAR* text : seen)
        EXPECT_EQ(text, seen.front());
    EXPECT_EQ(Utf8(TableText(key + "_Other")), key + "_Other");
}

TEST_F(ParameterInitializerTest, OnlyTheOnlineRunEntersNamesInTheNameLookup)
{
    // The device model's common services with a fresh lookup: an offline run
    // (memory with services, initializer without) enters nothing.
    CCommonServices services;
    CVirtualMemory offline(nullptr, &services, _bstr_t(u"OfflineParameters"), false);
    Build(offline, nullptr);
    INameLookup& fresh = *services.GetNameLookup();
    EXPECT_FALSE(fresh.HasID(15));
    EXPECT_FALSE(fresh.HasName(_bstr_t(u"pressureValue")));
    EXPECT_TRUE(offline.HasParameter(15));

    INameLookup& lookup = *m_services.GetNameLookup();
    for (const PrimitiveParameter& row : PrimitiveParameters())
    {
        const _bstr_t name(Utf8ToWide(row.name).c_str());
        ASSERT_TRUE(lookup.HasName(name)) << row.name;
        EXPECT_EQ(lookup.GetIDForName(name), row.id) << row.name;
        EXPECT_EQ(Utf8(lookup.GetNameForID(row.id)), row.name);
    }
    for (const Collection& row : Collections())
        EXPECT_EQ(Utf8(lookup.GetNameForID(row.id)), row.name);
    for (const IndexArray& row : IndexArrays())
        EXPECT_EQ(Utf8(lookup.GetNameForID(row.id)), row.name);
    EXPECT_EQ(lookup.GetIDForName(_bstr_t(u"pressureValue")), 15u);
    EXPECT_EQ(lookup.GetIDForName(_bstr_t(u"deviceVariables")), 42000u);
}

TEST_F(ParameterInitializerTest, CollectionsAndIndexArraysReachTheirMembers)
{
    for (CVirtualMemory* memory : Memories())
    {
        SCOPED_TRACE(Utf8(memory->GetName()));
        for (const Collection& row : Collections())
        {
            auto* collection = dynamic_cast<CStandardCollectionParameter*>(memory->GetParameter(row.id));
            ASSERT_NE(collection, nullptr) << row.name;
            EXPECT_EQ(Utf8(collection->GetName()), row.name);
            EXPECT_EQ(Utf8(collection->GetLabel()), "");
            ASSERT_EQ(collection->GetMembers().size(), row.members.size()) << row.name;
            for (const CollectionMember& member : row.members)
            {
                EXPECT_EQ(collection->GetMember(member.memberId), memory->GetParameter(member.parameterId));
                EXPECT_EQ(Utf8(collection->GetMembers().at(member.memberId).label), "");
                EXPECT_EQ(Utf8(collection->GetMembers().at(member.memberId).help), "");
            }
        }
        for (const IndexArray& row : IndexArrays())
        {
            auto* array = dynamic_cast<CHARTIndexArray*>(memory->GetParameter(row.id));
            ASSERT_NE(array, nullptr) << row.name;
            const std::list<ArrayElement> elements = array->GetElements();
            ASSERT_EQ(elements.size(), row.elements.size());
            auto element = elements.begin();
            for (const IndexArrayElement& expected : row.elements)
            {
                EXPECT_EQ(element->indexValue, static_cast<LONG>(expected.index));
                EXPECT_EQ(element->parameterId, expected.collectionId);
                EXPECT_EQ(element->memberSelector, kIndexElementFirstInteger);
                EXPECT_EQ(element->selectorIsParameter, kIndexElementSecondInteger != 0);
                EXPECT_EQ(array->GetParameterAtIndex(element->indexValue), memory->GetParameter(expected.collectionId));
                ++element;
            }
        }

        // deviceVariables 0 / member 0 is pressureValue, 3 / 1 electronic_temp_units;
        // there is no index 4; dynamic_variables 0 is an empty collection.
        auto* variables = dynamic_cast<CHARTIndexArray*>(memory->GetParameter(42000));
        auto member = [&](CHARTIndexArray* array, LONG index, ULONG memberId) {
            return dynamic_cast<CStandardCollectionParameter*>(array->GetParameterAtIndex(index))->GetMember(memberId);
        };
        EXPECT_EQ(member(variables, 0, 0), memory->GetParameter(15));
        EXPECT_EQ(member(variables, 3, 1), memory->GetParameter(24));
        EXPECT_ANY_THROW(variables->GetParameterAtIndex(4));
        auto* dynamicVariables = dynamic_cast<CHARTIndexArray*>(memory->GetParameter(42001));
        EXPECT_ANY_THROW(member(dynamicVariables, 0, 0));
    }
}

TEST_F(ParameterInitializerTest, OnlyTheTwoMethodActionsAreSet)
{
    for (CVirtualMemory* memory : Memories())
    {
        for (const PrimitiveParameter& row : PrimitiveParameters())
        {
            CPrimitiveParameter* parameter = memory->GetPrimitiveParameter(row.id);
            EXPECT_EQ(parameter->GetPostReadAction(), row.id == 44 ? 20002u : 0u) << row.name;
            EXPECT_EQ(parameter->GetPreWriteAction(), row.id == 96 ? 20030u : 0u) << row.name;
            EXPECT_EQ(parameter->GetPreEditAction() + parameter->GetPostEditAction() + parameter->GetPreReadAction() +
                          parameter->GetPostWriteAction(),
                      0u)
                << row.name;
        }
    }
}

namespace
{

// The online memory with a control registered at the DTM's UI manager, so
// that value changes from the device reach it as notification 100.
class UnitRelationTest : public ParameterInitializerTest
{
protected:
    void SetUp() override
    {
        ParameterInitializerTest::SetUp();
        m_frame.Run([&] { m_ui.Initialize(nullptr, nullptr); });
        m_control.Run([&] {
            m_ui.RegisterControl(_bstr_t(u"KR70OnlineUI.UICtrl"), _bstr_t(u"invoke"), IUnknownPtr(m_control.Unknown()));
        });
        m_online.SetNotificationSink(&m_ui);
        m_online.AddObserver(_bstr_t(u"KR70OnlineUI.UICtrl"));
    }
    void TearDown() override
    {
        m_frame.Run([&] { m_ui.Close(); });
        ParameterInitializerTest::TearDown();
    }
    // The ids announced with 100 for one value from the device, in order.
    std::vector<std::string> Announced(ULONG id, BYTE value)
    {
        const std::size_t before = m_control.Notifications().size();
        m_online.SetValue(id, &value);
        const LONG marker = 900 + static_cast<LONG>(++m_markers);
        m_frame.Run([&] { m_ui.NotifyAll(marker, _bstr_t(u"")); });
        EXPECT_TRUE(m_control.WaitForNotification(marker).has_value());
        std::vector<std::string> ids;
        const auto notifications = m_control.Notifications();
        for (std::size_t i = before; i < notifications.size(); ++i)
            if (notifications[i].id == 100)
                ids.push_back(WideToUtf8(notifications[i].text));
        return ids;
    }

    testsupport::ApartmentThread m_frame{"frame"};
    testsupport::FakeControl m_control{"online control"};
    CUIManager m_ui;
    int m_markers = 0;
};

} // namespace

TEST_F(UnitRelationTest, AChangedUnitAnnouncesItselfAndThenItsValuesInRelationOrder)
{
    using ::testing::ElementsAre;
    EXPECT_THAT(Announced(14, 7), ElementsAre("14", "15", "18", "19", "35", "34", "20", "74", "73"));
    EXPECT_THAT(Announced(14, 7), ElementsAre("14")); // unchanged: itself only
    EXPECT_THAT(Announced(90, 7), ElementsAre("90", "91"));
    EXPECT_THAT(Announced(24, 33), ElementsAre("24")); // temperature values have no relation list
}

namespace
{

// A memory that fails when the dictionary fetches one parameter back.
class FailingMemory : public CVirtualMemory
{
public:
    FailingMemory(ICommonServices* services, ULONG failingId)
        : CVirtualMemory(nullptr, services, _bstr_t(u"OnlineParameters"), true), m_failingId(failingId)
    {
    }
    CParameterBase* GetParameter(ULONG id) override
    {
        if (id == m_failingId)
            throw std::runtime_error("memory failure");
        return CVirtualMemory::GetParameter(id);
    }

private:
    ULONG m_failingId;
};

} // namespace

TEST_F(TransmitterMemories, AFailureInTheDictionaryKeepsWhatWasBuiltAndIsLoggedOnce)
{
    FailingMemory memory(&m_services, 30); // message, creation order 34
    CParameterInitializer(&memory, &m_services, nullptr).Initialize();

    EXPECT_TRUE(memory.HasParameter(85));  // order 33, complete
    EXPECT_EQ(Utf8(memory.GetPrimitiveParameter(85)->GetLabel()), "EEPROM_state_Label");
    EXPECT_TRUE(memory.HasParameter(30));  // created, its settings cut off
    EXPECT_FALSE(memory.HasParameter(31)); // order 35 onwards missing
    EXPECT_FALSE(memory.HasParameter(41000));
    // What was built before holds its start values.
    int withStartValue = 0;
    for (const PrimitiveParameter& row : PrimitiveParameters())
    {
        if (row.id == 30)
            break;
        const CreationKind kind = CreationKindOf(row.typeCode);
        if (kind == CreationKind::String || kind == CreationKind::Date)
            continue;
        const double value = memory.GetPrimitiveParameter(row.id)->GetValueWrapper()->GetDouble(kWholeValue);
        EXPECT_EQ(value, StartValue(row)) << row.name;
        withStartValue += value != 0 ? 1 : 0;
    }
    EXPECT_GT(withStartValue, 3);

    const std::vector<LoggedEntry> errors = m_log.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].source, "");
    EXPECT_THAT(errors[0].position, ::testing::StartsWith("CParameterInitializer::Initialize (.\\DtmSpecific\\"
                                                          "ParameterInitializer.cpp:"));
    EXPECT_EQ(errors[0].details, "memory failure");

    // Run as the device model runs it, the caller sees no failure and the
    // standard HART parameters stay ahead of what was built.
    FailingMemory again(&m_services, 30);
    EXPECT_NO_THROW(TransmitterParameterInitializer(&again, &m_services, nullptr).Initialize());
    EXPECT_EQ(m_log.Errors().size(), 2u);
    EXPECT_EQ(again.GetPrimitiveParameter(4)->GetValueWrapper()->GetOffset(), 8u);
}
