// Every command of the simulated KR70 over the wire: request data, reply data
// in the command's byte layout, and for writes the reads that show the
// change; then the same writes refused under write protection and with too
// few data bytes, and the commands' own refusals.
#include "SimulatorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace hartsim::test
{
namespace
{

using SetupFn = std::function<void(SimulatedTransmitter&)>;

// A further command sent to the same device after the row's own one. It needn't be a read or
// succeed: the polling address row sends command 40 and expects code 11. Without a status, the
// device status isn't compared.
struct Readback
{
    std::uint8_t command;
    std::string request;
    std::uint8_t code;
    std::string reply;
    std::optional<std::uint8_t> status = std::nullopt;
};

// Picks the rows for the write protection test. Commands 42, 246 and 247 change the device too but
// stay at None, as they aren't refused with code 7.
enum class Guard
{
    None,           // reads, and commands that write protection lets through
    WriteProtected, // refused with code 7 under write protection
};

// One command on a freshly prepared device. Request and reply are hex text, with or without spaces
// between the bytes. A new write that protection should refuse has to name its guard, because the
// default leaves it out of that test.
struct CommandRow
{
    const char* name;
    SetupFn setup;
    std::uint8_t command;
    std::string request;
    std::uint8_t code;
    std::string reply;
    // Compared with the whole device status byte, so bits left over from the setup belong in the
    // expected value.
    std::optional<std::uint8_t> status;
    std::vector<Readback> readbacks;
    Guard guard = Guard::None;
};

// Ends a chain of setup steps; it is the default next step of the helpers below.
void Nothing(SimulatedTransmitter&) {}

// Setup helpers nest from the outside in: Applied(25, Do(35, ...)) applies the pressure and then
// writes the range, while Do(35, ..., Applied(10)) does it the other way round. The order matters
// where a command works from the pressure applied at that moment.
SetupFn Applied(float pressure, SetupFn then = Nothing)
{
    // Captures by value, since the returned function runs long after these parameters are gone.
    return [=](SimulatedTransmitter& d) {
        d.SetNumber("applied_pressure", pressure);
        then(d);
    };
}

// Runs a command straight on the device, with no frame around it. Side effects stay: a range write
// leaves the configuration-changed bit 0x40 set, and command 40 leaves the fixed-current bit 0x08,
// so both appear in the status the rows expect.
SetupFn Do(std::uint8_t command, std::string request, SetupFn then = Nothing)
{
    return [=](SimulatedTransmitter& d) {
        const Bytes data = Hex(request);
        // A failure here leaves only this function: the remaining setup steps are skipped, but the
        // test that called it goes on with its row, so later failures of the same row may just
        // follow from this one.
        ASSERT_EQ(d.Execute(command, data).responseCode, 0) << "setup command " << int(command);
        then(d);
    };
}

// Sets the sensor limits directly by name, not with a command. They come before the next step, so
// that a nested Applied can then place the pressure outside them.
SetupFn Limits(float lsl, float usl, float minSpan, SetupFn then = Nothing)
{
    return [=](SimulatedTransmitter& d) {
        d.SetNumber("pressureLSL", lsl);
        d.SetNumber("pressureUSL", usl);
        d.SetNumber("pressureMinimumSpan", minSpan);
        then(d);
    };
}

// Zero fields as hex text, two digits to the byte: F0 is a four-byte float of 0, and the two below
// are named after their length in bytes, so 48 digits make 24 bytes.
const std::string F0 = "00000000";
const std::string Zero24 = std::string(48, '0');
const std::string Zero16 = std::string(32, '0');
// Command 15's reply on a fresh device: alarm 0, linear, kPa, URV 250, LRV 0,
// damping 0, not protected, private label 0.
std::string Cmd15(const std::string& head, float urv, float lrv, float damping, const std::string& tail)
{
    // The head holds three bytes: alarm, transfer function and unit, so 00010C is transfer
    // function 1 in kPa. The tail holds the write protection and the private label; 0100 means
    // protected. With three floats between them the reply is 17 bytes long.
    return head + Float(urv) + Float(lrv) + Float(damping) + tail;
}
std::string Cmd129(float lower, float upper, float currentLower, float currentUpper)
{
    // Two groups, each a unit byte followed by its lower and upper value: first the pressures of
    // the sensor trim, then the currents of the output trim. A point that was never trimmed reads
    // 0.
    return "0C" + Float(lower) + Float(upper) + "27" + Float(currentLower) + Float(currentUpper);
}

// Builds the table anew on each call, so tests can't affect each other through it. Several rows
// may share a command, as 35, 48 and 142 do.
std::vector<CommandRow> CommandRows()
{
    // The identity of a device nobody has configured; its device id is 00 A7 C1. Commands 0 and 11
    // both answer with it.
    const std::string identity = "FE BC 7D 05 05 01 01 08 00 00 A7 C1";
    // Packed text takes three bytes for four characters: 6 bytes for the tag, 12 for the
    // descriptor and 24 for the message. With the three date bytes, command 18 carries 21.
    const std::string tag = Packed("PT-101", 8);
    const std::string descriptor = Packed("TANK 4 PRESSURE", 16);
    const std::string message = Packed("KR70 TEST MESSAGE", 32);
    // Unit first, then the upper range value, then the lower one.
    const std::string range100 = "0C" + Float(100) + Float(0);
    // Currents follow from 4 mA plus 16 mA times the share of the range. 25 kPa in 0 to 100 is 25
    // percent, so 4 + 4 = 8 mA; 7 kPa in the initial 0 to 250 is 2.8 percent, so 4.448 mA. Command
    // 37 moves the lower value to 10 and keeps the span of 100, hence 110. Command 44 turns 100
    // kPa into 1 bar. Command 246 takes the old code and then the new one, but answers with the
    // new one first.
    return {
        // Identity and process values.
        {"0 identity", Nothing, 0, "", 0, identity, 0x00, {}},
        {"11 identity by tag", [](SimulatedTransmitter& d) { d.SetText("tag", "PT-101"); }, 11, tag, 0, identity,
         0x00, {}},
        {"1 primary variable", Applied(12.5f), 1, "", 0, "0C" + Float(12.5f), 0x00, {}},
        {"2 loop current and percent of range", Applied(25, Do(35, range100)), 2, "", 0, Float(8) + Float(25),
         0x40, {}},
        {"3 dynamic variables", Applied(7), 3, "", 0,
         Float(4.448f) + "0C" + Float(7) + "20" + F0 + "20" + F0 + "20" + F0, 0x00, {}},
        {"48 additional status, fresh", Nothing, 48, "", 0, std::string(50, '0'), 0x00, {}},
        {"48 additional status, conditions set",
         [](SimulatedTransmitter& d) {
             // The four values land in reply bytes 0, 3, 13 and 24 of 25, counted from 0, which
             // pins both ends of the layout and two places inside it. A condition that is set also
             // raises 0x10 in the device status, which is 0x00 in the fresh row above.
             d.SetNumber("device_specific_status_0", 0x81);
             d.SetNumber("wrd_SSMod_L", 0x02);
             d.SetNumber("analog_channel_fixed1", 0x01);
             d.SetNumber("device_specific_status_24", 0x40);
         },
         48, "", 0, "81 00 00 02 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 40", 0x10, {}},
        // Reads of the start values.
        {"12 message", Nothing, 12, "", 0, Zero24, 0x00, {}},
        {"13 tag, descriptor, date", Nothing, 13, "", 0, std::string(36, '0') + "010164", 0x00, {}},
        {"14 sensor of 0 to 250 kPa", Nothing, 14, "", 0, "1F2531" "0C" + Float(250) + F0 + Float(2.5f), 0x00, {}},
        {"15 output", Nothing, 15, "", 0, Cmd15("00000C", 250, 0, 0, "0000"), 0x00, {}},
        {"16 final assembly number", Nothing, 16, "", 0, "000000", 0x00, {}},
        {"128 materials", Nothing, 128, "", 0, "01 02 0A 03 01 01 01 0F 02 02 03 01 01 01 01 00", 0x00, {}},
        {"129 trim points", Nothing, 129, "", 0, Cmd129(0, 0, 0, 0), 0x00, {}},
        {"136 linearisation group 2", Nothing, 136, "02", 0,
         Float(1) + Float(1) + Float(1) + Float(1) + Float(1) + Float(1), 0x00, {}},
        {"142 configuration bits", Nothing, 142, "", 0, "00000000", 0x00, {}},
        {"142 configuration bits, bit 7 first",
         [](SimulatedTransmitter& d) {
             // The three flags set to 1 fill bits 7, 4 and 0 of the last byte: 80 + 10 + 01 = 91.
             // The value 44 travels as a whole byte just before it.
             d.SetNumber("current_range_mode", 1);
             d.SetNumber("141_bit4", 1);
             d.SetNumber("ADC7794_dyn", 1);
             d.SetNumber("filtracja", 0x44);
         },
         142, "", 0, "00 00 44 91", 0x00, {}},
        {"231 product code", [](SimulatedTransmitter& d) { d.SetText("product_code", "KR70-D-100"); }, 231, "", 0,
         Ascii("KR70-D-100", 16), 0x00, {}},
        {"233 separator code", Nothing, 233, "", 0, Zero16, 0x00, {}},
        {"235 manifold code", Nothing, 235, "", 0, Zero16, 0x00, {}},
        {"237 limits of the electronics", Nothing, 237, "", 0, "0C" + F0 + "20" + F0 + "20" + F0, 0x00, {}},
        {"241 long tag", Nothing, 241, "", 0, Zero24, 0x00, {}},
        {"243 start point", Nothing, 243, "", 0, F0, 0x00, {}},

        // Writes: the echo, the configuration-changed bit, and the reads that show the change.
        {"6 polling address", Nothing, 6, "03", 0, "03", 0x40, {{40, Float(12), 11, ""}},
         Guard::WriteProtected},
        {"17 message", Nothing, 17, message, 0, message, 0x40, {{12, "", 0, message}}, Guard::WriteProtected},
        {"18 tag, descriptor, date", Nothing, 18, tag + descriptor + "0C0C7E", 0, tag + descriptor + "0C0C7E", 0x40,
         {{13, "", 0, tag + descriptor + "0C0C7E"}}, Guard::WriteProtected},
        {"19 final assembly number", Nothing, 19, "123456", 0, "123456", 0x40, {{16, "", 0, "123456"}},
         Guard::WriteProtected},
        {"34 damping", Nothing, 34, Float(2.5f), 0, Float(2.5f), 0x40,
         {{15, "", 0, Cmd15("00000C", 250, 0, 2.5f, "0000")}}, Guard::WriteProtected},
        {"35 range values", Applied(25), 35, range100, 0, range100, 0x40,
         {{15, "", 0, Cmd15("00000C", 100, 0, 0, "0000")}, {2, "", 0, Float(8) + Float(25)}},
         Guard::WriteProtected},
        // The range 50-100 kPa with nothing applied: the output saturates low.
        {"35 range values in bar", Nothing, 35, "07" + Float(1) + Float(0.5f), 0, "07" + Float(1) + Float(0.5f), 0x44,
         {{15, "", 0, Cmd15("00000C", 100, 50, 0, "0000")}}, Guard::WriteProtected},
        {"36 upper range value from the applied pressure", Applied(50), 36, "", 0, "", 0x40,
         {{15, "", 0, Cmd15("00000C", 50, 0, 0, "0000")}}, Guard::WriteProtected},
        {"37 lower range value from the applied pressure, span kept", Do(35, range100, Applied(10)), 37, "", 0, "",
         0x40, {{15, "", 0, Cmd15("00000C", 110, 10, 0, "0000")}}, Guard::WriteProtected},
        {"38 reset configuration changed", Do(19, "000001"), 38, "", 0, "", 0x00, {{0, "", 0, identity, 0x00}},
         Guard::WriteProtected},
        {"40 fixed current, then back", Nothing, 40, Float(12), 0, Float(12), 0x08,
         {{2, "", 0, Float(12) + Float(0), 0x08}, {40, F0, 0, F0, 0x00}, {2, "", 0, Float(4) + Float(0), 0x00}},
         Guard::WriteProtected},
        {"42 reset: fixed current ends, cold start", Do(40, Float(12)), 42, "", 0, "", 0x08,
         {{2, "", 0, Float(4) + Float(0), 0x20}, {2, "", 0, Float(4) + Float(0), 0x00}}},
        {"43 primary variable to zero", Applied(5), 43, "", 0, "", 0x40, {{1, "", 0, "0C" + F0}},
         Guard::WriteProtected},
        {"44 pressure unit, values converted", Do(35, range100), 44, "07", 0, "07", 0x40,
         {{15, "", 0, Cmd15("000007", 1, 0, 0, "0000")}}, Guard::WriteProtected},
        {"45 DAC zero trim", Do(40, Float(4)), 45, Float(4.1f), 0, Float(4.1f), 0x48,
         {{129, "", 0, Cmd129(0, 0, 4.1f, 0)}}, Guard::WriteProtected},
        {"46 DAC gain trim", Do(40, Float(20)), 46, Float(19.9f), 0, Float(19.9f), 0x48,
         {{129, "", 0, Cmd129(0, 0, 0, 19.9f)}}, Guard::WriteProtected},
        {"47 transfer function", Nothing, 47, "01", 0, "01", 0x40,
         {{15, "", 0, Cmd15("00010C", 250, 0, 0, "0000")}}, Guard::WriteProtected},
        {"49 sensor serial number", Nothing, 49, "010203", 0, "010203", 0x40,
         {{14, "", 0, "0102030C" + Float(250) + F0 + Float(2.5f)}}, Guard::WriteProtected},
        {"59 response preambles", Nothing, 59, "0A", 0, "0A", 0x40, {}, Guard::WriteProtected},
        {"130 upper sensor trim", Applied(100), 130, "000C" + Float(101), 0, "000C" + Float(101), 0x40,
         {{129, "", 0, Cmd129(0, 101, 0, 0)}, {1, "", 0, "0C" + Float(101)}}, Guard::WriteProtected},
        {"131 lower sensor trim", Applied(0), 131, "000C" + Float(0.5f), 0, "000C" + Float(0.5f), 0x40,
         {{129, "", 0, Cmd129(0.5f, 0, 0, 0)}, {1, "", 0, "0C" + Float(0.5f)}}, Guard::WriteProtected},
        {"135 linearisation group 1", Nothing, 135,
         Float(0.25f) + Float(0.5f) + Float(0.5f) + Float(0.75f) + Float(0.75f) + Float(1) + "01", 0,
         Float(0.25f) + Float(0.5f) + Float(0.5f) + Float(0.75f) + Float(0.75f) + Float(1) + "01", 0x40,
         {{136, "01", 0, Float(0.25f) + Float(0.5f) + Float(0.5f) + Float(0.75f) + Float(0.75f) + Float(1)},
          {136, "00", 0, Float(1) + Float(1) + Float(1) + Float(1) + Float(1) + Float(1)}},
         Guard::WriteProtected},
        {"138 factory sensor trim", Applied(0, Do(131, "000C" + Float(0.5f))), 138, "00", 0, "00", 0x40,
         {{129, "", 0, Cmd129(0, 0, 0, 0)}, {1, "", 0, "0C" + F0}}, Guard::WriteProtected},
        {"141 configuration bits", Nothing, 141, "05 06 44 A5", 0, "05 06 44 A5", 0x40,
         {{142, "", 0, "05 06 44 A5"}}, Guard::WriteProtected},
        {"240 long tag", Nothing, 240, Ascii("KR70 LONG TAG 0001", 24), 0, Ascii("KR70 LONG TAG 0001", 24), 0x40,
         {{241, "", 0, Ascii("KR70 LONG TAG 0001", 24)}}, Guard::WriteProtected},
        {"242 start point", Nothing, 242, Float(12.5f), 0, Float(12.5f), 0x40, {{243, "", 0, Float(12.5f)}},
         Guard::WriteProtected},
        // The protect code guards itself and the write protection.
        {"246 new protect code", Nothing, 246, "00000000 12345678", 0, "12345678 00000000", 0x40,
         {{247, "00000000 01", 16, ""}, {247, "12345678 01", 0, "12345678 01"}}},
        {"247 write protection on", Nothing, 247, "00000000 01", 0, "00000000 01", 0x40,
         {{15, "", 0, Cmd15("00000C", 250, 0, 0, "0100")}, {17, Packed("X", 32), 7, ""}}},
    };
}

// Holds no device of its own; each row gets a new one, so no row depends on what an earlier one
// wrote.
class CommandTableTest : public ::testing::Test
{
protected:
    // A device whose power-up has been reported, after the row's setup.
    static std::unique_ptr<SimulatedTransmitter> Prepared(const CommandRow& row, bool writeProtected)
    {
        auto device = std::make_unique<SimulatedTransmitter>();
        // The first reply after power-up carries the cold-start bit 0x20, and the next no longer
        // does, as the row of command 42 shows. Spending it here keeps it out of the status the
        // rows expect.
        device->Execute(0, {});
        // Has to come before the protection: setup steps may be writes themselves, and those would
        // be refused with code 7.
        row.setup(*device);
        if (writeProtected)
            device->SetWriteProtected(true);
        return device;
    }
};

TEST_F(CommandTableTest, EveryCommandAnswersInItsLayoutAndWritesShowInLaterReads)
{
    for (const CommandRow& row : CommandRows())
    {
        SCOPED_TRACE(row.name);
        auto device = Prepared(row, false);
        // Goes through a full exchange, unlike the setup steps, so framing and addressing are
        // tested along with the command.
        const auto reply = Transact(*device, row.command, Hex(row.request));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->command, row.command);
        EXPECT_EQ(reply->responseCode, row.code);
        // Converting the expected text to bytes and back removes the differences in spacing
        // between rows and leaves readable hex in a failure message.
        EXPECT_EQ(ToHex(reply->data), ToHex(Hex(row.reply)));
        if (row.status)
        {
            EXPECT_EQ(reply->deviceStatus, *row.status);
        }
        // These run in order on the same device and may build on each other: the row of command 40
        // reads the fixed current, ends it with 0 and then reads 4 mA again.
        for (const Readback& back : row.readbacks)
        {
            SCOPED_TRACE("read back with command " + std::to_string(back.command));
            const auto read = Transact(*device, back.command, Hex(back.request));
            ASSERT_TRUE(read);
            EXPECT_EQ(read->responseCode, back.code);
            EXPECT_EQ(ToHex(read->data), ToHex(Hex(back.reply)));
            if (back.status)
            {
                EXPECT_EQ(read->deviceStatus, *back.status);
            }
        }
    }
}

TEST_F(CommandTableTest, TheTableCoversEveryCommandOfTheTransmitter)
{
    // Written out by hand instead of taken from the table, so that deleting a row shows up as a
    // command without cover.
    const std::set<int> transmitter = {0,   1,   2,   3,   6,   12,  13,  14,  15,  16,  17,  18,  19,  34,  35,  36,
                                       37,  38,  40,  42,  43,  44,  45,  46,  47,  48,  49,  59,  128, 129, 130, 131,
                                       135, 136, 138, 141, 142, 231, 233, 235, 237, 240, 241, 242, 243, 246, 247};
    // Guards the list itself: a number entered twice would collapse in the set and leave fewer
    // than 47.
    ASSERT_EQ(transmitter.size(), 47u);
    std::set<int> covered;
    for (const CommandRow& row : CommandRows())
        covered.insert(row.command);
    // Checks one direction only: a row for a command outside the list passes unnoticed.
    for (int command : transmitter)
        EXPECT_TRUE(covered.count(command)) << "no row for command " << command;
    EXPECT_TRUE(covered.count(11)) << "the look-up by tag";
}

// The table's expected replies describe the device after a successful write, so they can't be used
// here. A twin with the same setup and protection, which never gets the write, supplies the values
// to compare with.
TEST_F(CommandTableTest, WriteProtectionRefusesEveryWriteAndChangesNothing)
{
    int refused = 0;
    for (const CommandRow& row : CommandRows())
    {
        if (row.guard != Guard::WriteProtected)
            continue;
        SCOPED_TRACE(row.name);
        ++refused;
        auto device = Prepared(row, true);
        auto twin = Prepared(row, true);
        const auto reply = Transact(*device, row.command, Hex(row.request));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->responseCode, 7);
        EXPECT_TRUE(reply->data.empty());
        // Compared with the twin and not with zero, because the setup may already have set this
        // bit, as the range write before command 37 does.
        EXPECT_EQ(reply->deviceStatus & kStatusConfigurationChanged,
                  twin->DeviceStatus() & kStatusConfigurationChanged);
        // Both devices get the same commands in the same order. Those that are writes themselves,
        // such as command 40, are refused on both sides, so the replies still have to agree.
        for (const Readback& back : row.readbacks)
        {
            const auto read = Transact(*device, back.command, Hex(back.request));
            const auto expected = Transact(*twin, back.command, Hex(back.request));
            ASSERT_TRUE(read && expected);
            EXPECT_EQ(read->responseCode, expected->responseCode);
            EXPECT_EQ(ToHex(read->data), ToHex(expected->data)) << "command " << int(back.command);
        }
        // Read directly because the exchanges above can't show them all: the preamble row has
        // nothing to read back, and the polling address row relies on command 40, which is refused
        // under protection whatever the address is.
        for (const char* name : {"write_protect", "polling_address", "response_preambles"})
            EXPECT_EQ(device->GetNumber(name), twin->GetNumber(name)) << name;
    }
    // Keeps the loop from passing on fewer rows than intended. Adding a guarded row, or taking a
    // guard away, means changing this number.
    EXPECT_EQ(refused, 25);
}

TEST_F(CommandTableTest, RequestsOneByteShortAreRefusedWithTooFewDataBytes)
{
    for (const CommandRow& row : CommandRows())
    {
        const Bytes request = Hex(row.request);
        // A request without data can't be made shorter. Command 11, the look-up by tag, isn't
        // tested with a short request here.
        if (request.empty() || row.command == 11)
            continue;
        SCOPED_TRACE(row.name);
        auto device = Prepared(row, false);
        // Drops the last byte only: command 35 is sent with 8 of its 9 bytes, and command 6 with
        // none.
        const auto reply = Transact(*device, row.command, Bytes(request.begin(), request.end() - 1));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->responseCode, 5);
        EXPECT_TRUE(reply->data.empty());
    }
}

// Has no field for reply data, since a refusal must come back without any.
struct RefusalRow
{
    const char* name;
    SetupFn setup;
    std::uint8_t command;
    std::string request;
    std::uint8_t code;
};

TEST_F(CommandTableTest, CommandsRefuseWhatTheTransmitterCannotDo)
{
    const std::string range100 = "0C" + Float(100) + Float(0);
    // Sensor limits of 0 to 100 with a minimum span of 10, so each range row breaks one rule. A
    // range of 5 to 0 lies inside the limits but spans only 5.
    const SetupFn limits = Limits(0, 100, 10);
    // Where a number is out of bounds, commands 34, 40, 45 and 59 answer 3 for too large and 4 for
    // too small: damping 61 gives 3 and -1 gives 4. When both range values lie outside the limits
    // the answer is 13, not the code for either one. The excess correction rows ask for a shift of
    // 20 kPa, from 50 to 70 and from 50 to 30.
    const RefusalRow rows[] = {
        {"unknown command", Nothing, 41, "", 64},
        {"unknown device-specific command", Nothing, 200, "", 64},
        {"6 polling address above 15", Nothing, 6, "10", 2},
        {"18 day 0", Nothing, 18, std::string(36, '0') + "000C7E", 9},
        {"18 month 13", Nothing, 18, std::string(36, '0') + "010D7E", 9},
        {"34 negative damping", Nothing, 34, Float(-1), 4},
        {"34 damping above 60 s", Nothing, 34, Float(61), 3},
        {"35 unknown unit", Nothing, 35, "63" + Float(100) + Float(0), 2},
        {"35 both outside the sensor limits", limits, 35, "0C" + Float(200) + Float(150), 13},
        {"35 lower range value too high", limits, 35, "0C" + Float(50) + Float(120), 9},
        {"35 lower range value too low", limits, 35, "0C" + Float(50) + Float(-10), 10},
        {"35 upper range value too high", limits, 35, "0C" + Float(150) + Float(0), 11},
        {"35 upper range value too low", limits, 35, "0C" + Float(-5) + Float(0), 12},
        {"35 span too small", limits, 35, "0C" + Float(5) + Float(0), 14},
        {"36 applied pressure above the sensor", Limits(0, 100, 0, Applied(150)), 36, "", 9},
        {"36 span too small", Limits(0, 100, 10, Applied(5)), 36, "", 14},
        {"37 applied pressure below the sensor", Limits(0, 100, 0, Applied(-5)), 37, "", 10},
        {"40 below the output", Nothing, 40, Float(2), 4},
        {"40 above the output", Nothing, 40, Float(25), 3},
        {"40 in multidrop", Do(6, "03"), 40, Float(12), 11},
        {"43 applied pressure above the sensor", Limits(0, 100, 0, Applied(101)), 43, "", 9},
        {"44 unit that is no pressure", Nothing, 44, "20", 2},
        {"45 without fixed current", Nothing, 45, Float(4), 9},
        {"45 at 20 mA", Do(40, Float(20)), 45, Float(4), 9},
        {"45 reading far above", Do(40, Float(4)), 45, Float(5.5f), 3},
        {"45 reading far below", Do(40, Float(4)), 45, Float(2.5f), 4},
        {"46 at 4 mA", Do(40, Float(4)), 46, Float(20), 9},
        {"47 unknown transfer function", Nothing, 47, "02", 2},
        {"59 fewer than 5 preambles", Nothing, 59, "04", 4},
        {"59 more than 20 preambles", Nothing, 59, "15", 3},
        {"130 channel 2", Nothing, 130, "020C" + Float(1), 2},
        {"130 unknown unit", Nothing, 130, "0063" + Float(1), 12},
        {"130 excess correction", Limits(0, 100, 0, Applied(50)), 130, "000C" + Float(70), 11},
        {"131 excess correction", Limits(0, 100, 0, Applied(50)), 131, "000C" + Float(30), 13},
        {"130 upper point on the lower one", Applied(10, Do(131, "000C" + Float(10))), 130, "000C" + Float(11), 14},
        {"135 group 7", Nothing, 135, std::string(48, '0') + "07", 2},
        {"136 group 7", Nothing, 136, "07", 2},
        {"136 without group", Nothing, 136, "", 5},
        {"138 kind 3", Nothing, 138, "03", 2},
        {"246 wrong protect code", Nothing, 246, "00000001 12345678", 16},
        {"247 wrong protect code", Nothing, 247, "00000001 00", 16},
        {"247 protection state 2", Nothing, 247, "00000000 02", 2},
    };
    for (const RefusalRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        SimulatedTransmitter device;
        device.Execute(0, {});
        row.setup(device);
        // Taken after the setup, which may have set the configuration-changed bit already, so the
        // last check compares before and after instead of expecting zero.
        const std::uint8_t statusBefore = device.DeviceStatus();
        const auto reply = Transact(device, row.command, Hex(row.request));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->responseCode, row.code);
        EXPECT_TRUE(reply->data.empty());
        EXPECT_EQ(reply->deviceStatus & kStatusConfigurationChanged, statusBefore & kStatusConfigurationChanged)
            << "a refused command changes no configuration";
    }
}

} // namespace
} // namespace hartsim::test
