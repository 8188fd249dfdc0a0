#include "Dtm/CoreImpl/Request.h"

#include "Dtm/CoreImpl/DtmServices.h"
#include "Dtm/CoreImpl/OnlineActions.h"
#include "Dtm/CoreImpl/OnlineWrites.h"

RequestEnd CReadRequest::Run(RequestContext& context)
{
    bool read = false;
    // A failed read shows in the control's values.
    CoreParts::Silently([&] {
        read = context.online.DeviceReady(uiKind);
        if (read)
            context.writes.Read(parameterId);
    });
    // Not run (no communication, or not the expected device): its marks go.
    if (!read && CoreParts::IsOnlineKind(uiKind))
        context.writes.ReleaseReadMarks(parameterId);
    return RequestEnd::Done;
}

void CReadRequest::Ended(RequestContext& context, RequestEnd end)
{
    // A read that will not run gives up its marks: the next read is not
    // dropped as already on its way.
    if (end != RequestEnd::Done)
        context.writes.ReleaseReadMarks(parameterId);
}
