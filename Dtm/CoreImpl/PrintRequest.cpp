#include "Dtm/CoreImpl/Request.h"

#include "Contracts/UiKinds.h"
#include "Dtm/CoreImpl/DtmDocumentation.h"
#include "Dtm/CoreImpl/DtmServices.h"
#include "Dtm/CoreImpl/OnlineActions.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IDocumentationService.h"
#include "Dtm/DeviceModel/IIdentificationService.h"

RequestEnd CPrintRequest::Run(RequestContext& context)
{
    // A print that fails leaves the text empty; the worker logs the failure.
    IDocumentationService* documentation = CoreParts::Service(context.model, &IDeviceModel::GetDocumentationService);
    if (documentation == nullptr)
        return RequestEnd::Done;
    // The online function shows device values only from the expected device.
    const LONG state = context.online.Identity();
    IIdentificationService* identification = context.model->GetIdentificationService();
    const bool withOnlineData =
        CDtmDocumentation::ReadFunctionId(m_functionCall) == kFunctionOnlineParameterize &&
        (state == COnlineActions::IdentityConfirmed ||
         (state == COnlineActions::IdentityNotTested && identification != nullptr &&
          identification->IsExpectedDeviceTypeConnected()));
    m_answer->text = documentation->GetDocumentationForFunctionCall(m_functionCall, withOnlineData);
    return RequestEnd::Done;
}
