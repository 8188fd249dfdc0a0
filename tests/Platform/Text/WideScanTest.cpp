// swscanf over UTF-16: the field forms of the date and time values and the
// date picker, with width limits and counted fields.
#include "Platform/WideText.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace
{

// Scans UTF-16 texts with swscanf forms and checks the returned count and every target. A row of
// the table names the case and gives the text, the form, the expected count and the converted
// values. The count is kept apart from the list of values because a text that ends before the
// first field returns -1, whereas a mismatch there returns 0. The table test passes nine int
// targets whatever the form needs, and a second test covers targets of other widths, too few
// targets and null arguments.
struct ScanCase
{
    const char* name;
    const char16_t* text;
    const char16_t* form;
    int wantCount;
    std::vector<long long> wantFields; // the converted ones, in order
};

TEST(WideScan, FieldFormsCountWhatTheyConvert)
{
    // Widths limit how much a field consumes: in 20091-03-07 the first field takes 2009, the form
    // then expects a dash but finds 1, and the scan ends with a count of 1. A sign uses up width
    // too, so -123 with width 2 gives -1. The last row stops at %s and keeps the 12 already
    // converted.
    const ScanCase cases[] = {
        {"date", u"2009-03-07", u"%04d-%02d-%02d", 3, {2009, 3, 7}},
        {"date without zero padding", u"2009-3-7", u"%04d-%02d-%02d", 3, {2009, 3, 7}},
        {"year limited to four digits", u"20091-03-07", u"%04d-%02d-%02d", 1, {2009}},
        {"month limited to two digits", u"2009-123-07", u"%04d-%02d-%02d", 2, {2009, 12}},
        {"blanks before numbers", u" 2009- 3- 7", u"%04d-%02d-%02d", 3, {2009, 3, 7}},
        {"a separator missing", u"2009/03/07", u"%04d-%02d-%02d", 1, {2009}},
        {"letters", u"abc", u"%04d-%02d-%02d", 0, {}},
        {"empty text", u"", u"%04d-%02d-%02d", -1, {}},
        {"blank text", u"   ", u"%04d", -1, {}},
        {"text ends after a field", u"2009-", u"%04d-%02d-%02d", 1, {2009}},
        {"signs count toward the width", u"-123", u"%02d", 1, {-1}},
        {"a sign without digits", u"+-5", u"%d", 0, {}},
        {"time and duration", u"150-2", u"%d-%d", 2, {150, 2}},
        {"negative numbers", u"-5--6", u"%d-%d", 2, {-5, -6}},
        {"date and time with one-digit fields",
         u"2009-03-07 12:34:56.789 1 0", u"%04d-%02d-%02d %02d:%02d:%02d.%03d %01d %01d", 9,
         {2009, 3, 7, 12, 34, 56, 789, 1, 0}},
        {"a blank in the form matches none", u"2009-03-0712:34:56.789 10",
         u"%04d-%02d-%02d %02d:%02d:%02d.%03d %01d %01d", 9, {2009, 3, 7, 12, 34, 56, 789, 1, 0}},
        {"percent sign", u"50%7", u"%d%%%d", 2, {50, 7}},
        {"64-bit value", u"-9000000000", u"%I64d", 1, {-9000000000LL}},
        {"int saturates", u"99999999999", u"%d", 1, {INT_MAX}},
        {"unknown directive stops", u"12 ab", u"%d %s", 1, {12}},
    };
    for (const ScanCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The value -77 appears in no row, so a target that still holds it was not written.
        int f[9] = {-77, -77, -77, -77, -77, -77, -77, -77, -77};
        int count = 0;
        // This form stores 64 bits and must not be given an int target. The branch matches the
        // exact form, so a row with another 64-bit form would need its own handling.
        if (std::u16string(c.form) == u"%I64d")
        {
            long long wide = -77;
            count = swscanf(c.text, c.form, &wide);
            EXPECT_EQ(count, c.wantCount);
            EXPECT_EQ(wide, c.wantFields[0]);
            continue;
        }
        count = swscanf(c.text, c.form, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &f[8]);
        EXPECT_EQ(count, c.wantCount);
        for (std::size_t i = 0; i < 9; ++i)
        {
            if (i < c.wantFields.size())
                EXPECT_EQ(f[i], c.wantFields[i]) << "field " << i;
            else
                EXPECT_EQ(f[i], -77) << "field " << i << " written although not converted";
        }
    }
}

TEST(WideScan, TargetsOfEachWidthAndMissingTargets)
{
    short small = 0;
    LONG mid = 0;
    LONGLONG big = 0;
    EXPECT_EQ(swscanf(u"40000 -3000000000 123456789012", u"%hd %d %I64d", &small, &mid, &big), 3);
    // Each value is clamped to its own target: 40000 stops at 32767 for a short and -3000000000 at
    // INT_MIN, while the 64-bit target holds its number in full.
    EXPECT_EQ(small, SHRT_MAX);
    EXPECT_EQ(mid, INT_MIN);
    EXPECT_EQ(big, 123456789012LL);
    // More conversions than targets: the scan stops at the first without one.
    int only = 0;
    EXPECT_EQ(swscanf(u"1-2", u"%d-%d", &only), 1);
    EXPECT_EQ(only, 1);
    // A null text or form returns -1, the same result as an empty text.
    EXPECT_EQ(swscanf(nullptr, u"%d", &only), -1);
    EXPECT_EQ(swscanf(u"1", nullptr, &only), -1);
}

} // namespace
