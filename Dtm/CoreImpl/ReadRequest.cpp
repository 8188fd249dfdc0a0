#include "Dtm/CoreImpl/Request.h"

#include "Dtm/CoreImpl/CoreParts.h"
#include "Dtm/CoreImpl/IDeviceIdentity.h"
#include "Dtm/CoreImpl/OnlineMemory.h"
#include "Dtm/DeviceModel/CommunicationRequest.h"
#include "Dtm/DeviceModel/ICommunication.h"
#include "Dtm/DeviceModel/ICommunicationOptimizer.h"

namespace
{
// A read that does not run gives up its marks: the next read is not
// dropped as already on its way.
void ReleaseMarks(const COnlineMemory& memory, ULONG parameterId)
{
    if (ICommunicationOptimizer* optimizer = memory.Optimizer())
    {
        optimizer->RemoveReplyParametersOf(parameterId);
        optimizer->Remove(parameterId);
    }
}
} // namespace

RequestEnd CReadRequest::Run()
{
    bool read = false;
    // A failed read shows in the control's values.
    CoreParts::Silently([&] {
        read = m_context.device.DeviceReady(uiKind);
        if (!read)
            return;
        if (ICommunication* communication = m_context.memory.Communication())
            communication->HandleCommunicationRequest(
                {.kind = CommunicationRequest::ReadParameter, .parameterId = parameterId});
    });
    // Not run (no communication, or not the expected device): its marks go.
    if (!read && CoreParts::IsOnlineKind(uiKind))
        ReleaseMarks(m_context.memory, parameterId);
    return RequestEnd::Done;
}

void CReadRequest::Ended(RequestEnd end)
{
    if (end != RequestEnd::Done)
        ReleaseMarks(m_context.memory, parameterId);
}
