/*
 * Builds request frames, hands them to the device and sorts what comes back into a reply or a
 * classified failure. Identify and Exchange both go through Send, which does the counting,
 * tracing, parsing and matching. Identify has to succeed first, because Exchange takes the long
 * address and the preamble count from the identity it stores. No time is waited out here: the
 * device states its delay, and the outcome passes it on to the caller.
 */
#include "HartMaster.h"

#include "tools/HartSimulator/HartFrame.h"

#include <algorithm>

namespace hartchannel
{

namespace
{
constexpr std::uint8_t kIdentifyCommand = 0;
constexpr std::uint8_t kBusy = 32;
// How often command 0 answered with busy is sent again before the connect fails.
constexpr int kBusyRetries = 3;
constexpr std::size_t kMaximumPreambles = 20;
constexpr std::size_t kIdentityBytes = 12;

// Each nibble picks one digit, so small values keep their leading zero: 5 gives "0x05".
std::string HexByte(std::uint8_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[value >> 4] + digits[value & 0x0F];
}

// Leaves `reply` empty, which is how callers tell a failure from an answer.
Outcome Failed(FailureKind kind, std::string descriptor, std::chrono::milliseconds delay = {})
{
    Outcome outcome;
    outcome.failure = {kind, std::move(descriptor)};
    outcome.delay = delay;
    return outcome;
}
} // namespace

const char16_t* FailureKindText(FailureKind kind)
{
    switch (kind)
    {
    case FailureKind::Timeout: return u"timeout";
    case FailureKind::NoConnection: return u"noConnection";
    case FailureKind::Busy: return u"busy";
    case FailureKind::UnknownError: break;
    }
    // UnknownError and a value outside the enum both end here, so the result is never null.
    return u"unknownError";
}

CHartMaster::CHartMaster(std::shared_ptr<hartsim::IHartWireDevice> device, std::chrono::milliseconds replyTimeout)
    : m_device(std::move(device)), m_replyTimeout(replyTimeout)
{
}

Outcome CHartMaster::Identify(std::uint8_t pollingAddress)
{
    // Cleared before the first check, so that every early return below leaves no identity and
    // Exchange then sends nothing.
    m_identity.reset();
    if (pollingAddress > 15)
        return Failed(FailureKind::NoConnection, "polling address " + std::to_string(pollingAddress) +
                                                     " cannot be addressed in a short frame (0 to 15)");
    // The preamble count stays as RequestFrame sets it, since the device's own wish is only known
    // from its reply.
    hartsim::RequestFrame request;
    request.address = hartsim::FrameAddress::Short(pollingAddress);
    request.command = kIdentifyCommand;
    const std::vector<std::uint8_t> frame = hartsim::EncodeRequest(request);
    Outcome outcome = Send(frame, request.address, kIdentifyCommand);
    // A busy device is asked again, as a master does, a bounded number of
    // times; the answer times add up.
    for (int retry = 0; retry < kBusyRetries && outcome.reply && !outcome.reply->communicationError &&
                        outcome.reply->status == kBusy;
         ++retry)
    {
        // Send returns a fresh outcome, so the time so far is saved first. Two busy answers of 50
        // ms and a good one of 40 ms add up to 140 ms; the reply timeout still applies to each
        // answer alone.
        const std::chrono::milliseconds before = outcome.delay;
        outcome = Send(frame, request.address, kIdentifyCommand);
        outcome.delay += before;
    }
    const std::string where = "command 0 at polling address " + std::to_string(pollingAddress);
    if (!outcome.reply)
    {
        // Nobody to talk to: the connection cannot be made.
        if (outcome.failure.kind == FailureKind::Timeout)
            outcome.failure.kind = FailureKind::NoConnection;
        // Other kinds, such as UnknownError for an unreadable answer, are kept; only the text
        // gains the polling address.
        outcome.failure.descriptor = where + ": " + outcome.failure.descriptor;
        return outcome;
    }
    const Reply& reply = *outcome.reply;
    // Has to come before the status tests, because `status` then holds flags and not a response
    // code. A first byte of 0xA0 is stored as 0x20, which equals kBusy; the OR puts bit 7 back for
    // the message.
    if (reply.communicationError)
        return Failed(FailureKind::NoConnection,
                      where + ": the device reports a communication error " + HexByte(reply.status | 0x80),
                      outcome.delay);
    if (reply.status == kBusy)
        return Failed(FailureKind::Busy,
                      where + ": the device is busy (response code 32, " + std::to_string(kBusyRetries + 1) +
                          " times)",
                      outcome.delay);
    if (reply.status != 0)
        return Failed(FailureKind::NoConnection,
                      where + ": response code " + std::to_string(reply.status), outcome.delay);
    // The size is tested first, so that data[0] is not read from an empty reply. Twelve bytes also
    // cover the three read from index 9 below.
    if (reply.data.size() < kIdentityBytes || reply.data[0] != 254)
        return Failed(FailureKind::NoConnection,
                      where + ": the reply carries no identity (" + std::to_string(reply.data.size()) + " data bytes)",
                      outcome.delay);
    DeviceIdentity identity;
    identity.pollingAddress = pollingAddress;
    identity.manufacturerId = reply.data[1];
    identity.deviceType = reply.data[2];
    // A device that asks for 30 preambles gets 20, and one that asks for fewer than the default
    // gets the default.
    identity.preambles = std::clamp<std::size_t>(reply.data[3], hartsim::kDefaultPreambles, kMaximumPreambles);
    identity.deviceId = *hartsim::ReadUInt24(reply.data, 9);
    // Stored only after all checks have passed, so a half-read identity is never kept.
    m_identity = identity;
    return outcome;
}

Outcome CHartMaster::Exchange(std::uint8_t command, std::span<const std::uint8_t> data)
{
    if (!m_identity)
        return Failed(FailureKind::NoConnection, "no device identified");
    hartsim::RequestFrame request;
    request.address = hartsim::FrameAddress::Long(m_identity->manufacturerId, m_identity->deviceType,
                                                  m_identity->deviceId);
    request.command = command;
    request.data.assign(data.begin(), data.end());
    request.preambles = m_identity->preambles;
    return Send(hartsim::EncodeRequest(request), request.address, command);
}

Outcome CHartMaster::Send(const std::vector<std::uint8_t>& frame, const hartsim::FrameAddress& address,
                          std::uint8_t command)
{
    // Tested before the counters and the trace, so a request that cannot be encoded shows up in
    // neither.
    if (frame.empty())
        return Failed(FailureKind::UnknownError, "the request data do not fit a frame (at most 255 bytes)");
    ++m_statistics.exchanges;
    m_statistics.requestBytes += frame.size();
    if (m_trace)
        m_trace(TraceDirection::Request, frame);

    // A missing device counts as silence. The request has been counted by now, whether an answer
    // comes or not.
    const std::optional<hartsim::WireReply> answer = m_device ? m_device->Exchange(frame) : std::nullopt;
    if (!answer || answer->frame.empty())
        return Failed(FailureKind::Timeout, "no answer from the device");
    // An answer exactly at the limit still passes: with 256 ms, 256 is accepted and 257 is a
    // timeout. A late answer is neither counted nor traced.
    if (answer->delay > m_replyTimeout)
        return Failed(FailureKind::Timeout, "no answer within " + std::to_string(m_replyTimeout.count()) +
                                                " ms (the device answered after " +
                                                std::to_string(answer->delay.count()) + " ms)");
    m_statistics.replyBytes += answer->frame.size();
    if (m_trace)
        m_trace(TraceDirection::Reply, answer->frame);

    // Counting and tracing come before parsing, so damaged answers appear there as received. The
    // parsed frame is used only once Ok() holds.
    const hartsim::Parsed<hartsim::ReplyFrame> parsed = hartsim::ParseReply(answer->frame);
    if (parsed.error == hartsim::FrameError::Truncated)
        return Failed(FailureKind::Timeout, "answer cut short: " + parsed.detail, answer->delay);
    if (!parsed.Ok())
        return Failed(FailureKind::UnknownError,
                      std::string("unreadable answer (") + hartsim::FrameErrorText(parsed.error) + "): " +
                          parsed.detail,
                      answer->delay);

    const hartsim::ReplyFrame& reply = parsed.frame;
    // Address and command must both match the request, or the data of another device or command
    // would be taken for this answer.
    if (!reply.address.SameDevice(address))
        return Failed(FailureKind::UnknownError, "answer from another address than the one asked", answer->delay);
    if (reply.command != command)
        return Failed(FailureKind::UnknownError,
                      "answer for command " + std::to_string(reply.command) + " to command " + std::to_string(command),
                      answer->delay);

    Outcome outcome;
    outcome.delay = answer->delay;
    // `failure` keeps its default kind, Timeout, on success, so callers must look at `reply`
    // first.
    Reply& result = outcome.reply.emplace();
    // 0x88 becomes a communication error with status 0x08, while 0x05 stays response code 5. Data
    // bytes are copied only in the second case.
    result.communicationError = (reply.responseCode & hartsim::kCommErrorFlag) != 0;
    result.status = result.communicationError ? static_cast<std::uint8_t>(reply.responseCode & 0x7F)
                                              : reply.responseCode;
    result.deviceStatus = reply.deviceStatus;
    if (!result.communicationError)
        result.data = reply.data;
    return outcome;
}

} // namespace hartchannel
