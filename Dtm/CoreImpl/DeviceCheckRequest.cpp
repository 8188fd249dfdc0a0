#include "Dtm/CoreImpl/Request.h"

#include "Contracts/ControlNotifications.h"
#include "Contracts/UiKinds.h"
#include "Dtm/CoreImpl/DtmServices.h"
#include "Dtm/CoreImpl/OnlineActions.h"
#include "Dtm/DeviceModel/CommunicationRequest.h"
#include "Dtm/DeviceModel/ICommunication.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IOnlineConsistencyService.h"
#include "Dtm/UIManager/UIManager.h"

RequestEnd CDeviceCheckRequest::Run(RequestContext& context)
{
    // The identity check, then (`send`) the command for the expected device.
    CoreParts::Silently([&] {
        COnlineActions& online = context.online;
        if (!online.MayRun(uiKind))
            return;
        // The identity check, or the consistent data set built after it,
        // tells the online control the check's end.
        const LONG before = online.Identity();
        IOnlineConsistencyService* consistency =
            CoreParts::Service(context.model, &IDeviceModel::GetOnlineConsistencyService);
        const bool builds = consistency != nullptr && !consistency->IsActive();
        m_told = before == COnlineActions::IdentityNotTested ||
                 (builds && online.Identity() == COnlineActions::IdentityConfirmed);
        online.EnsureIdentity();
        if (!send || online.Identity() != COnlineActions::IdentityConfirmed)
            return;
        if (ICommunication* communication = CoreParts::Service(context.model, &IDeviceModel::GetCommunication))
            communication->HandleCommunicationRequest(
                {.kind = CommunicationRequest::ExecuteCommand, .text = command, .data = command});
    });
    return RequestEnd::Done;
}

void CDeviceCheckRequest::Ended(RequestContext& context, RequestEnd end)
{
    // A refused start was answered FALSE: the control ends its page itself.
    if (!start || end == RequestEnd::Refused || m_told)
        return;
    context.dtm.Controls().Notify(_bstr_t(kOnlineControlProgId), NotifyConsistencyFinished, _bstr_t(u"canceled"));
}
