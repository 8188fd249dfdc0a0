// Picks queued edit-session requests (type 3) of one action for removal from
// the DTM worker's queue (CWorkerQueue::RemoveIf): every queued read
// (EditActionRead) or write (EditActionWrite), or only the reads of one
// requester.
//
// Lives on: the thread that removes (the frame's thread); the queue calls it
// under its queue lock.
#pragma once

#include "Dtm/CoreImpl/CommandRequest.h"
#include "Framework/Threading/PredicateBase.h"

class CManageEditSessionPredicate : public Threading::CPredicateBase<CommandRequest>
{
public:
    // Every request of the action, whatever its owner.
    explicit CManageEditSessionPredicate(LONG action) : m_action(action), m_owner(u""), m_compareOwner(false) {}
    // With anyOwner false only the requests whose owner equals `owner`.
    CManageEditSessionPredicate(LONG action, const _bstr_t& owner, bool anyOwner)
        : m_action(action), m_owner(owner.length() == 0 ? _bstr_t(u"") : owner), m_compareOwner(!anyOwner)
    {
    }

    bool operator()(CommandRequest* pRequest) override
    {
        if (pRequest == nullptr || pRequest->Type != m_type || pRequest->Action != m_action)
            return false;
        return !m_compareOwner || pRequest->Owner == m_owner;
    }

private:
    const LONG m_type = CommandRequest::EditSessionAction;
    LONG m_action;
    _bstr_t m_owner;
    bool m_compareOwner;
};
