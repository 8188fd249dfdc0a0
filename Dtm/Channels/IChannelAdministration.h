// IChannelAdministration: the DTM's channel objects, as the channels, the
// device-specific object and the device model's export service manage them.
// Implemented by the DTM object's channels part (CDtmChannels).
//
// Lives on: the frame's thread; GetChannelDictionary on any thread of the
// DTM object (see CDtmChannels).
#pragma once

#include "Platform/ComDef.h"
#include "Platform/Fdt.h"
#include "Platform/WinTypes.h"

class IChannelCommunicationHandler;
class IChannelHost;
class IChannelParameterHandler;

class IChannelAdministration
{
public:
    virtual ~IChannelAdministration() = default;

    // Adds the channel to the DTM's channel dictionary under the id.
    virtual void AddChannel(const _bstr_t& channelId, IUnknown* channel) = 0;
    // A new channel object, initialized with the five values (passed through
    // unchanged, none owned); `channel` receives its IFdtChannel. A failing
    // query other than E_NOINTERFACE raises _com_error.
    virtual void CreateChannel(IFdtChannelPtr& channel, LONG modes, IChannelHost* host,
                               IChannelCommunicationHandler* communicationHandler,
                               IChannelParameterHandler* parameterHandler, void* handlerContext) = 0;
    // The channel dictionary with a reference for the caller; null when there is none.
    virtual IFdtChannelCollectionPtr GetChannelDictionary() = 0;
    virtual void RemoveAllChannels() = 0;
    // Until the dictionary is first asked for, the channels added so far are
    // kept as what each holds of its own and made again, as they stood, on
    // that first use (CDtmChannels.h); nothing once it was handed out.
    virtual void SetChannelsAside() = 0;
};
