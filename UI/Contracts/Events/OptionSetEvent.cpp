#include "UI/Contracts/Events/OptionSetEvent.h"

#include "UI/Contracts/Events/IUIEventCallback.h"

bool COptionSetEvent::Accept(IUIEventCallback* callback)
{
    return callback != nullptr && callback->OnOptionSet(*this);
}

COptionSetEventImpl::COptionSetEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag, const CChoice& choice)
    : COptionSetEvent(UIEventOptionSet)
    , m_viewId(viewId)
    , m_controlId(controlId)
    , m_tag(CopyText(tag))
    , m_choice(choice)
{
}

LONG COptionSetEventImpl::GetViewId() const
{
    return m_viewId;
}

LONG COptionSetEventImpl::GetControlId() const
{
    return m_controlId;
}

_bstr_t COptionSetEventImpl::GetTag() const
{
    return CopyText(m_tag);
}

CChoice COptionSetEventImpl::GetChoice() const
{
    return m_choice;
}
