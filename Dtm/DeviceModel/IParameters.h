// The parameter memories of the device model, by id.
//
// Ids: 1 "OfflineParameters" (the data set), 2 "OnlineParameters" (the
// values read from the device). The controls' UI kind is the id of the memory
// they work on.
//
// Failure behaviour: GetMemory throws a standard exception whose text is the
// translated "UNKNOWN_VIRTUAL_MEMORY" for an id that was never registered.
// Lives on: any thread; the memories are created once by the device model.
#pragma once

#include "Platform/WinTypes.h"

class IVirtualMemory;

class IParameters
{
public:
    virtual ~IParameters() = default;

    // The memory registered under the id (owned by the parameter model).
    virtual IVirtualMemory* GetMemory(ULONG memoryId) = 0;
};
