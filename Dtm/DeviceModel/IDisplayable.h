// The texts of a parameter as the user interface shows and edits them.
//
// Failure behaviour: SetFromEngineeringValue reports a bad text by answering
// false with a translated error text; only the 24-bit integer kinds let a
// range error through. Parameters without a value of their own throw a
// std::exception with the translated "DATATYPE_UNSUPPORTED_OPERATION".
#pragma once

#include "Platform/ComDef.h"

class IDisplayable
{
public:
    virtual ~IDisplayable() = default;

    virtual _bstr_t GetEngineeringValue() = 0;
    // Converts, checks and stores the text; false with the reason in `error`.
    virtual bool SetFromEngineeringValue(const _bstr_t& text, _bstr_t& error) = 0;
    // The translated fixed unit, else the unit parameter's current value text, else "".
    virtual _bstr_t GetUnitText() = 0;
    // The help and label keys (untranslated).
    virtual _bstr_t GetHelp() = 0;
    virtual _bstr_t GetLabel() = 0;
};
