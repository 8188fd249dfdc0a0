/*
 * Routes a chosen option to OnOptionSet; a null callback counts as not handled. GetChoice returns
 * a copy, so handlers cannot alter the event's entry.
 */
#include "UI/Contracts/Events/OptionSetEvent.h"

#include "UI/Contracts/Events/IUIEventCallback.h"

bool COptionSetEvent::Accept(IUIEventCallback* callback)
{
    return callback != nullptr && callback->OnOptionSet(*this);
}

COptionSetEventImpl::COptionSetEventImpl(LONG viewId, LONG controlId, const _bstr_t& tag, const CChoice& choice)
    : CControlEventImpl(UIEventOptionSet, viewId, controlId, tag)
    , m_choice(choice)
{
}

CChoice COptionSetEventImpl::GetChoice() const
{
    return m_choice;
}
