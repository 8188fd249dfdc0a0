// The online edit model's identity and consistency check at start: the
// consistency view is registered with the controller, and the DTM is asked
// to start the check when its items ask for one.
//
// Rules: the items "IsIdentityCheckNeeded" and "IsConsistencyUploadNeeded"
// count as true when empty. With neither needed the normal layout is
// restored (when there is parameter access) and nothing is asked. Otherwise
// the navigation and the toolbar are hidden, the consistency layout is shown
// (notification 150 to the proxy) and the DTM is asked to start the edit
// session's check; without parameter access, or when the DTM refuses, the
// check is abandoned as a cancelled run (notification 140 "canceled"), which
// restores the normal layout. The proxy follows the check's notifications
// afterwards; the check itself keeps no state.
//
// Lives on: the control's window thread, as a member of the edit model.
// Reaches: the consistency proxy, the controller and the DTM's parameter
// access given to each call.
#pragma once

#include "Platform/ComDef.h"
#include "Contracts/FrameworkInterfaces.h"

class CConsistencyUploaderProxy;
class IUIController;

class CConsistencyCheck
{
public:
    explicit CConsistencyCheck(CConsistencyUploaderProxy& proxy) : m_proxy(proxy) {}

    // Registers a new consistency view with the controller (which owns it); null does nothing.
    static void CreateView(IUIController* controller);
    // The two items as the DTM gives them (empty when it has none).
    void Start(IUIController* controller, IParameterAccess* parameterAccess, LONG uiKind,
               const _bstr_t& identityNeeded, const _bstr_t& consistencyNeeded);

private:
    // Ends the consistency layout when the DTM will not run the check.
    void Abandon(const char* reason);

    CConsistencyUploaderProxy& m_proxy;
};
