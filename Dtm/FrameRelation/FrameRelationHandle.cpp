// CFrameRelationHandle: the target's switch and the relation's members.
#include "Dtm/FrameRelation/FrameRelationHandle.h"

#include "Dtm/FrameRelation/DTMBaseImpl.h"
#include "Framework/BaseException.h"

// Passes calls on to the frame relation that is attached at that moment. Attach and Detach switch
// one atomic pointer, and each call reads it afresh. Notifications are dropped while it is null;
// the other members go through Attached, which throws instead, and the nested data set lock uses
// the same path.
void CFrameRelationHandle::Attach(CDTMBaseImpl& relation) noexcept
{
    m_relation.store(&relation, std::memory_order_release);
}

void CFrameRelationHandle::Detach() noexcept { m_relation.store(nullptr, std::memory_order_release); }

CDTMBaseImpl& CFrameRelationHandle::Attached(const WCHAR* method) const
{
    // Loaded once into a local, so the pointer tested is the one returned even if Detach runs in
    // between.
    CDTMBaseImpl* relation = m_relation.load(std::memory_order_acquire);
    if (relation == nullptr)
        throw CBaseException(KR70_POSITION(method), ErrorClassNotInitialized, _bstr_t(u""));
    return *relation;
}

// ---- IControlNotification: no relation, no open control to tell ----

void CFrameRelationHandle::NotifyAll(LONG id, const _bstr_t& text)
{
    // Testing and using one loaded value avoids a second read that could yield null.
    if (CDTMBaseImpl* relation = m_relation.load(std::memory_order_acquire))
        relation->GetUIManager()->NotifyAll(id, text);
}

void CFrameRelationHandle::Notify(_bstr_t progId, LONG id, const _bstr_t& text)
{
    if (CDTMBaseImpl* relation = m_relation.load(std::memory_order_acquire))
        relation->GetUIManager()->Notify(progId, id, text);
}

// ---- IDataSetPersistence, IDtmDocuments: 528 without relation ----

void CFrameRelationHandle::SetDirty() { Attached(u"CDTMBase::GetPersistenceManager").GetPersistenceManager()->SetDirty(); }

void CFrameRelationHandle::RequestSaveIfDirty()
{
    Attached(u"CDTMBase::GetPersistenceManager").GetPersistenceManager()->RequestSaveIfDirty();
}

CFunctionManager& CFrameRelationHandle::FunctionList()
{
    // The reference points into the relation, so it must not be kept beyond the relation's life.
    return *Attached(u"CDTMBase::GetFunctionManager").GetFunctionManager();
}

CDeviceType& CFrameRelationHandle::DeviceType() { return *Attached(u"CFrameRelationHandle::DeviceType").GetDeviceType(); }

CUserInfo* CFrameRelationHandle::UserInfo() { return Attached(u"CFrameRelationHandle::UserInfo").GetUserInfo(); }

// ---- IDataSetLock: 528 without relation ----

bool CFrameRelationHandle::CDataSetLock::LockDataSet()
{
    // Resolved at each call, so the lock object can be handed out before a relation exists and
    // keeps working across a later Attach.
    return m_handle.Attached(u"CDTMBase::GetPersistenceManager").GetPersistenceManager()->LockDataSet();
}

bool CFrameRelationHandle::CDataSetLock::UnlockDataSet()
{
    return m_handle.Attached(u"CDTMBase::GetPersistenceManager").GetPersistenceManager()->UnlockDataSet();
}
