// Writes uncompressed BMP files (24 or 32 bits per pixel, bottom-up rows, a
// 40-byte information header) from top-down COLORREF pixels. Used by the
// picture generator of the build and by tests that need bitmap files.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace kr70::pictures
{

inline void PutU16(std::vector<std::uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

inline void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

// `pixels` holds width * height values 0x00BBGGRR, top row first.
inline std::vector<std::uint8_t> EncodeBmp(int width, int height, const std::vector<std::uint32_t>& pixels,
                                           int bitsPerPixel = 24)
{
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * bitsPerPixel + 31) / 32 * 4;
    const std::uint32_t imageSize = stride * static_cast<std::uint32_t>(height);
    std::vector<std::uint8_t> out;
    out.reserve(54 + imageSize);
    out.push_back('B');
    out.push_back('M');
    PutU32(out, 54 + imageSize);
    PutU32(out, 0);
    PutU32(out, 54);
    PutU32(out, 40);
    PutU32(out, static_cast<std::uint32_t>(width));
    PutU32(out, static_cast<std::uint32_t>(height));
    PutU16(out, 1);
    PutU16(out, static_cast<unsigned>(bitsPerPixel));
    PutU32(out, 0); // no compression
    PutU32(out, imageSize);
    PutU32(out, 2835); // 72 dots per inch
    PutU32(out, 2835);
    PutU32(out, 0);
    PutU32(out, 0);
    for (int y = height - 1; y >= 0; --y)
    {
        const std::size_t rowStart = out.size();
        for (int x = 0; x < width; ++x)
        {
            const std::uint32_t c = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                           static_cast<std::size_t>(x)];
            out.push_back(static_cast<std::uint8_t>((c >> 16) & 0xFF)); // blue
            out.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));  // green
            out.push_back(static_cast<std::uint8_t>(c & 0xFF));         // red
            if (bitsPerPixel == 32)
                out.push_back(0xFF);
        }
        while (out.size() - rowStart < stride)
            out.push_back(0);
    }
    return out;
}

inline bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

} // namespace kr70::pictures
