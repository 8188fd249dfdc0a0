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

private:
    ITextResource* m_textResource;
    _bstr_t m_message;
    std::int64_t m_minimum;
    std::int64_t m_maximum;
    std::int64_t m_step;
};
