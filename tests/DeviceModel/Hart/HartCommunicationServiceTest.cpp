// The HART communication service end to end: the stand-in commands through
// the real HART access and communication provider, the frame's HART channel
// and the simulated transmitter (with its fault injection).
#include "HartTestFixture.h"

#include "DeviceModel/Hart/CommandAssembler.h"
#include "DeviceModel/Hart/CommandSelection.h"
#include "DeviceModel/Hart/HARTResponseCode.h"
#include "DeviceModel/Parameters/PrimitiveParameter.h"
#include "Dtm/DeviceModel/CommunicationRequest.h"
#include "Dtm/DeviceModel/ICommunicationOptimizer.h"
#include "Framework/LanguageSupport.h"
#include "Framework/XMLLoaderImpl.h"
#include "support/CallLog.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace harttest
{
namespace
{
using namespace testsupport;
using hartsim::FaultKind;

bool Contains(const std::u16string& text, const std::u16string& part)
{
    return text.find(part) != std::u16string::npos;
}

using HartCommunicationServiceTest = HartFixture;

TEST_F(HartCommunicationServiceTest, ReadsAParameterThroughTheChannelIntoTheCurrentMemory)
{
    ASSERT_EQ(0, OnWorker([&] { service->ReadParameter(kManufacturerId); }).code);
    EXPECT_EQ((std::vector<BYTE>{188}), Bytes(kManufacturerId));
    EXPECT_EQ((std::vector<BYTE>{125}), Bytes(kDeviceTypeId));
    EXPECT_EQ((std::vector<BYTE>{1}), Bytes(kDeviceRevisionId));
    EXPECT_EQ((std::vector<BYTE>{0xC1, 0xA7, 0x00}), Bytes(kDeviceIdId));
    EXPECT_EQ(1u, memories.countingOnline.Writes(kDeviceStatusId));
    // Communicating on, off, then the response code of command 0.
    const auto all = controls.All();
    ASSERT_EQ(3u, all.size());
    EXPECT_EQ(1, all[0].first);
    EXPECT_TRUE(Contains(all[0].second, u"isCommunicating='1'"));
    EXPECT_EQ(1, all[1].first);
    EXPECT_TRUE(Contains(all[1].second, u"isCommunicating='0'"));
    EXPECT_EQ(551, all[2].first);
    EXPECT_TRUE(Contains(all[2].second, u"commandNumber=\"0\""));
    EXPECT_TRUE(Contains(all[2].second, u"responseCode=\"0\""));
    EXPECT_TRUE(Contains(all[2].second, u"responseCodeDescription=\"##RC_0\""));
    EXPECT_TRUE(notifications.Errors().empty());

    // Every reply's device status goes to parameter 0.
    Inject(FaultKind::DeviceStatus, 1, 1, 0x81);
    Execute(1);
    EXPECT_EQ(0x81, Bytes(kDeviceStatusId)[0] & 0x81);
}

TEST_F(HartCommunicationServiceTest, ABusyDeviceIsAskedAgainAfterWaitsAndTheReplyWrittenOnce)
{
    LogCapture log;
    Inject(FaultKind::Busy, 1, 2);
    ASSERT_EQ(0, OnWorker([&] { service->ReadParameter(kPressureValueId); }).code);
    EXPECT_EQ(3u, Sent(1));
    EXPECT_EQ((std::vector<DWORD>{200, 200}), sleeps);
    EXPECT_EQ(1u, memories.countingOnline.Writes(kPressureValueId));
    EXPECT_EQ(2, log.Count("failed because the device is busy. Retry to communicate."));
    EXPECT_EQ(1, log.Count("Retry of communication successful."));
    EXPECT_TRUE(notifications.Errors().empty());
}

TEST_F(HartCommunicationServiceTest, AnAlwaysBusyDeviceGetsTwelveSendsAndOneErrorSignal)
{
    Inject(FaultKind::Busy, 1, hartsim::kUntilCleared);
    const DataExchangeStatus status = Execute(1);
    EXPECT_EQ(12u, Sent(1));
    EXPECT_EQ(11u, sleeps.size());
    EXPECT_EQ(32, status.value);
    ASSERT_EQ(1u, notifications.Errors().size());
    EXPECT_TRUE(Contains(notifications.Errors()[0], u"COMMUNICATION_HART_RETRIES_EXCEEDED"));
    EXPECT_EQ(0u, memories.countingOnline.Writes(kPressureValueId));
    EXPECT_FALSE(Available(kPressureValueId));
}

TEST_F(HartCommunicationServiceTest, AFailedRetryEndsTheChainAndTheNextCommandRetriesInFull)
{
    // Busy, then the retry's reply is broken: the execution fails.
    Inject(FaultKind::Busy, 1, 1);
    Inject(FaultKind::BadChecksum, 1, 1, 0, 1);
    EXPECT_EQ(563, OnWorker([&] { service->ExecuteCommand(CCommandIdentifier(1, 0)); }).code);
    EXPECT_EQ(2u, Sent(1));

    device->ClearHistory();
    device->ClearFaults();
    Inject(FaultKind::Busy, 1, hartsim::kUntilCleared);
    Execute(1);
    EXPECT_EQ(12u, Sent(1));
}

TEST_F(HartCommunicationServiceTest, MoreStatusAvailableRunsCommand48OnceAndNeverFromCommand48)
{
    Inject(FaultKind::DeviceStatus, 1, 1, 0x10);
    Execute(1);
    EXPECT_EQ(1u, Sent(48));
    EXPECT_EQ(1u, memories.countingOnline.Writes(kFirstMoreStatusId));

    // A device that reports more status in every reply: one command-48 read per command.
    device->ClearHistory();
    Inject(FaultKind::DeviceStatus, hartsim::kAnyCommand, hartsim::kUntilCleared, 0x10);
    Execute(1);
    EXPECT_EQ(1u, Sent(48));
    EXPECT_EQ(0x10, Bytes(kDeviceStatusId)[0] & 0x10);
    Execute(48);
    EXPECT_EQ(2u, Sent(48));
}

TEST_F(HartCommunicationServiceTest, CommunicationStatusAndResponseCodesAreNotifiedInOrder)
{
    // The device reports a communication error (bit 7 of its first status
    // byte, here with the checksum bit); the channel hands on the error bits.
    Inject(FaultKind::ResponseCode, 1, 1, 0x88);
    const DataExchangeStatus failed = Execute(1);
    EXPECT_EQ(DataExchangeStatus::CommunicationStatus, failed.kind);
    EXPECT_FALSE(Available(kPressureValueId));
    Execute(1);
    EXPECT_TRUE(Available(kPressureValueId));

    std::vector<std::pair<LONG, std::u16string>> analysed;
    for (const auto& notification : controls.All())
        if (notification.first != 1)
            analysed.push_back(notification);
    ASSERT_EQ(2u, analysed.size());
    EXPECT_EQ(550, analysed[0].first);
    EXPECT_EQ(std::u16string(u"8"), analysed[0].second);
    EXPECT_EQ(551, analysed[1].first);
    EXPECT_TRUE(Contains(analysed[1].second, u"commandNumber=\"1\""));
    EXPECT_TRUE(container.Messages().empty());
}

TEST_F(HartCommunicationServiceTest, ResponseCodesReachTheUserByType)
{
    struct Row
    {
        int command;
        std::uint32_t code;
        size_t notified551; // ResponseCodeInfo notifications
        size_t messages;    // stop messages to the user
    };
    const Row rows[] = {
        {1, 8, 1, 0},  // a warning of type 1: reported, not shown
        {34, 7, 1, 1}, // write protected, type 3: reported and shown
        {1, 99, 0, 0}, // a code the command does not define: only logged
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.code);
        controls.Clear();
        const size_t before = container.Messages().size();
        Inject(FaultKind::ResponseCode, row.command, 1, row.code);
        Execute(row.command);
        size_t count551 = 0;
        for (LONG id : controls.Ids())
            count551 += id == 551 ? 1 : 0;
        EXPECT_EQ(row.notified551, count551);
        EXPECT_EQ(row.messages, container.Messages().size() - before);
    }
    ASSERT_EQ(1u, container.Messages().size());
    EXPECT_TRUE(Contains(container.Messages()[0], u"messageStop"));
    EXPECT_TRUE(Contains(container.Messages()[0], u"##RESPONSE_CODE"));

    // With the analysis skipped: no 551 and no message, the device status still stored.
    controls.Clear();
    service->SetSkipResponseAnalysis(true);
    Inject(FaultKind::ResponseCode, 34, 1, 7);
    Execute(34);
    EXPECT_EQ((std::vector<LONG>{1, 1}), controls.Ids());
    EXPECT_EQ(1u, container.Messages().size());
}

TEST_F(HartCommunicationServiceTest, AWriteCarriedOutMarksTheDeviceModifiedAndARefusedOneFails)
{
    SetBytes(kDampingId, {0x00, 0x00, 0x20, 0x40}); // 2.5
    ASSERT_EQ(0, OnWorker([&] { service->WriteParameter(kDampingId, false); }).code);
    EXPECT_FLOAT_EQ(2.5f, static_cast<float>(*device->GetNumber("pressureDampingValue")));
    EXPECT_TRUE(notifications.modifiedInDevice);

    notifications.modifiedInDevice = false;
    device->SetWriteProtected(true);
    SetBytes(kDampingId, {0x00, 0x00, 0x40, 0x40}); // 3.0
    const hartsupport::Outcome refused = OnWorker([&] { service->WriteParameter(kDampingId, false); });
    EXPECT_NE(0, refused.code);
    EXPECT_FALSE(notifications.modifiedInDevice);
    EXPECT_FLOAT_EQ(2.5f, static_cast<float>(*device->GetNumber("pressureDampingValue")));
    ASSERT_FALSE(notifications.Errors().empty());
    EXPECT_TRUE(Contains(notifications.Errors().back(), u"ERROR_WRITING_PARAM"));
}

TEST_F(HartCommunicationServiceTest, AValueHeldForItsWriteOutlivesRepliesAndIsWhatTheWriteSends)
{
    const std::vector<BYTE> user{0x00, 0x00, 0x20, 0x40}; // 2.5
    ICommunicationOptimizer* optimizer = service->GetCommunicationOptimizer();
    ASSERT_TRUE(device->SetNumber("pressureDampingValue", 1.0));

    // The user's damping waits for its write while a read of command 15,
    // which carries the damping as well, is answered; a failure that empties
    // the pending reads does not drop the hold.
    EXPECT_TRUE(optimizer->HoldValue(kDampingId));
    EXPECT_FALSE(optimizer->HoldValue(kDampingId));
    SetBytes(kDampingId, user);
    optimizer->Clear();
    ASSERT_EQ(0, OnWorker([&] { service->ReadParameter(kUpperRangeId); }).code);
    EXPECT_EQ(1u, Sent(15));
    EXPECT_EQ(1u, memories.countingOnline.Writes(kUpperRangeId));
    EXPECT_EQ(user, Bytes(kDampingId));
    EXPECT_TRUE(optimizer->IsValueHeld(kDampingId));

    // The write takes the hold and sends the user's value ...
    optimizer->ReleaseValue(kDampingId);
    ASSERT_EQ(0, OnWorker([&] { service->WriteParameter(kDampingId, false); }).code);
    EXPECT_FLOAT_EQ(2.5f, static_cast<float>(*device->GetNumber("pressureDampingValue")));
    // ... and from then on the device's value shows.
    ASSERT_TRUE(device->SetNumber("pressureDampingValue", 3.0));
    ASSERT_EQ(0, OnWorker([&] { service->ReadParameter(kDampingId); }).code);
    EXPECT_EQ((std::vector<BYTE>{0x00, 0x00, 0x40, 0x40}), Bytes(kDampingId));
    EXPECT_TRUE(notifications.Errors().empty());
}

TEST_F(HartCommunicationServiceTest, AWriteThatABusyDeviceFinallyCarriesOutCountsAsCarriedOut)
{
    Inject(FaultKind::Busy, 34, 1);
    SetBytes(kDampingId, {0x00, 0x00, 0x20, 0x40});
    ASSERT_EQ(0, OnWorker([&] { service->WriteParameter(kDampingId, false); }).code);
    EXPECT_EQ(2u, Sent(34));
    EXPECT_TRUE(notifications.modifiedInDevice);
}

// A write request that carries the value it owns sends that value, in every
// send of a busy device's retries, whatever the memory holds meanwhile (a
// value the user set after the write was asked for).
TEST_F(HartCommunicationServiceTest, AWriteSendsTheValueItOwnsInEveryRetryWhateverTheMemoryHolds)
{
    Inject(FaultKind::Busy, 34, 1);
    const std::vector<BYTE> own{0x00, 0x00, 0x80, 0x40};  // 4.0
    SetBytes(kDampingId, {0x00, 0x00, 0xC0, 0x40});        // 6.0, set since
    const CommunicationRequest write{
        .kind = CommunicationRequest::WriteParameter, .parameterId = kDampingId, .value = own};
    ASSERT_EQ(0, OnWorker([&] { service->HandleCommunicationRequest(write); }).code);
    ASSERT_EQ(2u, Sent(34));
    for (const hartsim::RequestFrame& request : device->ReceivedRequests())
    {
        if (request.command != 34)
            continue;
        EXPECT_EQ((std::vector<std::uint8_t>{0x40, 0x80, 0x00, 0x00}), request.data);
    }
    EXPECT_FLOAT_EQ(4.0f, static_cast<float>(*device->GetNumber("pressureDampingValue")));
    EXPECT_TRUE(notifications.Errors().empty());
}

TEST_F(HartCommunicationServiceTest, RelatedParametersOfOneCommandCostOneRead)
{
    CPrimitiveParameter* damping = memories.online.GetPrimitiveParameter(kDampingId);
    for (ULONG id : {ULONG(kUpperRangeId), ULONG(kLowerRangeId), ULONG(kAlarmCodeId)})
        damping->AddRelatedParameter(memories.online.GetPrimitiveParameter(id));
    SetBytes(kDampingId, {0x00, 0x00, 0x20, 0x40});
    ASSERT_EQ(0, OnWorker([&] { service->WriteParameter(kDampingId, true); }).code);
    EXPECT_EQ(1u, Sent(34));
    EXPECT_EQ(1u, Sent(15));
    EXPECT_EQ(1u, memories.countingOnline.Writes(kUpperRangeId));

    // A read-back that the device refuses fails the write: the write is
    // done, but the values it changed could not be read back.
    Inject(FaultKind::ResponseCode, 15, 1, 64);
    const size_t before = notifications.Errors().size();
    EXPECT_NE(0, OnWorker([&] { service->WriteParameter(kDampingId, true); }).code);
    EXPECT_EQ(2u, Sent(34));
    EXPECT_EQ(2u, Sent(15));
    EXPECT_EQ(1u, memories.countingOnline.Writes(kUpperRangeId));
    const auto errors = notifications.Errors();
    ASSERT_LT(before, errors.size());
    EXPECT_TRUE(Contains(errors.back(), u"ERROR_WRITING_PARAM"));
}

TEST_F(HartCommunicationServiceTest, AFailedExchangeTellsTheFrameWhichCommandFailedAndWhy)
{
    controls.Clear();
    channel->Channel().SetAnswer(hartchannel::RequestKind::Transaction, hartchannel::Answer::Refuse());
    service->GetCommunicationOptimizer()->Insert(kUpperRangeId);
    const hartsupport::Outcome outcome = OnWorker([&] { service->ExecuteCommand(CCommandIdentifier(1, 0)); });
    EXPECT_NE(0, outcome.code);
    ASSERT_EQ(1u, notifications.Errors().size());
    EXPECT_TRUE(Contains(notifications.Errors()[0], u"HART_COMMUNICATION_COMMAND_FAILED"));
    EXPECT_TRUE(Contains(notifications.Errors()[0], u"HART_COMMUNICATION_CHANNEL_REFUSED"));
    EXPECT_FALSE(service->IsCommunicating());
    EXPECT_TRUE(service->GetCommunicationOptimizer()->ReadCommandBringsNew(kUpperRangeId));
    channel->Channel().SetAnswer(hartchannel::RequestKind::Transaction, hartchannel::Answer::Respond());

    // Each kind of wire failure has its own reason; none is "another
    // communication is in progress".
    struct Row
    {
        FaultKind fault;
        const char16_t* reason;
    };
    const Row rows[] = {
        {FaultKind::NoAnswer, u"HART_COMMUNICATION_NO_ANSWER"},
        {FaultKind::CutShort, u"HART_COMMUNICATION_NO_ANSWER"},
        {FaultKind::BadChecksum, u"HART_COMMUNICATION_BROKEN_REPLY"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(static_cast<int>(row.fault));
        Inject(row.fault, 1, 1);
        const size_t before = notifications.Errors().size();
        EXPECT_EQ(563, OnWorker([&] { service->ReadParameter(kPressureValueId); }).code);
        const auto errors = notifications.Errors();
        ASSERT_LT(before, errors.size());
        EXPECT_TRUE(Contains(errors[before], u"HART_COMMUNICATION_COMMAND_FAILED"));
        EXPECT_TRUE(Contains(errors[before], row.reason));
        for (const auto& error : errors)
            EXPECT_FALSE(Contains(error, u"COMMUNICATION_SERVICE_ERROR_COMM_SYNC"));
        EXPECT_FALSE(service->IsCommunicating());
    }
}

TEST_F(HartCommunicationServiceTest, AReadTheDeviceDidNotCarryOutFailsAndAWarningReadSucceeds)
{
    struct Row
    {
        FaultKind fault;
        int count;
        std::uint32_t value;
        const char16_t* reason; // null: the read succeeds
    };
    const Row rows[] = {
        {FaultKind::ResponseCode, 1, 0x88, u"HART_COMMUNICATION_DEVICE_COMM_ERROR"}, // the device's communication error
        {FaultKind::ResponseCode, 1, 99, u"HART_COMMUNICATION_RESPONSE_CODE_ERROR"},  // a code the table does not know
        {FaultKind::Busy, 12, 0, u"COMMUNICATION_HART_RETRIES_EXCEEDED"},              // busy beyond the retries
        {FaultKind::ResponseCode, 1, 8, nullptr},                                     // a warning (type 1)
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.value);
        SetBytes(kPressureValueId, {0x00, 0x00, 0x00, 0x00});
        ASSERT_TRUE(device->SetNumber("applied_pressure", 1.5));
        Inject(row.fault, 1, row.count, row.value);
        const size_t before = notifications.Errors().size();
        const hartsupport::Outcome outcome = OnWorker([&] { service->ReadParameter(kPressureValueId); });
        const auto errors = notifications.Errors();
        if (row.reason == nullptr)
        {
            EXPECT_EQ(0, outcome.code);
            EXPECT_EQ(before, errors.size());
            // The warning's reply carries the value.
            EXPECT_TRUE(Available(kPressureValueId));
            EXPECT_EQ((std::vector<BYTE>{0x00, 0x00, 0xC0, 0x3F}), Bytes(kPressureValueId));
            continue;
        }
        EXPECT_NE(0, outcome.code);
        EXPECT_FALSE(Available(kPressureValueId));
        EXPECT_EQ((std::vector<BYTE>{0x00, 0x00, 0x00, 0x00}), Bytes(kPressureValueId));
        // The reason (with the command), then the failed parameter.
        ASSERT_EQ(before + 2, errors.size());
        EXPECT_TRUE(Contains(errors[before], row.reason));
        EXPECT_TRUE(Contains(errors[before + 1], u"COMMUNICATION_SERVICE_ERROR_READING_PARAM"));
        EXPECT_FALSE(service->IsCommunicating());
    }
}

TEST_F(HartCommunicationServiceTest, AWriteAnsweredWithAWarningCountsAsCarriedOut)
{
    // Command 34's "set to nearest possible value", a data-entry warning.
    // The fixture's own command, held by this store alone, may be changed.
    auto* damping =
        const_cast<CHARTCommand*>(dynamic_cast<const CHARTCommand*>(service->GetCommandAssembler()->GetCommand(34)));
    ASSERT_NE(damping, nullptr);
    damping->AddResponseCode(new CHARTResponseCode(8, 2, _bstr_t(u"RC_8"), _bstr_t(u"")));
    controls.Clear();
    SetBytes(kDampingId, {0x00, 0x00, 0x20, 0x40}); // 2.5
    Inject(FaultKind::ResponseCode, 34, 1, 8);
    EXPECT_EQ(0, OnWorker([&] { service->WriteParameter(kDampingId, false); }).code);
    EXPECT_TRUE(notifications.modifiedInDevice);
    EXPECT_FLOAT_EQ(2.5f, static_cast<float>(*device->GetNumber("pressureDampingValue")));
    EXPECT_TRUE(notifications.Errors().empty());
    // Reported to the controls, not shown as a stop message.
    size_t count551 = 0;
    for (LONG id : controls.Ids())
        count551 += id == 551 ? 1 : 0;
    EXPECT_EQ(1u, count551);
    EXPECT_TRUE(container.Messages().empty());
}

TEST_F(HartCommunicationServiceTest, TheResponseCodeReachesTheControlsAsTheElementTheSerialiserWrites)
{
    // Descriptions from the language file may hold any character: the text
    // the controls get is the serialiser's own, its values read back as given.
    auto* damping =
        const_cast<CHARTCommand*>(dynamic_cast<const CHARTCommand*>(service->GetCommandAssembler()->GetCommand(34)));
    ASSERT_NE(damping, nullptr);
    // Each description in turn is the one of code 8, a warning that comes with
    // the command carried out and its reply data.
    const char16_t* const keys[] = {
        u"RC_8",
        u"RC a&b<c>d\"e'f ~",
        u"RC\ttab\nline\rreturn",
        u"RC \u00e9\u4e2d\U0001F600\u007f",
    };
    for (const char16_t* key : keys)
    {
        SCOPED_TRACE(testsupport::ToUtf8(key));
        damping->AddResponseCode(new CHARTResponseCode(8, 2, _bstr_t(key), _bstr_t(u"")));
        controls.Clear();
        SetBytes(kDampingId, {0x00, 0x00, 0x20, 0x40});
        Inject(FaultKind::ResponseCode, 34, 1, 8);
        ASSERT_EQ(0, OnWorker([&] { service->WriteParameter(kDampingId, false); }).code);
        std::vector<std::u16string> infos;
        for (const auto& notification : controls.All())
            if (notification.first == 551)
                infos.push_back(notification.second);
        ASSERT_EQ(1u, infos.size());
        IXMLDOMDocument2Ptr loaded = GetXMLLoader()->LoadFromString(_bstr_t(infos[0].c_str()), false);
        IXMLDOMElementPtr element = loaded->GetdocumentElement();
        EXPECT_EQ(infos[0], Utf16(element->Getxml()));
        EXPECT_EQ(Utf16(GetText(_bstr_t(key))), Utf16(loaded->selectSingleNode(u"//@responseCodeDescription")->Gettext()));
        if (key == keys[0])
        {
            EXPECT_EQ(u"<ResponseCodeInfo commandNumber=\"34\" commandTransaction=\"0\" responseCode=\"8\" "
                      u"responseCodeType=\"2\" responseCodeDescription=\"##RC_8\" responseCodeHelp=\"\"/>",
                      infos[0]);
        }
    }
}

TEST_F(HartCommunicationServiceTest, WithoutHartAccessNothingCountsAsSuccess)
{
    CHARTCommunicationService unwired(&memories.registry, &memories.common, &controls, &notifications, &container);
    AddStandInCommands(*unwired.GetCommandAssembler(), *unwired.GetCommandSelector());
    SetBytes(kDampingId, {0x00, 0x00, 0x20, 0x40});
    EXPECT_EQ(528, OnWorker([&] { unwired.ExecuteCommand(CCommandIdentifier(1, 0)); }).code);
    EXPECT_NE(0, OnWorker([&] { unwired.WriteParameter(kDampingId, false); }).code);
    EXPECT_FALSE(notifications.modifiedInDevice);
    EXPECT_EQ(0u, device->ExchangeCount());
}

TEST_F(HartCommunicationServiceTest, CommandRequestsAndRawExchanges)
{
    CommunicationRequest request;
    request.kind = CommunicationRequest::ExecuteCommand;
    request.data = _bstr_t(u"<CommandIdentifier commandNumber='48' commandTransaction='0'/>");
    ASSERT_EQ(0, OnWorker([&] { service->HandleCommunicationRequest(request); }).code);
    EXPECT_EQ(1u, Sent(48));
    request.data = _bstr_t(u"<CommandIdentifier commandNumber='256' commandTransaction='0'/>");
    EXPECT_NE(0, OnWorker([&] { service->HandleCommunicationRequest(request); }).code);

    DataExchangeStatus status;
    _bstr_t reply;
    ASSERT_EQ(0, OnWorker([&] { reply = service->ExecuteCommandRaw(CCommandIdentifier(0, 0), status); }).code);
    EXPECT_EQ(u"FEBC7D", std::u16string(static_cast<const char16_t*>(reply)).substr(0, 6));
    EXPECT_EQ(0, status.value);

    // Any failure of the raw exchange ends the communicating state.
    Inject(FaultKind::BadChecksum, 0, 1);
    const hartsupport::Outcome outcome =
        OnWorker([&] { service->ExecuteCommandRaw(CCommandIdentifier(0, 0), status); });
    EXPECT_NE(0, outcome.code);
    EXPECT_FALSE(service->IsCommunicating());
    ASSERT_FALSE(notifications.Errors().empty());
    EXPECT_TRUE(Contains(notifications.Errors().back(), u"DEVICE_COMMUNICATION_ERROR"));
}

} // namespace
} // namespace harttest
