// Injected faults of the simulated transmitter: what each does to the reply
// on the wire, whether the command was carried out, and how faults count down,
// wait for their command, skip exchanges and combine.
#include "SimulatorTestSupport.h"

#include <gtest/gtest.h>

namespace hartsim::test
{
namespace
{

// A message write whose effect shows in command 12.
const Bytes kMessage = *PackAscii("CHANGED", 32);

// Asks the device directly and not with command 12, so the look uses up no fault and works when no
// reply came. The message is always 32 characters long, 7 of text and 25 spaces.
bool MessageWritten(SimulatedTransmitter& device)
{
    return device.GetText("message") == std::string("CHANGED") + std::string(25, ' ');
}

// Returns the raw frame and its delay, or nothing when the device stays silent. The tests use it
// where damaged bytes, timing or silence are the point.
std::optional<WireReply> Send(SimulatedTransmitter& device, std::uint8_t command, const Bytes& data = {})
{
    return device.Exchange(EncodeRequest(RequestFrame{device.LongAddress(), command, data, 5}));
}

// The code and dataSent are compared only when an answer is expected; carriedOut is checked in
// each row.
struct OutcomeRow
{
    const char* name;
    InjectedFault fault;
    bool answered;
    std::uint8_t code;
    bool dataSent;
    bool carriedOut;
};

TEST(SimulatedTransmitterFaultTest, OutcomeFaultsDecideReplyAndExecution)
{
    // A fault lists its kind, the command it waits for, how many exchanges it lasts, a value whose
    // meaning depends on the kind, and how many exchanges to skip first. The last two rows look
    // the same to the master, but only a lost reply leaves the message written.
    const OutcomeRow rows[] = {
        {"busy", {FaultKind::Busy, 17}, true, 32, false, false},
        {"error code", {FaultKind::ResponseCode, 17, 1, 6}, true, 6, false, false},
        {"access restricted", {FaultKind::ResponseCode, kAnyCommand, 1, 16}, true, 16, false, false},
        {"code 0", {FaultKind::ResponseCode, 17, 1, 0}, true, 0, true, true},
        {"request lost", {FaultKind::NoAnswer, 17}, false, 0, false, false},
        {"reply lost", {FaultKind::LostReply, 17}, false, 0, false, true},
    };
    for (const OutcomeRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        SimulatedTransmitter device;
        ASSERT_TRUE(device.InjectFault(row.fault));
        const auto reply = Send(device, 17, kMessage);
        ASSERT_EQ(reply.has_value(), row.answered);
        if (reply)
        {
            const auto parsed = ParseReply(reply->frame);
            ASSERT_TRUE(parsed.Ok());
            EXPECT_EQ(parsed.frame.responseCode, row.code);
            EXPECT_EQ(!parsed.frame.data.empty(), row.dataSent);
        }
        EXPECT_EQ(MessageWritten(device), row.carriedOut);
        // Without a count a fault lasts for one exchange, so nothing may be left over for the next
        // one.
        EXPECT_EQ(device.PendingFaults(), 0u);
        // The next exchange is normal again.
        const auto next = Transact(device, 17, kMessage);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->responseCode, 0);
        EXPECT_TRUE(MessageWritten(device));
    }
}

TEST(SimulatedTransmitterFaultTest, WarningCodeKeepsTheDataOfACarriedOutCommand)
{
    SimulatedTransmitter device;
    device.SetNumber("applied_pressure", 3);
    // Code 8 is sent along with the measured value, while codes 6 and 16 above suppress both the
    // data and the execution.
    device.InjectFault({FaultKind::ResponseCode, 1, 1, 8});
    const auto reply = Transact(device, 1);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->responseCode, 8);
    EXPECT_EQ(ToHex(reply->data), "0C " + Float(3));
}

TEST(SimulatedTransmitterFaultTest, BusyCountsDownPerCommandThenAnswersNormally)
{
    SimulatedTransmitter device;
    device.InjectFault({FaultKind::Busy, 1, 3});
    // Other commands pass untouched and do not use up the count.
    EXPECT_EQ(Transact(device, 2)->responseCode, 0);
    // Uses up exactly the three exchanges of the count; the fourth command 1 is answered normally.
    for (int i = 0; i < 3; ++i)
    {
        const auto reply = Transact(device, 1);
        EXPECT_EQ(reply->responseCode, 32);
        EXPECT_TRUE(reply->data.empty());
    }
    EXPECT_EQ(Transact(device, 1)->responseCode, 0);
    EXPECT_EQ(device.PendingFaults(), 0u);
}

TEST(SimulatedTransmitterFaultTest, StatusBitsJoinTheReplyOnce)
{
    SimulatedTransmitter device;
    // Spends the cold-start bit, which would otherwise join the injected bits and break the exact
    // comparison below.
    Transact(device, 0);
    device.InjectFault({FaultKind::DeviceStatus, 1, 1, kStatusMoreStatusAvailable});
    device.InjectFault({FaultKind::DeviceStatus, kAnyCommand, 1, kStatusMalfunction});
    device.InjectFault({FaultKind::Busy, 1});
    const auto reply = Transact(device, 1);
    // The bits of both status faults are merged into one reply; neither has to wait for the other.
    EXPECT_EQ(reply->deviceStatus, kStatusMoreStatusAvailable | kStatusMalfunction);
    EXPECT_EQ(reply->responseCode, 32) << "an outcome and status bits combine";
    EXPECT_EQ(Transact(device, 1)->deviceStatus, 0x00);
}

TEST(SimulatedTransmitterFaultTest, DamagedRepliesAreWhatTheWireMadeOfThem)
{
    SimulatedTransmitter device;
    Transact(device, 0);
    // Five preambles, delimiter, five address bytes, command, byte count, two status bytes, five
    // data bytes and the checksum. The earlier command 0 matters: with the cold-start bit still
    // pending, this frame would differ from the later ones.
    const Bytes sound = Send(device, 1)->frame; // 21 bytes
    ASSERT_EQ(sound.size(), 21u);

    // The value is the number of bytes kept: seven end just after the first address byte, too
    // early for a header.
    device.InjectFault({FaultKind::CutShort, 1, 1, 7});
    auto reply = Send(device, 1);
    EXPECT_EQ(ToHex(reply->frame), ToHex(Bytes(sound.begin(), sound.begin() + 7)));
    EXPECT_EQ(ParseReply(reply->frame).error, FrameError::Truncated);

    // A value of 0 means half the frame, here 10 of 21 bytes, and not an empty reply.
    device.InjectFault({FaultKind::CutShort, 1, 1, 0});
    EXPECT_EQ(Send(device, 1)->frame.size(), sound.size() / 2);

    device.InjectFault({FaultKind::BadChecksum, 1});
    reply = Send(device, 1);
    EXPECT_EQ(ToHex(Bytes(reply->frame.begin(), reply->frame.end() - 1)),
              ToHex(Bytes(sound.begin(), sound.end() - 1)));
    EXPECT_NE(reply->frame.back(), sound.back());
    EXPECT_EQ(ParseReply(reply->frame).error, FrameError::BadChecksum);

    // For this kind the value is a seed. The noise has the length of the real reply, so the length
    // alone doesn't give it away.
    device.InjectFault({FaultKind::Garbage, 1, 1, 7});
    reply = Send(device, 1);
    EXPECT_EQ(reply->frame.size(), sound.size());
    EXPECT_NE(reply->frame, sound);
    EXPECT_FALSE(ParseReply(reply->frame).Ok());
    // The same seed gives the same noise.
    device.InjectFault({FaultKind::Garbage, 1, 1, 7});
    EXPECT_EQ(Send(device, 1)->frame, reply->frame);

    // The damage touches only the frame sent out; the device itself goes on answering as before.
    EXPECT_EQ(Send(device, 1)->frame, sound);
}

// The reply stays a sound frame with fewer data bytes (none at all), or with
// zero bytes after the command's own.
TEST(SimulatedTransmitterFaultTest, DataBytesMakeASoundReplyOfThatLength)
{
    SimulatedTransmitter device;
    Transact(device, 0);
    const ReplyFrame sound = ParseReply(Send(device, 1)->frame).frame; // 5 data bytes
    ASSERT_EQ(sound.data.size(), 5u);
    struct Row
    {
        // The number of data bytes wanted in the reply, not counting the two status bytes.
        std::uint32_t bytes;
        Bytes data;
    };
    // Here 0 really means no data, unlike the cut-short fault, where it stands for half the frame.
    const Row rows[] = {
        {0, {}},
        {3, Bytes(sound.data.begin(), sound.data.begin() + 3)},
        {7, [&] {
             Bytes longer = sound.data;
             longer.resize(7, 0);
             return longer;
         }()},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.bytes);
        device.InjectFault({FaultKind::DataBytes, 1, 1, row.bytes});
        const auto parsed = ParseReply(Send(device, 1)->frame);
        // Passes only if byte count and checksum match the new length: three data bytes need a
        // count of 5.
        ASSERT_TRUE(parsed.Ok()) << parsed.detail;
        EXPECT_EQ(parsed.frame.command, 1);
        EXPECT_EQ(parsed.frame.responseCode, sound.responseCode);
        EXPECT_EQ(ToHex(parsed.frame.data), ToHex(row.data));
    }
    EXPECT_EQ(ToHex(ParseReply(Send(device, 1)->frame).frame.data), ToHex(sound.data));
}

TEST(SimulatedTransmitterFaultTest, DelayIsReportedNotSlept)
{
    SimulatedTransmitter device;
    Transact(device, 0);
    // 1500 milliseconds on two exchanges of any command. The time is only a field of the reply, so
    // waiting is up to whoever sends it on, and the test takes none of it.
    device.InjectFault({FaultKind::Delay, kAnyCommand, 2, 1500});
    const auto first = Send(device, 1);
    EXPECT_EQ(first->delay, std::chrono::milliseconds(1500));
    EXPECT_TRUE(ParseReply(first->frame).Ok());
    EXPECT_EQ(Send(device, 2)->delay, std::chrono::milliseconds(1500));
    EXPECT_EQ(Send(device, 1)->delay, std::chrono::milliseconds(0));
}

TEST(SimulatedTransmitterFaultTest, ScriptsPerExchangeSkipAndLastUntilCleared)
{
    SimulatedTransmitter device;
    // The third exchange of any command goes unanswered.
    device.InjectFault({FaultKind::NoAnswer, kAnyCommand, 1, 0, 2});
    // Both skipped exchanges count although their commands differ, because the fault waits for any
    // command.
    EXPECT_TRUE(Send(device, 0));
    EXPECT_TRUE(Send(device, 1));
    EXPECT_FALSE(Send(device, 2));
    EXPECT_TRUE(Send(device, 2));

    // Until cleared: every command 1 is busy, command 2 is not.
    device.InjectFault({FaultKind::Busy, 1, kUntilCleared});
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Transact(device, 1)->responseCode, 32);
    EXPECT_EQ(Transact(device, 2)->responseCode, 0);
    // A fault that lasts until cleared remains pending however often it has applied.
    EXPECT_EQ(device.PendingFaults(), 1u);
    device.ClearFaults();
    EXPECT_EQ(Transact(device, 1)->responseCode, 0);

    // Two outcome faults for one exchange: the first applies, the second waits.
    device.InjectFault({FaultKind::Busy, 1});
    device.InjectFault({FaultKind::ResponseCode, 1, 1, 6});
    // Faults apply in the order they were injected. One exchange has room for one outcome, so code
    // 6 stays in line for the next command 1.
    EXPECT_EQ(Transact(device, 1)->responseCode, 32);
    EXPECT_EQ(Transact(device, 1)->responseCode, 6);
    EXPECT_EQ(Transact(device, 1)->responseCode, 0);
}

TEST(SimulatedTransmitterFaultTest, FaultsWaitForRequestsAddressedToTheDevice)
{
    SimulatedTransmitter device;
    device.InjectFault({FaultKind::Busy, kAnyCommand});
    // A new device has polling address 0, so it ignores a request to address 3, as it does the
    // cut-off frame after it. Neither uses up the fault.
    EXPECT_FALSE(device.Exchange(EncodeRequest(RequestFrame{FrameAddress::Short(3), 0, {}, 5})));
    EXPECT_FALSE(device.Exchange(Hex("FF FF 02")));
    EXPECT_EQ(device.PendingFaults(), 1u);
    EXPECT_EQ(Transact(device, 0)->responseCode, 32);
}

TEST(SimulatedTransmitterFaultTest, SenselessScriptsAreRefused)
{
    SimulatedTransmitter device;
    // Command numbers fill one byte, so 256 can never arrive and the fault would wait forever.
    EXPECT_FALSE(device.InjectFault({FaultKind::Busy, 256}));
    EXPECT_FALSE(device.InjectFault({FaultKind::Busy, -2}));
    // A count has to be positive or kUntilCleared, and the number of exchanges to skip can't be
    // negative.
    EXPECT_FALSE(device.InjectFault({FaultKind::Busy, 1, 0}));
    EXPECT_FALSE(device.InjectFault({FaultKind::Busy, 1, -5}));
    EXPECT_FALSE(device.InjectFault({FaultKind::Busy, 1, 1, 0, -1}));
    // A refused fault must not be queued either; it would turn up in a later exchange.
    EXPECT_EQ(device.PendingFaults(), 0u);
}

} // namespace
} // namespace hartsim::test
