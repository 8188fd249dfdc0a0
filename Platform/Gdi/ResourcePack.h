// The file format of our resource libraries: the icon library that the
// controls load as a data file, and whatever else a module keeps as pictures
// in a file of its own. Header-only (reader and writer), so that build tools
// can write packs without linking the platform.
//
// Layout (little-endian):
//   8 bytes   "KR70RES1"
//   u32       entry count (at most 65536)
//   entries   count times: u32 type, u32 id, u32 offset, u32 size
//             (offset from the start of the file; the data lies inside it)
//   data
// Types: 2 a bitmap, 3 an icon; the data of both is a BMP file (icons are
// 32 bits per pixel, black meaning transparent). Ids are the resource ids.
// Reading is safe on untrusted data: every offset and size is checked, a
// malformed pack is refused with a reason. When an id occurs twice for one
// type, the first entry counts.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kr70::resources
{

inline constexpr std::uint32_t PackBitmap = 2;
inline constexpr std::uint32_t PackIcon = 3;
inline constexpr char PackMagic[8] = {'K', 'R', '7', '0', 'R', 'E', 'S', '1'};
inline constexpr std::uint32_t PackMaxEntries = 65536;

// (type, id) -> data
using ResourcePack = std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint8_t>>;

inline std::vector<std::uint8_t> WriteResourcePack(const ResourcePack& pack)
{
    auto put = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
    };
    std::vector<std::uint8_t> out(PackMagic, PackMagic + 8);
    put(out, static_cast<std::uint32_t>(pack.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(12 + 16 * pack.size());
    for (const auto& [key, data] : pack)
    {
        put(out, key.first);
        put(out, key.second);
        put(out, offset);
        put(out, static_cast<std::uint32_t>(data.size()));
        offset += static_cast<std::uint32_t>(data.size());
    }
    for (const auto& entry : pack)
        out.insert(out.end(), entry.second.begin(), entry.second.end());
    return out;
}

// True with `pack` filled, or false with `error` saying why.
inline bool ReadResourcePack(const std::uint8_t* data, std::size_t size, ResourcePack& pack, std::string& error)
{
    pack.clear();
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(data[at]) | (static_cast<std::uint32_t>(data[at + 1]) << 8) |
               (static_cast<std::uint32_t>(data[at + 2]) << 16) | (static_cast<std::uint32_t>(data[at + 3]) << 24);
    };
    if (!data || size < 12 || std::memcmp(data, PackMagic, 8) != 0)
    {
        error = "not a resource pack";
        return false;
    }
    const std::uint64_t count = u32(8);
    if (count > PackMaxEntries || 12 + 16 * count > size)
    {
        error = "entry table cut short or too large";
        return false;
    }
    for (std::uint64_t i = 0; i < count; ++i)
    {
        const std::size_t at = static_cast<std::size_t>(12 + 16 * i);
        const std::uint64_t offset = u32(at + 8);
        const std::uint64_t length = u32(at + 12);
        if (offset > size || length > size - offset)
        {
            pack.clear();
            error = "entry data outside the file";
            return false;
        }
        pack.emplace(std::make_pair(u32(at), u32(at + 4)),
                     std::vector<std::uint8_t>(data + offset, data + offset + length));
    }
    error.clear();
    return true;
}

} // namespace kr70::resources
