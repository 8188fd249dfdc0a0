/*
 * Plays a HART pressure transmitter: it decides whether a request frame is meant for it, runs the
 * command on a memory of named values and builds the reply, bent by any scripted fault. Exchange
 * is the way in from the wire and Execute the one below the framing; both end in ExecuteLocked,
 * which measures, lets Run pick a handler from kCommandHandlers, measures again and then takes the
 * status. Fixed current, status flags and the raw lower trim point live outside the memory. Entry
 * points and accessors take mutex_, and the helpers they call expect it held and must not call
 * back into them.
 */
#include "tools/HartSimulator/SimulatedTransmitter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>

namespace hartsim
{

namespace
{

// HART response codes (first status byte of a reply without bit 7).
constexpr std::uint8_t kSuccess = 0;
// Codes 9 to 14 appear as plain numbers in the handlers, since their meaning changes with the
// command: 9 is a bad date for command 18, a pressure above the limit for 36 and the wrong current
// mode for 45.
constexpr std::uint8_t kInvalidSelection = 2;
constexpr std::uint8_t kTooLarge = 3;
constexpr std::uint8_t kTooSmall = 4;
constexpr std::uint8_t kTooFewDataBytes = 5;
constexpr std::uint8_t kWriteProtected = 7;
constexpr std::uint8_t kSetToNearest = 8;
constexpr std::uint8_t kBusy = 32;
constexpr std::uint8_t kAccessRestricted = 16;
constexpr std::uint8_t kNotImplemented = 64;

// Loop current limits of the output in mA: below and above them the output
// saturates, and a fixed current outside them is refused.
constexpr float kCurrentMin = 3.8f;
constexpr float kCurrentMax = 20.5f;
// A DAC trim reading may differ this much from the fixed current (mA).
constexpr float kDacTrimWindow = 1.0f;
// Damping the transmitter accepts (s).
constexpr float kDampingMax = 60.0f;
// Largest sensor correction a trim may make, as a share of the sensor range.
constexpr float kTrimCorrectionShare = 0.1f;

// The pressure units the transmitter converts between, in kPa per unit.
struct PressureUnit
{
    std::uint8_t code;
    double kPa;
};
// A conversion multiplies by the kPa of the old unit and divides by the kPa of the new one, so
// values go from code 7 to code 12 with a factor of 100. A code without an entry is refused by the
// commands that take a unit.
constexpr PressureUnit kPressureUnits[] = {
    {1, 0.2486418},   {2, 3.386389},   {3, 2.983702}, {4, 0.009789054}, {5, 0.1333224}, {6, 6.894757},
    {7, 100.0},       {8, 0.1},        {9, 0.0980665}, {10, 98.0665},   {11, 0.001},    {12, 1.0},
    {13, 0.1333224},  {14, 101.325},   {237, 1000.0}, {238, 0.249089}, {239, 0.00980665},
};

// No value for an unknown code; callers must test before dereferencing.
std::optional<double> KiloPascalPerUnit(std::uint8_t code)
{
    for (const PressureUnit& unit : kPressureUnits)
        if (unit.code == code)
            return unit.kPa;
    return std::nullopt;
}

// Codes after which the command was carried out and its data follow: success
// and the commands' warnings.
bool CarriesData(std::uint8_t command, std::uint8_t code)
{
    if (code == kSuccess)
        return true;
    // Code 8 is a warning only for these commands. For any other it counts as an error: the data
    // are dropped, and an injected 8 leaves the command undone.
    if (code == 8)
        return command == 1 || command == 2 || command == 3 || command == 34 || command == 48;
    // The same number is an error for commands 35, 36 and 130, which refuse a span that is too
    // small.
    if (code == 14)
        return command == 37;
    return false;
}

// The values in the pressure unit, converted when the unit changes.
constexpr const char* kPressureValues[] = {"applied_pressure", "sensor_offset",    "pressureValue",
                                           "pressureUSL",      "pressureLSL",      "pressureMinimumSpan",
                                           "upperRange_value", "lowerRange_value", "sensor_lower_trim_point",
                                           "sensor_upper_trim_point"};

// The additional status bytes of command 48, in order.
constexpr const char* kAdditionalStatus[] = {
    "device_specific_status_0",  "device_specific_status_1",  "wrd_SSMod_H",
    "wrd_SSMod_L",               "device_specific_status_4",  "device_specific_status_5",
    "extended_fld_device_status", "operatingMode",            "analog_channel_saturated3",
    "analog_channel_saturated2", "analog_channel_saturated1", "analog_channel_fixed3",
    "analog_channel_fixed2",     "analog_channel_fixed1",     "empty_byte",
    "empty_byte",                "empty_byte",                "empty_byte",
    "device_specific_status_18", "empty_byte",                "empty_byte",
    "empty_byte",                "device_specific_status_22", "device_specific_status_23",
    "device_specific_status_24"};

// The status bytes among them that report a condition: when one is not
// zero, the field-device status says "more status available".
constexpr const char* kStatusConditions[] = {
    "device_specific_status_0",  "device_specific_status_1",  "wrd_SSMod_H",
    "wrd_SSMod_L",               "device_specific_status_4",  "device_specific_status_5",
    "extended_fld_device_status", "device_specific_status_18", "device_specific_status_22",
    "device_specific_status_23", "device_specific_status_24"};

// The one byte of commands 141 and 142 that holds eight one-bit values, bit 7 first.
constexpr const char* kBitsOf141[] = {"current_range_mode", "current_alarm", "141_bit5",      "141_bit4",
                                      "oscillator_state",   "EEPROM_state",  "ADC7794_state", "ADC7794_dyn"};

// Builds the memory name of one linearisation coordinate: 'x' and 7 give "x7".
std::string PointName(char axis, int point)
{
    return std::string(1, axis) + std::to_string(point);
}

} // namespace

// The NaN in lowerTrimRaw_ stands for "no lower trim done yet"; TrimSensorUpperPoint tests for it
// with isfinite.
SimulatedTransmitter::SimulatedTransmitter(const TransmitterOptions& options)
    : lowerTrimRaw_(std::numeric_limits<float>::quiet_NaN())
{
    // Only the low four bits are kept, so an option of 17 becomes polling address 1.
    memory_.SetUInt("polling_address", options.pollingAddress & 0x0F);
    // Kept to the 24 bits a long address can carry.
    memory_.SetUInt("device_id", options.deviceId & 0xFFFFFF);
    memory_.SetUInt("manufacturer_id", options.manufacturerId);
    memory_.SetUInt("device_type", options.deviceType);
    memory_.SetUInt("transmitter_revision", options.deviceRevision);
    // An empty option leaves the tag that the memory starts with.
    if (!options.tag.empty())
        memory_.SetText("tag", options.tag);
}

// ---- the wire ----

bool SimulatedTransmitter::AddressedToMe(const RequestFrame& request) const
{
    // A short frame has to match the polling address and carry command 0 or 11; with any other
    // command it is ignored even at the right address.
    if (!request.address.isLong)
    {
        if (request.address.pollingAddress != memory_.UInt("polling_address"))
            return false;
        // Per HART 5 only the identity commands come in the short frame.
        return request.command == 0 || request.command == 11;
    }
    // A long address of zeros with command 11 speaks to every device, so it passes here and the
    // tag decides later, in Exchange.
    if (request.command == 11 && request.address.manufacturerId == 0 && request.address.deviceType == 0 &&
        request.address.deviceId == 0)
        return true; // broadcast
    // The master bit does not take part in the comparison, so both the primary and the secondary
    // master reach the device.
    return request.address.SameDevice(LongAddressLocked());
}

// No value means silence. The order of the steps matters: frames that are unreadable or for
// another device leave before the history and the fault counters are touched, so a scripted fault
// is spent only on a request this device really handles.
std::optional<WireReply> SimulatedTransmitter::Exchange(std::span<const std::uint8_t> request)
{
    std::lock_guard lock(mutex_);
    // Counts every call, also those that end in silence; received_ takes only readable requests
    // that were addressed here.
    ++exchanges_;
    const Parsed<RequestFrame> parsed = ParseRequest(request);
    // Trailing bytes are tolerated because everything up to the checksum was read and matched.
    const bool readable = parsed.Ok() || parsed.error == FrameError::TrailingBytes;
    // A bad checksum goes on, since its address and command were read and the device can answer
    // with a communication error. The other errors leave nobody to answer.
    if (!readable && parsed.error != FrameError::BadChecksum)
        return std::nullopt;
    if (!AddressedToMe(parsed.frame))
        return std::nullopt;

    ReplyFrame reply;
    // The address goes back as it came, master bit included, so the reply names the master that
    // asked.
    reply.address = parsed.frame.address;
    reply.address.burst = false;
    reply.command = parsed.frame.command;
    // Five is the floor even when the memory holds a smaller number. The value is read before the
    // command runs, so a change by command 59 shows from the next reply on.
    reply.preambles = std::max<std::size_t>(memory_.UInt("response_preambles"), kDefaultPreambles);
    if (!readable)
    {
        // Command 11 names its device by the tag in its data, which cannot be
        // trusted here: a broadcast would make every device answer at once.
        if (parsed.frame.command == 11)
            return std::nullopt;
        // Bad checksum: the device saw the frame was meant for it, but not what it said.
        reply.responseCode = static_cast<std::uint8_t>(kCommErrorFlag | kCommErrorChecksum);
        // The status is read before the cold-start flag is cleared; the other way round the flag
        // would not be reported.
        reply.deviceStatus = StatusLocked();
        coldStart_ = false;
        return WireReply{EncodeReply(reply), {}};
    }
    if (parsed.frame.command == 11)
    {
        // Only the device whose tag matches answers; the others are not addressed.
        const auto tag = memory_.View("tag");
        // The length is tested first, because std::equal reads tag.size() bytes from the request.
        if (parsed.frame.data.size() < tag.size() || !std::equal(tag.begin(), tag.end(), parsed.frame.data.begin()))
            return std::nullopt;
    }
    // The oldest entry makes room, so the history holds the latest requests and its size stays
    // bounded.
    if (received_.size() >= kMaxReceivedRequests)
        received_.pop_front();
    received_.push_back(parsed.frame);

    // Taken once for each exchange, because Take counts the faults down.
    const AppliedFaults faults = faults_.Take(parsed.frame.command);
    // NoAnswer leaves before the command runs and LostReply after it, so only the second can
    // change the device.
    if (faults.outcome && faults.outcome->kind == FaultKind::NoAnswer)
        return std::nullopt;
    CommandResult result = ExecuteWithFaults(parsed.frame, faults);
    if (faults.outcome && faults.outcome->kind == FaultKind::LostReply)
        return std::nullopt;

    reply.responseCode = result.responseCode;
    // Injected bits are added to this reply only; the device's own flags do not change.
    reply.deviceStatus = static_cast<std::uint8_t>(result.deviceStatus | faults.statusBits);
    reply.data = std::move(result.data);
    const bool dataOnly = faults.damage && faults.damage->kind == FaultKind::DataBytes;
    // DataBytes changes the data before encoding, so byte count and checksum fit the changed
    // length. The other damage kinds work on the finished frame below and leave it inconsistent on
    // purpose.
    if (dataOnly)
        reply.data = FaultInjector::Damage(*faults.damage, std::move(reply.data));
    WireReply wire{EncodeReply(reply), faults.delay};
    // Runs on the encoded bytes, preambles included.
    if (faults.damage && !dataOnly)
        wire.frame = FaultInjector::Damage(*faults.damage, std::move(wire.frame));
    return wire;
}

// An injected busy, or an error code without data, answers in place of the
// command, which changes nothing; a code with data follows the command.
CommandResult SimulatedTransmitter::ExecuteWithFaults(const RequestFrame& request, const AppliedFaults& faults)
{
    // Injecting 7 for command 34 leaves the damping as it was and answers 7; injecting 8, a
    // warning of that command, writes the damping and then answers 8.
    CommandResult result;
    if (faults.outcome && faults.outcome->kind == FaultKind::Busy)
    {
        // The command is skipped but the measurement is not: the saturation and limit flags that
        // StatusLocked reads are set by Measure.
        Measure();
        result.responseCode = kBusy;
        result.deviceStatus = StatusLocked();
        coldStart_ = false;
    }
    else if (faults.outcome && faults.outcome->kind == FaultKind::ResponseCode &&
             !CarriesData(request.command, static_cast<std::uint8_t>(faults.outcome->value)))
    {
        // As for busy, the flags are brought up to date before the status is read.
        Measure();
        result.responseCode = static_cast<std::uint8_t>(faults.outcome->value);
        result.deviceStatus = StatusLocked();
        coldStart_ = false;
    }
    else
    {
        result = ExecuteLocked(request.command, request.data);
        // The code is swapped after the run, so the data and the state changes are those of the
        // command's own outcome.
        if (faults.outcome && faults.outcome->kind == FaultKind::ResponseCode)
            result.responseCode = static_cast<std::uint8_t>(faults.outcome->value);
    }
    return result;
}

// Runs a command without framing: no address check, no scripted fault and no entry in the history
// or the exchange count.
CommandResult SimulatedTransmitter::Execute(std::uint8_t command, std::span<const std::uint8_t> data)
{
    std::lock_guard lock(mutex_);
    if (command == 11)
    {
        const auto tag = memory_.View("tag");
        // The tag test of Exchange again, as this path does not pass through it. The leading false
        // tells this result from that of an unknown command, which has true there.
        if (data.size() < tag.size() || !std::equal(tag.begin(), tag.end(), data.begin()))
            return CommandResult{false, 0, 0, {}};
    }
    return ExecuteLocked(command, data);
}

// The common path of all commands that are carried out. The caller holds mutex_.
CommandResult SimulatedTransmitter::ExecuteLocked(std::uint8_t command, std::span<const std::uint8_t> data)
{
    // Brings pressure, percent and current up to date with what was set since the last command,
    // such as a new applied pressure, before a handler reads them.
    Measure();
    CommandResult result = Run(command, data);
    // Measured again because the command may have moved the range, trim, address or fixed current.
    // Only the status gains from it; the reply's data were collected before.
    Measure();
    // Whatever a handler had gathered before it failed is dropped, so an error reply has no data.
    if (!CarriesData(command, result.responseCode))
        result.data.clear();
    result.deviceStatus = StatusLocked();
    // Cleared before the reset below, which sets it again: the reply to command 42 goes out first
    // and the next reply reports the cold start.
    coldStart_ = false;
    // A reset takes effect once its reply is on its way.
    if (command == 42 && result.responseCode == kSuccess)
        Reset();
    return result;
}

// ---- the transmitter ----

void SimulatedTransmitter::Measure()
{
    // Derives everything measured from the applied pressure. With gain 1, offset 0, range 0 to 100
    // and 50 applied, the pressure is 50, the percentage 50 and the current 4 + 0.16 * 50 = 12 mA.
    // Besides the memory it sets saturated_ and primaryOutOfLimits_, so it must run before
    // StatusLocked whenever an input changed.
    const float applied = memory_.Float("applied_pressure");
    const float pv = memory_.Float("sensor_gain") * applied + memory_.Float("sensor_offset");
    memory_.SetFloat("pressureValue", pv);
    const float urv = memory_.Float("upperRange_value");
    const float lrv = memory_.Float("lowerRange_value");
    // Equal range values would divide by zero, so they count as 0 percent. A range with the upper
    // value below the lower one works and simply runs backwards.
    float percent = urv != lrv ? (pv - lrv) / (urv - lrv) * 100.0f : 0.0f;
    // A NaN would slip through both current comparisons further down and end up in loopCurrent.
    if (!std::isfinite(percent))
        percent = 0.0f;
    memory_.SetFloat("percentRange", percent);
    const float usl = memory_.Float("pressureUSL");
    const float lsl = memory_.Float("pressureLSL");
    // Checked only when the limits are set, upper above lower. The negated form makes a NaN
    // pressure count as out of limits.
    primaryOutOfLimits_ = usl > lsl && !(pv >= lsl && pv <= usl);
    saturated_ = false;
    // Holds for a device in multidrop, that is with a polling address other than 0, unless a fixed
    // current applies.
    float current = 4.0f;
    if (fixedCurrent_)
    {
        // A fixed current comes first, ahead of both the multidrop value and the measurement, and
        // does not count as saturated.
        current = *fixedCurrent_;
    }
    else if (memory_.UInt("polling_address") == 0)
    {
        current = 4.0f + 0.16f * percent;
        // 110 percent asks for 21.6 mA, so the output stops at 20.5 and is marked saturated; -1
        // percent gives 3.84 mA, which the output can still deliver.
        if (current < kCurrentMin || current > kCurrentMax)
        {
            current = std::clamp(current, kCurrentMin, kCurrentMax);
            saturated_ = true;
        }
    }
    memory_.SetFloat("loopCurrent", current);
}

// Only gathers the flags; it neither measures nor clears the cold start, so callers run Measure
// first and reset coldStart_ themselves.
std::uint8_t SimulatedTransmitter::StatusLocked() const
{
    std::uint8_t status = 0;
    if (configurationChanged_)
        status |= kStatusConfigurationChanged;
    if (coldStart_)
        status |= kStatusColdStart;
    // One condition is enough; further ones set the same bit again.
    for (const char* name : kStatusConditions)
        if (memory_.UInt(name) != 0)
            status |= kStatusMoreStatusAvailable;
    if (fixedCurrent_)
        status |= kStatusLoopCurrentFixed;
    if (saturated_)
        status |= kStatusLoopCurrentSaturated;
    if (primaryOutOfLimits_)
        status |= kStatusPrimaryOutOfLimits;
    return status;
}

void SimulatedTransmitter::Reset()
{
    // The memory, and with it the configuration, survives a reset, as does the
    // configuration-changed flag.
    fixedCurrent_.reset();
    coldStart_ = true;
    // Last, so that loopCurrent follows the pressure again now that the fixed current is gone.
    Measure();
}

// The reply data of commands 0 and 11; the master reads them by position, so the order here must
// stay.
std::vector<std::uint8_t> SimulatedTransmitter::IdentityData() const
{
    std::vector<std::uint8_t> out = {254};
    const auto more = Fields({"manufacturer_id", "device_type", "request_preambles", "universal_revision",
                              "transmitter_revision", "software_revision"});
    out.insert(out.end(), more.begin(), more.end());
    // Two values share a byte: five bits of hardware revision above three of signaling code.
    // Revision 2 with code 1 gives 17.
    out.push_back(static_cast<std::uint8_t>(((memory_.UInt("hardware_revision") & 0x1F) << 3) |
                                            (memory_.UInt("physical_signaling_code") & 0x07)));
    const auto tail = Fields({"device_flags", "device_id"});
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// Joins the stored bytes of the named values in the given order. A name may come more than once,
// as electronic_temp_units does for command 3.
std::vector<std::uint8_t> SimulatedTransmitter::Fields(std::initializer_list<const char*> names) const
{
    std::vector<std::uint8_t> out;
    for (const char* name : names)
    {
        const auto bytes = memory_.View(name);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

// A value that is named twice counts twice, which matches what Fields sends.
std::size_t SimulatedTransmitter::WidthOf(std::initializer_list<const char*> names) const
{
    std::size_t width = 0;
    for (const char* name : names)
        width += memory_.WidthOf(name);
    return width;
}

// The counterpart of Fields: cuts the request into the values' widths, in order. Bytes beyond the
// last value are ignored.
bool SimulatedTransmitter::StoreFields(std::span<const std::uint8_t> data, std::initializer_list<const char*> names)
{
    // The whole length is tested before the first write, so a short request changes nothing.
    if (data.size() < WidthOf(names))
        return false;
    std::size_t offset = 0;
    for (const char* name : names)
    {
        const std::size_t width = memory_.WidthOf(name);
        memory_.SetBytes(name, data.subspan(offset, width));
        offset += width;
    }
    return true;
}

bool SimulatedTransmitter::ConvertPressures(std::uint8_t fromUnit, std::uint8_t toUnit)
{
    const auto from = KiloPascalPerUnit(fromUnit);
    const auto to = KiloPascalPerUnit(toUnit);
    // Both units are looked up before anything is changed, so a refusal leaves the memory as it
    // was.
    if (!from || !to)
        return false;
    const double factor = *from / *to;
    // Pressure, limits, range and trim points have to move together, or the percentage and the
    // limit checks would mix units. The gain is a ratio and stays. The product is made in double
    // and rounded to float once.
    for (const char* name : kPressureValues)
        memory_.SetFloat(name, static_cast<float>(memory_.Float(name) * factor));
    // The raw lower point is also a pressure but lives outside the memory, so the loop misses it.
    // While it is NaN it stays NaN.
    lowerTrimRaw_ = static_cast<float>(lowerTrimRaw_ * factor);
    return true;
}

// ---- the commands ----

// One command as its handler sees it: the request's data, the state its
// checks read (taken before it runs), the table entry's fields and the
// reply being built.
struct SimulatedTransmitter::Command
{
    // Lets one handler serve a pair of commands, such as 36 and 37, or 45 and 46.
    std::uint8_t number;
    // A view of the caller's bytes, valid only while the command runs.
    std::span<const std::uint8_t> data;
    std::initializer_list<const char*> fields;
    bool writeProtected;
    bool multidrop;
    // Both limits are in the device's pressure unit, so request values must be converted before
    // they are compared.
    float usl;
    float lsl;
    bool limitsSet; // the sensor limits are set (upper above lower)
    // Also in the device's unit; 0 turns the span checks into no restriction.
    float minSpan;
    CommandResult result;

    // Sets the code and returns, so a handler should fail before it writes to the memory. Data
    // already gathered are dropped by ExecuteLocked.
    CommandResult Fail(std::uint8_t code)
    {
        result.responseCode = code;
        return result;
    }
    // The float of the request at `offset` (the caller checked the length).
    float FloatAt(std::size_t offset) const { return *ReadFloat(data, offset); }
    // 9 for a pressure above the upper sensor limit, 10 below the lower one
    // (when the limits are set), else success.
    std::uint8_t OutsideLimits(float pressure) const
    {
        // A pressure equal to a limit is still inside.
        if (limitsSet && pressure > usl)
            return 9;
        if (limitsSet && pressure < lsl)
            return 10;
        return kSuccess;
    }
    // The request's first `count` bytes sent back.
    CommandResult Echo(std::size_t count)
    {
        // The caller guarantees `count` bytes through the minimum in the command table. A longer
        // request is not echoed in full.
        result.data.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(count));
        return result;
    }
};

// Every command the transmitter knows, by number: the data bytes it takes at
// least, whether it is a write (refused under write protection; the protect
// code's commands check the code instead), its handler and the values it
// reads or writes as they are, in order. Any other command gets 64.
const SimulatedTransmitter::CommandHandler SimulatedTransmitter::kCommandHandlers[] = {
    {0, 0, Access::Read, &SimulatedTransmitter::ReadIdentity, {}},
    {1, 0, Access::Read, &SimulatedTransmitter::ReadFields, {"pressureUnits", "pressureValue"}},
    {2, 0, Access::Read, &SimulatedTransmitter::ReadFields, {"loopCurrent", "percentRange"}},
    {3, 0, Access::Read, &SimulatedTransmitter::ReadFields,
     {"loopCurrent", "pressureUnits", "pressureValue", "electronic_temp_units", "temp_glowicy_value",
      "electronic_temp_units", "electronic_temp_value", "electronic_temp_units", "temp_adc_value"}},
    {6, 1, Access::Write, &SimulatedTransmitter::WritePollingAddress, {"polling_address"}},
    {11, 0, Access::Read, &SimulatedTransmitter::ReadIdentity, {}},
    {12, 0, Access::Read, &SimulatedTransmitter::ReadFields, {"message"}},
    {13, 0, Access::Read, &SimulatedTransmitter::ReadFields, {"tag", "descriptor", "date"}},
    {14, 0, Access::Read, &SimulatedTransmitter::ReadFields,
     {"pressureSerialNumber", "pressureUnits", "pressureUSL", "pressureLSL", "pressureMinimumSpan"}},
    {15, 0, Access::Read, &SimulatedTransmitter::ReadFields,
     {"loop_alarm_code", "transfer_function", "pressureUnits", "upperRange_value", "lowerRange_value",
      "pressureDampingValue", "write_protect", "private_label_distributor"}},
    {16, 0, Access::Read, &SimulatedTransmitter::ReadFields, {"final_assembly_number"}},
    {17, 0, Access::Write, &SimulatedTransmitter::WriteFields, {"message"}},
    {18, 21, Access::Write, &SimulatedTransmitter::WriteTagDescriptorDate, {"tag", "descriptor", "date"}},
    {19, 0, Access::Write, &SimulatedTransmitter::WriteFields, {"final_assembly_number"}},
    {34, 4, Access::Write, &SimulatedTransmitter::WriteDamping, {"pressureDampingValue"}},
    {35, 9, Access::Write, &SimulatedTransmitter::WriteRange, {}},
    {36, 0, Access::Write, &SimulatedTransmitter::SetRangeFromPressure, {}},
    {37, 0, Access::Write, &SimulatedTransmitter::SetRangeFromPressure, {}},
    {38, 0, Access::Write, &SimulatedTransmitter::ResetConfigurationChanged, {}},
    {40, 4, Access::Write, &SimulatedTransmitter::FixCurrent, {}},
    {42, 0, Access::Read, &SimulatedTransmitter::AcceptReset, {}},
    {43, 0, Access::Write, &SimulatedTransmitter::ZeroTrim, {}},
    {44, 1, Access::Write, &SimulatedTransmitter::WritePressureUnit, {"pressureUnits"}},
    {45, 4, Access::Write, &SimulatedTransmitter::TrimDac, {}},
    {46, 4, Access::Write, &SimulatedTransmitter::TrimDac, {}},
    {47, 1, Access::Write, &SimulatedTransmitter::WriteTransferFunction, {"transfer_function"}},
    {48, 0, Access::Read, &SimulatedTransmitter::ReadAdditionalStatus, {}},
    {49, 0, Access::Write, &SimulatedTransmitter::WriteFields, {"pressureSerialNumber"}},
    {59, 1, Access::Write, &SimulatedTransmitter::WritePreambles, {"response_preambles"}},
    {128, 0, Access::Read, &SimulatedTransmitter::ReadFields,
     {"process_connection_type", "process_connection_material", "o_ring_material", "sensor_filling_fluid",
      "nominal_measuring_range", "static_pressure", "diaphragm_seal_size", "flange_type", "seal_diaphragm_material",
      "seal_contact_face_material", "seal_filling_fluid", "nominal_pressure", "length_capillary_H",
      "length_capillary_L", "configuration_of_seal", "128_empty_byte"}},
    {129, 0, Access::Read, &SimulatedTransmitter::ReadFields,
     {"pressureUnits", "sensor_lower_trim_point", "sensor_upper_trim_point", "current_units",
      "current_lower_trim_point", "current_upper_trim_point"}},
    {130, 6, Access::Write, &SimulatedTransmitter::TrimSensor, {}},
    {131, 6, Access::Write, &SimulatedTransmitter::TrimSensor, {}},
    {135, 25, Access::Write, &SimulatedTransmitter::WriteLinearisation, {}},
    {136, 1, Access::Read, &SimulatedTransmitter::ReadLinearisation, {}},
    {138, 1, Access::Write, &SimulatedTransmitter::ResetTrim, {"kind_of_trim"}},
    {141, 4, Access::Write, &SimulatedTransmitter::WriteSettingsBits, {"141_byte0", "141_byte1", "filtracja"}},
    {142, 0, Access::Read, &SimulatedTransmitter::ReadSettingsBits, {"141_byte0", "141_byte1", "filtracja"}},
    {231, 0, Access::Read, &SimulatedTransmitter::ReadFields, {"product_code"}},
    {233, 0, Access::Read, &SimulatedTransmitter::ReadFields, {"separator_code"}},
    {235, 0, Access::Read, &SimulatedTransmitter::ReadFields, {"manifold_code"}},
    {237, 0, Access::Read, &SimulatedTransmitter::ReadFields,
     {"eep_max_work_press_uc", "eep_max_work_press", "eep_max_temp_unit_code", "eep_max_temp_value",
      "eep_min_temp_unit_code", "eep_min_temp_value"}},
    {240, 0, Access::Write, &SimulatedTransmitter::WriteFields, {"long_tag"}},
    {241, 0, Access::Read, &SimulatedTransmitter::ReadFields, {"long_tag"}},
    {242, 0, Access::Write, &SimulatedTransmitter::WriteFields, {"startpoint_rad"}},
    {243, 0, Access::Read, &SimulatedTransmitter::ReadFields, {"startpoint_rad"}},
    {246, 8, Access::Code, &SimulatedTransmitter::WriteCustomerCode, {"customer_code"}},
    {247, 5, Access::Code, &SimulatedTransmitter::WriteProtection, {}},
};

CommandResult SimulatedTransmitter::Run(std::uint8_t number, std::span<const std::uint8_t> data)
{
    // The search comes first, so an unknown number gets 64 whatever its length and whether or not
    // the device is write-protected.
    const auto handler = std::find_if(std::begin(kCommandHandlers), std::end(kCommandHandlers),
                                      [number](const CommandHandler& entry) { return entry.number == number; });
    if (handler == std::end(kCommandHandlers))
        return CommandResult{true, kNotImplemented, 0, {}};
    const float usl = memory_.Float("pressureUSL");
    const float lsl = memory_.Float("pressureLSL");
    // Snapshot for the handler's checks. A handler that changes the memory does not see the change
    // in these fields.
    Command command{number,
                    data,
                    handler->fields,
                    memory_.UInt("write_protect") != 0,
                    memory_.UInt("polling_address") != 0,
                    usl,
                    lsl,
                    usl > lsl,
                    memory_.Float("pressureMinimumSpan"),
                    {}};
    // What every command checks first: the data bytes it takes (a write at
    // least its values' width), then, for a write, the write protection.
    const std::size_t needed =
        std::max(handler->minimumBytes, handler->access == Access::Write ? WidthOf(handler->fields) : 0);
    // Handlers index the data without further checks and rely on this. Command 17 has a minimum of
    // 0 in the table, yet needs the full width of its message.
    if (data.size() < needed)
        return command.Fail(kTooFewDataBytes);
    // The length is judged before the protection, so a short write to a protected device gets 5,
    // not 7. Entries with Access::Code pass, or command 247 could not lift the protection it sets.
    if (handler->access == Access::Write && command.writeProtected)
        return command.Fail(kWriteProtected);
    return (this->*handler->run)(command);
}

// Also the last step of some writes, which then answer with the values as stored.
CommandResult SimulatedTransmitter::ReadFields(Command& command)
{
    command.result.data = Fields(command.fields);
    return command.result;
}

// A plain write: the request's values are stored and echoed.
CommandResult SimulatedTransmitter::WriteFields(Command& command)
{
    // Cannot come up short: Run has checked the width for every write in the table.
    StoreFields(command.data, command.fields);
    configurationChanged_ = true;
    // Read back from the memory, so surplus request bytes do not return to the master.
    command.result.data = Fields(command.fields);
    return command.result;
}

CommandResult SimulatedTransmitter::ReadIdentity(Command& command)
{
    // For command 11 the tag has been matched by Exchange or Execute before this runs.
    command.result.data = IdentityData();
    return command.result;
}

CommandResult SimulatedTransmitter::WritePollingAddress(Command& command)
{
    const auto data = command.data;
    if (data[0] > 15)
        return command.Fail(kInvalidSelection);
    // In force at once for the next short frame. The reply to this one still carries the old
    // address, because it was copied from the request.
    memory_.SetUInt("polling_address", data[0]);
    // A device in multidrop holds its loop at 4 mA; fixed current ends.
    if (data[0] != 0)
        fixedCurrent_.reset();
    configurationChanged_ = true;
    return ReadFields(command);
}

CommandResult SimulatedTransmitter::WriteTagDescriptorDate(Command& command)
{
    const auto data = command.data;
    // The date follows the 18 bytes of tag and descriptor. It is checked before anything is
    // stored, so a bad date leaves the tag and the descriptor unchanged too.
    const std::uint8_t day = data[18], month = data[19], year = data[20];
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1)
        return command.Fail(9); // invalid date code
    return WriteFields(command);
}

CommandResult SimulatedTransmitter::WriteDamping(Command& command)
{
    const float damping = command.FloatAt(0);
    if (damping < 0.0f)
        return command.Fail(kTooSmall);
    // The negated form also refuses a NaN, which a plain "greater than" would let through.
    if (!(damping <= kDampingMax))
        return command.Fail(kTooLarge);
    // Stores the value as requested first; the step below may replace it and the data already
    // prepared.
    CommandResult result = WriteFields(command);
    // A device with a coarser damping takes the nearest value it can hold,
    // echoes that one and says so with a warning.
    if (dampingStep_ > 0.0f)
    {
        // With a step of 0.5, a request of 1.3 is 2.6 steps, rounds to 3 and becomes 1.5. A step
        // of 0 skips this and keeps the value exactly.
        const float nearest = std::round(damping / dampingStep_) * dampingStep_;
        if (nearest != damping)
        {
            memory_.SetFloat("pressureDampingValue", nearest);
            // Collected again, since the first result holds the value before rounding. Code 8 is a
            // warning for command 34, so these data are sent.
            result.data = Fields(command.fields);
            result.responseCode = kSetToNearest;
        }
    }
    return result;
}

// The range values the request gives, in its unit, checked against the
// sensor limits and the minimum span.
CommandResult SimulatedTransmitter::WriteRange(Command& command)
{
    // The request holds the unit in byte 0, the upper value in bytes 1 to 4 and the lower one in
    // bytes 5 to 8.
    const auto data = command.data;
    const auto requestUnit = KiloPascalPerUnit(data[0]);
    const auto deviceUnit = KiloPascalPerUnit(static_cast<std::uint8_t>(memory_.UInt("pressureUnits")));
    if (!requestUnit || !deviceUnit)
        return command.Fail(kInvalidSelection);
    // Both values are brought into the device's unit, in which the limits and the stored range are
    // kept: 2.5 in code 7 is 250 for a device set to code 12. The device's own unit does not
    // change.
    const double factor = *requestUnit / *deviceUnit;
    const float urv = static_cast<float>(command.FloatAt(1) * factor);
    const float lrv = static_cast<float>(command.FloatAt(5) * factor);
    // A NaN would pass each comparison that follows, and the conversion itself can overflow to
    // infinity.
    if (!std::isfinite(urv) || !std::isfinite(lrv))
        return command.Fail(kInvalidSelection);
    if (command.limitsSet)
    {
        const float usl = command.usl;
        const float lsl = command.lsl;
        const bool lrvOut = lrv > usl || lrv < lsl;
        const bool urvOut = urv > usl || urv < lsl;
        // Tested first, as the checks after it name only one of the two values: 9 and 10 for the
        // lower one, 11 and 12 for the upper one.
        if (lrvOut && urvOut)
            return command.Fail(13);
        if (lrv > usl)
            return command.Fail(9);
        if (lrv < lsl)
            return command.Fail(10);
        if (urv > usl)
            return command.Fail(11);
        if (urv < lsl)
            return command.Fail(12);
    }
    // The distance is taken without its sign, so a reversed range is accepted if it is wide
    // enough.
    if (std::fabs(urv - lrv) < command.minSpan)
        return command.Fail(14);
    memory_.SetFloat("upperRange_value", urv);
    memory_.SetFloat("lowerRange_value", lrv);
    configurationChanged_ = true;
    // Sent back as received, in the request's unit, not as the converted values that were stored.
    return command.Echo(9);
}

// Command 36 sets the upper range value to the pressure applied; command 37
// the lower one.
CommandResult SimulatedTransmitter::SetRangeFromPressure(Command& command)
{
    // Fresh, because ExecuteLocked has just measured. It includes gain and offset, unlike
    // applied_pressure.
    const float pv = memory_.Float("pressureValue");
    if (const std::uint8_t code = command.OutsideLimits(pv); code != kSuccess)
        return command.Fail(code);
    float urv = memory_.Float("upperRange_value");
    const float lrv = memory_.Float("lowerRange_value");
    if (command.number == 36)
    {
        // Only command 36 needs this check here, because it moves one end of the range; command 37
        // moves both.
        if (std::fabs(pv - lrv) < command.minSpan)
            return command.Fail(14);
        memory_.SetFloat("upperRange_value", pv);
    }
    else
    {
        // The span stays: the upper range value moves with the lower one,
        // up to the sensor limit (warning 14 when it had to stop there).
        urv += pv - lrv;
        // With range 0 to 100, 20 applied and an upper limit of 110, the new upper value would be
        // 120. It stops at 110 and the span shrinks from 100 to 90.
        if (command.limitsSet && urv > command.usl)
        {
            urv = command.usl;
            command.result.responseCode = 14;
        }
        // Both are written only now: the shift above needs the old lower value.
        memory_.SetFloat("lowerRange_value", pv);
        memory_.SetFloat("upperRange_value", urv);
    }
    configurationChanged_ = true;
    return command.result;
}

CommandResult SimulatedTransmitter::ResetConfigurationChanged(Command& command)
{
    // The status is taken after the handler, so the reply to this very command already shows the
    // bit cleared.
    configurationChanged_ = false;
    return command.result;
}

// A current of 0 ends fixed current mode; any other is fixed within the
// output's limits.
CommandResult SimulatedTransmitter::FixCurrent(Command& command)
{
    if (command.multidrop)
        return command.Fail(11); // in multidrop mode
    const float current = command.FloatAt(0);
    // Compared exactly: 0 is the request to leave the mode, and any other value below 3.8 is
    // refused as too small.
    if (current == 0.0f)
    {
        fixedCurrent_.reset();
    }
    else
    {
        if (current < kCurrentMin)
            return command.Fail(kTooSmall);
        // Negated so that a NaN, which passes the check before it, is refused here.
        if (!(current <= kCurrentMax))
            return command.Fail(kTooLarge);
        // The measurement after the command puts it into loopCurrent, and the same reply already
        // reports the fixed current.
        fixedCurrent_ = current;
    }
    return command.Echo(4);
}

// The reset follows the reply (ExecuteLocked).
CommandResult SimulatedTransmitter::AcceptReset(Command& command)
{
    return command.result;
}

CommandResult SimulatedTransmitter::ZeroTrim(Command& command)
{
    const float pv = memory_.Float("pressureValue");
    if (const std::uint8_t code = command.OutsideLimits(pv); code != kSuccess)
        return command.Fail(code);
    // Takes the present reading out of the offset, so the next measurement gives 0 for the same
    // pressure. With offset 0.5 and a reading of 0.3, the offset becomes 0.2.
    memory_.SetFloat("sensor_offset", memory_.Float("sensor_offset") - pv);
    configurationChanged_ = true;
    return command.result;
}

CommandResult SimulatedTransmitter::WritePressureUnit(Command& command)
{
    // Conversion comes before the write: it needs the old unit code, which WriteFields replaces.
    // An unknown code on either side changes nothing.
    if (!ConvertPressures(static_cast<std::uint8_t>(memory_.UInt("pressureUnits")), command.data[0]))
        return command.Fail(kInvalidSelection);
    return WriteFields(command);
}

// Command 45 trims the output at 4 mA, command 46 at 20 mA: the current must
// be fixed at that point, the meter reading near it.
CommandResult SimulatedTransmitter::TrimDac(Command& command)
{
    if (command.multidrop)
        return command.Fail(11);
    const bool lower = command.number == 45;
    const float point = lower ? 4.0f : 20.0f;
    // A small tolerance, as the fixed current is a float that came over the wire. Without fixed
    // current the reading would follow the pressure and prove nothing.
    if (!fixedCurrent_ || std::fabs(*fixedCurrent_ - point) > 0.001f)
        return command.Fail(9); // not in the proper current mode
    const float reading = command.FloatAt(0);
    // The reading may be 3 to 5 mA for command 45 and 19 to 21 mA for command 46, ends included.
    if (reading < point - kDacTrimWindow)
        return command.Fail(kTooSmall);
    // The negated comparison refuses a NaN reading too.
    if (!(reading <= point + kDacTrimWindow))
        return command.Fail(kTooLarge);
    memory_.SetFloat(lower ? "current_lower_trim_point" : "current_upper_trim_point", reading);
    configurationChanged_ = true;
    return command.Echo(4);
}

CommandResult SimulatedTransmitter::WriteTransferFunction(Command& command)
{
    const auto data = command.data;
    // Checked before WriteFields, which would store any byte.
    if (data[0] != 0 && data[0] != 1 && data[0] != 4 && data[0] != 5)
        return command.Fail(kInvalidSelection);
    return WriteFields(command);
}

CommandResult SimulatedTransmitter::ReadAdditionalStatus(Command& command)
{
    // One byte for each name, in list order. The repeated empty_byte entries hold places open, so
    // that every later status keeps its position among the 25 bytes.
    for (const char* name : kAdditionalStatus)
        command.result.data.push_back(static_cast<std::uint8_t>(memory_.UInt(name)));
    return command.result;
}

CommandResult SimulatedTransmitter::WritePreambles(Command& command)
{
    const auto data = command.data;
    // Accepts 5 to 20. The lower end matches the floor that Exchange applies to its replies.
    if (data[0] < 5)
        return command.Fail(kTooSmall);
    if (data[0] > 20)
        return command.Fail(kTooLarge);
    return WriteFields(command);
}

// Command 131 trims the sensor at its lower point, command 130 at its upper
// one: the value the pressure applied is to read, in the request's unit.
CommandResult SimulatedTransmitter::TrimSensor(Command& command)
{
    // The request holds the channel in byte 0, the unit in byte 1 and the wanted reading in bytes
    // 2 to 5.
    const auto data = command.data;
    if (data[0] > 1)
        return command.Fail(kInvalidSelection);
    const auto requestUnit = KiloPascalPerUnit(data[1]);
    const auto deviceUnit = KiloPascalPerUnit(static_cast<std::uint8_t>(memory_.UInt("pressureUnits")));
    if (!requestUnit || !deviceUnit)
        return command.Fail(12); // invalid unit code
    // From here on the value is in the device's unit, like the limits and the measured pressure it
    // is compared with.
    const float value = static_cast<float>(command.FloatAt(2) * (*requestUnit / *deviceUnit));
    // Refuses plus infinity and, through the negation, a NaN; the next check takes minus infinity.
    // Without them a trim could make the offset or the gain unusable.
    if (!(value <= std::numeric_limits<float>::max()))
        return command.Fail(kTooLarge);
    if (!(value >= -std::numeric_limits<float>::max()))
        return command.Fail(kTooSmall);
    if (command.limitsSet && value > command.usl)
        return command.Fail(kTooLarge);
    if (command.limitsSet && value < command.lsl)
        return command.Fail(kTooSmall);
    // With limits of 0 and 100 the correction may be at most 10: a reading of 48 cannot be trimmed
    // to 60. The check needs the sensor range, so it is left out when no limits are set.
    if (command.limitsSet &&
        std::fabs(value - memory_.Float("pressureValue")) > kTrimCorrectionShare * (command.usl - command.lsl))
        return command.Fail(command.number == 130 ? 11 : 13); // excess correction
    // The lower trim cannot fail; the upper one can, and then nothing has been stored.
    if (command.number == 131)
        TrimSensorLowerPoint(value);
    else if (!TrimSensorUpperPoint(value, command.minSpan))
        return command.Fail(14);
    memory_.SetUInt("channel_number", data[0]);
    configurationChanged_ = true;
    return command.Echo(6);
}

// The lower point: the offset moves, the gain stays.
void SimulatedTransmitter::TrimSensorLowerPoint(float value)
{
    // Solves gain * raw + offset = value for the offset. With gain 1, 10.2 applied and 10 wanted,
    // the offset becomes -0.2.
    const float raw = memory_.Float("applied_pressure");
    memory_.SetFloat("sensor_offset", value - memory_.Float("sensor_gain") * raw);
    // The untrimmed pressure is remembered because a later upper trim needs it to work out the
    // gain.
    lowerTrimRaw_ = raw;
    memory_.SetFloat("sensor_lower_trim_point", value);
}

// The upper point: the gain turns about the lower point, if there is one.
// False when the pressure applied is too close to the lower point's.
bool SimulatedTransmitter::TrimSensorUpperPoint(float value, float minSpan)
{
    const float raw = memory_.Float("applied_pressure");
    if (std::isfinite(lowerTrimRaw_))
    {
        // Distance between the two applied pressures, before gain and offset.
        const float rawSpan = raw - lowerTrimRaw_;
        // Zero is tested by itself, because a minimum span of 0 would let it through to the
        // division.
        if (rawSpan == 0.0f || std::fabs(rawSpan) < minSpan)
            return false;
        const float lowerValue = memory_.Float("sensor_lower_trim_point");
        // A line through two points. With 10 reading 10 at the lower point, and 60 applied that
        // should read 65, the gain is 55 / 50 = 1.1 and the offset 10 - 11 = -1; both points then
        // come out exactly.
        const float gain = (value - lowerValue) / rawSpan;
        memory_.SetFloat("sensor_gain", gain);
        memory_.SetFloat("sensor_offset", lowerValue - gain * lowerTrimRaw_);
    }
    else
    {
        // With a single known point the slope cannot be found, so only the offset moves, as in a
        // lower trim.
        memory_.SetFloat("sensor_offset", value - memory_.Float("sensor_gain") * raw);
    }
    memory_.SetFloat("sensor_upper_trim_point", value);
    return true;
}

// Three points of the linearisation table: group g holds points 3g to 3g+2.
CommandResult SimulatedTransmitter::WriteLinearisation(Command& command)
{
    const auto data = command.data;
    // The group follows the 24 bytes of points, so it is the last byte needed, covered by the
    // minimum of 25.
    const int group = data[24];
    // Groups 0 to 6 cover points 0 to 20.
    if (group > 6)
        return command.Fail(kInvalidSelection);
    for (int i = 0; i < 3; ++i)
    {
        // Group 2, for example, holds points 6, 7 and 8.
        const int point = 3 * group + i;
        // Each point takes eight bytes, x in the first four and y in the last four. They are
        // copied as they arrive, so no float conversion can alter them.
        memory_.SetBytes(PointName('x', point), data.subspan(8 * i, 4));
        memory_.SetBytes(PointName('y', point), data.subspan(8 * i + 4, 4));
    }
    configurationChanged_ = true;
    return command.Echo(25);
}

CommandResult SimulatedTransmitter::ReadLinearisation(Command& command)
{
    // Here the group is the first byte, not the last as in the write.
    const int group = command.data[0];
    if (group > 6)
        return command.Fail(kInvalidSelection);
    for (int i = 0; i < 3; ++i)
    {
        const int point = 3 * group + i;
        const auto x = memory_.View(PointName('x', point));
        const auto y = memory_.View(PointName('y', point));
        // Same layout as in the write, x before y, 24 bytes in all; the group is not sent back.
        command.result.data.insert(command.result.data.end(), x.begin(), x.end());
        command.result.data.insert(command.result.data.end(), y.begin(), y.end());
    }
    return command.result;
}

// 0: the sensor trim, 1: the DAC trim, 2: both, back to the factory's.
CommandResult SimulatedTransmitter::ResetTrim(Command& command)
{
    const std::uint8_t kind = command.data[0];
    if (kind > 2)
        return command.Fail(kInvalidSelection);
    // Kind 2 enters this block and the next one.
    if (kind == 0 || kind == 2)
    {
        memory_.SetFloat("sensor_gain", 1.0f);
        memory_.SetFloat("sensor_offset", 0.0f);
        memory_.SetFloat("sensor_lower_trim_point", 0.0f);
        memory_.SetFloat("sensor_upper_trim_point", 0.0f);
        // Back to "no lower trim", so the next upper trim moves only the offset instead of using a
        // point from before the reset.
        lowerTrimRaw_ = std::numeric_limits<float>::quiet_NaN();
    }
    if (kind == 1 || kind == 2)
    {
        memory_.SetFloat("current_lower_trim_point", 0.0f);
        memory_.SetFloat("current_upper_trim_point", 0.0f);
    }
    // Records the kind itself as the last trim reset and sets the configuration-changed flag.
    return WriteFields(command);
}

// Three bytes as they are and a fourth of eight one-bit values.
CommandResult SimulatedTransmitter::WriteSettingsBits(Command& command)
{
    const auto data = command.data;
    // Takes the first three bytes; the fourth is not in the field list and is split up below.
    StoreFields(data, command.fields);
    // The table starts with bit 7, so entry i is bit 7 - i: 0x81 sets current_range_mode and
    // ADC7794_dyn and clears the six others.
    for (int bit = 0; bit < 8; ++bit)
        memory_.SetUInt(kBitsOf141[bit], (data[3] >> (7 - bit)) & 1u);
    configurationChanged_ = true;
    return command.Echo(4);
}

CommandResult SimulatedTransmitter::ReadSettingsBits(Command& command)
{
    command.result.data = Fields(command.fields);
    std::uint8_t bits = 0;
    // The inverse of the write. The mask keeps a stored value above 1 from spilling into its
    // neighbours' bits.
    for (int bit = 0; bit < 8; ++bit)
        bits = static_cast<std::uint8_t>(bits | ((memory_.UInt(kBitsOf141[bit]) & 1u) << (7 - bit)));
    command.result.data.push_back(bits);
    return command.result;
}

// The protect code changes only for a caller who knows the code in force,
// which is never sent back.
CommandResult SimulatedTransmitter::WriteCustomerCode(Command& command)
{
    const auto data = command.data;
    // Bytes 0 to 3 hold the code in force and bytes 4 to 7 the new one. The table's minimum of 8
    // makes both reads certain to have a value.
    if (*ReadUInt32(data, 0) != memory_.UInt("customer_code"))
        return command.Fail(kAccessRestricted);
    memory_.SetUInt("customer_code", *ReadUInt32(data, 4));
    configurationChanged_ = true;
    command.result.data = Fields(command.fields);
    AppendUInt32(command.result.data, 0);
    return command.result;
}

CommandResult SimulatedTransmitter::WriteProtection(Command& command)
{
    const auto data = command.data;
    // The code is compared before the switch byte is looked at, so a wrong code gets 16 whatever
    // follows it.
    if (*ReadUInt32(data, 0) != memory_.UInt("customer_code"))
        return command.Fail(kAccessRestricted);
    if (data[4] > 1)
        return command.Fail(kInvalidSelection);
    // Applies from the next command on, since Run reads it afresh each time; 1 protects and 0
    // lifts the protection.
    memory_.SetUInt("write_protect", data[4]);
    configurationChanged_ = true;
    return command.Echo(5);
}

// ---- scripting and accessors ----

bool SimulatedTransmitter::InjectFault(const InjectedFault& plan)
{
    std::lock_guard lock(mutex_);
    // Under the same lock as Exchange, so a plan is added between exchanges and not in the middle
    // of one.
    return faults_.Add(plan);
}

void SimulatedTransmitter::ClearFaults()
{
    std::lock_guard lock(mutex_);
    faults_.Clear();
}

std::size_t SimulatedTransmitter::PendingFaults() const
{
    std::lock_guard lock(mutex_);
    return faults_.Pending();
}

std::vector<std::string> SimulatedTransmitter::ValueNames() const
{
    std::lock_guard lock(mutex_);
    return memory_.Names();
}

std::optional<std::vector<std::uint8_t>> SimulatedTransmitter::GetBytes(std::string_view name) const
{
    std::lock_guard lock(mutex_);
    return memory_.GetBytes(name);
}

bool SimulatedTransmitter::SetBytes(std::string_view name, std::span<const std::uint8_t> bytes)
{
    std::lock_guard lock(mutex_);
    // Writes straight to the memory: no write protection, no range check of the commands and no
    // configuration-changed flag.
    return memory_.SetBytes(name, bytes);
}

std::optional<double> SimulatedTransmitter::GetNumber(std::string_view name) const
{
    std::lock_guard lock(mutex_);
    return memory_.GetNumber(name);
}

// Measured values do not follow at once: after a new applied_pressure, pressureValue and
// loopCurrent stay as they were until the next command or reset measures again.
bool SimulatedTransmitter::SetNumber(std::string_view name, double value)
{
    std::lock_guard lock(mutex_);
    return memory_.SetNumber(name, value);
}

std::optional<std::string> SimulatedTransmitter::GetText(std::string_view name) const
{
    std::lock_guard lock(mutex_);
    return memory_.GetText(name);
}

bool SimulatedTransmitter::SetText(std::string_view name, std::string_view text)
{
    std::lock_guard lock(mutex_);
    return memory_.SetText(name, text);
}

FrameAddress SimulatedTransmitter::LongAddress() const
{
    std::lock_guard lock(mutex_);
    return LongAddressLocked();
}

// Built anew from the memory on each call, so a changed id or device type counts from the next
// request on.
FrameAddress SimulatedTransmitter::LongAddressLocked() const
{
    return FrameAddress::Long(static_cast<std::uint8_t>(memory_.UInt("manufacturer_id")),
                              static_cast<std::uint8_t>(memory_.UInt("device_type")), memory_.UInt("device_id"));
}

std::uint8_t SimulatedTransmitter::PollingAddress() const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::uint8_t>(memory_.UInt("polling_address"));
}

std::string SimulatedTransmitter::Tag() const
{
    std::lock_guard lock(mutex_);
    // Empty text when the memory gives no tag.
    return memory_.GetText("tag").value_or("");
}

// Sets the protection directly, without the customer code that command 247 asks for.
void SimulatedTransmitter::SetWriteProtected(bool on)
{
    std::lock_guard lock(mutex_);
    memory_.SetUInt("write_protect", on ? 1 : 0);
}

// Affects later damping writes only; the value already stored is not rounded again. A step of 0 or
// below turns the rounding off.
void SimulatedTransmitter::SetDampingStep(float step)
{
    std::lock_guard lock(mutex_);
    dampingStep_ = step;
}

bool SimulatedTransmitter::IsWriteProtected() const
{
    std::lock_guard lock(mutex_);
    return memory_.UInt("write_protect") != 0;
}

std::optional<float> SimulatedTransmitter::FixedCurrent() const
{
    std::lock_guard lock(mutex_);
    return fixedCurrent_;
}

// The flags as of the last measurement. Looking at them here does not use up the cold-start bit,
// which stays for the next reply.
std::uint8_t SimulatedTransmitter::DeviceStatus() const
{
    std::lock_guard lock(mutex_);
    return StatusLocked();
}

// The same reset as command 42, but at once and without a reply.
void SimulatedTransmitter::PowerCycle()
{
    std::lock_guard lock(mutex_);
    Reset();
}

std::size_t SimulatedTransmitter::ExchangeCount() const
{
    std::lock_guard lock(mutex_);
    return exchanges_;
}

std::vector<RequestFrame> SimulatedTransmitter::ReceivedRequests() const
{
    std::lock_guard lock(mutex_);
    // A copy made under the lock, oldest request first, so the caller can keep it while exchanges
    // go on.
    return {received_.begin(), received_.end()};
}

// Empties the request history and the counter; scripted faults and the device's state stay as they
// are.
void SimulatedTransmitter::ClearHistory()
{
    std::lock_guard lock(mutex_);
    received_.clear();
    exchanges_ = 0;
}

} // namespace hartsim
