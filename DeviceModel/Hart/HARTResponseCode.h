// One response code that a HART command may answer, for the response
// analysis of the HART communication service: its classification type (the
// transmitter's table uses 0 to 6; 3 to 6 are shown to the user as a stop
// message), the code and the language keys of its description and help.
//
// Read-only after the command table built it.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class CHARTResponseCode
{
public:
    CHARTResponseCode(LONG code, LONG type, const _bstr_t& descriptionKey, const _bstr_t& helpKey)
        : m_type(type), m_code(code), m_descriptionKey(descriptionKey), m_helpKey(helpKey) {}
    virtual ~CHARTResponseCode() = default;

    LONG m_type;
    LONG m_code;
    _bstr_t m_descriptionKey;
    _bstr_t m_helpKey;
};
