// The HART frame codec against frames worked out by hand from the HART 5
// frame layout (delimiter, address, command, byte count, status, data, XOR
// checksum), and its answers to broken input.
#include "tools/HartSimulator/HartFrame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hartsim
{
namespace
{

using Bytes = std::vector<std::uint8_t>;

// Reads text in steps of three characters, two hex digits and one separator, so "02 80" gives 02
// and 80. The separator itself isn't looked at: "0C3F" would yield 0C alone, so the bytes must be
// spaced. Empty text gives no bytes, and a trailing space changes nothing.
Bytes Hex(const std::string& text)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 3)
        out.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return out;
}

// The KR70's long address in these examples: manufacturer 188 (0xBC, low six
// bits 0x3C), device type 125 (0x7D), device id 0x123456.
const FrameAddress kLong = FrameAddress::Long(188, 125, 0x123456);

// One frame in both forms. The wire text is compared with ToHex output character for character, so
// it has to be upper case with single spaces and no space at the end.
struct RequestRow
{
    const char* name;
    RequestFrame frame;
    const char* wire;
};

TEST(HartFrameTest, RequestsEncodeAndParseByteForByte)
{
    // Worked checksum for the first row: 02 ^ 80 ^ 00 ^ 00 = 82, with the five FF preambles left
    // out. The second row carries 03 instead of 83 as its address because the secondary master
    // leaves bit 7 clear. The long rows switch the delimiter from 02 to 82 and use five address
    // bytes.
    const RequestRow rows[] = {
        {"command 0, short, polling 0, primary master", {FrameAddress::Short(0), 0, {}, 5},
         "FF FF FF FF FF 02 80 00 00 82"},
        {"command 0, short, polling 3, secondary master", {FrameAddress::Short(3, false), 0, {}, 5},
         "FF FF FF FF FF 02 03 00 00 01"},
        {"command 1, long", {kLong, 1, {}, 5}, "FF FF FF FF FF 82 BC 7D 12 34 56 01 00 32"},
        {"command 6 with one data byte, long", {kLong, 6, {0x02}, 5},
         "FF FF FF FF FF 82 BC 7D 12 34 56 06 01 02 36"},
        {"command 11, 20 preambles, packed tag", {FrameAddress::Short(0), 11, *PackAscii("ab", 8), 20},
         "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF 02 80 0B 06 04 28 20 82 08 20 29"},
    };
    for (const RequestRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        const Bytes wire = Hex(row.wire);
        EXPECT_EQ(ToHex(EncodeRequest(row.frame)), row.wire);
        const auto parsed = ParseRequest(wire);
        // Fatal on purpose: the fields compared below mean something only after a complete parse.
        // It ends the whole test, so later rows don't run after a failure here.
        ASSERT_TRUE(parsed.Ok()) << parsed.detail;
        EXPECT_TRUE(parsed.headerRead);
        EXPECT_EQ(parsed.frame.preambles, row.frame.preambles);
        EXPECT_EQ(parsed.frame.address.isLong, row.frame.address.isLong);
        // Compared on its own because SameDevice ignores the master bit, so the next check would
        // pass with the wrong master.
        EXPECT_EQ(parsed.frame.address.primaryMaster, row.frame.address.primaryMaster);
        EXPECT_TRUE(parsed.frame.address.SameDevice(row.frame.address));
        EXPECT_EQ(parsed.frame.command, row.frame.command);
        EXPECT_EQ(parsed.frame.data, row.frame.data);
    }
}

// The frame's values stand in the order address, command, response code, device status, data,
// preambles.
struct ReplyRow
{
    const char* name;
    ReplyFrame frame;
    const char* wire;
};

TEST(HartFrameTest, RepliesEncodeAndParseByteForByte)
{
    // The byte count on the wire covers the two status bytes as well as the data: twelve data
    // bytes give 0E, five give 07 and none gives 02.
    const ReplyRow rows[] = {
        // Command 0: 254, manufacturer, device type, 5 preambles, universal
        // revision 5, device revision 1, software 2, hardware 1 (bits 7-3) with
        // Bell 202 current (0), flags 0, device id 12 34 56.
        {"command 0, short",
         {FrameAddress::Short(0), 0, 0, 0, Hex("FE BC 7D 05 05 01 02 08 00 12 34 56 "), 5},
         "FF FF FF FF FF 06 80 00 0E 00 00 FE BC 7D 05 05 01 02 08 00 12 34 56 CC"},
        // Command 1: unit 12 (kPa) and 1.5 as IEEE float 3F C0 00 00.
        {"command 1, long", {kLong, 1, 0, 0, Hex("0C 3F C0 00 00 "), 5},
         "FF FF FF FF FF 86 BC 7D 12 34 56 01 07 00 00 0C 3F C0 00 00 C2"},
        {"checksum error seen by the device, no data", {kLong, 1, 0x88, 0x00, {}, 5},
         "FF FF FF FF FF 86 BC 7D 12 34 56 01 02 88 00 BC"},
        {"busy with configuration changed", {FrameAddress::Short(0), 38, 32, 0x40, {}, 5},
         "FF FF FF FF FF 06 80 26 02 20 40 C2"},
    };
    for (const ReplyRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ToHex(EncodeReply(row.frame)), row.wire);
        const auto parsed = ParseReply(Hex(row.wire));
        ASSERT_TRUE(parsed.Ok()) << parsed.detail;
        EXPECT_TRUE(parsed.frame.address.SameDevice(row.frame.address));
        EXPECT_EQ(parsed.frame.command, row.frame.command);
        EXPECT_EQ(parsed.frame.responseCode, row.frame.responseCode);
        EXPECT_EQ(parsed.frame.deviceStatus, row.frame.deviceStatus);
        EXPECT_EQ(parsed.frame.data, row.frame.data);
    }
}

TEST(HartFrameTest, LongAddressCarriesLowSixBitsOfManufacturerAndMasterBit)
{
    // 188 is BC, and its low six bits are 3C. The primary master sets bit 7, which makes BC again;
    // that this equals the manufacturer number is a coincidence of the value, as the next line
    // shows without the bit.
    EXPECT_EQ(ToHex(LongAddressBytes(188, 125, 0x123456)), "BC 7D 12 34 56");
    EXPECT_EQ(ToHex(LongAddressBytes(188, 125, 0x123456, false)), "3C 7D 12 34 56");
    // Only 24 bits of the device id exist.
    EXPECT_EQ(ToHex(LongAddressBytes(0x3F, 0, 0xFF000001)), "BF 00 00 00 01");
    // Manufacturers that differ above the low six bits share a long address.
    EXPECT_TRUE(FrameAddress::Long(188, 125, 1).SameDevice(FrameAddress::Long(188 - 64, 125, 1, false)));
    EXPECT_FALSE(FrameAddress::Long(188, 125, 1).SameDevice(FrameAddress::Long(188, 125, 2)));
    // Polling address 0 and an all-zero long address stay different devices: the kind of address
    // counts, not only the numbers.
    EXPECT_FALSE(FrameAddress::Short(0).SameDevice(FrameAddress::Long(0, 0, 0)));
    // The master bit tells who is asking, not which device is meant, so it plays no part in the
    // comparison.
    EXPECT_TRUE(FrameAddress::Short(5, true).SameDevice(FrameAddress::Short(5, false)));
}

TEST(HartFrameTest, ChecksumIsXorOfDelimiterThroughLastDataByte)
{
    EXPECT_EQ(Checksum(Hex("02 80 00 00 ")), 0x82);
    EXPECT_EQ(Checksum({}), 0x00);
    // Equal bytes cancel out in an XOR. An odd number of preambles would therefore flip the result
    // and an even number would go unnoticed, so callers have to start at the delimiter.
    EXPECT_EQ(Checksum(Hex("FF FF ")), 0x00);
}

// Used for both directions. In the rows, headerRead is true only where the delimiter suits the
// parser and address, command and byte count have all arrived.
struct BrokenRow
{
    const char* name;
    const char* wire;
    FrameError error;
    bool headerRead;
};

TEST(HartFrameTest, BrokenRequestsAreReportedNotTrusted)
{
    // Each row is meant to fail for one reason. The frames with a wrong delimiter therefore carry
    // a matching checksum, such as 07 ^ 80 = 87, so that BadChecksum can't be the cause.
    const BrokenRow rows[] = {
        {"nothing", "", FrameError::TooFewPreambles, false},
        {"one preamble", "FF 02 80 00 00 82", FrameError::TooFewPreambles, false},
        {"preambles only", "FF FF FF", FrameError::TooFewPreambles, false},
        {"unknown delimiter", "FF FF 07 80 00 00 87", FrameError::UnknownDelimiter, false},
        {"a reply", "FF FF 06 80 00 02 00 00 84", FrameError::WrongDirection, false},
        {"a burst frame", "FF FF 01 80 00 02 00 00 83", FrameError::WrongDirection, false},
        {"cut inside the address", "FF FF 82 BC 7D", FrameError::Truncated, false},
        {"cut inside the data", "FF FF 02 80 00 03 01", FrameError::Truncated, true},
        {"no checksum", "FF FF 02 80 00 00", FrameError::Truncated, true},
        {"wrong checksum", "FF FF 02 80 00 00 83", FrameError::BadChecksum, true},
        {"bytes after the checksum", "FF FF 02 80 00 00 82 00", FrameError::TrailingBytes, true},
    };
    for (const BrokenRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The empty row becomes a single space here, which Hex turns into no bytes at all.
        const auto parsed = ParseRequest(Hex(std::string(row.wire) + " "));
        EXPECT_EQ(parsed.error, row.error) << FrameErrorText(parsed.error) << ": " << parsed.detail;
        EXPECT_EQ(parsed.headerRead, row.headerRead);
        EXPECT_FALSE(parsed.detail.empty());
    }
    // A truncated frame still hands over the data that did arrive: the count promises three bytes,
    // and the one received is kept.
    const auto cut = ParseRequest(Hex("FF FF 02 80 00 03 01 "));
    EXPECT_EQ(cut.frame.data, Bytes{0x01});
}

TEST(HartFrameTest, BrokenRepliesAreReportedNotTrusted)
{
    // The second row's checksum is right (06 ^ 80 ^ 01 = 87), so its error comes from the count of
    // 1 alone, which can't hold two status bytes.
    const BrokenRow rows[] = {
        {"a request", "FF FF 02 80 00 00 82", FrameError::WrongDirection, false},
        {"byte count below the status bytes", "FF FF 06 80 00 01 00 87", FrameError::ReplyWithoutStatus, true},
        {"wrong checksum", "FF FF 06 80 00 02 00 00 85", FrameError::BadChecksum, true},
        {"cut inside the status", "FF FF 06 80 00 02 00", FrameError::Truncated, true},
    };
    for (const BrokenRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto parsed = ParseReply(Hex(std::string(row.wire) + " "));
        EXPECT_EQ(parsed.error, row.error) << FrameErrorText(parsed.error) << ": " << parsed.detail;
        EXPECT_EQ(parsed.headerRead, row.headerRead);
    }
}

TEST(HartFrameTest, DataBeyondOneByteCountIsRefused)
{
    RequestFrame request{FrameAddress::Short(0), 17, Bytes(255, 0x20), 5};
    // Five preambles, then delimiter, short address, command and byte count, then 255 data bytes
    // and the checksum. 255 is the largest count one byte can hold; one byte more and the encoder
    // returns an empty frame.
    EXPECT_EQ(EncodeRequest(request).size(), 5u + 4u + 255u + 1u);
    request.data.push_back(0x20);
    EXPECT_TRUE(EncodeRequest(request).empty());
    // A reply's byte count includes its two status bytes.
    EXPECT_TRUE(EncodeReply(ReplyFrame{FrameAddress::Short(0), 0, 0, 0, Bytes(254, 0), 5}).empty());
    // 253 data bytes plus two status bytes make 255, the last count that fits; 254 would make 256.
    EXPECT_FALSE(EncodeReply(ReplyFrame{FrameAddress::Short(0), 0, 0, 0, Bytes(253, 0), 5}).empty());
}

TEST(HartFrameTest, PackedAsciiFourCharactersInThreeBytes)
{
    // Lower case goes up, the rest is padded with spaces.
    EXPECT_EQ(ToHex(*PackAscii("ab", 8)), "04 28 20 82 08 20");
    // Each character travels as six bits: A is 01, B is 02 and a space is 20, so "AB" and two
    // spaces pack to 04 28 20.
    EXPECT_EQ(*UnpackAscii(Hex("04 28 20 82 08 20 ")), "AB      ");
    // The whole set 0x20-0x5F travels; codes below 0x20 read back as 0x40-0x5F.
    EXPECT_EQ(*UnpackAscii(*PackAscii("@AZ_ 09?", 8)), "@AZ_ 09?");
    EXPECT_EQ(*UnpackAscii(Hex("00 00 00 ")), "@@@@");
    const std::string message = "KR70 PRESSURE TRANSMITTER 0-10  ";
    // 32 characters of six bits are 192 bits, or 24 bytes.
    EXPECT_EQ(PackAscii(message, 32)->size(), 24u);
    EXPECT_EQ(*UnpackAscii(*PackAscii(message, 32)), message);

    EXPECT_FALSE(PackAscii("a`b", 8)) << "grave accent is outside the set";
    EXPECT_FALSE(PackAscii("~", 8));
    EXPECT_FALSE(PackAscii("\x1F", 8));
    // Text longer than the field is refused rather than cut.
    EXPECT_FALSE(PackAscii("NINECHARS", 8));
    EXPECT_FALSE(PackAscii("AB", 6)) << "length must be a multiple of four";
    // Two bytes aren't a whole group of three, whereas no bytes at all are valid and give empty
    // text.
    EXPECT_FALSE(UnpackAscii(Hex("04 28 ")));
    EXPECT_EQ(*UnpackAscii({}), "");
}

TEST(HartFrameTest, NumbersMostSignificantByteFirst)
{
    // Offsets in the finished buffer: floats at 0, 4 and 8, the 24-bit number at 12, the 32-bit
    // one at 15 and the 16-bit one at 19, 21 bytes in all.
    Bytes out;
    AppendFloat(out, 1.5f);
    AppendFloat(out, -2.0f);
    AppendFloat(out, 20.0f);
    AppendUInt24(out, 0x123456);
    AppendUInt32(out, 0x89ABCDEF);
    AppendUInt16(out, 0x0102);
    EXPECT_EQ(ToHex(out), "3F C0 00 00 C0 00 00 00 41 A0 00 00 12 34 56 89 AB CD EF 01 02");
    EXPECT_EQ(*ReadFloat(out, 0), 1.5f);
    EXPECT_EQ(*ReadFloat(out, 4), -2.0f);
    EXPECT_EQ(*ReadFloat(out, 8), 20.0f);
    EXPECT_EQ(*ReadUInt24(out, 12), 0x123456u);
    EXPECT_EQ(*ReadUInt32(out, 15), 0x89ABCDEFu);
    EXPECT_EQ(*ReadUInt16(out, 19), 0x0102u);
    // Only one byte is left at offset 20, and three at offset 18 for a float, so both reads return
    // nothing instead of running past the end.
    EXPECT_FALSE(ReadUInt16(out, 20));
    EXPECT_FALSE(ReadFloat(out, 18));
    EXPECT_FALSE(ReadUInt24(out, 100));
}

} // namespace
} // namespace hartsim
