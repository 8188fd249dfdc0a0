/*
 * Turns HART request and reply frames into wire bytes and back, and codes the numbers and packed
 * text carried in their data. Both encoders go through Encode; both parsers go through ParseRaw,
 * which reads left to right, stops at the first thing wrong and leaves what it has read in a
 * RawFrame. ParsedHeader then hands the shared parts to the typed result, and the caller takes the
 * body, from which ParseReply splits off the status bytes. No state is kept between calls.
 */
#include "tools/HartSimulator/HartFrame.h"

#include <bit>
#include <cstdio>

namespace hartsim
{

namespace
{

constexpr std::uint8_t kMasterBit = 0x80;
constexpr std::uint8_t kBurstBit = 0x40;
// Same value as kMasterBit but for another byte: this bit belongs to the delimiter, that one to
// the first address byte.
constexpr std::uint8_t kLongFrameBit = 0x80;
// The burst delimiters are known here only so that ParseRaw can report WrongDirection for them
// instead of UnknownDelimiter; neither parser accepts a burst frame.
constexpr std::uint8_t kBurstDelimiterShort = 0x01;
constexpr std::uint8_t kBurstDelimiterLong = 0x81;

// Builds the address byte both frame forms begin with: six bits of address below the two flag
// bits. Polling address 3 from the primary master gives 0x83.
std::uint8_t FirstAddressByte(const FrameAddress& a)
{
    // The mask keeps bits 6 and 7 free; a larger id would otherwise set the burst or master bit by
    // itself.
    std::uint8_t b = a.isLong ? static_cast<std::uint8_t>(a.manufacturerId & 0x3F)
                              : static_cast<std::uint8_t>(a.pollingAddress & 0x3F);
    if (a.primaryMaster)
        b |= kMasterBit;
    if (a.burst)
        b |= kBurstBit;
    return b;
}

// Shared by both directions. `status` is null for a request and must point to two bytes for a
// reply. A short reply from polling address 0 to command 0, with both status bytes zero and no
// data, becomes 06 80 00 02 00 00 84 after its preambles.
std::vector<std::uint8_t> Encode(std::uint8_t shortDelimiter, const FrameAddress& address, std::uint8_t command,
                                 const std::uint8_t* status, std::span<const std::uint8_t> data,
                                 std::size_t preambles)
{
    // The status bytes count towards the byte count, so a reply has room for 253 data bytes and a
    // request for 255.
    const std::size_t count = data.size() + (status != nullptr ? 2 : 0);
    // Tested before the count is narrowed to one byte below, where 256 would turn into 0.
    if (count > 255)
        return {};
    std::vector<std::uint8_t> out(preambles, kPreamble);
    // Marks the delimiter, where the checksum starts. Preambles must stay out of it: an odd number
    // of 0xFF bytes would invert the sum.
    const std::size_t start = out.size();
    out.push_back(address.isLong ? static_cast<std::uint8_t>(shortDelimiter | kLongFrameBit) : shortDelimiter);
    const auto addressBytes = address.Bytes();
    out.insert(out.end(), addressBytes.begin(), addressBytes.end());
    out.push_back(command);
    out.push_back(static_cast<std::uint8_t>(count));
    if (status != nullptr)
        out.insert(out.end(), status, status + 2);
    out.insert(out.end(), data.begin(), data.end());
    // The sum is finished before push_back may move the buffer that the span looks into.
    out.push_back(Checksum(std::span<const std::uint8_t>(out).subspan(start)));
    return out;
}

// What both directions share: preambles, delimiter, address, command, byte
// count, the bytes the count announces, checksum.
struct RawFrame
{
    FrameError error = FrameError::None;
    std::string detail;
    // Tells a frame cut inside its body, whose addressee is known, from one that failed earlier
    // and still holds default fields.
    bool headerRead = false;
    std::size_t preambles = 0;
    FrameAddress address;
    std::uint8_t command = 0;
    std::vector<std::uint8_t> body; // the byte count's bytes (status and data)
};

// Each failed check returns at once, so the error is the first one met and the fields read before
// it stay filled. `pos` is the next unread byte and does not pass the end of the input.
RawFrame ParseRaw(std::span<const std::uint8_t> bytes, bool expectReply)
{
    RawFrame raw;
    std::size_t pos = 0;
    // No accepted delimiter is 0xFF, so this loop cannot swallow one; input made only of 0xFF runs
    // to its end.
    while (pos < bytes.size() && bytes[pos] == kPreamble)
        ++pos;
    raw.preambles = pos;
    if (pos < kMinimumPreamblesToReceive || pos == bytes.size())
    {
        raw.error = FrameError::TooFewPreambles;
        raw.detail = pos == bytes.size() ? "no delimiter after " + std::to_string(pos) + " preamble bytes"
                                         : "only " + std::to_string(pos) + " preamble bytes before the delimiter";
        return raw;
    }
    const std::size_t start = pos;
    const std::uint8_t delimiter = bytes[pos++];
    const std::uint8_t requestShort = kShortRequestDelimiter;
    const std::uint8_t replyShort = kShortReplyDelimiter;
    // Without the long-frame bit, 0x02 and 0x82 compare alike, as do 0x06 and 0x86.
    const std::uint8_t base = static_cast<std::uint8_t>(delimiter & ~kLongFrameBit);
    const bool isRequest = base == requestShort;
    const bool isReply = base == replyShort;
    const bool isBurst = delimiter == kBurstDelimiterShort || delimiter == kBurstDelimiterLong;
    if (!isRequest && !isReply && !isBurst)
    {
        char text[64];
        std::snprintf(text, sizeof text, "delimiter 0x%02X is not a HART delimiter", delimiter);
        raw.error = FrameError::UnknownDelimiter;
        raw.detail = text;
        return raw;
    }
    if ((expectReply && !isReply) || (!expectReply && !isRequest))
    {
        char text[80];
        std::snprintf(text, sizeof text, "delimiter 0x%02X is not a %s delimiter", delimiter,
                      expectReply ? "reply" : "request");
        raw.error = FrameError::WrongDirection;
        raw.detail = text;
        return raw;
    }
    raw.address.isLong = (delimiter & kLongFrameBit) != 0;
    const std::size_t addressLength = raw.address.isLong ? 5 : 1;
    // The 2 stands for the command and the byte count. This one check covers every read up to and
    // including the byte count.
    if (bytes.size() - pos < addressLength + 2)
    {
        raw.error = FrameError::Truncated;
        raw.detail = "the frame ends inside its address, command or byte count";
        return raw;
    }
    const std::uint8_t first = bytes[pos];
    raw.address.primaryMaster = (first & kMasterBit) != 0;
    raw.address.burst = (first & kBurstBit) != 0;
    if (raw.address.isLong)
    {
        raw.address.manufacturerId = static_cast<std::uint8_t>(first & 0x3F);
        raw.address.deviceType = bytes[pos + 1];
        raw.address.deviceId = (std::uint32_t{bytes[pos + 2]} << 16) | (std::uint32_t{bytes[pos + 3]} << 8) |
                               std::uint32_t{bytes[pos + 4]};
    }
    else
    {
        raw.address.pollingAddress = static_cast<std::uint8_t>(first & 0x3F);
    }
    pos += addressLength;
    raw.command = bytes[pos++];
    raw.headerRead = true;
    const std::size_t count = bytes[pos++];
    const std::size_t available = bytes.size() - pos;
    // The 1 is the checksum. The sum is made in size_t, so a byte count of 255 gives 256 and does
    // not wrap.
    if (available < count + 1)
    {
        // Keeps what arrived of the body. With a byte count of 4, two following bytes give a body
        // of two; four give the whole body, and only the checksum is missing.
        const std::size_t present = available < count ? available : count;
        raw.body.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                        bytes.begin() + static_cast<std::ptrdiff_t>(pos + present));
        raw.error = FrameError::Truncated;
        raw.detail = "byte count " + std::to_string(count) + " and checksum need " + std::to_string(count + 1) +
                     " bytes, " + std::to_string(available) + " follow";
        return raw;
    }
    // Filled before the checksum is compared, so a frame with a wrong checksum still carries its
    // complete body.
    raw.body.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                    bytes.begin() + static_cast<std::ptrdiff_t>(pos + count));
    pos += count;
    const std::uint8_t expected = Checksum(bytes.subspan(start, pos - start));
    const std::uint8_t received = bytes[pos++];
    if (expected != received)
    {
        char text[80];
        std::snprintf(text, sizeof text, "checksum 0x%02X received, 0x%02X computed", received, expected);
        raw.error = FrameError::BadChecksum;
        raw.detail = text;
        return raw;
    }
    // Tested last: a frame reported with TrailingBytes is complete and its checksum matched, so a
    // caller may still accept it.
    if (pos != bytes.size())
    {
        raw.error = FrameError::TrailingBytes;
        raw.detail = std::to_string(bytes.size() - pos) + " bytes after the checksum";
    }
    return raw;
}

} // namespace

FrameAddress FrameAddress::Short(std::uint8_t polling, bool primary)
{
    FrameAddress a;
    a.pollingAddress = polling;
    a.primaryMaster = primary;
    return a;
}

FrameAddress FrameAddress::Long(std::uint8_t manufacturer, std::uint8_t type, std::uint32_t id, bool primary)
{
    FrameAddress a;
    a.isLong = true;
    a.manufacturerId = manufacturer;
    a.deviceType = type;
    // Only 24 bits fit the three wire bytes; the top byte of a larger id is dropped.
    a.deviceId = id & 0xFFFFFF;
    a.primaryMaster = primary;
    return a;
}

std::vector<std::uint8_t> FrameAddress::Bytes() const
{
    if (!isLong)
        return {FirstAddressByte(*this)};
    return {FirstAddressByte(*this), deviceType, static_cast<std::uint8_t>(deviceId >> 16),
            static_cast<std::uint8_t>(deviceId >> 8), static_cast<std::uint8_t>(deviceId)};
}

// Compares after masking, because fields set directly may hold bits the wire drops: manufacturer
// ids 0x66 and 0x26 are the same device here.
bool FrameAddress::SameDevice(const FrameAddress& other) const
{
    if (isLong != other.isLong)
        return false;
    if (!isLong)
        return (pollingAddress & 0x3F) == (other.pollingAddress & 0x3F);
    return (manufacturerId & 0x3F) == (other.manufacturerId & 0x3F) && deviceType == other.deviceType &&
           (deviceId & 0xFFFFFF) == (other.deviceId & 0xFFFFFF);
}

std::array<std::uint8_t, 5> LongAddressBytes(std::uint8_t manufacturerId, std::uint8_t deviceType,
                                             std::uint32_t deviceId, bool primaryMaster)
{
    // Long sets isLong, so Bytes returns five bytes and the indexing below stays inside them.
    const auto bytes = FrameAddress::Long(manufacturerId, deviceType, deviceId, primaryMaster).Bytes();
    return {bytes[0], bytes[1], bytes[2], bytes[3], bytes[4]};
}

// Order does not matter to an XOR, and no bytes give 0. XORing a sound frame together with its
// checksum byte gives 0.
std::uint8_t Checksum(std::span<const std::uint8_t> bytes)
{
    std::uint8_t sum = 0;
    for (std::uint8_t b : bytes)
        sum ^= b;
    return sum;
}

std::vector<std::uint8_t> EncodeRequest(const RequestFrame& frame)
{
    return Encode(kShortRequestDelimiter, frame.address, frame.command, nullptr, frame.data, frame.preambles);
}

std::vector<std::uint8_t> EncodeReply(const ReplyFrame& frame)
{
    // Wire order: the response code goes first, then the device status.
    const std::uint8_t status[2] = {frame.responseCode, frame.deviceStatus};
    return Encode(kShortReplyDelimiter, frame.address, frame.command, status, frame.data, frame.preambles);
}

const char* FrameErrorText(FrameError error)
{
    switch (error)
    {
    case FrameError::None: return "no error";
    case FrameError::TooFewPreambles: return "too few preambles";
    case FrameError::UnknownDelimiter: return "unknown delimiter";
    case FrameError::WrongDirection: return "frame of the other direction";
    case FrameError::Truncated: return "frame cut short";
    case FrameError::ReplyWithoutStatus: return "reply without status bytes";
    case FrameError::BadChecksum: return "wrong checksum";
    case FrameError::TrailingBytes: return "bytes after the checksum";
    }
    // Reached only by a value that is none of the enumerators.
    return "unknown error";
}

// The parts every parsed frame has, from the raw frame (the body stays).
template <typename Frame>
Parsed<Frame> ParsedHeader(RawFrame& raw)
{
    // Takes the text out of `raw` by moving it, so raw.detail must not be read afterwards;
    // raw.body is left for the caller to move.
    Parsed<Frame> result;
    result.error = raw.error;
    result.detail = std::move(raw.detail);
    result.headerRead = raw.headerRead;
    result.frame.preambles = raw.preambles;
    result.frame.address = raw.address;
    result.frame.command = raw.command;
    return result;
}

Parsed<RequestFrame> ParseRequest(std::span<const std::uint8_t> bytes)
{
    RawFrame raw = ParseRaw(bytes, false);
    Parsed<RequestFrame> result = ParsedHeader<RequestFrame>(raw);
    // Moved whatever the error is; after Truncated it is the part that arrived.
    result.frame.data = std::move(raw.body);
    return result;
}

Parsed<ReplyFrame> ParseReply(std::span<const std::uint8_t> bytes)
{
    RawFrame raw = ParseRaw(bytes, true);
    Parsed<ReplyFrame> result = ParsedHeader<ReplyFrame>(raw);
    // A reply cut after its first status byte still yields the response code, with the error
    // staying Truncated.
    if (raw.body.size() >= 1)
        result.frame.responseCode = raw.body[0];
    if (raw.body.size() >= 2)
    {
        result.frame.deviceStatus = raw.body[1];
        result.frame.data.assign(raw.body.begin() + 2, raw.body.end());
    }
    else if (result.Ok() || result.error == FrameError::BadChecksum || result.error == FrameError::TrailingBytes)
    {
        // Replaces BadChecksum and TrailingBytes as well as success, since the missing status is
        // the graver finding. Truncated and the header errors are kept: there the body's size is
        // not the byte count quoted in the text.
        result.error = FrameError::ReplyWithoutStatus;
        result.detail = "byte count " + std::to_string(raw.body.size()) + " leaves no room for the two status bytes";
    }
    return result;
}

// Each character gives its low six bits, first character highest. "AB" padded to four gives the
// codes 01 02 20 20, packed as the bytes 04 28 20.
std::optional<std::vector<std::uint8_t>> PackAscii(std::string_view text, std::size_t characters)
{
    if (characters % 4 != 0 || text.size() > characters)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(characters / 4 * 3);
    for (std::size_t group = 0; group < characters; group += 4)
    {
        std::uint32_t packed = 0;
        for (std::size_t i = 0; i < 4; ++i)
        {
            const std::size_t index = group + i;
            unsigned char c = index < text.size() ? static_cast<unsigned char>(text[index]) : ' ';
            if (c >= 'a' && c <= 'z')
                c = static_cast<unsigned char>(c - 'a' + 'A');
            // Tested after the change to upper case, so letters pass while characters such as '{'
            // or a control byte refuse the whole text.
            if (c < 0x20 || c > 0x5F)
                return std::nullopt;
            packed = (packed << 6) | (c & 0x3Fu);
        }
        AppendUInt24(out, packed);
    }
    return out;
}

std::optional<std::string> UnpackAscii(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() % 3 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(bytes.size() / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3)
    {
        // A value is certain here: the size is a multiple of three and i is below it.
        const std::uint32_t packed = *ReadUInt24(bytes, i);
        for (int shift = 18; shift >= 0; shift -= 6)
        {
            // Restores the bit that packing dropped: code 1 becomes 0x41, 'A', while 0x20 to 0x3F
            // already are their own characters.
            const unsigned code = (packed >> shift) & 0x3F;
            out.push_back(static_cast<char>(code < 0x20 ? code + 0x40 : code));
        }
    }
    return out;
}

void AppendUInt16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// Bits 24 to 31 of the value are ignored.
void AppendUInt24(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void AppendUInt32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    AppendUInt24(out, value & 0xFFFFFF);
}

void AppendFloat(std::vector<std::uint8_t>& out, float value)
{
    // Copies the bit pattern, so 1.0 goes out as 3F 80 00 00 and a NaN keeps its bits.
    AppendUInt32(out, std::bit_cast<std::uint32_t>(value));
}

std::optional<std::uint16_t> ReadUInt16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    // The offset is compared first because the subtraction is unsigned and would wrap for an
    // offset past the end.
    if (offset > bytes.size() || bytes.size() - offset < 2)
        return std::nullopt;
    return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

std::optional<std::uint32_t> ReadUInt24(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < 3)
        return std::nullopt;
    return (std::uint32_t{bytes[offset]} << 16) | (std::uint32_t{bytes[offset + 1]} << 8) |
           std::uint32_t{bytes[offset + 2]};
}

std::optional<std::uint32_t> ReadUInt32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < 4)
        return std::nullopt;
    // The length check above covers the three lower bytes too, so the inner read has a value.
    return (std::uint32_t{bytes[offset]} << 24) | *ReadUInt24(bytes, offset + 1);
}

// No value means only that the input is too short. A NaN or infinity on the wire comes back as
// such, and callers must test for it.
std::optional<float> ReadFloat(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    const auto raw = ReadUInt32(bytes, offset);
    if (!raw)
        return std::nullopt;
    return std::bit_cast<float>(*raw);
}

std::string ToHex(std::span<const std::uint8_t> bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        // Blanks go before each byte but the first, so the text has none at its end.
        if (i != 0)
            out.push_back(' ');
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0F]);
    }
    return out;
}

} // namespace hartsim
