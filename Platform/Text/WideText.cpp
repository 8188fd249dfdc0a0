// String, character and UTF conversion functions of Platform/WideText.h.
// Number parsing lives in NumberParsing.cpp, formatting in WideFormat.cpp.
#include "Platform/WideText.h"

#include <cerrno>

namespace
{
// Maps one unit to one unit, so text never changes length. Covers ASCII, Latin-1, U+0100 to
// U+017F, basic Greek and Cyrillic; other characters come back unchanged.
WCHAR LowerOf(WCHAR c) noexcept
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c;
    // 0xD7 is the multiplication sign, which sits among the capitals but has no case.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<WCHAR>(c + 32);
    if (c >= 0x100 && c <= 0x17F)
    {
        // The one capital here whose small letter lies outside the block, at 0xFF.
        if (c == 0x178)
            return 0xFF;
        // These do not belong to a neighbouring pair; the parity rule below would map them to an
        // unrelated letter.
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F)
            return c;
        // Pairs start on an even code below 0x138 and from 0x14A to 0x177,
        // on an odd code from 0x139 to 0x148 and from 0x179 to 0x17E.
        const bool upperIsEven = c < 0x138 || (c >= 0x14A && c <= 0x177);
        // 0x100 is even where capitals are even, so it becomes 0x101; 0x139 is odd where capitals
        // are odd, so it becomes 0x13A. Small letters fail the comparison and stay.
        return ((c % 2 == 0) == upperIsEven) ? static_cast<WCHAR>(c + 1) : c;
    }
    // 0x3A2 is an unassigned gap in the Greek capitals.
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
        return static_cast<WCHAR>(c + 32);
    if (c >= 0x410 && c <= 0x42F)
        return static_cast<WCHAR>(c + 32);
    if (c >= 0x400 && c <= 0x40F)
        return static_cast<WCHAR>(c + 80);
    return c;
}

// Reverses LowerOf with the same ranges and parity rule; a change to one table needs the same
// change in the other, since iswalpha uses both.
WCHAR UpperOf(WCHAR c) noexcept
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - 32) : c;
    // 0xF7 is the division sign. 0xDF lies below the range and stays as it is.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<WCHAR>(c - 32);
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x100 && c <= 0x17F)
    {
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F || c == 0x178)
            return c;
        const bool upperIsEven = c < 0x138 || (c >= 0x14A && c <= 0x177);
        // 0x13A is even where capitals are odd, so it is a small letter and becomes 0x139.
        const bool isLower = (c % 2 == 0) != upperIsEven;
        return isLower ? static_cast<WCHAR>(c - 1) : c;
    }
    // 0x3C2, the final sigma, would land on the unassigned 0x3A2, so it is kept.
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2)
        return static_cast<WCHAR>(c - 32);
    if (c >= 0x430 && c <= 0x44F)
        return static_cast<WCHAR>(c - 32);
    if (c >= 0x450 && c <= 0x45F)
        return static_cast<WCHAR>(c - 80);
    return c;
}

// A template so that const and writable texts share the code and each gets its own pointer type
// back.
template <class P>
P FindChar(P s, WCHAR c) noexcept
{
    if (!s)
        return nullptr;
    for (;; ++s)
    {
        // Tested before the terminator check, so a search for 0 finds the terminator itself.
        if (*s == c)
            return s;
        if (*s == 0)
            return nullptr;
    }
}

template <class P>
P FindLastChar(P s, WCHAR c) noexcept
{
    if (!s)
        return nullptr;
    P found = nullptr;
    for (;; ++s)
    {
        // The same order as in FindChar: a search for 0 returns the terminator.
        if (*s == c)
            found = s;
        if (*s == 0)
            return found;
    }
}

const WCHAR* FindText(const WCHAR* s, const WCHAR* pattern) noexcept
{
    if (!s || !pattern)
        return nullptr;
    // An empty pattern matches at the start, even in an empty text, which the loop below would not
    // enter.
    if (*pattern == 0)
        return s;
    for (; *s; ++s)
    {
        const WCHAR* a = s;
        const WCHAR* b = pattern;
        // Testing *a stops at the end of the text; the end of the pattern stops the loop because 0
        // differs from a nonzero *a.
        while (*a && *a == *b)
        {
            ++a;
            ++b;
        }
        if (*b == 0)
            return s;
    }
    return nullptr;
}

// Encodes without checking the code point, so callers must replace lone surrogates first. 0x20AC
// takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80)
        out.push_back(static_cast<char>(cp));
    else if (cp < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}
// Compares at most `count` characters of two texts after `fold` (a null text
// counts as empty): the difference of the first folded pair that differs,
// else 0.
template <class Fold>
int CompareFolded(const WCHAR* a, const WCHAR* b, std::size_t count, Fold fold) noexcept
{
    static const WCHAR empty[1] = {0};
    if (!a)
        a = empty;
    if (!b)
        b = empty;
    for (std::size_t i = 0; i < count; ++i)
    {
        const int ca = fold(a[i]);
        const int cb = fold(b[i]);
        if (ca != cb)
            return ca - cb;
        // Both texts end here. This lets callers pass the largest count to mean no limit.
        if (ca == 0)
            return 0;
    }
    return 0;
}
} // namespace

std::size_t wcslen(const WCHAR* s) noexcept
{
    if (!s)
        return 0;
    std::size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

std::size_t wcsnlen(const WCHAR* s, std::size_t maxCount) noexcept
{
    if (!s)
        return 0;
    std::size_t n = 0;
    // The count is tested before the read, so a text without a terminator is not read past
    // maxCount.
    while (n < maxCount && s[n])
        ++n;
    return n;
}

int wcscmp(const WCHAR* a, const WCHAR* b) noexcept
{
    return wcsncmp(a, b, static_cast<std::size_t>(-1));
}

int wcsncmp(const WCHAR* a, const WCHAR* b, std::size_t count) noexcept
{
    // Reduces the difference to -1, 0 or 1; _wcsnicmp returns the raw difference instead, -2 for
    // "a" against "C".
    const int difference = CompareFolded(a, b, count, [](WCHAR c) { return static_cast<int>(c); });
    return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}

int _wcsicmp(const WCHAR* a, const WCHAR* b) noexcept
{
    return _wcsnicmp(a, b, static_cast<std::size_t>(-1));
}

int _wcsnicmp(const WCHAR* a, const WCHAR* b, std::size_t count) noexcept
{
    // Folding to lower case also fixes the order: '_' (0x5F) sorts before 'Z', which counts as 'z'
    // (0x7A).
    return CompareFolded(a, b, count, [](WCHAR c) { return static_cast<int>(LowerOf(c)); });
}

const WCHAR* wcschr(const WCHAR* s, WCHAR c) noexcept { return FindChar(s, c); }
WCHAR* wcschr(WCHAR* s, WCHAR c) noexcept { return FindChar(s, c); }
const WCHAR* wcsrchr(const WCHAR* s, WCHAR c) noexcept { return FindLastChar(s, c); }
WCHAR* wcsrchr(WCHAR* s, WCHAR c) noexcept { return FindLastChar(s, c); }
const WCHAR* wcsstr(const WCHAR* s, const WCHAR* pattern) noexcept { return FindText(s, pattern); }
WCHAR* wcsstr(WCHAR* s, const WCHAR* pattern) noexcept { return const_cast<WCHAR*>(FindText(s, pattern)); }

std::size_t wcsspn(const WCHAR* s, const WCHAR* accept) noexcept
{
    if (!s || !accept)
        return 0;
    std::size_t n = 0;
    // The test of s[n] must come first: FindChar would find a 0 at the terminator of `accept`, and
    // the loop would run past the end of the text.
    while (s[n] && FindChar(accept, s[n]))
        ++n;
    return n;
}

std::size_t wcscspn(const WCHAR* s, const WCHAR* reject) noexcept
{
    if (!s)
        return 0;
    std::size_t n = 0;
    // A null `reject` holds no characters, so the result is the full length.
    while (s[n] && !(reject && FindChar(reject, s[n])))
        ++n;
    return n;
}

const WCHAR* wcspbrk(const WCHAR* s, const WCHAR* accept) noexcept
{
    if (!s || !accept)
        return nullptr;
    const std::size_t n = wcscspn(s, accept);
    // wcscspn stops either at a match or at the terminator; the latter means nothing was found.
    return s[n] ? s + n : nullptr;
}

WCHAR* wcspbrk(WCHAR* s, const WCHAR* accept) noexcept
{
    // The cast to const selects the other overload; without it the function would call itself.
    return const_cast<WCHAR*>(wcspbrk(static_cast<const WCHAR*>(s), accept));
}

errno_t wcscpy_s(WCHAR* dst, std::size_t size, const WCHAR* src) noexcept
{
    return wcsncpy_s(dst, size, src, static_cast<std::size_t>(-2)); // "all of it", not _TRUNCATE
}

// Copies at most `count` units and then terminates. Except with _TRUNCATE, a text that does not
// fit empties the destination and returns ERANGE.
errno_t wcsncpy_s(WCHAR* dst, std::size_t size, const WCHAR* src, std::size_t count) noexcept
{
    if (!dst || size == 0)
        return EINVAL;
    if (!src)
    {
        dst[0] = 0;
        // A null source is allowed when nothing is to be copied; the destination is emptied in
        // both cases.
        return count == 0 ? 0 : EINVAL;
    }
    const bool truncate = count == _TRUNCATE;
    // The source needs no terminator as long as `count` units are readable.
    const std::size_t wanted = wcsnlen(src, truncate ? static_cast<std::size_t>(-1) : count);
    // One unit is needed for the terminator: with size 4, "abcd" gives ERANGE, or "abc" and
    // STRUNCATE when truncating.
    if (wanted >= size)
    {
        if (!truncate)
        {
            dst[0] = 0;
            return ERANGE;
        }
        for (std::size_t i = 0; i + 1 < size; ++i)
            dst[i] = src[i];
        dst[size - 1] = 0;
        return STRUNCATE;
    }
    for (std::size_t i = 0; i < wanted; ++i)
        dst[i] = src[i];
    dst[wanted] = 0;
    return 0;
}

// Errors found after the first check also empty the destination, so the text already in it is
// lost.
errno_t wcscat_s(WCHAR* dst, std::size_t size, const WCHAR* src) noexcept
{
    if (!dst || size == 0)
        return EINVAL;
    if (!src)
    {
        dst[0] = 0;
        return EINVAL;
    }
    const std::size_t have = wcsnlen(dst, size);
    if (have == size) // no terminator inside the buffer
    {
        dst[0] = 0;
        return EINVAL;
    }
    const std::size_t add = wcslen(src);
    // With size 6, "abc" plus "de" fits (3 + 2 = 5), while "abc" plus "def" reaches 6 and leaves
    // no room for the terminator.
    if (have + add >= size)
    {
        dst[0] = 0;
        return ERANGE;
    }
    // Runs through i == add to copy the terminator as well.
    for (std::size_t i = 0; i <= add; ++i)
        dst[have + i] = src[i];
    return 0;
}

WCHAR towlower(WCHAR c) noexcept { return LowerOf(c); }
WCHAR towupper(WCHAR c) noexcept { return UpperOf(c); }

int iswspace(WCHAR c) noexcept
{
    return (c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

int iswdigit(WCHAR c) noexcept { return c >= u'0' && c <= u'9'; }

int iswxdigit(WCHAR c) noexcept
{
    return iswdigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

int iswalpha(WCHAR c) noexcept
{
    // A character counts as a letter if it has another case; the listed codes are letters for
    // which neither mapping gives one. Whatever lies outside both yields 0.
    return LowerOf(c) != c || UpperOf(c) != c || c == 0xAA || c == 0xBA || c == 0xDF || c == 0x138 || c == 0x149;
}

// Works on exactly `length` units; a 0 among them does not end the conversion.
DWORD CharLowerBuffW(WCHAR* text, DWORD length) noexcept
{
    if (!text)
        return 0;
    for (DWORD i = 0; i < length; ++i)
        text[i] = LowerOf(text[i]);
    return length;
}

DWORD CharUpperBuffW(WCHAR* text, DWORD length) noexcept
{
    if (!text)
        return 0;
    for (DWORD i = 0; i < length; ++i)
        text[i] = UpperOf(text[i]);
    return length;
}

WCHAR* CharLowerW(WCHAR* text) noexcept
{
    // A null text has length 0 here, so it is returned unchanged.
    CharLowerBuffW(text, static_cast<DWORD>(wcslen(text)));
    return text;
}

WCHAR* CharUpperW(WCHAR* text) noexcept
{
    CharUpperBuffW(text, static_cast<DWORD>(wcslen(text)));
    return text;
}

// Stays on the terminator instead of stepping past it. A step is one UTF-16 unit, so a surrogate
// pair takes two.
WCHAR* CharNextW(const WCHAR* current) noexcept
{
    if (!current || *current == 0)
        return const_cast<WCHAR*>(current);
    return const_cast<WCHAR*>(current + 1);
}

WCHAR* CharPrevW(const WCHAR* start, const WCHAR* current) noexcept
{
    // Never goes before `start`; at or before it the result is `start` itself.
    if (!current || !start || current <= start)
        return const_cast<WCHAR*>(start ? start : current);
    return const_cast<WCHAR*>(current - 1);
}

std::string WideToUtf8(const WCHAR* text)
{
    return text ? WideToUtf8(std::u16string_view(text, wcslen(text))) : std::string();
}

// Converts the whole view, including 0 units inside it. A surrogate without its partner becomes
// U+FFFD.
std::string WideToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        {
            // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
            AppendUtf8(out, 0xFFFD);
        else
            AppendUtf8(out, c);
    }
    return out;
}

// Decodes strictly, and invalid input never fails the call: each malformed sequence becomes one
// U+FFFD and decoding goes on behind it.
std::u16string Utf8ToWide(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size())
    {
        const auto b0 = static_cast<unsigned char>(text[i]);
        int extra;
        char32_t cp;
        // The smallest code point that needs this length; a smaller result is an overlong form and
        // is rejected, as with E0 80 80.
        char32_t minimum;
        if (b0 < 0x80)
        {
            out.push_back(b0);
            ++i;
            continue;
        }
        else if (b0 >= 0xC2 && b0 <= 0xDF)
            extra = 1, cp = b0 & 0x1F, minimum = 0x80;
        else if (b0 >= 0xE0 && b0 <= 0xEF)
            extra = 2, cp = b0 & 0x0F, minimum = 0x800;
        else if (b0 >= 0xF0 && b0 <= 0xF4)
            extra = 3, cp = b0 & 0x07, minimum = 0x10000;
        else
        {
            // Reached by stray continuation bytes, by C0 and C1, which could only start overlong
            // forms, and by F5 and above, which exceed U+10FFFF.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        int got = 0;
        // Stops at the first byte that is not a continuation, so that byte is decoded afresh: E2
        // 82 41 gives U+FFFD and then 'A'.
        while (got < extra && i + 1 + got < text.size() &&
               (static_cast<unsigned char>(text[i + 1 + got]) & 0xC0) == 0x80)
        {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + 1 + got]) & 0x3F);
            ++got;
        }
        if (got < extra || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        {
            out.push_back(0xFFFD);
            // Skips the lead byte and just the continuation bytes taken.
            i += 1 + got;
            continue;
        }
        i += 1 + extra;
        if (cp >= 0x10000)
        {
            // Splits the remaining 20 bits into two halves: 0x1F600 leaves 0xF600, which gives
            // D83D and DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
        else
            out.push_back(static_cast<char16_t>(cp));
    }
    return out;
}

std::u16string Utf8ToWide(const char* text)
{
    return text ? Utf8ToWide(std::string_view(text)) : std::u16string();
}
