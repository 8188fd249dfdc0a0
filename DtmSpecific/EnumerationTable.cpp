/*
 * Builds the value lists of the enumeration and bit-enumeration parameters, with their label and
 * help keys. EnumerationEntries picks a case by parameter id and puts the list together from
 * shared value sets, keys formed from the parameter name, and fixed tails. Some helpers return a
 * whole list, others append to the one in progress, so the order of the calls is the order of the
 * entries, and the cases make them by ascending value. Only the material and manufacturer tables
 * last between calls; the other lists are built anew each time.
 */
#include "DtmSpecific/EnumerationTable.h"

#include <algorithm>
#include <initializer_list>

namespace kr70::transmitter
{
namespace
{

using Entries = std::vector<EnumEntry>;

std::string Decimal(std::uint32_t value)
{
    return std::to_string(value);
}

// Pattern D for the listed values.
void AddPatternD(Entries& entries, const std::string& name, std::initializer_list<std::uint32_t> values)
{
    // The value goes into the key in decimal: value 122 of a parameter named `x` gets the label
    // x_122_EnumDescr and an empty help key.
    for (std::uint32_t value : values)
        entries.push_back({value, name + "_" + Decimal(value) + "_EnumDescr", ""});
}

// Pattern D for every value from first to last.
void AddPatternDRange(Entries& entries, const std::string& name, std::uint32_t first, std::uint32_t last)
{
    // Both ends are included, so 15 and 55 add 41 entries; a `first` above `last` adds none.
    // `last` must stay below the largest 32-bit value, or the condition would never turn false.
    for (std::uint32_t value = first; value <= last; ++value)
        entries.push_back({value, name + "_" + Decimal(value) + "_EnumDescr", ""});
}

// Has to be appended last: the values the cases add before a tail end at 56 or below, so 250 to
// 253 keep the list ascending.
void AddTailR(Entries& entries)
{
    entries.insert(entries.end(), {{250, "not_used", ""}, {251, "reserved", ""}, {252, "unknown", ""}, {253, "special", ""}});
}

// Differs from tail R only at 251, which reads `none` here instead of `reserved`.
void AddTailN(Entries& entries)
{
    entries.insert(entries.end(), {{250, "not_used", ""}, {251, "none", ""}, {252, "unknown", ""}, {253, "special", ""}});
}

// Only code 171 takes its keys from the parameter name, so parameters sharing this set have their
// own text for that unit and common texts for the rest.
Entries PressureUnits(const std::string& name)
{
    return {
        {1, "InH2O", "inches_of_water_68_degrees_F_help"},
        {2, "InHg", "inches_of_mercury_0_degrees_C_help"},
        {3, "FtH2O", "feet_of_water_68_degrees_F_help"},
        {4, "mmH2O", "millimeters_of_water_68_degrees_F_help"},
        {5, "mmHg", "millimeters_of_mercury_0_degrees_C_help"},
        {6, "psi", "pounds_per_square_inch_help"},
        {7, "bar", "bars_help"},
        {8, "mbar", "millibars_help"},
        {9, "g_SqCm", "grams_per_square_centimeter_help"},
        {10, "kg_SqCm", "kilograms_per_square_centimeter_help"},
        {11, "PA", "pascals_help"},
        {12, "kPA", "kilopascals_help"},
        {13, "torr", "torr_help"},
        {14, "ATM", "atmospheres_help"},
        {171, name + "_171_EnumDescr", name + "_171_EnumHelp"},
        {237, "mega_pascals", "megapascals_help"},
        {238, "in_H2O_4_degrees_C", "inches_of_water_4_degrees_C_help"},
        {239, "mm_H2O_4_degrees_C", "millimeters_of_water_4_degrees_C_help"},
    };
}

Entries TemperatureUnits()
{
    return {
        {32, "degC", "degrees_celsius_help"},
        {33, "degF", "degrees_fahrenheit_help"},
        {34, "degR", "degrees_rankine_help"},
        {35, "Kelvin", "degrees_kelvin_help"},
    };
}

// The shared material set; each parameter takes the values it lists.
void AddMaterials(Entries& entries, std::initializer_list<std::uint32_t> values)
{
    // Built once, on the first call; the language makes that initialization thread-safe. Callers
    // receive copies of the rows.
    static const Entries kMaterials = {
        {2, "stainless_steel_316", "stainless_steel_316_help"},
        {3, "hastelloy_c", "hastelloy_c_help"},
        {4, "monel", "monel_help"},
        {5, "tantalum", "tantalum_help"},
        {6, "titanium", "titanium_help"},
        {19, "stainless_steel_316l_sup", "stainless_steel_316l_help"},
        {26, "nickel", "nickel_help"},
    };
    for (std::uint32_t value : values)
    {
        // Each listed value must have a row in the table above, because the search result is
        // dereferenced directly. A new material therefore needs its row before a case may list it.
        const auto found = std::find_if(kMaterials.begin(), kMaterials.end(),
                                        [value](const EnumEntry& entry) { return entry.value == value; });
        entries.push_back(*found);
    }
}

// The signalling codes; only `physical_signaling_codes` gives entry 3 a help key.
Entries SignallingCodes(bool withRs232Help)
{
    return {
        {0, "bell_202_current", ""},
        {1, "bell_202_voltage", ""},
        {2, "rs_485", ""},
        {3, "rs_232", withRs232Help ? "rs_232_help" : ""},
        {6, "special", ""},
    };
}

// The eight bits 1 ... 128 of a bit enumeration, labelled by `labelOf(k)`
// with k = 1 for bit 1 up to k = 8 for bit 128.
template <typename LabelOf>
Entries EightBits(LabelOf labelOf)
{
    Entries entries;
    // The shift turns the bit number into the bit value: k = 4 gives 1u << 3 = 8. The label
    // function receives the number 4, not the value 8.
    for (std::uint32_t k = 1; k <= 8; ++k)
        entries.push_back({1u << (k - 1), labelOf(k), ""});
    return entries;
}

// Pattern B for the listed bit values.
Entries PatternB(const std::string& name, std::initializer_list<std::uint32_t> bits)
{
    // Unlike in EightBits, the key holds the bit value itself, so bit 64 ends in _64_BitEnumDescr.
    // Bits that are not listed get no entry.
    Entries entries;
    for (std::uint32_t bit : bits)
        entries.push_back({bit, name + "_" + Decimal(bit) + "_BitEnumDescr", ""});
    return entries;
}

Entries DeviceSpecificStatus(std::uint32_t n)
{
    // `n` becomes part of the key and the bits count from 1: with n = 18, bit value 128 is
    // labelled fld_dev_stat18_8.
    return EightBits([n](std::uint32_t k) { return "fld_dev_stat" + Decimal(n) + "_" + Decimal(k); });
}

// Analog channels: channel group g (1 to 3) covers the channels 8(g-1)+1 ... 8g.
Entries AnalogChannels(std::uint32_t group, const char* suffix)
{
    // Group 3 starts at 8 * 2 + 1 = 17, so bit value 1 is labelled ac17 and bit value 128 ac24,
    // each followed by the suffix.
    return EightBits([group, suffix](std::uint32_t k) { return "ac" + Decimal(8 * (group - 1) + k) + suffix; });
}

} // namespace

const std::vector<Manufacturer>& HartManufacturers()
{
    // The included text lands inside this braced list, so it may hold nothing but initializer rows
    // of code and key. The vector is static, which keeps the returned reference valid after the
    // call.
    static const std::vector<Manufacturer> manufacturers = {
#include "ManufacturerTable.inc"
    };
    return manufacturers;
}

std::string ManufacturerDisplayName(const std::string& key)
{
    // Works on a copy, since the key with its underscores is still needed as the label key of the
    // entry.
    std::string text = key;
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

std::vector<EnumEntry> EnumerationEntries(std::uint32_t parameterId, const std::string& name)
{
    // Starts empty, which the appending cases rely on and which is also the result for an id
    // without a case.
    Entries entries;
    switch (parameterId)
    {
    // Enumerations.
    case 4:
        // This label is written out in full, so it does not change with the `name` passed in.
        entries.push_back({188, "manufacturer_id_188_EnumDescr", ""});
        break;
    case 5:
        AddPatternD(entries, name, {122, 123, 125, 127});
        break;
    case 101:
        entries = SignallingCodes(true);
        break;
    case 11:
        entries = SignallingCodes(false);
        break;
    case 14:
    case 90:
        entries = PressureUnits(name);
        break;
    case 23:
        entries = {{0, "high", ""}, {1, "low", ""}, {239, "hold_last_output_value", ""}, {251, "none", ""}};
        break;
    case 24:
    case 92:
    case 94:
        entries = TemperatureUnits();
        break;
    case 149:
    case 150:
        entries = {{0, "empty_bit_0_EnumDescr", ""}};
        break;
    case 39:
    case 146:
    case 147:
    case 148:
        entries = {{0, "empty_byte_0_EnumDescr", ""}};
        break;
    case 28:
    case 29:
    case 82:
    case 83:
    case 84:
    case 85:
    case 78:
        // These parameters share the values 0 and 1 but not the texts, because each name yields
        // its own keys.
        AddPatternD(entries, name, {0, 1});
        break;
    case 33:
        entries = {{0, "linear", ""}, {1, "square_root", ""}, {4, "special_curve", ""}, {5, "square", ""}};
        break;
    case 36:
        entries = {{0, "no", ""}, {1, "yes", ""}};
        break;
    case 37:
        // The manufacturer key serves unchanged as the label key, and the entries keep the order
        // of the manufacturer table.
        for (const Manufacturer& manufacturer : HartManufacturers())
            entries.push_back({manufacturer.code, manufacturer.key, ""});
        break;
    case 47:
        entries = {{0, "normal", ""}};
        break;
    case 75:
        entries = {{39, "mA", ""}};
        break;
    case 62:
        AddPatternDRange(entries, name, 1, 37);
        AddTailN(entries);
        break;
    case 58:
        AddPatternDRange(entries, name, 1, 16);
        AddTailR(entries);
        break;
    case 59:
        // Value 19 still comes from the shared materials, while 40 and 41 get keys of this
        // parameter's own.
        AddMaterials(entries, {2, 3, 4, 5, 6, 19});
        AddPatternD(entries, name, {40, 41});
        AddTailR(entries);
        break;
    case 61:
    case 67:
        AddPatternD(entries, name, {3, 4, 5, 6, 56});
        AddTailR(entries);
        break;
    case 63:
        AddPatternDRange(entries, name, 1, 10);
        AddTailR(entries);
        break;
    case 64:
        AddPatternDRange(entries, name, 1, 14);
        AddTailR(entries);
        break;
    case 65:
        // The materials are added in two calls so that 10 falls between 6 and 19. Listing 19 in
        // the first call would put it ahead of 10 and break the ascending order.
        AddMaterials(entries, {2, 3, 4, 5, 6});
        AddPatternD(entries, name, {10});
        AddMaterials(entries, {19});
        AddTailR(entries);
        break;
    case 66:
        AddMaterials(entries, {2, 3, 4, 5, 6});
        AddPatternD(entries, name, {10});
        AddMaterials(entries, {19, 26});
        AddTailR(entries);
        break;
    case 68:
        AddPatternDRange(entries, name, 1, 19);
        AddTailR(entries);
        break;
    case 69:
    case 70:
        AddPatternDRange(entries, name, 1, 27);
        AddTailR(entries);
        break;
    case 71:
        AddPatternDRange(entries, name, 1, 5);
        AddTailR(entries);
        break;
    case 72:
        // This range starts at 15, not 1; with the tail the list has 41 + 4 = 45 entries.
        AddPatternDRange(entries, name, 15, 55);
        AddTailN(entries);
        break;
    case 60:
        // Listed singly instead of as a range because 11 has no entry.
        AddPatternD(entries, name, {10, 12, 13, 14, 15});
        AddTailN(entries);
        break;
    case 79:
        AddPatternD(entries, name, {0, 1, 2});
        break;

    // Bit enumerations.
    case 12:
        // The bits 8, 16 and 32 have no entry here.
        entries = {{1, "Multisens_Dev", ""},
                   {2, "EEPROM_Ctrl", ""},
                   {4, "protocol_bridge_device", ""},
                   {64, "psk_capable_device", ""},
                   {128, "psk_loop_current_disabled", ""}};
        break;
    case 40:
        // The argument is the number inside the label key, not the parameter id: these labels run
        // from fld_dev_stat0_1 to fld_dev_stat0_8.
        entries = DeviceSpecificStatus(0);
        break;
    case 41:
        entries = DeviceSpecificStatus(1);
        break;
    case 42:
        entries = DeviceSpecificStatus(4);
        break;
    case 43:
        entries = DeviceSpecificStatus(5);
        break;
    case 54:
        entries = DeviceSpecificStatus(18);
        break;
    case 55:
        entries = DeviceSpecificStatus(22);
        break;
    case 56:
        entries = DeviceSpecificStatus(23);
        break;
    case 57:
        entries = DeviceSpecificStatus(24);
        break;
    case 51:
        // The `_fixed` and `_saturated` cases cover the same channels, 1 to 24 in three groups of
        // eight, and differ only in the suffix.
        entries = AnalogChannels(1, "_fixed");
        break;
    case 52:
        entries = AnalogChannels(2, "_fixed");
        break;
    case 53:
        entries = AnalogChannels(3, "_fixed");
        break;
    case 48:
        entries = AnalogChannels(1, "_saturated");
        break;
    case 49:
        entries = AnalogChannels(2, "_saturated");
        break;
    case 50:
        entries = AnalogChannels(3, "_saturated");
        break;
    case 44:
        // Bit values 2 and 4 are left out, so this list cannot come from EightBits, which fills in
        // all eight.
        entries = PatternB(name, {1, 8, 16, 32, 64, 128});
        break;
    case 45:
        entries = PatternB(name, {1, 2, 4, 8, 64});
        break;
    case 46:
        entries = {{1, "maintenance_required", ""}, {2, "device_variable_alert", ""}};
        break;
    default:
        break;
    }
    return entries;
}

} // namespace kr70::transmitter
