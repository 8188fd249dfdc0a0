// Helpers of the simulator tests: hex texts and one exchange over the wire
// with the simulated transmitter.
#pragma once

#include "tools/HartSimulator/HartFrame.h"
#include "tools/HartSimulator/SimulatedTransmitter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hartsim::test
{

using Bytes = std::vector<std::uint8_t>;

// "3F 80 00 00" or "3F800000" (blanks anywhere) to bytes.
inline Bytes Hex(const std::string& text)
{
    std::string digits;
    for (char c : text)
        if (c != ' ')
            digits.push_back(c);
    Bytes out;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string Packed(const std::string& text, std::size_t characters)
{
    return ToHex(*PackAscii(text, characters));
}

inline std::string Ascii(const std::string& text, std::size_t length)
{
    Bytes bytes(text.begin(), text.end());
    bytes.resize(length, 0);
    return ToHex(bytes);
}

inline std::string Float(float value)
{
    Bytes bytes;
    AppendFloat(bytes, value);
    return ToHex(bytes);
}

// Sends one long-frame request to the transmitter's long address and parses
// the reply; no value when the transmitter stays silent.
inline std::optional<ReplyFrame> Transact(SimulatedTransmitter& device, std::uint8_t command, const Bytes& data = {})
{
    const Bytes request = EncodeRequest(RequestFrame{device.LongAddress(), command, data, 5});
    const auto reply = device.Exchange(request);
    if (!reply)
        return std::nullopt;
    const auto parsed = ParseReply(reply->frame);
    if (!parsed.Ok())
        return std::nullopt;
    return parsed.frame;
}

} // namespace hartsim::test
