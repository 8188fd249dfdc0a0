/*
 * Routes a picked entry to OnComboBoxSet, carrying the entry and its index, which is not checked
 * against any list.
 */
#include "UI/Contracts/Events/ComboBoxSetEvent.h"

#include "UI/Contracts/Events/IUIEventCallback.h"

bool CComboBoxSetEvent::Accept(IUIEventCallback* callback)
{
    return callback != nullptr && callback->OnComboBoxSet(*this);
}

CComboBoxSetEventImpl::CComboBoxSetEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag, const CChoice& choice, LONG selectedIndex)
    : CControlEventImpl(UIEventComboBoxSet, viewId, controlId, tag)
    , m_choice(choice)
    , m_selectedIndex(selectedIndex)
{
}

CChoice CComboBoxSetEventImpl::GetChoice() const
{
    return m_choice;
}

LONG CComboBoxSetEventImpl::GetSelectedIndex() const
{
    return m_selectedIndex;
}
