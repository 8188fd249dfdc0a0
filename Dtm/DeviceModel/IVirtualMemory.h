// One named parameter memory of the device model ("OfflineParameters" id 1,
// the data set; "OnlineParameters" id 2, the values read from the device):
// its parameters and its value buffer.
//
// Lives on: the frame's thread and the DTM worker; the memory guards itself.
//
// Failure behaviour: GetParameter throws (std::exception or CBaseException)
// for an id the memory does not hold.
#pragma once

#include "Platform/WinTypes.h"

class CBinaryBuffer;
class IParameter;
class IParameterBufferAdministration;

class IVirtualMemory
{
public:
    virtual ~IVirtualMemory() = default;

    // The parameter of that id (owned by the memory).
    virtual IParameter* GetParameter(ULONG parameterId) = 0;
    // The open edit copy when `current` is true and a copy is open, else the
    // main buffer (owned by the memory).
    virtual CBinaryBuffer* GetBuffer(bool current) = 0;
    // The memory's buffer administration (owned by the memory), or null.
    virtual IParameterBufferAdministration* GetBufferAdministration() = 0;
};
