/*
 * Turns the notifications of a check into a temporary layout with a status text and a progress
 * bar, and puts the normal layout back at the end. OnNotification is the way in and m_state guides
 * it: the first message of a run swaps the layout, later ones change only the text and the
 * position. Both kinds of result end in Finish. Initialize has to run first, because without a
 * controller no layout is touched and no view is found to write to.
 */
#include "UI/Shell/Online/ConsistencyUploaderProxy.h"

#include "Common/Conversions.h"
#include "Contracts/ControlNotifications.h"
#include "Contracts/UiKinds.h"
#include "UI/Shell/Areas/INavigationArea.h"
#include "UI/Contracts/ITextResource.h"
#include "UI/Contracts/IUIController.h"
#include "UI/Shell/Online/ConsistencyView.h"

#include "Contracts/EditSessionActions.h"

namespace
{
constexpr char16_t kConsistencyLayout[] =
    u"<UILayoutDescription><NavigationArea/><ApplicationArea enableIconTooltip='1' /></UILayoutDescription>";

void RaiseOnFailure(HRESULT hr)
{
    if (FAILED(hr))
        _com_issue_error(hr);
}
} // namespace

void CConsistencyUploaderProxy::Initialize(IUIController* controller, IUnknown* dtm, ITextResource* textResource,
                                           const _bstr_t& progId)
{
    m_controller = controller;
    // Cleared first so that a null `dtm` does not leave the interface of an earlier DTM in place.
    m_userInteraction = nullptr;
    if (dtm != nullptr)
        dtm->QueryInterface(uuidof<IUserInteraction>(), reinterpret_cast<void**>(&m_userInteraction));
    m_textResource = textResource;
    m_progId = progId;
}

// The edit model offers each notification here first and handles it no further when the answer is
// true.
bool CConsistencyUploaderProxy::OnNotification(LONG id, const _bstr_t& text)
{
    switch (id)
    {
    case NotifyConsistencyLoading:
        // The edit model raises this one itself before it asks the DTM to start. A repeat during a
        // run is consumed without setting the text back.
        if (m_state == 0)
        {
            m_state = 1;
            ShowConsistencyLayout();
            ShowKey(u"ONLINE_CONSISTENCY_LOADING");
        }
        return true;
    case NotifyConsistencyStarted:
        // The layout is loaded only when leaving state 0, since loading it again would rebuild the
        // view in the middle of a run; the text and the zero position are set every time.
        if (m_state == 0)
        {
            ShowConsistencyLayout();
            m_state = 1;
        }
        ShowKey(u"ONLINE_CONSISTENCY_START");
        SetProgress(0);
        return true;
    case NotifyConsistencyProgress:
    {
        m_state = 2;
        // The text is a decimal number, so "42" moves the bar to 42. It is converted before the
        // status text changes, so a bad number raises with the old text still shown.
        const UINT percent = CConversions::to_uint(static_cast<const WCHAR*>(text), 10);
        ShowKey(u"ONLINE_CONSISTENCY_INPROGRESS");
        SetProgress(static_cast<int>(percent));
        return true;
    }
    case NotifyConsistencyFinished:
        OnCheckFinished(text);
        return true;
    case NotifyIdentityCheckStarted:
        if (m_state == 0)
        {
            ShowConsistencyLayout();
            m_state = 1;
        }
        m_state = 2;
        ShowKey(u"ONLINE_CHECKING_IDENTITY_START");
        SetProgress(0);
        return true;
    case NotifyIdentityCheckResult:
        ShowKey(u"ONLINE_CHECKING_IDENTITY_END");
        SetProgress(100);
        Finish();
        return true;
    case NotifyParameterRedisplay:
        // Swallowed during a run, as the edit model would otherwise rebuild the view in view of
        // its id while the consistency layout is up.
        return m_state != 0;
    default:
        return false;
    }
}

void CConsistencyUploaderProxy::OnCheckFinished(const _bstr_t& result)
{
    m_state = 1;
    // Another word, such as the "canceled" the edit model sends, matches neither branch: the
    // normal layout returns without a status text or a message.
    if (result == _bstr_t(u"success"))
    {
        ShowKey(u"ONLINE_CONSISTENCY_SUCCESS");
    }
    else if (result == _bstr_t(u"error"))
    {
        ShowKey(u"ONLINE_CONSISTENCY_FAILURE");
        ReportError();
    }
    Finish();
}

void CConsistencyUploaderProxy::ShowConsistencyLayout()
{
    if (m_controller == nullptr)
        return;
    m_controller->SetNavigationHidden(true);
    m_controller->HideToolbar(true);
    m_controller->LoadLayout(kConsistencyLayout);
    m_controller->ShowView(ConsistencyViewId);
    // Looked up anew for each run. A null result, when no such view is registered, turns ShowKey
    // and SetProgress into no-ops.
    m_view = dynamic_cast<CConsistencyView*>(m_controller->GetView(ConsistencyViewId));
}

void CConsistencyUploaderProxy::RestoreLayout()
{
    if (m_controller == nullptr)
        return;
    IParameterAccessPtr parameterAccess;
    if (m_userInteraction != nullptr)
        m_userInteraction->QueryInterface(uuidof<IParameterAccess>(), reinterpret_cast<void**>(&parameterAccess));
    if (parameterAccess == nullptr)
        _com_issue_error(E_NOINTERFACE);
    BSTR layout = nullptr;
    const HRESULT hr = parameterAccess->_GetLayoutDescription(m_progId, kUiKindOnline, &layout);
    // Takes over the BSTR before the result is checked, so it is freed also when the next line
    // raises.
    const _bstr_t layoutText(layout, false);
    RaiseOnFailure(hr);
    INavigationArea* navigation = m_controller->GetNavigationArea();
    // The entry selected before the check (the consistency layout leaves the
    // tree's items alone) is not carried into the normal layout: the layout
    // would show its view and keep it selected while the first view is shown,
    // and a click on it would then change nothing.
    if (navigation != nullptr)
        navigation->ClearSelection();
    m_controller->LoadLayout(layoutText);
    // The entries come with the layout, so they can be expanded only after it is loaded.
    if (navigation != nullptr)
        navigation->ExpandAll();
    m_controller->SetNavigationHidden(false);
    m_controller->HideToolbar(false);
    // A layout without any navigation entry has no first view to show: the
    // view area stays empty rather than reading an entry that is not there.
    // The tree selects the entry of the view shown; selecting it shows the
    // view, which is shown here only when the selection did not.
    if (NavigationEntry* entry = navigation != nullptr ? navigation->SelectFirstEntry() : nullptr)
    {
        if (m_controller->GetCurrentViewId() != static_cast<LONG>(entry->viewId))
            m_controller->ShowView(static_cast<LONG>(entry->viewId));
    }
    // The pointer is valid only while the consistency layout is shown; the next run fetches it
    // again.
    m_view = nullptr;
}

void CConsistencyUploaderProxy::Finish()
{
    // The state stays non-zero while the layout loads, so a redisplay notification arriving in
    // between is still consumed.
    RestoreLayout();
    m_state = 0;
}

void CConsistencyUploaderProxy::ShowKey(const char16_t* key)
{
    if (m_view != nullptr && m_textResource != nullptr)
        m_view->SetText(m_textResource->GetText(_bstr_t(key)));
}

void CConsistencyUploaderProxy::SetProgress(int position)
{
    if (m_view != nullptr)
        m_view->SetProgress(position);
}

// Shows the message to the user and then hands the same text to the edit session as an audit
// entry. Without texts or user interaction neither happens.
void CConsistencyUploaderProxy::ReportError()
{
    if (m_textResource == nullptr || m_userInteraction == nullptr)
        return;
    const _bstr_t title = m_textResource->GetText(_bstr_t(u"ONLINEUI_MSGBOX_TITLE"));
    const _bstr_t message = m_textResource->GetText(_bstr_t(u"ERROR_CREATING_ONLINE_CONSISTENCY"));
    RaiseOnFailure(m_userInteraction->_ShowMessage(0, title, message));
    IParameterAccessPtr parameterAccess;
    RaiseOnFailure(
        m_userInteraction->QueryInterface(uuidof<IParameterAccess>(), reinterpret_cast<void**>(&parameterAccess)));
    VARIANT_BOOL done = VARIANT_FALSE;
    RaiseOnFailure(parameterAccess->_ManageEditSession(kUiKindOnline, EditActionAuditEntry, message, &done));
}
