#include "Dtm/CoreImpl/Request.h"

#include "Dtm/CoreImpl/DtmServices.h"
#include "Dtm/CoreImpl/OnlineActions.h"

RequestEnd CEditActionRequest::Run(RequestContext& context)
{
    // Nothing without communication, else the action and the identity
    // check; failures are dropped: the identity check reports its own.
    CoreParts::Silently([&] {
        if (!context.online.MayRun(uiKind))
            return;
        context.online.RunEditAction(uiKind, preEdit, listOfControls, parameterId);
        context.online.EnsureIdentity();
    });
    return RequestEnd::Done;
}

void CEditActionRequest::Accepted(RequestContext& context)
{
    context.online.ShowEditActionPage(true);
}

void CEditActionRequest::Ended(RequestContext& context, RequestEnd end)
{
    // One that ran left the page itself; a refused one never showed it.
    if (end != RequestEnd::Done && end != RequestEnd::Refused)
        context.online.ShowEditActionPage(false);
}
