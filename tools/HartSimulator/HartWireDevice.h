// What sits at the far end of the frame's HART channel: a field device that
// takes request frames as the wire carries them and answers with reply frames.
//
// The frame's HART channel (tools/HartChannel) talks to this interface only;
// the simulated KR70 (tools/HartSimulator) implements it, and tests may put a
// scripted device of their own behind the channel.
//
// Lives on: any thread; implementations serialise their own state.
// Failure behaviour: never throws and never crashes on any input; a frame the
// device cannot read is answered as a device would (a communication-error
// status) or not at all.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace hartsim
{

// One answer of the device.
struct WireReply
{
    // The reply frame exactly as on the wire: preambles, delimiter, address,
    // command, byte count, the two status bytes, data and checksum (or, for
    // an injected fault, whatever bytes the fault makes of it).
    std::vector<std::uint8_t> frame;
    // How long the device takes before its answer starts (injected delay).
    std::chrono::milliseconds delay{0};
};

class IHartWireDevice
{
public:
    virtual ~IHartWireDevice() = default;

    // `request` is the whole request frame, preambles included. No value when
    // the device stays silent (not addressed to it, unreadable, or an
    // injected silence).
    virtual std::optional<WireReply> Exchange(std::span<const std::uint8_t> request) = 0;
};

} // namespace hartsim
