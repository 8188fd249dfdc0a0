// The master side of the HART wire behind the frame's channel: it finds the
// device at a polling address with command 0 in a short frame, learns its long
// address from the reply, and then exchanges every command in long frames.
// Each exchange ends in what the channel reports to the DTM: a reply (command
// response or the device's communication status, the field-device status and
// the data), or a failure with its FDT communication-error kind and a text
// that says what was wrong on the wire.
//
// No retries of the DTM's commands: every silent or broken reply is reported
// as it happened, so that a fault injected at the device shows up one to one
// in the DTM's documents. Only the connect's command 0 answered with busy is
// sent again (three times at most), as a master does before it gives up.
//
// Lives on: the channel's home thread (not thread-safe; one exchange at a time).
// Failure behaviour: never throws for anything the device answers; the device
// is asked only through IHartWireDevice::Exchange.
#pragma once

#include "tools/HartSimulator/HartFrame.h"
#include "tools/HartSimulator/HartWireDevice.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hartchannel
{

// Which way a traced frame went.
enum class TraceDirection
{
    Request, // master to device
    Reply,   // device to master
};

// Receives every frame exactly as on the wire (preambles through checksum).
using TraceHook = std::function<void(TraceDirection, std::span<const std::uint8_t>)>;

// Traffic since the channel was created.
struct WireStatistics
{
    unsigned exchanges = 0;      // request frames sent
    unsigned long long requestBytes = 0;
    unsigned long long replyBytes = 0;

    // Seconds the bytes take on the wire at 1200 bit/s, 11 bits a byte (start,
    // eight data bits, odd parity, stop); gaps between frames not counted.
    double WireSeconds() const { return static_cast<double>(requestBytes + replyBytes) * 11.0 / 1200.0; }
};

// The FDT communication-error kinds the channel reports (the values of the
// communicationError attribute).
enum class FailureKind
{
    Timeout,      // "timeout": no answer, or an answer cut short
    NoConnection, // "noConnection": no device identified at the polling address
    Busy,         // "busy": the device answered command 0 with response code 32, also when asked again
    UnknownError, // "unknownError": an answer that cannot be read as the reply
};

const char16_t* FailureKindText(FailureKind kind);

struct Failure
{
    FailureKind kind = FailureKind::Timeout;
    std::string descriptor; // what happened on the wire, in words
};

// A reply as the device gave it.
struct Reply
{
    // True when the first status byte has bit 7 set: the device saw a
    // communication error in the request, `status` holds its flags (bits 6-0)
    // and there are no data.
    bool communicationError = false;
    std::uint8_t status = 0; // the response code, or the communication-error flags
    std::uint8_t deviceStatus = 0;
    std::vector<std::uint8_t> data;
};

struct Outcome
{
    std::optional<Reply> reply;  // set when the device answered readably
    Failure failure;             // otherwise
    // How long the device took before its answer started (as it said).
    std::chrono::milliseconds delay{0};
};

// The identity that command 0 gave.
struct DeviceIdentity
{
    std::uint8_t pollingAddress = 0;
    std::uint8_t manufacturerId = 0;
    std::uint8_t deviceType = 0;
    std::uint32_t deviceId = 0;
    std::size_t preambles = 5; // what the master sends from now on
};

class CHartMaster
{
public:
    // `replyTimeout`: how long the master waits for the start of an answer;
    // an answer the device delays longer counts as silence.
    CHartMaster(std::shared_ptr<hartsim::IHartWireDevice> device, std::chrono::milliseconds replyTimeout);

    void SetTrace(TraceHook hook) { m_trace = std::move(hook); }
    void SetReplyTimeout(std::chrono::milliseconds timeout) { m_replyTimeout = timeout; }
    std::chrono::milliseconds ReplyTimeout() const { return m_replyTimeout; }
    const WireStatistics& Statistics() const { return m_statistics; }

    // Command 0 in a short frame to `pollingAddress` (0 to 15), sent again while
    // the device answers busy (a bounded number of times). On success the
    // identity is kept and later exchanges go to its long address; the outcome
    // then holds the command-0 reply. Any failure forgets a previous identity.
    Outcome Identify(std::uint8_t pollingAddress);
    const std::optional<DeviceIdentity>& Identity() const { return m_identity; }
    void Forget() { m_identity.reset(); }

    // One command to the identified device in a long frame. Without an
    // identity: a NoConnection failure, nothing sent.
    Outcome Exchange(std::uint8_t command, std::span<const std::uint8_t> data);

private:
    // Sends `frame` (to `address`, for `command`) and reads the answer.
    Outcome Send(const std::vector<std::uint8_t>& frame, const hartsim::FrameAddress& address, std::uint8_t command);

    std::shared_ptr<hartsim::IHartWireDevice> m_device;
    std::chrono::milliseconds m_replyTimeout;
    TraceHook m_trace;
    WireStatistics m_statistics;
    std::optional<DeviceIdentity> m_identity;
};

} // namespace hartchannel
