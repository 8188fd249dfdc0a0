#include "UI/Contracts/Events/ComboBoxSetEvent.h"

#include "UI/Contracts/Events/IUIEventCallback.h"

bool CComboBoxSetEvent::Accept(IUIEventCallback* callback)
{
    return callback != nullptr && callback->OnComboBoxSet(*this);
}

CComboBoxSetEventImpl::CComboBoxSetEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag, const CChoice& choice, LONG selectedIndex)
    : CComboBoxSetEvent(UIEventComboBoxSet)
    , m_viewId(viewId)
    , m_controlId(controlId)
    , m_tag(CopyText(tag))
    , m_choice(choice)
    , m_selectedIndex(selectedIndex)
{
}

LONG CComboBoxSetEventImpl::GetViewId() const
{
    return m_viewId;
}

LONG CComboBoxSetEventImpl::GetControlId() const
{
    return m_controlId;
}

_bstr_t CComboBoxSetEventImpl::GetTag() const
{
    return CopyText(m_tag);
}

CChoice CComboBoxSetEventImpl::GetChoice() const
{
    return m_choice;
}

LONG CComboBoxSetEventImpl::GetSelectedIndex() const
{
    return m_selectedIndex;
}
