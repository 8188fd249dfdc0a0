// Number parsing with the Windows runtime's results: values, end positions and errno.
#include "Platform/WideText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <string>

namespace
{
// One row for the 32-bit parsers. The value is a long long so that the same struct holds negative
// LONG results as well as ULONG results above 2147483647.
struct IntegerCase
{
    const char16_t* text;
    int base;
    long long value;
    std::ptrdiff_t end; // units consumed
    int error;          // errno after the call (0 = untouched)
};

std::string Name(const char16_t* text) { return WideToUtf8(text); }

TEST(NumberParsing, WcstolMatchesTheWindowsRuntime)
{
    // Base 0 takes the base from the prefix: 0x1F is 31 and 017 is 1 * 8 + 7 = 15. In 0xg no digit
    // follows the x, so only the 0 is consumed. Text without digits consumes nothing, not even
    // leading blanks, while an overflow still consumes all digits. A base of 1 or 37 is refused
    // with EINVAL.
    const IntegerCase cases[] = {
        {u"123", 10, 123, 3, 0},
        {u"  -42xyz", 10, -42, 5, 0},
        {u"\t+7", 10, 7, 3, 0},
        {u"12a", 10, 12, 2, 0},
        {u"abc", 10, 0, 0, 0},
        {u"", 10, 0, 0, 0},
        {u"   ", 10, 0, 0, 0},
        {u"-", 10, 0, 0, 0},
        {u"0x1F", 0, 31, 4, 0},
        {u"0x1F", 16, 31, 4, 0},
        {u"1F", 16, 31, 2, 0},
        {u"017", 0, 15, 3, 0},
        {u"0xg", 16, 0, 1, 0},
        {u"z", 36, 35, 1, 0},
        {u"2147483647", 10, 2147483647LL, 10, 0},
        {u"-2147483648", 10, -2147483648LL, 11, 0},
        {u"2147483648", 10, 2147483647LL, 10, ERANGE},
        {u"3000000000", 10, 2147483647LL, 10, ERANGE},
        {u"-3000000000", 10, -2147483648LL, 11, ERANGE},
        {u"99999999999999999999999", 10, 2147483647LL, 23, ERANGE},
        {u"12", 1, 0, 0, EINVAL},
        {u"12", 37, 0, 0, EINVAL},
    };
    for (const IntegerCase& c : cases)
    {
        // A successful parse leaves errno alone, so it has to be cleared for each case.
        errno = 0;
        WCHAR* end = nullptr;
        const LONG v = wcstol(c.text, &end, c.base);
        EXPECT_EQ(v, c.value) << Name(c.text);
        EXPECT_EQ(end - c.text, c.end) << Name(c.text);
        EXPECT_EQ(errno, c.error) << Name(c.text);
    }
}

TEST(NumberParsing, WcstoulNegatesInUnsignedArithmetic)
{
    // The minus sign is applied modulo 2^32: -5 becomes 4294967296 - 5 = 4294967291 without an
    // error. If the digits alone exceed the range, as in -4294967296, the result is the maximum
    // with ERANGE and the sign is ignored.
    const IntegerCase cases[] = {
        {u" -5", 10, 4294967291LL, 3, 0},
        {u"-1", 10, 4294967295LL, 2, 0},
        {u"4294967295", 10, 4294967295LL, 10, 0},
        {u"4294967296", 10, 4294967295LL, 10, ERANGE},
        {u"-4294967296", 10, 4294967295LL, 11, ERANGE},
        {u"0xFFFFFFFF", 16, 4294967295LL, 10, 0},
        {u"x", 10, 0, 0, 0},
    };
    for (const IntegerCase& c : cases)
    {
        errno = 0;
        WCHAR* end = nullptr;
        const ULONG v = wcstoul(c.text, &end, c.base);
        EXPECT_EQ(static_cast<long long>(v), c.value) << Name(c.text);
        EXPECT_EQ(end - c.text, c.end) << Name(c.text);
        EXPECT_EQ(errno, c.error) << Name(c.text);
    }
}

TEST(NumberParsing, SixtyFourBitParsersClampAtTheirLimits)
{
    errno = 0;
    WCHAR* end = nullptr;
    EXPECT_EQ(_wcstoi64(u"9223372036854775807", &end, 10), 9223372036854775807LL);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(_wcstoi64(u"9223372036854775808", &end, 10), 9223372036854775807LL);
    EXPECT_EQ(errno, ERANGE);
    // Clears the ERANGE of the previous call, which a success would not reset.
    errno = 0;
    EXPECT_EQ(_wcstoi64(u"-9223372036854775808", &end, 10), (-9223372036854775807LL - 1));
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(_wcstoui64(u"18446744073709551615", &end, 10), 18446744073709551615ULL);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(_wcstoui64(u"18446744073709551616", &end, 10), 18446744073709551615ULL);
    EXPECT_EQ(errno, ERANGE);
    errno = 0;
    EXPECT_EQ(_wcstoui64(u"-1", &end, 10), 18446744073709551615ULL);
    EXPECT_EQ(errno, 0);
    const WCHAR* text = u"abc";
    EXPECT_EQ(_wcstoi64(text, &end, 10), 0);
    // Without digits the end pointer goes back to the start of the text, which is how a caller
    // tells this from a parsed 0.
    EXPECT_EQ(end, text);
}

TEST(NumberParsing, WcstodReadsDecimalTextsIndependentOfLocale)
{
    struct Case
    {
        const char16_t* text;
        double value;
        std::ptrdiff_t end;
        int error;
    };
    // An exponent counts only with digits, so 1e stops after the 1. A comma ends the number. In
    // the second row two blanks and the seven characters of -1.25e2 make 9 units.
    const Case cases[] = {
        {u"2.5", 2.5, 3, 0},
        {u"  -1.25e2kg", -125.0, 9, 0},
        {u".5", 0.5, 2, 0},
        {u"5.", 5.0, 2, 0},
        {u"1e", 1.0, 1, 0},
        {u"1,5", 1.0, 1, 0},
        {u"abc", 0.0, 0, 0},
        {u"", 0.0, 0, 0},
        {u"1e400", HUGE_VAL, 5, ERANGE},
        {u"-1e400", -HUGE_VAL, 6, ERANGE},
        {u"1e-400", 0.0, 6, ERANGE},
        {u"0.1\u00e9", 0.1, 3, 0},
    };
    for (const Case& c : cases)
    {
        errno = 0;
        WCHAR* end = nullptr;
        const double v = wcstod(c.text, &end);
        // The comparison is exact, so 0.1 has to give the very double the compiler makes of the
        // literal.
        EXPECT_EQ(v, c.value) << Name(c.text);
        EXPECT_EQ(end - c.text, c.end) << Name(c.text);
        EXPECT_EQ(errno, c.error) << Name(c.text);
    }
}

TEST(NumberParsing, NullTextsAndNullEndPointersAreTolerated)
{
    // A value that is not null, so the check below proves that the call has written the pointer.
    WCHAR* end = reinterpret_cast<WCHAR*>(0x1);
    EXPECT_EQ(wcstol(nullptr, &end, 10), 0);
    EXPECT_EQ(end, nullptr);
    EXPECT_EQ(wcstoul(u"12", nullptr, 10), 12u);
    EXPECT_EQ(wcstod(static_cast<const WCHAR*>(nullptr), nullptr), 0.0);
    EXPECT_EQ(_wtoi(u" 42 "), 42);
}
} // namespace
