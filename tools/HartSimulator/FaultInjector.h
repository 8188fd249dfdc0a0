// Scripted faults of the simulated transmitter: what the device or the wire
// does wrong on the next exchanges, per command or for any command.
//
// Owned by SimulatedTransmitter, which calls it under its own lock; the class
// itself is not thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace hartsim
{

enum class FaultKind
{
    Busy,         // response code 32, no data; the command is not carried out
    ResponseCode, // response code `value`; an error code (no data) leaves the command undone, a
                  // warning of that command (8 of 1, 2, 3, 34, 48; 14 of 37) or 0 carries it out
    DeviceStatus, // `value` ORed into the field-device status byte (0x10 more status, 0x80 malfunction ...)
    NoAnswer,     // the request is lost: no reply, the command is not carried out
    LostReply,    // the command is carried out, the reply is lost
    CutShort,     // the reply ends after `value` bytes (0: after half of them)
    BadChecksum,  // the reply's checksum byte is wrong
    Garbage,      // the reply's bytes are replaced by noise of the same length (`value` seeds it)
    DataBytes,    // the command is carried out and its reply, well-framed, carries `value` data bytes: its
                  // own cut after `value`, or followed by zero bytes up to `value` (0: no data at all)
    Delay,        // the reply starts `value` milliseconds late (WireReply::delay; nothing sleeps)
};

inline constexpr int kAnyCommand = -1;
inline constexpr int kUntilCleared = -1;

struct InjectedFault
{
    FaultKind kind = FaultKind::Busy;
    // Command number 0-255 the fault waits for, or kAnyCommand.
    int command = kAnyCommand;
    // Exchanges it affects, or kUntilCleared.
    int count = 1;
    std::uint32_t value = 0;
    // Matching exchanges that pass untouched before the fault starts (so "the
    // third exchange gets no answer" is {NoAnswer, kAnyCommand, 1, 0, 2}).
    int skip = 0;
};

// What applies to one exchange. Faults fall into four groups: the outcome
// (Busy, ResponseCode, NoAnswer, LostReply), the status bits, the damage to
// the reply (CutShort, BadChecksum, Garbage, DataBytes) and the delay. Per exchange the
// first matching fault of each group applies and counts down; the other
// faults of that group wait for later exchanges. Status bits of every
// matching DeviceStatus fault are combined.
struct AppliedFaults
{
    std::optional<InjectedFault> outcome;
    std::uint8_t statusBits = 0;
    std::optional<InjectedFault> damage;
    std::chrono::milliseconds delay{0};
};

class FaultInjector
{
public:
    // False (and nothing scripted) for a command outside 0-255 and other than
    // kAnyCommand, a count of 0 or below other than kUntilCleared, or a
    // negative skip.
    bool Add(const InjectedFault& plan);
    void Clear();
    std::size_t Pending() const;

    // The faults for one exchange that carries `command`; counts them down.
    AppliedFaults Take(std::uint8_t command);

    // The bytes a damage fault makes of a reply frame (DataBytes: of the
    // reply's data, before the frame is made).
    static std::vector<std::uint8_t> Damage(const InjectedFault& damage, std::vector<std::uint8_t> frame);

private:
    std::vector<InjectedFault> faults_;
};

} // namespace hartsim
