/*
 * Filters typing in a numeric edit field so that the text stays a number of the chosen type.
 * Update trims the value and picks the type, which fills the pattern, length and range members
 * from a table row; SetEditFormat can add digit limits. Each typed character then runs from
 * OnCharMessage through OnChar to Accepts, which judges the text as it would read after the key. A
 * refused character never reaches the edit window.
 */
#include "UI/Controls/FdtNumericControl.h"

#include "Common/Conversions.h"
#include "Common/GlobalUtilities.h"

#include <algorithm>
#include <cwctype>
#include <string>

namespace
{

// The limits of one value type. SetValueType copies a row into the members as a whole, so pattern,
// group count and range stay matched.
struct ValueTypeRow
{
    const char16_t* name;
    // Decides where Accepts lets a minus sign or an exponent letter through early.
    int inputKind;
    const char* pattern; // ECMAScript form; the captured groups of the pattern's own syntax
    // Must agree with the pattern: group 1 holds the whole digits and group 2, if present, the
    // decimals. Accepts applies the precision limit only when this is 2.
    unsigned int groups;
    // Counts every character, the sign included: "-128" uses all 4 of EInt8.
    unsigned int maximumCharacters;
    double minimum;
    double maximum;
};

// The unsigned maxima are 2 to the power of the width and the EInt32 minimum is
// -2147483647: the key filter takes these bounds as they are.
const ValueTypeRow ValueTypes[] = {
    {u"EUInt8", CFdtNumericControl::InputUnsigned, R"(^(\d+)$)", 1, 3, 0, 256},
    {u"EUInt16", CFdtNumericControl::InputUnsigned, R"(^(\d+)$)", 1, 5, 0, 65536},
    {u"EUInt24", CFdtNumericControl::InputUnsigned, R"(^(\d+)$)", 1, 8, 0, 16777216},
    {u"EUInt32", CFdtNumericControl::InputUnsigned, R"(^(\d+)$)", 1, 10, 0, 4294967296.0},
    {u"EInt8", CFdtNumericControl::InputSigned, R"(^(?:-)?(\d+)$)", 1, 4, -128, 127},
    {u"EInt16", CFdtNumericControl::InputSigned, R"(^(?:-)?(\d+)$)", 1, 6, -32768, 32767},
    {u"EInt24", CFdtNumericControl::InputSigned, R"(^(?:-)?(\d+)$)", 1, 9, -8388608, 8388607},
    {u"EInt32", CFdtNumericControl::InputSigned, R"(^(?:-)?(\d+)$)", 1, 11, -2147483647.0, 2147483647.0},
    {u"EFloat", CFdtNumericControl::InputFloating, R"((?:-)?(\d+)(?:\.(\d+))?(?:[eE](?:-)?(?:\d)?\d)?)", 2, 40,
     -3.4e38, 3.4e38},
    {u"EDouble", CFdtNumericControl::InputFloating,
     R"((?:-)?(\d+)(?:\.(\d+))?(?:[eE](?:-)?(?:\d)?(?:\d)?\d)?)", 2, 310, -1.7e308, 1.7e308},
};

// The text as single-byte characters; false when it holds a character outside ASCII
// (which none of the patterns admits).
bool ToAscii(const std::u16string& text, std::string& ascii)
{
    ascii.clear();
    for (char16_t c : text)
    {
        if (c > 0x7F)
            return false;
        ascii.push_back(static_cast<char>(c));
    }
    return true;
}

std::u16string ToText(const _bstr_t& text)
{
    // A _bstr_t without a string yields a null pointer, from which a u16string must not be built.
    const WCHAR* raw = static_cast<const WCHAR*>(text);
    return raw != nullptr ? std::u16string(raw, text.length()) : std::u16string();
}

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

unsigned int ToUInt(const std::string& digits)
{
    const std::u16string text(digits.begin(), digits.end());
    return CConversions::to_uint(text.c_str(), 10);
}

} // namespace

CFdtNumericControl::CFdtNumericControl(int controlId, IApplicationView* view, IUIController* controller,
                                       bool iconTooltips)
    : CFdtTextControl(controlId, view, controller, iconTooltips)
{
}

_bstr_t CFdtNumericControl::GetControlType()
{
    return _bstr_t(u"FdtNumericControl");
}

void CFdtNumericControl::Update(IXMLDOMNodePtr element)
{
    if (element != nullptr)
    {
        // Trims before the base class runs and writes the result back into the caller's element,
        // so the base Update is handed the trimmed value. Text made up of blanks becomes empty.
        std::u16string value = ToText(CGlobalUtilities::GetValue(element, _bstr_t(u"./@value"), _bstr_t(u"")));
        const auto first = std::find_if_not(value.begin(), value.end(), IsBlank);
        value.erase(value.begin(), first);
        while (!value.empty() && IsBlank(value.back()))
            value.pop_back();
        CGlobalUtilities::SetOrCreateAttribute(element, _bstr_t(u""), _bstr_t(u"value"), _bstr_t(value.c_str()));
    }
    CFdtTextControl::Update(element);
    const _bstr_t valueTypeAttribute(u"./@valueType");
    // Without the attribute the type set earlier stays in force.
    if (element != nullptr && element->selectSingleNode(valueTypeAttribute) != nullptr)
        SetValueType(CGlobalUtilities::GetValue(element, valueTypeAttribute, _bstr_t(u"")));
}

void CFdtNumericControl::SetEditFormat(const _bstr_t& format)
{
    std::string text;
    if (!ToAscii(ToText(format), text))
        return;
    static const std::regex floating(R"(^%(\d*)(?:\.(\d+))?f$)");
    static const std::regex integer(R"(^%(\d*)d$)");
    std::smatch match;
    // For "%6.2f" group 1 is "6" and group 2 is "2". A part left out, as the width in "%.2f",
    // keeps its earlier number, and a format matching neither expression changes nothing.
    if (std::regex_match(text, match, floating))
    {
        m_formatKind = FormatFloating;
        if (match[1].length() > 0)
            m_floatingFormatWidth = ToUInt(match[1].str());
        if (match[2].length() > 0)
            m_floatingFormatPrecision = ToUInt(match[2].str());
    }
    else if (std::regex_match(text, match, integer))
    {
        m_formatKind = FormatInteger;
        if (match[1].length() > 0)
            m_integerFormatWidth = ToUInt(match[1].str());
    }
}

void CFdtNumericControl::SetValueType(const _bstr_t& valueType)
{
    const std::u16string name = ToText(valueType);
    // The name must match exactly, including case; an unknown one leaves the previous type and its
    // limits untouched.
    for (const ValueTypeRow& row : ValueTypes)
    {
        if (name == row.name)
        {
            m_inputKind = row.inputKind;
            m_pattern = std::regex(row.pattern);
            m_patternGroups = row.groups;
            m_maximumCharacters = row.maximumCharacters;
            m_minimum = row.minimum;
            m_maximum = row.maximum;
            return;
        }
    }
}

bool CFdtNumericControl::OnChar(UINT character, UINT, UINT)
{
    // Control characters such as Backspace and Enter are not text and go straight to the edit.
    if (character < 32)
        return true;
    try
    {
        return Accepts(static_cast<char16_t>(character));
    }
    catch (...)
    {
        return false; // a pattern or conversion failure drops the character
    }
}

bool CFdtNumericControl::Accepts(char16_t c)
{
    DWORD selStart = 0;
    DWORD selEnd = 0;
    GetEditSelection(selStart, selEnd);
    std::u16string text = ToText(GetEditText());
    // Start is capped first, so that clamp's lower bound cannot exceed its upper one and the erase
    // stays inside the text. With 3 characters and a selection from 2 to 5, only the last
    // character is removed.
    const std::size_t start = std::min<std::size_t>(selStart, text.size());
    const std::size_t end = std::clamp<std::size_t>(selEnd, start, text.size());
    text.erase(start, end - start);

    std::u16string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char16_t ch) { return ch >= u'a' && ch <= u'z' ? static_cast<char16_t>(ch - 0x20) : ch; });
    // A lone minus holds no digit and would fail the pattern, so it is let through here for the
    // digits to follow. Text that is wholly selected counts as empty, since the selection is
    // already cut out.
    if (c == u'-' && upper.empty() && (m_inputKind == InputFloating || m_inputKind == InputSigned))
        return true;
    if (m_inputKind == InputFloating)
    {
        // One exponent letter is allowed, and below a minus right after it, so that "1e-5" can be
        // typed step by step. Both return before the length, format and range checks.
        if ((c == u'e' || c == u'E') && upper.find(u'E') == std::u16string::npos)
            return true;
        if (c == u'-' && !upper.empty() && upper.back() == u'E')
            return true;
    }

    std::u16string candidate = text;
    candidate.insert(start, 1, c);
    std::string ascii;
    if (!ToAscii(candidate, ascii))
        return false;
    std::smatch match;
    // A search, not a full match. The integer patterns are anchored and still cover the whole
    // text, but the floating ones need only find a number in it, so "1." passes this step on its
    // "1".
    if (!std::regex_search(ascii, match, m_pattern))
        return false;
    if (candidate.size() > m_maximumCharacters)
        return false;
    // A group that took no part in the match counts as length 0, so "12" has no decimals to limit.
    const auto groupLength = [&match](unsigned int group) {
        return group < match.size() ? static_cast<unsigned int>(match[group].length()) : 0u;
    };
    if (m_formatKind == FormatInteger && m_integerFormatWidth != 0 && groupLength(1) > m_integerFormatWidth)
        return false;
    if (m_formatKind == FormatFloating)
    {
        if (m_floatingFormatWidth != 0 && groupLength(1) > m_floatingFormatWidth)
            return false;
        // With a precision of 2, typing 4 after "1.23" makes group 2 "234", three digits long, and
        // the key is refused.
        if (m_patternGroups == 2 && m_floatingFormatPrecision != 0 && groupLength(2) > m_floatingFormatPrecision)
            return false;
    }
    double value = 0;
    try
    {
        value = CConversions::to_double(candidate.c_str());
    }
    catch (...)
    {
        return false;
    }
    // Both bounds are included. For EUInt8, typing 0 after "30" gives 300, which has the 3
    // characters allowed but lies above the maximum.
    return value >= m_minimum && value <= m_maximum;
}

LRESULT CFdtNumericControl::OnCharMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    const UINT repeat = static_cast<UINT>(lParam & 0xFFFF);
    const UINT flags = static_cast<UINT>((static_cast<ULONG_PTR>(lParam) >> 16) & 0xFFFF);
    // The sense is reversed: an accepted character is marked unhandled so that the edit's own
    // procedure inserts it, while a refused one is marked handled and ends here.
    bHandled = OnChar(static_cast<UINT>(wParam), repeat, flags) ? FALSE : TRUE;
    return 0;
}
