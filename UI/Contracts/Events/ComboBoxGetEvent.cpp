/*
 * Answers every dispatch with false, even for a null callback, and serves the view id, control id
 * and tag.
 */
#include "UI/Contracts/Events/ComboBoxGetEvent.h"

bool CComboBoxGetEvent::Accept(IUIEventCallback*)
{
    return false;
}

CComboBoxGetEventImpl::CComboBoxGetEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag)
    : CComboBoxGetEvent(UIEventComboBoxGet)
    , m_viewId(viewId)
    , m_controlId(controlId)
    , m_tag(CopyText(tag))
{
}

LONG CComboBoxGetEventImpl::GetViewId() const
{
    return m_viewId;
}

LONG CComboBoxGetEventImpl::GetControlId() const
{
    return m_controlId;
}

// Each call allocates a new text, separate from m_tag.
_bstr_t CComboBoxGetEventImpl::GetTag() const
{
    return CopyText(m_tag);
}
