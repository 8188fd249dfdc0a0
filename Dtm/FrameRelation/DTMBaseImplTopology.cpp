// Child topology of CDTMBaseImpl: the IContainerServices operations on the
// frame's IFdtTopology and the look-up of the DTM's own channels by name. The
// work is CChildTopology's; it keeps no state, so one is made for each call
// from this object's status, container services and channel dictionary.
#include "Dtm/FrameRelation/DTMBaseImpl.h"

#include "Dtm/Channels/ChildTopology.h"

namespace
{
CChildTopology ChildTopologyOf(CDTMBaseImpl& impl)
{
    return CChildTopology(static_cast<IDTMStatus&>(impl), static_cast<IContainerServices&>(impl),
                          [&impl] { return impl.GetChannelDictionary(); });
}
} // namespace

IFdtChannelPtr CDTMBaseImpl::FindChannelByName(const _bstr_t& channelName)
{
    return CChildTopology::FindChannelByName(GetChannelDictionary(), channelName);
}

void CDTMBaseImpl::GetLinkedDTMs(const _bstr_t& parentSystemTag, const _bstr_t& channelPath,
                                 std::vector<_bstr_t>& systemTags)
{
    ChildTopologyOf(*this).GetLinkedDTMs(parentSystemTag, channelPath, systemTags);
}

void CDTMBaseImpl::GetChildren(const _bstr_t& channelName, std::vector<_bstr_t>& systemTags)
{
    ChildTopologyOf(*this).GetChildren(channelName, systemTags);
}

_bstr_t CDTMBaseImpl::CreateChild(const _bstr_t& channelName, const _bstr_t& child)
{
    return ChildTopologyOf(*this).CreateChild(channelName, child);
}

void CDTMBaseImpl::DeleteChild(const _bstr_t& channelName, const _bstr_t& child)
{
    return ChildTopologyOf(*this).DeleteChild(channelName, child);
}
