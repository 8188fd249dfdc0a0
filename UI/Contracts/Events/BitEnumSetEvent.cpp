#include "UI/Contracts/Events/BitEnumSetEvent.h"

#include "UI/Contracts/Events/IUIEventCallback.h"

bool CBitEnumSetEvent::Accept(IUIEventCallback* callback)
{
    return callback != nullptr && callback->OnBitEnumSet(*this);
}

CBitEnumSetEventImpl::CBitEnumSetEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag, LONG value, bool valid)
    : CBitEnumSetEvent(UIEventBitEnumSet)
    , m_viewId(viewId)
    , m_controlId(controlId)
    , m_tag(CopyText(tag))
    , m_value(value)
    , m_valid(valid)
{
}

LONG CBitEnumSetEventImpl::GetViewId() const
{
    return m_viewId;
}

LONG CBitEnumSetEventImpl::GetControlId() const
{
    return m_controlId;
}

_bstr_t CBitEnumSetEventImpl::GetTag() const
{
    return CopyText(m_tag);
}

LONG CBitEnumSetEventImpl::GetValue() const
{
    return m_value;
}

bool CBitEnumSetEventImpl::IsValid() const
{
    return m_valid;
}
