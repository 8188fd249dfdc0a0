/*
 * Holds the device's values as one flat byte array per memory, described by a layout table that
 * all memories share. The layout and the start bytes are built once, at first use; constructing a
 * memory copies only the start bytes. An accessor finds the slot by name, takes that slot's slice
 * of the array and converts it according to the slot's kind. Values stay in wire form, so a number
 * set by one accessor is read back as bytes by another without a second copy to keep in step.
 * Setters that can refuse do so before they touch the array.
 */
#include "tools/HartSimulator/TransmitterMemory.h"

#include "tools/HartSimulator/HartFrame.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>

namespace hartsim
{

namespace
{

// Only the text kinds use the length; numbers and dates have a fixed width, so their callers pass
// 0.
std::size_t WidthOfKind(ValueKind kind, std::size_t length)
{
    switch (kind)
    {
    case ValueKind::UInt8: return 1;
    case ValueKind::UInt24: return 3;
    case ValueKind::Int32: return 4;
    case ValueKind::Float: return 4;
    // Four 6-bit characters fill three bytes, so 8 characters take 6 bytes and 32 take 24. The
    // division comes first, so the length must be a multiple of 4.
    case ValueKind::Packed: return length / 4 * 3;
    case ValueKind::Ascii: return length;
    case ValueKind::Date: return 3;
    }
    return 0;
}

// The wire bytes of a number of the given kind; no value when it cannot hold it.
std::optional<std::vector<std::uint8_t>> EncodeNumber(ValueKind kind, double value)
{
    std::vector<std::uint8_t> bytes;
    // NaN and the infinities do not count as whole numbers, so the integer kinds refuse them. The
    // casts below then see only values in range; casting a double that does not fit the integer
    // type is undefined.
    const bool integral = std::isfinite(value) && std::floor(value) == value;
    switch (kind)
    {
    case ValueKind::UInt8:
        if (!integral || value < 0 || value > 0xFF)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(value));
        return bytes;
    case ValueKind::UInt24:
        if (!integral || value < 0 || value > 0xFFFFFF)
            return std::nullopt;
        AppendUInt24(bytes, static_cast<std::uint32_t>(value));
        return bytes;
    case ValueKind::Int32:
        if (!integral || value < std::numeric_limits<std::int32_t>::min() ||
            value > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        // The cast goes through the signed type because a negative double must not be converted to
        // an unsigned one directly. -1 ends up as four 0xFF bytes.
        AppendUInt32(bytes, static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
        return bytes;
    case ValueKind::Float:
        // A finite number beyond the float range, such as 1e39, is refused, while NaN and the
        // infinities pass and are stored as such. Other values are rounded to the nearest float,
        // so 0.1 does not read back exactly as the same double.
        if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
            return std::nullopt;
        AppendFloat(bytes, static_cast<float>(value));
        return bytes;
    // Texts and dates have no number form, so SetNumber refuses them.
    default: return std::nullopt;
    }
}

// The layout of every memory (slots sorted by name) and its start image.
struct Image
{
    // After sorting, the slot order differs from the byte order; each slot finds its bytes by its
    // own offset.
    std::vector<TransmitterMemory::Slot> slots;
    std::vector<std::uint8_t> start;

    // Appends one value to the layout and the start image together. Each name must be added only
    // once, because Find returns a single slot for it.
    void Add(std::string name, ValueKind kind, std::size_t length, std::vector<std::uint8_t> bytes)
    {
        const std::size_t width = WidthOfKind(kind, length);
        // Pads missing bytes with zeros, so an empty list gives an all-zero value, and cuts
        // surplus ones, so the image grows by exactly the slot's width.
        bytes.resize(width, 0);
        // The offset is the image size before this value's bytes go in, so the slot must be
        // recorded before the insert. The nine single-byte values ahead of device_id put it at
        // offset 9, and its three bytes put polling_address at 12.
        slots.push_back(TransmitterMemory::Slot{std::move(name), kind, length, start.size(), width});
        start.insert(start.end(), bytes.begin(), bytes.end());
    }

    void AddNumber(std::string name, ValueKind kind, double value)
    {
        // The result is dereferenced unchecked: the start value must fit a numeric kind.
        Add(std::move(name), kind, 0, *EncodeNumber(kind, value));
    }
};

Image BuildImage()
{
    using K = ValueKind;
    Image image;
    // Identity (command 0); SimulatedTransmitter sets them from its options.
    image.AddNumber("manufacturer_id", K::UInt8, 188);
    image.AddNumber("device_type", K::UInt8, 125);
    image.AddNumber("request_preambles", K::UInt8, 5);
    image.AddNumber("universal_revision", K::UInt8, 5);
    image.AddNumber("transmitter_revision", K::UInt8, 1);
    image.AddNumber("software_revision", K::UInt8, 1);
    image.AddNumber("hardware_revision", K::UInt8, 1);
    image.AddNumber("physical_signaling_code", K::UInt8, 0);
    image.AddNumber("device_flags", K::UInt8, 0);
    image.AddNumber("device_id", K::UInt24, 0);
    image.AddNumber("polling_address", K::UInt8, 0);
    image.AddNumber("response_preambles", K::UInt8, 5);

    // Start values: an enumeration without a default of its own starts at its
    // first entry, the sensor's data as below, every other number at 0, texts
    // as zero bytes, the date at 2000-01-01, the linearisation points at 1.0.
    for (const char* name : {"pressureUnits", "eep_max_work_press_uc"})
        image.AddNumber(name, K::UInt8, 12);
    for (const char* name : {"electronic_temp_units", "eep_min_temp_unit_code", "eep_max_temp_unit_code"})
        image.AddNumber(name, K::UInt8, 32);
    image.AddNumber("current_units", K::UInt8, 39);
    for (const char* name : {"nominal_measuring_range", "process_connection_type", "static_pressure",
                             "diaphragm_seal_size", "nominal_pressure", "length_capillary_H", "length_capillary_L",
                             "configuration_of_seal"})
        image.AddNumber(name, K::UInt8, 1);
    for (const char* name : {"process_connection_material", "seal_diaphragm_material", "seal_contact_face_material"})
        image.AddNumber(name, K::UInt8, 2);
    for (const char* name : {"sensor_filling_fluid", "seal_filling_fluid"})
        image.AddNumber(name, K::UInt8, 3);
    image.AddNumber("o_ring_material", K::UInt8, 10);
    image.AddNumber("flange_type", K::UInt8, 15);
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
        image.AddNumber(name, K::UInt8, 0);
    image.AddNumber("final_assembly_number", K::UInt24, 0);
    // The sensor of a 0 to 250 kPa transmitter (command 14): its serial
    // number, limits and minimum span (a turn-down of 100:1), in kPa; a range
    // inside them.
    image.AddNumber("pressureSerialNumber", K::UInt24, 2041137);
    image.AddNumber("pressureUSL", K::Float, 250.0);
    image.AddNumber("pressureLSL", K::Float, 0);
    image.AddNumber("pressureMinimumSpan", K::Float, 2.5);
    // Ranged over the whole sensor, as it leaves the factory.
    image.AddNumber("upperRange_value", K::Float, 250.0);
    for (const char* name :
         {"pressureValue", "loopCurrent", "percentRange",
          "pressureDampingValue", "electronic_temp_value", "temp_glowicy_value", "temp_adc_value",
          "lowerRange_value", "eep_max_work_press", "eep_min_temp_value", "eep_max_temp_value",
          "sensor_lower_trim_point", "sensor_upper_trim_point", "current_lower_trim_point",
          "current_upper_trim_point", "startpoint_rad"})
        image.AddNumber(name, K::Float, 0);
    // The bounds are inclusive, which gives 21 points, x0 to x20 with y0 to y20.
    for (int k = 0; k <= 20; ++k)
    {
        image.AddNumber("x" + std::to_string(k), K::Float, 1.0);
        image.AddNumber("y" + std::to_string(k), K::Float, 1.0);
    }
    image.Add("tag", K::Packed, 8, {});
    image.Add("descriptor", K::Packed, 16, {});
    image.Add("message", K::Packed, 32, {});
    // The year byte counts from 1900, so 100 stands for 2000.
    image.Add("date", K::Date, 0, {1, 1, 100});
    for (const char* name : {"product_code", "separator_code", "manifold_code"})
        image.Add(name, K::Ascii, 16, {});
    image.Add("long_tag", K::Ascii, 24, {});

    // The transmitter's inner state behind the commands: the pressure applied
    // to the sensor (in the current pressure unit), the sensor correction
    // (measured = gain x applied + offset) and the protect code.
    image.AddNumber("applied_pressure", K::Float, 0);
    // Gain 1 and offset 0 leave the applied pressure uncorrected until a trim changes them.
    image.AddNumber("sensor_gain", K::Float, 1.0);
    image.AddNumber("sensor_offset", K::Float, 0);
    image.AddNumber("customer_code", K::Int32, 0);

    // Find searches by bisection and needs this order, by the same string comparison. Sorting
    // moves only the slots; the start bytes stay where the offsets point.
    std::sort(image.slots.begin(), image.slots.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    return image;
}

// The first call builds the image, and the language guarantees that this happens once even with
// several threads. It is constant afterwards, so slot pointers stay valid and memories can share
// it without a lock.
const Image& TheImage()
{
    static const Image image = BuildImage();
    return image;
}

} // namespace

TransmitterMemory::TransmitterMemory() : bytes_(TheImage().start) {}

// The search gives the first slot whose name is not less than the key. For an unknown name that is
// a neighbour or the end, so both are checked, the end first. Names are case-sensitive.
const TransmitterMemory::Slot* TransmitterMemory::Find(std::string_view name)
{
    const auto& slots = TheImage().slots;
    const auto it = std::lower_bound(slots.begin(), slots.end(), name,
                                     [](const Slot& slot, std::string_view key) { return slot.name < key; });
    return it == slots.end() || it->name != name ? nullptr : &*it;
}

// The span refers to the memory itself: the setters write through it. The offsets fit because the
// array was copied from the image they were made for.
std::span<std::uint8_t> TransmitterMemory::Bytes(const Slot& slot)
{
    return std::span<std::uint8_t>(bytes_).subspan(slot.offset, slot.width);
}

std::span<const std::uint8_t> TransmitterMemory::Bytes(const Slot& slot) const
{
    return std::span<const std::uint8_t>(bytes_).subspan(slot.offset, slot.width);
}

bool TransmitterMemory::Has(std::string_view name) const
{
    return Find(name) != nullptr;
}

std::optional<ValueKind> TransmitterMemory::KindOf(std::string_view name) const
{
    const Slot* slot = Find(name);
    if (slot == nullptr)
        return std::nullopt;
    return slot->kind;
}

// The names come in plain character order: capitals before small letters, and x10 before x2.
std::vector<std::string> TransmitterMemory::Names() const
{
    std::vector<std::string> names;
    for (const Slot& slot : TheImage().slots)
        names.push_back(slot.name);
    return names;
}

std::size_t TransmitterMemory::WidthOf(std::string_view name) const
{
    const Slot* slot = Find(name);
    return slot == nullptr ? 0 : slot->width;
}

// Gives the live bytes without a copy, so later writes show through and the span must not outlive
// the memory. GetBytes returns an independent copy instead.
std::span<const std::uint8_t> TransmitterMemory::View(std::string_view name) const
{
    const Slot* slot = Find(name);
    if (slot == nullptr)
        return {};
    return Bytes(*slot);
}

std::optional<std::vector<std::uint8_t>> TransmitterMemory::GetBytes(std::string_view name) const
{
    const Slot* slot = Find(name);
    if (slot == nullptr)
        return std::nullopt;
    const auto bytes = Bytes(*slot);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

bool TransmitterMemory::SetBytes(std::string_view name, std::span<const std::uint8_t> bytes)
{
    const Slot* slot = Find(name);
    // The exact size match keeps the copy from running into the next value. The content is not
    // checked, so a date set this way can hold any day and month.
    if (slot == nullptr || bytes.size() != slot->width)
        return false;
    std::copy(bytes.begin(), bytes.end(), Bytes(*slot).begin());
    return true;
}

std::optional<double> TransmitterMemory::GetNumber(std::string_view name) const
{
    const Slot* slot = Find(name);
    if (slot == nullptr)
        return std::nullopt;
    const auto bytes = Bytes(*slot);
    // The slot's width follows from its kind, so each read below has the bytes it needs.
    switch (slot->kind)
    {
    case ValueKind::UInt8: return bytes[0];
    case ValueKind::UInt24: return *ReadUInt24(bytes);
    // The cast brings the sign back: 0xFFFFFFFF reads as -1, not 4294967295.
    case ValueKind::Int32: return static_cast<std::int32_t>(*ReadUInt32(bytes));
    case ValueKind::Float: return *ReadFloat(bytes);
    default: return std::nullopt;
    }
}

bool TransmitterMemory::SetNumber(std::string_view name, double value)
{
    const Slot* slot = Find(name);
    if (slot == nullptr)
        return false;
    // Encoding comes first, so a refused number leaves the old value in place. The encoded bytes
    // have the slot's width, as both follow from the kind.
    const auto bytes = EncodeNumber(slot->kind, value);
    if (!bytes)
        return false;
    std::copy(bytes->begin(), bytes->end(), Bytes(*slot).begin());
    return true;
}

// An unknown name or another kind gives 0, which a caller cannot tell from a stored zero.
float TransmitterMemory::Float(std::string_view name) const
{
    const Slot* slot = Find(name);
    return slot != nullptr && slot->kind == ValueKind::Float ? *ReadFloat(Bytes(*slot)) : 0.0f;
}

void TransmitterMemory::SetFloat(std::string_view name, float value)
{
    const Slot* slot = Find(name);
    if (slot == nullptr || slot->kind != ValueKind::Float)
        return;
    // Works on the bit pattern, so NaN is stored unchanged. 1.0 is 0x3F800000 and goes in as 3F 80
    // 00 00.
    const std::uint32_t raw = std::bit_cast<std::uint32_t>(value);
    auto bytes = Bytes(*slot);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(raw >> (24 - 8 * i));
}

// Floats, texts and dates give 0 here; a float is not converted to an integer.
std::uint32_t TransmitterMemory::UInt(std::string_view name) const
{
    const Slot* slot = Find(name);
    if (slot == nullptr)
        return 0;
    const auto bytes = Bytes(*slot);
    switch (slot->kind)
    {
    case ValueKind::UInt8: return bytes[0];
    case ValueKind::UInt24: return *ReadUInt24(bytes);
    case ValueKind::Int32: return *ReadUInt32(bytes); // the two's-complement bit pattern
    default: return 0;
    }
}

// Unlike SetNumber, it does not check the range but keeps the low bits: 300 written to a UInt8
// value becomes 44.
void TransmitterMemory::SetUInt(std::string_view name, std::uint32_t value)
{
    const Slot* slot = Find(name);
    if (slot == nullptr)
        return;
    auto bytes = Bytes(*slot);
    switch (slot->kind)
    {
    case ValueKind::UInt8: bytes[0] = static_cast<std::uint8_t>(value); break;
    case ValueKind::UInt24:
        // Shifts of 16, 8 and 0 put the high byte first and drop the top byte of the argument:
        // 0x00A7C1 is stored as 00 A7 C1.
        for (int i = 0; i < 3; ++i)
            bytes[i] = static_cast<std::uint8_t>(value >> (16 - 8 * i));
        break;
    case ValueKind::Int32:
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
        break;
    default: break;
    }
}

std::optional<std::string> TransmitterMemory::GetText(std::string_view name) const
{
    const Slot* slot = Find(name);
    if (slot == nullptr)
        return std::nullopt;
    const auto bytes = Bytes(*slot);
    switch (slot->kind)
    {
    case ValueKind::Packed: return UnpackAscii(bytes);
    case ValueKind::Ascii:
    {
        std::string text;
        // Reading ends at the first zero byte; characters after it show only in GetBytes. A text
        // that fills the whole slot has no zero at its end, so the loop also stops at the width.
        for (std::uint8_t b : bytes)
        {
            if (b == 0)
                break;
            text.push_back(static_cast<char>(b));
        }
        return text;
    }
    case ValueKind::Date:
    {
        // Bytes of 255 give the longest text, 2155-255-255, which is 12 characters and fits with
        // its terminator.
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", bytes[2] + 1900, bytes[1], bytes[0]);
        return std::string(text);
    }
    default: return std::nullopt;
    }
}

bool TransmitterMemory::SetText(std::string_view name, std::string_view text)
{
    const Slot* slot = Find(name);
    if (slot == nullptr)
        return false;
    auto bytes = Bytes(*slot);
    switch (slot->kind)
    {
    case ValueKind::Packed:
    {
        // A refused text leaves the old one untouched, as packing is finished before the copy.
        const auto packed = PackAscii(text, slot->length);
        if (!packed)
            return false;
        std::copy(packed->begin(), packed->end(), bytes.begin());
        return true;
    }
    case ValueKind::Ascii:
        if (text.size() > slot->length)
            return false;
        // Clears the rest of an older, longer text; without this, AB written over HELLO would read
        // ABLLO.
        std::fill(bytes.begin(), bytes.end(), 0);
        std::copy(text.begin(), text.end(), bytes.begin());
        return true;
    case ValueKind::Date:
    {
        int year = 0, month = 0, day = 0;
        char tail = 0;
        // The string copy supplies the terminator that sscanf needs and a string_view may lack.
        // Exactly three conversions means that no character followed the day: 2024-1-1 with two
        // trailing spaces has 10 characters but fills the tail and is refused. The years are those
        // one byte can hold. Month and day may be 0, so the text of an all-zero date, 1900-00-00,
        // is accepted; the day is not compared with the month's length.
        if (text.size() != 10 ||
            std::sscanf(std::string(text).c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) != 3 ||
            year < 1900 || year > 2155 || month < 0 || month > 12 || day < 0 || day > 31)
            return false;
        bytes[0] = static_cast<std::uint8_t>(day);
        bytes[1] = static_cast<std::uint8_t>(month);
        bytes[2] = static_cast<std::uint8_t>(year - 1900);
        return true;
    }
    default: return false;
    }
}

} // namespace hartsim
