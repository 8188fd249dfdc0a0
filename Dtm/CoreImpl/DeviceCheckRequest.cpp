#include "Dtm/CoreImpl/Request.h"

#include "Contracts/ControlNotifications.h"
#include "Contracts/UiKinds.h"
#include "Dtm/CoreImpl/CoreParts.h"
#include "Dtm/CoreImpl/IDeviceIdentity.h"
#include "Dtm/DeviceModel/CommunicationRequest.h"
#include "Dtm/DeviceModel/ICommunication.h"
#include "Dtm/DeviceModel/IOnlineConsistencyService.h"
#include "Dtm/Frame/IControlNotification.h"

RequestEnd CDeviceCheckRequest::Run()
{
    // The identity check, then (`send`) the command for the expected device.
    CoreParts::Silently([&] {
        IDeviceIdentity& device = m_context.device;
        if (!device.MayRun(uiKind))
            return;
        // The identity check, or the consistent data set built after it,
        // tells the online control the check's end.
        const LONG before = device.Identity();
        IOnlineConsistencyService* consistency = m_context.consistency.Get();
        const bool builds = consistency != nullptr && !consistency->IsActive();
        m_told = before == IDeviceIdentity::IdentityNotTested ||
                 (builds && device.Identity() == IDeviceIdentity::IdentityConfirmed);
        device.EnsureIdentity();
        if (!send || device.Identity() != IDeviceIdentity::IdentityConfirmed)
            return;
        if (ICommunication* communication = m_context.communication.Get())
            communication->HandleCommunicationRequest(
                {.kind = CommunicationRequest::ExecuteCommand, .text = command, .data = command});
    });
    return RequestEnd::Done;
}

void CDeviceCheckRequest::Ended(RequestEnd end)
{
    // A refused start was answered FALSE: the control ends its page itself.
    if (!start || end == RequestEnd::Refused || m_told)
        return;
    m_context.controls.Notify(_bstr_t(kOnlineControlProgId), NotifyConsistencyFinished, _bstr_t(u"canceled"));
}
