#include "tools/HartSimulator/TransmitterMemory.h"

#include "tools/HartSimulator/HartFrame.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace hartsim
{

namespace
{

std::size_t WidthOfKind(ValueKind kind, std::size_t length)
{
    switch (kind)
    {
    case ValueKind::UInt8: return 1;
    case ValueKind::UInt24: return 3;
    case ValueKind::Int32: return 4;
    case ValueKind::Float: return 4;
    case ValueKind::Packed: return length / 4 * 3;
    case ValueKind::Ascii: return length;
    case ValueKind::Date: return 3;
    }
    return 0;
}

} // namespace

TransmitterMemory::TransmitterMemory()
{
    using K = ValueKind;
    // Identity (command 0); SimulatedTransmitter sets them from its options.
    AddNumber("manufacturer_id", K::UInt8, 188);
    AddNumber("device_type", K::UInt8, 125);
    AddNumber("request_preambles", K::UInt8, 5);
    AddNumber("universal_revision", K::UInt8, 5);
    AddNumber("transmitter_revision", K::UInt8, 1);
    AddNumber("software_revision", K::UInt8, 1);
    AddNumber("hardware_revision", K::UInt8, 1);
    AddNumber("physical_signaling_code", K::UInt8, 0);
    AddNumber("device_flags", K::UInt8, 0);
    AddNumber("device_id", K::UInt24, 0);
    AddNumber("polling_address", K::UInt8, 0);
    AddNumber("response_preambles", K::UInt8, 5);

    // Start values: an enumeration without a default of its own starts at its
    // first entry, every other number at 0, texts as zero bytes, the date at
    // 2000-01-01, the linearisation points at 1.0.
    for (const char* name : {"pressureUnits", "eep_max_work_press_uc"})
        AddNumber(name, K::UInt8, 12);
    for (const char* name : {"electronic_temp_units", "eep_min_temp_unit_code", "eep_max_temp_unit_code"})
        AddNumber(name, K::UInt8, 32);
    AddNumber("current_units", K::UInt8, 39);
    for (const char* name : {"nominal_measuring_range", "process_connection_type", "static_pressure",
                             "diaphragm_seal_size", "nominal_pressure", "length_capillary_H", "length_capillary_L",
                             "configuration_of_seal"})
        AddNumber(name, K::UInt8, 1);
    for (const char* name : {"process_connection_material", "seal_diaphragm_material", "seal_contact_face_material"})
        AddNumber(name, K::UInt8, 2);
    for (const char* name : {"sensor_filling_fluid", "seal_filling_fluid"})
        AddNumber(name, K::UInt8, 3);
    AddNumber("o_ring_material", K::UInt8, 10);
    AddNumber("flange_type", K::UInt8, 15);
    for (const char* name :
         {"loop_alarm_code", "transfer_function", "write_protect", "private_label_distributor", "141_bit5", "141_bit4",
          "current_alarm", "current_range_mode", "oscillator_state", "ADC7794_state", "ADC7794_dyn", "EEPROM_state",
          "empty_byte", "128_empty_byte", "141_byte0", "141_byte1", "device_specific_status_0",
          "device_specific_status_1", "device_specific_status_4", "device_specific_status_5",
          "device_specific_status_18", "device_specific_status_22", "device_specific_status_23",
          "device_specific_status_24", "analog_channel_fixed1", "analog_channel_fixed2", "analog_channel_fixed3",
          "analog_channel_saturated1", "analog_channel_saturated2", "analog_channel_saturated3", "wrd_SSMod_H",
          "wrd_SSMod_L", "extended_fld_device_status", "operatingMode", "channel_number", "kind_of_trim",
          "filtracja"})
        AddNumber(name, K::UInt8, 0);
    for (const char* name : {"pressureSerialNumber", "final_assembly_number"})
        AddNumber(name, K::UInt24, 0);
    for (const char* name :
         {"pressureValue", "loopCurrent", "percentRange", "pressureUSL", "pressureLSL", "pressureMinimumSpan",
          "pressureDampingValue", "electronic_temp_value", "temp_glowicy_value", "temp_adc_value", "upperRange_value",
          "lowerRange_value", "eep_max_work_press", "eep_min_temp_value", "eep_max_temp_value",
          "sensor_lower_trim_point", "sensor_upper_trim_point", "current_lower_trim_point",
          "current_upper_trim_point", "startpoint_rad"})
        AddNumber(name, K::Float, 0);
    for (int k = 0; k <= 20; ++k)
    {
        AddNumber("x" + std::to_string(k), K::Float, 1.0);
        AddNumber("y" + std::to_string(k), K::Float, 1.0);
    }
    Add("tag", K::Packed, 8, {});
    Add("descriptor", K::Packed, 16, {});
    Add("message", K::Packed, 32, {});
    Add("date", K::Date, 0, {1, 1, 100});
    for (const char* name : {"product_code", "separator_code", "manifold_code"})
        Add(name, K::Ascii, 16, {});
    Add("long_tag", K::Ascii, 24, {});

    // The transmitter's inner state behind the commands: the pressure applied
    // to the sensor (in the current pressure unit), the sensor correction
    // (measured = gain x applied + offset) and the protect code.
    AddNumber("applied_pressure", K::Float, 0);
    AddNumber("sensor_gain", K::Float, 1.0);
    AddNumber("sensor_offset", K::Float, 0);
    AddNumber("customer_code", K::Int32, 0);
}

void TransmitterMemory::Add(std::string name, ValueKind kind, std::size_t length, std::vector<std::uint8_t> bytes)
{
    bytes.resize(WidthOfKind(kind, length), 0);
    values_[std::move(name)] = Value{kind, length, std::move(bytes)};
}

void TransmitterMemory::AddNumber(std::string name, ValueKind kind, double value)
{
    Add(name, kind, 0, {});
    SetNumber(name, value);
}

const TransmitterMemory::Value* TransmitterMemory::Find(std::string_view name) const
{
    const auto it = values_.find(name);
    return it == values_.end() ? nullptr : &it->second;
}

TransmitterMemory::Value* TransmitterMemory::Find(std::string_view name)
{
    const auto it = values_.find(name);
    return it == values_.end() ? nullptr : &it->second;
}

bool TransmitterMemory::Has(std::string_view name) const
{
    return Find(name) != nullptr;
}

std::optional<ValueKind> TransmitterMemory::KindOf(std::string_view name) const
{
    const Value* v = Find(name);
    if (v == nullptr)
        return std::nullopt;
    return v->kind;
}

std::vector<std::string> TransmitterMemory::Names() const
{
    std::vector<std::string> names;
    names.reserve(values_.size());
    for (const auto& [name, value] : values_)
        names.push_back(name);
    return names;
}

std::size_t TransmitterMemory::WidthOf(std::string_view name) const
{
    const Value* v = Find(name);
    return v == nullptr ? 0 : v->bytes.size();
}

std::optional<std::vector<std::uint8_t>> TransmitterMemory::GetBytes(std::string_view name) const
{
    const Value* v = Find(name);
    if (v == nullptr)
        return std::nullopt;
    return v->bytes;
}

bool TransmitterMemory::SetBytes(std::string_view name, std::span<const std::uint8_t> bytes)
{
    Value* v = Find(name);
    if (v == nullptr || bytes.size() != v->bytes.size())
        return false;
    v->bytes.assign(bytes.begin(), bytes.end());
    return true;
}

std::optional<double> TransmitterMemory::GetNumber(std::string_view name) const
{
    const Value* v = Find(name);
    if (v == nullptr)
        return std::nullopt;
    switch (v->kind)
    {
    case ValueKind::UInt8: return v->bytes[0];
    case ValueKind::UInt24: return *ReadUInt24(v->bytes);
    case ValueKind::Int32: return static_cast<std::int32_t>(*ReadUInt32(v->bytes));
    case ValueKind::Float: return *ReadFloat(v->bytes);
    default: return std::nullopt;
    }
}

bool TransmitterMemory::SetNumber(std::string_view name, double value)
{
    Value* v = Find(name);
    if (v == nullptr)
        return false;
    std::vector<std::uint8_t> bytes;
    const bool integral = std::isfinite(value) && std::floor(value) == value;
    switch (v->kind)
    {
    case ValueKind::UInt8:
        if (!integral || value < 0 || value > 0xFF)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(value));
        break;
    case ValueKind::UInt24:
        if (!integral || value < 0 || value > 0xFFFFFF)
            return false;
        AppendUInt24(bytes, static_cast<std::uint32_t>(value));
        break;
    case ValueKind::Int32:
        if (!integral || value < std::numeric_limits<std::int32_t>::min() ||
            value > std::numeric_limits<std::int32_t>::max())
            return false;
        AppendUInt32(bytes, static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
        break;
    case ValueKind::Float:
        if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
            return false;
        AppendFloat(bytes, static_cast<float>(value));
        break;
    default:
        return false;
    }
    v->bytes = std::move(bytes);
    return true;
}

float TransmitterMemory::Float(std::string_view name) const
{
    const Value* v = Find(name);
    return v != nullptr && v->kind == ValueKind::Float ? *ReadFloat(v->bytes) : 0.0f;
}

void TransmitterMemory::SetFloat(std::string_view name, float value)
{
    Value* v = Find(name);
    if (v == nullptr || v->kind != ValueKind::Float)
        return;
    v->bytes.clear();
    AppendFloat(v->bytes, value);
}

std::uint32_t TransmitterMemory::UInt(std::string_view name) const
{
    const auto number = GetNumber(name);
    if (!number || !std::isfinite(*number))
        return 0;
    // Int32 values come back as their two's-complement bit pattern.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(*number));
}

void TransmitterMemory::SetUInt(std::string_view name, std::uint32_t value)
{
    Value* v = Find(name);
    if (v == nullptr)
        return;
    switch (v->kind)
    {
    case ValueKind::UInt8: v->bytes = {static_cast<std::uint8_t>(value)}; break;
    case ValueKind::UInt24: v->bytes.clear(); AppendUInt24(v->bytes, value & 0xFFFFFF); break;
    case ValueKind::Int32: v->bytes.clear(); AppendUInt32(v->bytes, value); break;
    default: break;
    }
}

std::optional<std::string> TransmitterMemory::GetText(std::string_view name) const
{
    const Value* v = Find(name);
    if (v == nullptr)
        return std::nullopt;
    switch (v->kind)
    {
    case ValueKind::Packed: return UnpackAscii(v->bytes);
    case ValueKind::Ascii:
    {
        std::string text;
        for (std::uint8_t b : v->bytes)
        {
            if (b == 0)
                break;
            text.push_back(static_cast<char>(b));
        }
        return text;
    }
    case ValueKind::Date:
    {
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", v->bytes[2] + 1900, v->bytes[1], v->bytes[0]);
        return std::string(text);
    }
    default: return std::nullopt;
    }
}

bool TransmitterMemory::SetText(std::string_view name, std::string_view text)
{
    Value* v = Find(name);
    if (v == nullptr)
        return false;
    switch (v->kind)
    {
    case ValueKind::Packed:
    {
        auto packed = PackAscii(text, v->length);
        if (!packed)
            return false;
        v->bytes = std::move(*packed);
        return true;
    }
    case ValueKind::Ascii:
        if (text.size() > v->length)
            return false;
        v->bytes.assign(text.begin(), text.end());
        v->bytes.resize(v->length, 0);
        return true;
    case ValueKind::Date:
    {
        int year = 0, month = 0, day = 0;
        char tail = 0;
        if (text.size() != 10 ||
            std::sscanf(std::string(text).c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) != 3 ||
            year < 1900 || year > 2155 || month < 0 || month > 12 || day < 0 || day > 31)
            return false;
        v->bytes = {static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month),
                    static_cast<std::uint8_t>(year - 1900)};
        return true;
    }
    default: return false;
    }
}

} // namespace hartsim
