// Internal to the text facility: the text forms of VARIANT values that
// VariantChangeType writes and reads (numbers, currency, dates, booleans).
#pragma once

#include "Platform/OleAuto.h"

#include <string>
#include <string_view>

namespace platform_text
{
// Shortest text that reads back to the same value: fixed notation for
// decimal exponents from -5 below `maxFixedExponent`, else "1.5E+21".
std::u16string DoubleToText(double value);
std::u16string FloatToText(float value);
std::u16string CurrencyToText(LONGLONG scaled); // up to four decimals, no trailing zeros
std::u16string DateToText(DATE value);          // empty when outside the calendar range

// A decimal number text "[-+]digits[.digits][e[-+]digits]" or "&H"/"&O" integer,
// blanks around it allowed.
struct DecimalText
{
    bool negative = false;
    std::string digits; // significant digits, no leading zeros (empty for 0)
    long exponent = 0;  // value = digits x 10^exponent
    bool isRadixInteger = false;
    ULONGLONG radixValue = 0; // for &H / &O texts
};
bool ParseDecimalText(std::u16string_view text, DecimalText& out);
// Rounds value * 10^scale half to even into a magnitude; false when it does not fit 64 bits.
bool DecimalToScaledMagnitude(const DecimalText& number, int scale, ULONGLONG& magnitude);
// The nearest double; false for values beyond the double range.
bool DecimalToDouble(const DecimalText& number, double& value);

bool TextToDate(std::u16string_view text, DATE& value);
} // namespace platform_text
