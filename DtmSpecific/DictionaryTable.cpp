/*
 * Holds the parameter dictionary as compile-time rows plus a few rules and turns them into
 * PrimitiveParameter records on first use. BuildPrimitiveParameters works in two passes: it
 * creates the parameters from kRows and the x and y points, then completes each one from the
 * numeric settings, enumeration defaults, dynamic ids and input ids. The id is the key that joins
 * these tables, while the order of kRows only fixes the creation order. Unit relations,
 * collections and method actions refer to the same ids, and index arrays refer to the collections;
 * they are separate static lists that do not change once built.
 */
#include "DtmSpecific/DictionaryTable.h"

#include "DtmSpecific/EnumerationTable.h"
#include "Contracts/ParameterTypes.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <map>

namespace kr70::transmitter
{
namespace
{

// A key that the initializer does not set at all (as opposed to "" which it
// sets to the empty text).
constexpr const char* kNotSet = nullptr;

// One line of the creation-order table: id, name, type code, string length,
// label key, help key, handling.
struct Row
{
    // Has to be unique and outside 103 to 144, the ids of the generated points.
    // FindPrimitiveParameter returns the first match, so a second parameter with the same id could
    // not be reached through it.
    std::uint32_t id;
    // Passed to EnumerationEntries together with the id, so check a rename against that lookup.
    const char* name;
    EValueType type;
    // Number of characters for the text types, for example 32 for message. The other rows have 0,
    // because their width follows from the type code alone.
    std::uint32_t length;
    // kNotSet and the empty string differ for both keys: row 101 has no label but an empty help
    // key, while row 145 has a label and no help key.
    const char* label;
    const char* help;
    EParameterHandling access;
};

// The handlings, short for the rows.
constexpr EParameterHandling kRead = ParameterHandling_Read;
constexpr EParameterHandling kWrite = ParameterHandling_Write;
constexpr EParameterHandling kReadWrite = ParameterHandling_ReadWrite;

// Creation order 1 to 103; the linearisation points (orders 104 to 145)
// follow by rule in BuildPrimitiveParameters.
constexpr Row kRows[] = {
    {4, "manufacturer_id", EEnum8, 0, "manufacturer_id", "manufacturer_id_code_help", kRead},
    {5, "device_type", EEnum8, 0, "device_type", "manufacturers_device_type_help", kRead},
    {6, "request_preambles", EUInt8, 0, "number_of_request_preambles", "number_of_request_preambles_help", kRead},
    {7, "universal_revision", EUInt8, 0, "universal_revision", "universal_revision_help", kRead},
    {8, "transmitter_revision", EUInt8, 0, "transmitter_revision", "field_device_revision_help", kRead},
    {9, "software_revision", EUInt8, 0, "software_revision", "field_device_software_revision_help", kRead},
    {10, "hardware_revision", EUInt8, 0, "hardware_revision", "hardware_revision_help", kRead},
    {101, "physical_signaling_codes", EEnum8, 0, kNotSet, "", kReadWrite},
    {11, "physical_signaling_code", EEnum8, 0, "physical_signalling_code", "physical_signalling_code_help", kRead},
    {12, "device_flags", EBitEnum8, 0, "device_flags", "field_device_flags_help", kRead},
    {13, "device_id", EUInt24, 0, "device_identification", "field_device_identification_help", kRead},
    {14, "pressureUnits", EEnum8, 0, "pressure_value_unit", "digital_units_pressure_help", kWrite},
    {15, "pressureValue", EFloat, 0, "pressure_value", "digital_value_pressure_help", kRead},
    {16, "loopCurrent", EFloat, 0, "loop_current", "loop_current_help", kReadWrite},
    {23, "loop_alarm_code", EEnum8, 0, "alarm_select", "alarm_code_help", kReadWrite},
    {17, "percentRange", EFloat, 0, "pv_percent_range", "percent_of_range_help", kRead},
    {18, "pressureUSL", EFloat, 0, "pressure_upper_sensor_limit", "upper_sensor_limit_pressure_help", kRead},
    {19, "pressureLSL", EFloat, 0, "pressure_lower_sensor_limit", "lower_sensor_limit_pressure_help", kRead},
    {20, "pressureMinimumSpan", EFloat, 0, "pressure_minimum_span", "minimum_span_pressure_help", kRead},
    {21, "pressureDampingValue", EFloat, 0, "pressure_damping_value", "seconds_damping_value_pressure_help", kReadWrite},
    {22, "pressureSerialNumber", EUInt24, 0, "pressure_sensor_serial_number", "sensor_serial_number_help", kRead},
    {24, "electronic_temp_units", EEnum8, 0, "electronic_temp_units_Label", "electronic_temp_units_Help", kRead},
    {26, "electronic_temp_value", EFloat, 0, "electronic_temp_value_Label", "electronics_temperature_help", kRead},
    {25, "temp_glowicy_value", EFloat, 0, "temp_glowicy_value_Label", "electronics_temperature_help", kRead},
    {27, "temp_adc_value", EFloat, 0, "temp_adc_value_Label", "electronics_temperature_help", kRead},
    {149, "141_bit5", EEnum8, 0, "empty_bit_Label", "empty_bit_Help", kReadWrite},
    {150, "141_bit4", EEnum8, 0, "empty_bit_Label", "empty_bit_Help", kReadWrite},
    {28, "current_alarm", EEnum8, 0, "current_alarm_Label", "current_alarm_Help", kReadWrite},
    {29, "current_range_mode", EEnum8, 0, "current_range_mode_Label", "current_range_mode_Help", kReadWrite},
    {82, "oscillator_state", EEnum8, 0, "oscillator_state_Label", "oscillator_state_Help", kReadWrite},
    {84, "ADC7794_state", EEnum8, 0, "ADC7794_state_Label", "ADC7794_state_Help", kReadWrite},
    {83, "ADC7794_dyn", EEnum8, 0, "ADC7794_dyn_Label", "ADC7794_dyn_Help", kReadWrite},
    {85, "EEPROM_state", EEnum8, 0, "EEPROM_state_Label", "EEPROM_state_Help", kReadWrite},
    {30, "message", EPackedAscii, 32, "message", "message_help", kReadWrite},
    {31, "descriptor", EPackedAscii, 16, "descriptor", "discriptor_help", kReadWrite},
    {32, "date", EDate, 0, "date", "date_help", kReadWrite},
    {33, "transfer_function", EEnum8, 0, "transfer_function", "transfer_function_help", kReadWrite},
    {34, "upperRange_value", EFloat, 0, "pv_urv", "upper_range_value_help", kReadWrite},
    {35, "lowerRange_value", EFloat, 0, "pv_lrv", "lower_range_value_help", kReadWrite},
    {36, "write_protect", EEnum8, 0, "write_protect", "write_protect_mode_help", kReadWrite},
    {37, "private_label_distributor", EEnum8, 0, "private_label_distributor", "private_label_distributor_help", kRead},
    {38, "final_assembly_number", EUInt24, 0, "final_assembly_number", "final_assembly_number_help", kReadWrite},
    {90, "eep_max_work_press_uc", EEnum8, 0, "eep_max_work_press_uc_Label", "eep_max_work_press_uc_Help", kRead},
    {91, "eep_max_work_press", EFloat, 0, "eep_max_work_press_Label", "eep_max_work_press_Help", kRead},
    {92, "eep_min_temp_unit_code", EEnum8, 0, "eep_min_temp_unit_code_Label", "eep_min_temp_unit_code_Help", kRead},
    {93, "eep_min_temp_value", EFloat, 0, "eep_min_temp_value_Label", "eep_min_temp_value_Help", kRead},
    {94, "eep_max_temp_unit_code", EEnum8, 0, "eep_max_temp_unit_code_Label", "eep_max_temp_unit_code_Help", kRead},
    {95, "eep_max_temp_value", EFloat, 0, "eep_max_temp_value_Label", "eep_max_temp_value_Help", kRead},
    {39, "empty_byte", EEnum8, 0, "empty_byte_Label", "empty_byte_Help", kReadWrite},
    {146, "128_empty_byte", EEnum8, 0, "empty_byte_Label", "empty_byte_Help", kReadWrite},
    {147, "141_byte0", EEnum8, 0, "empty_byte_Label", "empty_byte_Help", kReadWrite},
    {148, "141_byte1", EEnum8, 0, "empty_byte_Label", "empty_byte_Help", kReadWrite},
    {40, "device_specific_status_0", EBitEnum8, 0, "device_specific_status_0", "field_device_status_0_help", kRead},
    {41, "device_specific_status_1", EBitEnum8, 0, "device_specific_status_1", "field_device_status_1_help", kRead},
    {42, "device_specific_status_4", EBitEnum8, 0, "device_specific_status_4", "field_device_status_4_help", kRead},
    {43, "device_specific_status_5", EBitEnum8, 0, "device_specific_status_5", "field_device_status_5_help", kRead},
    {53, "analog_channel_fixed3", EBitEnum8, 0, "analog_output_fixed", "analog_output_fixed_help", kRead},
    {52, "analog_channel_fixed2", EBitEnum8, 0, "analog_output_fixed", "analog_output_fixed_help", kRead},
    {51, "analog_channel_fixed1", EBitEnum8, 0, "analog_output_fixed", "analog_output_fixed_help", kRead},
    {48, "analog_channel_saturated1", EBitEnum8, 0, "analog_output_saturated", "analog_output_saturated_help", kRead},
    {49, "analog_channel_saturated2", EBitEnum8, 0, "analog_output_saturated", "analog_output_saturated_help", kRead},
    {50, "analog_channel_saturated3", EBitEnum8, 0, "analog_output_saturated", "analog_output_saturated_help", kRead},
    {54, "device_specific_status_18", EBitEnum8, 0, "device_specific_status_18", "field_device_status_18_help", kRead},
    {55, "device_specific_status_22", EBitEnum8, 0, "device_specific_status_22", "field_device_status_22_help", kRead},
    {56, "device_specific_status_23", EBitEnum8, 0, "device_specific_status_23", "field_device_status_23_help", kRead},
    {57, "device_specific_status_24", EBitEnum8, 0, "device_specific_status_24", "field_device_status_24_help", kRead},
    {44, "wrd_SSMod_H", EBitEnum8, 0, "wrd_SSMod_H_Label", "wrd_SSMod_H_Help", kRead},
    {45, "wrd_SSMod_L", EBitEnum8, 0, "wrd_SSMod_L_Label", "wrd_SSMod_L_Help", kRead},
    {46, "extended_fld_device_status", EBitEnum8, 0, "extended_field_device_status", "extended_field_device_status_help", kRead},
    {47, "operatingMode", EEnum8, 0, "operating_mode_1", "operating_mode_1_help", kRead},
    {102, "response_preambles", EUInt8, 0, "number_of_response_preambles", "number_of_response_preambles_help", kWrite},
    {73, "sensor_lower_trim_point", EFloat, 0, "sensor_lower_trim_point_Label", "sensor_lower_trim_point_Help", kReadWrite},
    {74, "sensor_upper_trim_point", EFloat, 0, "sensor_upper_trim_point_Label", "sensor_upper_trim_point_Help", kReadWrite},
    {75, "current_units", EEnum8, 0, "current_units_Label", "current_units_Help", kRead},
    {76, "current_lower_trim_point", EFloat, 0, "current_lower_trim_point_Label", "current_lower_trim_point_Help", kRead},
    {77, "current_upper_trim_point", EFloat, 0, "current_upper_trim_point_Label", "current_upper_trim_point_Help", kRead},
    {62, "nominal_measuring_range", EEnum8, 0, "nominal_measuring_range_Label", "nominal_measuring_range_Help", kRead},
    {58, "process_connection_type", EEnum8, 0, "process_connection_type_Label", "process_connection_type_Help", kRead},
    {59, "process_connection_material", EEnum8, 0, "process_connection_material_Label", "process_connection_material_Help", kRead},
    {61, "sensor_filling_fluid", EEnum8, 0, "sensor_filling_fluid_Label", "sensor_filling_fluid_Help", kRead},
    {63, "static_pressure", EEnum8, 0, "static_pressure_Label", "static_pressure_Help", kRead},
    {64, "diaphragm_seal_size", EEnum8, 0, "diaphragm_seal_size_Label", "diaphragm_seal_size_Help", kRead},
    {65, "seal_diaphragm_material", EEnum8, 0, "seal_diaphragm_material_Label", "seal_diaphragm_material_Help", kRead},
    {66, "seal_contact_face_material", EEnum8, 0, "seal_contact_face_material_Label", "seal_contact_face_material_Help", kRead},
    {67, "seal_filling_fluid", EEnum8, 0, "seal_filling_fluid_Label", "seal_filling_fluid_Help", kRead},
    {68, "nominal_pressure", EEnum8, 0, "nominal_pressure_Label", "nominal_pressure_Help", kRead},
    {69, "length_capillary_H", EEnum8, 0, "length_capillary_H_Label", "length_capillary_H_Help", kRead},
    {70, "length_capillary_L", EEnum8, 0, "length_capillary_L_Label", "length_capillary_L_Help", kRead},
    {71, "configuration_of_seal", EEnum8, 0, "configuration_of_seal_Label", "configuration_of_seal_Help", kRead},
    {72, "flange_type", EEnum8, 0, "flange_type", "flange_type_help", kRead},
    {60, "o_ring_material", EEnum8, 0, "oring_material", "o_ring_material_help", kRead},
    {78, "channel_number", EEnum8, 0, "channel_number_Label", "channel_number_Help", kWrite},
    {79, "kind_of_trim", EEnum8, 0, "kind_of_trim_Label", "kind_of_trim_Help", kWrite},
    {86, "filtracja", EUInt8, 0, "cpu_hardware_major_revision_Label", "cpu_hardware_major_revision_Help", kRead},
    {87, "product_code", EAscii, 16, "product_code_Label", "product_code_Help", kRead},
    {88, "separator_code", EAscii, 16, "separator_code_Label", "separator_code_Help", kRead},
    {89, "manifold_code", EAscii, 16, "manifold_code_Label", "manifold_code_Help", kRead},
    {96, "long_tag", EAscii, 24, "long_tag_Label", "long_tag_Help", kReadWrite},
    {97, "startpoint_rad", EFloat, 0, "startpoint_rad_Label", "startpoint_rad_Help", kReadWrite},
    {98, "old_customer_code", EInt32, 0, "old_customer_code_Label", "old_customer_code_Help", kWrite},
    {99, "new_customer_code", EInt32, 0, "new_customer_code_Label", "new_customer_code_Help", kWrite},
    {100, "protect_code", EInt32, 0, "protect_code_Label", "protect_code_Help", kWrite},
    {145, "dummy_integer", EInt32, 0, "dummy_integer_Label", kNotSet, kRead},
};

// The linearisation points: x20 ... x0 have the ids 103 ... 123 and y20 ... y0
// the ids 124 ... 144, created in that order after the rows above.
constexpr std::uint32_t kFirstXId = 103;
// Follows the 21 x ids directly (103 + 20 + 1 = 124), so the two ranges neither overlap nor leave
// a gap. The id after y0, 145, belongs to dummy_integer.
constexpr std::uint32_t kFirstYId = 124;
// The points run from 20 down to 0, which makes 21 for each axis. NumericRows and InputSignalIds
// spell out the resulting id range 103 to 144 and have to follow a change here.
constexpr std::uint32_t kLastPoint = 20;

// The largest finite float written as a double, so a range from minus to plus this value admits
// every finite float.
constexpr double kLargestFloat = 3.4028234663852886e38;
// Zero can stand for no unit parameter because no parameter has that id; the lowest one in use is
// 4.
constexpr std::uint32_t kNoUnitParameter = 0;

// One line of the numeric settings: the ids it applies to, the dictionary's own
// display format (null: the factory's or none), the unit text or unit
// parameter, the range, the default and the factor.
struct NumericRow
{
    // An id may stand in one row only, because the build loop applies each row that contains it.
    std::vector<std::uint32_t> ids;
    const char* displayFormat;
    const char* unitText;
    // A unit that is itself a parameter goes here, and unitText is then empty; a fixed unit goes
    // into unitText, and this stays kNoUnitParameter.
    std::uint32_t unitParameter;
    double minimum;
    double maximum;
    // No value means that there is no default, which is not the same as the default 0 that ids 98,
    // 99, 100 and 145 have.
    std::optional<double> defaultValue;
    double factor;
};

// Both ends are included, so IdRange(40, 45) gives six ids. A first above last gives an empty
// list. last has to stay below the largest 32-bit number, because the loop ends only when id
// exceeds it.
std::vector<std::uint32_t> IdRange(std::uint32_t first, std::uint32_t last)
{
    std::vector<std::uint32_t> ids;
    for (std::uint32_t id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

// Built at run time and returned by value, since the vector members rule out a constexpr table
// like kRows. Each integer and float parameter of the dictionary has its row here; a new one
// without a row would get no numeric settings and no unit.
std::vector<NumericRow> NumericRows()
{
    const double F = kLargestFloat;
    // Where nothing tighter applies, the range is that of the type: 0 to 255 for one byte, 0 to
    // 16777215 (2 to the power 24, less 1) for three bytes, and the signed 32-bit limits, which a
    // double holds exactly. Tighter ranges are, for example, 5 to 20 for id 102 and 0 to 100 for
    // id 97. The points are fractions from 0 to 1 with the factor 100 and the unit text Percent,
    // so 0.25 corresponds to 25 percent.
    return {
        {{6, 8, 9, 10}, nullptr, "", kNoUnitParameter, 0, 255, std::nullopt, 1},
        {{7}, nullptr, "", kNoUnitParameter, 5, 255, 5.0, 1},
        {{102}, nullptr, "", kNoUnitParameter, 5, 20, 5.0, 1},
        {{86}, "%2d", "", kNoUnitParameter, 68, 255, std::nullopt, 1},
        {{13, 38}, nullptr, "", kNoUnitParameter, 0, 16777215, std::nullopt, 1},
        {{22}, "%7d", "", kNoUnitParameter, 0, 16777215, std::nullopt, 1},
        {{98, 99, 100, 145}, nullptr, "", kNoUnitParameter, -2147483648.0, 2147483647.0, 0.0, 1},
        {{15, 18, 19, 20}, "%6.3f", "", 14, -F, F, std::nullopt, 1},
        {{34, 35}, "%.3f", "", 14, -F, F, std::nullopt, 1},
        {{73, 74}, nullptr, "", 14, -F, F, std::nullopt, 1},
        {{16}, "%.3f", "mA", kNoUnitParameter, -F, F, std::nullopt, 1},
        {{17}, "%.3f", "Percent", kNoUnitParameter, -F, F, std::nullopt, 1},
        {{21}, "%.3f", "sec", kNoUnitParameter, -F, F, std::nullopt, 1},
        {{25, 26, 27}, "%.1f", "", 24, -F, F, std::nullopt, 1},
        {{91}, "%6.2f", "", 90, -F, F, std::nullopt, 1},
        {{93, 95}, "%6.2f", "", kNoUnitParameter, -F, F, std::nullopt, 1},
        {{76}, nullptr, "current_lower_trim_point_ConstantUnit", kNoUnitParameter, -F, F, std::nullopt, 1},
        {{77}, nullptr, "current_upper_trim_point_ConstantUnit", kNoUnitParameter, -F, F, std::nullopt, 1},
        {{97}, "%5.2f", "Percent", kNoUnitParameter, 0, 100, std::nullopt, 1},
        {IdRange(103, 144), "%3.1f", "Percent", kNoUnitParameter, 0, 1, 1.0, 100},
    };
}

// Enumeration defaults (id, value).
std::map<std::uint32_t, std::uint32_t> EnumDefaults()
{
    // The ids listed are all EEnum8 rows of kRows. An id that is left out is not given the default
    // 0: the build does not touch its enumDefault.
    return {
        {5, 0},   {14, 12}, {90, 12}, {92, 32}, {94, 32}, {28, 0},  {29, 0},  {39, 0},  {78, 0},
        {82, 0},  {83, 0},  {84, 0},  {85, 0},  {146, 0}, {147, 0}, {148, 0}, {149, 0}, {150, 0},
    };
}

// The ids whose dynamic flag is set: six single ones, then 40 to 45 and 48 to 57, 22 in all. Ids
// 46 and 47 lie between the two ranges and are not dynamic, so the ranges cannot be merged.
std::vector<std::uint32_t> DynamicIds()
{
    std::vector<std::uint32_t> ids = {15, 16, 17, 25, 26, 27};
    for (std::uint32_t id : IdRange(40, 45))
        ids.push_back(id);
    for (std::uint32_t id : IdRange(48, 57))
        ids.push_back(id);
    return ids;
}

// The ids that get SignalType::Input: ten single ones and the 42 points. This is independent of
// the dynamic flag: 17 and 25 to 27 are in both lists, 15 and 16 only in the dynamic one. Other
// parameters keep the signal type they were constructed with.
std::vector<std::uint32_t> InputSignalIds()
{
    std::vector<std::uint32_t> ids = {17, 24, 25, 26, 27, 33, 34, 35, 79, 97};
    for (std::uint32_t id : IdRange(103, 144))
        ids.push_back(id);
    return ids;
}

// A linear search, so the lists need no sorting. The longest has 52 ids, and the search runs only
// while the dictionary is built.
bool Contains(const std::vector<std::uint32_t>& ids, std::uint32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Fills in only what a row holds. Entries, enumeration default, dynamic flag, signal type and
// numeric settings are still missing from the result and are added by the second pass of
// BuildPrimitiveParameters.
PrimitiveParameter FromRow(const Row& row)
{
    PrimitiveParameter parameter;
    parameter.id = row.id;
    parameter.name = row.name;
    parameter.typeCode = row.type;
    parameter.length = row.length;
    // This compares the pointer with null, not the text, so an empty string literal passes the
    // test and sets an empty key.
    if (row.label != kNotSet)
        parameter.label = row.label;
    if (row.help != kNotSet)
        parameter.help = row.help;
    parameter.access = row.access;
    return parameter;
}

// The settings go by id and apply to table rows and generated points alike, so all parameters are
// created before any is completed. The first pass gives 103 rows plus 42 points, 145 parameters;
// the second changes them in place and keeps their order.
std::vector<PrimitiveParameter> BuildPrimitiveParameters()
{
    std::vector<PrimitiveParameter> parameters;
    for (const Row& row : kRows)
        parameters.push_back(FromRow(row));
    for (char axis : {'x', 'y'})
    {
        const std::uint32_t firstId = axis == 'x' ? kFirstXId : kFirstYId;
        for (std::uint32_t step = 0; step <= kLastPoint; ++step)
        {
            PrimitiveParameter point;
            // Ids count up while the names count down: on the x axis step 0 gives id 103 and x20,
            // step 7 gives id 110 and x13, and step 20 gives id 123 and x0. On the y axis step 7
            // gives id 131 and y13.
            point.id = firstId + step;
            point.name = std::string(1, axis) + std::to_string(kLastPoint - step);
            point.typeCode = EFloat;
            point.label = point.name + "_Label";
            point.help = point.name + "_Help";
            point.access = ParameterHandling_ReadWrite;
            parameters.push_back(point);
        }
    }

    // Each of these functions returns a new container, so they are called once here and not for
    // every parameter.
    const std::vector<NumericRow> numericRows = NumericRows();
    const std::vector<std::uint32_t> dynamicIds = DynamicIds();
    const std::vector<std::uint32_t> inputIds = InputSignalIds();
    const std::map<std::uint32_t, std::uint32_t> enumDefaults = EnumDefaults();
    for (PrimitiveParameter& parameter : parameters)
    {
        // Called for every parameter whatever its type, so numeric and text parameters and the
        // generated points go through this lookup too.
        parameter.entries = EnumerationEntries(parameter.id, parameter.name);
        if (const auto found = enumDefaults.find(parameter.id); found != enumDefaults.end())
            parameter.enumDefault = found->second;
        parameter.dynamic = Contains(dynamicIds, parameter.id);
        if (Contains(inputIds, parameter.id))
            parameter.signalType = SignalType::Input;
        // The loop does not stop at a match, which is harmless while the ids of the rows are
        // disjoint. With an id in two rows, the later row would replace the numeric settings and
        // the unit text, but the unit parameter of the earlier row would remain if the later row
        // has none.
        for (const NumericRow& numericRow : numericRows)
        {
            if (!Contains(numericRow.ids, parameter.id))
                continue;
            NumericSettings settings;
            // A null format leaves the one that NumericSettings starts with: id 7 keeps it, while
            // id 86 gets %2d.
            if (numericRow.displayFormat != nullptr)
                settings.displayFormat = numericRow.displayFormat;
            settings.defaultValue = numericRow.defaultValue;
            settings.rangeMinimum = numericRow.minimum;
            settings.rangeMaximum = numericRow.maximum;
            settings.factor = numericRow.factor;
            parameter.numeric = settings;
            parameter.unitText = numericRow.unitText;
            // Id 15 gets unit parameter 14 and an empty unit text; id 16 gets the text mA, and its
            // unitParameter is left as constructed.
            if (numericRow.unitParameter != kNoUnitParameter)
                parameter.unitParameter = numericRow.unitParameter;
        }
    }
    return parameters;
}

} // namespace

// Looks up the type's entry in ValueTypeInfo and maps its family to the kind of parameter to
// create. The parameterClass test comes first, so a type without a parameter class is Unsupported
// even when its family is one of those handled below.
CreationKind CreationKindOf(std::uint32_t typeCode)
{
    const SValueTypeInfo& info = ValueTypeInfo(typeCode);
    if (!info.parameterClass)
        return CreationKind::Unsupported;
    switch (info.family)
    {
    case EValueFamily::Unsigned:
    case EValueFamily::Signed:
    case EValueFamily::Floating:
        return CreationKind::Numeric;
    case EValueFamily::Enumeration:
        return CreationKind::Enumeration;
    case EValueFamily::BitEnumeration:
        return CreationKind::BitEnumeration;
    case EValueFamily::Text:
        return CreationKind::String;
    case EValueFamily::DateOrTime:
        return CreationKind::Date;
    // A family without a case above ends here, so a newly added one counts as unsupported until it
    // is given a kind.
    default:
        return CreationKind::Unsupported;
    }
}

// Gives the width in bytes, where 0 means that there is none: the type has no parameter class, or
// a packed text has a length that does not fit. The length matters only for the three types named
// in the switch; the others have a width fixed by the type code.
std::uint32_t ValueWidth(std::uint32_t typeCode, std::uint32_t length)
{
    if (!ValueTypeInfo(typeCode).parameterClass)
        return 0;
    switch (typeCode)
    {
    // Packed ASCII puts four characters of 6 bits into three bytes, so 32 characters take 24 bytes
    // and 16 take 12. A length such as 30 does not fill whole groups and gives 0; without the test
    // the division would silently drop the rest.
    case EPackedAscii: return length % 4 == 0 ? length / 4 * 3 : 0;
    case EAscii: return length;
    // Here the length counts bits, so 16 gives 2 bytes.
    case EBitString: return length / 8;
    default: return ValueTypeWidth(typeCode);
    }
}

const std::vector<PrimitiveParameter>& PrimitiveParameters()
{
    // The first caller builds the list, and C++ makes other threads wait until it is complete. If
    // the build throws, the next call tries again.
    static const std::vector<PrimitiveParameter> parameters = BuildPrimitiveParameters();
    return parameters;
}

// The pointer refers to an element of the static list, which is not changed after it is built, so
// it stays valid while the program runs and the caller must not delete it. An id that is not in
// the dictionary, such as 80, gives null. Each call searches from the start of the list.
const PrimitiveParameter* FindPrimitiveParameter(std::uint32_t id)
{
    const std::vector<PrimitiveParameter>& parameters = PrimitiveParameters();
    const auto found = std::find_if(parameters.begin(), parameters.end(),
                                    [id](const PrimitiveParameter& parameter) { return parameter.id == id; });
    return found == parameters.end() ? nullptr : &*found;
}

const std::vector<UnitRelation>& UnitRelations()
{
    // Each entry names a unit parameter and the parameters expressed in that unit. They are the
    // same ids that NumericRows gives the unit parameters 14 and 90, so a parameter added there
    // with one of these units belongs here too.
    static const std::vector<UnitRelation> relations = {
        {14, {15, 18, 19, 35, 34, 20, 74, 73}},
        {90, {91}},
    };
    return relations;
}

const std::vector<Collection>& Collections()
{
    // Each pair is a member key and a parameter id. The key is not a position: analog_io starts at
    // 7. The three temperature collections share the unit parameter 24. Collections 41006 to 41009
    // have no members but must be present, because dynamic_variables refers to them.
    static const std::vector<Collection> collections = {
        {41000, "press", {{0, 15}, {1, 14}, {2, 18}, {3, 19}, {4, 20}, {5, 21}, {6, 22}}},
        {41001, "temp_glowicy", {{0, 25}, {1, 24}}},
        {41002, "temp_przetwornika", {{0, 26}, {1, 24}}},
        {41003, "temp_adc", {{0, 27}, {1, 24}}},
        {41004, "analog_io", {{7, 16}, {8, 23}}},
        {41006, "primary_variable", {}},
        {41007, "secondary_variable", {}},
        {41008, "tertiary_variable", {}},
        {41009, "quaternary_variable", {}},
    };
    return collections;
}

const std::vector<IndexArray>& IndexArrays()
{
    // Each pair is an index and a collection id, so access takes two steps: index 1 of
    // deviceVariables leads to collection 41001, whose key 0 is parameter 25. An id used here has
    // to exist in Collections.
    static const std::vector<IndexArray> arrays = {
        {42000, "deviceVariables", {{0, 41000}, {1, 41001}, {2, 41002}, {3, 41003}}},
        {42001, "dynamic_variables", {{0, 41006}, {1, 41007}, {2, 41008}, {3, 41009}}},
    };
    return arrays;
}

const std::vector<MethodAction>& MethodActions()
{
    // Each row ties a parameter to a moment and a method number: 20002 goes with parameter 44
    // after a read, 20030 with parameter 96 before a write. The moment has to suit the handling in
    // kRows, where 44 can be read and 96 can be written.
    static const std::vector<MethodAction> actions = {
        {44, ActionKind::PostRead, 20002},
        {96, ActionKind::PreWrite, 20030},
    };
    return actions;
}

} // namespace kr70::transmitter
