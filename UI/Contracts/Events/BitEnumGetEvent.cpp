/*
 * Refuses dispatch without looking at the callback, and keeps the control's address for reading.
 */
#include "UI/Contracts/Events/BitEnumGetEvent.h"

bool CBitEnumGetEvent::Accept(IUIEventCallback*)
{
    return false;
}

CBitEnumGetEventImpl::CBitEnumGetEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag)
    : CBitEnumGetEvent(UIEventBitEnumGet)
    , m_viewId(viewId)
    , m_controlId(controlId)
    , m_tag(CopyText(tag))
{
}

LONG CBitEnumGetEventImpl::GetViewId() const
{
    return m_viewId;
}

LONG CBitEnumGetEventImpl::GetControlId() const
{
    return m_controlId;
}

_bstr_t CBitEnumGetEventImpl::GetTag() const
{
    // Copied again on the way out, so the caller never shares m_tag's buffer.
    return CopyText(m_tag);
}
