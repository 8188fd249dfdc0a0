/*
 * Converts text between UTF-8 and UTF-16 and builds BSTRs from either. Whatever reads UTF-8 goes
 * through ForEachUtf16Unit, which passes one UTF-16 unit at a time to a callback, so a length
 * counted in one pass matches what a second pass writes, even for malformed input. Bad bytes and
 * lone surrogates turn into U+FFFD instead of stopping a conversion.
 */
#include "Platform/Xml/XmlText.h"

#include "Platform/OleAuto.h"

#include <cstring>

namespace kr70::xml
{
namespace
{
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `i` and advances it; malformed input yields U+FFFD
// and skips one byte.
char32_t DecodeUtf8(std::string_view s, std::size_t& i) noexcept
{
    // The caller must ensure i < s.size(), as the first byte is read unchecked.
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80)
    {
        ++i;
        return b0;
    }
    int extra = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0)
    {
        extra = 1;
        cp = b0 & 0x1F;
    }
    else if ((b0 & 0xF0) == 0xE0)
    {
        extra = 2;
        cp = b0 & 0x0F;
    }
    else if ((b0 & 0xF8) == 0xF0)
    {
        extra = 3;
        cp = b0 & 0x07;
    }
    else
    {
        ++i;
        return kReplacement;
    }
    // The last byte needed is at i + extra. With i = 5, extra = 2 and a size of 7 that would be
    // index 7, past the end, so the sequence is cut short.
    if (i + static_cast<std::size_t>(extra) >= s.size())
    {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k <= extra; ++k)
    {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
        {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // C0 80 decodes to 0 with extra = 1, which is below 0x80 and so overlong. Only the C0 is
    // skipped; the 80 is then malformed by itself, and the pair yields two U+FFFD.
    const bool overlong = (extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    {
        ++i;
        return kReplacement;
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

template <class Sink>
void ForEachUtf16Unit(std::string_view s, Sink&& sink) noexcept
{
    std::size_t i = 0;
    while (i < s.size())
    {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80)
        {
            sink(static_cast<char16_t>(b));
            ++i;
            continue;
        }
        const char32_t cp = DecodeUtf8(s, i);
        if (cp >= 0x10000)
        {
            // U+1F600 leaves 0xF600 after the subtraction: the upper bits 0x3D give D83D and the
            // lower ten bits 0x200 give DE00.
            sink(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            sink(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
        else
            sink(static_cast<char16_t>(cp));
    }
}
} // namespace

void AppendUtf8(std::u16string_view text, std::string& out)
{
    // Sized for the worst case (3 bytes per unit), written through a pointer, trimmed at the end.
    const std::size_t start = out.size();
    out.resize(start + text.size() * 3);
    char* p = out.data() + start;
    const char16_t* s = text.data();
    const char16_t* const end = s + text.size();
    while (s < end)
    {
        char32_t c = *s++;
        if (c < 0x80)
        {
            *p++ = static_cast<char>(c);
            continue;
        }
        // A high surrogate takes the next unit only if that is a low one. Otherwise it is replaced
        // alone and the next unit gets its own turn, so a high surrogate at the very end is not
        // read past.
        if (c >= 0xD800 && c <= 0xDBFF && s < end && *s >= 0xDC00 && *s <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (*s++ - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = kReplacement;
        if (c < 0x800)
        {
            *p++ = static_cast<char>(0xC0 | (c >> 6));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            *p++ = static_cast<char>(0xE0 | (c >> 12));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            // A surrogate pair: 2 units in, 4 bytes out (within the 6 reserved).
            *p++ = static_cast<char>(0xF0 | (c >> 18));
            *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
}

std::string ToUtf8(std::u16string_view text)
{
    std::string out;
    AppendUtf8(text, out);
    return out;
}

std::string ToUtf8(const OLECHAR* text)
{
    // A view cannot be built from a null pointer, so null counts as empty text.
    if (!text)
        return {};
    return ToUtf8(std::u16string_view(text));
}

void AppendUtf16(std::string_view utf8, std::u16string& out)
{
    // Sized for the worst case (a unit per byte), written through a pointer, trimmed at the end.
    const std::size_t start = out.size();
    // The bound covers malformed input too: a skipped byte gives one U+FFFD, which is one unit,
    // and a four-byte sequence gives only two.
    out.resize(start + utf8.size());
    char16_t* p = out.data() + start;
    ForEachUtf16Unit(utf8, [&](char16_t c) { *p++ = c; });
    out.resize(static_cast<std::size_t>(p - out.data()));
}

std::u16string ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    ForEachUtf16Unit(utf8, [&](char16_t c) { out.push_back(c); });
    return out;
}

std::size_t Utf16Length(std::string_view utf8) noexcept
{
    std::size_t n = 0;
    ForEachUtf16Unit(utf8, [&](char16_t) { ++n; });
    return n;
}

BSTR AllocBstr(std::string_view utf8) noexcept
{
    // The first pass only counts, so the BSTR is allocated at its exact length and needs no
    // trimming after the second pass fills it.
    const std::size_t length = Utf16Length(utf8);
    // At this limit the text takes 0x7FFFFFFE bytes, which still fits a signed 32-bit count, and
    // the cast to UINT loses nothing.
    if (length > 0x3FFFFFFF)
        return nullptr;
    BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (!out)
        return nullptr;
    std::size_t k = 0;
    ForEachUtf16Unit(utf8, [&](char16_t c) { out[k++] = c; });
    return out;
}

BSTR AllocBstr(const unsigned char* utf8) noexcept
{
    // Null input gives an empty BSTR, not a null one, so a null result still means that the
    // allocation failed or the text was too long.
    if (!utf8)
        return SysAllocStringLen(u"", 0);
    return AllocBstr(std::string_view(reinterpret_cast<const char*>(utf8)));
}

BSTR AllocBstr(std::u16string_view text) noexcept
{
    if (text.size() > 0x3FFFFFFF)
        return nullptr;
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}
} // namespace kr70::xml
