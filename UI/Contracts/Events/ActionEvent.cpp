/*
 * Routes an action event to OnAction and returns the handler's answer. The check state is stored
 * unchecked and can change after construction, so a handler reads whatever was set last.
 */
#include "UI/Contracts/Events/ActionEvent.h"

#include "UI/Contracts/Events/IUIEventCallback.h"

bool CActionEvent::Accept(IUIEventCallback* callback)
{
    return callback != nullptr && callback->OnAction(*this);
}

CActionEventImpl::CActionEventImpl(LONG actionId, int checkState)
    : CActionEvent(UIEventAction)
    , m_actionId(actionId)
    , m_checkState(checkState)
{
}

LONG CActionEventImpl::GetActionId() const
{
    return m_actionId;
}

int CActionEventImpl::GetCheckState() const
{
    return m_checkState;
}

void CActionEventImpl::SetCheckState(int checkState)
{
    m_checkState = checkState;
}
