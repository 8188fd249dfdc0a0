/*
 * Routes a changed bit enumeration to OnBitEnumSet. The value and its validity flag travel side by
 * side: an invalid entry is still dispatched, so handlers must ask IsValid.
 */
#include "UI/Contracts/Events/BitEnumSetEvent.h"

#include "UI/Contracts/Events/IUIEventCallback.h"

bool CBitEnumSetEvent::Accept(IUIEventCallback* callback)
{
    return callback != nullptr && callback->OnBitEnumSet(*this);
}

CBitEnumSetEventImpl::CBitEnumSetEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag, LONG value, bool valid)
    : CControlEventImpl(UIEventBitEnumSet, viewId, controlId, tag)
    , m_value(value)
    , m_valid(valid)
{
}

LONG CBitEnumSetEventImpl::GetValue() const
{
    return m_value;
}

bool CBitEnumSetEventImpl::IsValid() const
{
    return m_valid;
}
