// The protocol-independent rules of the communication service (which
// parameters are read or written at all, the parameters' read and write
// actions, the failure texts, the communicating notification, unknown
// requests) and the standard HART parameters with the service wiring.
#include "HartTestFixture.h"

#include "DeviceModel/Hart/BaseLibraryInterfaces.h"
#include "DeviceModel/Parameters/EnumParameters.h"
#include "DeviceModel/Parameters/PrimitiveParameter.h"
#include "Dtm/DeviceModel/CommunicationRequest.h"
#include "Dtm/DeviceModel/ICommunicationOptimizer.h"
#include "Dtm/DeviceModel/IOperations.h"
#include "support/MethodDoubles.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace harttest
{
namespace
{
using namespace testsupport;

bool Contains(const std::u16string& text, const std::u16string& part)
{
    return text.find(part) != std::u16string::npos;
}

// Device methods as the parameters' actions: each answers as scripted or throws.
class ScriptedOperations : public testsupport::OperationsStub
{
public:
    bool ExecuteMethod(ULONG methodId, const _bstr_t&) override
    {
        ran.push_back(methodId);
        if (methodId == kThrows)
            throw std::runtime_error("method failed");
        return methodId != kDeclines;
    }

    static constexpr ULONG kAccepts = 1;
    static constexpr ULONG kDeclines = 2;
    static constexpr ULONG kThrows = 3;
    std::vector<ULONG> ran;
};

using CommunicationServiceTest = HartFixture;

TEST_F(CommunicationServiceTest, ParametersThatMayNotBeReadOrWrittenAreSkippedSilently)
{
    CPrimitiveParameter* upper = memories.online.GetPrimitiveParameter(kUpperRangeId);
    upper->SetVisible(false);
    service->GetCommunicationOptimizer()->Insert(kUpperRangeId);
    CPrimitiveParameter* alarm = memories.online.GetPrimitiveParameter(kAlarmCodeId);
    alarm->SetHandling(ParameterHandling_Write);
    CPrimitiveParameter* protect = memories.online.GetPrimitiveParameter(kWriteProtectId); // read only

    for (ULONG id : {ULONG(kUpperRangeId), ULONG(kAlarmCodeId), ULONG(kDescriptorId) /* no read of 18 */})
        EXPECT_EQ(0, OnWorker([&] { service->ReadParameter(id); }).code) << id;
    EXPECT_EQ(0, OnWorker([&] { service->WriteParameter(protect->GetId(), false); }).code);
    EXPECT_EQ(0, OnWorker([&] { service->WriteParameter(kUpperRangeId, false); }).code);
    // Only the descriptor was read (command 13); nothing was written.
    EXPECT_EQ(0u, Sent(15));
    EXPECT_EQ(1u, Sent(13));
    EXPECT_TRUE(notifications.Errors().empty());
    // A skipped read still leaves the optimizer's set.
    EXPECT_TRUE(service->GetCommunicationOptimizer()->ReadCommandBringsNew(kUpperRangeId));
}

TEST_F(CommunicationServiceTest, AWriteOnlyParameterIsNotCountedAsReadAndLeavesItsCommandToTheOtherValues)
{
    // The pressure unit shares command 1 with the pressure value.
    ICommunicationOptimizer* optimizer = service->GetCommunicationOptimizer();
    memories.online.GetPrimitiveParameter(kPressureUnitId)->SetHandling(ParameterHandling_Write);
    // No read is queued for the write-only unit, so nothing of command 1 is on its way ...
    EXPECT_FALSE(optimizer->ReadCommandBringsNew(kPressureUnitId));
    // ... and the next read of the value is queued and brings it.
    ASSERT_TRUE(optimizer->ReadCommandBringsNew(kPressureValueId));
    optimizer->Insert(kPressureValueId);
    ASSERT_EQ(0, OnWorker([&] { service->ReadParameter(kPressureValueId); }).code);
    EXPECT_EQ(1u, Sent(1));
    EXPECT_EQ(1u, memories.countingOnline.Writes(kPressureValueId));

    // A write whose related parameters include a write-only one re-reads the others.
    CPrimitiveParameter* damping = memories.online.GetPrimitiveParameter(kDampingId);
    for (ULONG id : {ULONG(kPressureUnitId), ULONG(kPressureValueId)})
        damping->AddRelatedParameter(memories.online.GetPrimitiveParameter(id));
    SetBytes(kDampingId, {0x00, 0x00, 0x20, 0x40});
    ASSERT_EQ(0, OnWorker([&] { service->WriteParameter(kDampingId, true); }).code);
    EXPECT_EQ(2u, Sent(1));
    EXPECT_EQ(2u, memories.countingOnline.Writes(kPressureValueId));
    EXPECT_TRUE(notifications.Errors().empty());
    // Readable parameters keep their rule: a parameter whose command brings nothing new is not counted again.
    EXPECT_TRUE(optimizer->ReadCommandBringsNew(kPressureValueId));
    EXPECT_FALSE(optimizer->ReadCommandBringsNew(kPressureValueId));
}

// A control that sees a value asks for the next one at once (a trend view on
// its timer): that read is queued, not dropped as already on its way behind
// the reply that brought the value, whichever of the reply's values it saw.
TEST_F(CommunicationServiceTest, AReadAskedForOnSeeingAValueOfAReplyIsQueuedAgain)
{
    ICommunicationOptimizer* optimizer = service->GetCommunicationOptimizer();
    for (ULONG seen : {ULONG(kPressureUnitId), ULONG(kPressureValueId)}) // both from command 1
    {
        SCOPED_TRACE(seen);
        // The read of the pressure value, marked as the DTM queues it.
        ASSERT_TRUE(optimizer->ReadCommandBringsNew(kPressureValueId));
        optimizer->Insert(kPressureValueId);
        std::optional<bool> queuedAgain;
        memories.countingOnline.afterSetValue = [&](ULONG id) {
            if (id == seen && !queuedAgain)
                queuedAgain = optimizer->ReadCommandBringsNew(kPressureValueId);
        };
        const auto outcome = OnWorker([&] { service->ReadParameter(kPressureValueId); });
        memories.countingOnline.afterSetValue = nullptr;
        ASSERT_EQ(0, outcome.code);
        ASSERT_TRUE(queuedAgain.has_value()) << "the reply did not bring the value";
        EXPECT_TRUE(*queuedAgain);
        // The read asked for then runs and clears its marks as well.
        ASSERT_EQ(0, OnWorker([&] { service->ReadParameter(kPressureValueId); }).code);
    }
    EXPECT_EQ(4u, Sent(1));
    EXPECT_TRUE(notifications.Errors().empty());
}

TEST_F(CommunicationServiceTest, FailuresReachTheFrameAsTranslatedTexts)
{
    EXPECT_NE(0, OnWorker([&] { service->ReadParameter(4711); }).code);
    ASSERT_EQ(1u, notifications.Errors().size());
    EXPECT_TRUE(Contains(notifications.Errors()[0], u"COMMUNICATION_SERVICE_PARAM_NOT_EXIST"));

    // A parameter without a write command.
    EXPECT_NE(0, OnWorker([&] { service->WriteParameter(kManufacturerId, false); }).code);
    ASSERT_EQ(2u, notifications.Errors().size());
    EXPECT_TRUE(Contains(notifications.Errors()[1], u"ERROR_WRITING_PARAM"));

    // Unknown request kinds are logged and change nothing.
    LogCapture log;
    CommunicationRequest request;
    request.kind = 7;
    EXPECT_EQ(0, OnWorker([&] { service->HandleCommunicationRequest(request); }).code);
    EXPECT_EQ(1, log.Count("Unknown request"));
    EXPECT_EQ(0u, device->ExchangeCount());
}

TEST_F(CommunicationServiceTest, ActionsRunAroundReadsAndWrites)
{
    ScriptedOperations operations;
    service->SetOperations(&operations);
    CPrimitiveParameter* damping = memories.online.GetPrimitiveParameter(kDampingId);

    // Accepting actions: pre-write, the write, post-write.
    damping->SetPreWriteAction(ScriptedOperations::kAccepts);
    damping->SetPostWriteAction(ScriptedOperations::kAccepts);
    SetBytes(kDampingId, {0x00, 0x00, 0x20, 0x40});
    EXPECT_EQ(0, OnWorker([&] { service->WriteParameter(kDampingId, false); }).code);
    EXPECT_EQ(1u, Sent(34));
    EXPECT_EQ(2u, operations.ran.size());

    // A pre-write action that throws ends the write silently: no exchange, no message.
    LogCapture log;
    damping->SetPreWriteAction(ScriptedOperations::kThrows);
    EXPECT_EQ(0, OnWorker([&] { service->WriteParameter(kDampingId, false); }).code);
    EXPECT_EQ(1u, Sent(34));
    EXPECT_EQ(1, log.Count("Error executing action"));
    EXPECT_TRUE(notifications.Errors().empty());

    // A pre-read action that declines makes the read report its failure.
    damping->SetPreReadAction(ScriptedOperations::kDeclines);
    EXPECT_NE(0, OnWorker([&] { service->ReadParameter(kDampingId); }).code);
    EXPECT_EQ(0u, Sent(15));
    ASSERT_EQ(1u, notifications.Errors().size());
    EXPECT_TRUE(Contains(notifications.Errors()[0], u"COMMUNICATION_SERVICE_ERROR_READING_PARAM"));
}

TEST_F(CommunicationServiceTest, UnitParametersAreReadBeforeTheValuesThatNeedThem)
{
    // The range values of command 15 use the pressure unit, which command 1 reads first.
    for (ULONG id : {ULONG(kUpperRangeId), ULONG(kLowerRangeId)})
        memories.online.GetPrimitiveParameter(id)->SetUnitParameter(
            memories.online.GetPrimitiveParameter(kAlarmCodeId));
    memories.online.GetPrimitiveParameter(kPressureValueId)->SetUnitParameter(
        memories.online.GetPrimitiveParameter(kUpperRangeId));
    EXPECT_EQ(0, OnWorker([&] { service->ReadParameter(kPressureValueId); }).code);
    // The unit (read by command 15) first, then command 1; command 15 does not
    // read its own reply parameter as a unit again.
    ASSERT_EQ(2u, device->ReceivedRequests().size() - 1);
    EXPECT_EQ(15, device->ReceivedRequests()[1].command);
    EXPECT_EQ(1, device->ReceivedRequests()[2].command);
}

TEST_F(CommunicationServiceTest, CommunicatingIsAnnouncedOnlyOnChange)
{
    service->SetIsCommunicating(true);
    service->SetIsCommunicating(true);
    service->SetIsCommunicating(false);
    EXPECT_EQ((std::vector<LONG>{1, 1}), controls.Ids());
}

TEST(StandardHartParameters, ComeFirstWithTheirValuesAndBits)
{
    StandInMemories memories;
    IVirtualMemory& memory = memories.online;
    EXPECT_EQ(u"device_status", std::u16string(static_cast<const char16_t*>(memory.GetParameterAtIndex(0)->GetName())));
    EXPECT_EQ(u"polling_address",
              std::u16string(static_cast<const char16_t*>(memory.GetParameterAtIndex(1)->GetName())));
    EXPECT_EQ(u"tag", std::u16string(static_cast<const char16_t*>(memory.GetParameterAtIndex(2)->GetName())));

    auto* address = dynamic_cast<CEnumParameter*>(memory.GetParameter(1));
    ASSERT_NE(nullptr, address);
    EXPECT_EQ(ParameterHandling_ReadWrite, address->m_handling);
    auto* status = dynamic_cast<CBitEnumParameter*>(memory.GetParameter(0));
    ASSERT_NE(nullptr, status);
    EXPECT_EQ(ParameterHandling_Read, status->m_handling);
    EXPECT_TRUE(status->m_dynamic);
    EXPECT_EQ(1u, memory.GetPrimitiveParameter(0)->AsParameter().GetSize());
    EXPECT_EQ(6u, memory.GetPrimitiveParameter(2)->AsParameter().GetSize());
    const std::list<ULONG> readable = memory.GetReadableParameterIds();
    EXPECT_NE(readable.end(), std::find(readable.begin(), readable.end(), 0u));
}

TEST(HartServiceWiring, OnlyTheHartFormOfTheInterfacesCarriesTheAccess)
{
    StandInMemories memories;
    CHartAccessSynchron access;
    CHARTCommunicationService service(&memories.registry, &memories.common, nullptr, nullptr, nullptr);
    CBaseLibraryInterfaces plain(nullptr, nullptr, _bstr_t(u""), nullptr, nullptr, nullptr);
    service.SetBaseLibraryInterfaces(&plain);
    EXPECT_EQ(nullptr, service.GetHartAccess());
    CHartBaseLibraryInterfaces hart(nullptr, nullptr, _bstr_t(u""), nullptr, nullptr, nullptr, &access);
    service.SetBaseLibraryInterfaces(&hart);
    EXPECT_EQ(&access, service.GetHartAccess());
}

} // namespace
} // namespace harttest
