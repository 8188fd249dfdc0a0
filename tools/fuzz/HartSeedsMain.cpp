// kr70-fuzz-hart-seeds <folder>
//
// Writes the starting corpus of the simulated transmitter's fuzz target (in
// the record format of HartFuzzInput.h): per command of the transmitter, a
// conversation of command 0 in the short frame and the command in the long
// frame with data of its length; and a few conversations that reach the
// device's states (write protection, multidrop, fixed current, tag look-up,
// a wrong checksum). Existing files of the same name are replaced.
#include "HartFuzzInput.h"

#include "tools/HartSimulator/HartFrame.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace
{
using Bytes = std::vector<std::uint8_t>;

const hartsim::FrameAddress kDevice = hartsim::FrameAddress::Long(188, 125, 0x00A7C1);

Bytes Frame(std::uint8_t command, Bytes data = {}, const hartsim::FrameAddress& address = kDevice)
{
    return hartsim::EncodeRequest(hartsim::RequestFrame{address, command, std::move(data), 5});
}

Bytes Float(float value)
{
    Bytes out;
    hartsim::AppendFloat(out, value);
    return out;
}

Bytes Conversation(std::initializer_list<Bytes> frames)
{
    Bytes out;
    kr70fuzz::AppendRecord(out, Frame(0, {}, hartsim::FrameAddress::Short(0)));
    for (const Bytes& frame : frames)
        kr70fuzz::AppendRecord(out, frame);
    return out;
}

bool Write(const std::filesystem::path& file, const Bytes& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::filesystem::create_directories(folder);

    // Request data length of each command of the transmitter (0 for reads).
    const std::pair<int, std::size_t> commands[] = {
        {0, 0},   {1, 0},   {2, 0},   {3, 0},   {6, 1},   {12, 0},  {13, 0},  {14, 0},  {15, 0},  {16, 0},
        {17, 24}, {18, 21}, {19, 3},  {34, 4},  {35, 9},  {36, 0},  {37, 0},  {38, 0},  {40, 4},  {42, 0},
        {43, 0},  {44, 1},  {45, 4},  {46, 4},  {47, 1},  {48, 0},  {49, 3},  {59, 1},  {128, 0}, {129, 0},
        {130, 6}, {131, 6}, {135, 25}, {136, 1}, {138, 1}, {141, 4}, {142, 0}, {231, 0}, {233, 0}, {235, 0},
        {237, 0}, {240, 24}, {241, 0}, {242, 4}, {243, 0}, {246, 8}, {247, 5}};
    bool written = true;
    for (const auto& [command, length] : commands)
    {
        Bytes data(length, 0x01);
        written &= Write(folder / ("seed-command-" + std::to_string(command)),
                         Conversation({Frame(static_cast<std::uint8_t>(command), data)}));
    }

    const Bytes tag(6, 0); // the tag of a fresh device
    Bytes range = {12};
    for (float v : {100.0f, 0.0f})
        for (std::uint8_t b : Float(v))
            range.push_back(b);
    Bytes badChecksum = Frame(1);
    badChecksum.back() ^= 0x01;
    written &= Write(folder / "seed-write-protection",
                     Conversation({Frame(247, {0, 0, 0, 0, 1}), Frame(17, Bytes(24, 0x20)), Frame(247, {0, 0, 0, 0, 0}),
                                   Frame(246, {0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78})}));
    written &= Write(folder / "seed-multidrop",
                     Conversation({Frame(6, {3}), Frame(0, {}, hartsim::FrameAddress::Short(3)), Frame(40, Float(12)),
                                   Frame(6, {0})}));
    written &= Write(folder / "seed-fixed-current-and-dac-trim",
                     Conversation({Frame(40, Float(4)), Frame(45, Float(4.1f)), Frame(40, Float(20)),
                                   Frame(46, Float(19.9f)), Frame(2), Frame(40, Float(0)), Frame(42)}));
    written &= Write(folder / "seed-range-and-trims",
                     Conversation({Frame(35, range), Frame(36), Frame(37), Frame(43), Frame(131, {0, 12, 0, 0, 0, 0}),
                                   Frame(130, {0, 12, 0x42, 0xC8, 0, 0}), Frame(138, {2}), Frame(44, {7}), Frame(3)}));
    written &= Write(folder / "seed-tag-lookup",
                     Conversation({Frame(11, tag, hartsim::FrameAddress::Long(0, 0, 0)),
                                   Frame(11, tag, hartsim::FrameAddress::Short(0)), badChecksum, Frame(59, {20}),
                                   Frame(1)}));
    if (!written)
    {
        std::fprintf(stderr, "kr70-fuzz-hart-seeds: a seed could not be written\n");
        return 1;
    }
    return 0;
}
