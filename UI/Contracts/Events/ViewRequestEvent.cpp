/*
 * Routes a view request to the handler's OnViewRequest and answers its result, or false for a null
 * handler; the Impl carries the id.
 */
#include "UI/Contracts/Events/ViewRequestEvent.h"

#include "UI/Contracts/Events/IUIEventCallback.h"

bool CViewRequestEvent::Accept(IUIEventCallback* callback)
{
    return callback != nullptr && callback->OnViewRequest(*this);
}

CViewRequestEventImpl::CViewRequestEventImpl(LONG viewId)
    : CViewRequestEvent(UIEventViewRequest)
    , m_viewId(viewId)
{
}

LONG CViewRequestEventImpl::GetViewId() const
{
    return m_viewId;
}
