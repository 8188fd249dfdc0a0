// IChannelLookup: one of the DTM's channel objects by the name it is stored
// under, in the channel collection as the frame is handed it. The child
// topology (the container services' GetChildren, CreateChild, DeleteChild)
// finds the channel whose path it sends the frame through it. Implemented
// by the DTM object's channels part (CDtmChannels), which makes the
// channels it set aside before it looks.
//
// Failure behaviour: CBaseException 582 "The requested channel object was
// not found" when no channel is stored under that exact name;
// _com_error(E_POINTER) while the DTM has no channel collection; 528 without
// a frame relation.
//
// Lives on: the frame's thread.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/Fdt.h"

class IChannelLookup
{
public:
    virtual ~IChannelLookup() = default;

    // The channel stored under the name; never null.
    virtual IFdtChannelPtr FindChannelByName(const _bstr_t& channelName) = 0;
};
