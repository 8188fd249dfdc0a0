// HART frames as the wire carries them (HART 5 framing), in both directions:
// request frames from a master to a field device and reply frames back, with
// their preambles, delimiter, short or long address, command, byte count,
// status bytes (replies), data and XOR checksum; and the value codings the
// commands' data use (packed ASCII, big-endian integers, IEEE 754 floats).
//
// Used by the simulated transmitter (device side) and the frame's HART
// channel (master side). Plain functions and value types: no state, usable
// from any thread.
// Failure behaviour: the parsers accept any bytes, never throw and never read
// outside the input; what is wrong with a frame is reported as a FrameError
// with a text. The encoders take any field values and always produce a frame
// whose byte count and checksum are consistent (data longer than 255 bytes,
// which no byte count can carry, is refused with an empty result).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hartsim
{

// Delimiters: master to device, device to master.
inline constexpr std::uint8_t kShortRequestDelimiter = 0x02;
inline constexpr std::uint8_t kLongRequestDelimiter = 0x82;
inline constexpr std::uint8_t kShortReplyDelimiter = 0x06;
inline constexpr std::uint8_t kLongReplyDelimiter = 0x86;
inline constexpr std::uint8_t kPreamble = 0xFF;
// A master sends at least five preambles; a receiver synchronises on two.
inline constexpr std::size_t kDefaultPreambles = 5;
inline constexpr std::size_t kMinimumPreamblesToReceive = 2;

// First status byte of a reply with bit 7 set: a communication error that the
// device saw in the request (no data follow).
inline constexpr std::uint8_t kCommErrorFlag = 0x80;
inline constexpr std::uint8_t kCommErrorParity = 0x40;
inline constexpr std::uint8_t kCommErrorOverrun = 0x20;
inline constexpr std::uint8_t kCommErrorFraming = 0x10;
inline constexpr std::uint8_t kCommErrorChecksum = 0x08;
inline constexpr std::uint8_t kCommErrorBufferOverflow = 0x02;

// Second status byte of a reply: the field-device status.
inline constexpr std::uint8_t kStatusMalfunction = 0x80;
inline constexpr std::uint8_t kStatusConfigurationChanged = 0x40;
inline constexpr std::uint8_t kStatusColdStart = 0x20;
inline constexpr std::uint8_t kStatusMoreStatusAvailable = 0x10;
inline constexpr std::uint8_t kStatusLoopCurrentFixed = 0x08;
inline constexpr std::uint8_t kStatusLoopCurrentSaturated = 0x04;
inline constexpr std::uint8_t kStatusNonPrimaryOutOfLimits = 0x02;
inline constexpr std::uint8_t kStatusPrimaryOutOfLimits = 0x01;

// The address field of a frame: one byte (short frame, a polling address) or
// five bytes (long frame, the device's unique identifier).
struct FrameAddress
{
    bool isLong = false;
    bool primaryMaster = true; // bit 7 of the first address byte
    bool burst = false;        // bit 6 of the first address byte
    std::uint8_t pollingAddress = 0; // short: 0-15 (bits 3-0)
    std::uint8_t manufacturerId = 0; // long: only the low six bits travel
    std::uint8_t deviceType = 0;     // long
    std::uint32_t deviceId = 0;      // long: 24 bits, most significant first

    static FrameAddress Short(std::uint8_t pollingAddress, bool primaryMaster = true);
    static FrameAddress Long(std::uint8_t manufacturerId, std::uint8_t deviceType, std::uint32_t deviceId,
                             bool primaryMaster = true);

    // The address bytes as on the wire (1 or 5).
    std::vector<std::uint8_t> Bytes() const;
    // Whether both name the same device: same form, and the same polling
    // address or the same long address as carried on the wire; the master and
    // burst bits do not count.
    bool SameDevice(const FrameAddress& other) const;
};

// The long address of a device as on the wire: the master bit, the low six
// bits of the manufacturer id, the device type and the 24-bit device id.
std::array<std::uint8_t, 5> LongAddressBytes(std::uint8_t manufacturerId, std::uint8_t deviceType,
                                             std::uint32_t deviceId, bool primaryMaster = true);

struct RequestFrame
{
    FrameAddress address;
    std::uint8_t command = 0;
    std::vector<std::uint8_t> data;
    std::size_t preambles = kDefaultPreambles;
};

struct ReplyFrame
{
    FrameAddress address;
    std::uint8_t command = 0;
    // First status byte: the response code, or a communication error when bit 7
    // is set.
    std::uint8_t responseCode = 0;
    std::uint8_t deviceStatus = 0;
    std::vector<std::uint8_t> data;
    std::size_t preambles = kDefaultPreambles;
};

// The whole frame, preambles through checksum. Empty when the data (plus the
// two status bytes of a reply) do not fit a byte count.
std::vector<std::uint8_t> EncodeRequest(const RequestFrame& frame);
std::vector<std::uint8_t> EncodeReply(const ReplyFrame& frame);

// XOR of every byte given (a frame's delimiter through its last data byte).
std::uint8_t Checksum(std::span<const std::uint8_t> bytes);

enum class FrameError
{
    None,
    TooFewPreambles,    // fewer than two 0xFF before the delimiter (or nothing at all)
    UnknownDelimiter,   // not a request or reply delimiter
    WrongDirection,     // a reply (or burst) delimiter where a request was expected, or the reverse
    Truncated,          // the frame ends before its byte count and checksum say
    ReplyWithoutStatus, // a reply whose byte count leaves no room for the two status bytes
    BadChecksum,        // everything present, but the checksum does not match
    TrailingBytes,      // bytes after the checksum
};

const char* FrameErrorText(FrameError error);

// Result of a parse. `frame` holds every field that could be read: after
// BadChecksum and TrailingBytes it is complete (a device can still see who was
// addressed and with which command); after Truncated it holds what came
// before the cut; otherwise it holds defaults.
template <typename Frame>
struct Parsed
{
    FrameError error = FrameError::None;
    std::string detail; // why, in words; empty when the frame is sound
    Frame frame;
    // Address and command were read (the device can tell whom the frame is for).
    bool headerRead = false;

    bool Ok() const { return error == FrameError::None; }
};

Parsed<RequestFrame> ParseRequest(std::span<const std::uint8_t> bytes);
Parsed<ReplyFrame> ParseReply(std::span<const std::uint8_t> bytes);

// Packed ASCII: four characters (0x20-0x5F, six bits each) in three bytes.
// Lower-case letters are made upper case; the text is padded with spaces to
// `characters`, which must be a multiple of four. No value when the text is
// longer than `characters`, holds a character outside the set, or the length
// is not a multiple of four.
std::optional<std::vector<std::uint8_t>> PackAscii(std::string_view text, std::size_t characters);
// Four characters for each three bytes; trailing spaces are kept. No value
// when the byte count is not a multiple of three.
std::optional<std::string> UnpackAscii(std::span<const std::uint8_t> bytes);

// Numbers in command data: most significant byte first; floats as IEEE 754
// single precision. The readers take the bytes at `offset` and give no value
// when the input is too short.
void AppendUInt16(std::vector<std::uint8_t>& out, std::uint16_t value);
void AppendUInt24(std::vector<std::uint8_t>& out, std::uint32_t value);
void AppendUInt32(std::vector<std::uint8_t>& out, std::uint32_t value);
void AppendFloat(std::vector<std::uint8_t>& out, float value);
std::optional<std::uint16_t> ReadUInt16(std::span<const std::uint8_t> bytes, std::size_t offset = 0);
std::optional<std::uint32_t> ReadUInt24(std::span<const std::uint8_t> bytes, std::size_t offset = 0);
std::optional<std::uint32_t> ReadUInt32(std::span<const std::uint8_t> bytes, std::size_t offset = 0);
std::optional<float> ReadFloat(std::span<const std::uint8_t> bytes, std::size_t offset = 0);

// Bytes as "FF FF 02 80 00 00 82" (upper-case hex, one blank between), for
// traces and test messages.
std::string ToHex(std::span<const std::uint8_t> bytes);

} // namespace hartsim
