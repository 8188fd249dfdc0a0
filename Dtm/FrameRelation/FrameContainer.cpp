// CFrameContainer: the requests to the frame's container, made by
// CContainerServicesImpl and CChildTopology for the attached relation.
#include "Dtm/FrameRelation/FrameContainer.h"

#include "Dtm/Channels/ChildTopology.h"
#include "Dtm/UIManager/ContainerServicesImpl.h"
#include "Framework/BaseException.h"

namespace
{
CContainerServicesImpl RequestsFor(IFdtInterfaceAccess& frame, const CFrameContainer::CRelation& relation)
{
    return CContainerServicesImpl(&relation.status, &frame, relation.decoupler);
}
} // namespace

CFrameContainer::CFrameContainer(IFdtInterfaceAccess& frame) : m_frame(frame) {}

void CFrameContainer::Attach(const CRelation& relation) noexcept
{
    m_relation.store(&relation, std::memory_order_release);
}

void CFrameContainer::Detach() noexcept { m_relation.store(nullptr, std::memory_order_release); }

const CFrameContainer::CRelation* CFrameContainer::Relation() const noexcept
{
    return m_relation.load(std::memory_order_acquire);
}

const CFrameContainer::CRelation& CFrameContainer::AttachedRelation(const WCHAR* position) const
{
    const CRelation* relation = Relation();
    if (relation == nullptr)
        throw CBaseException(KR70_POSITION(position), ErrorClassNotInitialized, _bstr_t(u""));
    return *relation;
}

// ---- The requests: refused without a relation ----

bool CFrameContainer::OpenActiveXRequest(const _bstr_t& functionCall)
{
    const CRelation* relation = Relation();
    return relation != nullptr && RequestsFor(m_frame, *relation).OpenActiveXRequest(functionCall);
}

bool CFrameContainer::CloseActiveXRequest(const _bstr_t& invokeId, bool decouple)
{
    const CRelation* relation = Relation();
    return relation != nullptr && RequestsFor(m_frame, *relation).CloseActiveXRequest(invokeId, decouple);
}

bool CFrameContainer::LockDataSet()
{
    const CRelation* relation = Relation();
    return relation != nullptr && RequestsFor(m_frame, *relation).LockDataSet();
}

bool CFrameContainer::UnlockDataSet()
{
    const CRelation* relation = Relation();
    return relation != nullptr && RequestsFor(m_frame, *relation).UnlockDataSet();
}

IUnknownPtr CFrameContainer::GetDTMForSystemTag(const _bstr_t& systemTag)
{
    const CRelation* relation = Relation();
    return relation != nullptr ? RequestsFor(m_frame, *relation).GetDTMForSystemTag(systemTag) : IUnknownPtr();
}

bool CFrameContainer::ReleaseDTMForSystemTag(const _bstr_t& systemTag)
{
    const CRelation* relation = Relation();
    return relation != nullptr && RequestsFor(m_frame, *relation).ReleaseDTMForSystemTag(systemTag);
}

bool CFrameContainer::IsProtocolRequired(const _bstr_t& childSystemTag, const _bstr_t& protocolId)
{
    const CRelation* relation = Relation();
    return relation != nullptr && RequestsFor(m_frame, *relation).IsProtocolRequired(childSystemTag, protocolId);
}

_bstr_t CFrameContainer::UserDialog(_bstr_t userMessage)
{
    const CRelation* relation = Relation();
    return relation != nullptr ? RequestsFor(m_frame, *relation).UserDialog(userMessage) : _bstr_t(u"");
}

IFdtContainerPtr CFrameContainer::GetFdtContainer()
{
    return Relation() != nullptr ? m_frame.GetFdtContainer() : IFdtContainerPtr();
}

// ---- The linked DTMs and the child topology ----

void CFrameContainer::GetLinkedDTMs(const _bstr_t& parentSystemTag, const _bstr_t& channelPath,
                                    std::vector<_bstr_t>& systemTags)
{
    const CRelation* relation = Relation();
    if (relation == nullptr)
        return;
    CChildTopology(relation->status, *this, relation->channels).GetLinkedDTMs(parentSystemTag, channelPath, systemTags);
}

void CFrameContainer::GetChildren(const _bstr_t& channelName, std::vector<_bstr_t>& systemTags)
{
    const CRelation& relation = AttachedRelation(u"CFrameContainer::GetChildren");
    CChildTopology(relation.status, *this, relation.channels).GetChildren(channelName, systemTags);
}

_bstr_t CFrameContainer::CreateChild(const _bstr_t& channelName, const _bstr_t& child)
{
    const CRelation& relation = AttachedRelation(u"CFrameContainer::CreateChild");
    return CChildTopology(relation.status, *this, relation.channels).CreateChild(channelName, child);
}

void CFrameContainer::DeleteChild(const _bstr_t& channelName, const _bstr_t& child)
{
    const CRelation& relation = AttachedRelation(u"CFrameContainer::DeleteChild");
    CChildTopology(relation.status, *this, relation.channels).DeleteChild(channelName, child);
}
