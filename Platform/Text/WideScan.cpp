// swscanf over UTF-16 texts (see WideText.h).
#include "Platform/WideText.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace
{

bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

// Stops at the terminator, since 0 is not a blank.
void SkipBlanks(const WCHAR*& p)
{
    while (IsBlank(*p))
        ++p;
}

// Stores through memcpy: a 64-bit target may be a long or a long long.
template <class T>
void Store(void* where, long long value)
{
    // Clamps to the range of T before the cast, so 70000 stored as a short becomes 32767 instead
    // of wrapping.
    constexpr long long low = std::numeric_limits<T>::min();
    constexpr long long high = std::numeric_limits<T>::max();
    const T stored = static_cast<T>(value < low ? low : value > high ? high : value);
    std::memcpy(where, &stored, sizeof stored);
}

} // namespace

// Returns the number of conversions stored, or -1 if a text is null or the input ends before the
// first one. Targets beyond the returned count stay untouched.
int Kr70ScanWide(const WCHAR* text, const WCHAR* form, const Kr70ScanTarget* targets, std::size_t count) noexcept
{
    if (!text || !form)
        return -1;
    const WCHAR* p = text;
    const WCHAR* f = form;
    int converted = 0;
    std::size_t next = 0;
    while (*f)
    {
        if (IsBlank(*f))
        {
            // A run of blanks in the form matches a run of whatever length in the text, including
            // none.
            while (IsBlank(*f))
                ++f;
            SkipBlanks(p);
            continue;
        }
        // "%%" stands for one literal '%', so it takes two units of the form but one of the text.
        if (*f != u'%' || f[1] == u'%')
        {
            const WCHAR want = *f;
            f += *f == u'%' ? 2 : 1;
            if (*p == 0)
                return converted == 0 ? -1 : converted;
            if (*p != want)
                return converted;
            ++p;
            continue;
        }
        // A conversion: %[width][size]d
        ++f;
        long long width = 0;
        while (*f >= u'0' && *f <= u'9')
        {
            width = width * 10 + (*f - u'0');
            // Clamped at each digit so that a long width cannot overflow; 0 means no limit.
            if (width > 1000000)
                width = 1000000;
            ++f;
        }
        // Size prefixes are skipped without effect: the type in the target decides how the value
        // is stored.
        if (*f == u'h' || *f == u'l')
        {
            ++f;
            if (*f == u'l' || *f == u'h')
                ++f;
        }
        else if (f[0] == u'I' && f[1] == u'6' && f[2] == u'4')
            f += 3;
        // Another conversion letter, a lack of targets or a null destination ends the scan with
        // the count so far.
        if (*f != u'd' || next >= count || !targets[next].where)
            return converted;
        ++f;
        // Blanks before a number are skipped even if the form has none, and they do not count
        // towards the width.
        SkipBlanks(p);
        if (*p == 0)
            return converted == 0 ? -1 : converted;
        long long limit = width > 0 ? width : std::numeric_limits<long long>::max();
        bool negative = false;
        // The sign uses up one unit of the width: %1d on "-5" has no room left for a digit and
        // stops the scan.
        if ((*p == u'+' || *p == u'-') && limit > 0)
        {
            negative = *p == u'-';
            ++p;
            --limit;
        }
        bool digits = false;
        unsigned long long magnitude = 0;
        constexpr unsigned long long cap = 1ull << 63; // enough to saturate any target
        while (limit > 0 && *p >= u'0' && *p <= u'9')
        {
            digits = true;
            magnitude = magnitude * 10 + static_cast<unsigned>(*p - u'0');
            if (magnitude > cap)
                magnitude = cap;
            ++p;
            --limit;
        }
        if (!digits)
            return converted;
        long long value = 0;
        if (negative)
            value = magnitude >= cap ? std::numeric_limits<long long>::min() : -static_cast<long long>(magnitude);
        else
            value = magnitude >= cap ? std::numeric_limits<long long>::max() : static_cast<long long>(magnitude);
        const Kr70ScanTarget& target = targets[next++];
        switch (target.type)
        {
        case Kr70ScanType::Int16: Store<short>(target.where, value); break;
        case Kr70ScanType::Int32: Store<int>(target.where, value); break;
        case Kr70ScanType::Int64: Store<long long>(target.where, value); break;
        }
        ++converted;
    }
    return converted;
}
