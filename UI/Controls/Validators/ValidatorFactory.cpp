/*
 * Reads the Validator child of an XML element and builds the matching range check.
 * CreateControlValidator only finds the controller's text resource and passes on to
 * CreateValidator, which chooses by the type attribute: a whole-number range, a floating-point
 * range, or the custom factory for other types. For whole numbers the value type on the parent
 * element decides between signed and unsigned limits. A limit without text takes the widest value
 * of its type.
 */
#include "UI/Controls/Validators/ValidatorFactory.h"

#include "UI/Controls/Base/ControlData.h"

#include "UI/Controls/Validators/ICustomValidatorFactory.h"
#include "UI/Controls/Validators/ValidatorNumericRange.h"
#include "UI/Controls/Validators/ValidatorNumericRangeUnsigned.h"
#include "UI/Controls/Validators/ValidatorNumericRange_double.h"
#include "UI/Contracts/IUIController.h"

#include "Common/Conversions.h"
#include "Common/GlobalUtilities.h"

#include "Contracts/ParameterTypes.h"
#include "Platform/WideText.h"

#include <cerrno>
#include <limits>
#include <stdexcept>

namespace
{
// Any unsigned value type by its exact text ("EUInt8" to "EUInt64").
bool IsUnsignedValueType(const _bstr_t& valueType)
{
    // A _bstr_t that holds no string converts to a null pointer; it is looked up as an empty name
    // instead of being passed on with a length.
    const WCHAR* chars = static_cast<const WCHAR*>(valueType);
    const SValueTypeInfo* info =
        FindValueTypeNamed(chars != nullptr ? std::u16string_view(chars, valueType.length()) : std::u16string_view());
    return info != nullptr && info->family == EValueFamily::Unsigned;
}

} // namespace

CValidatorFactory& CValidatorFactory::GetInstance()
{
    // Created at the first call and shared afterwards, so a custom factory set on it serves every
    // control that uses this instance.
    static CValidatorFactory instance;
    return instance;
}

void CValidatorFactory::SetCustomValidatorFactory(ICustomValidatorFactory* factory)
{
    // A factory can be replaced but not removed. The pointer is not owned, so the factory must
    // live as long as validators may be requested.
    if (factory != nullptr)
        m_customFactory = factory;
}

IValidator* CValidatorFactory::CreateControlValidator(IXMLDOMNodePtr element, IUIController* controller)
{
    return CreateValidator(element, controller != nullptr ? controller->GetTextResource() : nullptr);
}

IValidator* CValidatorFactory::CreateValidator(IXMLDOMNodePtr element, ITextResource* textResource)
{
    if (element == nullptr)
        return nullptr;
    try
    {
        IXMLDOMNodePtr validator = element->selectSingleNode(u"./Validator");
        if (validator == nullptr)
            return nullptr;
        // The validator's attributes in one pass.
        const CControlData data(validator);
        const _bstr_t type = data.Read(u"type");
        if (type == _bstr_t(u"numericRange"))
        {
            const _bstr_t minText = data.Read(u"min");
            const _bstr_t maxText = data.Read(u"max");
            const _bstr_t stepText = data.Read(u"step");
            const _bstr_t valueType = CGlobalUtilities::GetValue(validator, u"../@valueType", u"");
            if (IsUnsignedValueType(valueType))
            {
                // Unsigned limits need their own branch: 18446744073709551615 fits here, but
                // LeadingSigned would throw on it.
                ULONGLONG minimum = 0;
                ULONGLONG maximum = std::numeric_limits<ULONGLONG>::max();
                ULONGLONG step = 0;
                if (minText.length() > 0)
                    minimum = CConversions::to_uint64(static_cast<const WCHAR*>(minText));
                if (maxText.length() > 0)
                    maximum = CConversions::to_uint64(static_cast<const WCHAR*>(maxText));
                if (stepText.length() > 0)
                    step = CConversions::to_uint64(static_cast<const WCHAR*>(stepText));
                return new CValidatorNumericRangeUnsigned(minimum, maximum, step, textResource);
            }
            LONGLONG minimum = std::numeric_limits<LONGLONG>::min();
            LONGLONG maximum = std::numeric_limits<LONGLONG>::max();
            // A step of 0 turns off the multiple-of-step check in CValidatorNumericRange.
            LONGLONG step = 0;
            // LeadingSigned stops at the first non-digit, so "10 mm" gives 10 and "abc" gives 0. A
            // number beyond 64 bits throws and ends in the catch below.
            if (minText.length() > 0)
                minimum = CValidatorNumericRange::LeadingSigned(minText);
            if (maxText.length() > 0)
                maximum = CValidatorNumericRange::LeadingSigned(maxText);
            if (stepText.length() > 0)
                step = CValidatorNumericRange::LeadingSigned(stepText);
            return new CValidatorNumericRange(minimum, maximum, step, textResource);
        }
        if (type == _bstr_t(u"numericRange_double"))
        {
            const _bstr_t minText = data.Read(u"min");
            const _bstr_t maxText = data.Read(u"max");
            // Giving only a minimum leaves the range open above, as the maximum stays infinite.
            double minimum = -std::numeric_limits<double>::infinity();
            double maximum = std::numeric_limits<double>::infinity();
            if (minText.length() > 0)
                minimum = CConversions::to_double(static_cast<const WCHAR*>(minText));
            if (maxText.length() > 0)
                maximum = CConversions::to_double(static_cast<const WCHAR*>(maxText));
            return new CValidatorNumericRange_double(minimum, maximum, textResource);
        }
        // The text resource is not handed over, so a custom validator has to get its messages
        // another way.
        if (m_customFactory != nullptr)
            return m_customFactory->CreateValidator(element);
        return nullptr;
    }
    catch (...)
    {
        // The caller cannot tell a failed conversion from an absent Validator child, as both give
        // null.
        return nullptr;
    }
}
