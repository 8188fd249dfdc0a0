// Number texts of VariantChangeType: the shortest round-trip forms written
// for R8/R4/CY and the decimal reader used for every numeric target.
#include "Platform/Text/VariantText.h"

#include "Platform/WideText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace platform_text
{
namespace
{
// Writes doubles, floats and scaled currency integers as UTF-16 text, and reads decimal, hex and
// octal text in two stages. Reading first splits a text into sign, significant digits and a power
// of ten, held in a DecimalText, so no digits are rounded off before the target type is known.
// That record then becomes either a 64-bit magnitude, rounded at a chosen decimal place, or the
// nearest double. The magnitude leaves out the sign, which stays in the record. The reading
// functions report failure by returning false, and a failed parse can leave its record half
// filled.
std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// digits "d1d2...dn" and exponent e of d1.d2...dn x 10^e, laid out as text.
template <class T>
std::u16string ShortestText(T value, int maxFixedExponent)
{
    // NaN and infinities must leave early: to_chars gives them no 'e', which the splitting below
    // relies on.
    if (std::isnan(value))
        return u"NAN";
    if (std::isinf(value))
        return value < 0 ? u"-INF" : u"INF";
    // Negative zero also compares equal to 0, so it is written without a sign.
    if (value == 0)
        return u"0";
    char buffer[64];
    // Without a precision argument to_chars picks the fewest digits that read back to the same T,
    // so 0.1f gives "1e-01" rather than the longer digits of its double value.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string sci(buffer, result.ptr);
    std::string sign;
    if (sci[0] == '-')
    {
        sign = "-";
        sci.erase(0, 1);
    }
    const std::size_t e = sci.find('e');
    // atoi accepts the sign after the 'e': "1.5e+21" gives exponent 21 and, below, digits "15".
    const int exponent = std::atoi(sci.c_str() + e + 1);
    std::string digits;
    for (std::size_t i = 0; i < e; ++i)
        if (sci[i] != '.')
            digits.push_back(sci[i]);
    std::string text;
    // With a limit of 15, 1e14 is written out in full while 1e15 becomes "1E+15".
    if (exponent >= -5 && exponent < maxFixedExponent)
    {
        // 0.0015 has exponent -3 and gets two zeros before "15"; 1500 has exponent 3 and is padded
        // to four digits; 12.5 has exponent 1, so the point follows two digits.
        if (exponent < 0)
            text = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        else if (static_cast<std::size_t>(exponent) + 1 >= digits.size())
            text = digits + std::string(static_cast<std::size_t>(exponent) + 1 - digits.size(), '0');
        else
            text = digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
                   digits.substr(static_cast<std::size_t>(exponent) + 1);
    }
    else
    {
        text = digits.substr(0, 1);
        if (digits.size() > 1)
            text += "." + digits.substr(1);
        const int magnitude = exponent < 0 ? -exponent : exponent;
        text += exponent < 0 ? "E-" : "E+";
        if (magnitude < 10)
            text += "0";
        text += std::to_string(magnitude);
    }
    return Widen(sign + text);
}

bool IsBlank(char16_t c) { return iswspace(c) != 0; }
} // namespace

// The limit selects the layout and rounds nothing.
std::u16string DoubleToText(double value) { return ShortestText(value, 15); }
std::u16string FloatToText(float value) { return ShortestText(value, 7); }

std::u16string CurrencyToText(LONGLONG scaled)
{
    const bool negative = scaled < 0;
    // Negating as unsigned also covers the lowest LONGLONG, whose magnitude has no signed
    // counterpart.
    const ULONGLONG magnitude = negative ? ULONGLONG(0) - static_cast<ULONGLONG>(scaled) : static_cast<ULONGLONG>(scaled);
    std::string text = std::to_string(magnitude / 10000);
    unsigned fraction = static_cast<unsigned>(magnitude % 10000);
    if (fraction != 0)
    {
        std::string f = std::to_string(fraction);
        // Left padding restores the place value before trailing zeros go: 10500 leaves fraction
        // 500, then "0500", then "05", giving "1.05".
        f.insert(0, 4 - f.size(), '0');
        while (!f.empty() && f.back() == '0')
            f.pop_back();
        text += "." + f;
    }
    return Widen((negative ? "-" : "") + text);
}

bool ParseDecimalText(std::u16string_view s, DecimalText& out)
{
    out = DecimalText{};
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    std::size_t endTrim = s.size();
    while (endTrim > i && IsBlank(s[endTrim - 1]))
        --endTrim;
    // Cutting just the tail keeps i valid as the index of the first non-blank character.
    s = s.substr(0, endTrim);
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        out.negative = s[i++] == u'-';
    // A sign before the prefix stays separate: "-&H10" gives negative with radixValue 16.
    if (i + 1 < s.size() && s[i] == u'&' && (s[i + 1] == u'H' || s[i + 1] == u'h' || s[i + 1] == u'O' || s[i + 1] == u'o'))
    {
        const unsigned base = (s[i + 1] == u'H' || s[i + 1] == u'h') ? 16 : 8;
        i += 2;
        if (i >= s.size())
            return false;
        ULONGLONG v = 0;
        for (; i < s.size(); ++i)
        {
            const char16_t c = s[i];
            unsigned d;
            if (c >= u'0' && c <= u'9')
                d = c - u'0';
            else if (c >= u'a' && c <= u'f')
                d = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                d = c - u'A' + 10;
            else
                return false;
            // Tested before multiplying, so v * base + d cannot wrap. The digit test also rejects
            // 8, 9 and letters in octal.
            if (d >= base || v > (~ULONGLONG(0)) / base)
                return false;
            v = v * base + d;
        }
        out.isRadixInteger = true;
        out.radixValue = v;
        return true;
    }
    bool anyDigit = false;
    long fractionDigits = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i)
    {
        anyDigit = true;
        // Leading zeros are not stored, but anyDigit is set, so "0" is valid with empty digits.
        if (!(out.digits.empty() && s[i] == u'0'))
            out.digits.push_back(static_cast<char>(s[i]));
    }
    if (i < s.size() && s[i] == u'.')
    {
        for (++i; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i)
        {
            anyDigit = true;
            // Zeros right after the point only shift the exponent: "0.05" gives digits "5", two
            // fraction digits and exponent -2.
            if (out.digits.empty() && s[i] == u'0')
            {
                ++fractionDigits;
                continue;
            }
            out.digits.push_back(static_cast<char>(s[i]));
            ++fractionDigits;
        }
    }
    if (!anyDigit)
        return false;
    long exponent = 0;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E' || s[i] == u'd' || s[i] == u'D'))
    {
        ++i;
        bool negativeExponent = false;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
            negativeExponent = s[i++] == u'-';
        bool anyExponentDigit = false;
        for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i)
        {
            anyExponentDigit = true;
            // Growth stops at six digits, so an endless exponent text cannot overflow; the
            // remaining digits are still consumed.
            if (exponent < 100000)
                exponent = exponent * 10 + (s[i] - u'0');
        }
        if (!anyExponentDigit)
            return false;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != s.size())
        return false;
    // Trailing zeros of the digits move into the exponent.
    while (!out.digits.empty() && out.digits.back() == '0')
    {
        // "1200" becomes "12" with fractionDigits -2, hence exponent 2; "1.50" becomes "15" with
        // exponent -1.
        out.digits.pop_back();
        --fractionDigits;
    }
    out.exponent = exponent - fractionDigits;
    // Gives zero one form, so "0e5" has exponent 0. The sign is kept.
    if (out.digits.empty())
        out.exponent = 0;
    return true;
}

bool DecimalToScaledMagnitude(const DecimalText& number, int scale, ULONGLONG& magnitude)
{
    if (number.isRadixInteger)
    {
        magnitude = number.radixValue;
        for (int k = 0; k < scale; ++k)
        {
            if (magnitude > (~ULONGLONG(0)) / 10)
                return false;
            magnitude *= 10;
        }
        return true;
    }
    magnitude = 0;
    if (number.digits.empty())
        return true;
    const long shift = number.exponent + scale; // digits * 10^shift
    if (shift > 20)
        return false;
    // 1.23456 at scale 4 has digits "123456" and shift -1, so keep is 5: v becomes 12345 and the
    // dropped 6 rounds it to 12346.
    const long keep = static_cast<long>(number.digits.size()) + shift; // digits before the point
    if (keep > 20)
        return false;
    ULONGLONG v = 0;
    for (long k = 0; k < keep; ++k)
    {
        const unsigned d = k < static_cast<long>(number.digits.size()) ? static_cast<unsigned>(number.digits[static_cast<std::size_t>(k)] - '0') : 0;
        // Twenty digits can still exceed 64 bits, so each step is checked before it is taken.
        if (v > ((~ULONGLONG(0)) - d) / 10)
            return false;
        v = v * 10 + d;
    }
    // Round half to even on the dropped digits.
    if (keep < static_cast<long>(number.digits.size()))
    {
        const std::size_t first = keep < 0 ? 0 : static_cast<std::size_t>(keep);
        int roundDigit = keep < 0 ? 0 : number.digits[first] - '0';
        bool restNonZero = false;
        const std::size_t restFrom = keep < 0 ? 0 : first + 1;
        for (std::size_t k = restFrom; k < number.digits.size(); ++k)
            if (number.digits[k] != '0')
                restNonZero = true;
        if (keep < 0)
        {
            roundDigit = 0; // everything lies more than one place below the unit
        }
        // At scale 0, 2.5 stays 2 and 3.5 becomes 4, while 2.51 becomes 3 because a nonzero digit
        // follows the 5.
        const bool up = roundDigit > 5 || (roundDigit == 5 && (restNonZero || (v & 1)));
        if (up)
        {
            if (v == ~ULONGLONG(0))
                return false;
            ++v;
        }
    }
    magnitude = v;
    return true;
}

bool DecimalToDouble(const DecimalText& number, double& value)
{
    if (number.isRadixInteger)
    {
        value = static_cast<double>(number.radixValue);
        if (number.negative)
            value = -value;
        return true;
    }
    if (number.digits.empty())
    {
        value = number.negative ? -0.0 : 0.0;
        return true;
    }
    // Rebuilding the text, such as "-15e-1" for -1.5, leaves a single rounding to from_chars;
    // scaling by powers of ten would add errors.
    std::string text = (number.negative ? "-" : "") + number.digits + "e" + std::to_string(number.exponent);
    double v = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), v);
    // One error code covers both range ends, so the position of the leading digit decides: 1e400
    // gives 401 and fails, 1e-400 gives -399 and reads as zero.
    if (result.ec == std::errc::result_out_of_range)
    {
        // Overflow is an error; underflow reads as zero.
        const long decimalExponent = number.exponent + static_cast<long>(number.digits.size());
        if (decimalExponent > 0)
            return false;
        v = number.negative ? -0.0 : 0.0;
    }
    else if (result.ec != std::errc())
        return false;
    value = v;
    return true;
}
} // namespace platform_text
