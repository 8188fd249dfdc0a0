/*
 * Declines dispatch with a constant false and otherwise only reports which control it names.
 */
#include "UI/Contracts/Events/OptionGetEvent.h"

bool COptionGetEvent::Accept(IUIEventCallback*)
{
    return false;
}

COptionGetEventImpl::COptionGetEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag)
    : COptionGetEvent(UIEventOptionGet)
    , m_viewId(viewId)
    , m_controlId(controlId)
    , m_tag(CopyText(tag))
{
}

LONG COptionGetEventImpl::GetViewId() const
{
    return m_viewId;
}

LONG COptionGetEventImpl::GetControlId() const
{
    return m_controlId;
}

_bstr_t COptionGetEventImpl::GetTag() const
{
    return CopyText(m_tag);
}
