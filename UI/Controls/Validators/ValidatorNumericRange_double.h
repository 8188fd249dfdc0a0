// Range check of floating-point numbers; the whole input must be a number.
#pragma once

#include "UI/Controls/Validators/IValidator.h"

class ITextResource;

class CValidatorNumericRange_double : public IValidator
{
public:
    CValidatorNumericRange_double(double minimum, double maximum, ITextResource* textResource);

    bool Validate(const VARIANT& value) override;
    _bstr_t GetMessage() override;

private:
    double m_minimum;
    double m_maximum;
    _bstr_t m_message;
    ITextResource* m_textResource;
};
