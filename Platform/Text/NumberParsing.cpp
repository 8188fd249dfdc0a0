// Number parsing of Platform/WideText.h with the Windows runtime's results:
// 32-bit LONG/ULONG ranges, clamping with ERANGE, unsigned negation, end
// positions that point back at the text when nothing was parsed.
#include "Platform/WideText.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

namespace
{
int DigitValue(WCHAR c) noexcept
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z')
        return c - u'A' + 10;
    // 99 is above every allowed base (36 at most), so the digit loop stops at such a character,
    // the terminating zero included.
    return 99;
}

struct ParsedInteger
{
    ULONGLONG magnitude = 0; // clamped to `limit` + 1 when it overflowed
    bool negative = false;
    bool overflow = false;
    bool any = false;
};

// Parses sign, prefix and digits; `limit` is the largest magnitude the caller
// can hold before its own sign rules (overflow is reported beyond it).
ParsedInteger ParseInteger(const WCHAR* text, WCHAR** end, int& base, ULONGLONG limit) noexcept
{
    ParsedInteger r;
    if (end)
        *end = const_cast<WCHAR*>(text);
    if (!text)
    {
        errno = EINVAL;
        return r;
    }
    if (base < 0 || base == 1 || base > 36)
    {
        errno = EINVAL;
        return r;
    }
    const WCHAR* p = text;
    while (iswspace(*p))
        ++p;
    if (*p == u'-' || *p == u'+')
        r.negative = *p++ == u'-';
    if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X'))
    {
        // The prefix counts only with a hexadecimal digit after it. For "0x1F" parsing goes on at
        // the 1; for "0xg" the result is 0 and end points at the x.
        if (DigitValue(p[2]) < 16)
        {
            p += 2;
            base = 16;
        }
        else
        {
            // "0x" without a hexadecimal digit: the number is the 0.
            r.any = true;
            if (end)
                *end = const_cast<WCHAR*>(p + 1);
            return r;
        }
    }
    else if (base == 0)
        base = (p[0] == u'0') ? 8 : 10;

    // Runs until the first character that is no digit of the base, also after an overflow, so that
    // end lies behind the whole number.
    for (;; ++p)
    {
        const int d = DigitValue(*p);
        if (d >= base)
            break;
        r.any = true;
        if (!r.overflow)
        {
            const ULONGLONG b = static_cast<ULONGLONG>(base);
            // Tests magnitude * b + d > limit without computing the product, which could wrap.
            // With limit 2147483648 and base 10, 214748364 followed by 8 passes, as (2147483648 -
            // 8) / 10 is 214748364, while a following 9 gives 214748363 and overflows.
            if (r.magnitude > (limit - static_cast<ULONGLONG>(d)) / b)
            {
                r.overflow = true;
                r.magnitude = limit;
            }
            else
                r.magnitude = r.magnitude * b + static_cast<ULONGLONG>(d);
        }
    }
    if (r.any && end)
        *end = const_cast<WCHAR*>(p);
    return r;
}

template <class Signed>
Signed ParseSigned(const WCHAR* text, WCHAR** end, int base) noexcept
{
    using U = std::make_unsigned_t<Signed>;
    // One more than the largest positive value, which is the magnitude of the smallest negative
    // one. "-2147483648" is thus parsed without overflow for LONG, and the same digits without the
    // minus are caught by the extra test below.
    const ULONGLONG maxMagnitude = static_cast<ULONGLONG>(static_cast<U>(std::numeric_limits<Signed>::max())) + 1;
    const ParsedInteger r = ParseInteger(text, end, base, maxMagnitude);
    if (!r.any)
        return 0;
    if (r.overflow || (!r.negative && r.magnitude == maxMagnitude))
    {
        errno = ERANGE;
        return r.negative ? std::numeric_limits<Signed>::min() : std::numeric_limits<Signed>::max();
    }
    if (r.negative)
        return static_cast<Signed>(U(0) - static_cast<U>(r.magnitude));
    return static_cast<Signed>(r.magnitude);
}

template <class Unsigned>
Unsigned ParseUnsigned(const WCHAR* text, WCHAR** end, int base) noexcept
{
    const ParsedInteger r = ParseInteger(text, end, base, std::numeric_limits<Unsigned>::max());
    if (!r.any)
        return 0;
    if (r.overflow)
    {
        errno = ERANGE;
        return std::numeric_limits<Unsigned>::max();
    }
    const Unsigned v = static_cast<Unsigned>(r.magnitude);
    // A minus sign wraps as in C: "-1" gives 4294967295 for ULONG. Overflow has been answered
    // before this, with or without a sign.
    return r.negative ? static_cast<Unsigned>(Unsigned(0) - v) : v;
}

locale_t ClassicLocale() noexcept
{
    // Created once, on first use, and kept for the rest of the process. newlocale can fail, so the
    // caller has to cope with null.
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return classic;
}
} // namespace

LONG wcstol(const WCHAR* text, WCHAR** end, int base) noexcept { return ParseSigned<LONG>(text, end, base); }
ULONG wcstoul(const WCHAR* text, WCHAR** end, int base) noexcept { return ParseUnsigned<ULONG>(text, end, base); }
LONGLONG _wcstoi64(const WCHAR* text, WCHAR** end, int base) noexcept { return ParseSigned<LONGLONG>(text, end, base); }
ULONGLONG _wcstoui64(const WCHAR* text, WCHAR** end, int base) noexcept
{
    return ParseUnsigned<ULONGLONG>(text, end, base);
}

int _wtoi(const WCHAR* text) noexcept { return wcstol(text, nullptr, 10); }
LONG _wtol(const WCHAR* text) noexcept { return wcstol(text, nullptr, 10); }

double wcstod(const WCHAR* text, WCHAR** end) noexcept
{
    if (end)
        *end = const_cast<WCHAR*>(text);
    if (!text)
    {
        errno = EINVAL;
        return 0.0;
    }
    const WCHAR* p = text;
    while (iswspace(*p))
        ++p;
    // The number is ASCII; hand the ASCII run to the C library's parser in
    // the classic locale (decimal point '.', whatever the process locale says).
    std::string ascii;
    // Stops at whitespace, control and non-ASCII characters. One char stands for one WCHAR, so
    // `used` below also counts positions in the wide text.
    for (const WCHAR* q = p; *q > 0x20 && *q < 0x7F; ++q)
        ascii.push_back(static_cast<char>(*q));
    if (ascii.empty())
        return 0.0;
    const locale_t classic = ClassicLocale();
    char* stop = nullptr;
    // A range error is read from errno, so errno is cleared for the call and restored after it.
    // The caller's value is then replaced just when the number was out of range.
    const int savedErrno = errno;
    errno = 0;
    const double value = classic ? strtod_l(ascii.c_str(), &stop, classic) : std::strtod(ascii.c_str(), &stop);
    const int parseErrno = errno;
    errno = savedErrno;
    const std::size_t used = static_cast<std::size_t>(stop - ascii.c_str());
    // Nothing was a number, so end still points at the start of the text, before the skipped
    // whitespace.
    if (used == 0)
        return 0.0;
    if (end)
        *end = const_cast<WCHAR*>(p + used);
    if (parseErrno == ERANGE)
        errno = ERANGE;
    return value;
}
