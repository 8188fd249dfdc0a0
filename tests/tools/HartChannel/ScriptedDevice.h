// A small HART field device for the channel's tests: it answers command 0 in
// a short frame at its polling address and any command in a long frame to its
// long address, from a table of replies, and lets a test script what goes
// wrong with the next answers (silence, a reply cut short, a wrong checksum,
// garbage, a communication-error status, busy, another response code or
// device status, a delay, a reply for another command or address).
//
// Lives on: any thread (a mutex guards its script and its record).
#pragma once

#include "tools/HartSimulator/HartFrame.h"
#include "tools/HartSimulator/HartWireDevice.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace hartchanneltest
{

// The identity the device gives with command 0.
inline constexpr std::uint8_t kManufacturerId = 0xBC;
inline constexpr std::uint8_t kDeviceType = 0x7D;
inline constexpr std::uint32_t kDeviceId = 0x012345;

enum class Fault
{
    None,
    Silence,
    CutShort,      // the reply ends three bytes early
    WrongChecksum, // the last byte inverted
    Garbage,       // bytes that are no frame
    CommError,     // first status byte 0x88 (checksum error seen by the device), no data
    Busy,          // response code 32
    Status,        // the response code and device status given in the step
    Delay,         // a normal reply after the step's delay
    OtherCommand,  // a sound reply, for command + 1
    OtherAddress,  // a sound reply from another device id
};

struct Step
{
    Fault fault = Fault::None;
    std::uint8_t responseCode = 0;
    std::uint8_t deviceStatus = 0;
    std::chrono::milliseconds delay{0};
};

class ScriptedDevice final : public hartsim::IHartWireDevice
{
public:
    explicit ScriptedDevice(std::uint8_t pollingAddress = 0, std::uint8_t preambles = 5)
        : m_pollingAddress(pollingAddress), m_preambles(preambles)
    {
    }

    // The data the device answers `command` with (response code 0).
    void SetReplyData(std::uint8_t command, std::vector<std::uint8_t> data)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_data[command] = std::move(data);
    }
    // What goes wrong with the next answers, one step per exchange.
    void Script(std::vector<Step> steps)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_script.insert(m_script.end(), steps.begin(), steps.end());
    }
    std::vector<std::vector<std::uint8_t>> Requests() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

    // The reply data of command 0: 254, identity, preambles, revisions, flags, device id.
    std::vector<std::uint8_t> IdentityData() const
    {
        return {254, kManufacturerId, kDeviceType, m_preambles, 5, 1, 2, 0x0A, 0,
                static_cast<std::uint8_t>(kDeviceId >> 16), static_cast<std::uint8_t>(kDeviceId >> 8),
                static_cast<std::uint8_t>(kDeviceId)};
    }

    std::optional<hartsim::WireReply> Exchange(std::span<const std::uint8_t> request) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.emplace_back(request.begin(), request.end());
        const hartsim::Parsed<hartsim::RequestFrame> parsed = hartsim::ParseRequest(request);
        if (!parsed.Ok())
            return std::nullopt;
        const hartsim::RequestFrame& frame = parsed.frame;
        const hartsim::FrameAddress own = frame.address.isLong
                                              ? hartsim::FrameAddress::Long(kManufacturerId, kDeviceType, kDeviceId)
                                              : hartsim::FrameAddress::Short(m_pollingAddress);
        if (!frame.address.SameDevice(own))
            return std::nullopt;
        Step step;
        if (!m_script.empty())
        {
            step = m_script.front();
            m_script.pop_front();
        }
        hartsim::ReplyFrame reply;
        reply.address = frame.address;
        reply.command = frame.command;
        reply.preambles = m_preambles;
        if (frame.command == 0)
            reply.data = IdentityData();
        else if (const auto it = m_data.find(frame.command); it != m_data.end())
            reply.data = it->second;
        else
            reply.responseCode = 64; // command not implemented
        hartsim::WireReply answer;
        switch (step.fault)
        {
        case Fault::None: break;
        case Fault::Silence: return std::nullopt;
        case Fault::CommError:
            reply.responseCode = 0x88;
            reply.data.clear();
            break;
        case Fault::Busy:
            reply.responseCode = 32;
            reply.data.clear();
            break;
        case Fault::Status:
            reply.responseCode = step.responseCode;
            reply.deviceStatus = step.deviceStatus;
            break;
        case Fault::Delay: answer.delay = step.delay; break;
        case Fault::OtherCommand: reply.command = static_cast<std::uint8_t>(frame.command + 1); break;
        case Fault::OtherAddress:
            if (reply.address.isLong)
                reply.address.deviceId ^= 1;
            else
                reply.address.pollingAddress ^= 1;
            break;
        default: break;
        }
        answer.frame = hartsim::EncodeReply(reply);
        switch (step.fault)
        {
        case Fault::CutShort:
            for (int cut = 0; cut < 3 && !answer.frame.empty(); ++cut)
                answer.frame.pop_back();
            break;
        case Fault::WrongChecksum: answer.frame.back() ^= 0xFF; break;
        case Fault::Garbage: answer.frame = {0x13, 0x57, 0x9B, 0xDF, 0x00, 0x42}; break;
        default: break;
        }
        return answer;
    }

private:
    mutable std::mutex m_mutex;
    std::uint8_t m_pollingAddress;
    std::uint8_t m_preambles;
    std::map<std::uint8_t, std::vector<std::uint8_t>> m_data;
    std::deque<Step> m_script;
    std::vector<std::vector<std::uint8_t>> m_requests;
};

} // namespace hartchanneltest
