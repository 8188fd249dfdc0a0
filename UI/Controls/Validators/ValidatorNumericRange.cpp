#include "UI/Controls/Validators/ValidatorNumericRange.h"

#include "UI/Controls/Validators/ValidatorText.h"

#include "Common/Conversions.h"

#include "Platform/WideText.h"

#include <cerrno>
#include <stdexcept>

namespace
{
// The signed number at the start of the text: leading white space and a sign
// are allowed, reading stops at the first character that is not a digit, and
// a text without leading digits reads as 0. An empty text and a number
// outside the 64-bit range raise.
LONGLONG LeadingInt64(const _bstr_t& text)
{
    if (text.length() == 0)
        throw std::invalid_argument("Input is empty");
    return CValidatorNumericRange::LeadingSigned(text);
}
} // namespace

std::int64_t CValidatorNumericRange::LeadingSigned(const _bstr_t& text)
{
    errno = 0;
    const LONGLONG value = ::_wcstoi64(static_cast<const WCHAR*>(text), nullptr, 10);
    if (errno == ERANGE)
    {
        errno = 0;
        throw std::runtime_error("Value is out of range");
    }
    return value;
}

CValidatorNumericRange::CValidatorNumericRange(std::int64_t minimum, std::int64_t maximum, ITextResource* textResource)
    : CValidatorNumericRange(minimum, maximum, 0, textResource)
{
}

CValidatorNumericRange::CValidatorNumericRange(std::int64_t minimum, std::int64_t maximum, std::int64_t step,
                                               ITextResource* textResource)
    : m_textResource(textResource), m_minimum(minimum), m_maximum(maximum), m_step(step)
{
}

bool CValidatorNumericRange::Validate(const VARIANT& value)
{
    m_message = u"";
    LONGLONG number = 0;
    try
    {
        number = LeadingInt64(ValidatorText::ToText(value));
    }
    catch (...)
    {
        m_message = ValidatorText::Format(m_textResource, ValidatorText::NotWholeNumber, {});
        return false;
    }
    if (number < m_minimum || number > m_maximum)
    {
        m_message = ValidatorText::Format(m_textResource, ValidatorText::OutOfRange,
                                          {{u"{min}", CConversions::to_string(static_cast<long long>(m_minimum))},
                                           {u"{max}", CConversions::to_string(static_cast<long long>(m_maximum))}});
        return false;
    }
    if (m_step > 0 && number % m_step != 0)
    {
        m_message = ValidatorText::Format(m_textResource, ValidatorText::NotMultipleOfStep,
                                          {{u"{step}", CConversions::to_string(static_cast<long long>(m_step))}});
        return false;
    }
    return true;
}

_bstr_t CValidatorNumericRange::GetMessage() { return _bstr_t(m_message); }
