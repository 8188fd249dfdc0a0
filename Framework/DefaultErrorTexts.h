// CDefaultErrorTexts: the built-in English texts of the framework error codes,
// the last resort of CBaseException::GetMessage after the language table.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class CDefaultErrorTexts
{
public:
    virtual ~CDefaultErrorTexts() = default;
    // Stores the text under the code (adds or replaces).
    virtual void SetText(WORD code, const _bstr_t& text) = 0;
    // The text of the code, or "_not_found_" for a code without one.
    virtual _bstr_t GetText(WORD code) const = 0;
};
