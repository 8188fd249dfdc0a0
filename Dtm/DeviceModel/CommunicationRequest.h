// One request to the device model's communication service.
//
// Kinds: 0 read the parameter from the device, 1 write it to the device,
// 2 execute the command named by the text (the parameter id is not used).
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

struct CommunicationRequest
{
    enum Kind : LONG
    {
        ReadParameter = 0,
        WriteParameter = 1,
        ExecuteCommand = 2,
    };

    LONG kind = ReadParameter;
    ULONG parameterId = 0;
    _bstr_t text{u""};
};
