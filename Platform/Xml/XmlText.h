// Text conversions at the boundary between the COM interfaces (UTF-16 BSTRs)
// and libxml2 (UTF-8). Malformed input never fails: unpaired surrogates and
// invalid UTF-8 sequences become U+FFFD. Internal to the XML facility.
#pragma once

#include "Platform/WinTypes.h"

#include <string>
#include <string_view>

namespace kr70::xml
{
void AppendUtf8(std::u16string_view text, std::string& out);
std::string ToUtf8(std::u16string_view text);
std::string ToUtf8(const OLECHAR* text); // null gives ""
std::u16string ToUtf16(std::string_view utf8);
void AppendUtf16(std::string_view utf8, std::u16string& out);

// A new BSTR with the UTF-16 form of the UTF-8 text (null text gives an empty
// BSTR); null when memory runs out.
BSTR AllocBstr(std::string_view utf8) noexcept;
BSTR AllocBstr(const unsigned char* utf8) noexcept;
BSTR AllocBstr(std::u16string_view text) noexcept;

// Number of UTF-16 units the UTF-8 text converts to.
std::size_t Utf16Length(std::string_view utf8) noexcept;
} // namespace kr70::xml
