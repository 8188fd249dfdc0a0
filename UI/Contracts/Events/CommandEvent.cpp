#include "UI/Contracts/Events/CommandEvent.h"

#include "UI/Contracts/Events/IUIEventCallback.h"

bool CCommandEvent::Accept(IUIEventCallback* callback)
{
    return callback != nullptr && callback->OnCommand(*this);
}

CCommandEventImpl::CCommandEventImpl(int type, LONG viewId, LONG controlId, const _bstr_t& tag)
    : CCommandEvent(type)
    , m_viewId(viewId)
    , m_controlId(controlId)
    , m_tag(CopyText(tag))
{
}

LONG CCommandEventImpl::GetViewId() const
{
    return m_viewId;
}

LONG CCommandEventImpl::GetControlId() const
{
    return m_controlId;
}

_bstr_t CCommandEventImpl::GetTag() const
{
    return CopyText(m_tag);
}
