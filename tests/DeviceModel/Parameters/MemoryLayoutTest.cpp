// The test dictionary created through the factory into the online and the
// offline memory of a registry: where each value lies, its bytes after the
// defaults were applied, the buffer size, the registered names; parameters
// made in a room of the memory's; a new id in one of several compacted
// memories of the same ids.
#include "ParameterTestSupport.h"

#include "DeviceModel/Parameters/INameLookup.h"
#include "DeviceModel/Parameters/EnumParameters.h"
#include "DeviceModel/Parameters/NumericParameters.h"
#include "DeviceModel/Parameters/ParameterFactory.h"
#include "DeviceModel/Parameters/Parameters.h"
#include "DeviceModel/Parameters/PrimitiveParameter.h"
#include "DeviceModel/Parameters/StringParameters.h"
#include "DeviceModel/Parameters/VirtualMemory.h"

#include <latch>
#include <list>
#include <memory>
#include <thread>
#include <vector>

using namespace paramtest;

namespace
{

struct Placement
{
    ULONG id;
    ULONG offset;
    ULONG size;
    const char* bytes; // little-endian multi-byte values, packed ASCII MSB first
};

// Concatenated in creation order, no gaps: float default 1.5, enumeration
// default 12, bit enumeration default 0x0102, date default 2000-01-01.
const Placement kLayout[] = {
    {1, 0, 1, "00"},
    {2, 1, 2, "00 00"},
    {3, 3, 3, "00 00 00"},
    {4, 6, 3, "00 00 00"},
    {5, 9, 4, "00 00 00 00"},
    {6, 13, 4, "00 00 C0 3F"},
    {7, 17, 8, "00 00 00 00 00 00 00 00"},
    {8, 25, 1, "0C"},
    {9, 26, 2, "02 01"},
    {10, 28, 6, "00 00 00 00 00 00"},
    {11, 34, 4, "00 00 00 00"},
    {12, 38, 2, "00 00"},
    {13, 40, 3, "01 01 64"},
};
constexpr ULONG kBufferSize = 43;

class MemoryLayoutTest : public ParameterTest
{
protected:
    MemoryLayoutTest()
        : m_online(nullptr, &m_services, _bstr_t(u"OnlineParameters"), true),
          m_offline(nullptr, &m_services, _bstr_t(u"OfflineParameters"), false)
    {
    }
    void SetUp() override
    {
        ParameterTest::SetUp();
        ASSERT_TRUE(m_registry.RegisterMemory(&m_online, 2));
        ASSERT_TRUE(m_registry.RegisterMemory(&m_offline, 1));
        m_registry.SelectMemoryById(2);
        TestDictionary(&m_online, &m_services, nullptr).Initialize();
        TestDictionary(&m_offline, &m_services, nullptr).Initialize();
    }

    CVirtualMemory m_online;
    CVirtualMemory m_offline;
    CParameters m_registry;
};

} // namespace

TEST_F(MemoryLayoutTest, EveryValueLiesAtItsCreationOffsetWithItsBytesInBothMemories)
{
    for (IVirtualMemory* memory : {static_cast<IVirtualMemory*>(&m_online), static_cast<IVirtualMemory*>(&m_offline)})
    {
        SCOPED_TRACE(Utf8(memory->GetName()));
        const CBinaryBuffer& buffer = *memory->GetBuffer(false);
        EXPECT_EQ(kBufferSize, buffer.GetLength());
        for (const Placement& row : kLayout)
        {
            SCOPED_TRACE(row.id);
            IParameter* parameter = &memory->GetPrimitiveParameter(row.id)->AsParameter();
            EXPECT_EQ(row.offset, parameter->GetValueWrapper()->GetOffset());
            EXPECT_EQ(row.size, parameter->GetSize());
            EXPECT_EQ(row.bytes, Hex(buffer, row.offset, row.size));
            EXPECT_EQ(parameter->GetRawData(), buffer.GetData() + row.offset);
        }
        EXPECT_EQ(4, memory->GetParameter(14)->GetKind());
        EXPECT_EQ(5, memory->GetParameter(15)->GetKind());
    }
    // The two memories hold equal values: nothing differs.
    EXPECT_TRUE(m_online.GetDifferingParameterIds(m_offline).empty());
}

TEST_F(MemoryLayoutTest, MultiByteValuesFollowTheBufferByteOrderExceptPackedAscii)
{
    const std::pair<ULONG, const char*> rows[][2] = {
        // id, bytes with order 0 (least significant first), with order 1
        {{4, "FE FF FF"}, {4, "FF FF FE"}},
        {{2, "FF FF"}, {2, "FF FF"}},
        {{6, "CD CC CC 3D"}, {6, "3D CC CC CD"}},
        {{10, "04 28 20 82 08 20"}, {10, "04 28 20 82 08 20"}},
    };
    const char16_t* texts[] = {u"-2", u"-1", u"0.1", u"ab"};
    m_offline.GetBuffer(false)->SetByteOrder(1);
    for (std::size_t i = 0; i < std::size(rows); ++i)
    {
        _bstr_t error;
        for (CVirtualMemory* memory : {&m_online, &m_offline})
            ASSERT_TRUE(memory->GetPrimitiveParameter(rows[i][0].first)->SetFromEngineeringValue(_bstr_t(texts[i]), error))
                << Utf8(error);
        CPrimitiveParameter* online = m_online.GetPrimitiveParameter(rows[i][0].first);
        CPrimitiveParameter* offline = m_offline.GetPrimitiveParameter(rows[i][1].first);
        EXPECT_EQ(rows[i][0].second, Hex(online->GetRawData(), online->GetSize())) << i;
        EXPECT_EQ(rows[i][1].second, Hex(offline->GetRawData(), offline->GetSize())) << i;
        // Either order reads back the same value.
        EXPECT_EQ(Utf8(online->GetEngineeringValue()), Utf8(offline->GetEngineeringValue())) << i;
    }
}

TEST_F(MemoryLayoutTest, RegistryForwardsToTheCurrentMemoryAndNamesAreLookedUp)
{
    EXPECT_EQ(2u, m_registry.GetCurrentMemoryId());
    EXPECT_EQ("OnlineParameters", Utf8(m_registry.GetName()));
    EXPECT_EQ(m_online.GetParameter(6), m_registry.GetParameter(6));
    EXPECT_EQ(static_cast<IParameterBufferAdministration*>(&m_online), m_registry.GetBufferAdministration());
    EXPECT_EQ(m_registry.ValuesLock(), m_online.ValuesLock());

    // A memory of another object but the same name selects the registered one.
    CVirtualMemory stranger(nullptr, nullptr, _bstr_t(u"OfflineParameters"), false);
    m_registry.SelectMemory(&stranger);
    EXPECT_EQ(&m_offline, m_registry.GetCurrentMemory());
    EXPECT_EQ(1u, m_registry.GetCurrentMemoryId());

    // Unknown numbers and names throw the translated text; the current memory stays.
    for (auto attempt : {std::function<void()>([&] { m_registry.SelectMemoryById(3); }),
                         std::function<void()>([&] { m_registry.GetMemoryById(0); }),
                         std::function<void()>([&] {
                             CVirtualMemory other(nullptr, nullptr, _bstr_t(u"WorkingVM"), false);
                             m_registry.SelectMemory(&other);
                         })})
    {
        try
        {
            attempt();
            ADD_FAILURE() << "no exception";
        }
        catch (const std::exception& error)
        {
            EXPECT_EQ(Text(u"UNKNOWN_VIRTUAL_MEMORY"), error.what());
        }
        EXPECT_EQ(&m_offline, m_registry.GetCurrentMemory());
    }
    EXPECT_FALSE(m_registry.RegisterMemory(&stranger, 1));
    EXPECT_EQ(&m_offline, m_registry.GetMemoryById(1));

    INameLookup& names = *m_services.GetNameLookup();
    EXPECT_EQ("pressure_value", Utf8(names.GetNameForID(6)));
    EXPECT_EQ(13u, names.GetIDForName(_bstr_t(u"calibration_date")));
    EXPECT_EQ("No name for 77", Utf8(names.GetNameForID(77)));
    try
    {
        names.GetIDForName(_bstr_t(u"Pressure_Value"));
        ADD_FAILURE() << "no exception";
    }
    catch (const CBaseException& error)
    {
        EXPECT_EQ("no id for name Pressure_Value found", Utf8(error.GetMessage()));
        EXPECT_EQ(512, error.GetErrorCode());
    }
}

TEST_F(MemoryLayoutTest, MemoryModifiedFlagIsReadUnderTheRegistryLockAndRespondsToCommits)
{
    EXPECT_FALSE(m_registry.IsMemoryModified(1));
    m_offline.BeginEdit();
    _bstr_t error;
    ASSERT_TRUE(m_offline.GetPrimitiveParameter(1)->SetFromEngineeringValue(_bstr_t(u"5"), error));
    EXPECT_TRUE(m_offline.CommitWholeWorkingCopy());
    EXPECT_TRUE(m_registry.IsMemoryModified(1));
    EXPECT_FALSE(m_registry.IsMemoryModified(2));
    m_offline.ResetModified();
    EXPECT_FALSE(m_registry.IsMemoryModified(1));
}

// A factory that makes the parameters in a room of the memory's: the objects
// that fit lie in the room, the rest are made with new, a counting room asks
// for the size the same objects take, and the memory ends both kinds and one
// replaced under its id (a wrong delete or a leak shows under the sanitizers).
TEST_F(ParameterTest, ParametersMadeInARoomLieThereWhileTheyFitAndTheMemoryEndsEveryOne)
{
    CVirtualMemory counted(nullptr, nullptr, _bstr_t(u"Counted"), false);
    CParameterFactory counting(&counted, nullptr);
    CParameterRoom count(0);
    counting.UseRoom(&count);
    counting.CreateNumericParameter(1, _bstr_t(u"a"), 50);
    counting.CreateEnumParameter(2, _bstr_t(u"b"), 60);
    const std::size_t twoObjects = count.Used();
    counting.CreateStringParameter(3, _bstr_t(u"c"), 81, 4);
    EXPECT_GT(twoObjects, 0u);
    EXPECT_GT(count.Used(), twoObjects);
    EXPECT_FALSE(count.Holds(counted.GetParameter(1)));

    for (const bool replace : {false, true})
    {
        SCOPED_TRACE(replace ? "one replaced" : "none replaced");
        CVirtualMemory memory(nullptr, &m_services, _bstr_t(u"OfflineParameters"), false);
        CParameterRoom* room = memory.AdoptRoom(std::make_unique<CParameterRoom>(twoObjects));
        CParameterFactory factory(&memory, &m_services);
        factory.UseRoom(room);
        CNumericParameter* inRoom = factory.CreateNumericParameter(1, _bstr_t(u"a"), 50);
        CEnumParameter* alsoInRoom = factory.CreateEnumParameter(2, _bstr_t(u"b"), 60);
        CStringParameter* outside = factory.CreateStringParameter(3, _bstr_t(u"c"), 81, 4);
        EXPECT_TRUE(room->Holds(inRoom));
        EXPECT_TRUE(room->Holds(alsoInRoom));
        EXPECT_FALSE(room->Holds(outside));
        EXPECT_EQ(room->Used(), twoObjects);
        if (replace)
        {
            // The one in the room stays alive, no longer found by its id.
            CNumericParameter* newer = factory.CreateNumericParameter(1, _bstr_t(u"a"), 50);
            EXPECT_FALSE(room->Holds(newer));
            EXPECT_EQ(memory.GetParameter(1), newer);
            EXPECT_EQ(inRoom->GetId(), 1u);
        }
        inRoom->GetValueWrapper()->SetFloat(2.5f, kWholeValue);
        alsoInRoom->GetValueWrapper()->SetUInt8(7, kWholeValue);
        EXPECT_EQ(Utf8(outside->GetEngineeringValue()), "");
        EXPECT_EQ(memory.GetBuffer(false)->GetLength(), replace ? 13u : 9u);
        EXPECT_EQ(inRoom->GetValueWrapper()->GetFloat(kWholeValue), 2.5f);
        EXPECT_EQ(alsoInRoom->GetValueWrapper()->GetUInt8(kWholeValue), 7);
    }
}

TEST_F(MemoryLayoutTest, ANewIdInACompactedMemoryReachesNoOtherMemoryOfTheSameIds)
{
    // Memories with the same ids, compacted, on several threads at once
    // (each of a DTM object of its own); then a parameter added under a new
    // id to one of each pair, the way a replacement is registered.
    constexpr int kThreads = 4;
    struct Seen
    {
        bool addedFound = false;
        bool addedInOther = true;
        std::list<ULONG> readable, otherReadable;
        int found = 0, otherFound = 0;
    };
    std::vector<Seen> seen(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            CVirtualMemory mine(nullptr, nullptr, _bstr_t(u"OnlineParameters"), true);
            CVirtualMemory other(nullptr, nullptr, _bstr_t(u"OfflineParameters"), false);
            CParameters registry;
            registry.RegisterMemory(&mine, 2);
            registry.RegisterMemory(&other, 1);
            start.arrive_and_wait();
            TestDictionary(&mine, nullptr, nullptr).Initialize();
            TestDictionary(&other, nullptr, nullptr).Initialize();
            mine.Compact();
            other.Compact();
            const ULONG added = 100 + static_cast<ULONG>(t);
            CParameterFactory(&mine, nullptr).CreateNumericParameter(added, _bstr_t(u"added"), 10);
            Seen& s = seen[static_cast<std::size_t>(t)];
            s.addedFound = mine.GetParameter(added) != nullptr && mine.GetParameter(added)->GetId() == added;
            s.addedInOther = other.HasParameter(added);
            for (ULONG id = 1; id <= 15; ++id)
            {
                s.found += mine.GetParameter(id) != nullptr && mine.GetParameter(id)->GetId() == id ? 1 : 0;
                s.otherFound += other.GetParameter(id) != nullptr && other.GetParameter(id)->GetId() == id ? 1 : 0;
            }
            s.readable = mine.GetReadableParameterIds();
            s.otherReadable = other.GetReadableParameterIds();
        });
    for (std::thread& thread : threads)
        thread.join();

    m_online.Compact();
    m_offline.Compact();
    const std::list<ULONG> before = m_online.GetReadableParameterIds();
    ASSERT_EQ(before, m_offline.GetReadableParameterIds());
    CParameterBase* thirteen = m_online.GetParameter(13);
    CParameterFactory(&m_offline, nullptr).CreateNumericParameter(50, _bstr_t(u"added"), 10);
    EXPECT_TRUE(m_offline.HasParameter(50));
    EXPECT_FALSE(m_online.HasParameter(50));
    EXPECT_EQ(thirteen, m_online.GetParameter(13));
    EXPECT_EQ(before, m_online.GetReadableParameterIds());
    std::list<ULONG> withAdded = before;
    withAdded.push_back(50);
    EXPECT_EQ(withAdded, m_offline.GetReadableParameterIds());

    for (int t = 0; t < kThreads; ++t)
    {
        SCOPED_TRACE(t);
        const Seen& s = seen[static_cast<std::size_t>(t)];
        EXPECT_TRUE(s.addedFound);
        EXPECT_FALSE(s.addedInOther);
        EXPECT_EQ(15, s.found);
        EXPECT_EQ(15, s.otherFound);
        std::list<ULONG> expected = before;
        expected.push_back(100 + static_cast<ULONG>(t));
        EXPECT_EQ(expected, s.readable);
        EXPECT_EQ(before, s.otherReadable);
    }
}
