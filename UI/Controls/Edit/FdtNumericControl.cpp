#include "UI/Controls/Edit/FdtNumericControl.h"

#include "UI/Controls/Base/ControlData.h"
#include "UI/Controls/Validators/ValidatorFactory.h"

#include "Common/Conversions.h"
#include "Common/GlobalUtilities.h"
#include "Contracts/ParameterTypes.h"

#include <algorithm>
#include <cwctype>
#include <string>

namespace
{

// Whether every character of the text is ASCII (no pattern admits any other).
bool IsAscii(const std::u16string& text)
{
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= 0x7F; });
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The number of decimal digits in a row from `at`.
std::size_t DigitsFrom(const std::u16string& text, std::size_t at)
{
    std::size_t count = 0;
    while (at + count < text.size() && IsDigit(text[at + count]))
        ++count;
    return count;
}

std::u16string ToText(const _bstr_t& text)
{
    const WCHAR* raw = static_cast<const WCHAR*>(text);
    return raw != nullptr ? std::u16string(raw, text.length()) : std::u16string();
}

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

unsigned int ToUInt(const std::u16string& digits)
{
    return CConversions::to_uint(digits.c_str(), 10);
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
    CControlData data(element);
    if (!data.IsNull())
    {
        // The value without the blanks around it, in the element too (it is
        // added, empty, when the element has none).
        const _bstr_t given = data.Read(u"value");
        std::u16string value = ToText(given);
        const auto first = std::find_if_not(value.begin(), value.end(), IsBlank);
        value.erase(value.begin(), first);
        while (!value.empty() && IsBlank(value.back()))
            value.pop_back();
        if (!data.Has(u"value") || value.size() != given.length())
            data.Set(u"value", _bstr_t(value.c_str()));
    }
    UpdateFrom(data, CValidatorFactory::GetInstance().CreateControlValidator(element, m_controller));
    if (!data.IsNull() && data.Has(u"valueType"))
        SetValueType(data.Read(u"valueType"));
}

void CFdtNumericControl::SetEditFormat(const _bstr_t& format)
{
    // "%<width>d" or "%<width>.<precision>f", the width optional and the precision
    // optional with its point (at least one digit after the point). Anything else,
    // or a number too large to convert, is ignored and leaves the format as it was.
    const std::u16string text = ToText(format);
    if (text.empty() || text[0] != u'%')
        return;
    const std::size_t widthDigits = DigitsFrom(text, 1);
    std::size_t at = 1 + widthDigits;
    std::size_t precisionDigits = 0;
    if (at < text.size() && text[at] == u'.')
    {
        precisionDigits = DigitsFrom(text, at + 1);
        if (precisionDigits == 0)
            return;
        at += 1 + precisionDigits;
    }
    if (at + 1 != text.size())
        return;
    const bool floating = text[at] == u'f';
    if (!floating && (text[at] != u'd' || precisionDigits > 0))
        return;
    unsigned int width = 0;
    unsigned int precision = 0;
    try
    {
        if (widthDigits > 0)
            width = ToUInt(text.substr(1, widthDigits));
        if (precisionDigits > 0)
            precision = ToUInt(text.substr(2 + widthDigits, precisionDigits));
    }
    catch (...)
    {
        return;
    }
    if (floating)
    {
        m_formatKind = FormatFloating;
        if (widthDigits > 0)
            m_floatingFormatWidth = width;
        if (precisionDigits > 0)
            m_floatingFormatPrecision = precision;
    }
    else
    {
        m_formatKind = FormatInteger;
        if (widthDigits > 0)
            m_integerFormatWidth = width;
    }
}

void CFdtNumericControl::SetValueType(const _bstr_t& valueType)
{
    struct ValueTypeRow
    {
        EValueType type;
        EInputKind inputKind;
        EPattern pattern;
        unsigned int maximumCharacters;
        double minimum;
        double maximum;
    };
    // The unsigned maxima are 2 to the power of the width and the EInt32 minimum is
    // -2147483647: the key filter takes these bounds as they are. EFloat's pattern
    // allows two exponent digits and EDouble's three; unanchored, the exponent
    // decides neither whether the text matches nor a group, so both share one matcher.
    static constexpr ValueTypeRow ValueTypes[] = {
        {EUInt8, InputUnsigned, PatternDigits, 3, 0, 256},
        {EUInt16, InputUnsigned, PatternDigits, 5, 0, 65536},
        {EUInt24, InputUnsigned, PatternDigits, 8, 0, 16777216},
        {EUInt32, InputUnsigned, PatternDigits, 10, 0, 4294967296.0},
        {EInt8, InputSigned, PatternSignedDigits, 4, -128, 127},
        {EInt16, InputSigned, PatternSignedDigits, 6, -32768, 32767},
        {EInt24, InputSigned, PatternSignedDigits, 9, -8388608, 8388607},
        {EInt32, InputSigned, PatternSignedDigits, 11, -2147483647.0, 2147483647.0},
        {EFloat, InputFloating, PatternFloating, 40, -3.4e38, 3.4e38},
        {EDouble, InputFloating, PatternFloating, 310, -1.7e308, 1.7e308},
    };
    const std::u16string name = ToText(valueType);
    for (const ValueTypeRow& row : ValueTypes)
    {
        if (name == ValueTypeName(row.type))
        {
            m_inputKind = row.inputKind;
            m_pattern = row.pattern;
            m_maximumCharacters = row.maximumCharacters;
            m_minimum = row.minimum;
            m_maximum = row.maximum;
            return;
        }
    }
}

CFdtNumericControl::PatternMatch CFdtNumericControl::MatchPattern(EPattern pattern, const std::u16string& text)
{
    PatternMatch match;
    switch (pattern)
    {
    case PatternAnyText:
        match.matched = true;
        break;
    case PatternDigits:
    case PatternSignedDigits:
    {
        const std::size_t sign = pattern == PatternSignedDigits && !text.empty() && text[0] == u'-' ? 1 : 0;
        const std::size_t digits = DigitsFrom(text, sign);
        match.matched = digits > 0 && sign + digits == text.size();
        match.group0 = match.matched ? digits : 0;
        break;
    }
    case PatternFloating:
    {
        // The leftmost match begins at the first digit (or at a minus sign just before
        // it), its integer digits run as far as they go, and the fraction is taken
        // when a point and at least one digit follow them.
        const auto first = std::find_if(text.begin(), text.end(), IsDigit);
        if (first == text.end())
            break;
        match.matched = true;
        const std::size_t start = static_cast<std::size_t>(first - text.begin());
        match.group0 = DigitsFrom(text, start);
        const std::size_t point = start + match.group0;
        if (point < text.size() && text[point] == u'.')
            match.group1 = DigitsFrom(text, point + 1);
        break;
    }
    }
    return match;
}

bool CFdtNumericControl::OnChar(UINT character, UINT, UINT)
{
    if (character < 32)
        return true;
    try
    {
        return Accepts(static_cast<char16_t>(character));
    }
    catch (...)
    {
        return false; // a conversion or allocation failure drops the character
    }
}

bool CFdtNumericControl::Accepts(char16_t c)
{
    DWORD selStart = 0;
    DWORD selEnd = 0;
    GetEditSelection(selStart, selEnd);
    std::u16string text = ToText(GetEditText());
    const std::size_t start = std::min<std::size_t>(selStart, text.size());
    const std::size_t end = std::clamp<std::size_t>(selEnd, start, text.size());
    text.erase(start, end - start);

    // The length first, for every key: the text in the field may be far longer
    // than any value (pasted text is not filtered), and no later step need look
    // at such a text.
    if (text.size() + 1 > m_maximumCharacters)
        return false;
    if (c == u'-' && text.empty() && (m_inputKind == InputFloating || m_inputKind == InputSigned))
        return true;
    if (m_inputKind == InputFloating)
    {
        const auto isE = [](char16_t ch) { return ch == u'e' || ch == u'E'; };
        if ((c == u'e' || c == u'E') && std::none_of(text.begin(), text.end(), isE))
            return true;
        if (c == u'-' && !text.empty() && isE(text.back()))
            return true;
    }

    std::u16string candidate = text;
    candidate.insert(start, 1, c);
    if (!IsAscii(candidate))
        return false;
    const PatternMatch match = MatchPattern(m_pattern, candidate);
    if (!match.matched)
        return false;
    if (m_formatKind == FormatInteger && m_integerFormatWidth != 0 && match.group0 > m_integerFormatWidth)
        return false;
    if (m_formatKind == FormatFloating)
    {
        if (m_floatingFormatWidth != 0 && match.group0 > m_floatingFormatWidth)
            return false;
        if (m_floatingFormatPrecision != 0 && match.group1 > m_floatingFormatPrecision)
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
    return value >= m_minimum && value <= m_maximum;
}

LRESULT CFdtNumericControl::OnCharMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    const UINT repeat = static_cast<UINT>(lParam & 0xFFFF);
    const UINT flags = static_cast<UINT>((static_cast<ULONG_PTR>(lParam) >> 16) & 0xFFFF);
    bHandled = OnChar(static_cast<UINT>(wParam), repeat, flags) ? FALSE : TRUE;
    return 0;
}
