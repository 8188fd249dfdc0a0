/*
 * Turns arbitrary bytes into text that a terminal can show, working through them one UTF-8
 * sequence at a time. TerminalText lets DecodeUtf8 find the next code point and asks
 * IsControlOrFormat whether it must be escaped.
 */
#include "TerminalText.h"

#include <cstdio>

namespace testframe
{
namespace
{
// The Unicode format characters (category Cf) and the line and paragraph
// separators, as ranges.
constexpr char32_t kFormat[][2] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

} // namespace

char32_t DecodeUtf8(std::string_view text, std::size_t i, std::size_t& length)
{
    const auto byte = static_cast<unsigned char>(text[i]);
    // The bytes 0x80 to 0xC1 start no sequence: they are continuation bytes or leads of overlong
    // forms.
    length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
    if (length == 0 || byte > 0xF4 || i + length > text.size())
        return length = 0, 0;
    // For E2 82 AC the mask is 0x0F, which leaves 2; the loop makes it 0x82 and then 0x20AC.
    char32_t c = length == 1 ? byte : byte & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k)
    {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return length = 0, 0;
        c = (c << 6) | (next & 0x3F);
    }
    // Indexed by length: a code point below its entry would have fitted a shorter sequence.
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return length = 0, 0;
    return c;
}

bool IsControlOrFormat(char32_t c)
{
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    for (const auto& range : kFormat)
        if (c >= range[0] && c <= range[1])
            return true;
    return false;
}

std::string TerminalText(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();)
    {
        std::size_t length = 0;
        const char32_t c = DecodeUtf8(text, i, length);
        char escape[16];
        // With length 0 only text[i] is escaped, and the next round starts at the byte after it,
        // so a broken sequence loses no later character.
        if (length == 0 || (length == 1 && IsControlOrFormat(c)))
            std::snprintf(escape, sizeof(escape), "\\x%02x", static_cast<unsigned char>(text[i]));
        else if (IsControlOrFormat(c))
            std::snprintf(escape, sizeof(escape), c > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(c));
        else
        {
            shown.append(text.substr(i, length));
            i += length;
            continue;
        }
        shown += escape;
        i += length == 0 ? 1 : length;
    }
    return shown;
}

} // namespace testframe
