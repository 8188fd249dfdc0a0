// Date texts that the date parameter and the date picker control must read
// alike ("%04d-%02d-%02d": year, month and day, blanks before each number,
// a sign counting toward a number's width, text after the day ignored). Both
// sides' tests run this one table, so that a date one side accepts the other
// cannot refuse. Each date read is valid for both (year 1901 to 2155).
#pragma once

namespace testsupport
{

struct DateTextCase
{
    const char16_t* text;
    const char16_t* date; // "YYYY-MM-DD" when the three numbers read, null when not
};

inline constexpr DateTextCase kDateTexts[] = {
    {u"2024-03-05", u"2024-03-05"},
    {u" 2024-\t3- 5", u"2024-03-05"},
    {u"\n2024-\n03-\n05", u"2024-03-05"},
    {u"\r2024-\v03-\f05", u"2024-03-05"},
    {u"2024-+3-+5", u"2024-03-05"},
    {u"2024-03-05\n", u"2024-03-05"},
    {u"2024-03-051", u"2024-03-05"},
    {u"+2024-03-05", nullptr}, // "+202", then "4" where "-" belongs
    {u"2024 -03-05", nullptr}, // no blank before a separator
    {u"2024-003-05", nullptr},
    {u"2024-03-\n", nullptr},
    {u"2024-03- +", nullptr},
    {u"", nullptr},
};

} // namespace testsupport
