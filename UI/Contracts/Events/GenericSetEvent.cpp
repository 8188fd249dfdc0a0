/*
 * Routes a value committed as text to OnGenericSet, whose answer becomes Accept's. The text is
 * copied on entry and on each read; validity is only carried, not checked here.
 */
#include "UI/Contracts/Events/GenericSetEvent.h"

#include "UI/Contracts/Events/IUIEventCallback.h"

bool CGenericSetEvent::Accept(IUIEventCallback* callback)
{
    return callback != nullptr && callback->OnGenericSet(*this);
}

CGenericSetEventImpl::CGenericSetEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag, const _bstr_t& value, bool valid)
    : CControlEventImpl(UIEventGenericSet, viewId, controlId, tag)
    , m_value(CopyText(value))
    , m_valid(valid)
{
}

_bstr_t CGenericSetEventImpl::GetValue() const
{
    return CopyText(m_value);
}

bool CGenericSetEventImpl::IsValid() const
{
    return m_valid;
}
