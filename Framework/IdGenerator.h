// Process-wide numeric ids (state-tracker observer registrations) and GUID
// texts (invoke ids of HART communication requests).
//
// GetId: the counter starts at 1, so the first id of a process is 2; at
// 0xFFFFFFFF it wraps to 0 with the level-2 warning "Id overflow -> 0" and the
// next id is 1. The counter is atomic: concurrent callers never receive the
// same id. Any thread.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class CIdGenerator
{
public:
    virtual ~CIdGenerator() = default;

    ULONG GetId();
    // A new GUID as lower-case text without braces
    // ("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"); an empty text when it cannot be made.
    _bstr_t CreateGuidString();
};
