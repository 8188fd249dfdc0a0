/*
 * Formats text whose format string comes from data, checking it before the runtime sees it. Parse
 * cuts the format into literal pieces and conversions, Matches compares each conversion with the
 * argument in its place, and only then does FormatOne print them one by one. Each runtime call
 * thus gets a single directive and a single argument. FormatText adds a readable fallback for
 * formats that FormatChecked turns down.
 */
#include "DeviceModel/Parameters/CheckedFormat.h"

#include "Common/Conversions.h"
#include "Platform/WideText.h"

#include <string>
#include <vector>

namespace
{
enum class ArgumentKind
{
    Floating,
    Integer,
    Text,
};

// Keeps two spellings of an integer conversion because the size prefix in the format may not agree
// with the argument's real width; FormatOne picks the one that fits.
struct Conversion
{
    std::u16string directive;       // "%", flags, width, precision, size, letter (integers: with I64)
    std::u16string narrowDirective; // integers: without a size prefix, for 32-bit arguments
    ArgumentKind kind = ArgumentKind::Text;
    bool wide = false; // the format asked for a 64-bit integer
};

// Splits the format into literal pieces and conversions; false for a
// conversion that is not allowed.
bool Parse(const std::u16string& format, std::vector<std::u16string>& literals, std::vector<Conversion>& conversions)
{
    std::u16string literal;
    std::size_t i = 0;
    while (i < format.size())
    {
        const char16_t c = format[i];
        if (c != u'%')
        {
            literal += c;
            ++i;
            continue;
        }
        // Only an adjacent pair is a literal percent sign; "%5%" reaches the letter check below
        // and is refused.
        if (i + 1 < format.size() && format[i + 1] == u'%')
        {
            literal += u'%';
            i += 2;
            continue;
        }
        std::size_t j = i + 1;
        while (j < format.size() && std::u16string_view(u"-+ #0").find(format[j]) != std::u16string_view::npos)
            ++j;
        while (j < format.size() && format[j] >= u'0' && format[j] <= u'9')
            ++j;
        if (j < format.size() && format[j] == u'.')
        {
            ++j;
            while (j < format.size() && format[j] >= u'0' && format[j] <= u'9')
                ++j;
        }
        bool longSize = false;
        const std::size_t sizeStart = j;
        if (format.compare(j, 3, u"I64") == 0)
        {
            j += 3;
            longSize = true;
        }
        else if (format.compare(j, 2, u"ll") == 0)
        {
            j += 2;
            longSize = true;
        }
        else if (j < format.size() && (format[j] == u'l' || format[j] == u'h'))
        {
            ++j;
        }
        // The format ended inside a conversion, as in "50%".
        if (j >= format.size())
            return false;
        // The letter lists are closed: '*' and 'n' fall through to the refusal, and so does
        // "%lls", since a text takes no 64-bit size.
        const char16_t letter = format[j];
        Conversion conversion;
        if (std::u16string_view(u"eEfFgGaA").find(letter) != std::u16string_view::npos)
            conversion.kind = ArgumentKind::Floating;
        else if (std::u16string_view(u"diuoxXc").find(letter) != std::u16string_view::npos)
            conversion.kind = ArgumentKind::Integer;
        else if (letter == u's' && !longSize)
            conversion.kind = ArgumentKind::Text;
        else
            return false;
        conversion.directive = format.substr(i, j + 1 - i);
        conversion.wide = longSize;
        // The prefix found is dropped and replaced: "%-5ld" gives "%-5d" for 32-bit arguments and
        // "%-5I64d" for 64-bit ones. Only ll and I64 set wide.
        if (conversion.kind == ArgumentKind::Integer)
        {
            const std::u16string base = format.substr(i, sizeStart - i);
            conversion.narrowDirective = base + std::u16string(1, letter);
            conversion.directive = base + u"I64" + std::u16string(1, letter);
        }
        literals.push_back(literal);
        literal.clear();
        conversions.push_back(conversion);
        i = j + 1;
    }
    // Pushed even when empty, so there is always one literal more than conversions: "a%%b %d C"
    // gives "a%b " and " C" around one conversion.
    literals.push_back(literal);
    return true;
}

// Kinds are not converted into each other: a LONG for "%f" is refused, because the runtime would
// fetch a double that was not passed.
bool Matches(ArgumentKind kind, const FormatArgument& argument)
{
    switch (kind)
    {
    case ArgumentKind::Floating:
        return std::holds_alternative<double>(argument);
    case ArgumentKind::Integer:
        return std::holds_alternative<LONGLONG>(argument) || std::holds_alternative<LONG>(argument) ||
               std::holds_alternative<ULONG>(argument);
    case ArgumentKind::Text:
        return std::holds_alternative<_bstr_t>(argument);
    }
    return false;
}

// Expects a pair that Matches has accepted. A 32-bit argument is widened only when the format
// asked for 64 bits, so LONG -1 gives ffffffff with "%x" but ffffffffffffffff with "%llx", while a
// ULONG is widened without a sign. A negative return from the runtime becomes an empty text.
std::u16string FormatOne(const Conversion& conversion, const FormatArgument& argument)
{
    WCHAR buffer[512];
    int written = -1;
    if (const double* value = std::get_if<double>(&argument))
        written = swprintf_s(buffer, conversion.directive.c_str(), *value);
    else if (const LONGLONG* number = std::get_if<LONGLONG>(&argument))
        written = swprintf_s(buffer, conversion.directive.c_str(), *number);
    else if (const LONG* small = std::get_if<LONG>(&argument))
        written = conversion.wide ? swprintf_s(buffer, conversion.directive.c_str(), static_cast<LONGLONG>(*small))
                                  : swprintf_s(buffer, conversion.narrowDirective.c_str(), *small);
    else if (const ULONG* unsignedSmall = std::get_if<ULONG>(&argument))
        written = conversion.wide
                      ? swprintf_s(buffer, conversion.directive.c_str(), static_cast<LONGLONG>(*unsignedSmall))
                      : swprintf_s(buffer, conversion.narrowDirective.c_str(), *unsignedSmall);
    else if (const _bstr_t* text = std::get_if<_bstr_t>(&argument))
        written = swprintf_s(buffer, conversion.directive.c_str(), static_cast<const WCHAR*>(*text));
    return written < 0 ? std::u16string() : std::u16string(buffer, static_cast<std::size_t>(written));
}

std::u16string ArgumentText(const FormatArgument& argument)
{
    if (const double* value = std::get_if<double>(&argument))
        return static_cast<const WCHAR*>(CConversions::to_string(*value));
    if (const LONGLONG* number = std::get_if<LONGLONG>(&argument))
        return static_cast<const WCHAR*>(CConversions::to_string(*number));
    if (const LONG* small = std::get_if<LONG>(&argument))
        return static_cast<const WCHAR*>(CConversions::to_string(static_cast<int>(*small)));
    if (const ULONG* unsignedSmall = std::get_if<ULONG>(&argument))
        return static_cast<const WCHAR*>(CConversions::to_string(static_cast<unsigned int>(*unsignedSmall)));
    return static_cast<const WCHAR*>(std::get<_bstr_t>(argument));
}
} // namespace

// Clears result before reading the format, so the two must be different objects. Surplus arguments
// are ignored, and an empty format succeeds with an empty text.
bool FormatChecked(const _bstr_t& format, std::initializer_list<FormatArgument> arguments, _bstr_t& result)
{
    result = _bstr_t(u"");
    // An empty _bstr_t may convert to a null pointer, from which no u16string can be built.
    const std::u16string text = format.length() != 0 ? std::u16string(static_cast<const WCHAR*>(format)) : u"";
    std::vector<std::u16string> literals;
    std::vector<Conversion> conversions;
    if (!Parse(text, literals, conversions) || conversions.size() > arguments.size())
        return false;
    // The count check above keeps this iterator within the arguments. All conversions are checked
    // before the first is printed, so a late mismatch leaves no partial text.
    auto argument = arguments.begin();
    for (const Conversion& conversion : conversions)
    {
        if (!Matches(conversion.kind, *argument))
            return false;
        ++argument;
    }
    std::u16string output;
    argument = arguments.begin();
    for (std::size_t i = 0; i < conversions.size(); ++i, ++argument)
        output += literals[i] + FormatOne(conversions[i], *argument);
    output += literals.back();
    result = _bstr_t(output.c_str());
    return true;
}

_bstr_t FormatText(const _bstr_t& format, std::initializer_list<FormatArgument> arguments)
{
    _bstr_t result;
    if (FormatChecked(format, arguments, result))
        return result;
    // "Limit %f" with the LONG values 1 and 2 gives "Limit %f (1, 2)": the format stays unexpanded
    // and every argument is listed, whatever its type.
    std::u16string fallback = format.length() != 0 ? std::u16string(static_cast<const WCHAR*>(format)) : u"";
    fallback += u" (";
    bool first = true;
    for (const FormatArgument& argument : arguments)
    {
        if (!first)
            fallback += u", ";
        fallback += ArgumentText(argument);
        first = false;
    }
    fallback += u")";
    return _bstr_t(fallback.c_str());
}
