// The simulated KR70 transmitter under arbitrary request frames, shared by
// the fuzz target (kr70-fuzz-HartSimulator), its seed program and the
// regression test that replays its findings.
//
// An input is a sequence of records, each one length byte followed by that
// many frame bytes (a last record shorter than its length byte takes what is
// left). One input is thus a conversation with one fresh device, so that
// writes, write protection and multidrop meet the requests after them.
//
// Besides "no crash, no sanitizer report", CheckConversation checks what must
// hold for any input: a frame that parses encodes back to the same bytes;
// every reply (no faults are scripted) is a sound reply frame to the
// request's address and command, without delay, with data only under a code
// that carries data, and with a communication error only for a frame whose
// checksum is wrong; and nothing that has no readable address is answered.
#pragma once

#include "tools/HartSimulator/HartFrame.h"
#include "tools/HartSimulator/SimulatedTransmitter.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kr70fuzz
{

inline std::vector<std::span<const std::uint8_t>> SplitFrames(std::span<const std::uint8_t> input)
{
    std::vector<std::span<const std::uint8_t>> frames;
    std::size_t pos = 0;
    while (pos < input.size())
    {
        const std::size_t length = input[pos++];
        const std::size_t take = length < input.size() - pos ? length : input.size() - pos;
        frames.push_back(input.subspan(pos, take));
        pos += take;
    }
    return frames;
}

// The record of one frame (frames longer than 255 bytes do not fit one).
inline void AppendRecord(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& frame)
{
    const std::size_t length = frame.size() < 255 ? frame.size() : 255;
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(length));
}

// Empty when every check held, else what failed and the frame's bytes.
inline std::string CheckConversation(std::span<const std::uint8_t> input)
{
    using namespace hartsim;
    SimulatedTransmitter device;
    for (const auto& frame : SplitFrames(input))
    {
        const auto request = ParseRequest(frame);
        if (request.Ok())
        {
            const auto again = EncodeRequest(request.frame);
            if (!std::equal(again.begin(), again.end(), frame.begin(), frame.end()))
                return "request does not encode back to its bytes: " + ToHex(frame);
        }
        const auto reply = device.Exchange(frame);
        if (!reply)
            continue;
        if (!request.headerRead)
            return "answer to a frame without address: " + ToHex(frame);
        if (reply->delay.count() != 0)
            return "delay without a scripted fault: " + ToHex(frame);
        const auto parsed = ParseReply(reply->frame);
        if (!parsed.Ok())
            return "reply frame is not sound (" + parsed.detail + "): " + ToHex(reply->frame);
        if (parsed.frame.command != request.frame.command)
            return "reply to another command: " + ToHex(reply->frame);
        FrameAddress expected = request.frame.address;
        expected.burst = false;
        if (parsed.frame.address.Bytes() != expected.Bytes())
            return "reply to another address: " + ToHex(reply->frame);
        const std::uint8_t code = parsed.frame.responseCode;
        const bool commError = (code & kCommErrorFlag) != 0;
        if (commError != (request.error == FrameError::BadChecksum) || (commError && !parsed.frame.data.empty()))
            return "communication error status without a checksum error, or with data: " + ToHex(reply->frame);
        if (!parsed.frame.data.empty() && code != 0 && code != 8 && code != 14)
            return "data under an error code: " + ToHex(reply->frame);
    }
    return {};
}

} // namespace kr70fuzz
