#include "DeviceModel/Parameters/NumericParameter.h"

#include "Common/Conversions.h"
#include "DeviceModel/Parameters/CheckedFormat.h"
#include "DeviceModel/Parameters/ValueWrapper.h"
#include "Framework/LanguageSupport.h"
#include "Platform/ParameterTypes.h"
#include "Platform/WideText.h"

#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <string>

namespace
{
std::u16string Text(const _bstr_t& text)
{
    return text.length() != 0 ? std::u16string(static_cast<const WCHAR*>(text)) : std::u16string();
}

// The letter occurs and its first occurrence is not the format's first character.
bool LetterAfterStart(const std::u16string& format, char16_t letter)
{
    const std::size_t position = format.find(letter);
    return position != std::u16string::npos && position >= 1;
}

_bstr_t Printf(const WCHAR* format, double value)
{
    _bstr_t result;
    FormatChecked(_bstr_t(format), {value}, result);
    return result;
}

_bstr_t DefaultFloatText(double value)
{
    if (value > 1e9 || value < -1e9)
        return Printf(u"%G", value);
    _bstr_t text = Printf(u"%01.2f", value);
    if (text == _bstr_t(u"-0.00"))
        text = _bstr_t(u"0.00");
    return text;
}

_bstr_t FloatRule(const std::u16string& format, double value)
{
    if (format.empty() || LetterAfterStart(format, u'g'))
        return DefaultFloatText(value);
    _bstr_t result;
    bool formatted = false;
    if (LetterAfterStart(format, u'f'))
        formatted = FormatChecked(_bstr_t(format.c_str()), {value}, result);
    else if (LetterAfterStart(format, u'd') || LetterAfterStart(format, u'x'))
        formatted = FormatChecked(_bstr_t(format.c_str()), {TruncateToInt32(value)}, result);
    else if (LetterAfterStart(format, u'u'))
        formatted = FormatChecked(_bstr_t(format.c_str()), {LowBitsOfInt64(value)}, result);
    else
        formatted = FormatChecked(_bstr_t(format.c_str()), {value}, result);
    return formatted ? result : DefaultFloatText(value);
}

_bstr_t IntegerRule(const std::u16string& format, double value, bool isSigned)
{
    const FormatArgument integer = isSigned ? FormatArgument(TruncateToInt32(value))
                                            : FormatArgument(LowBitsOfInt64(value));
    _bstr_t plain;
    FormatChecked(_bstr_t(isSigned ? u"%d" : u"%u"), {integer}, plain);
    if (format.empty())
        return plain;
    _bstr_t result;
    bool formatted = false;
    if (LetterAfterStart(format, u'f'))
        formatted = FormatChecked(_bstr_t(format.c_str()), {value}, result);
    else
        formatted = FormatChecked(_bstr_t(format.c_str()), {integer}, result);
    return formatted ? result : plain;
}
} // namespace

LONG TruncateToInt32(double value)
{
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return static_cast<LONG>(-2147483647 - 1);
    return static_cast<LONG>(value);
}

ULONG LowBitsOfInt64(double value)
{
    if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0))
        return 0;
    return static_cast<ULONG>(static_cast<ULONGLONG>(static_cast<LONGLONG>(value)));
}

CNumericParameter::CNumericParameter(const _bstr_t& name, IVirtualMemory* memory, ULONG id)
    : CPrimitiveParameter(name, memory, id)
{
}

CNumericParameter::~CNumericParameter()
{
    delete m_pOptions;
}

CNumericOptions* CNumericParameter::GetOptions()
{
    EnsureOptions();
    return m_pOptions;
}

void CNumericParameter::EnsureOptions()
{
    if (m_pOptions == nullptr)
        m_pOptions = new CNumericOptions();
}

void CNumericParameter::AddRange(CNumericRange* range)
{
    EnsureOptions();
    CNumericRange** slot = &m_pOptions->m_pRanges;
    while (*slot != nullptr)
        slot = &(*slot)->m_pNext;
    *slot = range;
}

void CNumericParameter::AddRange(double minimum, double maximum)
{
    AddRange(new CNumericRange(minimum, maximum));
}

void CNumericParameter::SetRange(CNumericRange* range)
{
    EnsureOptions();
    delete m_pOptions->m_pRanges;
    m_pOptions->m_pRanges = range;
}

void CNumericParameter::SetRangeMaximum(double value, LONG index)
{
    EnsureOptions();
    CNumericRange* range = m_pOptions->m_pRanges;
    for (LONG i = 0; range != nullptr && i < index; ++i)
        range = range->m_pNext;
    if (range == nullptr || index < 0)
        throw std::out_of_range("Invalid range index");
    range->m_maximum = value;
}

void CNumericParameter::SetRangeMinimum(double value, LONG index)
{
    EnsureOptions();
    if (m_pOptions->m_pRanges == nullptr)
    {
        m_pOptions->m_pRanges = new CNumericRange(value, kNoUpperLimit);
        return;
    }
    CNumericRange* range = m_pOptions->m_pRanges;
    for (LONG i = 0; range != nullptr && i < index; ++i)
        range = range->m_pNext;
    if (range == nullptr || index < 0)
        throw std::out_of_range("Invalid range index");
    range->m_minimum = value;
}

bool CNumericParameter::IsInRange(double raw)
{
    if (m_pOptions == nullptr || m_pOptions->m_pRanges == nullptr)
        return true;
    for (CNumericRange* range = m_pOptions->m_pRanges; range != nullptr; range = range->m_pNext)
        if (range->m_minimum <= raw && raw <= range->m_maximum)
            return true;
    return false;
}

bool CNumericParameter::IsValueInRange()
{
    return IsInRange(m_pValueWrapper->GetDouble(kWholeValue));
}

CNumericRange* CNumericParameter::GetRanges()
{
    return m_pOptions != nullptr ? m_pOptions->m_pRanges : nullptr;
}

void CNumericParameter::SetDisplayFormat(const _bstr_t& format)
{
    // Held in lower case from the start: display never rewrites the format,
    // so that readers on different threads do not race.
    std::u16string lower = Text(format);
    for (char16_t& c : lower)
        c = towlower(c);
    GetOptions()->m_displayFormat = _bstr_t(lower.c_str());
}

void CNumericParameter::SetEditFormat(const _bstr_t& format)
{
    GetOptions()->m_editFormat = format.length() != 0 ? format : _bstr_t(u"");
}

const _bstr_t& CNumericParameter::GetDisplayFormat()
{
    return GetOptions()->m_displayFormat;
}

const _bstr_t& CNumericParameter::GetEditFormat()
{
    return GetOptions()->m_editFormat;
}

void CNumericParameter::SetFactor(double factor)
{
    GetOptions()->m_factor = factor;
}

double CNumericParameter::GetFactor()
{
    return GetOptions()->m_factor;
}

void CNumericParameter::SetOffset(double offset)
{
    GetOptions()->m_offset = offset;
}

double CNumericParameter::GetOffset()
{
    return GetOptions()->m_offset;
}

void CNumericParameter::SetDefaultValue(double value)
{
    GetOptions()->m_defaultValue = value;
}

double CNumericParameter::GetDefaultValue()
{
    return GetOptions()->m_defaultValue;
}

double CNumericParameter::ToEngineeringValue()
{
    const double raw = m_pValueWrapper->GetDouble(kWholeValue);
    if (m_pOptions == nullptr)
        return raw;
    if (m_pOptions->m_pConverter != nullptr)
        return m_pOptions->m_pConverter->ToEngineering(raw);
    return raw * m_pOptions->m_factor;
}

double CNumericParameter::ToRawValue(double engineering)
{
    if (m_pOptions == nullptr)
        return engineering;
    if (m_pOptions->m_pConverter != nullptr)
        return m_pOptions->m_pConverter->ToRaw(engineering);
    return (engineering - m_pOptions->m_offset) / m_pOptions->m_factor;
}

void CNumericParameter::FormatValue(_bstr_t& text, double value)
{
    const std::u16string format = m_pOptions != nullptr ? Text(m_pOptions->m_displayFormat) : std::u16string();
    if (m_type >= EFloat)
        text = FloatRule(format, value);
    else
        text = IntegerRule(format, value, m_type >= EInt8);
}

_bstr_t CNumericParameter::GetEngineeringText()
{
    const double value = ToEngineeringValue();
    if (m_type >= EFloat)
    {
        if (std::isnan(value))
            return _bstr_t(u"-/-");
        if (std::isinf(value) && value > 0)
            return _bstr_t(u">>>");
    }
    _bstr_t text;
    FormatValue(text, value);
    return text;
}

_bstr_t CNumericParameter::TypeLimitText(bool maximum) const
{
    switch (m_type)
    {
    case EUInt8: return maximum ? _bstr_t(u"255") : _bstr_t(u"0");
    case EUInt16: return maximum ? _bstr_t(u"65535") : _bstr_t(u"0");
    case EUInt24: return maximum ? _bstr_t(u"16777215") : _bstr_t(u"0");
    case EUInt32: return maximum ? _bstr_t(u"4294967295") : _bstr_t(u"0");
    case EInt8: return maximum ? _bstr_t(u"127") : _bstr_t(u"-128");
    case EInt16: return maximum ? _bstr_t(u"32767") : _bstr_t(u"-32768");
    case EInt24: return maximum ? _bstr_t(u"8388607") : _bstr_t(u"-8388608");
    case EInt32: return maximum ? _bstr_t(u"2147483647") : _bstr_t(u"-2147483648");
    case EFloat: return CConversions::to_string(maximum ? static_cast<double>(FLT_MAX) : -static_cast<double>(FLT_MAX));
    case EDouble: return CConversions::to_string(maximum ? DBL_MAX : -DBL_MAX);
    default: return _bstr_t(u"");
    }
}

_bstr_t CNumericParameter::LimitText(bool maximum)
{
    CNumericRange* range = GetRanges();
    return range != nullptr ? RangeLimitText(*range, maximum) : TypeLimitText(maximum);
}

_bstr_t CNumericParameter::RangeLimitText(const CNumericRange& range, bool maximum)
{
    const double limit = maximum ? range.m_maximum : range.m_minimum;
    if (limit == (maximum ? kNoUpperLimit : kNoLowerLimit) || m_pOptions == nullptr)
        return TypeLimitText(maximum);
    const double converted = m_pOptions->m_pConverter != nullptr ? m_pOptions->m_pConverter->ToEngineering(limit)
                                                                 : limit * m_pOptions->m_factor;
    _bstr_t text;
    FormatValue(text, converted);
    return text;
}

_bstr_t CNumericParameter::GetMinimumText()
{
    return LimitText(false);
}

_bstr_t CNumericParameter::GetMaximumText()
{
    return LimitText(true);
}

bool CNumericParameter::ValidateValue(_bstr_t& message)
{
    if (IsInRange(m_pValueWrapper->GetDouble(kWholeValue)))
        return Validate(message);
    message = GetOutOfRangeText();
    return false;
}

_bstr_t CNumericParameter::GetOutOfRangeText()
{
    CNumericRange* range = GetRanges();
    const double minimum = range != nullptr ? range->m_minimum : TypeMinimum();
    const double maximum = range != nullptr ? range->m_maximum : TypeMaximum();
    return FormatText(GetText(_bstr_t(u"EDMERROR_ENGINEERING_VALUE_OUT_OF_RANGE")), {minimum, maximum});
}

_bstr_t CNumericParameter::GetInvalidNumberFormatText()
{
    return GetText(_bstr_t(u"EDMERROR_INVALID_NUMBER_FORMAT"));
}

void CNumericParameter::ResetToDefault()
{
    _bstr_t error;
    SetFromEngineeringValue(CConversions::to_string(GetOptions()->m_defaultValue), error);
}

bool CNumericParameter::SetFromEngineeringValue(const _bstr_t& text, _bstr_t& error)
{
    double raw = 0.0;
    try
    {
        raw = ToRawValue(CConversions::to_double(static_cast<const WCHAR*>(text)));
    }
    catch (...)
    {
        error = GetInvalidNumberFormatText();
        return false;
    }
    // Besides the description's ranges, the value must fit the type: an
    // integer text beyond the type's limits is refused instead of keeping its
    // low bits, and never reaches a 24-bit setter's range error.
    const double stored = m_type < EFloat ? std::trunc(raw) : raw;
    if (!IsInRange(raw) || !(stored >= TypeMinimum() && stored <= TypeMaximum()))
    {
        error = GetOutOfRangeText();
        return false;
    }
    StoreRaw(raw);
    return true;
}
