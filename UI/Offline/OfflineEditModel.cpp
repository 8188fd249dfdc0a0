/*
 * Ties the user's input, the DTM's notifications and the buttons to one edit session on
 * m_parameterAccess. HandleEvent offers an event to m_methodProxy, then to the base class, and
 * reads the current view again; accepted values pass through SetValue, which sets m_modified.
 * OnNotification brings m_transfers and m_modified up to date, then rebuilds views or locks
 * commands. Both paths decide whether Apply is in reach, so a change to m_modified or to the
 * pending transfers must be followed by setting the buttons. Start comes before the other calls,
 * and Stop releases what it set up.
 */
#include "UI/Offline/OfflineEditModel.h"

#include "UI/Shell/Core/DtmInfo.h"
#include "Contracts/ControlNotifications.h"
#include "Contracts/UiKinds.h"
#include "UI/Contracts/Choice.h"
#include "UI/Controls/Base/FdtControlBase.h"
#include "UI/Controls/Base/FdtControlFactory.h"
#include "UI/Contracts/Events/ActionEvent.h"
#include "UI/Contracts/Events/ValueEvent.h"
#include "UI/Contracts/Events/ComboBoxSetEvent.h"
#include "UI/Contracts/Events/CommandEvent.h"
#include "UI/Shell/Areas/IActionArea.h"
#include "UI/Contracts/IApplicationView.h"
#include "UI/Shell/Areas/INavigationArea.h"
#include "UI/Shell/Areas/IStatusArea.h"
#include "UI/Shell/Areas/IToolbarArea.h"
#include "UI/Contracts/IUIController.h"
#include "UI/Contracts/Events/ViewEvent.h"

#include "Common/GlobalUtilities.h"

#include "Platform/WinReg.h"
#include "Platform/WinResource.h"

#include <algorithm>
#include <string>

namespace
{
constexpr OLECHAR TitleKey[] = u"OFFLINEUI_MSGBOX_TITLE";

// The digits and the minus sign are plain ASCII, so widening char by char gives correct UTF-16:
// -12 becomes u"-12".
_bstr_t Decimal(long value)
{
    const std::string text = std::to_string(value);
    return _bstr_t(std::u16string(text.begin(), text.end()).c_str());
}
} // namespace

COfflineEditModel::~COfflineEditModel() = default;

// The order matters: the method proxy and the parameter access are ready before the interface is
// built, and the DTM's state is read last, because the locks it calls for act on buttons that must
// exist by then.
void COfflineEditModel::Start()
{
    m_uiKind = kUiKindOffline;
    m_methodProxy.Initialize(m_controller, m_baseServices.GetInterfacePtr());
    m_methodProxy.SetCallerProgId(m_progId);
    BindParameterAccess();
    m_userInteraction = nullptr;
    if (m_baseServices != nullptr)
        m_userInteraction = IUserInteractionPtr(m_baseServices.GetInterfacePtr());
    if (m_parameterAccess != nullptr)
    {
        m_parameterDescriptionFactory = std::make_unique<CParameterDescriptionFactory>(m_parameterAccess);
        // The factory is shared and gets a pointer to a member of this object, so Stop has to take
        // it back before the object goes.
        CFdtControlFactory::GetInstance().SetCustomControlFactory(&m_customControlFactory);
        if (m_controller != nullptr)
            if (INavigationArea* navigation = m_controller->GetNavigationArea())
                navigation->ShowStateIcons(true);
        BuildUserInterface();
        VARIANT_BOOL done = VARIANT_FALSE;
        m_parameterAccess->_ManageEditSession(m_uiKind, EditActionStart, _bstr_t(u""), &done);
    }
    SetUpToolbar();
    // Opened at any moment, the control shows what the DTM holds: values
    // given back while no control was open are unapplied, and a transfer
    // that waits keeps the commands out of reach.
    if (m_parameterAccess != nullptr && ReadDtmState())
        LockCommandsAgain();
}

// An empty optional means the DTM tells no state, which differs from a told "not modified". In the
// first case m_modified keeps the control's own count and the result is false; in the second it
// becomes false and the result is true.
bool COfflineEditModel::ReadDtmState()
{
    const std::optional<bool> modified = m_transfers.TakeState(ItemText(kOfflineEditStateItem));
    if (!modified)
        return false;
    m_modified = *modified;
    return true;
}

// A running method is cancelled first, while the session is still open. The session then ends
// before m_parameterAccess is released, since the call needs that pointer, and the base class
// stops last.
void COfflineEditModel::Stop()
{
    if (m_methodProxy.GetMethodState() == MethodState_Running)
        m_methodProxy.CancelMethod();
    if (m_parameterAccess != nullptr)
    {
        VARIANT_BOOL done = VARIANT_FALSE;
        m_parameterAccess->_ManageEditSession(m_uiKind, EditActionStop, _bstr_t(u""), &done);
    }
    CFdtControlFactory::GetInstance().ResetCustomControlFactory(&m_customControlFactory);
    m_userInteraction = nullptr;
    m_parameterAccess = nullptr;
    CEditModelBase::Stop();
}

// Runs at start and again after a language change, so it must work on an interface that already
// exists. The action area is filled here, which is why OnDtmInfo removes the old buttons
// beforehand.
void COfflineEditModel::BuildUserInterface()
{
    SetUpActionArea();
    ShowDataSource();
    ShowBranding();
    LoadViewList();
    if (m_controller == nullptr)
        return;
    m_controller->SetSplitterRatio(0.25);
    if (INavigationArea* navigation = m_controller->GetNavigationArea())
        navigation->RefreshStateIcons();
}

void COfflineEditModel::SetUpActionArea()
{
    IActionArea* actionArea = m_controller != nullptr ? m_controller->GetActionArea() : nullptr;
    if (actionArea == nullptr)
        return;
    actionArea->AddButton(OkButtonId, Text(u"BUTTON_LABEL_OK"), 0);
    actionArea->AddButton(CancelButtonId, Text(u"BUTTON_LABEL_CANCEL"), 0);
    actionArea->AddButton(ApplyButtonId, Text(u"BUTTON_LABEL_APPLY"), 0);
    if (m_userLevel == _bstr_t(u"observer"))
    {
        actionArea->EnableButton(ApplyButtonId, false);
        actionArea->EnableButton(OkButtonId, false);
    }
    actionArea->EnableButton(ApplyButtonId, false);
}

void COfflineEditModel::ShowDataSource()
{
    IStatusArea* status = m_controller != nullptr ? m_controller->GetStatusArea() : nullptr;
    if (status != nullptr)
        status->SetDataSource(m_controller->IsRegistered() ? 1 : 2);
}

// Collects the view ids that Apply later walks through to refresh. If no layout can be loaded, the
// list from the previous call stays. An id assigned to two entries is listed twice, which costs
// only a second refresh.
void COfflineEditModel::LoadViewList()
{
    IXMLDOMDocument2Ptr layout = LoadWholeLayout();
    if (layout == nullptr)
        return;
    m_viewList.clear();
    IXMLDOMNodeListPtr ids = layout->selectNodes(_bstr_t(u"//Entry/@assignedApplicationViewId"));
    const LONG count = ids != nullptr ? ids->Getlength() : 0;
    for (LONG index = 0; index < count; ++index)
        if (IXMLDOMNodePtr id = ids->Getitem(index))
            m_viewList.push_back(CGlobalUtilities::ToULong(id->Gettext()));
    if (INavigationArea* navigation = m_controller->GetNavigationArea())
        navigation->ExpandAll();
}

// A view the controller does not have is skipped, so callers may pass ids from m_viewList whose
// views were never opened. On a failed call the view keeps the data it shows.
void COfflineEditModel::RefreshViewData(LONG viewId)
{
    if (m_controller == nullptr || m_parameterAccess == nullptr)
        return;
    IApplicationView* view = m_controller->GetView(viewId);
    if (view == nullptr)
        return;
    BSTR raw = nullptr;
    const HRESULT hr = m_parameterAccess->_GetControlsViewData(m_uiKind, view->GetListOfControls(), &raw);
    // Passing false takes over the returned BSTR without copying, so it is freed on the failure
    // path too.
    const _bstr_t data(raw, false);
    if (SUCCEEDED(hr))
        m_controller->UpdateView(viewId, data);
}

void COfflineEditModel::RefreshCurrentView()
{
    if (m_controller != nullptr)
        RefreshViewData(m_controller->GetCurrentViewId());
}

// Without parameter access, or when the call fails, the result is an empty string, so callers need
// no error check of their own.
_bstr_t COfflineEditModel::ViewLayout(LONG viewId)
{
    if (m_parameterAccess == nullptr)
        return _bstr_t(u"");
    BSTR raw = nullptr;
    const HRESULT hr = m_parameterAccess->_GetViewLayoutDescription(m_progId, m_uiKind, viewId, &raw);
    const _bstr_t layout(raw, false);
    return SUCCEEDED(hr) ? layout : _bstr_t(u"");
}

// Loads the layout of one view and shows it, then fills in its data. Without a usable layout the
// loading is skipped, but the current view's data is still read again.
void COfflineEditModel::ReloadView(LONG viewId)
{
    if (m_controller == nullptr)
        return;
    IXMLDOMDocument2Ptr layout = CGlobalUtilities::LoadXml(ViewLayout(viewId));
    if (layout != nullptr)
    {
        m_controller->LoadLayout(layout->Getxml());
        // For view 12 this asks for //GenericView[@viewId='12']. A layout that does not hold the
        // view must not lead to ShowView, so the navigation tree is expanded instead.
        const _bstr_t query = _bstr_t(u"//GenericView[@viewId='") + Decimal(viewId) + _bstr_t(u"']");
        if (layout->selectSingleNode(query) != nullptr)
            m_controller->ShowView(viewId);
        else if (INavigationArea* navigation = m_controller->GetNavigationArea())
            navigation->ExpandAll();
    }
    RefreshCurrentView();
}

// Lighter than RebuildAllViews: no view is destroyed and the view list stays. Only the current
// view's layout and data are fetched again.
void COfflineEditModel::RebuildCurrentView()
{
    if (m_controller == nullptr)
        return;
    const LONG viewId = m_controller->GetCurrentViewId();
    m_controller->LoadLayout(ViewLayout(viewId));
    m_controller->ShowView(viewId);
    RefreshCurrentView();
}

void COfflineEditModel::EnableActionButton(int id, bool enable)
{
    if (IActionArea* actionArea = m_controller != nullptr ? m_controller->GetActionArea() : nullptr)
        actionArea->EnableButton(id, enable);
}

// Enabling covers Apply as well, even when there is nothing to apply. Callers that pass true
// therefore set Apply on its own right afterwards; the reverse order would undo their choice.
void COfflineEditModel::EnableCommands(bool enable)
{
    if (m_controller == nullptr)
        return;
    if (IActionArea* actionArea = m_controller->GetActionArea())
        actionArea->EnableAllButtons(enable);
    if (IToolbarArea* toolbar = m_controller->GetToolbarArea())
    {
        toolbar->EnableButton(NavigationTreeButtonId, enable);
        toolbar->EnableButton(PrintButtonId, enable);
    }
}

void COfflineEditModel::OnNotification(LONG notificationId, const _bstr_t& text)
{
    try
    {
        // The proxy hears every notification first, also those without a case below and those that
        // arrive without a controller, because it follows the course of methods through them.
        m_methodProxy.OnNotification(notificationId, text);
        if (m_controller == nullptr)
            return;
        switch (notificationId)
        {
        case NotifyDownloadFinished:
        case NotifyUploadFinished:
            OnTransferFinished(notificationId, text);
            break;
        case NotifyDtmInfo:
            OnDtmInfo(text);
            break;
        case NotifyDownloadStarted:
        case NotifyUploadStarted:
            OnTransferStarted(text);
            break;
        case NotifyLayoutChanged:
            RebuildAllViews();
            EnableCommands(!TransfersPending());
            EnableActionButton(ApplyButtonId, false);
            break;
        case NotifyParameterRedisplay:
            RebuildCurrentView();
            break;
        case NotifyOfflineEditStateChanged:
            // Values are back, unapplied: the views show them, Apply follows.
            if (ReadDtmState())
            {
                RefreshCurrentView();
                LockCommandsAgain();
            }
            break;
        default:
            break;
        }
    }
    catch (...)
    {
        // A notification that cannot be handled is dropped.
    }
}

// The start is noted before the DTM is asked, so a DTM that tells no state still leaves the
// transfer counted as pending. The commands are locked in either case.
void COfflineEditModel::OnTransferStarted(const _bstr_t& text)
{
    m_transfers.NoteStarted(text);
    ReadDtmState();
    EnableCommands(false);
}

void COfflineEditModel::OnTransferFinished(LONG notificationId, const _bstr_t& text)
{
    // The words, then the invoke id of the transfer it ends.
    const auto [words, id] = CTransferBook::SplitEnd(text);
    // The DTM tells the frame that a transfer has ended before it tells the
    // controls: a control the frame opens at once can hear the end of a
    // transfer that was over before it opened. Making the views anew then
    // would take away what the user is typing; only the end of a transfer
    // this control knew pending does. The commands follow the DTM's state
    // at every end.
    const bool known = m_transfers.NoteFinished(id);
    // ReadDtmState stands first so that it also runs for an unknown transfer; behind "known" it
    // would be skipped. In the fallback below, a download that ran leaves m_modified as it was.
    if (!ReadDtmState() && known)
    {
        // Without the DTM's word: values a transfer never ran with are back,
        // unapplied; an upload that ran replaced the working copy.
        if (words == kTransferGaveBack)
            m_modified = true;
        else if (notificationId == NotifyUploadFinished && words != kTransferDropped)
            m_modified = false;
    }
    // Another transfer may still be pending after this one ends; the commands then stay locked
    // until the last has ended.
    const bool pending = TransfersPending();
    if (!known)
    {
        // Not this control's to show: only Apply follows what the DTM holds.
        if (m_transfers.HasDtmState() && !pending)
            LockCommandsAgain();
        return;
    }
    // Saved before the views are destroyed, because ReloadView needs the id afterwards.
    m_currentViewId = m_controller->GetCurrentViewId();
    // The commands come back first, also when the views cannot be made.
    EnableCommands(!pending);
    // Must follow EnableCommands, which sets Apply together with the other buttons.
    EnableActionButton(ApplyButtonId, m_modified && !pending);
    if (notificationId == NotifyUploadFinished)
    {
        RebuildAllViews();
        return;
    }
    // After a download the view list is kept and only the current view is made at once; the others
    // are loaded when OnViewRequest asks for them.
    m_controller->DestroyAllViews();
    ReloadView(m_currentViewId);
    if (INavigationArea* navigation = m_controller->GetNavigationArea())
        navigation->RefreshStateIcons();
}

void COfflineEditModel::RebuildAllViews()
{
    m_currentViewId = m_controller->GetCurrentViewId();
    m_controller->DestroyAllViews();
    LoadViewList();
    ReloadView(m_currentViewId);
}

// The checks go from the strongest lock to the weakest: a running method, a pending transfer, an
// error state in the tree, and only then m_modified. For an observer the last step is left out, so
// unapplied values never bring Apply into reach here.
void COfflineEditModel::LockCommandsAgain()
{
    // A method (or edit action) that owns the interface keeps it locked; its
    // end gives the commands back.
    m_methodProxy.ReapplyInterfaceLock();
    if (m_methodProxy.GetMethodState() == MethodState_Running)
        return;
    if (TransfersPending())
    {
        EnableCommands(false);
        return;
    }
    INavigationArea* navigation = m_controller != nullptr ? m_controller->GetNavigationArea() : nullptr;
    if (navigation != nullptr && navigation->GetOverallState() == CFdtControlBase::StateError)
    {
        EnableActionButton(ApplyButtonId, false);
        EnableActionButton(OkButtonId, false);
    }
    else if (m_userLevel != _bstr_t(u"observer"))
        EnableActionButton(ApplyButtonId, m_modified);
}

// Of the DTM's information only a language change matters here; a text that yields no info, or any
// value other than "1", is ignored.
void COfflineEditModel::OnDtmInfo(const _bstr_t& text)
{
    const std::shared_ptr<const CDtmInfo> info = CDtmInfo::Of(text);
    if (info == nullptr)
        return;
    if (info->OfRoot(u"languageChanged", _bstr_t(u"0")) != _bstr_t(u"1"))
        return;
    if (IActionArea* actionArea = m_controller->GetActionArea())
    {
        // The buttons carry texts of the old language, and BuildUserInterface adds the same three
        // ids again, so the old ones have to go first.
        actionArea->RemoveButton(OkButtonId);
        actionArea->RemoveButton(CancelButtonId);
        actionArea->RemoveButton(ApplyButtonId);
    }
    // Building anew sets the buttons to their starting state, so the locks and Apply must be
    // restored right after it.
    BuildUserInterface();
    LockCommandsAgain();
}

// An event the method proxy takes goes no further. After a handled event the current view is read
// from the DTM again, so it shows what the DTM holds and not just what was typed. A failed refresh
// does not change the result.
bool COfflineEditModel::HandleEvent(CUIEventBase* event)
{
    if (event == nullptr)
        return false;
    if (m_methodProxy.HandlePageEvent(event))
        return true;
    const bool handled = CEditModelBase::HandleEvent(event);
    // A view request is left out because it only loads a layout; the view it asks for need not be
    // the current one yet.
    if (handled && event->GetType() != UIEventViewRequest)
    {
        try
        {
            RefreshCurrentView();
        }
        catch (...)
        {
            // The view keeps the data it shows.
        }
    }
    return handled;
}

void COfflineEditModel::ShowMessage(const OLECHAR* key)
{
    if (m_userInteraction != nullptr)
        m_userInteraction->_ShowMessage(IUserInteraction::MessageInformation, Text(TitleKey), Text(key));
}

// True means that nothing unapplied is left, which includes the case of no changes at all; OK
// relies on this to close an unmodified control. On false m_modified stays set, so a later OK or
// Apply tries again.
bool COfflineEditModel::Apply()
{
    // What the DTM holds unapplied now (given back meanwhile, or taken).
    ReadDtmState();
    if (m_modified)
    {
        VARIANT_BOOL applied = VARIANT_FALSE;
        // A missing interface is turned into a failed result, so it takes the same path as a
        // refusal by the DTM.
        const HRESULT hr = m_parameterAccess != nullptr
                               ? m_parameterAccess->_ManageEditSession(m_uiKind, EditActionApply, _bstr_t(u""), &applied)
                               : E_NOINTERFACE;
        // Success needs both answers: a call that returns S_OK but leaves applied at VARIANT_FALSE
        // counts as refused.
        if (FAILED(hr) || applied != VARIANT_TRUE)
        {
            // The changes stay in the working copy: the user may try again or cancel.
            ShowMessage(u"OFFLINEUI_APPLY_REFUSED");
            return false;
        }
        // Applying can affect more than the current view, so all listed views are read again;
        // those not created are passed over.
        for (unsigned long viewId : m_viewList)
            RefreshViewData(static_cast<LONG>(viewId));
    }
    m_modified = false;
    return true;
}

bool COfflineEditModel::OnAction(CActionEvent& event)
{
    switch (event.GetActionId())
    {
    case OkButtonId:
        // A running method blocks applying and closing. Otherwise the close is requested only
        // after Apply has returned true, so refused changes keep the control open.
        if (m_methodProxy.GetMethodState() == MethodState_Running)
            ShowMessage(u"OFFLINEUI_CANNOT_APPLY_CLOSE_UI");
        else if (Apply() && m_baseServices != nullptr)
            m_baseServices->_CloseRequest(m_invokeId);
        break;
    case CancelButtonId:
    {
        // Starts as No, so if the question brings no answer the changes are kept and the control
        // stays open.
        LONG answer = IUserInteraction::AnswerNo;
        ReadDtmState();
        if (m_modified && m_userInteraction != nullptr)
            m_userInteraction->_AskUser(IUserInteraction::MessageQuestion, Text(TitleKey),
                                        Text(u"OFFLINEUI_ASK_USER_CLOSE_UI"), IUserInteraction::ButtonsYesNo,
                                        IUserInteraction::AnswerYes, &answer);
        // Without changes no question was asked and the answer is still No, hence the second
        // condition.
        if (answer == IUserInteraction::AnswerYes || !m_modified)
        {
            if (m_methodProxy.GetMethodState() == MethodState_Running)
                ShowMessage(u"OFFLINEUI_CANNOT_CLOSE_UI");
            else
            {
                VARIANT_BOOL discarded = VARIANT_FALSE;
                const HRESULT hr =
                    m_parameterAccess != nullptr
                        ? m_parameterAccess->_ManageEditSession(m_uiKind, EditActionDiscard, _bstr_t(u""), &discarded)
                        : E_NOINTERFACE;
                // The result of the discard counts only when there are changes; an unmodified
                // control closes even if the DTM refuses.
                if (m_modified && (FAILED(hr) || discarded != VARIANT_TRUE))
                {
                    // The changes are still in the working copy: closing now
                    // would leave them there for the next apply or download.
                    ShowMessage(u"OFFLINEUI_DISCARD_REFUSED");
                    break;
                }
                if (m_baseServices != nullptr)
                    m_baseServices->_CloseRequest(m_invokeId);
                m_modified = false;
            }
        }
        break;
    }
    case ApplyButtonId:
        if (m_methodProxy.GetMethodState() == MethodState_Running)
            ShowMessage(u"OFFLINEUI_CANNOT_APPLY_DATA");
        else if (Apply())
            EnableActionButton(ApplyButtonId, false);
        break;
    case NavigationTreeButtonId:
        if (m_controller != nullptr)
            m_controller->SetNavigationHidden(event.GetCheckState() != 0);
        break;
    case PrintButtonId:
        OnPrintRequest();
        event.SetCheckState(2);
        break;
    default:
        break;
    }
    return true;
}

bool COfflineEditModel::OnCommand(CCommandEvent& event)
{
    m_methodProxy.StartMethod(event.GetTag());
    return true;
}

// Activating view 3 and then view 7 leaves 3 as the previous and 7 as the current view.
bool COfflineEditModel::OnViewActivated(CViewActivatedEvent& event)
{
    m_previousViewId = m_currentViewId;
    m_currentViewId = event.GetViewId();
    NoteViewActivated(m_currentViewId);
    return true;
}

// The layout is fetched only while the controller has no such view, so going back to an open view
// does not load it again.
bool COfflineEditModel::OnViewRequest(CViewRequestEvent& event)
{
    if (m_controller != nullptr && m_controller->GetView(event.GetViewId()) == nullptr)
        m_controller->LoadLayout(ViewLayout(event.GetViewId()));
    return true;
}

// There are three outcomes. An empty error text means the value was accepted and marks the session
// modified; a filled one goes back into the event; a failed call is thrown and caught below,
// leaving m_modified and Apply untouched.
void COfflineEditModel::SetValue(CUIEventBase& event, const _bstr_t& tag, const _bstr_t& value)
{
    try
    {
        if (m_parameterAccess == nullptr)
            return;
        const LONG parameter = static_cast<LONG>(CGlobalUtilities::ToULong(tag));
        BSTR raw = nullptr;
        const HRESULT hr = m_parameterAccess->_SetParameterValue(m_uiKind, parameter, value, &raw);
        // Takes ownership of the error text before hr is checked, so it is also freed when the
        // next step throws.
        const _bstr_t error(raw, false);
        if (FAILED(hr))
            _com_issue_error(hr);
        if (error.length() == 0)
        {
            m_modified = true;
            // While a transfer is pending Apply stays locked; OnTransferFinished enables it later
            // from m_modified.
            if (!TransfersPending())
                EnableActionButton(ApplyButtonId, true);
        }
        else
            event.SetError(error);
    }
    catch (...)
    {
        // The value is not taken; the event still answers true.
    }
}

// A mask with only the top bit set is sent as 2147483648, not as a negative number.
bool COfflineEditModel::OnBitEnumSet(CBitEnumSetEvent& event)
{
    if (event.IsValid())
    {
        // The mask as a 32-bit unsigned decimal, whatever the width of long.
        SetValue(event, event.GetTag(), CGlobalUtilities::ULongToString(static_cast<ULONG>(event.GetValue())));
    }
    return true;
}

// Sends the tag of the chosen entry as the value, while the event's own tag names the parameter.
bool COfflineEditModel::OnComboBoxSet(CComboBoxSetEvent& event)
{
    const CChoice choice = event.GetChoice();
    if (!choice.IsInvalid())
        SetValue(event, event.GetTag(), choice.GetTag());
    return true;
}

// Text marked invalid never reaches the DTM, yet the event counts as handled.
bool COfflineEditModel::OnTextDataSet(CTextDataSetEvent& event)
{
    if (event.IsValid())
        SetValue(event, event.GetTag(), event.GetText());
    return true;
}

bool COfflineEditModel::OnGenericSet(CGenericSetEvent& event)
{
    if (event.IsValid())
        SetValue(event, event.GetTag(), event.GetValue());
    return true;
}

// Only the step down to observer acts at once. For another level Apply is left alone until the
// next state change or LockCommandsAgain sets it.
void COfflineEditModel::SetUserLevel(const _bstr_t& userLevel)
{
    CEditModelBase::SetUserLevel(userLevel);
    if (userLevel == _bstr_t(u"observer") && m_controller != nullptr)
        EnableActionButton(ApplyButtonId, false);
}

// During a transfer the buttons must stay locked whatever the tree shows, so the method leaves
// early. Otherwise an error state takes OK and Apply away, and its end returns Apply only if there
// are changes.
void COfflineEditModel::OnViewStateChanged(LONG viewId)
{
    CEditModelBase::OnViewStateChanged(viewId);
    if (TransfersPending())
        return;
    INavigationArea* navigation = m_controller != nullptr ? m_controller->GetNavigationArea() : nullptr;
    const int overall = navigation != nullptr ? navigation->GetOverallState() : 0;
    if (overall == CFdtControlBase::StateError)
    {
        EnableActionButton(ApplyButtonId, false);
        EnableActionButton(OkButtonId, false);
    }
    else
    {
        EnableActionButton(ApplyButtonId, m_modified);
        EnableActionButton(OkButtonId, true);
    }
}

// Only a running method holds the control open; unapplied changes do not, since asking about them
// belongs to Cancel.
bool COfflineEditModel::CanClose()
{
    if (m_methodProxy.GetMethodState() != MethodState_Running)
        return true;
    ShowMessage(u"OFFLINEUI_CANNOT_CLOSE_UI");
    return false;
}
