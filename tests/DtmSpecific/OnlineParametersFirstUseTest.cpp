// The online memory's parameters made on their first use: a memory that holds
// only its values until a parameter is asked for, then makes the
// transmitter's parameters with the description's initializer. Whatever asks
// first, the parameters are those an eager build makes and the values are
// those the memory held (a data set's, loaded before); relations asked for
// meanwhile run after the making, over those values; two threads asking at
// once get one making; and once the maker has ended nothing is made.
#include "Contracts/ParameterTypes.h"
#include "DeviceModel/Parameters/CommonServices.h"
#include "DeviceModel/Parameters/Parameters.h"
#include "DeviceModel/Parameters/PrimitiveParameter.h"
#include "DeviceModel/Parameters/ValueWrapper.h"
#include "DeviceModel/Parameters/VirtualMemory.h"
#include "DtmSpecific/ParameterInitializer.h"
#include "Dtm/DeviceModel/ValuesLock.h"
#include "Framework/BinaryBuffer.h"
#include "TransmitterModelFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace transmittertest;

namespace
{

// Makes the transmitter's parameters as the device model does (no names),
// counting the makings; `then` runs after the description's.
class CountingParameterMaker : public IParameterMaker
{
public:
    void MakeParameters(CVirtualMemory& memory) override
    {
        ++made;
        TransmitterParameterInitializer(&memory, nullptr, nullptr).Initialize();
        if (then)
            then(memory);
    }

    std::atomic<int> made{0};
    std::function<void(CVirtualMemory&)> then;
};

// One device model's memories: the offline memory built with the names, the
// online memory deferred with the offline memory's values, as the device
// model sets them up.
struct FirstUseModel
{
    explicit FirstUseModel(std::function<void(CVirtualMemory&)> then = nullptr)
    {
        maker.then = std::move(then);
        registry.RegisterMemory(&online, 2);
        registry.RegisterMemory(&offline, 1);
        TransmitterParameterInitializer(&offline, &services, nullptr).Initialize();
        online.DeferParameters(&maker, *offline.GetBuffer(false));
    }

    CountingParameterMaker maker;
    CCommonServices services;
    CVirtualMemory online{nullptr, &services, _bstr_t(u"OnlineParameters"), true};
    CVirtualMemory offline{nullptr, &services, _bstr_t(u"OfflineParameters"), false};
    CParameters registry;
};

// Where a primitive parameter's value lies in its memory's buffer.
struct ValuePlace
{
    ULONG id = 0;
    ULONG offset = 0;
    ULONG size = 0;
};

// The first numeric (4-byte floating point) value of the memory, and its place.
ValuePlace FirstFloatValue(CVirtualMemory& memory)
{
    for (ULONG id : memory.GetReadableParameterIds())
    {
        CPrimitiveParameter* parameter = memory.GetPrimitiveParameter(id);
        CValueWrapper* wrapper = parameter->GetValueWrapper();
        if (parameter->GetType() == EFloat && wrapper->GetOffset() != 0xFFFFFFFF)
            return ValuePlace{id, wrapper->GetOffset(), wrapper->GetSize(kWholeValue)};
    }
    ADD_FAILURE() << "the transmitter has no floating-point value";
    return {};
}

std::vector<BYTE> HeldBufferBytes(CVirtualMemory& memory)
{
    const CBinaryBuffer* buffer = memory.GetBuffer(false);
    return std::vector<BYTE>(buffer->GetData(), buffer->GetData() + buffer->GetLength());
}

std::vector<BYTE> HeldValueBytes(CVirtualMemory& memory, const ValuePlace& place)
{
    const std::vector<BYTE> all = HeldBufferBytes(memory);
    return std::vector<BYTE>(all.begin() + place.offset, all.begin() + place.offset + place.size);
}

// A value as a data set's load writes it: into the buffer as a whole.
void LoadValue(CVirtualMemory& memory, const ValuePlace& place, const std::vector<BYTE>& bytes)
{
    CValuesGuard lock(memory.ValuesLock());
    memory.GetBuffer(false)->Write(place.size, bytes.data(), place.offset);
}

// Counts its evaluations and keeps the value its parameter had at the last.
class ValueRecordingRelation : public IParameterRelation
{
public:
    ValueRecordingRelation(CVirtualMemory& memory, ValuePlace place, int& evaluations, std::vector<BYTE>& seen)
        : m_memory(memory), m_place(place), m_evaluations(evaluations), m_seen(seen)
    {
    }
    void Evaluate() override
    {
        ++m_evaluations;
        m_seen = HeldValueBytes(m_memory, m_place);
    }
    void EvaluateReverse() override {}

private:
    CVirtualMemory& m_memory;
    ValuePlace m_place;
    int& m_evaluations;
    std::vector<BYTE>& m_seen;
};

class OnlineParametersFirstUse : public ::testing::Test
{
protected:
    void SetUp() override { LoadEnglishTexts(); }

    RecordingLogger m_log;
};

} // namespace

TEST_F(OnlineParametersFirstUse, WhateverAsksFirstMeetsTheEagerParametersWithTheValuesTheMemoryHeld)
{
    // An eager build, the reference.
    CCommonServices eagerServices;
    CVirtualMemory eager(nullptr, &eagerServices, _bstr_t(u"OnlineParameters"), true);
    TransmitterParameterInitializer(&eager, nullptr, nullptr).Initialize();
    const ValuePlace place = FirstFloatValue(eager);
    const std::vector<BYTE> loaded = {0x41, 0x20, 0x00, 0x00};
    ASSERT_EQ(place.size, loaded.size());
    ASSERT_NE(HeldValueBytes(eager, place), loaded);

    const struct
    {
        const char* name;
        std::function<void(FirstUseModel&)> ask;
    } firstUses[] = {
        {"a parameter", [&](FirstUseModel& model) { EXPECT_NE(model.online.GetParameter(place.id), nullptr); }},
        {"whether it holds an id", [&](FirstUseModel& model) { EXPECT_TRUE(model.online.HasParameter(place.id)); }},
        {"the readable ids",
         [&](FirstUseModel& model) {
             EXPECT_EQ(model.online.GetReadableParameterIds(), eager.GetReadableParameterIds());
         }},
        {"the values that differ from the offline memory's",
         [&](FirstUseModel& model) {
             EXPECT_EQ(model.online.GetDifferingParameterIds(model.offline), std::list<ULONG>{place.id});
         }},
        {"through the registry's current memory",
         [&](FirstUseModel& model) {
             model.registry.SelectMemoryById(2);
             EXPECT_NE(model.registry.GetPrimitiveParameter(place.id), nullptr);
         }},
    };
    for (const auto& firstUse : firstUses)
    {
        SCOPED_TRACE(firstUse.name);
        FirstUseModel model;
        EXPECT_FALSE(model.online.ParametersMade());
        // The values without parameters are the eager memory's, and a load writes them.
        EXPECT_EQ(HeldBufferBytes(model.online), HeldBufferBytes(eager));
        LoadValue(model.online, place, loaded);
        EXPECT_EQ(model.maker.made.load(), 0);

        firstUse.ask(model);

        EXPECT_TRUE(model.online.ParametersMade());
        EXPECT_EQ(model.maker.made.load(), 1);
        EXPECT_EQ(model.online.GetReadableParameterIds(), eager.GetReadableParameterIds());
        EXPECT_EQ(model.maker.made.load(), 1);
        // The loaded value outlasts the description's resets; every other
        // value is the eager memory's.
        std::vector<BYTE> expected = HeldBufferBytes(eager);
        std::copy(loaded.begin(), loaded.end(), expected.begin() + place.offset);
        EXPECT_EQ(HeldBufferBytes(model.online), expected);
        CPrimitiveParameter* parameter = model.online.GetPrimitiveParameter(place.id);
        EXPECT_EQ(parameter->GetValueWrapper()->GetOffset(), place.offset);
        EXPECT_EQ(parameter->GetMemory(), &model.online);
    }
}

TEST_F(OnlineParametersFirstUse, RelationsAskedForBeforeTheMakingRunAfterItOverTheHeldValues)
{
    const std::vector<BYTE> loaded = {0x42, 0x48, 0x00, 0x00};
    for (const bool asked : {false, true})
    {
        SCOPED_TRACE(asked ? "relations asked for" : "none asked for");
        int evaluations = 0;
        std::vector<BYTE> seen;
        ValuePlace place;
        FirstUseModel model([&](CVirtualMemory& memory) {
            place = FirstFloatValue(memory);
            memory.GetPrimitiveParameter(place.id)->AddRelation(
                new ValueRecordingRelation(memory, place, evaluations, seen));
        });
        const ValuePlace offlinePlace = FirstFloatValue(model.offline);
        LoadValue(model.online, offlinePlace, loaded);
        // A data set's load evaluates the memory's relations after the values.
        if (asked)
            model.online.EvaluateRelations();
        EXPECT_FALSE(model.online.ParametersMade());

        ASSERT_NE(model.online.GetParameter(offlinePlace.id), nullptr);

        EXPECT_EQ(place.id, offlinePlace.id);
        EXPECT_EQ(evaluations, asked ? 1 : 0);
        if (asked)
        {
            EXPECT_EQ(seen, loaded);
        }
    }
}

TEST_F(OnlineParametersFirstUse, TwoThreadsAskingAtOnceGetOneMakingAndTheSameParameters)
{
    const std::vector<BYTE> loaded = {0x43, 0x7A, 0x00, 0x00};
    for (int round = 0; round < 8; ++round)
    {
        SCOPED_TRACE(round);
        FirstUseModel model;
        const ValuePlace place = FirstFloatValue(model.offline);
        LoadValue(model.online, place, loaded);
        std::latch start(2);
        CPrimitiveParameter* found[2] = {nullptr, nullptr};
        std::vector<BYTE> values[2];
        auto ask = [&](int which) {
            start.arrive_and_wait();
            found[which] = model.online.GetPrimitiveParameter(place.id);
            CValuesGuard lock(model.online.ValuesLock());
            const BYTE* data = found[which]->GetValueWrapper()->GetData(kWholeValue);
            values[which].assign(data, data + place.size);
        };
        std::thread first(ask, 0);
        std::thread second(ask, 1);
        first.join();
        second.join();

        EXPECT_EQ(model.maker.made.load(), 1);
        ASSERT_NE(found[0], nullptr);
        EXPECT_EQ(found[0], found[1]);
        EXPECT_EQ(values[0], loaded);
        EXPECT_EQ(values[1], loaded);
    }
}

TEST_F(OnlineParametersFirstUse, NothingIsMadeOnceTheMakerHasEnded)
{
    FirstUseModel model;
    const ValuePlace place = FirstFloatValue(model.offline);
    const std::vector<BYTE> held = HeldBufferBytes(model.online);
    model.online.EndDeferral();

    EXPECT_FALSE(model.online.HasParameter(place.id));
    EXPECT_EQ(model.online.GetParameter(place.id), nullptr);
    EXPECT_TRUE(model.online.GetReadableParameterIds().empty());
    EXPECT_EQ(model.maker.made.load(), 0);
    EXPECT_FALSE(model.online.ParametersMade());
    // The values are still there as a whole (a data set is still saved from them).
    EXPECT_EQ(HeldBufferBytes(model.online), held);
}
