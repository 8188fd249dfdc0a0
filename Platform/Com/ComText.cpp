/*
 * Converts text between UTF-8 and UTF-16 and compares UTF-16 text without regard to case. The
 * comparisons fold one code unit at a time and use no locale, so their results are the same on
 * every system. FromUtf8 is strict: one malformed sequence rejects the whole text.
 */
#include "Platform/Com/ComText.h"

#include "Platform/WideText.h"

namespace kr70::com
{
// Covers ASCII and Latin-1 only: 0xE9 becomes 0xC9. 0xF7 is the division sign, not a letter, and
// 0xFF stays because its capital lies outside Latin-1.
char16_t FoldCase(char16_t c) noexcept
{
    if (c >= u'a' && c <= u'z')
        return static_cast<char16_t>(c - 0x20);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<char16_t>(c - 0x20);
    return c;
}

int CompareNoCase(std::u16string_view a, std::u16string_view b) noexcept
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        const char16_t x = FoldCase(a[i]);
        const char16_t y = FoldCase(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter sorts first: "ab" before "ABC".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) noexcept
{
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

std::string ToUtf8(std::u16string_view text)
{
    return WideToUtf8(text);
}

std::optional<std::u16string> FromUtf8(std::string_view text)
{
    std::u16string out;
    // Enough for any input, as UTF-16 never needs more units than UTF-8 has bytes.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size())
    {
        const auto b0 = static_cast<unsigned char>(text[i]);
        char32_t c = 0;
        int extra = 0;
        if (b0 < 0x80)
            c = b0;
        else if (b0 >= 0xC2 && b0 <= 0xDF)
        {
            c = b0 & 0x1F;
            extra = 1;
        }
        else if (b0 >= 0xE0 && b0 <= 0xEF)
        {
            c = b0 & 0x0F;
            extra = 2;
        }
        else if (b0 >= 0xF0 && b0 <= 0xF4)
        {
            c = b0 & 0x07;
            extra = 3;
        }
        else
            return std::nullopt;
        // With 3 bytes, i = 1 and extra = 2, only 2 remain where 3 are needed, so the text is
        // rejected before the loop reads past its end.
        if (text.size() - i <= static_cast<std::size_t>(extra))
            return std::nullopt; // truncated sequence
        for (int k = 1; k <= extra; ++k)
        {
            const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((b & 0xC0) != 0x80)
                return std::nullopt;
            c = (c << 6) | (b & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are malformed.
        if ((extra == 2 && c < 0x800) || (extra == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
            (c >= 0xD800 && c <= 0xDFFF))
            return std::nullopt;
        i += static_cast<std::size_t>(extra) + 1;
        if (c >= 0x10000)
        {
            // U+1F600 leaves 0xF600, whose upper bits 0x3D give 0xD83D and lower ten bits 0x200
            // give 0xDE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        }
        else
            out += static_cast<char16_t>(c);
    }
    return out;
}

// Counts code units, not characters; null counts as empty.
std::size_t TextLength(const char16_t* text) noexcept
{
    std::size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}
} // namespace kr70::com
