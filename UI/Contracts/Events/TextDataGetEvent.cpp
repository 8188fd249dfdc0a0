/*
 * Ignores the callback and answers false, so dispatch has no effect; the address stays readable.
 */
#include "UI/Contracts/Events/TextDataGetEvent.h"

bool CTextDataGetEvent::Accept(IUIEventCallback*)
{
    return false;
}

CTextDataGetEventImpl::CTextDataGetEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag)
    : CTextDataGetEvent(UIEventTextDataGet)
    , m_viewId(viewId)
    , m_controlId(controlId)
    , m_tag(CopyText(tag))
{
}

LONG CTextDataGetEventImpl::GetViewId() const
{
    return m_viewId;
}

LONG CTextDataGetEventImpl::GetControlId() const
{
    return m_controlId;
}

_bstr_t CTextDataGetEventImpl::GetTag() const
{
    return CopyText(m_tag);
}
