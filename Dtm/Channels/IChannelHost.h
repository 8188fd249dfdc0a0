// What a channel object needs of the DTM it belongs to. The DTM object's
// channels part (CDtmChannels) implements IChannelHost and is handed to
// CChannel::Initialize; the channel keeps a plain pointer that it does not
// own, until the part detaches it when the DTM object terminates.
//
//   GetDTMStatus              incoming-call checks, the DTM's tag (the source
//                             of the channel's log entries) and system tag
//   GetDTMNotification        save requests and error messages to the frame
//   GetDTMContainerServices   child DTMs of the sub-topology calls
//   GetChannelDataSet         the DTM's persistence manager: the counted
//                             data-set lock and the repository that keeps the
//                             stored channel properties
//
// Lives on: the frame thread, as the channels do.
#pragma once

#include "Dtm/Channels/IChannelDataSet.h"
#include "Dtm/Frame/IContainerServices.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Framework/IDTMNotification.h"

class IChannelHost
{
public:
    virtual ~IChannelHost() = default;

    virtual IDTMStatus& GetDTMStatus() = 0;
    virtual IDTMNotification& GetDTMNotification() = 0;
    virtual IContainerServices& GetDTMContainerServices() = 0;
    virtual IChannelDataSet& GetChannelDataSet() = 0;
};
