// swprintf_s output as the Windows C runtime writes it.
#include "Platform/WideText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
// Runs printf-style formatting over UTF-16 and compares the result as UTF-8 with the text expected
// from the Windows runtime. The variadic helper formats into a fixed buffer of 256 units, checks
// that the returned count equals the text length, and turns a negative return into a marker
// string, so a failure shows up as a readable mismatch. Arguments pass through varargs unchecked,
// so each one must have exactly the type its directive reads. The overflow test calls the
// formatting functions directly, because it has to look at the buffer after a failure.
std::string Format(const char16_t* format, ...)
{
    WCHAR buffer[256];
    va_list args;
    va_start(args, format);
    const int n = vswprintf_s(buffer, 256, format, args);
    va_end(args);
    if (n < 0)
        return "<error>";
    EXPECT_EQ(static_cast<std::size_t>(n), wcslen(buffer));
    return WideToUtf8(buffer);
}

TEST(WideFormat, DoublesUseThreeDigitExponentsAndExactDigits)
{
    struct Case
    {
        const char16_t* format;
        double value;
        const char* expected;
    };
    // Exponents have at least three digits, as in 1e+021. Eighteen significant digits go beyond
    // what a double stores, so 0.1 shows its binary error. Exact ties go to the even digit: 2.5
    // prints as 2 and 3.5 as 4 with no decimals. Zero padding goes between the sign and the
    // digits.
    const Case cases[] = {
        {u"%.18g", 0.1, "0.100000000000000006"},
        {u"%.18g", 100.0, "100"},
        {u"%.18g", 1e21, "1e+021"},
        {u"%.18g", 1e-7, "9.99999999999999955e-008"},
        {u"%.18g", -2.5, "-2.5"},
        {u"%.18g", 0.0, "0"},
        {u"%.18g", 1e300, "1.00000000000000005e+300"},
        {u"%g", 1e21, "1e+021"},
        {u"%g", 123456.0, "123456"},
        {u"%g", 1234567.0, "1.23457e+006"},
        {u"%G", 1e-10, "1E-010"},
        {u"%e", 12345.678, "1.234568e+004"},
        {u"%.2e", 0.0, "0.00e+000"},
        {u"%f", 2.5, "2.500000"},
        {u"%.3f", 2.5, "2.500"},
        {u"%.0f", 2.5, "2"},
        {u"%.0f", 3.5, "4"},
        {u"%8.2f", -1.5, "   -1.50"},
        {u"%08.2f", -1.5, "-0001.50"},
        {u"%-8.2f|", 1.5, "1.50    |"},
        {u"%+.1f", 1.0, "+1.0"},
        {u"%12.3e", 1.0, "  1.000e+000"},
        {u"%012.3e", -1.0, "-01.000e+000"},
        {u"%f", std::numeric_limits<double>::infinity(), "inf"},
        {u"%F", -std::numeric_limits<double>::infinity(), "-INF"},
        {u"%f", std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(c.format, c.value), c.expected) << WideToUtf8(c.format) << " " << c.value;
}

TEST(WideFormat, IntegersWithFlagsWidthsAndSizes)
{
    EXPECT_EQ(Format(u"%d", -1), "-1");
    EXPECT_EQ(Format(u"%i", 42), "42");
    EXPECT_EQ(Format(u"%ld", static_cast<LONG>(-2147483647 - 1)), "-2147483648");
    EXPECT_EQ(Format(u"%lu", static_cast<ULONG>(4294967295u)), "4294967295");
    EXPECT_EQ(Format(u"%u", 3000000000u), "3000000000");
    // Written as a subtraction because the positive literal 9223372036854775808 does not fit a
    // signed 64-bit integer.
    EXPECT_EQ(Format(u"%I64d", static_cast<LONGLONG>(-9223372036854775807LL - 1)), "-9223372036854775808");
    EXPECT_EQ(Format(u"%I64u", static_cast<ULONGLONG>(18446744073709551615ULL)), "18446744073709551615");
    EXPECT_EQ(Format(u"%lld|%llu", static_cast<LONGLONG>(-5), static_cast<ULONGLONG>(5)), "-5|5");
    // The hour uses a width without a zero flag, so 8 is padded with a blank, which gives the two
    // blanks after the date.
    EXPECT_EQ(Format(u"%04d-%02d-%02d %2d:%02d:%02d.%03d", 2009, 3, 7, 8, 5, 9, 45), "2009-03-07  8:05:09.045");
    EXPECT_EQ(Format(u"%x %X %lx %08X", 255u, 255u, static_cast<ULONG>(0xABCDu), 0x1Fu), "ff FF abcd 0000001F");
    EXPECT_EQ(Format(u"%#x %#o %o", 255u, 8u, 8u), "0xff 010 10");
    EXPECT_EQ(Format(u"%-5d|%5d|%+d|% d", 1, 2, 3, 4), "1    |    2|+3| 4");
    EXPECT_EQ(Format(u"%05d", -42), "-0042");
    // A precision sets the minimum number of digits: 7 becomes 007, and the value 0 with precision
    // 0 prints nothing.
    EXPECT_EQ(Format(u"%.3d|%.0d|", 7, 0), "007||");
    // Each star takes its width from the arguments just before the value: width 4 for 1, then
    // width 3 for 2.
    EXPECT_EQ(Format(u"%*d|%-*d|", 4, 1, 3, 2), "   1|2  |");
    // Only the low 16 bits count: 70000 - 65536 = 4464.
    EXPECT_EQ(Format(u"%hd %hu", 70000, 70000), "4464 4464");
    EXPECT_EQ(Format(u"%zu", static_cast<std::size_t>(12)), "12");
    EXPECT_EQ(Format(u"%d%%", 50), "50%");
}

TEST(WideFormat, TextsAndCharacters)
{
    EXPECT_EQ(Format(u"[%s]", u"wide \u00e9"), "[wide \u00e9]");
    EXPECT_EQ(Format(u"[%ls]", u"x"), "[x]");
    // In these wide functions %s takes UTF-16, while %S and %hs take narrow text, which is read as
    // UTF-8 here.
    EXPECT_EQ(Format(u"[%S|%hs]", "narrow \u00e9", "n"), "[narrow \u00e9|n]");
    EXPECT_EQ(Format(u"[%5s|%-5s|%.2s]", u"ab", u"ab", u"abcdef"), "[   ab|ab   |ab]");
    EXPECT_EQ(Format(u"[%s]", static_cast<const WCHAR*>(nullptr)), "[(null)]");
    EXPECT_EQ(Format(u"%c%c", u'A', static_cast<int>(u'\u00e9')), "A\u00e9");
    // Pointers print as sixteen hexadecimal digits with leading zeros and no 0x prefix.
    EXPECT_EQ(Format(u"%p", reinterpret_cast<void*>(0x1234)), "0000000000001234");
}

TEST(WideFormat, OverflowAndBadFormatsLeaveAnEmptyBufferAndReturnMinusOne)
{
    WCHAR small[5] = {u'x', u'x', u'x', u'x', u'x'};
    // Four digits and the terminator fill the five units exactly. One digit more fails, and the
    // buffer is emptied instead of keeping a cut-off number.
    EXPECT_EQ(swprintf_s(small, 5, u"%d", 1234), 4);
    EXPECT_EQ(std::u16string(small), u"1234");
    EXPECT_EQ(swprintf_s(small, 5, u"%d", 12345), -1);
    EXPECT_EQ(small[0], 0);
    // The %n directive, which would store a count through its argument, is refused as a bad
    // format.
    EXPECT_EQ(swprintf_s(small, u"%n", nullptr), -1);
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(swprintf_s(small, u"abc%"), -1);
    EXPECT_EQ(swprintf_s(small, 5, nullptr), -1);
    EXPECT_EQ(swprintf_s(nullptr, 5, u"x"), -1);
    WCHAR exact[32];
    EXPECT_EQ(swprintf_s(exact, u"%.18g", 0.1), 20); // the array form knows its size
}

TEST(WideFormat, FixedNotationLikeAStreamWithFixedPrecision)
{
    EXPECT_EQ(FormatFixed(2.5, 3), u"2.500");
    // The value -0.125 is exact in binary, so this is a true tie and goes to the even digit 2.
    EXPECT_EQ(FormatFixed(-0.125, 2), u"-0.12");
    EXPECT_EQ(FormatFixed(1e21, 1), u"1000000000000000000000.0");
    EXPECT_EQ(FormatFixed(7.0, 0), u"7");
    // A negative number of decimals is treated as zero.
    EXPECT_EQ(FormatFixed(7.25, -3), u"7");
    EXPECT_EQ(FormatWide(u"%s=%d", u"a", 1), u"a=1");
}
} // namespace
