/*
 * Fills message texts for the validators and turns their VARIANT input into text.
 */
#include "UI/Controls/Validators/ValidatorText.h"

#include "UI/Contracts/ITextResource.h"

#include "Common/StringUtilities.h"

_bstr_t ValidatorText::Format(ITextResource* texts, LONG id,
                              std::initializer_list<std::pair<const OLECHAR*, _bstr_t>> values)
{
    if (texts == nullptr)
        return _bstr_t(u"");
    _bstr_t message = texts->GetText(id);
    // Each pass works on the result of the one before: "{min} to {max}" becomes "1 to {max}", then
    // "1 to 9".
    for (const auto& [placeholder, value] : values)
        message = CStringUtilities::ReplaceFirst(message, _bstr_t(placeholder), value);
    return message;
}

_bstr_t ValidatorText::ToText(const VARIANT& value)
{
    if (value.vt == VT_BSTR)
        return _bstr_t(value.bstrVal);
    return _bstr_t(_variant_t(value));
}
