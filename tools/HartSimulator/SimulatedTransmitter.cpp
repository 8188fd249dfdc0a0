#include "tools/HartSimulator/SimulatedTransmitter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hartsim
{

namespace
{

// HART response codes (first status byte of a reply without bit 7).
constexpr std::uint8_t kSuccess = 0;
constexpr std::uint8_t kInvalidSelection = 2;
constexpr std::uint8_t kTooLarge = 3;
constexpr std::uint8_t kTooSmall = 4;
constexpr std::uint8_t kTooFewDataBytes = 5;
constexpr std::uint8_t kWriteProtected = 7;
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
constexpr PressureUnit kPressureUnits[] = {
    {1, 0.2486418},   {2, 3.386389},   {3, 2.983702}, {4, 0.009789054}, {5, 0.1333224}, {6, 6.894757},
    {7, 100.0},       {8, 0.1},        {9, 0.0980665}, {10, 98.0665},   {11, 0.001},    {12, 1.0},
    {13, 0.1333224},  {14, 101.325},   {237, 1000.0}, {238, 0.249089}, {239, 0.00980665},
};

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
    if (code == 8)
        return command == 1 || command == 2 || command == 3 || command == 34 || command == 48;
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

std::string PointName(char axis, int point)
{
    return std::string(1, axis) + std::to_string(point);
}

} // namespace

SimulatedTransmitter::SimulatedTransmitter(const TransmitterOptions& options)
    : lowerTrimRaw_(std::numeric_limits<float>::quiet_NaN())
{
    memory_.SetUInt("polling_address", options.pollingAddress & 0x0F);
    memory_.SetUInt("device_id", options.deviceId & 0xFFFFFF);
    memory_.SetUInt("manufacturer_id", options.manufacturerId);
    memory_.SetUInt("device_type", options.deviceType);
    memory_.SetUInt("transmitter_revision", options.deviceRevision);
    if (!options.tag.empty())
        memory_.SetText("tag", options.tag);
}

// ---- the wire ----

bool SimulatedTransmitter::AddressedToMe(const RequestFrame& request) const
{
    if (!request.address.isLong)
    {
        if (request.address.pollingAddress != memory_.UInt("polling_address"))
            return false;
        // Per HART 5 only the identity commands come in the short frame.
        return request.command == 0 || request.command == 11;
    }
    if (request.command == 11 && request.address.manufacturerId == 0 && request.address.deviceType == 0 &&
        request.address.deviceId == 0)
        return true; // broadcast
    return request.address.SameDevice(LongAddressLocked());
}

std::optional<WireReply> SimulatedTransmitter::Exchange(std::span<const std::uint8_t> request)
{
    std::lock_guard lock(mutex_);
    ++exchanges_;
    const Parsed<RequestFrame> parsed = ParseRequest(request);
    const bool readable = parsed.Ok() || parsed.error == FrameError::TrailingBytes;
    if (!readable && parsed.error != FrameError::BadChecksum)
        return std::nullopt;
    if (!AddressedToMe(parsed.frame))
        return std::nullopt;

    ReplyFrame reply;
    reply.address = parsed.frame.address;
    reply.address.burst = false;
    reply.command = parsed.frame.command;
    reply.preambles = std::max<std::size_t>(memory_.UInt("response_preambles"), kDefaultPreambles);
    if (!readable)
    {
        // Command 11 names its device by the tag in its data, which cannot be
        // trusted here: a broadcast would make every device answer at once.
        if (parsed.frame.command == 11)
            return std::nullopt;
        // Bad checksum: the device saw the frame was meant for it, but not what it said.
        reply.responseCode = static_cast<std::uint8_t>(kCommErrorFlag | kCommErrorChecksum);
        reply.deviceStatus = StatusLocked();
        coldStart_ = false;
        return WireReply{EncodeReply(reply), {}};
    }
    if (parsed.frame.command == 11)
    {
        // Only the device whose tag matches answers; the others are not addressed.
        const auto tag = memory_.View("tag");
        if (parsed.frame.data.size() < tag.size() || !std::equal(tag.begin(), tag.end(), parsed.frame.data.begin()))
            return std::nullopt;
    }
    if (received_.size() >= kMaxReceivedRequests)
        received_.pop_front();
    received_.push_back(parsed.frame);

    const AppliedFaults faults = faults_.Take(parsed.frame.command);
    CommandResult result;
    if (faults.outcome && faults.outcome->kind == FaultKind::NoAnswer)
        return std::nullopt;
    if (faults.outcome && faults.outcome->kind == FaultKind::Busy)
    {
        Measure();
        result.responseCode = kBusy;
        result.deviceStatus = StatusLocked();
        coldStart_ = false;
    }
    else if (faults.outcome && faults.outcome->kind == FaultKind::ResponseCode &&
             !CarriesData(parsed.frame.command, static_cast<std::uint8_t>(faults.outcome->value)))
    {
        Measure();
        result.responseCode = static_cast<std::uint8_t>(faults.outcome->value);
        result.deviceStatus = StatusLocked();
        coldStart_ = false;
    }
    else
    {
        result = ExecuteLocked(parsed.frame.command, parsed.frame.data);
        if (faults.outcome && faults.outcome->kind == FaultKind::ResponseCode)
            result.responseCode = static_cast<std::uint8_t>(faults.outcome->value);
    }
    if (faults.outcome && faults.outcome->kind == FaultKind::LostReply)
        return std::nullopt;

    reply.responseCode = result.responseCode;
    reply.deviceStatus = static_cast<std::uint8_t>(result.deviceStatus | faults.statusBits);
    reply.data = std::move(result.data);
    WireReply wire{EncodeReply(reply), faults.delay};
    if (faults.damage)
        wire.frame = FaultInjector::Damage(*faults.damage, std::move(wire.frame));
    return wire;
}

CommandResult SimulatedTransmitter::Execute(std::uint8_t command, std::span<const std::uint8_t> data)
{
    std::lock_guard lock(mutex_);
    if (command == 11)
    {
        const auto tag = memory_.View("tag");
        if (data.size() < tag.size() || !std::equal(tag.begin(), tag.end(), data.begin()))
            return CommandResult{false, 0, 0, {}};
    }
    return ExecuteLocked(command, data);
}

CommandResult SimulatedTransmitter::ExecuteLocked(std::uint8_t command, std::span<const std::uint8_t> data)
{
    Measure();
    CommandResult result = Run(command, data);
    Measure();
    if (!CarriesData(command, result.responseCode))
        result.data.clear();
    result.deviceStatus = StatusLocked();
    coldStart_ = false;
    // A reset takes effect once its reply is on its way.
    if (command == 42 && result.responseCode == kSuccess)
        Reset();
    return result;
}

// ---- the transmitter ----

void SimulatedTransmitter::Measure()
{
    const float applied = memory_.Float("applied_pressure");
    const float pv = memory_.Float("sensor_gain") * applied + memory_.Float("sensor_offset");
    memory_.SetFloat("pressureValue", pv);
    const float urv = memory_.Float("upperRange_value");
    const float lrv = memory_.Float("lowerRange_value");
    float percent = urv != lrv ? (pv - lrv) / (urv - lrv) * 100.0f : 0.0f;
    if (!std::isfinite(percent))
        percent = 0.0f;
    memory_.SetFloat("percentRange", percent);
    const float usl = memory_.Float("pressureUSL");
    const float lsl = memory_.Float("pressureLSL");
    primaryOutOfLimits_ = usl > lsl && !(pv >= lsl && pv <= usl);
    saturated_ = false;
    float current = 4.0f;
    if (fixedCurrent_)
    {
        current = *fixedCurrent_;
    }
    else if (memory_.UInt("polling_address") == 0)
    {
        current = 4.0f + 0.16f * percent;
        if (current < kCurrentMin || current > kCurrentMax)
        {
            current = std::clamp(current, kCurrentMin, kCurrentMax);
            saturated_ = true;
        }
    }
    memory_.SetFloat("loopCurrent", current);
}

std::uint8_t SimulatedTransmitter::StatusLocked() const
{
    std::uint8_t status = 0;
    if (configurationChanged_)
        status |= kStatusConfigurationChanged;
    if (coldStart_)
        status |= kStatusColdStart;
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
    fixedCurrent_.reset();
    coldStart_ = true;
    Measure();
}

std::vector<std::uint8_t> SimulatedTransmitter::IdentityData() const
{
    std::vector<std::uint8_t> out = {254};
    const auto more = Fields({"manufacturer_id", "device_type", "request_preambles", "universal_revision",
                              "transmitter_revision", "software_revision"});
    out.insert(out.end(), more.begin(), more.end());
    out.push_back(static_cast<std::uint8_t>(((memory_.UInt("hardware_revision") & 0x1F) << 3) |
                                            (memory_.UInt("physical_signaling_code") & 0x07)));
    const auto tail = Fields({"device_flags", "device_id"});
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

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

std::size_t SimulatedTransmitter::WidthOf(std::initializer_list<const char*> names) const
{
    std::size_t width = 0;
    for (const char* name : names)
        width += memory_.WidthOf(name);
    return width;
}

bool SimulatedTransmitter::StoreFields(std::span<const std::uint8_t> data, std::initializer_list<const char*> names)
{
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
    if (!from || !to)
        return false;
    const double factor = *from / *to;
    for (const char* name : kPressureValues)
        memory_.SetFloat(name, static_cast<float>(memory_.Float(name) * factor));
    lowerTrimRaw_ = static_cast<float>(lowerTrimRaw_ * factor);
    return true;
}

CommandResult SimulatedTransmitter::Run(std::uint8_t command, std::span<const std::uint8_t> data)
{
    CommandResult r;
    const bool protectedMode = memory_.UInt("write_protect") != 0;
    const bool multidrop = memory_.UInt("polling_address") != 0;
    const float usl = memory_.Float("pressureUSL");
    const float lsl = memory_.Float("pressureLSL");
    const bool limitsSet = usl > lsl;
    const float minSpan = memory_.Float("pressureMinimumSpan");
    auto fail = [&](std::uint8_t code) {
        r.responseCode = code;
        return r;
    };
    // A write: the request's fields are stored and echoed.
    auto write = [&](std::initializer_list<const char*> names) {
        if (data.size() < WidthOf(names))
            return fail(kTooFewDataBytes);
        if (protectedMode)
            return fail(kWriteProtected);
        StoreFields(data, names);
        configurationChanged_ = true;
        r.data = Fields(names);
        return r;
    };
    auto read = [&](std::initializer_list<const char*> names) {
        r.data = Fields(names);
        return r;
    };
    // The first float of the request at `offset` (the caller checked the length).
    auto floatAt = [&](std::size_t offset) { return *ReadFloat(data, offset); };

    switch (command)
    {
    case 0:
    case 11:
        r.data = IdentityData();
        return r;
    case 1: return read({"pressureUnits", "pressureValue"});
    case 2: return read({"loopCurrent", "percentRange"});
    case 3:
        return read({"loopCurrent", "pressureUnits", "pressureValue", "electronic_temp_units", "temp_glowicy_value",
                     "electronic_temp_units", "electronic_temp_value", "electronic_temp_units", "temp_adc_value"});
    case 6:
        if (data.empty())
            return fail(kTooFewDataBytes);
        if (protectedMode)
            return fail(kWriteProtected);
        if (data[0] > 15)
            return fail(kInvalidSelection);
        memory_.SetUInt("polling_address", data[0]);
        // A device in multidrop holds its loop at 4 mA; fixed current ends.
        if (data[0] != 0)
            fixedCurrent_.reset();
        configurationChanged_ = true;
        return read({"polling_address"});
    case 12: return read({"message"});
    case 13: return read({"tag", "descriptor", "date"});
    case 14:
        return read({"pressureSerialNumber", "pressureUnits", "pressureUSL", "pressureLSL", "pressureMinimumSpan"});
    case 15:
        return read({"loop_alarm_code", "transfer_function", "pressureUnits", "upperRange_value", "lowerRange_value",
                     "pressureDampingValue", "write_protect", "private_label_distributor"});
    case 16: return read({"final_assembly_number"});
    case 17: return write({"message"});
    case 18:
    {
        if (data.size() < 21)
            return fail(kTooFewDataBytes);
        if (protectedMode)
            return fail(kWriteProtected);
        const std::uint8_t day = data[18], month = data[19], year = data[20];
        if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1)
            return fail(9); // invalid date code
        return write({"tag", "descriptor", "date"});
    }
    case 19: return write({"final_assembly_number"});
    case 34:
    {
        if (data.size() < 4)
            return fail(kTooFewDataBytes);
        if (protectedMode)
            return fail(kWriteProtected);
        const float damping = floatAt(0);
        if (damping < 0.0f)
            return fail(kTooSmall);
        if (!(damping <= kDampingMax))
            return fail(kTooLarge);
        return write({"pressureDampingValue"});
    }
    case 35:
    {
        if (data.size() < 9)
            return fail(kTooFewDataBytes);
        if (protectedMode)
            return fail(kWriteProtected);
        const auto requestUnit = KiloPascalPerUnit(data[0]);
        const auto deviceUnit = KiloPascalPerUnit(static_cast<std::uint8_t>(memory_.UInt("pressureUnits")));
        if (!requestUnit || !deviceUnit)
            return fail(kInvalidSelection);
        const double factor = *requestUnit / *deviceUnit;
        const float urv = static_cast<float>(floatAt(1) * factor);
        const float lrv = static_cast<float>(floatAt(5) * factor);
        if (!std::isfinite(urv) || !std::isfinite(lrv))
            return fail(kInvalidSelection);
        if (limitsSet)
        {
            const bool lrvOut = lrv > usl || lrv < lsl;
            const bool urvOut = urv > usl || urv < lsl;
            if (lrvOut && urvOut)
                return fail(13);
            if (lrv > usl)
                return fail(9);
            if (lrv < lsl)
                return fail(10);
            if (urv > usl)
                return fail(11);
            if (urv < lsl)
                return fail(12);
        }
        if (std::fabs(urv - lrv) < minSpan)
            return fail(14);
        memory_.SetFloat("upperRange_value", urv);
        memory_.SetFloat("lowerRange_value", lrv);
        configurationChanged_ = true;
        r.data.assign(data.begin(), data.begin() + 9);
        return r;
    }
    case 36:
    case 37:
    {
        if (protectedMode)
            return fail(kWriteProtected);
        const float pv = memory_.Float("pressureValue");
        if (limitsSet && pv > usl)
            return fail(9);
        if (limitsSet && pv < lsl)
            return fail(10);
        float urv = memory_.Float("upperRange_value");
        float lrv = memory_.Float("lowerRange_value");
        if (command == 36)
        {
            if (std::fabs(pv - lrv) < minSpan)
                return fail(14);
            memory_.SetFloat("upperRange_value", pv);
        }
        else
        {
            // The span stays: the upper range value moves with the lower one,
            // up to the sensor limit (warning 14 when it had to stop there).
            urv += pv - lrv;
            if (limitsSet && urv > usl)
            {
                urv = usl;
                r.responseCode = 14;
            }
            memory_.SetFloat("lowerRange_value", pv);
            memory_.SetFloat("upperRange_value", urv);
        }
        configurationChanged_ = true;
        return r;
    }
    case 38:
        if (protectedMode)
            return fail(kWriteProtected);
        configurationChanged_ = false;
        return r;
    case 40:
    {
        if (data.size() < 4)
            return fail(kTooFewDataBytes);
        if (protectedMode)
            return fail(kWriteProtected);
        if (multidrop)
            return fail(11); // in multidrop mode
        const float current = floatAt(0);
        if (current == 0.0f)
        {
            fixedCurrent_.reset();
        }
        else
        {
            if (current < kCurrentMin)
                return fail(kTooSmall);
            if (!(current <= kCurrentMax))
                return fail(kTooLarge);
            fixedCurrent_ = current;
        }
        r.data.assign(data.begin(), data.begin() + 4);
        return r;
    }
    case 42: return r; // the reset follows the reply (ExecuteLocked)
    case 43:
    {
        if (protectedMode)
            return fail(kWriteProtected);
        const float pv = memory_.Float("pressureValue");
        if (limitsSet && pv > usl)
            return fail(9);
        if (limitsSet && pv < lsl)
            return fail(10);
        memory_.SetFloat("sensor_offset", memory_.Float("sensor_offset") - pv);
        configurationChanged_ = true;
        return r;
    }
    case 44:
    {
        if (data.empty())
            return fail(kTooFewDataBytes);
        if (protectedMode)
            return fail(kWriteProtected);
        if (!ConvertPressures(static_cast<std::uint8_t>(memory_.UInt("pressureUnits")), data[0]))
            return fail(kInvalidSelection);
        return write({"pressureUnits"});
    }
    case 45:
    case 46:
    {
        if (data.size() < 4)
            return fail(kTooFewDataBytes);
        if (protectedMode)
            return fail(kWriteProtected);
        if (multidrop)
            return fail(11);
        const float point = command == 45 ? 4.0f : 20.0f;
        if (!fixedCurrent_ || std::fabs(*fixedCurrent_ - point) > 0.001f)
            return fail(9); // not in the proper current mode
        const float reading = floatAt(0);
        if (reading < point - kDacTrimWindow)
            return fail(kTooSmall);
        if (!(reading <= point + kDacTrimWindow))
            return fail(kTooLarge);
        memory_.SetFloat(command == 45 ? "current_lower_trim_point" : "current_upper_trim_point", reading);
        configurationChanged_ = true;
        r.data.assign(data.begin(), data.begin() + 4);
        return r;
    }
    case 47:
        if (data.empty())
            return fail(kTooFewDataBytes);
        if (protectedMode)
            return fail(kWriteProtected);
        if (data[0] != 0 && data[0] != 1 && data[0] != 4 && data[0] != 5)
            return fail(kInvalidSelection);
        return write({"transfer_function"});
    case 48:
        for (const char* name : kAdditionalStatus)
            r.data.push_back(static_cast<std::uint8_t>(memory_.UInt(name)));
        return r;
    case 49: return write({"pressureSerialNumber"});
    case 59:
        if (data.empty())
            return fail(kTooFewDataBytes);
        if (protectedMode)
            return fail(kWriteProtected);
        if (data[0] < 5)
            return fail(kTooSmall);
        if (data[0] > 20)
            return fail(kTooLarge);
        return write({"response_preambles"});
    case 128:
        return read({"process_connection_type", "process_connection_material", "o_ring_material",
                     "sensor_filling_fluid", "nominal_measuring_range", "static_pressure", "diaphragm_seal_size",
                     "flange_type", "seal_diaphragm_material", "seal_contact_face_material", "seal_filling_fluid",
                     "nominal_pressure", "length_capillary_H", "length_capillary_L", "configuration_of_seal",
                     "128_empty_byte"});
    case 129:
        return read({"pressureUnits", "sensor_lower_trim_point", "sensor_upper_trim_point", "current_units",
                     "current_lower_trim_point", "current_upper_trim_point"});
    case 130:
    case 131:
    {
        if (data.size() < 6)
            return fail(kTooFewDataBytes);
        if (protectedMode)
            return fail(kWriteProtected);
        if (data[0] > 1)
            return fail(kInvalidSelection);
        const auto requestUnit = KiloPascalPerUnit(data[1]);
        const auto deviceUnit = KiloPascalPerUnit(static_cast<std::uint8_t>(memory_.UInt("pressureUnits")));
        if (!requestUnit || !deviceUnit)
            return fail(12); // invalid unit code
        const float value = static_cast<float>(floatAt(2) * (*requestUnit / *deviceUnit));
        if (!(value <= std::numeric_limits<float>::max()))
            return fail(kTooLarge);
        if (!(value >= -std::numeric_limits<float>::max()))
            return fail(kTooSmall);
        if (limitsSet && value > usl)
            return fail(kTooLarge);
        if (limitsSet && value < lsl)
            return fail(kTooSmall);
        if (limitsSet && std::fabs(value - memory_.Float("pressureValue")) > kTrimCorrectionShare * (usl - lsl))
            return fail(command == 130 ? 11 : 13); // excess correction
        const float raw = memory_.Float("applied_pressure");
        float gain = memory_.Float("sensor_gain");
        if (command == 131)
        {
            // Lower point: the offset moves, the gain stays.
            memory_.SetFloat("sensor_offset", value - gain * raw);
            lowerTrimRaw_ = raw;
            memory_.SetFloat("sensor_lower_trim_point", value);
        }
        else
        {
            // Upper point: the gain turns about the lower point, if there is one.
            if (std::isfinite(lowerTrimRaw_))
            {
                const float rawSpan = raw - lowerTrimRaw_;
                if (rawSpan == 0.0f || std::fabs(rawSpan) < minSpan)
                    return fail(14);
                const float lowerValue = memory_.Float("sensor_lower_trim_point");
                gain = (value - lowerValue) / rawSpan;
                memory_.SetFloat("sensor_gain", gain);
                memory_.SetFloat("sensor_offset", lowerValue - gain * lowerTrimRaw_);
            }
            else
            {
                memory_.SetFloat("sensor_offset", value - gain * raw);
            }
            memory_.SetFloat("sensor_upper_trim_point", value);
        }
        memory_.SetUInt("channel_number", data[0]);
        configurationChanged_ = true;
        r.data.assign(data.begin(), data.begin() + 6);
        return r;
    }
    case 135:
    {
        if (data.size() < 25)
            return fail(kTooFewDataBytes);
        if (protectedMode)
            return fail(kWriteProtected);
        const int group = data[24];
        if (group > 6)
            return fail(kInvalidSelection);
        for (int i = 0; i < 3; ++i)
        {
            const int point = 3 * group + i;
            memory_.SetBytes(PointName('x', point), data.subspan(8 * i, 4));
            memory_.SetBytes(PointName('y', point), data.subspan(8 * i + 4, 4));
        }
        configurationChanged_ = true;
        r.data.assign(data.begin(), data.begin() + 25);
        return r;
    }
    case 136:
    {
        if (data.empty())
            return fail(kTooFewDataBytes);
        const int group = data[0];
        if (group > 6)
            return fail(kInvalidSelection);
        for (int i = 0; i < 3; ++i)
        {
            const int point = 3 * group + i;
            const auto x = memory_.View(PointName('x', point));
            const auto y = memory_.View(PointName('y', point));
            r.data.insert(r.data.end(), x.begin(), x.end());
            r.data.insert(r.data.end(), y.begin(), y.end());
        }
        return r;
    }
    case 138:
    {
        if (data.empty())
            return fail(kTooFewDataBytes);
        if (protectedMode)
            return fail(kWriteProtected);
        const std::uint8_t kind = data[0];
        if (kind > 2)
            return fail(kInvalidSelection);
        // 0: the sensor trim, 1: the DAC trim, 2: both, back to the factory's.
        if (kind == 0 || kind == 2)
        {
            memory_.SetFloat("sensor_gain", 1.0f);
            memory_.SetFloat("sensor_offset", 0.0f);
            memory_.SetFloat("sensor_lower_trim_point", 0.0f);
            memory_.SetFloat("sensor_upper_trim_point", 0.0f);
            lowerTrimRaw_ = std::numeric_limits<float>::quiet_NaN();
        }
        if (kind == 1 || kind == 2)
        {
            memory_.SetFloat("current_lower_trim_point", 0.0f);
            memory_.SetFloat("current_upper_trim_point", 0.0f);
        }
        return write({"kind_of_trim"});
    }
    case 141:
    {
        if (data.size() < 4)
            return fail(kTooFewDataBytes);
        if (protectedMode)
            return fail(kWriteProtected);
        StoreFields(data, {"141_byte0", "141_byte1", "filtracja"});
        for (int bit = 0; bit < 8; ++bit)
            memory_.SetUInt(kBitsOf141[bit], (data[3] >> (7 - bit)) & 1u);
        configurationChanged_ = true;
        r.data.assign(data.begin(), data.begin() + 4);
        return r;
    }
    case 142:
    {
        r.data = Fields({"141_byte0", "141_byte1", "filtracja"});
        std::uint8_t bits = 0;
        for (int bit = 0; bit < 8; ++bit)
            bits = static_cast<std::uint8_t>(bits | ((memory_.UInt(kBitsOf141[bit]) & 1u) << (7 - bit)));
        r.data.push_back(bits);
        return r;
    }
    case 231: return read({"product_code"});
    case 233: return read({"separator_code"});
    case 235: return read({"manifold_code"});
    case 237:
        return read({"eep_max_work_press_uc", "eep_max_work_press", "eep_max_temp_unit_code", "eep_max_temp_value",
                     "eep_min_temp_unit_code", "eep_min_temp_value"});
    case 240: return write({"long_tag"});
    case 241: return read({"long_tag"});
    case 242: return write({"startpoint_rad"});
    case 243: return read({"startpoint_rad"});
    case 246:
    {
        if (data.size() < 8)
            return fail(kTooFewDataBytes);
        // The code in force is never sent back unless the caller knew it.
        if (*ReadUInt32(data, 0) != memory_.UInt("customer_code"))
            return fail(kAccessRestricted);
        memory_.SetUInt("customer_code", *ReadUInt32(data, 4));
        configurationChanged_ = true;
        r.data = Fields({"customer_code"});
        AppendUInt32(r.data, 0);
        return r;
    }
    case 247:
    {
        if (data.size() < 5)
            return fail(kTooFewDataBytes);
        if (*ReadUInt32(data, 0) != memory_.UInt("customer_code"))
            return fail(kAccessRestricted);
        if (data[4] > 1)
            return fail(kInvalidSelection);
        memory_.SetUInt("write_protect", data[4]);
        configurationChanged_ = true;
        r.data.assign(data.begin(), data.begin() + 5);
        return r;
    }
    default: return fail(kNotImplemented);
    }
}

// ---- scripting and accessors ----

bool SimulatedTransmitter::InjectFault(const InjectedFault& plan)
{
    std::lock_guard lock(mutex_);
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
    return memory_.SetBytes(name, bytes);
}

std::optional<double> SimulatedTransmitter::GetNumber(std::string_view name) const
{
    std::lock_guard lock(mutex_);
    return memory_.GetNumber(name);
}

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
    return memory_.GetText("tag").value_or("");
}

void SimulatedTransmitter::SetWriteProtected(bool on)
{
    std::lock_guard lock(mutex_);
    memory_.SetUInt("write_protect", on ? 1 : 0);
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

std::uint8_t SimulatedTransmitter::DeviceStatus() const
{
    std::lock_guard lock(mutex_);
    return StatusLocked();
}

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
    return {received_.begin(), received_.end()};
}

void SimulatedTransmitter::ClearHistory()
{
    std::lock_guard lock(mutex_);
    received_.clear();
    exchanges_ = 0;
}

} // namespace hartsim
