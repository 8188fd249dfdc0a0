// Device-specific handling of a channel's parameters for other protocols and
// of the child DTMs below the channel. The channel only calls it; the creator
// passes it in (not owned). No channel of this DTM has one. Called on the
// frame thread, synchronously; failures are exceptions that the channel's
// catch chain handles.
#pragma once

#include "Platform/ComDef.h"

class CDTMProxy;
class CDtmDeviceList;

class IChannelParameterHandler
{
public:
    virtual ~IChannelParameterHandler() = default;

    // The channel parameter document for the protocol. Empty, or
    // "UNSUPPORTED" in any letter case, lets the channel answer itself.
    virtual _bstr_t GetChannelParameters(const _bstr_t& channelId, const _bstr_t& protocolId) = 0;
    // True when the handler accepts the frame's document.
    virtual bool SetChannelParameters(const _bstr_t& channelId, const _bstr_t& protocolId,
                                      const _bstr_t& document) = 0;
    // A child DTM was added below the channel (added true) or removed.
    virtual void OnChildTopologyChanged(const _bstr_t& channelId, CDTMProxy& child, bool added) = 0;
    // Whether the child may be added (adding true) or removed.
    virtual bool ValidateChild(const _bstr_t& channelId, CDTMProxy& child, bool adding) = 0;
    // Assigns the children's addresses by changing the entries' Device
    // elements in place.
    virtual void SetChildrenAddresses(const _bstr_t& channelId, CDtmDeviceList& deviceList) = 0;
};
