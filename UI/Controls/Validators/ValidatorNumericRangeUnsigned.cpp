/*
 * Checks whole numbers without a sign against a range and a step, turning the VARIANT into text
 * first and then into a number. Validate stops at the first check that fails and leaves its text
 * in m_message, which GetMessage hands out afterwards. The message belongs to the latest Validate
 * call and is empty after a success.
 */
#include "UI/Controls/Validators/ValidatorNumericRangeUnsigned.h"

#include "UI/Controls/Validators/ValidatorText.h"

#include "Common/Conversions.h"

// Passes step 0, which switches the step check off in Validate.
CValidatorNumericRangeUnsigned::CValidatorNumericRangeUnsigned(std::uint64_t minimum, std::uint64_t maximum,
                                                               ITextResource* textResource)
    : CValidatorNumericRangeUnsigned(minimum, maximum, 0, textResource)
{
}

CValidatorNumericRangeUnsigned::CValidatorNumericRangeUnsigned(std::uint64_t minimum, std::uint64_t maximum,
                                                               std::uint64_t step, ITextResource* textResource)
    : m_textResource(textResource), m_minimum(minimum), m_maximum(maximum), m_step(step)
{
}

bool CValidatorNumericRangeUnsigned::Validate(const VARIANT& value)
{
    m_message = u"";
    ULONGLONG number = 0;
    try
    {
        const _bstr_t text = ValidatorText::ToText(value);
        number = CConversions::to_uint64(static_cast<const WCHAR*>(text));
    }
    catch (...)
    {
        m_message = ValidatorText::Format(m_textResource, ValidatorText::NotWholeNumber, {});
        return false;
    }
    if (number < m_minimum || number > m_maximum)
    {
        m_message =
            ValidatorText::Format(m_textResource, ValidatorText::OutOfRange,
                                  {{u"{min}", CConversions::to_string(static_cast<unsigned long long>(m_minimum))},
                                   {u"{max}", CConversions::to_string(static_cast<unsigned long long>(m_maximum))}});
        return false;
    }
    // Testing m_step first also keeps the modulo from dividing by zero. Multiples count from zero,
    // not from m_minimum: with minimum 5 and step 10, 15 is refused and 20 passes.
    if (m_step > 0 && number % m_step != 0)
    {
        m_message =
            ValidatorText::Format(m_textResource, ValidatorText::NotMultipleOfStep,
                                  {{u"{step}", CConversions::to_string(static_cast<unsigned long long>(m_step))}});
        return false;
    }
    return true;
}

_bstr_t CValidatorNumericRangeUnsigned::GetMessage() { return _bstr_t(m_message); }
