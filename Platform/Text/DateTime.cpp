// Calendar conversions of Platform/OleAuto.h (DATE <-> SYSTEMTIME), the
// current time, the thread id, and the date texts of VariantChangeType.
#include "Platform/OleAuto.h"

#include "Platform/Clock.h"

#include "Platform/Text/VariantText.h"
#include "Platform/WideText.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>

namespace
{
constexpr double kMinDate = -657434.0;               // 0100-01-01
constexpr double kMaxDate = 2958465.99999999999;     // 9999-12-31 23:59:59.999...
// Subtracting this turns Unix days into DATE days and adding it goes back: 1970-01-01 is Unix day
// 0 and DATE 25569.
constexpr long kUnixDaysAtDateZero = -25569;         // 1899-12-30 counted from 1970-01-01

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
long DaysFromCivil(long y, unsigned m, unsigned d) noexcept
{
    // Counts years from March, so January and February belong to the year before and the leap day
    // comes last in the year.
    y -= m <= 2;
    // The calendar repeats every 400 years, or 146097 days. Subtracting 399 from a negative year
    // makes the division round down instead of toward zero.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year. March is month 0, and (153 * month + 2) / 5 is the number of
    // days before it: for April, 155 / 5 = 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The constant moves day 0 to 1970-01-01. For that date y is 1969, era 4, yoe 369, doy 306 and
    // doe 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<long>(doe) - 719468;
}

void CivilFromDays(long z, long& y, unsigned& m, unsigned& d) noexcept
{
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Removes the leap days so that dividing by 365 gives the year of the era. On the last day,
    // doe 146096, this is (146096 - 100 + 4 - 1) / 365 = 399; without the corrections it would be
    // 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // Months 10 and 11 of the March-based year are January and February, which the next line moves
    // into the following calendar year.
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool IsLeap(long y) noexcept { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(long y, unsigned m) noexcept
{
    static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Needs m from 1 to 12, since it indexes the table with m - 1.
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// DATE of calendar fields (validated by the caller); the time counts away from
// day 0 for days before 1899-12-30, as the automation DATE encodes it.
double MakeDate(long y, unsigned mo, unsigned d, unsigned h, unsigned mi, double s) noexcept
{
    // For 1899-12-29 06:00 the day is -1 and the time 0.25, so the DATE is -1.25, not -0.75.
    const double day = static_cast<double>(DaysFromCivil(y, mo, d) - kUnixDaysAtDateZero);
    const double time = (h * 3600.0 + mi * 60.0 + s) / 86400.0;
    return day < 0 ? day - time : day + time;
}

bool ValidFields(long y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s) noexcept
{
    // The month test must come before DaysInMonth, which would otherwise read outside its table.
    return y >= 100 && y <= 9999 && mo >= 1 && mo <= 12 && d >= 1 && d <= DaysInMonth(y, mo) && h < 24 && mi < 60 &&
           s < 60;
}

void FillFromTimePoint(SYSTEMTIME* out, bool local) noexcept
{
    if (!out)
        return;
    // One clock reading supplies both the seconds and the milliseconds, so the two belong to the
    // same instant.
    const auto ms = static_cast<long long>(Kr70GetClock().UtcMilliseconds());
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm fields{};
    if (local)
        localtime_r(&seconds, &fields);
    else
        gmtime_r(&seconds, &fields);
    out->wYear = static_cast<WORD>(fields.tm_year + 1900);
    out->wMonth = static_cast<WORD>(fields.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(fields.tm_wday);
    out->wDay = static_cast<WORD>(fields.tm_mday);
    out->wHour = static_cast<WORD>(fields.tm_hour);
    out->wMinute = static_cast<WORD>(fields.tm_min);
    // The C library may report a leap second as 60, which is held at 59.
    out->wSecond = static_cast<WORD>(fields.tm_sec > 59 ? 59 : fields.tm_sec);
    out->wMilliseconds = static_cast<WORD>(ms % 1000);
}

// Reads an unsigned decimal of 1 to maxDigits digits.
bool ReadNumber(std::u16string_view s, std::size_t& i, unsigned maxDigits, unsigned& value)
{
    value = 0;
    unsigned n = 0;
    // Stops after maxDigits and leaves further digits unread, so the caller's next check meets
    // them. The callers pass 4 at most, which keeps the value from overflowing.
    while (i < s.size() && n < maxDigits && s[i] >= u'0' && s[i] <= u'9')
    {
        value = value * 10 + (s[i] - u'0');
        ++i;
        ++n;
    }
    return n > 0;
}

bool Expect(std::u16string_view s, std::size_t& i, char16_t c)
{
    // The position moves only on a match, so optional parts can be tried without having to step
    // back.
    if (i < s.size() && s[i] == c)
    {
        ++i;
        return true;
    }
    return false;
}

void SkipBlanks(std::u16string_view s, std::size_t& i)
{
    while (i < s.size() && iswspace(s[i]))
        ++i;
}

// "hh:mm[:ss[.fff]] [AM|PM]" from position i to the end.
bool ReadTime(std::u16string_view s, std::size_t& i, unsigned& h, unsigned& mi, double& sec)
{
    unsigned sWhole = 0;
    if (!ReadNumber(s, i, 2, h) || !Expect(s, i, u':') || !ReadNumber(s, i, 2, mi))
        return false;
    sec = 0;
    if (Expect(s, i, u':'))
    {
        if (!ReadNumber(s, i, 2, sWhole))
            return false;
        sec = sWhole;
        if (Expect(s, i, u'.'))
        {
            // Each further digit weighs a tenth of the one before: ".25" adds 2 * 0.1 + 5 * 0.01.
            double scale = 0.1;
            std::size_t start = i;
            while (i < s.size() && s[i] >= u'0' && s[i] <= u'9')
            {
                sec += (s[i] - u'0') * scale;
                scale /= 10;
                ++i;
            }
            // A point without a digit after it is an error.
            if (i == start)
                return false;
        }
    }
    SkipBlanks(s, i);
    if (i + 1 < s.size() && (s[i] == u'A' || s[i] == u'a' || s[i] == u'P' || s[i] == u'p') &&
        (s[i + 1] == u'M' || s[i + 1] == u'm'))
    {
        const bool pm = s[i] == u'P' || s[i] == u'p';
        if (h < 1 || h > 12)
            return false;
        // The remainder turns 12 into 0 before the afternoon offset: 12 AM gives 0, 12 PM gives 12
        // and 3 PM gives 15.
        h = (h % 12) + (pm ? 12 : 0);
        i += 2;
    }
    return h < 24 && mi < 60 && sec < 60.0;
}
} // namespace

INT VariantTimeToSystemTime(DATE time, SYSTEMTIME* out) noexcept
{
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!out || !(time >= kMinDate && time <= kMaxDate))
        return FALSE;
    double dayPart;
    // The integer part names the day and the fraction is the time without its sign, also for
    // negative dates: -1.25 is day -1 at 06:00.
    const double fraction = std::fabs(std::modf(time, &dayPart));
    long day = static_cast<long>(dayPart);
    long seconds = std::lround(fraction * 86400.0);
    // Rounding to whole seconds can reach 86400, for example with a fraction of 0.999999. That is
    // midnight of the following day, also when the day is negative.
    if (seconds >= 86400)
    {
        seconds -= 86400;
        ++day;
    }
    long y;
    unsigned m, d;
    CivilFromDays(day + kUnixDaysAtDateZero, y, m, d);
    // The carry above can push the last half second of 9999-12-31 into year 10000. Nothing has
    // been written to out yet.
    if (y > 9999)
        return FALSE;
    const long unixDays = day + kUnixDaysAtDateZero;
    out->wYear = static_cast<WORD>(y);
    out->wMonth = static_cast<WORD>(m);
    out->wDay = static_cast<WORD>(d);
    // With Sunday as 0, Thursday is 4. The added 7 keeps the remainder positive before 1970: day
    // -1 gives (-1 + 7 + 4) % 7 = 3, a Wednesday.
    out->wDayOfWeek = static_cast<WORD>(((unixDays % 7) + 7 + 4) % 7); // 1970-01-01 was a Thursday
    out->wHour = static_cast<WORD>(seconds / 3600);
    out->wMinute = static_cast<WORD>((seconds / 60) % 60);
    out->wSecond = static_cast<WORD>(seconds % 60);
    out->wMilliseconds = 0;
    return TRUE;
}

INT SystemTimeToVariantTime(const SYSTEMTIME* in, DATE* out) noexcept
{
    if (!in || !out)
        return FALSE;
    // The weekday and the milliseconds of the input are ignored, so a DATE made here holds whole
    // seconds.
    if (!ValidFields(in->wYear, in->wMonth, in->wDay, in->wHour, in->wMinute, in->wSecond))
        return FALSE;
    *out = MakeDate(in->wYear, in->wMonth, in->wDay, in->wHour, in->wMinute, in->wSecond);
    return TRUE;
}

void GetSystemTime(SYSTEMTIME* out) noexcept { FillFromTimePoint(out, false); }
void GetLocalTime(SYSTEMTIME* out) noexcept { FillFromTimePoint(out, true); }

DWORD GetCurrentThreadId() noexcept
{
    static std::atomic<DWORD> next{1};
    // Each thread draws its number on its first call and keeps it. Only uniqueness matters, so
    // relaxed order is enough. These are counters from 1, not the system's thread ids.
    thread_local const DWORD id = next.fetch_add(1, std::memory_order_relaxed);
    return id;
}

namespace platform_text
{
std::u16string DateToText(DATE value)
{
    SYSTEMTIME st{};
    if (!VariantTimeToSystemTime(value, &st))
        return {};
    // Midnight is left out and so is day zero when a time exists: 0.25 gives "06:00:00", 2.0 gives
    // "1900-01-01", 2.25 gives both parts and 0.0 gives "1899-12-30". A DATE out of range gives an
    // empty text.
    const bool hasTime = st.wHour != 0 || st.wMinute != 0 || st.wSecond != 0;
    const bool isDayZero = st.wYear == 1899 && st.wMonth == 12 && st.wDay == 30;
    if (isDayZero && hasTime)
        return FormatWide(u"%02u:%02u:%02u", st.wHour, st.wMinute, st.wSecond);
    if (!hasTime)
        return FormatWide(u"%04u-%02u-%02u", st.wYear, st.wMonth, st.wDay);
    return FormatWide(u"%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                      st.wSecond);
}

bool TextToDate(std::u16string_view s, DATE& value)
{
    std::size_t i = 0;
    SkipBlanks(s, i);
    unsigned a = 0, b = 0, c = 0;
    unsigned h = 0, mi = 0;
    double sec = 0;
    // The default date is day zero, so a text with only a time becomes a plain fraction: "06:00"
    // gives 0.25.
    long year = 1899;
    unsigned month = 12, day = 30;
    const std::size_t start = i;
    std::size_t probe = i;
    unsigned first = 0;
    // Only looks ahead to see what follows the first digits; a colon means a time. The number
    // itself is not used, and i stays where it was.
    ReadNumber(s, probe, 4, first);
    if (probe < s.size() && s[probe] == u':')
    {
        // Time only.
        if (!ReadTime(s, i, h, mi, sec))
            return false;
    }
    else
    {
        i = start;
        if (!ReadNumber(s, i, 4, a))
            return false;
        const bool yearFirst = i - start == 4;
        if (i >= s.size() || (s[i] != u'-' && s[i] != u'/'))
            return false;
        // The same separator must appear twice, so "2024-03/05" is refused.
        const char16_t sep = s[i++];
        if (!ReadNumber(s, i, 2, b) || !Expect(s, i, sep))
            return false;
        const std::size_t thirdStart = i;
        if (!ReadNumber(s, i, 4, c))
            return false;
        // Four digits in front mean year, month, day; otherwise only slashes with a four-digit
        // year at the end are accepted. "2024-03-05" and "3/5/2024" are the same day, while
        // "3/5/24" is refused.
        if (yearFirst)
            year = a, month = b, day = c;
        else if (sep == u'/' && i - thirdStart == 4)
            year = c, month = a, day = b; // month/day/year
        else
            return false;
        if (i < s.size() && (s[i] == u'T' || iswspace(s[i])))
        {
            const bool isT = s[i] == u'T';
            ++i;
            if (!isT)
                SkipBlanks(s, i);
            // Blanks with nothing after them are allowed here and leave the time at 0.
            if (i < s.size() && !ReadTime(s, i, h, mi, sec))
                return false;
        }
    }
    SkipBlanks(s, i);
    // The whole text must be used up. The value is written only after the checks have passed, so a
    // refused text leaves it unchanged.
    if (i != s.size())
        return false;
    // The check sees whole seconds, while MakeDate below still receives the fraction.
    if (!ValidFields(year, month, day, h, mi, static_cast<unsigned>(sec)))
        return false;
    value = MakeDate(year, month, day, h, mi, sec);
    return true;
}
} // namespace platform_text
