// The simulated KR70 as a slave on the wire: whom it answers, its replies
// byte for byte, the field-device status it reports, and the state behind
// the methods' commands (multidrop, fixed current, trims, units).
#include "SimulatorTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace hartsim::test
{
namespace
{

// Drives a simulated transmitter with encoded frames and checks what comes back. Request builds a
// frame for an address the test picks, and the test hands it to Exchange itself; Transact encodes
// for the device's current long address and parses the reply, with no value on silence. Each test
// makes its own device, so nothing carries over between tests. Inside a test the order counts: a
// reply uses up the cold-start bit, a write leaves the configuration-changed bit set, and
// pressures, trims and units stay for the commands that follow.
Bytes Request(const FrameAddress& address, std::uint8_t command, const Bytes& data = {})
{
    return EncodeRequest(RequestFrame{address, command, data, 5});
}

TEST(SimulatedTransmitterTest, RepliesByteForByte)
{
    SimulatedTransmitter device;
    // Command 0 in the short frame; the first reply after power-up carries the
    // cold-start bit 0x20.
    auto reply = device.Exchange(Hex("FF FF FF FF FF 02 80 00 00 82"));
    ASSERT_TRUE(reply);
    // After five FF preambles come delimiter 06, address 80 and command 00. The count 0E is 14:
    // two status bytes (00 20) and twelve data bytes, the last three being the device id. F9 is
    // the XOR of the bytes from 06 on, without the preambles.
    EXPECT_EQ(ToHex(reply->frame),
              "FF FF FF FF FF 06 80 00 0E 00 20 FE BC 7D 05 05 01 01 08 00 00 A7 C1 F9");
    EXPECT_EQ(reply->delay.count(), 0);
    // Command 1 in the long frame made from that reply: BC 7D 00 A7 C1.
    reply = device.Exchange(Hex("FF FF FF FF FF 82 BC 7D 00 A7 C1 01 00 24"));
    ASSERT_TRUE(reply);
    // Count 07 is two status bytes and five of data: the unit 0C and the float 0. The second
    // status byte is 00 now because the reply to command 0 used up the cold start.
    EXPECT_EQ(ToHex(reply->frame), "FF FF FF FF FF 86 BC 7D 00 A7 C1 01 07 00 00 0C 00 00 00 00 2B");
    // The same request with a wrong checksum: communication error 0x88, no data.
    reply = device.Exchange(Hex("FF FF FF FF FF 82 BC 7D 00 A7 C1 01 00 25"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(ToHex(reply->frame), "FF FF FF FF FF 86 BC 7D 00 A7 C1 01 02 88 00 AA");
    // The first address byte holds only the low six bits of the manufacturer: 188 is BC, which
    // leaves 3C, and the primary-master bit 80 on top makes BC again.
    EXPECT_EQ(ToHex(LongAddressBytes(188, 125, 0x00A7C1)), ToHex(device.LongAddress().Bytes()));
}

TEST(SimulatedTransmitterTest, AnswersOnlyWhatIsAddressedToIt)
{
    SimulatedTransmitter device;
    device.SetText("tag", "PT-101");
    const FrameAddress me = device.LongAddress();
    const FrameAddress broadcast = FrameAddress::Long(0, 0, 0);
    Bytes badChecksum = Request(me, 1);
    // The last byte is the checksum. Flipping a bit there leaves address and command readable, so
    // the device can still tell whether the frame was meant for it.
    badChecksum.back() ^= 0x01;
    Bytes badChecksumElsewhere = Request(FrameAddress::Long(188, 125, 0x00A7C2), 1);
    badChecksumElsewhere.back() ^= 0x01;
    Bytes trailing = Request(me, 1);
    trailing.push_back(0x00);
    Bytes cut = Request(me, 1);
    cut.pop_back();
    const struct
    {
        const char* name;
        Bytes request;
        bool answered;
    } rows[] = {
        {"short, command 0, polling 0", Request(FrameAddress::Short(0), 0), true},
        {"short, command 0, secondary master", Request(FrameAddress::Short(0, false), 0), true},
        {"short, command 0, polling 1", Request(FrameAddress::Short(1), 0), false},
        {"short, command 0, address bits 5-4 set", Request(FrameAddress::Short(0x10), 0), false},
        {"short, command 1", Request(FrameAddress::Short(0), 1), false},
        {"long, command 1", Request(me, 1), true},
        {"long, command 1, secondary master", Request(FrameAddress::Long(188, 125, 0x00A7C1, false), 1), true},
        {"long, other device id", Request(FrameAddress::Long(188, 125, 0x00A7C2), 1), false},
        {"long, other device type", Request(FrameAddress::Long(188, 126, 0x00A7C1), 1), false},
        {"long, manufacturer with the same low six bits", Request(FrameAddress::Long(188 - 64, 125, 0x00A7C1), 1),
         true},
        {"long, broadcast, command 1", Request(broadcast, 1), false},
        {"command 11, broadcast, its tag", Request(broadcast, 11, *PackAscii("PT-101", 8)), true},
        {"command 11, broadcast, lower-case tag", Request(broadcast, 11, *PackAscii("pt-101", 8)), true},
        {"command 11, broadcast, another tag", Request(broadcast, 11, *PackAscii("PT-102", 8)), false},
        {"command 11, tag cut short", Request(broadcast, 11, Bytes(3, 0)), false},
        {"command 11, short frame, its tag", Request(FrameAddress::Short(0), 11, *PackAscii("PT-101", 8)), true},
        {"wrong checksum, addressed to it", badChecksum, true},
        {"wrong checksum, addressed elsewhere", badChecksumElsewhere, false},
        {"cut short", cut, false},
        {"a reply frame", EncodeReply(ReplyFrame{me, 1, 0, 0, {}, 5}), false},
        {"bytes after the checksum", trailing, true},
        {"noise", Hex("00 FF 13 37"), false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto reply = device.Exchange(row.request);
        EXPECT_EQ(reply.has_value(), row.answered);
        if (reply)
        {
            const auto parsed = ParseReply(reply->frame);
            ASSERT_TRUE(parsed.Ok()) << parsed.detail;
            // Taken without asking for Ok(), since the row with the wrong checksum is answered too
            // and its address is compared like the others.
            const auto request = ParseRequest(row.request);
            EXPECT_EQ(ToHex(parsed.frame.address.Bytes()), ToHex(request.frame.address.Bytes()))
                << "the reply carries the request's address and master bit";
        }
    }
    // Silent exchanges count as well. Of the 22 rows ten are answered; the one with the wrong
    // checksum is answered but not recorded, which leaves the nine below.
    EXPECT_EQ(device.ExchangeCount(), std::size(rows));
    // Only the sound requests addressed to it are recorded.
    EXPECT_EQ(device.ReceivedRequests().size(), 9u);
    device.ClearHistory();
    EXPECT_EQ(device.ExchangeCount(), 0u);
    EXPECT_TRUE(device.ReceivedRequests().empty());
}

// A device that serves a long run keeps the newest requests only; every
// exchange is still counted.
TEST(SimulatedTransmitterTest, KeepsTheNewestRequestsOfALongRun)
{
    SimulatedTransmitter device;
    // Ten more than the limit, and the first ten are sent as command 0, the rest as command 1. If
    // even one of the ten oldest were kept, the front of the list would show command 0.
    const std::size_t total = SimulatedTransmitter::kMaxReceivedRequests + 10;
    for (std::size_t i = 0; i < total; ++i)
        ASSERT_TRUE(Transact(device, static_cast<std::uint8_t>(i < 10 ? 0 : 1)).has_value()) << i;
    EXPECT_EQ(device.ExchangeCount(), total);
    const std::vector<RequestFrame> kept = device.ReceivedRequests();
    ASSERT_EQ(kept.size(), SimulatedTransmitter::kMaxReceivedRequests);
    EXPECT_EQ(kept.front().command, 1) << "the ten oldest (command 0) are gone";
    EXPECT_EQ(kept.back().command, 1);
}

TEST(SimulatedTransmitterTest, CommandElevenGivesTheIdentityOfCommandZero)
{
    SimulatedTransmitter device(TransmitterOptions{0, 0x123456, 188, 125, 1, "ab"});
    // The tag is folded to upper case and padded with blanks to eight characters, so "ab" here
    // answers to "AB" below.
    EXPECT_EQ(device.Tag(), "AB      ");
    const auto byTag = Transact(device, 11, *PackAscii("AB", 8));
    const auto identity = Transact(device, 0);
    ASSERT_TRUE(byTag && identity);
    // Only the data are compared. The status bytes differ, because command 11 came first and took
    // the cold-start bit with it.
    EXPECT_EQ(ToHex(byTag->data), ToHex(identity->data));
    EXPECT_EQ(ToHex(identity->data), "FE BC 7D 05 05 01 01 08 00 12 34 56");
    EXPECT_FALSE(device.Execute(11, *PackAscii("AC", 8)).answered);
}

TEST(SimulatedTransmitterTest, PollingAddressMovesTheDeviceIntoMultidrop)
{
    SimulatedTransmitter device;
    device.SetNumber("applied_pressure", 50);
    // The data are the unit code, then the upper and the lower range value. With 50 applied on 0
    // to 100 the loop current is 4 + 16 x 0.5 = 12 mA.
    ASSERT_EQ(Transact(device, 35, Hex("0C" + Float(100) + Float(0)))->responseCode, 0);
    // 12 mA is also what the pressure gives, so the current alone does not tell the fixed state
    // from the normal one; FixedCurrent() below does.
    ASSERT_EQ(Transact(device, 40, Hex(Float(12)))->responseCode, 0);
    ASSERT_EQ(Transact(device, 6, Hex("05"))->responseCode, 0);
    EXPECT_EQ(device.PollingAddress(), 5);
    EXPECT_FALSE(device.FixedCurrent()) << "multidrop ends fixed current";
    EXPECT_FALSE(device.Exchange(Request(FrameAddress::Short(0), 0)));
    EXPECT_TRUE(device.Exchange(Request(FrameAddress::Short(5), 0)));
    // The loop stays at 4 mA; the percent of range still follows the pressure.
    EXPECT_EQ(ToHex(Transact(device, 2)->data), Float(4) + " " + Float(50));
    ASSERT_EQ(Transact(device, 6, Hex("00"))->responseCode, 0);
    EXPECT_EQ(ToHex(Transact(device, 2)->data), Float(12) + " " + Float(50));
}

TEST(SimulatedTransmitterTest, FieldDeviceStatusFollowsTheTransmitterState)
{
    SimulatedTransmitter device;
    EXPECT_EQ(Transact(device, 1)->deviceStatus, kStatusColdStart);
    EXPECT_EQ(Transact(device, 1)->deviceStatus, 0x00) << "cold start is reported once";

    ASSERT_EQ(Transact(device, 34, Hex(Float(1)))->deviceStatus, kStatusConfigurationChanged);
    EXPECT_EQ(Transact(device, 15)->deviceStatus, kStatusConfigurationChanged) << "reads keep it";
    // Command 38 clears the configuration-changed bit before its own reply is built, so that reply
    // already says 0.
    EXPECT_EQ(Transact(device, 38)->deviceStatus, 0x00);

    ASSERT_EQ(Transact(device, 40, Hex(Float(4)))->deviceStatus, kStatusLoopCurrentFixed);
    EXPECT_EQ(device.FixedCurrent(), 4.0f);
    EXPECT_EQ(Transact(device, 40, Hex(Float(0)))->deviceStatus, 0x00);
    EXPECT_FALSE(device.FixedCurrent());

    // Range 0-100 with sensor limits 0-100: 200 saturates the output and
    // leaves the sensor's limits; -50 saturates low.
    device.SetNumber("pressureUSL", 100);
    ASSERT_EQ(Transact(device, 35, Hex("0C" + Float(100) + Float(0)))->responseCode, 0);
    // The range write just set the configuration-changed bit; without this command the exact
    // status comparisons below would see it as well.
    Transact(device, 38);
    device.SetNumber("applied_pressure", 200);
    auto reply = Transact(device, 2);
    EXPECT_EQ(reply->deviceStatus, kStatusLoopCurrentSaturated | kStatusPrimaryOutOfLimits);
    // Unlimited, 200 on a range of 0 to 100 would be 4 + 16 x 2 = 36 mA. The current stops at 20.5
    // mA, while the percent of range is still reported as 200.
    EXPECT_EQ(ToHex(reply->data), Float(20.5f) + " " + Float(200));
    device.SetNumber("applied_pressure", -50);
    reply = Transact(device, 2);
    EXPECT_EQ(reply->deviceStatus, kStatusLoopCurrentSaturated | kStatusPrimaryOutOfLimits);
    EXPECT_EQ(ToHex(reply->data), Float(3.8f) + " " + Float(-50));
    device.SetNumber("applied_pressure", 50);
    EXPECT_EQ(Transact(device, 2)->deviceStatus, 0x00);

    device.SetNumber("device_specific_status_5", 0x04);
    EXPECT_EQ(Transact(device, 1)->deviceStatus, kStatusMoreStatusAvailable);
    // The value named with 5 is byte 5 of the command 48 data, counted from 0.
    EXPECT_EQ(Transact(device, 48)->data[5], 0x04);

    device.PowerCycle();
    EXPECT_EQ(device.DeviceStatus() & kStatusColdStart, kStatusColdStart);
}

TEST(SimulatedTransmitterTest, RepliesUseTheResponsePreamblesItWasGiven)
{
    SimulatedTransmitter device;
    ASSERT_EQ(Transact(device, 59, Hex("0A"))->responseCode, 0);
    const auto reply = device.Exchange(Request(device.LongAddress(), 1));
    ASSERT_TRUE(reply);
    EXPECT_EQ(ParseReply(reply->frame).frame.preambles, 10u);
    EXPECT_EQ(reply->frame[10], kLongReplyDelimiter);
}

TEST(SimulatedTransmitterTest, PressureUnitChangeConvertsEveryPressure)
{
    SimulatedTransmitter device;
    device.SetNumber("pressureUSL", 400);
    // One psi is 6.8947572 of the starting unit, so this is 10 psi. The range end 100 becomes 100
    // / 6.8947572 = 14.503774, and the sensor limit 400 becomes 58.015095.
    device.SetNumber("applied_pressure", 68.947572f);
    ASSERT_EQ(Transact(device, 35, Hex("0C" + Float(100) + Float(0)))->responseCode, 0);
    ASSERT_EQ(Transact(device, 44, Hex("06"))->responseCode, 0); // psi
    const auto output = Transact(device, 15)->data;
    EXPECT_EQ(output[2], 6);
    EXPECT_NEAR(*ReadFloat(output, 3), 14.503774, 1e-4);
    EXPECT_NEAR(*ReadFloat(Transact(device, 1)->data, 1), 10.0, 1e-4);
    EXPECT_NEAR(*ReadFloat(Transact(device, 14)->data, 4), 58.015095, 1e-3);
    ASSERT_EQ(Transact(device, 44, Hex("0C"))->responseCode, 0);
    EXPECT_NEAR(*ReadFloat(Transact(device, 15)->data, 3), 100.0, 1e-3);
}

TEST(SimulatedTransmitterTest, TwoPointSensorTrimCorrectsTheMeasurement)
{
    SimulatedTransmitter device;
    // A trim ties the value it is sent to the pressure applied at that moment, so the pressure has
    // to be set before each trim: 0 reads 1 after command 131, and 100 reads 99 after command 130.
    device.SetNumber("applied_pressure", 0);
    ASSERT_EQ(Transact(device, 131, Hex("000C" + Float(1)))->responseCode, 0);
    device.SetNumber("applied_pressure", 100);
    ASSERT_EQ(Transact(device, 130, Hex("000C" + Float(99)))->responseCode, 0);
    // Measured = 0.98 x applied + 1: both trim points hold, and between them
    // the reading is linear.
    EXPECT_NEAR(*ReadFloat(Transact(device, 1)->data, 1), 99.0, 1e-4);
    device.SetNumber("applied_pressure", 50);
    // 0.98 x 50 + 1 = 50, so the middle reads as if untrimmed; the correction shows at the two
    // ends.
    EXPECT_NEAR(*ReadFloat(Transact(device, 1)->data, 1), 50.0, 1e-4);
    device.SetNumber("applied_pressure", 0);
    EXPECT_NEAR(*ReadFloat(Transact(device, 1)->data, 1), 1.0, 1e-4);
    // Zero (43) shifts it back to 0 at the applied pressure.
    ASSERT_EQ(Transact(device, 43)->responseCode, 0);
    EXPECT_NEAR(*ReadFloat(Transact(device, 1)->data, 1), 0.0, 1e-4);
    // The factory trim (138, both) removes every correction.
    ASSERT_EQ(Transact(device, 138, Hex("02"))->responseCode, 0);
    device.SetNumber("applied_pressure", 50);
    // With the slope 0.98 left over and the offset zeroed, 50 would read 49. Reading 50 shows that
    // the slope is gone too.
    EXPECT_NEAR(*ReadFloat(Transact(device, 1)->data, 1), 50.0, 1e-6);
}

TEST(SimulatedTransmitterTest, ConfigurationByteSplitsIntoItsEightValuesBitSevenFirst)
{
    SimulatedTransmitter device;
    // The four data bytes land in order in 141_byte0, 141_byte1, filtracja and the eight one-bit
    // values.
    ASSERT_EQ(Transact(device, 141, Hex("05 06 44 A5"))->responseCode, 0); // A5 = 1010 0101
    const std::pair<const char*, int> bits[] = {
        {"current_range_mode", 1}, {"current_alarm", 0}, {"141_bit5", 1},      {"141_bit4", 0},
        {"oscillator_state", 0},   {"EEPROM_state", 1},  {"ADC7794_state", 0}, {"ADC7794_dyn", 1}};
    for (const auto& [name, value] : bits)
        EXPECT_EQ(device.GetNumber(name), value) << name;
    EXPECT_EQ(device.GetNumber("141_byte0"), 5);
    EXPECT_EQ(device.GetNumber("141_byte1"), 6);
    EXPECT_EQ(device.GetNumber("filtracja"), 0x44);
}

TEST(SimulatedTransmitterTest, MemoryByNameKeepsEachValueItsKindAndSize)
{
    SimulatedTransmitter device;
    EXPECT_EQ(device.GetNumber("pressureUnits"), 12);
    EXPECT_EQ(device.GetNumber("x20"), 1.0);
    EXPECT_EQ(device.GetText("date"), "2000-01-01");
    EXPECT_EQ(device.GetText("long_tag"), "");

    EXPECT_TRUE(device.SetText("descriptor", "Tank 4"));
    EXPECT_EQ(device.GetText("descriptor"), "TANK 4          ");
    // Text longer than the tag's eight characters is refused, not cut, and one character outside
    // the packed set, such as ~, refuses the whole text.
    EXPECT_FALSE(device.SetText("tag", "NINECHARS"));
    EXPECT_FALSE(device.SetText("tag", "a~b"));
    EXPECT_TRUE(device.SetText("date", "2026-12-12"));
    // Day, month and year minus 1900, one byte each: 12, 12 and 2026 - 1900 = 126 = 7E.
    EXPECT_EQ(ToHex(*device.GetBytes("date")), "0C 0C 7E");
    EXPECT_FALSE(device.SetText("date", "12.12.2026"));
    EXPECT_FALSE(device.SetText("pressureValue", "1"));

    // Numbers that do not fit are refused, not rounded or wrapped: 256 needs more than one byte,
    // 1.5 is not whole, and 0x1000000 is one above the largest 24-bit value.
    EXPECT_FALSE(device.SetNumber("pressureUnits", 256));
    EXPECT_FALSE(device.SetNumber("pressureUnits", 1.5));
    EXPECT_FALSE(device.SetNumber("final_assembly_number", 0x1000000));
    EXPECT_TRUE(device.SetNumber("customer_code", -2));
    // Four bytes in two's complement, most significant first, so reading back gives -2 and not
    // 4294967294.
    EXPECT_EQ(ToHex(*device.GetBytes("customer_code")), "FF FF FF FE");
    EXPECT_EQ(device.GetNumber("customer_code"), -2);
    EXPECT_FALSE(device.SetNumber("no_such_value", 1));
    EXPECT_FALSE(device.GetNumber("no_such_value"));
    EXPECT_FALSE(device.SetBytes("loopCurrent", Hex("00 00 00")));
    EXPECT_TRUE(device.SetBytes("loopCurrent", Hex(Float(4))));

    // The identity is memory too: another device type changes the long address.
    EXPECT_TRUE(device.SetNumber("device_type", 122));
    EXPECT_EQ(device.LongAddress().deviceType, 122);
    EXPECT_EQ(Transact(device, 0)->data[2], 122);
}

TEST(SimulatedTransmitterTest, ConcurrentExchangesScriptingAndAccessorsStayConsistent)
{
    SimulatedTransmitter device;
    constexpr int kThreads = 4;
    constexpr int kExchanges = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // The device is shared by reference, but t is copied, since the loop goes on changing it
        // while the threads run. Even threads send command 1 and odd ones command 34, so reads and
        // writes meet on one device.
        threads.emplace_back([&device, t] {
            for (int i = 0; i < kExchanges; ++i)
            {
                if (t == 0 && i % 10 == 0)
                    device.InjectFault(InjectedFault{FaultKind::Busy, 1, 1});
                if (t == 1)
                    device.SetNumber("applied_pressure", i);
                Transact(device, static_cast<std::uint8_t>(t % 2 == 0 ? 1 : 34), Hex(Float(1)));
                (void)device.DeviceStatus();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // 4 x 200 = 800. An exchange that met the busy fault counts and is recorded like the others.
    // The next check also needs kMaxReceivedRequests to be at least 800, or older requests would
    // be dropped.
    EXPECT_EQ(device.ExchangeCount(), static_cast<std::size_t>(kThreads * kExchanges));
    EXPECT_EQ(device.ReceivedRequests().size(), static_cast<std::size_t>(kThreads * kExchanges));
}

// A transmitter as it starts, without a fault scripted: its pressure inside
// its range, the loop current following it inside 4 to 20 mA, and after the
// cold start every reply says 0, in its writes too until a configuration is
// changed. Saturation and the other conditions come only from what a test
// sets (FieldDeviceStatusFollowsTheTransmitterState).
TEST(SimulatedTransmitterTest, ADefaultTransmitterIsHealthy)
{
    SimulatedTransmitter device;
    EXPECT_EQ(Transact(device, 0)->deviceStatus, kStatusColdStart);
    // These commands only read; a write among them would set the configuration-changed bit and
    // fail the status check.
    for (const std::uint8_t command : {1, 2, 3, 13, 14, 15, 48})
    {
        const auto reply = Transact(device, command);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->responseCode, 0) << "command " << int(command);
        EXPECT_EQ(reply->deviceStatus, 0x00) << "command " << int(command);
    }
    const double pressure = *device.GetNumber("pressureValue");
    EXPECT_GE(pressure, *device.GetNumber("lowerRange_value"));
    EXPECT_LE(pressure, *device.GetNumber("upperRange_value"));
    const double current = *device.GetNumber("loopCurrent");
    EXPECT_GE(current, 4.0);
    EXPECT_LE(current, 20.0);
    EXPECT_FALSE(device.FixedCurrent());
    EXPECT_EQ(device.DeviceStatus(), 0x00);
}

} // namespace
} // namespace hartsim::test
