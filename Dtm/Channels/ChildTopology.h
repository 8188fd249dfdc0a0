// The DTM's requests about its child topology to the frame's IFdtTopology:
// the bodies of IContainerServices::GetLinkedDTMs, GetChildren, CreateChild
// and DeleteChild (the DTM object's container services, CFrameContainer, make
// one for each call), and the lookup of a channel by name in a channel
// collection (the body of IChannelLookup, whose implementation finds the
// channels here).
//
// The frame's container is fetched anew at every call (through the container
// services' GetFdtContainer) and queried for IFdtTopology; both are released
// before the call returns. Every request but the lookup checks the
// outgoing call "IFdtTopology" against the frame's FDT version first. The
// channel path of a channel is its IFdtChannel::GetChannelPath; the system
// tags are the systemTag attributes of the DtmSystemTag elements of the
// frame's GetChildNodes answer, in document order, appended to the caller's
// list (never cleared).
//
// Failure behaviour:
//   FindChannelByName   582 "The requested channel object was not found" when
//                       the dictionary has no channel of that name;
//                       _com_error(E_POINTER) without a dictionary
//   GetChildren, CreateChild, DeleteChild
//                       throw CBaseException with their position added: 540
//                       (description "IFdtTopology") without IFdtTopology, 582,
//                       583 for a failed or refused frame call ("IFdtTopology::
//                       <call> hr=<HRESULT>"), 525, the loader's 526
//   GetLinkedDTMs       logs and returns with the entries appended so far:
//                       level 2 without IFdtTopology or for a failed frame
//                       call, level 1 for an exception (the frame's answer is
//                       validated against the schemas); only a COM failure of
//                       fetching the container or of its query reaches the caller
//
// Lives on: the calling thread (normally the frame thread); no lock.
#pragma once

#include "Dtm/Channels/IChannelLookup.h"
#include "Dtm/Frame/IContainerServices.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Platform/ComDef.h"
#include "Platform/Fdt.h"

#include <vector>

class CChildTopology
{
public:
    // `channels`: the channels by name (not owned; it outlives this object).
    CChildTopology(IDTMStatus& status, IContainerServices& containerServices, IChannelLookup& channels);

    // The channel stored in the dictionary under the name; never null.
    static IFdtChannelPtr FindChannelByName(IFdtChannelCollectionPtr dictionary, const _bstr_t& channelName);

    void GetLinkedDTMs(const _bstr_t& parentSystemTag, const _bstr_t& channelPath, std::vector<_bstr_t>& systemTags);
    void GetChildren(const _bstr_t& channelName, std::vector<_bstr_t>& systemTags);
    _bstr_t CreateChild(const _bstr_t& channelName, const _bstr_t& child);
    void DeleteChild(const _bstr_t& channelName, const _bstr_t& child);

private:
    IFdtTopologyPtr QueryTopology();
    IFdtTopologyPtr RequireTopology(const WCHAR* method);
    _bstr_t ChannelPath(const _bstr_t& channelName);
    _bstr_t LogSource() noexcept;

    IDTMStatus& m_status;
    IContainerServices& m_containerServices;
    IChannelLookup& m_channels;
};
