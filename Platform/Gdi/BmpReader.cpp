/*
 * Decodes an uncompressed BMP held in memory into rows of COLORREF values. Read collects size,
 * depth, compression, masks and palette position from whichever header form is present, checks
 * them, and then builds the palette and converts the pixels row by row. U16 and U32 assemble the
 * little-endian fields, and Channel turns masked 16- and 32-bit values into 8-bit components. A
 * refusal goes through Fail, which stores the text and yields false in one expression. The bounds
 * checks stand ahead of the reads they cover, so their order matters.
 */
#include "Platform/Gdi/BmpReader.h"

#include "Platform/Gdi/GdiTable.h"

#include <bit>
#include <cstdint>

namespace
{

// The three compression values Read accepts. With this one, 16- and 32-bit pixels use built-in
// masks; with the other two, the masks come from the file.
constexpr std::uint32_t BiRgb = 0;
constexpr std::uint32_t BiBitfields = 3;
constexpr std::uint32_t BiAlphaBitfields = 6;

// Works byte by byte, so p needs no alignment and the host's byte order does not matter. The
// caller must have checked that the bytes exist.
std::uint16_t U16(const BYTE* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const BYTE* p)
{
    // Widened before shifting: a byte of 0x80 or more, promoted to int and shifted by 24, would
    // run into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// One colour channel of a masked pixel value, scaled to 8 bits.
struct Channel
{
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    explicit Channel(std::uint32_t m) : mask(m)
    {
        // For a zero mask countr_zero gives 32, and shifting a 32-bit value by that much is
        // undefined. Leaving bits at 0 makes Of return 0 for the channel.
        if (m == 0)
            return;
        // For example, mask 0x03E0 gives shift 5 and bits 5.
        shift = std::countr_zero(m);
        bits = std::popcount(m >> shift);
    }

    BYTE Of(std::uint32_t value) const
    {
        if (bits == 0)
            return 0;
        const std::uint32_t v = (value & mask) >> shift;
        // Wide channels keep their top 8 bits: a 10-bit 1023 becomes 1023 >> 2 = 255.
        if (bits >= 8)
            return static_cast<BYTE>(v >> (bits - 8));
        // Narrow channels are scaled with rounding, so the largest value reaches 255. With 5 bits
        // max is 31: 31 gives 7920 / 31 = 255, and 16 gives 4095 / 31 = 132.
        const std::uint32_t max = (1u << bits) - 1;
        return static_cast<BYTE>((v * 255 + max / 2) / max);
    }
};

bool Fail(std::string& error, const char* text)
{
    error = text;
    return false;
}

} // namespace

bool BmpReader::Read(const BYTE* data, SIZE_T size, BmpImage& image, std::string& error)
{
    // Cleared before the first check, so a refused file does not leave an earlier image in the
    // output.
    image = BmpImage{};
    // The 14-byte file header plus the smallest information header; this covers the reads up to
    // and including the header size field.
    if (!data || size < 14 + 12)
        return Fail(error, "too short for a bitmap file");
    if (data[0] != 'B' || data[1] != 'M')
        return Fail(error, "not a bitmap file (no \"BM\" signature)");
    const std::uint64_t pixelOffset = U32(data + 10);
    const std::uint32_t headerSize = U32(data + 14);
    if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
        headerSize != 124)
        return Fail(error, "unknown bitmap header size");
    // Widened to 64 bits before adding. Once this holds, the header fields read below lie inside
    // the data.
    if (14 + static_cast<std::uint64_t>(headerSize) > size)
        return Fail(error, "bitmap header cut short");

    const BYTE* h = data + 14;
    long long width = 0;
    long long height = 0;
    unsigned planes = 0;
    unsigned bpp = 0;
    std::uint32_t compression = BiRgb;
    std::uint32_t colorsUsed = 0;
    std::uint32_t masks[3] = {0, 0, 0};
    std::uint64_t paletteOffset = 14 + static_cast<std::uint64_t>(headerSize);
    unsigned paletteEntry = 4;
    // The core form has 16-bit sizes, 3-byte palette entries and no compression field, so
    // compression stays BiRgb.
    if (headerSize == 12)
    {
        width = U16(h + 4);
        height = static_cast<std::int16_t>(U16(h + 6));
        planes = U16(h + 8);
        bpp = U16(h + 10);
        paletteEntry = 3;
    }
    else
    {
        width = static_cast<std::int32_t>(U32(h + 4));
        height = static_cast<std::int32_t>(U32(h + 8));
        planes = U16(h + 12);
        bpp = U16(h + 14);
        compression = U32(h + 16);
        colorsUsed = U32(h + 32);
        if (compression == BiBitfields || compression == BiAlphaBitfields)
        {
            // The masks follow a 40-byte header, or are part of a longer one.
            const std::uint64_t maskBytes = compression == BiAlphaBitfields ? 16 : 12;
            // After a 40-byte header the masks push the palette back. Longer headers hold them at
            // the same offset 40, so the loop below serves both layouts.
            if (headerSize == 40)
            {
                if (paletteOffset + maskBytes > size)
                    return Fail(error, "colour masks cut short");
                paletteOffset += maskBytes;
            }
            for (int i = 0; i < 3; ++i)
                masks[i] = U32(h + 40 + 4 * i);
        }
    }
    if (planes != 1)
        return Fail(error, "bitmap with more than one plane");
    if (compression != BiRgb && compression != BiBitfields && compression != BiAlphaBitfields)
        return Fail(error, "compressed bitmaps are not read");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return Fail(error, "unsupported bits per pixel");
    if (compression != BiRgb && bpp != 16 && bpp != 32)
        return Fail(error, "colour masks with a bit depth other than 16 or 32");
    // A negative height marks top-down rows. Height is a long long, so negating even the lowest
    // 32-bit value does not overflow.
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (!kr70::gdi::SizeAllowed(width, height))
        return Fail(error, "bitmap size zero or too large");

    std::vector<COLORREF> palette;
    if (bpp <= 8)
    {
        const std::uint32_t maxColors = 1u << bpp;
        if (colorsUsed > maxColors)
            return Fail(error, "colour table larger than the bit depth allows");
        // A stored count of zero stands for the full table, such as 16 entries at 4 bits per
        // pixel.
        const std::uint32_t count = colorsUsed != 0 ? colorsUsed : maxColors;
        if (paletteOffset + static_cast<std::uint64_t>(count) * paletteEntry > size)
            return Fail(error, "colour table cut short");
        palette.resize(count);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const BYTE* e = data + paletteOffset + static_cast<std::uint64_t>(i) * paletteEntry;
            // Entries are stored blue, green, red.
            palette[i] = RGB(e[2], e[1], e[0]);
        }
    }
    if (compression == BiRgb && bpp == 16)
    {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    }
    if (compression == BiRgb && bpp == 32)
    {
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
    }
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]);

    // Rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 *
    // 4 = 12 bytes.
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bpp + 31) / 32 * 4;
    // The test against size comes before the subtraction, which would otherwise wrap around for an
    // offset past the end.
    if (pixelOffset < 14 + static_cast<std::uint64_t>(headerSize) || pixelOffset > size ||
        stride * static_cast<std::uint64_t>(height) > size - pixelOffset)
        return Fail(error, "pixel data cut short or outside the file");

    const int w = static_cast<int>(width);
    const int hgt = static_cast<int>(height);
    try
    {
        image.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(hgt));
    }
    catch (...)
    {
        return Fail(error, "out of memory");
    }
    for (int y = 0; y < hgt; ++y)
    {
        // The output is top-down, so in a bottom-up file output row 0 comes from stored row hgt -
        // 1.
        const BYTE* row = data + pixelOffset + stride * static_cast<std::uint64_t>(topDown ? y : hgt - 1 - y);
        COLORREF* out = image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (int x = 0; x < w; ++x)
        {
            switch (bpp)
            {
            case 1:
            case 4:
            case 8:
            {
                const std::size_t bit = static_cast<std::size_t>(x) * bpp;
                // The leftmost pixel sits in the highest bits. At 4 bits per pixel, x = 3 starts
                // at bit 12: byte 1, shift 8 - 4 - 4 = 0, so the low half is taken.
                const unsigned index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                out[x] = index < palette.size() ? palette[index] : 0;
                break;
            }
            case 16:
            {
                const std::uint32_t v = U16(row + 2 * x);
                out[x] = RGB(red.Of(v), green.Of(v), blue.Of(v));
                break;
            }
            case 24: out[x] = RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
            default:
            {
                const std::uint32_t v = U32(row + 4 * x);
                out[x] = RGB(red.Of(v), green.Of(v), blue.Of(v));
                break;
            }
            }
        }
    }
    image.width = w;
    image.height = hgt;
    error.clear();
    return true;
}
