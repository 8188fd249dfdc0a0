// The frame's HART master (tools/HartChannel/HartMaster.h) on arbitrary reply
// frames from the wire: the fuzz target kr70-fuzz-HartMaster and the
// regression test tests/tools/HartChannel/HartMasterFuzzRegressionTest.cpp
// share this input format and these checks. Header-only.
//
// Input: a list of steps, then the device's answers.
//   byte 0          the number of steps: (byte % 8) + 1
//   per step        one byte: bit 0 clear: Identify at polling address
//                   (byte >> 1) & 0x0F; set: Exchange of command (next byte)
//                   with (following byte % 32) data bytes taken from the input
//   the rest        the answers the device gives, one per request frame it
//                   receives, in order (none left: silence):
//     mode byte     bits 0-2: 0 the bytes as they are; 1 the bytes with a
//                   checksum appended (XOR from the first byte that is no
//                   preamble 0xFF); 2 the simulated KR70's answer to the
//                   request with the bytes XORed over it from its start;
//                   3 the simulated KR70's answer cut to the length;
//                   4 silence; 5 the simulated KR70's answer as it is;
//                   6 and 7 as 1; bits 3-7: the answer's delay, in steps of
//                   50 ms (the master waits 300 ms)
//     length byte   how many bytes follow (as many as are left, at most)
//
// Checks: the master never throws; every outcome is a reply or a failure
// that says what happened; a reply carries at most 255 data bytes and no
// data after a communication error; an Identify that got no readable
// answer leaves no identity; an exchange without an identity sends
// nothing; the channel's documents of each outcome are built.
#pragma once

#include "tools/HartChannel/ChannelDocuments.h"
#include "tools/HartChannel/HartMaster.h"
#include "tools/HartSimulator/SimulatedTransmitter.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kr70fuzz
{

class FuzzedWireDevice final : public hartsim::IHartWireDevice
{
public:
    struct Answer
    {
        std::uint8_t mode = 0;
        std::vector<std::uint8_t> bytes;
    };
    explicit FuzzedWireDevice(std::deque<Answer> answers) : m_answers(std::move(answers)) {}

    std::optional<hartsim::WireReply> Exchange(std::span<const std::uint8_t> request) override
    {
        ++m_requests;
        // The simulated transmitter hears every request, so that its state
        // follows the conversation.
        std::optional<hartsim::WireReply> real = m_transmitter.Exchange(request);
        if (m_answers.empty())
            return std::nullopt;
        Answer answer = std::move(m_answers.front());
        m_answers.pop_front();
        hartsim::WireReply reply;
        reply.delay = std::chrono::milliseconds(50 * (answer.mode >> 3));
        switch (answer.mode & 7)
        {
        case 0:
            reply.frame = answer.bytes;
            break;
        case 2:
            if (!real)
                return std::nullopt;
            reply.frame = real->frame;
            for (std::size_t i = 0; i < answer.bytes.size() && i < reply.frame.size(); ++i)
                reply.frame[i] ^= answer.bytes[i];
            break;
        case 3:
            if (!real)
                return std::nullopt;
            reply.frame = real->frame;
            if (answer.bytes.size() < reply.frame.size())
                reply.frame.resize(answer.bytes.size());
            break;
        case 4:
            return std::nullopt;
        case 5:
            if (!real)
                return std::nullopt;
            reply.frame = real->frame;
            break;
        default:
        {
            reply.frame = answer.bytes;
            std::size_t start = 0;
            while (start < reply.frame.size() && reply.frame[start] == 0xFF)
                ++start;
            std::uint8_t sum = 0;
            for (std::size_t i = start; i < reply.frame.size(); ++i)
                sum ^= reply.frame[i];
            reply.frame.push_back(sum);
            break;
        }
        }
        return reply;
    }

    std::size_t Requests() const { return m_requests; }

private:
    std::deque<Answer> m_answers;
    hartsim::SimulatedTransmitter m_transmitter;
    std::size_t m_requests = 0;
};

// "" when every check held, else what failed.
inline std::string CheckMasterConversation(std::span<const std::uint8_t> input)
{
    if (input.empty())
        return "";
    std::size_t at = 0;
    const std::size_t steps = input[at++] % 8 + 1;
    struct Step
    {
        bool identify = true;
        std::uint8_t address = 0;
        std::uint8_t command = 0;
        std::vector<std::uint8_t> data;
    };
    std::vector<Step> plan;
    for (std::size_t s = 0; s < steps && at < input.size(); ++s)
    {
        Step step;
        const std::uint8_t kind = input[at++];
        step.identify = (kind & 1) == 0;
        step.address = static_cast<std::uint8_t>((kind >> 1) & 0x0F);
        if (!step.identify)
        {
            step.command = at < input.size() ? input[at++] : 0;
            const std::size_t length = at < input.size() ? input[at++] % 32 : 0;
            for (std::size_t i = 0; i < length && at < input.size(); ++i)
                step.data.push_back(input[at++]);
        }
        plan.push_back(std::move(step));
    }
    std::deque<FuzzedWireDevice::Answer> answers;
    while (at + 1 < input.size())
    {
        FuzzedWireDevice::Answer answer;
        answer.mode = input[at++];
        const std::size_t length = input[at++];
        for (std::size_t i = 0; i < length && at < input.size(); ++i)
            answer.bytes.push_back(input[at++]);
        answers.push_back(std::move(answer));
    }

    auto device = std::make_shared<FuzzedWireDevice>(std::move(answers));
    hartchannel::CHartMaster master(device, std::chrono::milliseconds(300));
    std::size_t traced = 0;
    master.SetTrace([&traced](hartchannel::TraceDirection, std::span<const std::uint8_t> frame) {
        traced += frame.size();
    });
    try
    {
        for (const Step& step : plan)
        {
            const std::size_t before = device->Requests();
            const bool identified = master.Identity().has_value();
            const hartchannel::Outcome outcome =
                step.identify ? master.Identify(step.address) : master.Exchange(step.command, step.data);
            if (!outcome.reply && outcome.failure.descriptor.empty())
                return "a failure without a descriptor";
            if (outcome.reply)
            {
                if (outcome.reply->data.size() > 255)
                    return "a reply with more than 255 data bytes";
                if (outcome.reply->communicationError && !outcome.reply->data.empty())
                    return "a communication error with data";
                if (outcome.reply->communicationError && outcome.reply->status > 0x7F)
                    return "communication-error flags with bit 7";
                hartchannel::DataExchangeResponseDocument(step.command, u"ref", *outcome.reply);
                hartchannel::HexText(outcome.reply->data);
            }
            else
            {
                hartchannel::CommunicationErrorDocument(hartchannel::FailureKindText(outcome.failure.kind), u"PT-101",
                                                        outcome.failure.descriptor);
            }
            if (step.identify)
            {
                if (!outcome.reply && master.Identity().has_value())
                    return "a failed Identify left an identity";
            }
            else if (!identified && device->Requests() != before)
            {
                return "an exchange without an identity sent a frame";
            }
        }
    }
    catch (const std::exception& failure)
    {
        return std::string("the master threw: ") + failure.what();
    }
    catch (...)
    {
        return "the master threw";
    }
    (void)traced;
    return "";
}

} // namespace kr70fuzz
