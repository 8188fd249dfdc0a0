/*
 * Routes a command to OnCommand whatever type number the raiser passed, since dispatch follows the
 * class, not the number.
 */
#include "UI/Contracts/Events/CommandEvent.h"

#include "UI/Contracts/Events/IUIEventCallback.h"

bool CCommandEvent::Accept(IUIEventCallback* callback)
{
    return callback != nullptr && callback->OnCommand(*this);
}

CCommandEventImpl::CCommandEventImpl(int type, LONG viewId, LONG controlId, const _bstr_t& tag)
    : CControlEventImpl(type, viewId, controlId, tag)
{
}
