// The process channels of an export service, set up by the device
// description's service settings: the parameters that become channels, then
// the channels made from them.
//
// Lives on: the thread that builds the device model.
#pragma once

#include "Platform/WinTypes.h"

class IProcessChannelSetup
{
public:
    virtual ~IProcessChannelSetup() = default;

    // Appends the id unless it is listed already.
    virtual void AddProcessChannelParameter(ULONG id) = 0;
    // False for an empty list; else true when every channel was made.
    virtual bool CreateProcessChannels() = 0;
};
