// libFuzzer target: the reader of our resource packs (the icon library file)
// on arbitrary bytes, with every icon or bitmap it finds read as a BMP file.
//
// Checks (a violation aborts with "kr70fuzz: ResourcePack: <what>"): a pack
// that reads writes back to a pack that reads to the same entries; a refused
// pack leaves no entries and says why.
#include "Platform/Gdi/BmpReader.h"
#include "Platform/Gdi/ResourcePack.h"

#include <cstdio>
#include <cstdlib>

namespace
{
[[noreturn]] void Violation(const char* what)
{
    std::fprintf(stderr, "kr70fuzz: ResourcePack: %s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kr70::resources::ResourcePack pack;
    std::string error;
    if (!kr70::resources::ReadResourcePack(data, size, pack, error))
    {
        if (!pack.empty() || error.empty())
            Violation("a refused pack has entries or no reason");
        return 0;
    }
    for (const auto& [key, bytes] : pack)
    {
        BmpImage image;
        std::string why;
        BmpReader::Read(bytes.data(), bytes.size(), image, why);
    }
    const auto written = kr70::resources::WriteResourcePack(pack);
    kr70::resources::ResourcePack back;
    if (!kr70::resources::ReadResourcePack(written.data(), written.size(), back, error) || back != pack)
        Violation("a pack does not read back as written");
    return 0;
}
