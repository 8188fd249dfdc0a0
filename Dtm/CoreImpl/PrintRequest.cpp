#include "Dtm/CoreImpl/Request.h"

#include "Contracts/UiKinds.h"
#include "Dtm/CoreImpl/DtmDocumentation.h"
#include "Dtm/CoreImpl/IDeviceIdentity.h"
#include "Dtm/DeviceModel/IDocumentationService.h"
#include "Dtm/DeviceModel/IIdentificationService.h"

RequestEnd CPrintRequest::Run()
{
    // A print that fails leaves the text empty; the worker logs the failure.
    IDocumentationService* documentation = m_context.documentation.Get();
    if (documentation == nullptr)
        return RequestEnd::Done;
    // The online function shows device values only from the expected device.
    const LONG state = m_context.device.Identity();
    IIdentificationService* identification = m_context.identification.Get();
    const bool withOnlineData =
        CDtmDocumentation::ReadFunctionId(m_functionCall) == kFunctionOnlineParameterize &&
        (state == IDeviceIdentity::IdentityConfirmed ||
         (state == IDeviceIdentity::IdentityNotTested && identification != nullptr &&
          identification->IsExpectedDeviceTypeConnected()));
    m_answer->text = documentation->GetDocumentationForFunctionCall(m_functionCall, withOnlineData);
    return RequestEnd::Done;
}
