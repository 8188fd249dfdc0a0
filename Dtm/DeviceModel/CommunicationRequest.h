// One request to the device model's communication service.
//
// Kinds: 0 read the parameter from the device, 1 write it to the device,
// 2 execute the command that `data` names: a "CommandIdentifier" element with
// the attributes "commandNumber" and "commandTransaction" (0-255 each).
// `text` is an argument the caller passes along. `value`, for a write: the
// bytes the write owns for the parameter (its whole value, memory order),
// which the command sends whatever the memory holds meanwhile; empty: the
// memory's value. `others`, for a write: the bytes to send for the other
// parameters the command carries (the device's values as the DTM last knew
// them, for values the user set and did not write), instead of the memory's.
// `failureReason`, for a write: null, the service tells the frame of a
// failure itself; else the caller tells the user in words of its own, and
// the service logs the failure, signals nothing of the write's command to
// the frame and puts the device's reason (its first, translated) there.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <map>
#include <vector>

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
    _bstr_t data{u""};
    std::vector<BYTE> value{};
    std::map<ULONG, std::vector<BYTE>> others{};
    _bstr_t* failureReason = nullptr;
};
