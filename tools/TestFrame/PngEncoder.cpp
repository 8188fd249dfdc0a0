// PNG encoding for the window snapshots (see PngEncoder.h).
//
// The image data is one deflate block with the fixed Huffman codes (RFC 1951
// 3.2.6). Each row is filtered with "Sub" (the difference to the pixel on its
// left), so that a flat area becomes a run of zeros; runs and repeats are sent as
// matches of up to 258 bytes found through a hash of the next three bytes.
#include "PngEncoder.h"

#include <array>
#include <cstddef>

namespace
{

class BitWriter
{
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : m_out(out) {}
    // `count` bits of `value`, the lowest first.
    void Bits(std::uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            m_byte |= static_cast<std::uint8_t>(((value >> i) & 1u) << m_used);
            if (++m_used == 8)
                Flush();
        }
    }
    // A Huffman code of `length` bits, its highest bit first.
    void Code(std::uint32_t code, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            Bits((code >> i) & 1u, 1);
    }
    void Finish()
    {
        if (m_used > 0)
            Flush();
    }

private:
    void Flush()
    {
        m_out.push_back(m_byte);
        m_byte = 0;
        m_used = 0;
    }
    std::vector<std::uint8_t>& m_out;
    std::uint8_t m_byte = 0;
    int m_used = 0;
};

void Literal(BitWriter& bits, unsigned value)
{
    if (value < 144)
        bits.Code(0x30 + value, 8);
    else if (value < 256)
        bits.Code(0x190 + value - 144, 9);
    else if (value < 280)
        bits.Code(value - 256, 7);
    else
        bits.Code(0xC0 + value - 280, 8);
}

constexpr std::array<int, 29> kLengthBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> kDistanceBase{1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                            33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                            1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistanceExtra{0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void Match(BitWriter& bits, int length, int distance)
{
    std::size_t l = kLengthBase.size() - 1;
    while (kLengthBase[l] > length)
        --l;
    Literal(bits, static_cast<unsigned>(257 + l));
    bits.Bits(static_cast<std::uint32_t>(length - kLengthBase[l]), kLengthExtra[l]);
    std::size_t d = kDistanceBase.size() - 1;
    while (kDistanceBase[d] > distance)
        --d;
    bits.Code(static_cast<std::uint32_t>(d), 5);
    bits.Bits(static_cast<std::uint32_t>(distance - kDistanceBase[d]), kDistanceExtra[d]);
}

// A zlib stream (RFC 1950) of `data`: one fixed-Huffman deflate block and the Adler-32.
std::vector<std::uint8_t> Zlib(const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> out{0x78, 0x01};
    BitWriter bits(out);
    bits.Bits(1, 1); // the last block
    bits.Bits(1, 2); // fixed Huffman codes
    constexpr int kWindow = 32768;
    constexpr std::size_t kHashSize = 1u << 15;
    std::vector<int> head(kHashSize, -1);
    const auto hash = [&data](std::size_t i) {
        return ((static_cast<std::size_t>(data[i]) << 10) ^ (static_cast<std::size_t>(data[i + 1]) << 5) ^ data[i + 2]) &
               (kHashSize - 1);
    };
    std::size_t i = 0;
    while (i < data.size())
    {
        int length = 0;
        int distance = 0;
        if (i + 3 <= data.size())
        {
            const std::size_t h = hash(i);
            // The byte before (a run) or the last place these three bytes were seen.
            for (const int candidate : {static_cast<int>(i) - 1, head[h]})
            {
                if (candidate < 0 || static_cast<int>(i) - candidate > kWindow)
                    continue;
                int n = 0;
                while (n < 258 && i + static_cast<std::size_t>(n) < data.size() &&
                       data[static_cast<std::size_t>(candidate) + static_cast<std::size_t>(n)] ==
                           data[i + static_cast<std::size_t>(n)])
                    ++n;
                if (n > length)
                {
                    length = n;
                    distance = static_cast<int>(i) - candidate;
                }
            }
            head[h] = static_cast<int>(i);
        }
        if (length >= 3)
        {
            Match(bits, length, distance);
            for (std::size_t k = 1; k < static_cast<std::size_t>(length) && i + k + 3 <= data.size(); ++k)
                head[hash(i + k)] = static_cast<int>(i + k);
            i += static_cast<std::size_t>(length);
        }
        else
        {
            Literal(bits, data[i]);
            ++i;
        }
    }
    Literal(bits, 256); // end of block
    bits.Finish();
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const std::uint8_t byte : data)
    {
        a = (a + byte) % 65521u;
        b = (b + a) % 65521u;
    }
    const std::uint32_t adler = (b << 16) | a;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(adler >> shift));
    return out;
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n)
        {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data)
{
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutU32(out, Crc32(out.data() + start, out.size() - start));
}

} // namespace

std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint32_t>& pixels)
{
    if (width <= 0 || height <= 0 ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return {};
    const auto w = static_cast<std::size_t>(width);
    std::vector<std::uint8_t> raw;
    raw.reserve(static_cast<std::size_t>(height) * (1 + 4 * w));
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y)
    {
        raw.push_back(1); // filter: Sub
        std::array<std::uint8_t, 4> left{};
        for (std::size_t x = 0; x < w; ++x)
        {
            const std::uint32_t p = pixels[y * w + x];
            const std::array<std::uint8_t, 4> rgba{static_cast<std::uint8_t>(p & 0xFFu),
                                                   static_cast<std::uint8_t>((p >> 8) & 0xFFu),
                                                   static_cast<std::uint8_t>((p >> 16) & 0xFFu),
                                                   static_cast<std::uint8_t>((p >> 24) & 0xFFu)};
            for (std::size_t c = 0; c < 4; ++c)
                raw.push_back(static_cast<std::uint8_t>(rgba[c] - left[c]));
            left = rgba;
        }
    }
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> header;
    PutU32(header, static_cast<std::uint32_t>(width));
    PutU32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, adaptive filters, no interlace
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", Zlib(raw));
    Chunk(png, "IEND", {});
    return png;
}

std::string Base64(const std::vector<std::uint8_t>& bytes)
{
    static const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3)
    {
        const std::uint32_t n = (static_cast<std::uint32_t>(bytes[i]) << 16) |
                                (i + 1 < bytes.size() ? static_cast<std::uint32_t>(bytes[i + 1]) << 8 : 0u) |
                                (i + 2 < bytes.size() ? static_cast<std::uint32_t>(bytes[i + 2]) : 0u);
        out += alphabet[(n >> 18) & 63u];
        out += alphabet[(n >> 12) & 63u];
        out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63u] : '=';
        out += i + 2 < bytes.size() ? alphabet[n & 63u] : '=';
    }
    return out;
}
