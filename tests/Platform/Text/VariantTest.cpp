// VARIANT lifetime and VariantChangeType: texts that read back to the same value,
// overflow and type-mismatch results, dates.
#include "Platform/OleAuto.h"
#include "Platform/WideText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

namespace
{
// Checks VARIANT conversion, copying and clearing, along with calendar, clock and thread-id
// functions. Small helpers build a tagged value, turn a value into text and turn text into a
// value, and the table-driven tests feed their rows through them. Ownership runs through all of
// it: a VT_BSTR variant owns its string and has to be cleared, while the numeric types hold
// nothing to free. Destinations are initialized before a conversion, so a failed one can be
// recognized by an unchanged type.
VARIANT Make(VARTYPE vt)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}

// The returned variant owns a newly allocated string, so whoever receives it must pass it to
// VariantClear.
VARIANT Text(const char16_t* s)
{
    VARIANT v = Make(VT_BSTR);
    v.bstrVal = SysAllocString(s);
    return v;
}

// Converts into a separate variant, so v stays as it was. A failure yields an empty string, the
// same as a valid empty text; pass result to tell the two apart.
std::u16string ToText(const VARIANT& v, HRESULT* result = nullptr)
{
    VARIANT out;
    VariantInit(&out);
    const HRESULT hr = VariantChangeType(&out, &v, VARIANT_NOVALUEPROP, VT_BSTR);
    if (result)
        *result = hr;
    std::u16string s;
    if (SUCCEEDED(hr))
    {
        EXPECT_EQ(out.vt, VT_BSTR);
        // A null BSTR has length 0, but assign still needs a valid pointer, so the empty literal
        // takes its place.
        s.assign(out.bstrVal ? out.bstrVal : u"", SysStringLen(out.bstrVal));
    }
    // Runs after a failure too, which is fine because out was initialized before the conversion.
    VariantClear(&out);
    return s;
}

// Converts a text to vt; returns the HRESULT and leaves the value in out.
HRESULT FromText(const char16_t* s, VARTYPE vt, VARIANT& out)
{
    VARIANT in = Text(s);
    VariantInit(&out);
    const HRESULT hr = VariantChangeType(&out, &in, 0, vt);
    VariantClear(&in);
    return hr;
}

// Each value goes to text and back, and the result must equal the original bit for bit. This
// requires the text to carry enough digits: one third needs sixteen of them, while 0.1 must not
// grow a tail of noise.
TEST(Variant, NumbersBecomeTextsThatReadBackToTheSameValue)
{
    struct Case
    {
        VARIANT value;
        const char16_t* text;
    };
    auto r8 = [](double d) { VARIANT v = Make(VT_R8); v.dblVal = d; return v; };
    auto r4 = [](float f) { VARIANT v = Make(VT_R4); v.fltVal = f; return v; };
    auto i4 = [](LONG l) { VARIANT v = Make(VT_I4); v.lVal = l; return v; };
    auto cy = [](LONGLONG c) { VARIANT v = Make(VT_CY); v.cyVal.int64 = c; return v; };
    VARIANT ui8 = Make(VT_UI8);
    ui8.ullVal = 18446744073709551615ULL;
    VARIANT i1 = Make(VT_I1);
    i1.cVal = -1;
    VARIANT ui1 = Make(VT_UI1);
    ui1.bVal = 255;
    VARIANT yes = Make(VT_BOOL);
    yes.boolVal = VARIANT_TRUE;
    VARIANT no = Make(VT_BOOL);
    // Currency is an integer in ten-thousandths, so 125000 reads 12.5 and -1 reads -0.0001. The
    // float 16777216 switches to an exponent although a double with fifteen digits is still
    // written out in full.
    const Case cases[] = {
        {r8(0.1), u"0.1"},
        {r8(100.0), u"100"},
        {r8(-2.5), u"-2.5"},
        {r8(1e21), u"1E+21"},
        {r8(1.5e-7), u"1.5E-07"},
        {r8(0.0001), u"0.0001"},
        {r8(123456789012345.0), u"123456789012345"},
        {r8(1.0 / 3.0), u"0.3333333333333333"},
        {r8(0.0), u"0"},
        {r4(0.1f), u"0.1"},
        {r4(16777216.0f), u"1.6777216E+07"},
        {i4(-2147483647 - 1), u"-2147483648"},
        {ui8, u"18446744073709551615"},
        {i1, u"-1"},
        {ui1, u"255"},
        {cy(125000), u"12.5"},
        {cy(-1), u"-0.0001"},
        {cy(0), u"0"},
        {yes, u"True"},
        {no, u"False"},
        {Make(VT_EMPTY), u""},
    };
    for (const Case& c : cases)
    {
        HRESULT hr = E_FAIL;
        EXPECT_EQ(ToText(c.value, &hr), c.text) << WideToUtf8(c.text);
        EXPECT_EQ(hr, S_OK);
        // VT_EMPTY is checked in the direction of text only.
        if (c.value.vt == VT_EMPTY)
            continue;
        VARIANT back;
        ASSERT_EQ(FromText(c.text, c.value.vt, back), S_OK) << WideToUtf8(c.text);
        EXPECT_EQ(back.vt, c.value.vt);
        // Compares the whole 8-byte payload whatever the type. For a narrow type such as VT_UI1
        // the unused bytes must match as well, so both variants have to start from a zeroed
        // payload.
        EXPECT_EQ(std::memcmp(&back.llVal, &c.value.llVal, 8), 0) << WideToUtf8(c.text);
    }
}

TEST(Variant, TextsToNumbersRoundAndReportOverflowAndMismatch)
{
    struct Case
    {
        const char16_t* text;
        VARTYPE vt;
        HRESULT hr;
        LONGLONG value; // integer view of the result when hr is S_OK
    };
    // The limits are tested from both sides where it matters: 2147483647 fits VT_I4 and one more
    // overflows. A number out of range gives overflow, while text that is no number as a whole,
    // such as 12a or an empty text, gives a type mismatch. The &H prefix marks hexadecimal, so 1F
    // is 16 + 15 = 31.
    const Case cases[] = {
        {u" 42 ", VT_I4, S_OK, 42},
        {u"-7", VT_I2, S_OK, -7},
        {u"2.5", VT_I4, S_OK, 2},  // half to even
        {u"3.5", VT_I4, S_OK, 4},
        {u"-2.5", VT_I4, S_OK, -2},
        {u"1e3", VT_I4, S_OK, 1000},
        {u"&H1F", VT_I4, S_OK, 31},
        {u"2147483647", VT_I4, S_OK, 2147483647},
        {u"2147483648", VT_I4, DISP_E_OVERFLOW, 0},
        {u"256", VT_UI1, DISP_E_OVERFLOW, 0},
        {u"-1", VT_UI4, DISP_E_OVERFLOW, 0},
        {u"40000", VT_I2, DISP_E_OVERFLOW, 0},
        {u"9223372036854775807", VT_I8, S_OK, 9223372036854775807LL},
        {u"9223372036854775808", VT_I8, DISP_E_OVERFLOW, 0},
        {u"abc", VT_I4, DISP_E_TYPEMISMATCH, 0},
        {u"", VT_I4, DISP_E_TYPEMISMATCH, 0},
        {u"12a", VT_I4, DISP_E_TYPEMISMATCH, 0},
        {u"1e400", VT_R8, DISP_E_OVERFLOW, 0},
        {u"1e39", VT_R4, DISP_E_OVERFLOW, 0},
    };
    for (const Case& c : cases)
    {
        VARIANT out;
        const HRESULT hr = FromText(c.text, c.vt, out);
        EXPECT_EQ(hr, c.hr) << WideToUtf8(c.text);
        if (hr == S_OK)
        {
            EXPECT_EQ(out.vt, c.vt);
            // Reads the member that matches the width, so that negative values keep their sign.
            // The rows that succeed use VT_I2, VT_I4 and VT_I8; a successful row of another type
            // needs its own branch here.
            const LONGLONG got = c.vt == VT_I2 ? out.iVal : c.vt == VT_I4 ? out.lVal : out.llVal;
            EXPECT_EQ(got, c.value) << WideToUtf8(c.text);
        }
        else
            EXPECT_EQ(out.vt, VT_EMPTY) << "a failed conversion leaves the destination unchanged";
        VariantClear(&out);
    }
}

// Accepts the two words in either case, also between # signs, and otherwise any number, where
// nonzero means true. The row 0.5 matters: rounding to an integer first would give 0 and turn it
// into false.
TEST(Variant, BooleansFromTexts)
{
    struct Case
    {
        const char16_t* text;
        HRESULT hr;
        VARIANT_BOOL value;
    };
    const Case cases[] = {
        {u"True", S_OK, VARIANT_TRUE}, {u"false", S_OK, VARIANT_FALSE}, {u"#TRUE#", S_OK, VARIANT_TRUE},
        {u"-1", S_OK, VARIANT_TRUE},   {u"0", S_OK, VARIANT_FALSE},     {u"2", S_OK, VARIANT_TRUE},
        {u"0.5", S_OK, VARIANT_TRUE},  {u"yes", DISP_E_TYPEMISMATCH, 0},
    };
    for (const Case& c : cases)
    {
        VARIANT out;
        EXPECT_EQ(FromText(c.text, VT_BOOL, out), c.hr) << WideToUtf8(c.text);
        if (c.hr == S_OK)
        {
            EXPECT_EQ(out.boolVal, c.value) << WideToUtf8(c.text);
        }
    }
}

TEST(Variant, NumericConversionsCheckTheTargetRange)
{
    VARIANT d = Make(VT_R8);
    d.dblVal = 255.5; // rounds to 256: too large for a byte
    // Reused without clearing in between, because the conversions that succeed here store numbers
    // only.
    VARIANT out;
    VariantInit(&out);
    EXPECT_EQ(VariantChangeType(&out, &d, 0, VT_UI1), DISP_E_OVERFLOW);
    // A tie goes to the even neighbour, so 254.5 becomes 254 and fits, whereas 255.5 went up to
    // 256.
    d.dblVal = 254.5;
    EXPECT_EQ(VariantChangeType(&out, &d, 0, VT_UI1), S_OK);
    EXPECT_EQ(out.bVal, 254);
    // NaN has no integer value and is reported as an overflow, not as a type mismatch.
    d.dblVal = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(VariantChangeType(&out, &d, 0, VT_I4), DISP_E_OVERFLOW);

    VARIANT b = Make(VT_BOOL);
    // VARIANT_TRUE is -1 in 16 bits, and widening keeps the sign, so the integer is -1 and not 1.
    b.boolVal = VARIANT_TRUE;
    EXPECT_EQ(VariantChangeType(&out, &b, 0, VT_I4), S_OK);
    EXPECT_EQ(out.lVal, -1);

    VARIANT c = Make(VT_CY);
    c.cyVal.int64 = 25000; // 2.5
    // The same currency value loses its fraction as an integer, 2.5 going to the even 2, but keeps
    // it as a double.
    EXPECT_EQ(VariantChangeType(&out, &c, 0, VT_I4), S_OK);
    EXPECT_EQ(out.lVal, 2);
    EXPECT_EQ(VariantChangeType(&out, &c, 0, VT_R8), S_OK);
    EXPECT_EQ(out.dblVal, 2.5);

    VARIANT i = Make(VT_I4);
    i.lVal = 7;
    // Seven units become 7 * 10000 = 70000 in currency, while as a date the 7 is simply a count of
    // days.
    EXPECT_EQ(VariantChangeType(&out, &i, 0, VT_CY), S_OK);
    EXPECT_EQ(out.cyVal.int64, 70000);
    EXPECT_EQ(VariantChangeType(&out, &i, 0, VT_DATE), S_OK);
    EXPECT_EQ(out.date, 7.0);
    // Two different refusals: VT_ERROR is a known type that an integer can't be converted to, and
    // 0x0FFF is no type at all.
    EXPECT_EQ(VariantChangeType(&out, &i, 0, VT_ERROR), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&out, &i, 0, 0x0FFF), DISP_E_BADVARTYPE);

    // VT_NULL has no text form and is refused, whereas VT_EMPTY counts as zero.
    VARIANT n = Make(VT_NULL);
    EXPECT_EQ(VariantChangeType(&out, &n, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
    VARIANT e = Make(VT_EMPTY);
    EXPECT_EQ(VariantChangeType(&out, &e, 0, VT_I4), S_OK);
    EXPECT_EQ(out.lVal, 0);
}

// Source and destination are the same variant, so the text must stay readable until the number has
// been parsed and be released only after that. If parsing fails, the variant must keep its text,
// and the caller still has to clear it.
TEST(Variant, ConversionInPlaceFreesTheOldText)
{
    VARIANT v = Text(u"123");
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 123);
    VARIANT bad = Text(u"x");
    EXPECT_EQ(VariantChangeType(&bad, &bad, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(bad.vt, VT_BSTR); // unchanged, still owned
    VariantClear(&bad);
}

TEST(Variant, CopyDuplicatesTextsAndClearFreesThem)
{
    VARIANT a = Text(u"abc");
    // Holds a text already, so the copy has to replace an owned string and not just fill an empty
    // variant.
    VARIANT b = Text(u"old");
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    // Different pointers mean that each variant owns its own string; with a shared one, the two
    // VariantClear calls below would free it twice.
    EXPECT_NE(a.bstrVal, b.bstrVal);
    EXPECT_EQ(std::u16string(b.bstrVal), u"abc");
    // Copying a variant onto itself must not free the text it is about to duplicate.
    EXPECT_EQ(VariantCopy(&a, &a), S_OK);
    EXPECT_EQ(VariantClear(&a), S_OK);
    EXPECT_EQ(a.vt, VT_EMPTY);
    EXPECT_EQ(VariantClear(&b), S_OK);

    VARIANT nullText = Make(VT_BSTR); // a null BSTR is a valid, empty text
    VARIANT copy;
    VariantInit(&copy);
    EXPECT_EQ(VariantCopy(&copy, &nullText), S_OK);
    EXPECT_EQ(copy.bstrVal, nullptr);
    EXPECT_EQ(ToText(nullText), u"");

    // An unknown type is refused by both functions, since neither can know what the payload holds.
    VARIANT bad = Make(0x7F);
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantCopy(&copy, &bad), DISP_E_BADVARTYPE);
}

TEST(Variant, ByReferenceSourcesAreReadThroughThePointer)
{
    LONG target = 42;
    // The variant only points at target and does not own it, so target must outlive ref.
    VARIANT ref = Make(VT_I4 | VT_BYREF);
    ref.plVal = &target;
    VARIANT out;
    VariantInit(&out);
    ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_BSTR), S_OK);
    EXPECT_EQ(std::u16string(out.bstrVal), u"42");
    VariantClear(&out);
    // Follows the pointer while copying: out becomes a plain VT_I4 with its own 42 and no VT_BYREF
    // flag.
    ASSERT_EQ(VariantCopyInd(&out, &ref), S_OK);
    EXPECT_EQ(out.vt, VT_I4);
    EXPECT_EQ(out.lVal, 42);
}

// A DATE counts days from 1899-12-30, with the time of day as the fraction. The test goes through
// calendar fields first, then the edges of the range, then texts in both directions.
TEST(Variant, DatesConvertToAndFromCalendarFieldsAndTexts)
{
    SYSTEMTIME st{};
    st.wYear = 2009;
    st.wMonth = 3;
    st.wDay = 7;
    st.wHour = 8;
    st.wMinute = 5;
    st.wSecond = 9;
    st.wMilliseconds = 45;
    DATE d = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&st, &d));
    SYSTEMTIME back{};
    ASSERT_TRUE(VariantTimeToSystemTime(d, &back));
    EXPECT_EQ(back.wYear, 2009);
    EXPECT_EQ(back.wMonth, 3);
    EXPECT_EQ(back.wDay, 7);
    EXPECT_EQ(back.wHour, 8);
    EXPECT_EQ(back.wMinute, 5);
    EXPECT_EQ(back.wSecond, 9);
    // The 45 milliseconds put in above do not come back; the fields are whole seconds.
    EXPECT_EQ(back.wMilliseconds, 0);
    EXPECT_EQ(back.wDayOfWeek, 6); // a Saturday

    ASSERT_TRUE(VariantTimeToSystemTime(0.0, &back));
    EXPECT_EQ(back.wYear, 1899);
    EXPECT_EQ(back.wMonth, 12);
    EXPECT_EQ(back.wDay, 30);
    // The whole part -1 gives December 29, and the fraction 0.25 is added as 06:00 of that day
    // instead of being subtracted.
    ASSERT_TRUE(VariantTimeToSystemTime(-1.25, &back)); // before day 0 the time counts forward
    EXPECT_EQ(back.wDay, 29);
    EXPECT_EQ(back.wHour, 6);
    // About 0.09 milliseconds before midnight. The rounding has to carry into the day, giving the
    // 31st at hour 0 and not the 30th at hour 24.
    ASSERT_TRUE(VariantTimeToSystemTime(1.0 - 1e-9, &back)); // rounds to the next midnight
    EXPECT_EQ(back.wDay, 31);
    EXPECT_EQ(back.wHour, 0);
    // Three million days lie beyond the year 9999, the last one a DATE can express.
    EXPECT_FALSE(VariantTimeToSystemTime(3e6, &back));
    st.wMonth = 2;
    st.wDay = 29; // 2009 is no leap year
    EXPECT_FALSE(SystemTimeToVariantTime(&st, &d));

    VARIANT date = Make(VT_DATE);
    // The text leaves out the part that is zero: a whole number prints the date alone, and a
    // fraction on day 0 prints the time alone.
    date.date = 39879.0; // 2009-03-07
    EXPECT_EQ(ToText(date), u"2009-03-07");
    date.date = 39879.5;
    EXPECT_EQ(ToText(date), u"2009-03-07 12:00:00");
    date.date = 0.25;
    EXPECT_EQ(ToText(date), u"06:00:00");

    struct Case
    {
        const char16_t* text;
        double value;
    };
    // With slashes, a leading year means year, month, day, and a trailing year means month first.
    // A bare number is taken as the day count itself, and 18:00 is 0.75 of a day.
    const Case cases[] = {
        {u"2009-03-07", 39879.0},
        {u"2009-03-07 12:00:00", 39879.5},
        {u"2009-03-07T18:00:00.000", 39879.75},
        {u"2009/3/7", 39879.0},
        {u"03/07/2009 6:00 PM", 39879.75},
        {u"06:00:00", 0.25},
        {u"39879.5", 39879.5},
    };
    for (const Case& c : cases)
    {
        VARIANT out;
        ASSERT_EQ(FromText(c.text, VT_DATE, out), S_OK) << WideToUtf8(c.text);
        // The tolerance of 1e-9 days is below a tenth of a millisecond, enough to absorb
        // floating-point error in the time fraction.
        EXPECT_NEAR(out.date, c.value, 1e-9) << WideToUtf8(c.text);
    }
    VARIANT out;
    // Both are refused outright: a month 13 is not swapped with the day, and dots are not accepted
    // as date separators.
    EXPECT_EQ(FromText(u"2009-13-01", VT_DATE, out), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(FromText(u"11.08.2011", VT_DATE, out), DISP_E_TYPEMISMATCH);
}

TEST(Variant, CurrentTimeAndThreadIds)
{
    SYSTEMTIME utc{};
    GetSystemTime(&utc);
    EXPECT_GE(utc.wYear, 2020);
    EXPECT_LE(utc.wMilliseconds, 999);
    SYSTEMTIME local{};
    GetLocalTime(&local);
    EXPECT_GE(local.wYear, 2020);

    const DWORD mine = GetCurrentThreadId();
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(GetCurrentThreadId(), mine);
    DWORD other = 0;
    // The join comes before other is read, so the write in the thread is complete and no race
    // arises.
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, mine);
}
} // namespace
