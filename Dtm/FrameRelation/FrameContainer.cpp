// CFrameContainer: the requests to the frame's container, made by
// CContainerServicesImpl and CChildTopology while a relation is attached.
#include "Dtm/FrameRelation/FrameContainer.h"

#include "Dtm/Channels/ChildTopology.h"
#include "Dtm/UIManager/ContainerServicesImpl.h"
#include "Framework/BaseException.h"

#include <utility>

// Forwards the DTM's requests to the frame's container while a relation is attached, and refuses
// them otherwise. Wire supplies the status and the channels, Attach and Open the relation's state.
// A request that needs the wired parts passes Answers() first, then builds a
// CContainerServicesImpl or CChildTopology for that one call. Refused requests answer false or
// empty, while GetChildren, CreateChild and DeleteChild throw through VerifyAttached.
CFrameContainer::CFrameContainer(IFdtInterfaceAccess& frame) : m_frame(frame) {}

void CFrameContainer::Wire(IDTMStatus& status, IChannelLookup& channels)
{
    m_status = &status;
    m_channels = &channels;
}

void CFrameContainer::Attach() noexcept { m_attached.store(true, std::memory_order_release); }

void CFrameContainer::Open(CMessageDecoupler* decoupler) noexcept
{
    m_decoupler.store(decoupler, std::memory_order_release);
}

void CFrameContainer::Detach() noexcept
{
    // The flag falls before the window goes, so a request that starts between the two stores is
    // already refused and does not run with a null window.
    m_attached.store(false, std::memory_order_release);
    m_decoupler.store(nullptr, std::memory_order_release);
}

bool CFrameContainer::IsAttached() const noexcept { return m_attached.load(std::memory_order_acquire); }

bool CFrameContainer::Answers() const noexcept
{
    // A part that was never wired has no status to check its calls with.
    return m_status != nullptr && m_channels != nullptr && IsAttached();
}

void CFrameContainer::VerifyAttached(const WCHAR* position) const
{
    if (!Answers())
        throw CBaseException(KR70_POSITION(position), ErrorClassNotInitialized, _bstr_t(u""));
}

CContainerServicesImpl CFrameContainer::Requests()
{
    // The window is read anew for each call; between Attach and Open it is still null and is
    // passed on as null.
    return CContainerServicesImpl(m_status, &m_frame, m_decoupler.load(std::memory_order_acquire));
}

// Call only after Answers() or VerifyAttached, since both pointers are dereferenced. This object
// goes along as the container services, so a request made through it passes the same check again.
CChildTopology CFrameContainer::Topology()
{
    // Answers() was checked: Wire handed both.
    return CChildTopology(*m_status, *this, *m_channels);
}

// ---- The requests: refused without a relation ----

bool CFrameContainer::OpenActiveXRequest(const _bstr_t& functionCall)
{
    // The && keeps Requests() from being built while detached; the caller cannot tell this false
    // from one given by the container.
    return Answers() && Requests().OpenActiveXRequest(functionCall);
}

bool CFrameContainer::CloseActiveXRequest(const _bstr_t& invokeId, bool decouple)
{
    return Answers() && Requests().CloseActiveXRequest(invokeId, decouple);
}

bool CFrameContainer::LockDataSet()
{
    return Answers() && Requests().LockDataSet();
}

bool CFrameContainer::UnlockDataSet()
{
    return Answers() && Requests().UnlockDataSet();
}

IUnknownPtr CFrameContainer::GetDTMForSystemTag(const _bstr_t& systemTag)
{
    return Answers() ? Requests().GetDTMForSystemTag(systemTag) : IUnknownPtr();
}

bool CFrameContainer::ReleaseDTMForSystemTag(const _bstr_t& systemTag)
{
    return Answers() && Requests().ReleaseDTMForSystemTag(systemTag);
}

bool CFrameContainer::IsProtocolRequired(const _bstr_t& childSystemTag, const _bstr_t& protocolId)
{
    return Answers() && Requests().IsProtocolRequired(childSystemTag, protocolId);
}

_bstr_t CFrameContainer::UserDialog(_bstr_t userMessage)
{
    return Answers() ? Requests().UserDialog(userMessage) : _bstr_t(u"");
}

IFdtContainerPtr CFrameContainer::GetFdtContainer()
{
    // The attached flag is enough here, because the container comes from m_frame and neither wired
    // pointer is used.
    return IsAttached() ? m_frame.GetFdtContainer() : IFdtContainerPtr();
}

// ---- The linked DTMs and the child topology ----

void CFrameContainer::GetLinkedDTMs(const _bstr_t& parentSystemTag, const _bstr_t& channelPath,
                                    std::vector<_bstr_t>& systemTags)
{
    // On refusal systemTags stays as the caller passed it; it is not cleared.
    if (!Answers())
        return;
    Topology().GetLinkedDTMs(parentSystemTag, channelPath, systemTags);
}

void CFrameContainer::GetChildren(const _bstr_t& channelName, std::vector<_bstr_t>& systemTags)
{
    // Must precede Topology(). The exception also lets a caller tell a missing relation from a
    // channel without children.
    VerifyAttached(u"CFrameContainer::GetChildren");
    Topology().GetChildren(channelName, systemTags);
}

_bstr_t CFrameContainer::CreateChild(const _bstr_t& channelName, const _bstr_t& child)
{
    VerifyAttached(u"CFrameContainer::CreateChild");
    return Topology().CreateChild(channelName, child);
}

void CFrameContainer::DeleteChild(const _bstr_t& channelName, const _bstr_t& child)
{
    VerifyAttached(u"CFrameContainer::DeleteChild");
    Topology().DeleteChild(channelName, child);
}
