// Range (and optional step) check of unsigned 64-bit whole numbers; only a
// complete unsigned decimal number is accepted.
#pragma once

#include "UI/Controls/Validators/IValidator.h"

#include <cstdint>

class ITextResource;

class CValidatorNumericRangeUnsigned : public IValidator
{
public:
    CValidatorNumericRangeUnsigned(std::uint64_t minimum, std::uint64_t maximum, ITextResource* textResource);
    CValidatorNumericRangeUnsigned(std::uint64_t minimum, std::uint64_t maximum, std::uint64_t step,
                                   ITextResource* textResource);

    bool Validate(const VARIANT& value) override;
    _bstr_t GetMessage() override;

private:
    ITextResource* m_textResource;
    _bstr_t m_message;
    std::uint64_t m_minimum;
    std::uint64_t m_maximum;
    std::uint64_t m_step;
};
