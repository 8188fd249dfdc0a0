/*
 * Checks floating-point input against a range, by way of text and CConversions::to_double.
 * Validate clears m_message, then sets it again when the conversion or the range check fails, so
 * GetMessage speaks for the latest call.
 */
#include "UI/Controls/Validators/ValidatorNumericRange_double.h"

#include "UI/Controls/Validators/ValidatorText.h"

#include "Common/Conversions.h"

CValidatorNumericRange_double::CValidatorNumericRange_double(double minimum, double maximum,
                                                             ITextResource* textResource)
    : m_minimum(minimum), m_maximum(maximum), m_textResource(textResource)
{
}

bool CValidatorNumericRange_double::Validate(const VARIANT& value)
{
    m_message = u"";
    double number = 0.0;
    try
    {
        const _bstr_t text = ValidatorText::ToText(value);
        number = CConversions::to_double(static_cast<const WCHAR*>(text));
    }
    catch (...)
    {
        // Whatever the conversion throws ends here, so bad input gives a message and not an
        // exception.
        m_message = ValidatorText::Format(m_textResource, ValidatorText::NotFloatingNumber, {});
        return false;
    }
    // Both bounds belong to the range: with 0.5 to 2.0, 2.0 passes.
    if (number < m_minimum || number > m_maximum)
    {
        m_message = ValidatorText::Format(m_textResource, ValidatorText::OutOfRange,
                                          {{u"{min}", CConversions::to_string(m_minimum)},
                                           {u"{max}", CConversions::to_string(m_maximum)}});
        return false;
    }
    return true;
}

_bstr_t CValidatorNumericRange_double::GetMessage() { return _bstr_t(m_message); }
