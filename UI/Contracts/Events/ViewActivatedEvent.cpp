/*
 * Routes the id of a shown view to OnViewActivated and returns its answer, or false when there is
 * no callback.
 */
#include "UI/Contracts/Events/ViewActivatedEvent.h"

#include "UI/Contracts/Events/IUIEventCallback.h"

bool CViewActivatedEvent::Accept(IUIEventCallback* callback)
{
    return callback != nullptr && callback->OnViewActivated(*this);
}

CViewActivatedEventImpl::CViewActivatedEventImpl(LONG viewId)
    : CViewActivatedEvent(UIEventViewActivated)
    , m_viewId(viewId)
{
}

LONG CViewActivatedEventImpl::GetViewId() const
{
    return m_viewId;
}
