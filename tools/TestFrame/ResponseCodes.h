// The KR70's HART replies in words: the key of the language text of a
// command's response code, and the bits of the field-device status byte and
// of a communication error the device reports.
//
// Pure functions, any thread.
#pragma once

#include <string>

namespace testframe
{

// The DTM language file's key of the response code of the command (code 0:
// "no command-specific errors"); null when the command's table has no such code.
const char16_t* ResponseCodeKey(int command, int code);
// The bits of a reply's field-device status byte, in words.
std::string DeviceStatusWords(unsigned status);
// The bits of a communication error the device reports, in words.
std::string CommunicationErrorWords(unsigned status);

} // namespace testframe
