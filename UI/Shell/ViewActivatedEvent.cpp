/*
 * Carries the id of an activated view to a callback: Accept returns the answer of OnViewActivated,
 * or false when the callback is null.
 */
#include "UI/Shell/ViewActivatedEvent.h"

#include "UI/Shell/IUIEventCallback.h"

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
