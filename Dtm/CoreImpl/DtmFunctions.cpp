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
    // Every object's list holds these texts: one of each for the process
    // (copies of a _bstr_t share its text).
    static const _bstr_t offlineControl(kOfflineControlProgId);
    static const _bstr_t onlineControl(kOnlineControlProgId);
    static const _bstr_t aboutLabel(u"DTMCOREIMPL_ABOUTDTM_FUNCTION_LABEL");
    static const _bstr_t aboutControl(kAboutControlProgId);
    functions.AddStandardFunction(kFunctionOfflineParameterize, ApplicationId_fdtOfflineParameterize, offlineControl,
                                  kAvailableAlways, true);
    functions.AddStandardFunction(kFunctionOnlineParameterize, ApplicationId_fdtOnlineParameterize, onlineControl,
                                  kAvailableWithCommunication, true);
    functions.AddFunction(kFunctionAboutDtm, aboutLabel, aboutControl, kAvailableAlways, false);
    // Until the frame asks for the list, it is kept as text.
    functions.Compact();
}

void CDtmFunctions::OnStateChanged(DTMState /*oldState*/, DTMState /*newState*/, const _bstr_t& /*reason*/)
{
    m_frame.SignalFunctionChanged();
}
