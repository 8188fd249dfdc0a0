// Checks a value that the user typed before a control sends it to the DTM,
// and keeps the message that explains the last refusal.
#pragma once

#include "Platform/ComDef.h"



class IValidator
{
public:
    virtual ~IValidator() = default;
    // True when the value is acceptable; otherwise false with the message set.
    virtual bool Validate(const VARIANT& value) = 0;
    // The message of the last failed validation; empty after a success.
    virtual _bstr_t GetMessage() = 0;
};
