#include "Dtm/CoreImpl/DtmFunctions.h"

#include "Contracts/FrameworkInterfaces.h"
#include "Contracts/UiKinds.h"
#include "Dtm/Functions/FunctionManagerImpl.h"
#include "Framework/IDTMNotification.h"

namespace
{
// The about control's ProgID (the DTM's own controls': kOfflineControlProgId ...).
constexpr WCHAR kAboutControlProgId[] = u"NexaAboutUI.UICtrl";
// Function availability of the function manager.
constexpr LONG kAvailableWithCommunication = 0;
constexpr LONG kAvailableAlways = 2;
} // namespace

void CDtmFunctions::AddTo(CFunctionManager& functions)
{
    functions.AddStandardFunction(kFunctionOfflineParameterize, ApplicationId_fdtOfflineParameterize,
                                  _bstr_t(kOfflineControlProgId), kAvailableAlways, true);
    functions.AddStandardFunction(kFunctionOnlineParameterize, ApplicationId_fdtOnlineParameterize,
                                  _bstr_t(kOnlineControlProgId), kAvailableWithCommunication, true);
    functions.AddFunction(kFunctionAboutDtm, _bstr_t(u"DTMCOREIMPL_ABOUTDTM_FUNCTION_LABEL"),
                          _bstr_t(kAboutControlProgId), kAvailableAlways, false);
    // Until the frame asks for the list, it is kept as text.
    functions.Compact();
}

void CDtmFunctions::OnStateChanged(DTMState /*oldState*/, DTMState /*newState*/, const _bstr_t& /*reason*/)
{
    m_frame.SignalFunctionChanged();
}
