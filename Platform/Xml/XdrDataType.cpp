/*
 * Maps the data type names of XDR schemas to XdrDataType and checks whether a text is a valid
 * value of such a type. ParseXdrDataType finds the type by name; CheckXdrValue first compares the
 * value with the declared enumeration, if there is one, and otherwise picks the check for the
 * type. The small predicates look only at the text and keep no state, so the functions can run on
 * several threads at once. Converted numbers are used for range checks and then dropped.
 */
#include "Platform/Xml/XdrDataType.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <utility>

namespace kr70::xml
{
namespace
{
struct NamedType
{
    std::string_view name;
    XdrDataType type;
};
// ParseXdrDataType searches this table from the top, so a type without a row here cannot be
// reached by name.
constexpr NamedType kTypes[] = {
    {"string", XdrDataType::String},       {"number", XdrDataType::Number},
    {"int", XdrDataType::Int},             {"i1", XdrDataType::I1},
    {"i2", XdrDataType::I2},               {"i4", XdrDataType::I4},
    {"i8", XdrDataType::I8},               {"ui1", XdrDataType::UI1},
    {"ui2", XdrDataType::UI2},             {"ui4", XdrDataType::UI4},
    {"ui8", XdrDataType::UI8},             {"boolean", XdrDataType::Boolean},
    {"float", XdrDataType::Float},         {"r4", XdrDataType::R4},
    {"r8", XdrDataType::R8},               {"fixed.14.4", XdrDataType::Fixed14_4},
    {"uuid", XdrDataType::Uuid},           {"char", XdrDataType::Char},
    {"uri", XdrDataType::Uri},             {"id", XdrDataType::Id},
    {"idref", XdrDataType::IdRef},         {"idrefs", XdrDataType::IdRefs},
    {"nmtoken", XdrDataType::NmToken},     {"nmtokens", XdrDataType::NmTokens},
    {"entity", XdrDataType::Entity},       {"entities", XdrDataType::Entities},
    {"notation", XdrDataType::Notation},   {"enumeration", XdrDataType::Enumeration},
    {"dateTime", XdrDataType::DateTime},   {"dateTime.tz", XdrDataType::DateTimeTz},
    {"date", XdrDataType::Date},           {"time", XdrDataType::Time},
    {"time.tz", XdrDataType::TimeTz},      {"bin.hex", XdrDataType::BinHex},
    {"bin.base64", XdrDataType::BinBase64},
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Works on single bytes: any byte from 0x80 up counts as a letter, so UTF-8 names pass without
// being decoded. The colon is allowed, so a prefixed name such as "p:item" is a name.
bool IsNameStart(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c) || c == '-' || c == '.'; }

bool IsName(std::string_view s)
{
    if (s.empty() || !IsNameStart(s.front()))
        return false;
    for (char c : s)
        if (!IsNameChar(c))
            return false;
    return true;
}

// Unlike IsName, the first character may be any name character: "1a" and "-x" are name tokens but
// not names.
bool IsNmToken(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!IsNameChar(c))
            return false;
    return true;
}

// from_chars takes a leading '-' but no '+', so a plus is removed first. The end pointer must
// reach the end of the text, which rejects "12x", and a number too large for 64 bits comes back as
// an error instead of wrapping. With the limits -128 and 127, "+127" passes and "128" fails.
bool IsInteger(std::string_view s, std::int64_t min, std::int64_t max)
{
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    std::int64_t value = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && value >= min && value <= max;
}

// from_chars reads no minus sign for an unsigned type, so "-1" and even "-0" fail.
bool IsUnsigned(std::string_view s, std::uint64_t max)
{
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    std::uint64_t value = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && value <= max;
}

// Optional sign, digits with an optional fraction, optional exponent.
bool IsDecimal(std::string_view s, bool allowExponent, int maxInt = -1, int maxFrac = -1)
{
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t intDigits = 0, fracDigits = 0;
    while (i < s.size() && IsDigit(s[i]))
        ++i, ++intDigits;
    if (i < s.size() && s[i] == '.')
    {
        ++i;
        while (i < s.size() && IsDigit(s[i]))
            ++i, ++fracDigits;
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." and "+" do not.
    if (intDigits + fracDigits == 0)
        return false;
    if ((maxInt >= 0 && intDigits > static_cast<std::size_t>(maxInt)) ||
        (maxFrac >= 0 && fracDigits > static_cast<std::size_t>(maxFrac)))
        return false;
    if (allowExponent && i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t expDigits = 0;
        while (i < s.size() && IsDigit(s[i]))
            ++i, ++expDigits;
        if (expDigits == 0)
            return false;
    }
    // Anything left over fails the text. This also rejects "1e3" when no exponent is allowed,
    // because the cursor then stops at the 'e'.
    return i == s.size();
}

bool IsFloatText(std::string_view s)
{
    return IsDecimal(s, true) || s == "INF" || s == "-INF" || s == "NaN";
}

// Accepts 36 characters, or 38 with both braces, which are cut off first so that the dash
// positions 8, 13, 18 and 23 hold for both forms. Hex digits may be in either case.
bool IsUuid(std::string_view s)
{
    if (s.size() == 38 && s.front() == '{' && s.back() == '}')
        s = s.substr(1, 36);
    if (s.size() != 36)
        return false;
    for (std::size_t i = 0; i < s.size(); ++i)
    {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !IsHex(s[i]))
            return false;
    }
    return true;
}

// Lenient date/time: digits and the separators of ISO 8601 texts.
bool IsDateTimeLike(std::string_view s)
{
    if (s.empty() || !IsDigit(s.front()))
        return false;
    for (char c : s)
        if (!IsDigit(c) && c != '-' && c != ':' && c != 'T' && c != '.' && c != '+' && c != 'Z' && c != ' ')
            return false;
    return true;
}

// White space is skipped and not counted, so base64 broken into lines passes: "TWFu", a line break
// and "TWE=" count as 8 characters. An empty text counts 0 and passes too.
bool IsBase64(std::string_view s)
{
    std::size_t count = 0;
    for (char c : s)
    {
        if (IsSpace(c))
            continue;
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '+' || c == '/' || c == '=';
        if (!ok)
            return false;
        ++count;
    }
    return count % 4 == 0;
}

// Counts UTF-8 characters by leaving out continuation bytes (10xxxxxx): the bytes C3 A9 count as
// one.
std::size_t CharCount(std::string_view s)
{
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}
} // namespace

// The match is exact, case included, and the name is not trimmed: "Int" gives nullopt.
std::optional<XdrDataType> ParseXdrDataType(std::string_view name)
{
    for (const NamedType& t : kTypes)
        if (t.name == name)
            return t.type;
    return std::nullopt;
}

// Runs of white space count as one separator and give no empty tokens: "  a  b " yields "a" and
// "b". A blank value yields an empty list, which the list types in CheckXdrValue reject.
std::vector<std::string> SplitTokens(std::string_view value)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < value.size())
    {
        while (i < value.size() && IsSpace(value[i]))
            ++i;
        const std::size_t start = i;
        while (i < value.size() && !IsSpace(value[i]))
            ++i;
        if (i > start)
            out.emplace_back(value.substr(start, i - start));
    }
    return out;
}

// On failure, why receives a phrase that says what was expected; on success it is left as it was.
bool CheckXdrValue(XdrDataType type, std::string_view value, const std::vector<std::string>& enumeration,
                   std::string& why)
{
    // Returns false so that each case can be written as "check || fail(text)": the phrase is
    // stored only when the check fails.
    auto fail = [&](const char* expected) {
        why = expected;
        return false;
    };
    // A declared enumeration replaces the type's own check, and the comparison is by text, not by
    // value: for an int with the value "5" declared, "05" is refused. A list of name tokens goes
    // on to its case below, where each token is compared by itself.
    if (!enumeration.empty() && type != XdrDataType::NmTokens && type != XdrDataType::IdRefs)
    {
        // White space is significant in a string, so " a" does not match a declared "a"; for the
        // other types it is trimmed first.
        const std::string_view v = type == XdrDataType::String ? value : Trim(value);
        for (const std::string& allowed : enumeration)
            if (allowed == v)
                return true;
        std::string list;
        for (const std::string& allowed : enumeration)
            list += (list.empty() ? "" : ", ") + allowed;
        why = "one of the values " + list;
        return false;
    }
    const std::string_view v = Trim(value);
    switch (type)
    {
    case XdrDataType::String:
    case XdrDataType::Uri:
        return true;
    case XdrDataType::Number:
        return IsDecimal(v, true) || fail("a number");
    case XdrDataType::Int:
    case XdrDataType::I4:
        return IsInteger(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()) ||
               fail("a 32-bit integer");
    case XdrDataType::I1:
        return IsInteger(v, -128, 127) || fail("an integer from -128 to 127");
    case XdrDataType::I2:
        return IsInteger(v, -32768, 32767) || fail("an integer from -32768 to 32767");
    case XdrDataType::I8:
        return IsInteger(v, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()) ||
               fail("a 64-bit integer");
    case XdrDataType::UI1:
        return IsUnsigned(v, 255) || fail("an unsigned integer up to 255");
    case XdrDataType::UI2:
        return IsUnsigned(v, 65535) || fail("an unsigned integer up to 65535");
    case XdrDataType::UI4:
        return IsUnsigned(v, 4294967295u) || fail("an unsigned 32-bit integer");
    case XdrDataType::UI8:
        return IsUnsigned(v, std::numeric_limits<std::uint64_t>::max()) || fail("an unsigned 64-bit integer");
    case XdrDataType::Boolean:
        return v == "0" || v == "1" || fail("0 or 1");
    case XdrDataType::Float:
    case XdrDataType::R4:
    case XdrDataType::R8:
        return IsFloatText(v) || fail("a floating-point number");
    case XdrDataType::Fixed14_4:
        return IsDecimal(v, false, 14, 4) || fail("a number with at most 14 digits before and 4 after the point");
    case XdrDataType::Uuid:
        return IsUuid(v) || fail("a UUID");
    // Counts the untrimmed value, since a single space is a valid character and trimming would
    // leave nothing.
    case XdrDataType::Char:
        return CharCount(value) == 1 || fail("one character");
    case XdrDataType::Id:
    case XdrDataType::IdRef:
    case XdrDataType::Entity:
    case XdrDataType::Notation:
        return IsName(v) || fail("a name");
    case XdrDataType::IdRefs:
    case XdrDataType::Entities:
    {
        const auto tokens = SplitTokens(v);
        if (tokens.empty())
            return fail("a list of names");
        for (const auto& t : tokens)
            if (!IsName(t))
                return fail("a list of names");
        return true;
    }
    case XdrDataType::NmToken:
        return IsNmToken(v) || fail("a name token");
    case XdrDataType::NmTokens:
    {
        const auto tokens = SplitTokens(v);
        if (tokens.empty())
            return fail("a list of name tokens");
        for (const auto& t : tokens)
        {
            if (!IsNmToken(t))
                return fail("a list of name tokens");
            // Each token must be among the declared values: with "a" and "b" declared, "b a"
            // passes and "a c" fails.
            if (!enumeration.empty())
            {
                bool found = false;
                for (const auto& allowed : enumeration)
                    found |= allowed == t;
                if (!found)
                    return fail("a list of the declared values");
            }
        }
        return true;
    }
    case XdrDataType::Enumeration:
        return fail("one of the declared values"); // dt:values is empty
    case XdrDataType::DateTime:
    case XdrDataType::DateTimeTz:
    case XdrDataType::Date:
    case XdrDataType::Time:
    case XdrDataType::TimeTz:
        return IsDateTimeLike(v) || fail("a date or time");
    // Only white space at the ends is ignored; inside, it fails as a non-hex character. An empty
    // value passes as zero pairs.
    case XdrDataType::BinHex:
    {
        if (v.size() % 2 != 0)
            return fail("hexadecimal digits in pairs");
        for (char c : v)
            if (!IsHex(c))
                return fail("hexadecimal digits in pairs");
        return true;
    }
    case XdrDataType::BinBase64:
        return IsBase64(v) || fail("base64 text");
    }
    // The cases above all return, so this accepts the value of a type that has no case.
    return true;
}
} // namespace kr70::xml
