// A simulated KR70 pressure transmitter as a HART slave on the wire: it takes
// request frames, answers them from a memory of its own with reply frames
// (or stays silent), and changes its state as the transmitter does: writes
// change later reads, the range follows the applied pressure, fixed current
// holds the loop, trims correct the measurement, write protection refuses
// writes, a reset is a cold start.
//
// Addressing: a short frame to its polling address is answered for command 0
// only (and command 11); every other command needs the long frame to its long
// address (manufacturer id, device type, device id of command 0). Command 11
// also takes the broadcast long address, and answers only when its packed tag
// matches the device's tag.
// Communication errors: a request addressed to the device whose checksum is
// wrong is answered with the communication-error status 0x88 (bit 7 and the
// checksum bit) and no data (command 11, whose tag cannot be trusted then,
// gets no answer); a frame cut short, or one the device cannot read
// up to its address, goes unanswered, as a receiver that never saw its end.
// Bytes after a frame's checksum are ignored.
//
// Replies: data follow a success and the commands' warnings (8 of commands 1,
// 2, 3, 34 and 48; 14 of 37); an error code comes with the status bytes only,
// and the command has changed nothing. Unknown commands get 64, requests with
// fewer data bytes than the command takes get 5, writes under write
// protection get 7. The field-device status carries: 0x40 after any
// configuration write until command 38; 0x20 in the first reply after power-up
// or a reset (command 42); 0x10 while one of the additional status bytes of
// command 48 that report a condition is not zero; 0x08 while the current is
// fixed (command 40); 0x04 while the output is saturated; 0x01 while the
// primary variable lies outside the sensor limits (only when the limits are
// set, upper above lower: the start values leave both at 0, and range checks
// against them are skipped the same way).
//
// Lives on: any thread; one lock serialises exchanges, fault scripting and
// the accessors. Nothing sleeps: an injected delay is reported in
// WireReply::delay.
// Failure behaviour: never throws, never crashes on any input.
#pragma once

#include "tools/HartSimulator/FaultInjector.h"
#include "tools/HartSimulator/HartFrame.h"
#include "tools/HartSimulator/HartWireDevice.h"
#include "tools/HartSimulator/TransmitterMemory.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hartsim
{

struct TransmitterOptions
{
    std::uint8_t pollingAddress = 0;
    // The 24-bit device id of the long address.
    std::uint32_t deviceId = 0x00A7C1;
    std::uint8_t manufacturerId = 188;
    std::uint8_t deviceType = 125;
    std::uint8_t deviceRevision = 1;
    // The tag, 8 characters at most (empty: the start value, zero bytes).
    std::string tag;
};

// The response of one command, before framing.
struct CommandResult
{
    // False when the device stays silent (command 11 with another tag).
    bool answered = true;
    std::uint8_t responseCode = 0;
    std::uint8_t deviceStatus = 0;
    std::vector<std::uint8_t> data;
};

class SimulatedTransmitter final : public IHartWireDevice
{
public:
    explicit SimulatedTransmitter(const TransmitterOptions& options = {});

    std::optional<WireReply> Exchange(std::span<const std::uint8_t> request) override;

    // Carries out one command as if a sound request had reached the device
    // (no framing, no faults, not counted as an exchange).
    CommandResult Execute(std::uint8_t command, std::span<const std::uint8_t> data);

    // Fault scripting (see FaultInjector.h). False for a plan that makes no sense.
    bool InjectFault(const InjectedFault& plan);
    void ClearFaults();
    std::size_t PendingFaults() const;

    // The device memory by name: the names of the values the commands carry,
    // plus the inner state "applied_pressure" (the pressure on the sensor, in
    // the current pressure unit), "sensor_gain", "sensor_offset" and
    // "customer_code" (the protect code). The measured values ("pressureValue",
    // "percentRange", "loopCurrent") are worked out anew from the applied
    // pressure before every command; set "applied_pressure" to move them.
    std::vector<std::string> ValueNames() const;
    std::optional<std::vector<std::uint8_t>> GetBytes(std::string_view name) const;
    bool SetBytes(std::string_view name, std::span<const std::uint8_t> bytes);
    std::optional<double> GetNumber(std::string_view name) const;
    bool SetNumber(std::string_view name, double value);
    std::optional<std::string> GetText(std::string_view name) const;
    bool SetText(std::string_view name, std::string_view text);

    // Identity and state.
    FrameAddress LongAddress() const;
    std::uint8_t PollingAddress() const;
    std::string Tag() const;
    void SetWriteProtected(bool on);
    bool IsWriteProtected() const;
    // The damping it can hold in steps of `step` seconds (0: any value): a
    // write between two steps sets the nearest one and answers warning 8.
    void SetDampingStep(float step);
    std::optional<float> FixedCurrent() const;
    // The field-device status that the next reply carries (without injected bits).
    std::uint8_t DeviceStatus() const;
    // Power off and on: fixed current ends, the next reply reports a cold start.
    void PowerCycle();

    // Every call of Exchange, and the sound requests that were addressed to
    // this device, in order: the newest kMaxReceivedRequests of them, so that
    // a device that serves a long run keeps a bounded history.
    static constexpr std::size_t kMaxReceivedRequests = 4096;
    std::size_t ExchangeCount() const;
    std::vector<RequestFrame> ReceivedRequests() const;
    void ClearHistory();

private:
    // Under mutex_.
    bool AddressedToMe(const RequestFrame& request) const;
    FrameAddress LongAddressLocked() const;
    CommandResult ExecuteLocked(std::uint8_t command, std::span<const std::uint8_t> data);
    // The command as the injected faults leave it to run.
    CommandResult ExecuteWithFaults(const RequestFrame& request, const AppliedFaults& faults);
    // The command's handler from the table (64 for a command it does not know).
    CommandResult Run(std::uint8_t number, std::span<const std::uint8_t> data);
    void Measure();
    std::uint8_t StatusLocked() const;
    std::vector<std::uint8_t> IdentityData() const;
    std::vector<std::uint8_t> Fields(std::initializer_list<const char*> names) const;
    bool StoreFields(std::span<const std::uint8_t> data, std::initializer_list<const char*> names);
    std::size_t WidthOf(std::initializer_list<const char*> names) const;
    bool ConvertPressures(std::uint8_t fromUnit, std::uint8_t toUnit);
    void Reset();

    // The commands, one handler each (SimulatedTransmitter.cpp), found by
    // number in kCommandHandlers; under mutex_.
    struct Command;
    using Handler = CommandResult (SimulatedTransmitter::*)(Command& command);
    enum class Access
    {
        Read,  // reads, or changes no configuration
        Write, // refused under write protection
        Code,  // checks the protect code itself
    };
    struct CommandHandler
    {
        std::uint8_t number;
        std::size_t minimumBytes; // the request's data bytes it takes at least
        Access access;
        Handler run;
        // The values the command reads or writes as they are, in order.
        std::initializer_list<const char*> fields;
    };
    static const CommandHandler kCommandHandlers[];
    CommandResult ReadFields(Command& command);
    CommandResult WriteFields(Command& command);
    CommandResult ReadIdentity(Command& command);
    CommandResult WritePollingAddress(Command& command);
    CommandResult WriteTagDescriptorDate(Command& command);
    CommandResult WriteDamping(Command& command);
    CommandResult WriteRange(Command& command);
    CommandResult SetRangeFromPressure(Command& command);
    CommandResult ResetConfigurationChanged(Command& command);
    CommandResult FixCurrent(Command& command);
    CommandResult AcceptReset(Command& command);
    CommandResult ZeroTrim(Command& command);
    CommandResult WritePressureUnit(Command& command);
    CommandResult TrimDac(Command& command);
    CommandResult WriteTransferFunction(Command& command);
    CommandResult ReadAdditionalStatus(Command& command);
    CommandResult WritePreambles(Command& command);
    CommandResult TrimSensor(Command& command);
    void TrimSensorLowerPoint(float value);
    bool TrimSensorUpperPoint(float value, float minSpan);
    CommandResult WriteLinearisation(Command& command);
    CommandResult ReadLinearisation(Command& command);
    CommandResult ResetTrim(Command& command);
    CommandResult WriteSettingsBits(Command& command);
    CommandResult ReadSettingsBits(Command& command);
    CommandResult WriteCustomerCode(Command& command);
    CommandResult WriteProtection(Command& command);

    mutable std::mutex mutex_;
    TransmitterMemory memory_;
    FaultInjector faults_;
    std::optional<float> fixedCurrent_;
    bool configurationChanged_ = false;
    bool coldStart_ = true;
    bool saturated_ = false;
    bool primaryOutOfLimits_ = false;
    float dampingStep_ = 0.0f;
    // The applied pressure at the last lower sensor trim (NaN: none yet).
    float lowerTrimRaw_;
    std::size_t exchanges_ = 0;
    std::deque<RequestFrame> received_;
};

} // namespace hartsim
