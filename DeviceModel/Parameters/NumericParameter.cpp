/*
 * Carries a numeric value between its raw form, its engineering value and its text. Reading
 * converts the raw number and formats it by type and display format; writing parses, converts and
 * checks the value before StoreRaw takes it. Ranges, formats and conversion settings lie in an
 * options block that parameters may share: setters reach it through GetOptions, which first makes
 * the block the parameter's own, and getters read Options, which falls back to defaults.
 */
#include "DeviceModel/Parameters/NumericParameter.h"

#include "Common/Conversions.h"
#include "DeviceModel/Parameters/CheckedFormat.h"
#include "DeviceModel/Parameters/ValueWrapper.h"
#include "Framework/LanguageSupport.h"
#include "Contracts/ParameterTypes.h"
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
    // In "%4.1f" the f is at position 4, so the answer is true; in "f" it is at 0, so false. npos
    // is excluded first because it would also pass the second test.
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
    // Large numbers change to the exponent form: 2.5e10 gives "2.5E+10", while exactly 1e9 still
    // gives "1000000000.00".
    if (value > 1e9 || value < -1e9)
        return Printf(u"%G", value);
    _bstr_t text = Printf(u"%01.2f", value);
    // A small negative number such as -0.001 rounds to "-0.00"; the sign is dropped so that it
    // reads as zero.
    if (text == _bstr_t(u"-0.00"))
        text = _bstr_t(u"0.00");
    return text;
}

_bstr_t FloatRule(const std::u16string& format, double value)
{
    // A format with a g is not used at all; the default text takes its place.
    if (format.empty() || LetterAfterStart(format, u'g'))
        return DefaultFloatText(value);
    _bstr_t result;
    bool formatted = false;
    // The letter decides the type of the argument, which must match the conversion: a double for
    // f, a signed integer for d and x, an unsigned one for u. With "%d", 3.7 is shown as "3". The
    // order of the tests decides when a format contains several of the letters.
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
    // Made before the format is looked at, as it is the answer both for an empty format and for
    // one that FormatChecked refuses.
    _bstr_t plain;
    FormatChecked(_bstr_t(isSigned ? u"%d" : u"%u"), {integer}, plain);
    if (format.empty())
        return plain;
    _bstr_t result;
    bool formatted = false;
    // An f format gets the value with its fraction: 125 with the factor 0.1 shows "12.5" under
    // "%.1f", but "12" without a format.
    if (LetterAfterStart(format, u'f'))
        formatted = FormatChecked(_bstr_t(format.c_str()), {value}, result);
    else
        formatted = FormatChecked(_bstr_t(format.c_str()), {integer}, result);
    return formatted ? result : plain;
}
} // namespace

LONG TruncateToInt32(double value)
{
    // Converting a double that does not fit is undefined in C++, so it is ruled out first. The
    // bounds are open because the cast cuts towards zero: 2147483647.9 still gives 2147483647.
    // Written as a negation, the test also catches NaN, which gets the smallest LONG like every
    // other value outside.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return static_cast<LONG>(-2147483647 - 1);
    return static_cast<LONG>(value);
}

ULONG LowBitsOfInt64(double value)
{
    // Going through 64 bits keeps the low 32 bits of a negative or large value: -1 gives
    // 4294967295 and 4294967301 gives 5. NaN and values beyond 64 bits give 0.
    if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0))
        return 0;
    return static_cast<ULONG>(static_cast<ULONGLONG>(static_cast<LONGLONG>(value)));
}

CNumericParameter::CNumericParameter(const CParameterDescriptionRef& description, IVirtualMemory* memory)
    : CPrimitiveParameter(description, memory)
{
}

CNumericOptions::CNumericOptions(const CNumericOptions& other)
    : CParameterOptions(),
      CSharedBlock(),
      m_displayFormat(other.m_displayFormat),
      m_editFormat(other.m_editFormat),
      m_offset(other.m_offset),
      m_factor(other.m_factor),
      m_defaultValue(other.m_defaultValue)
{
    // Refused before any range is allocated, so nothing has to be released here.
    if (other.m_pConverter != nullptr)
        throw std::logic_error("Numeric options with a converter cannot be copied");
    // Points at the link to be filled next, so the first range needs no special case and the copy
    // keeps the order, on which range indexes and limit texts depend.
    CNumericRange** slot = &m_pRanges;
    for (const CNumericRange* range = other.m_pRanges; range != nullptr; range = range->m_pNext)
    {
        *slot = new CNumericRange(range->m_minimum, range->m_maximum);
        slot = &(*slot)->m_pNext;
    }
}

CNumericParameter::~CNumericParameter() = default;

CNumericOptions* CNumericParameter::GetOptions()
{
    // A block held by this parameter alone is changed in place. Otherwise the parameter gets a
    // copy, or a fresh block if it had none, so a setter never changes the options of another
    // parameter.
    if (CNumericOptions* own = m_pOptions.Alone())
        return own;
    m_pOptions = m_pOptions ? MakeSharedBlock<CNumericOptions>(*m_pOptions) : MakeSharedBlock<CNumericOptions>();
    return m_pOptions.Alone();
}

const CNumericOptions& CNumericParameter::Options() const
{
    // One constant set of defaults serves all parameters without options, so a getter never
    // allocates a block.
    static const CNumericOptions defaults;
    return m_pOptions ? *m_pOptions : defaults;
}

void CNumericParameter::ShareOptions(CSharedRef<CNumericOptions> options)
{
    // A converter would also bar the copy that the next setter needs, so such options are refused
    // here. A null reference is accepted and returns the parameter to the defaults.
    if (options && options->m_pConverter != nullptr)
        throw std::logic_error("Numeric options with a converter cannot be shared");
    m_pOptions = std::move(options);
}

void CNumericParameter::AddRange(CNumericRange* range)
{
    // Appended at the end: the first range must stay first, as the limit texts are taken from it.
    // The options keep the pointer, so the caller must not delete the range.
    CNumericRange** slot = &GetOptions()->m_pRanges;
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
    CNumericOptions* options = GetOptions();
    delete options->m_pRanges;
    // Replaces the list and keeps the pointer. Null leaves no ranges, and IsInRange then accepts
    // every value.
    options->m_pRanges = range;
}

void CNumericParameter::SetRangeMaximum(double value, LONG index)
{
    CNumericRange* range = GetOptions()->m_pRanges;
    for (LONG i = 0; range != nullptr && i < index; ++i)
        range = range->m_pNext;
    // An index past the end leaves the pointer null; a negative one skips the loop and has to be
    // caught by its own test. A parameter without ranges throws for every index.
    if (range == nullptr || index < 0)
        throw std::out_of_range("Invalid range index");
    range->m_maximum = value;
}

void CNumericParameter::SetRangeMinimum(double value, LONG index)
{
    CNumericOptions* options = GetOptions();
    // Unlike SetRangeMaximum, this makes the first range itself, whatever the index is. For a
    // parameter without ranges the minimum must therefore be set before the maximum.
    if (options->m_pRanges == nullptr)
    {
        options->m_pRanges = new CNumericRange(value, kNoUpperLimit);
        return;
    }
    CNumericRange* range = options->m_pRanges;
    for (LONG i = 0; range != nullptr && i < index; ++i)
        range = range->m_pNext;
    if (range == nullptr || index < 0)
        throw std::out_of_range("Invalid range index");
    range->m_minimum = value;
}

bool CNumericParameter::IsInRange(double raw)
{
    const CNumericRange* ranges = Options().m_pRanges;
    if (ranges == nullptr)
        return true;
    // One matching range is enough and both ends belong to it: with 0 to 10 and 20 to 30, 20 is
    // accepted and 15 is not. NaN fails every comparison, so it is refused as soon as there is a
    // range.
    for (const CNumericRange* range = ranges; range != nullptr; range = range->m_pNext)
        if (range->m_minimum <= raw && raw <= range->m_maximum)
            return true;
    return false;
}

bool CNumericParameter::IsValueInRange()
{
    return IsInRange(GetValueWrapper()->GetDouble(kWholeValue));
}

const CNumericRange* CNumericParameter::GetRanges()
{
    return Options().m_pRanges;
}

_bstr_t CNumericParameter::LowerCaseFormat(const _bstr_t& format)
{
    // The format rules look only for lower-case letters, so "%.2F" has to become "%.2f" to be
    // recognised.
    std::u16string lower = Text(format);
    for (char16_t& c : lower)
        c = towlower(c);
    return _bstr_t(lower.c_str());
}

void CNumericParameter::SetDisplayFormat(const _bstr_t& format)
{
    // Held in lower case from the start: display never rewrites the format,
    // so that readers on different threads do not race.
    GetOptions()->m_displayFormat = LowerCaseFormat(format);
}

void CNumericParameter::SetEditFormat(const _bstr_t& format)
{
    // Kept in its given case, unlike the display format; a null text is stored as an empty one.
    GetOptions()->m_editFormat = format.length() != 0 ? format : _bstr_t(u"");
}

const _bstr_t& CNumericParameter::GetDisplayFormat()
{
    // The reference points into the options block, so it should not be kept across a setter or
    // ShareOptions, which may replace the block.
    return Options().m_displayFormat;
}

const _bstr_t& CNumericParameter::GetEditFormat()
{
    return Options().m_editFormat;
}

void CNumericParameter::SetFactor(double factor)
{
    GetOptions()->m_factor = factor;
}

double CNumericParameter::GetFactor()
{
    return Options().m_factor;
}

void CNumericParameter::SetOffset(double offset)
{
    GetOptions()->m_offset = offset;
}

double CNumericParameter::GetOffset()
{
    return Options().m_offset;
}

void CNumericParameter::SetDefaultValue(double value)
{
    GetOptions()->m_defaultValue = value;
}

double CNumericParameter::GetDefaultValue()
{
    return Options().m_defaultValue;
}

double CNumericParameter::ToEngineeringValue()
{
    const double raw = GetValueWrapper()->GetDouble(kWholeValue);
    if (m_pOptions == nullptr)
        return raw;
    // A converter takes the place of the factor; the two are never combined.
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
    // Relies on the order of the type values: unsigned integers first, signed ones from EInt8,
    // floating types from EFloat. A new type must be placed accordingly, or it is formatted by the
    // wrong rule.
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
        // Handled before the display format, so a floating value that is not a number gets a fixed
        // sign under every format. Negative infinity is not covered here and goes on to
        // FormatValue.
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
    // The integer limits are fixed texts that neither factor nor display format changes.
    case EUInt8: return maximum ? _bstr_t(u"255") : _bstr_t(u"0");
    case EUInt16: return maximum ? _bstr_t(u"65535") : _bstr_t(u"0");
    case EUInt24: return maximum ? _bstr_t(u"16777215") : _bstr_t(u"0");
    case EUInt32: return maximum ? _bstr_t(u"4294967295") : _bstr_t(u"0");
    case EInt8: return maximum ? _bstr_t(u"127") : _bstr_t(u"-128");
    case EInt16: return maximum ? _bstr_t(u"32767") : _bstr_t(u"-32768");
    case EInt24: return maximum ? _bstr_t(u"8388607") : _bstr_t(u"-8388608");
    case EInt32: return maximum ? _bstr_t(u"2147483647") : _bstr_t(u"-2147483648");
    // The lower limit is the negated maximum, since FLT_MIN is the smallest positive normal number
    // and not the most negative one.
    case EFloat: return CConversions::to_string(maximum ? static_cast<double>(FLT_MAX) : -static_cast<double>(FLT_MAX));
    case EDouble: return CConversions::to_string(maximum ? DBL_MAX : -DBL_MAX);
    default: return _bstr_t(u"");
    }
}

_bstr_t CNumericParameter::LimitText(bool maximum)
{
    const CNumericRange* range = GetRanges();
    // With several ranges, only the first one supplies the limit shown.
    return range != nullptr ? RangeLimitText(*range, maximum) : TypeLimitText(maximum);
}

_bstr_t CNumericParameter::RangeLimitText(const CNumericRange& range, bool maximum)
{
    const double limit = maximum ? range.m_maximum : range.m_minimum;
    // An open end of the range shows the type's limit instead. The test for options also protects
    // the uses of m_pOptions below.
    if (limit == (maximum ? kNoUpperLimit : kNoLowerLimit) || m_pOptions == nullptr)
        return TypeLimitText(maximum);
    // Converted like the value itself, so that both appear in the same unit: a limit of 200 with
    // the factor 0.5 shows "100.00" for a floating type without a display format.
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
    // The ranges are checked first; Validate has its say, and may set the message, only for a
    // value inside them.
    if (IsInRange(GetValueWrapper()->GetDouble(kWholeValue)))
        return Validate(message);
    message = GetOutOfRangeText();
    return false;
}

_bstr_t CNumericParameter::GetOutOfRangeText()
{
    const CNumericRange* range = GetRanges();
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
    // Taken only because the setters need it: a default they refuse is not reported and leaves the
    // stored value as it was.
    _bstr_t error;
    const double value = Options().m_defaultValue;
    // Zero and every normal number read back from their "%.18g" text as
    // themselves: stored without making the text. The others (a subnormal
    // number, infinity, NaN) take the text's way, which refuses them.
    if (value == 0.0 || std::isnormal(value))
        SetFromEngineeringNumber(value, error);
    else
        SetFromEngineeringValue(CConversions::to_string(value), error);
}

bool CNumericParameter::SetFromEngineeringValue(const _bstr_t& text, _bstr_t& error)
{
    double engineering = 0.0;
    try
    {
        engineering = CConversions::to_double(static_cast<const WCHAR*>(text));
    }
    catch (...)
    {
        // Whatever the parser throws becomes the one message about the number format, and nothing
        // has been stored yet.
        error = GetInvalidNumberFormatText();
        return false;
    }
    return SetFromEngineeringNumber(engineering, error);
}

bool CNumericParameter::SetFromEngineeringNumber(double engineering, _bstr_t& error)
{
    double raw = 0.0;
    try
    {
        raw = ToRawValue(engineering);
    }
    catch (...)
    {
        // A converter that refuses the value: as a text it could not read.
        error = GetInvalidNumberFormatText();
        return false;
    }
    // Besides the description's ranges, the value must fit the type: an
    // integer text beyond the type's limits is refused instead of keeping its
    // low bits, and never reaches a 24-bit setter's range error.
    const double stored = m_type < EFloat ? std::trunc(raw) : raw;
    // The ranges see the number with its fraction, the type limits the truncated one: for limits
    // of 0 and 255, 255.7 passes the type test and 256 fails, while a range of 0 to 100 refuses
    // 100.4. The type test is negated so that NaN is refused even without ranges.
    if (!IsInRange(raw) || !(stored >= TypeMinimum() && stored <= TypeMaximum()))
    {
        error = GetOutOfRangeText();
        return false;
    }
    // Reached only after every check, so a refused value leaves the old one in place.
    StoreRaw(raw);
    return true;
}
