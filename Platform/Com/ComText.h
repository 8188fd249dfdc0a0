// Small text helpers of the COM runtime and the registry: the case-insensitive
// name order of registry keys and values, and the UTF-8 conversions used at the
// file-system boundary. Internal to the platform library.
#pragma once

#include "Platform/WinTypes.h"

#include <optional>
#include <string>
#include <string_view>

namespace kr70::com
{
// Folds ASCII and Latin-1 letters to upper case; every other code unit is kept.
char16_t FoldCase(char16_t c) noexcept;

// Case-insensitive comparison of registry names (strict weak order).
int CompareNoCase(std::u16string_view a, std::u16string_view b) noexcept;
bool EqualNoCase(std::u16string_view a, std::u16string_view b) noexcept;

struct NoCaseLess
{
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const noexcept { return CompareNoCase(a, b) < 0; }
};

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD (file names only).
std::string ToUtf8(std::u16string_view text);
// UTF-8 to UTF-16; nullopt for malformed input.
std::optional<std::u16string> FromUtf8(std::string_view text);

// Length of a null-terminated UTF-16 text (0 for null).
std::size_t TextLength(const char16_t* text) noexcept;
} // namespace kr70::com
