// PNG encoding for the window snapshots (see PngEncoder.h), through libpng's
// simplified writing interface, which reports a failure in its result instead
// of jumping out of the caller.
#include "PngEncoder.h"

#include <png.h>

#include <cstddef>

std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint32_t>& pixels)
{
    if (width <= 0 || height <= 0 ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return {};
    std::vector<std::uint8_t> rgba;
    rgba.reserve(pixels.size() * 4);
    for (const std::uint32_t p : pixels)
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(p & 0xFFu), static_cast<std::uint8_t>((p >> 8) & 0xFFu),
                                 static_cast<std::uint8_t>((p >> 16) & 0xFFu),
                                 static_cast<std::uint8_t>((p >> 24) & 0xFFu)});
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // Written once into a buffer of the largest size the picture can take (libpng never
    // writes past the size it is given, and fails instead), then cut to what it wrote.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    std::vector<std::uint8_t> png(size);
    if (png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr) == 0)
        return {};
    png.resize(size);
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
