// WrittenValue: the bytes a write request owns for its parameter (its whole
// value, in memory order), carried down to the assembly of the write
// command. The command sends these bytes for every request item of that
// parameter instead of the value the current memory holds, so that a value
// the user sets while the write is on its way to the device never changes
// what the write sends.
//
// A plain value; the caller owns it for the duration of the write.
#pragma once

#include "Platform/WinTypes.h"

#include <vector>

struct WrittenValue
{
    ULONG parameterId = 0;
    std::vector<BYTE> bytes;
};
