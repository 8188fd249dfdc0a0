/*
 * Writes out both menu trees as nested aggregates and keeps them in one static vector. Four small
 * helpers make the entry rows, the linearisation entries are computed in a loop, and one function
 * per control assembles its tree. A menu row is given by position: label, user-group bits,
 * entries, child menus and, for the trend views, a fixed view id; where that last value is left
 * out it is 0 and the id is not checked. The position of a row decides when the menu initializer
 * adds it, so order is part of the data.
 */
#include "DtmSpecific/MenuTable.h"

#include "Contracts/UiKinds.h"

namespace kr70::transmitter
{

namespace
{
using Kind = MenuEntryRow::Kind;

// The id alone reaches the menu builder for a parameter; a wrong name here changes nothing on the
// screen, a wrong id shows another parameter.
MenuEntryRow P(std::uint32_t id, const char* name, bool readOnly = false)
{
    return {Kind::Parameter, id, name, readOnly};
}
// Read-only belongs to the entry, not to the parameter: id 34 can be edited under process
// variables and is only displayed in the span and zero menu.
MenuEntryRow RO(std::uint32_t id, const char* name)
{
    return P(id, name, true);
}
// The name must match a row of MethodRows letter for letter, since it is all the menu builder gets
// to find the method; rename both together. The id 0 is only a filler, and 0 is also the real id
// of device_status, so test the kind before reading the id.
MenuEntryRow M(const char* name)
{
    return {Kind::Method, 0, name, false};
}
// A caption takes the same TableText conversion as menu labels and method names. The id 0 and the
// read-only flag are fillers that the menu walk does not read for this kind.
MenuEntryRow T(const char* text)
{
    return {Kind::Text, 0, text, false};
}

// The user groups maintenance, planning engineer, OEM service and administrator.
const std::vector<std::int32_t> kServiceGroups = {32, 16, 8, 4};

// Makes 21 points, numbered 0 to 20, as x and y pairs. The result holds 43 entries: 20 for points
// 0 to 9, one text entry, then 22 for points 10 to 20.
std::vector<MenuEntryRow> LinearisationEntries()
{
    std::vector<MenuEntryRow> entries;
    // The ids run downwards while the point number rises. Point 0 gives x0 with id 123 and y0 with
    // id 144; point 20 gives x20 with id 103 and y20 with id 124. The x ids thus fill 103 to 123
    // and the y ids 124 to 144 without overlap. A point number above 20 would make the y ids run
    // into the x ids, as 144 - 21 is 123.
    auto point = [&entries](std::uint32_t i) {
        const std::string number = std::to_string(i);
        std::string x(1, 'x');
        std::string y(1, 'y');
        x.append(number);
        y.append(number);
        entries.push_back({Kind::Parameter, 123 - i, x, false});
        entries.push_back({Kind::Parameter, 144 - i, y, false});
    };
    for (std::uint32_t i = 0; i <= 9; ++i)
        point(i);
    // Added between the loops so that it stands after y9 and before x10; the entries are shown to
    // the builder in vector order.
    entries.push_back(T(""));
    for (std::uint32_t i = 10; i <= 20; ++i)
        point(i);
    return entries;
}

// Menus are added parent first, then children, so the root is first, process variables second, PV
// Chart third, the current output menu fourth and Current Chart fifth. Adding, removing or moving
// a menu ahead of either chart shifts its number, and the menu initializer then throws because the
// fixed view id no longer fits. Menus after Current Chart can change without touching these two
// ids.
MenuTree OnlineTree()
{
    // The chart menus have no entries of their own; they exist for their view id. The sensor trim,
    // analog output and factory settings menus carry the service groups, while the remaining menus
    // pass no user-group bits.
    return {kOnlineControlProgId,
            false,
            {
                {"{online_root_menu_Label}",
                 {},
                 {},
                 {
                     {"{process_variables}",
                      {},
                      {P(34, "upperRange_value"), P(35, "lowerRange_value"), P(14, "pressureUnits"),
                       P(21, "pressureDampingValue"), RO(17, "percentRange"), RO(15, "pressureValue"), T(""),
                       P(0, "device_status")},
                      {{"{PV Chart}", {}, {}, {}, PVTrendViewId}}},
                     {"{online_current_output_Label}",
                      {},
                      {RO(16, "loopCurrent"), P(28, "current_alarm"), P(29, "current_range_mode")},
                      {{"{Current Chart}", {}, {}, {}, CurrentTrendViewId}}},
                     {"{electronic_temp_Label}",
                      {},
                      {P(25, "temp_glowicy_value"), P(27, "temp_adc_value"), P(26, "electronic_temp_value")},
                      {}},
                     {"{menu_span_zero_butons_Label}",
                      {},
                      {M("menu_span"), M("menu_zero"), T("Actual values"), RO(34, "upperRange_value"),
                       RO(35, "lowerRange_value"), RO(15, "pressureValue"), RO(16, "loopCurrent")},
                      {}},
                     {"{menu_sensor_trim_Label}",
                      kServiceGroups,
                      {M("sensor_a_upper_sensor_trim"), M("sensor_a_lower_sensor_trim"), M("m_set_pv_zero"), T(""),
                       RO(74, "sensor_upper_trim_point"), RO(73, "sensor_lower_trim_point"), RO(15, "pressureValue"),
                       RO(16, "loopCurrent")},
                      {}},
                     {"{analog_output_submenu_Label}",
                      kServiceGroups,
                      {M("user_loop_test"), M("transmitter_dac_trim"), T(""), P(76, "current_lower_trim_point"),
                       P(77, "current_upper_trim_point"), RO(16, "loopCurrent")},
                      {}},
                     {"{return_to_factory_settings_Label}",
                      kServiceGroups,
                      {M("reset_factory_trim_method"), M("reset_device")},
                      {}},
                     {"{reset_device_flag_menu_Label}", {}, {M("reset_device_flag")}, {}},
                     {"{write_security_Label}",
                      {},
                      {RO(36, "write_protect"), M("toggle_write_protect"), M("change_protect_code")},
                      {}},
                 }},
                {"{diagnostics_and_service}",
                 {},
                 {},
                 {
                     {"{extended_status_Label}", {}, {P(44, "wrd_SSMod_H"), T(""), P(45, "wrd_SSMod_L")}, {}},
                     {"{analog_channel_saturated_Label}",
                      {},
                      {P(48, "analog_channel_saturated1"), P(49, "analog_channel_saturated2"),
                       P(50, "analog_channel_saturated3")},
                      {}},
                     {"{analog_channel_fixed_Label}",
                      {},
                      {P(51, "analog_channel_fixed1"), P(52, "analog_channel_fixed2"), P(53, "analog_channel_fixed3")},
                      {}},
                     {"{device_specific_status_Label}",
                      {},
                      {P(40, "device_specific_status_0"), P(41, "device_specific_status_1"), T(""),
                       P(42, "device_specific_status_4"), P(43, "device_specific_status_5")},
                      {}},
                     {"{operational_modes_Label}",
                      {},
                      {P(46, "extended_fld_device_status"), P(47, "operatingMode")},
                      {}},
                 }},
            }};
}

// Has no method entries and no fixed view ids, so its menus can be reordered without failing the
// id check. The root and the block menus below it only group child menus, and the parameters sit
// one or two levels deeper. Analog output shows that a menu can have both: its two parameters are
// added first, then its child menu with the trim points.
MenuTree OfflineTree()
{
    // The same trim data is not treated alike: the sensor trim points 73 and 74 are read-only, the
    // current trim points 76 and 77 are not. Both menus carry the service groups.
    return {kOfflineControlProgId,
            false,
            {
                {"{offline_root_menu_Label}",
                 {},
                 {},
                 {
                     {"{pressure_sensor}",
                      {},
                      {},
                      {{"{signal_condition}",
                        {},
                        {P(18, "pressureUSL"), P(19, "pressureLSL"), P(20, "pressureMinimumSpan"),
                         P(21, "pressureDampingValue"), T(""), P(91, "eep_max_work_press"),
                         P(22, "pressureSerialNumber")},
                        {}}}},
                     {"{menu_transducer_block_Label}",
                      {},
                      {},
                      {{"{last_trim_points_Label}",
                        kServiceGroups,
                        {RO(73, "sensor_lower_trim_point"), RO(74, "sensor_upper_trim_point")},
                        {}},
                       {"{process_variables}", {}, {P(14, "pressureUnits")}, {}}}},
                     {"{menu_analog_input_output_block_Label}",
                      {},
                      {},
                      {
                          {"{analog_input_Label}",
                           {},
                           {P(33, "transfer_function"), P(97, "startpoint_rad"), P(35, "lowerRange_value"),
                            P(34, "upperRange_value")},
                           {}},
                          {"{analog_output}",
                           {},
                           {P(28, "current_alarm"), P(29, "current_range_mode")},
                           {{"{analog_output_last_trim_points_Label}",
                             kServiceGroups,
                             {P(76, "current_lower_trim_point"), P(77, "current_upper_trim_point")},
                             {}}}},
                          {"{current_alarms_Label}",
                           {},
                           {P(83, "ADC7794_dyn"), P(84, "ADC7794_state"), P(85, "EEPROM_state"),
                            P(82, "oscillator_state")},
                           {}},
                          {"{linearization_tab_Label}", kServiceGroups, LinearisationEntries(), {}},
                      }},
                     {"{menu_physical_block_Label}",
                      {},
                      {},
                      {
                          {"{device_identification_Label}",
                           {},
                           {P(4, "manufacturer_id"), P(5, "device_type"), P(13, "device_id"),
                            P(37, "private_label_distributor"), RO(38, "final_assembly_number")},
                           {}},
                          {"{device_information}",
                           {},
                           {P(2, "tag"), P(96, "long_tag"), P(31, "descriptor"), P(30, "message"), P(32, "date")},
                           {}},
                          {"{sep_mat_code_Label}",
                           {},
                           {P(87, "product_code"), P(88, "separator_code"), P(89, "manifold_code")},
                           {}},
                          {"{temp_operational_limits_Label}",
                           {},
                           {P(93, "eep_min_temp_value"), P(95, "eep_max_temp_value")},
                           {}},
                          {"{HART_output}",
                           {},
                           {P(1, "polling_address"), P(6, "request_preambles"), P(102, "response_preambles")},
                           {}},
                          {"{device_revisions_Label}",
                           {},
                           {P(7, "universal_revision"), P(8, "transmitter_revision"), P(10, "hardware_revision"),
                            P(9, "software_revision")},
                           {}},
                          {"{menu_device_flags_Label}", {}, {P(12, "device_flags")}, {}},
                          {"{menu_static_data_material_Label}",
                           {},
                           {P(58, "process_connection_type"), P(59, "process_connection_material"),
                            P(60, "o_ring_material"), P(61, "sensor_filling_fluid"), P(62, "nominal_measuring_range"),
                            P(63, "static_pressure"), P(64, "diaphragm_seal_size"), P(72, "flange_type"), T(""),
                            P(65, "seal_diaphragm_material"), P(66, "seal_contact_face_material"),
                            P(67, "seal_filling_fluid"), P(68, "nominal_pressure"), P(69, "length_capillary_H"),
                            P(70, "length_capillary_L"), P(71, "configuration_of_seal")},
                           {}},
                      }},
                 }},
            }};
}
} // namespace

const std::vector<MenuTree>& MenuTrees()
{
    // The static is built by the first caller while other threads wait; if building throws, the
    // next call tries again. The trees copy kServiceGroups, which is itself set up during static
    // initialization, so do not call this from the initializer of a global in another source file.
    // With the online tree first, no offline menu is added ahead of the two charts.
    static const std::vector<MenuTree> trees = {OnlineTree(), OfflineTree()};
    return trees;
}

} // namespace kr70::transmitter
