// Range (and optional step) check of signed 64-bit whole numbers. The input
// is read by its leading digits, as the DTM's own conversion does.
#pragma once

#include "UI/Controls/Validators/IValidator.h"

#include <cstdint>

class ITextResource;

class CValidatorNumericRange : public IValidator
{
public:
    CValidatorNumericRange(std::int64_t minimum, std::int64_t maximum, ITextResource* textResource);
    CValidatorNumericRange(std::int64_t minimum, std::int64_t maximum, std::int64_t step, ITextResource* textResource);

    bool Validate(const VARIANT& value) override;
    _bstr_t GetMessage() override;

    // The signed number at the start of the text (leading white space and a
    // sign allowed, the rest ignored; no digits read as 0); a number outside
    // the 64-bit range raises std::runtime_error.
    static std::int64_t LeadingSigned(const _bstr_t& text);

private:
    ITextResource* m_textResource;
    _bstr_t m_message;
    std::int64_t m_minimum;
    std::int64_t m_maximum;
    std::int64_t m_step;
};
