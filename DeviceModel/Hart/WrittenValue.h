// WrittenValue: the bytes a write request owns for its parameter (its whole
// value, in memory order), carried down to the assembly of the write
// command. The command sends these bytes for every request item of that
// parameter instead of the value the current memory holds, so that a value
// the user sets while the write is on its way to the device never changes
// what the write sends. `others`: for the other parameters the command
// carries, the bytes to send instead of the memory's (the device's values
// as last known, for values the user set and did not write).
//
// A plain value; the caller owns it for the duration of the write.
#pragma once

#include "Platform/WinTypes.h"

#include <map>
#include <vector>

struct WrittenValue
{
    ULONG parameterId = 0;
    std::vector<BYTE> bytes;
    std::map<ULONG, std::vector<BYTE>> others{};
};
