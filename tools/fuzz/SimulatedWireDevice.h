// The simulated KR70 transmitter as the answering device of a recorded wire
// input: each request the DTM sends is executed by `device`, and its response
// code, device status and data become the answer. Used where wire inputs are
// recorded from a sound device (the seeds, the harness's own test).
#pragma once

#include "DtmFuzzHarness.h"

#include "tools/HartSimulator/SimulatedTransmitter.h"

namespace kr70fuzz
{
inline WireDevice AnswersOf(hartsim::SimulatedTransmitter& device)
{
    return [&device](std::uint8_t command, const std::vector<std::uint8_t>& data, std::uint8_t& responseCode,
                     std::uint8_t& deviceStatus, std::vector<std::uint8_t>& reply) {
        const hartsim::CommandResult result = device.Execute(command, data);
        responseCode = result.responseCode;
        deviceStatus = result.deviceStatus;
        reply = result.data;
    };
}
} // namespace kr70fuzz
