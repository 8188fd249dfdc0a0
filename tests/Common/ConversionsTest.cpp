/*
 * Runs the text conversions over one table of cases, each pairing a call with the text it must
 * give or the exception it must throw. A case wraps its call in a function returning a _bstr_t, so
 * numbers, booleans, stop positions and byte arrays all end up as text, where needed through the
 * small Show helpers, and a single loop can compare them. The loop picks the comparison by the
 * case's outcome and goes on after a mismatch, so one run can list several wrong values. A second
 * test covers what the table does not show: the error number after a failed parse.
 */
#include "Common/Conversions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace
{
// A _bstr_t that holds no string converts to a null pointer, from which a std::string must not be
// built. Such a result becomes "" and so compares equal to an empty text, whichever of the two a
// conversion gives.
std::string Narrow(const _bstr_t& text)
{
    const char* utf8 = static_cast<const char*>(text);
    return utf8 ? utf8 : "";
}

// The two exception kinds stay apart because std::invalid_argument derives from std::logic_error,
// not from std::runtime_error: a case expecting one is not satisfied by the other.
enum class Outcome
{
    Text,            // the conversion gives `expected`
    InvalidArgument, // std::invalid_argument with `expected` as its text
    RuntimeError,    // std::runtime_error with `expected` as its text
};

struct ConversionCase
{
    // Labels the case in the failure output and has no bearing on the result.
    const char* name;
    std::function<_bstr_t()> convert; // every result is shown as text
    Outcome outcome;
    const char* expected;
};

// Results of the parsers, shown as text so that one table holds every case.
template <class T>
_bstr_t Show(T value)
{
    // The type of the value picks the to_string overload. VARIANT_BOOL is a short, so a short
    // shown directly would come out as VARIANT_TRUE or VARIANT_FALSE; the cases that get such a
    // value back cast it to int first, which is how -32768 and the -1 of VARIANT_TRUE appear as
    // numbers.
    return CConversions::to_string(value);
}

// Joins the value and the stop position. Both pointers must point into the same text, since the
// position is their distance in characters: for "12a" the stop points at the a, 2 characters on,
// giving 12@2.
_bstr_t ShowPrefix(double value, const WCHAR* text, const WCHAR* stop)
{
    return CConversions::to_string(value) + _bstr_t(u"@") + CConversions::to_string(static_cast<int>(stop - text));
}

// Parses the text and formats the bytes back, so good input returns as upper-case pairs: "0a1b"
// gives 0A1B. A null array becomes one of two markers, which separates an input without bytes from
// a null that comes with a length.
_bstr_t ShowBytes(const _bstr_t& text, bool removeBlanks)
{
    // A start value other than 0 shows whether the call writes the length. If an empty input left
    // the 99 in place, the result would be "<null with a length>" and the case would fail.
    UINT length = 99;
    // The returned array belongs to the caller; this unique_ptr releases it with delete[], also
    // when the formatting below throws.
    std::unique_ptr<BYTE[]> bytes(CConversions::to_byte_array(text, length, removeBlanks));
    if (!bytes)
        return length == 0 ? _bstr_t(u"<none>") : _bstr_t(u"<null with a length>");
    return CConversions::to_hex_string(bytes.get(), length);
}

// These texts are compared character for character with what(), so a new wording in the
// conversions has to be repeated here. In the table this one goes with std::invalid_argument, the
// next two with std::runtime_error.
constexpr const char* kEmpty = "Input is empty";
// Also expected for a null text given to to_bool, where an empty text counts as false; to_long
// answers both null and empty with kEmpty instead.
constexpr const char* kFormat = "Input format is not valid";
// Covers values beyond either end of the target type, such as 40000 for a short (at most 32767) or
// -129 for a char (at least -128), and doubles too small to represent, such as 1e-400.
constexpr const char* kRange = "Value is out of range";

// Each call sits in a function that runs when the test invokes it. As plain values the calls would
// run while this static array is initialised, where an exception ends the program before a test
// starts. Doubles shown without a decimals argument carry up to 18 significant digits without
// trailing zeros, so 0.1 appears as 0.100000000000000006 while 100 stays short, and their
// exponents have three digits, as in 1e+021. The unsigned parsers must refuse a minus sign as a
// format error, even after blanks, rather than wrap round to a large value.
const ConversionCase kCases[] = {
    // ---- Numbers, booleans and bytes to text
    {"signed byte", [] { return CConversions::to_string(static_cast<char>(0xFF)); }, Outcome::Text, "-1"},
    {"unsigned byte", [] { return CConversions::to_string(static_cast<unsigned char>(0xFF)); }, Outcome::Text, "255"},
    {"bool", [] { return CConversions::to_string(true) + CConversions::to_string(false); }, Outcome::Text, "10"},
    {"VARIANT_TRUE", [] { return CConversions::to_string(VARIANT_TRUE); }, Outcome::Text, "VARIANT_TRUE"},
    {"VARIANT_BOOL 1", [] { return CConversions::to_string(static_cast<VARIANT_BOOL>(1)); }, Outcome::Text,
     "VARIANT_FALSE"},
    {"LONG minimum", [] { return CConversions::to_string(static_cast<LONG>(-2147483647 - 1)); }, Outcome::Text,
     "-2147483648"},
    {"ULONG maximum", [] { return CConversions::to_string(static_cast<ULONG>(0xFFFFFFFFu)); }, Outcome::Text,
     "4294967295"},
    {"64-bit minimum", [] { return CConversions::to_string(static_cast<LONGLONG>(INT64_MIN)); }, Outcome::Text,
     "-9223372036854775808"},
    {"64-bit unsigned maximum", [] { return CConversions::to_string(static_cast<ULONGLONG>(UINT64_MAX)); },
     Outcome::Text, "18446744073709551615"},
    {"double 0.1", [] { return CConversions::to_string(0.1); }, Outcome::Text, "0.100000000000000006"},
    {"double 100", [] { return CConversions::to_string(100.0); }, Outcome::Text, "100"},
    {"double 12.35", [] { return CConversions::to_string(12.35); }, Outcome::Text, "12.3499999999999996"},
    {"double exponent", [] { return CConversions::to_string(1e21); }, Outcome::Text, "1e+021"},
    {"double negative exponent", [] { return CConversions::to_string(1.5e-7); }, Outcome::Text,
     "1.49999999999999993e-007"},
    {"fixed decimals", [] { return CConversions::to_string(2.5, 3); }, Outcome::Text, "2.500"},
    {"date and time",
     [] {
         SYSTEMTIME time{};
         time.wYear = 2009;
         time.wMonth = 3;
         // The weekday has no place in the expected text. It counts from Sunday as 0, so 6 is a
         // Saturday, which 7 March 2009 was.
         time.wDayOfWeek = 6;
         time.wDay = 7;
         time.wHour = 8;
         time.wMinute = 5;
         time.wSecond = 9;
         // Milliseconds are padded to three digits: 45 must read .045, since .45 would mean 450.
         time.wMilliseconds = 45;
         return CConversions::to_string(&time);
     },
     Outcome::Text, "2009-03-07T08:05:09.045"},
    {"null date", [] { return CConversions::to_string(static_cast<const SYSTEMTIME*>(nullptr)); },
     Outcome::InvalidArgument, kEmpty},
    {"hex text",
     [] {
         // The first byte needs its leading zero and the second its upper-case letters, so two
         // bytes give four characters.
         const BYTE bytes[] = {0x01, 0xAB};
         return CConversions::to_hex_string(bytes, 2);
     },
     Outcome::Text, "01AB"},
    {"hex text of nothing", [] { return CConversions::to_hex_string(nullptr, 0); }, Outcome::Text, ""},
    {"hex text: bytes without a length",
     [] {
         // Pointer and length must agree: a real pointer with length 0 is refused, although a null
         // pointer with length 0 is accepted above as an empty text.
         const BYTE bytes[] = {0x01};
         return CConversions::to_hex_string(bytes, 0);
     },
     Outcome::InvalidArgument, "Input values are inconsistent"},
    {"hex text: a length without bytes", [] { return CConversions::to_hex_string(nullptr, 2); },
     Outcome::InvalidArgument, "Input values are inconsistent"},
    {"ip address", [] { return CConversions::to_ip_string(0x01020304u); }, Outcome::Text, "1.2.3.4"},
    {"ip address, high byte", [] { return CConversions::to_ip_string(0xFF000000u); }, Outcome::Text, "255.0.0.0"},
    {"remove blanks", [] { return CConversions::remove_blanks(_bstr_t(u" a\tb c ")); }, Outcome::Text, "a\tbc"},
    {"to VARIANT_BOOL", [] { return Show(static_cast<int>(CConversions::to_variant_bool(true))); }, Outcome::Text,
     "-1"},
    {"from VARIANT_BOOL 1", [] { return Show(CConversions::to_bool(static_cast<VARIANT_BOOL>(1))); }, Outcome::Text,
     "0"},

    // ---- Text to boolean
    {"bool true", [] { return Show(CConversions::to_bool(_bstr_t(u"true"))); }, Outcome::Text, "1"},
    {"bool 0", [] { return Show(CConversions::to_bool(_bstr_t(u"0"))); }, Outcome::Text, "0"},
    {"bool empty", [] { return Show(CConversions::to_bool(_bstr_t(u""))); }, Outcome::Text, "0"},
    {"bool True", [] { return Show(CConversions::to_bool(_bstr_t(u"True"))); }, Outcome::RuntimeError, kFormat},
    {"bool null text", [] { return Show(CConversions::to_bool(_bstr_t())); }, Outcome::RuntimeError, kFormat},
    {"BOOL TRUE", [] { return Show(CConversions::to_BOOL(_bstr_t(u"TRUE"))); }, Outcome::Text, "1"},
    {"BOOL empty", [] { return Show(CConversions::to_BOOL(_bstr_t(u""))); }, Outcome::Text, "0"},
    {"BOOL true", [] { return Show(CConversions::to_BOOL(_bstr_t(u"true"))); }, Outcome::RuntimeError, kFormat},

    // ---- Text to number: whole form
    {"long", [] { return Show(CConversions::to_long(u" +42")); }, Outcome::Text, "42"},
    {"long minimum", [] { return Show(CConversions::to_long(u"-2147483648")); }, Outcome::Text, "-2147483648"},
    {"long trailing letter", [] { return Show(CConversions::to_long(u"12a")); }, Outcome::RuntimeError, kFormat},
    {"long trailing blank", [] { return Show(CConversions::to_long(u"12 ")); }, Outcome::RuntimeError, kFormat},
    {"long blanks only", [] { return Show(CConversions::to_long(u"  ")); }, Outcome::RuntimeError, kFormat},
    {"long empty", [] { return Show(CConversions::to_long(u"")); }, Outcome::InvalidArgument, kEmpty},
    {"long null", [] { return Show(CConversions::to_long(static_cast<const WCHAR*>(nullptr))); },
     Outcome::InvalidArgument, kEmpty},
    {"long overflow", [] { return Show(CConversions::to_long(u"3000000000")); }, Outcome::RuntimeError, kRange},
    {"long base 16 with 0x", [] { return Show(CConversions::to_long(u"0x1F", 16)); }, Outcome::Text, "31"},
    {"long base 16", [] { return Show(CConversions::to_long(u"1f", 16)); }, Outcome::Text, "31"},
    {"long base 0 hex", [] { return Show(CConversions::to_long(u"0x1F", 0)); }, Outcome::Text, "31"},
    {"long base 0 octal", [] { return Show(CConversions::to_long(u"017", 0)); }, Outcome::Text, "15"},
    {"int", [] { return Show(CConversions::to_int(u"-5")); }, Outcome::Text, "-5"},
    {"short overflow", [] { return Show(CConversions::to_short(u"40000")); }, Outcome::RuntimeError, kRange},
    {"short minimum", [] { return Show(static_cast<int>(CConversions::to_short(u"-32768"))); }, Outcome::Text,
     "-32768"},
    {"char maximum", [] { return Show(CConversions::to_char(u"127")); }, Outcome::Text, "127"},
    {"char below range", [] { return Show(CConversions::to_char(u"-129")); }, Outcome::RuntimeError, kRange},
    {"char from a BSTR text", [] { return Show(CConversions::to_char(_bstr_t(u"-128"))); }, Outcome::Text, "-128"},
    {"ulong maximum", [] { return Show(CConversions::to_ulong(u"4294967295")); }, Outcome::Text, "4294967295"},
    {"ulong overflow", [] { return Show(CConversions::to_ulong(u"4294967296")); }, Outcome::RuntimeError, kRange},
    {"ulong minus", [] { return Show(CConversions::to_ulong(u"-5")); }, Outcome::RuntimeError, kFormat},
    {"ulong minus after blanks", [] { return Show(CConversions::to_ulong(u" -5")); }, Outcome::RuntimeError,
     kFormat},
    {"uint base 16", [] { return Show(CConversions::to_uint(u"FF", 16)); }, Outcome::Text, "255"},
    {"ushort maximum", [] { return Show(static_cast<unsigned>(CConversions::to_ushort(u"65535"))); }, Outcome::Text,
     "65535"},
    {"ushort overflow", [] { return Show(static_cast<unsigned>(CConversions::to_ushort(u"65536"))); },
     Outcome::RuntimeError, kRange},
    {"uchar overflow", [] { return Show(CConversions::to_uchar(u"256")); }, Outcome::RuntimeError, kRange},
    {"uchar from a BSTR text", [] { return Show(CConversions::to_uchar(_bstr_t(u"255"))); }, Outcome::Text, "255"},
    {"uchar minus after blanks", [] { return Show(CConversions::to_uchar(_bstr_t(u"\t-1"))); },
     Outcome::RuntimeError, kFormat},
    {"int64 letters", [] { return Show(CConversions::to_int64(u"abc")); }, Outcome::RuntimeError, kFormat},
    {"int64 overflow", [] { return Show(CConversions::to_int64(u"9223372036854775808")); }, Outcome::RuntimeError,
     kRange},
    {"int64 minimum", [] { return Show(CConversions::to_int64(u"-9223372036854775808")); }, Outcome::Text,
     "-9223372036854775808"},
    {"uint64 maximum", [] { return Show(CConversions::to_uint64(u"18446744073709551615")); }, Outcome::Text,
     "18446744073709551615"},
    {"uint64 overflow", [] { return Show(CConversions::to_uint64(u"18446744073709551616")); },
     Outcome::RuntimeError, kRange},
    {"uint64 minus", [] { return Show(CConversions::to_uint64(u"-1")); }, Outcome::RuntimeError, kFormat},
    {"double exponent form", [] { return Show(CConversions::to_double(u"2.5e3")); }, Outcome::Text, "2500"},
    {"double overflow", [] { return Show(CConversions::to_double(u"1e400")); }, Outcome::RuntimeError, kRange},
    {"double too small", [] { return Show(CConversions::to_double(u"1e-400")); }, Outcome::RuntimeError, kRange},
    {"double trailing letter", [] { return Show(CConversions::to_double(u"1.5x")); }, Outcome::RuntimeError,
     kFormat},
    {"double empty", [] { return Show(CConversions::to_double(u"")); }, Outcome::InvalidArgument, kEmpty},
    // Only the decimal form is a number: no infinity, no NaN, no hexadecimal float.
    {"double inf", [] { return Show(CConversions::to_double(u"inf")); }, Outcome::RuntimeError, kFormat},
    {"double minus infinity", [] { return Show(CConversions::to_double(u"-Infinity")); }, Outcome::RuntimeError,
     kFormat},
    {"double nan", [] { return Show(CConversions::to_double(u"nan")); }, Outcome::RuntimeError, kFormat},
    {"double NAN with payload", [] { return Show(CConversions::to_double(u"NAN(1)")); }, Outcome::RuntimeError,
     kFormat},
    {"double hexadecimal", [] { return Show(CConversions::to_double(u"0x1p3")); }, Outcome::RuntimeError, kFormat},
    {"double hexadecimal without exponent", [] { return Show(CConversions::to_double(u"0x10")); },
     Outcome::RuntimeError, kFormat},
    {"double leading blanks and sign", [] { return Show(CConversions::to_double(u" \t-.5E+1")); }, Outcome::Text,
     "-5"},
    {"double exponent without digits", [] { return Show(CConversions::to_double(u"1e")); }, Outcome::RuntimeError,
     kFormat},
    {"double point only", [] { return Show(CConversions::to_double(u".")); }, Outcome::RuntimeError, kFormat},

    // ---- Text to number: prefix form (value@stop position)
    {"long prefix",
     [] {
         // The whole form refuses this same text because of its letter; the form with a stop
         // pointer takes the 12 and reports where it ended.
         const WCHAR* text = u"12a";
         WCHAR* stop = nullptr;
         const LONG value = CConversions::to_long(text, &stop, 10);
         return ShowPrefix(value, text, stop);
     },
     Outcome::Text, "12@2"},
    {"long prefix without a number",
     [] {
         // A rest after the number is allowed in this form, a missing number is not: without a
         // digit at the start the result is a format error instead of a 0 that looks like a value.
         WCHAR* stop = nullptr;
         return Show(CConversions::to_long(u"a12", &stop, 10));
     },
     Outcome::RuntimeError, kFormat},
    {"long prefix empty",
     [] {
         // Empty text is told apart from text without a number: std::invalid_argument here,
         // std::runtime_error for "a12" above.
         WCHAR* stop = nullptr;
         return Show(CConversions::to_long(u"", &stop, 10));
     },
     Outcome::InvalidArgument, kEmpty},
    {"double prefix",
     [] {
         // The stop lands on the x; the decimal point counts as a character, so the position is 3.
         const WCHAR* text = u"1.5x";
         WCHAR* stop = nullptr;
         const double value = CConversions::to_double(text, &stop);
         return ShowPrefix(value, text, stop);
     },
     Outcome::Text, "1.5@3"},
    {"double prefix stops before a hexadecimal part",
     [] {
         // The C function strtod would read this as a hexadecimal float, 1 times 2 to the power of
         // 3, which is 8. Here only the leading 0 is taken and the stop points at the x, position
         // 1.
         const WCHAR* text = u"0x1p3";
         WCHAR* stop = nullptr;
         const double value = CConversions::to_double(text, &stop);
         return ShowPrefix(value, text, stop);
     },
     Outcome::Text, "0@1"},
    {"double prefix of infinity",
     [] {
         // strtod would accept this word too. Here no decimal number stands at its start, so the
         // prefix form fails just as the whole form does for "inf".
         WCHAR* stop = nullptr;
         return Show(CConversions::to_double(u"infinity", &stop));
     },
     Outcome::RuntimeError, kFormat},

    // ---- Hexadecimal text to bytes
    {"bytes without blanks", [] { return ShowBytes(_bstr_t(u"01 AB"), true); }, Outcome::Text, "01AB"},
    {"bytes lower case", [] { return ShowBytes(_bstr_t(u"0a1b"), false); }, Outcome::Text, "0A1B"},
    {"bytes odd length", [] { return ShowBytes(_bstr_t(u"01 AB"), false); }, Outcome::InvalidArgument,
     "Invalid argument at CConversions::to_byte_array"},
    {"bytes not hexadecimal", [] { return ShowBytes(_bstr_t(u"0G"), false); }, Outcome::RuntimeError, kFormat},
    {"bytes blank and digit", [] { return ShowBytes(_bstr_t(u"0A 7"), false); }, Outcome::RuntimeError, kFormat},
    {"bytes minus and digit", [] { return ShowBytes(_bstr_t(u"-1"), false); }, Outcome::RuntimeError, kFormat},
    {"bytes 0x pair", [] { return ShowBytes(_bstr_t(u"0x"), false); }, Outcome::RuntimeError, kFormat},
    {"bytes of nothing", [] { return ShowBytes(_bstr_t(u" "), true); }, Outcome::Text, "<none>"},
};

// A new case needs a table row only. An exception of a type the case does not expect is not caught
// here: it leaves the loop, GoogleTest fails the test, and the cases after it do not run.
TEST(Conversions, EveryCaseOfTheTableGivesItsTextOrItsError)
{
    for (const ConversionCase& c : kCases)
    {
        // Adds the case's name to a failure reported in this pass. All cases share the same few
        // check lines, so without it a failure would not tell which row it came from.
        SCOPED_TRACE(c.name);
        switch (c.outcome)
        {
        case Outcome::Text:
            EXPECT_EQ(Narrow(c.convert()), c.expected);
            break;
        case Outcome::InvalidArgument:
            try
            {
                c.convert();
                // Records the failure without leaving the function, so the loop still goes on to
                // the next case.
                ADD_FAILURE() << "no exception";
            }
            catch (const std::invalid_argument& e)
            {
                EXPECT_STREQ(e.what(), c.expected);
            }
            break;
        case Outcome::RuntimeError:
            try
            {
                c.convert();
                ADD_FAILURE() << "no exception";
            }
            catch (const std::runtime_error& e)
            {
                // The text matters as much as the type, because format and range errors share
                // std::runtime_error: "12a" and "3000000000" differ only here.
                EXPECT_STREQ(e.what(), c.expected);
            }
            break;
        }
    }
}

TEST(Conversions, ParsersLeaveNoErrorNumberBehindAfterAnOverflow)
{
    // The value lies above the LONG maximum of 2147483647.
    EXPECT_THROW(CConversions::to_long(u"99999999999"), std::runtime_error);
    // errno keeps its value until something writes it, so a code left by this failure could be
    // taken for an error of a later library call. It has to be 0 again once the exception has left
    // the parser.
    EXPECT_EQ(errno, 0);
    // A valid text still parses right after the failed one.
    EXPECT_EQ(CConversions::to_long(u"7"), 7);
}
} // namespace
