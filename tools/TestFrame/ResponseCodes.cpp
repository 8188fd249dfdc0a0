/*
 * Turns the numeric status values of a device's replies into text in two ways. A response code is
 * looked up by command and code together in one constant table and yields a language-file key,
 * which the caller still has to translate. The two status bytes are instead tested bit by bit
 * against small tables inside their functions, and the words of the bits that are set are joined
 * into one English string. Nothing here keeps state between calls, and the tables are compile-time
 * constants, so no call has to come before another.
 */
#include "ResponseCodes.h"

#include "ComText.h"

#include <vector>

namespace testframe
{
namespace
{

// The response codes of the KR70's command table besides code 0 ("no
// command-specific errors" for every command): command, code and the key of
// the text that describes it in the DTM's language file.
struct ResponseCodeEntry
{
    // Command and code identify a row only together, because the same code means different things
    // for different commands: code 8 is an update failure for command 1, a value set to the
    // nearest possible one for command 34 and an update in progress for command 48.
    int command;
    int code;
    // Points to a string literal, so it stays valid for the whole run and nobody has to free it.
    const char16_t* key;
};
// The rows stand in ascending order of command, then code, for the reader's sake; the lookup scans
// them one by one and does not depend on it. What it does rely on is that a pair occurs once,
// since of two rows with the same pair only the first would be found. The keys are handed out
// exactly as spelled here, so "recieved" and the square brackets around some keys are part of the
// key: respelling one changes what the caller looks up.
constexpr ResponseCodeEntry kResponseCodes[] = {
    {1, 6, u"xmtr_specific_command_error"},
    {1, 8, u"update_failure"},
    {1, 16, u"access_restricted"},
    {2, 6, u"xmtr_specific_command_error"},
    {2, 8, u"update_failure"},
    {2, 16, u"access_restricted"},
    {3, 6, u"xmtr_specific_command_error"},
    {3, 8, u"update_failure"},
    {3, 16, u"access_restricted"},
    {6, 2, u"invalid_poll_address_selection"},
    {6, 5, u"too_few_data_bytes_recieved"},
    {6, 6, u"xmtr_specific_command_error"},
    {6, 7, u"in_write_protect_mode"},
    {6, 12, u"invalid_mode_selection"},
    {6, 16, u"access_restricted"},
    {6, 32, u"busy"},
    {12, 16, u"access_restricted"},
    {12, 32, u"busy"},
    {13, 16, u"access_restricted"},
    {13, 32, u"busy"},
    {14, 16, u"access_restricted"},
    {14, 32, u"busy"},
    {15, 16, u"access_restricted"},
    {15, 32, u"busy"},
    {16, 16, u"access_restricted"},
    {16, 32, u"busy"},
    {17, 5, u"too_few_data_bytes_recieved"},
    {17, 6, u"xmtr_specific_command_error"},
    {17, 7, u"in_write_protect_mode"},
    {17, 16, u"access_restricted"},
    {17, 32, u"busy"},
    {18, 5, u"too_few_data_bytes_recieved"},
    {18, 6, u"xmtr_specific_command_error"},
    {18, 7, u"in_write_protect_mode"},
    {18, 9, u"invalid_date_code_detected"},
    {18, 16, u"access_restricted"},
    {18, 32, u"busy"},
    {19, 5, u"too_few_data_bytes_recieved"},
    {19, 6, u"xmtr_specific_command_error"},
    {19, 7, u"in_write_protect_mode"},
    {19, 16, u"access_restricted"},
    {19, 32, u"busy"},
    {34, 3, u"passed_parameter_too_large"},
    {34, 4, u"passed_parameter_too_small"},
    {34, 5, u"too_few_data_bytes_recieved"},
    {34, 6, u"xmtr_specific_command_error"},
    {34, 7, u"in_write_protect_mode"},
    {34, 8, u"set_to_nearest_possible_value"},
    {34, 16, u"access_restricted"},
    {34, 32, u"busy"},
    {35, 2, u"invalid_selection"},
    {35, 5, u"too_few_data_bytes_recieved"},
    {35, 6, u"xmtr_specific_command_error"},
    {35, 7, u"in_write_protect_mode"},
    {35, 9, u"lower_range_value_too_high"},
    {35, 10, u"lower_range_value_too_low"},
    {35, 11, u"upper_range_value_too_high"},
    {35, 12, u"upper_range_value_too_low"},
    {35, 13, u"URV_and_LRV_out_of_limits"},
    {35, 14, u"span_too_small"},
    {35, 16, u"access_restricted"},
    {35, 32, u"busy"},
    {36, 6, u"xmtr_specific_command_error"},
    {36, 7, u"in_write_protect_mode"},
    {36, 9, u"applied_process_too_high"},
    {36, 10, u"applied_process_too_low"},
    {36, 14, u"span_too_small"},
    {36, 16, u"access_restricted"},
    {36, 32, u"busy"},
    {37, 6, u"xmtr_specific_command_error"},
    {37, 7, u"in_write_protect_mode"},
    {37, 9, u"applied_process_too_high"},
    {37, 10, u"applied_process_too_low"},
    {37, 14, u"new_LRV_pushed_URV_over_USL"},
    {37, 16, u"access_restricted"},
    {37, 32, u"busy"},
    {38, 6, u"xmtr_specific_command_error"},
    {38, 7, u"in_write_protect_mode"},
    {38, 16, u"access_restricted"},
    {40, 3, u"passed_parameter_too_large"},
    {40, 4, u"passed_parameter_too_small"},
    {40, 5, u"too_few_data_bytes_recieved"},
    {40, 6, u"xmtr_specific_command_error"},
    {40, 7, u"in_write_protect_mode"},
    {40, 11, u"in_multidrop_mode"},
    {40, 16, u"access_restricted"},
    {40, 32, u"busy"},
    {42, 6, u"xmtr_specific_command_error"},
    {42, 16, u"access_restricted"},
    {42, 32, u"busy"},
    {43, 6, u"xmtr_specific_command_error"},
    {43, 7, u"in_write_protect_mode"},
    {43, 9, u"applied_process_too_high"},
    {43, 10, u"applied_process_too_low"},
    {43, 16, u"access_restricted"},
    {43, 32, u"busy"},
    {44, 2, u"invalid_selection"},
    {44, 5, u"too_few_data_bytes_recieved"},
    {44, 6, u"xmtr_specific_command_error"},
    {44, 7, u"in_write_protect_mode"},
    {44, 16, u"access_restricted"},
    {44, 32, u"busy"},
    {45, 3, u"passed_parameter_too_large"},
    {45, 4, u"passed_parameter_too_small"},
    {45, 5, u"too_few_data_bytes_recieved"},
    {45, 6, u"xmtr_specific_command_error"},
    {45, 7, u"in_write_protect_mode"},
    {45, 9, u"not_in_proper_current_mode"},
    {45, 11, u"in_multidrop_mode"},
    {45, 16, u"access_restricted"},
    {45, 32, u"busy"},
    {46, 3, u"passed_parameter_too_large"},
    {46, 4, u"passed_parameter_too_small"},
    {46, 5, u"too_few_data_bytes_recieved"},
    {46, 6, u"xmtr_specific_command_error"},
    {46, 7, u"in_write_protect_mode"},
    {46, 9, u"not_in_proper_current_mode"},
    {46, 11, u"in_multidrop_mode"},
    {46, 16, u"access_restricted"},
    {46, 32, u"busy"},
    {47, 2, u"invalid_selection"},
    {47, 5, u"too_few_data_bytes_recieved"},
    {47, 6, u"xmtr_specific_command_error"},
    {47, 7, u"in_write_protect_mode"},
    {47, 16, u"access_restricted"},
    {47, 32, u"busy"},
    {48, 6, u"xmtr_specific_command_error"},
    {48, 8, u"update_in_progress"},
    {48, 16, u"access_restricted"},
    {49, 5, u"too_few_data_bytes_recieved"},
    {49, 6, u"xmtr_specific_command_error"},
    {49, 7, u"in_write_protect_mode"},
    {49, 16, u"access_restricted"},
    {49, 32, u"busy"},
    {59, 3, u"passed_parameter_too_large"},
    {59, 4, u"passed_parameter_too_small"},
    {59, 5, u"too_few_data_bytes_recieved"},
    {59, 6, u"xmtr_specific_command_error"},
    {59, 7, u"in_write_protect_mode"},
    {59, 16, u"access_restricted"},
    {59, 32, u"busy"},
    {130, 2, u"invalid_selection"},
    {130, 3, u"passed_parameter_too_large"},
    {130, 4, u"passed_parameter_too_small"},
    {130, 5, u"too_few_data_bytes_recieved"},
    {130, 7, u"in_write_protect_mode"},
    {130, 11, u"excess_correction"},
    {130, 12, u"[invalid_unit_code]"},
    {130, 14, u"span_too_small"},
    {131, 2, u"invalid_selection"},
    {131, 3, u"passed_parameter_too_large"},
    {131, 4, u"passed_parameter_too_small"},
    {131, 5, u"too_few_data_bytes_recieved"},
    {131, 7, u"in_write_protect_mode"},
    {131, 12, u"[invalid_unit_code]"},
    {131, 13, u"[excess_correction_factors_out_of_limits]"},
    {131, 14, u"span_too_small"},
    {135, 5, u"too_few_data_bytes_recieved"},
    {135, 7, u"in_write_protect_mode"},
    {138, 2, u"invalid_selection"},
    {138, 5, u"too_few_data_bytes_recieved"},
    {138, 7, u"in_write_protect_mode"},
    {141, 5, u"too_few_data_bytes_recieved"},
    {141, 7, u"in_write_protect_mode"},
    {240, 5, u"too_few_data_bytes_recieved"},
    {240, 7, u"in_write_protect_mode"},
    {242, 5, u"too_few_data_bytes_recieved"},
    {242, 7, u"in_write_protect_mode"},
    {246, 5, u"too_few_data_bytes_recieved"},
    {246, 16, u"access_restricted"},
    {247, 2, u"invalid_selection"},
    {247, 5, u"too_few_data_bytes_recieved"},
    {247, 16, u"access_restricted"},
};

} // namespace

// Returns a pointer to constant text that the caller must not free. Null is an ordinary result for
// a pair the table lacks, so the caller has to test for it before using the key: command 38 with
// code 32 gives null, while command 37 with code 32 gives "busy".
const char16_t* ResponseCodeKey(int command, int code)
{
    // Answered before the table is searched, so code 0 gives this key for every command, also for
    // one without any row. A row with code 0 would never be reached.
    if (code == 0)
        return u"no_command_specific_errors";
    for (const ResponseCodeEntry& entry : kResponseCodes)
        if (entry.command == command && entry.code == code)
            return entry.key;
    return nullptr;
}

// The bits of a reply's field-device status byte, in words.
std::string DeviceStatusWords(unsigned status)
{
    // Listed from the highest bit to the lowest, which fixes the order of the words in the result.
    // The eight masks cover the whole low byte; higher bits of the argument are ignored.
    static constexpr struct
    {
        unsigned bit;
        const char* words;
    } kBits[] = {
        {0x80, "device malfunction"},
        {0x40, "configuration changed"},
        {0x20, "cold start"},
        {0x10, "more status available"},
        {0x08, "loop current fixed"},
        {0x04, "loop current saturated"},
        {0x02, "non-primary variable out of limits"},
        {0x01, "primary variable out of limits"},
    };
    std::vector<std::string> set;
    // Each bit is tested by itself, as several can be set at once: 0x41 matches 0x40 and 0x01 and
    // collects "configuration changed", then "primary variable out of limits".
    for (const auto& bit : kBits)
        if ((status & bit.bit) != 0)
            set.push_back(bit.words);
    // With no bit matched, a fixed phrase stands in, so a report shows that the status was looked
    // at instead of a blank.
    return set.empty() ? std::string("no status bit set") : Join(set);
}

// The bits of a communication error the device reports, in words.
std::string CommunicationErrorWords(unsigned status)
{
    // Unlike the device status table, this one does not cover the whole byte: 0x80, 0x04 and 0x01
    // have no words and are passed over silently. HART sets the top bit of this byte to mark it as
    // a communication error, so 0x88 gives just "checksum error".
    static constexpr struct
    {
        unsigned bit;
        const char* words;
    } kBits[] = {
        {0x40, "parity error"},   {0x20, "overrun error"},         {0x10, "framing error"},
        {0x08, "checksum error"}, {0x02, "receive buffer overflow"},
    };
    std::vector<std::string> set;
    for (const auto& bit : kBits)
        if ((status & bit.bit) != 0)
            set.push_back(bit.words);
    // The phrase means that none of the listed bits is set, not that the status is zero: 0x80
    // alone also ends here.
    return set.empty() ? std::string("no error bit set") : Join(set);
}

} // namespace testframe
