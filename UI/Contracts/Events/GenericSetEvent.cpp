#include "UI/Contracts/Events/GenericSetEvent.h"

#include "UI/Contracts/Events/IUIEventCallback.h"

bool CGenericSetEvent::Accept(IUIEventCallback* callback)
{
    return callback != nullptr && callback->OnGenericSet(*this);
}

CGenericSetEventImpl::CGenericSetEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag, const _bstr_t& value, bool valid)
    : CGenericSetEvent(UIEventGenericSet)
    , m_viewId(viewId)
    , m_controlId(controlId)
    , m_tag(CopyText(tag))
    , m_value(CopyText(value))
    , m_valid(valid)
{
}

LONG CGenericSetEventImpl::GetViewId() const
{
    return m_viewId;
}

LONG CGenericSetEventImpl::GetControlId() const
{
    return m_controlId;
}

_bstr_t CGenericSetEventImpl::GetTag() const
{
    return CopyText(m_tag);
}

_bstr_t CGenericSetEventImpl::GetValue() const
{
    return CopyText(m_value);
}

bool CGenericSetEventImpl::IsValid() const
{
    return m_valid;
}
