/*
 * Creates the view of the consistency check and starts the check as an edit session, or restores
 * the normal layout when no check is needed. Start tells the proxy that loading has begun before
 * it asks the DTM. If parameter access is missing or the DTM declines, Abandon sends the proxy the
 * closing notification itself.
 */
#include "UI/Shell/Online/ConsistencyCheck.h"

#include "Common/Conversions.h"
#include "Contracts/ControlNotifications.h"
#include "Contracts/EditSessionActions.h"
#include "UI/Contracts/IApplicationView.h"
#include "UI/Contracts/IUIController.h"
#include "UI/Shell/Online/ConsistencyUploaderProxy.h"
#include "UI/Shell/Online/ConsistencyView.h"

#include "Platform/WinInspect.h"

#include <memory>
#include <string>

namespace
{
void Log(const std::string& entry)
{
    Kr70WindowLog("COnlineEditModel: " + entry);
}

bool IsNeeded(const _bstr_t& item)
{
    // An empty text counts as needed, so a missing answer leads to the check and not past it.
    return item.length() == 0 || CConversions::to_bool(item);
}
} // namespace

void CConsistencyCheck::CreateView(IUIController* controller)
{
    if (controller == nullptr)
        return;
    // Owned here until AddView accepts it; if the window is not created or the id is refused, the
    // view is deleted on return.
    auto view = std::make_unique<CConsistencyView>();
    if (view->Create(controller->GetMainWindow()) == nullptr)
    {
        Log("the consistency view could not be created");
        return;
    }
    view->SetViewId(ConsistencyViewId);
    view->SetController(controller);
    // The controller owns the view once it has taken it.
    if (controller->AddView(ConsistencyViewId, view.get()))
        view.release();
}

void CConsistencyCheck::Start(IUIController* controller, IParameterAccess* parameterAccess, LONG uiKind,
                              const _bstr_t& identityNeeded, const _bstr_t& consistencyNeeded)
{
    // One needed item is enough: the check is skipped only when both texts are non-empty and read
    // as false.
    if (!IsNeeded(identityNeeded) && !IsNeeded(consistencyNeeded))
    {
        // Without parameter access there is no layout to show.
        if (parameterAccess != nullptr)
            m_proxy.RestoreLayout();
        return;
    }
    if (controller != nullptr)
    {
        controller->SetNavigationHidden(true);
        controller->HideToolbar(true);
    }
    // Sent before the session is started, so the proxy has seen the start before any notification
    // the call may bring.
    m_proxy.OnNotification(NotifyConsistencyLoading, _bstr_t(u""));
    if (parameterAccess == nullptr)
    {
        Abandon("the DTM offers no parameter access");
        return;
    }
    VARIANT_BOOL started = VARIANT_FALSE;
    const HRESULT hr = parameterAccess->_ManageEditSession(uiKind, EditActionStart, _bstr_t(u""), &started);
    // The call can succeed and still decline, so the flag is tested besides the HRESULT; it begins
    // as VARIANT_FALSE.
    if (FAILED(hr) || started != VARIANT_TRUE)
        Abandon("the DTM refused to start the check");
}

void CConsistencyCheck::Abandon(const char* reason)
{
    Log(std::string(reason) + "; the normal layout is shown");
    // No notification of the check will come: end it as a cancelled run,
    // which restores the normal layout and leaves the proxy idle.
    try
    {
        m_proxy.OnNotification(NotifyConsistencyFinished, _bstr_t(u"canceled"));
    }
    catch (const _com_error& error)
    {
        // A COM error ends here in the log, so Start still returns normally.
        Log("the normal layout could not be loaded (" + std::to_string(error.Error()) + ")");
    }
}
