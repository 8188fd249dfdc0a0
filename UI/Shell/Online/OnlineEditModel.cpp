/*
 * Runs the online parameter view from start-up to stop: events from the controls become writes,
 * device methods or view changes, and DTM notifications become state changes, redraws or reloads.
 * LoadViewData first shows the values the DTM holds, then asks for device reads; a changed value
 * is announced later through UpdateUI and refreshes its own controls. The event handlers share
 * m_reloadSuppressed with HandleEvent, which reloads the whole view after an event unless the flag
 * is set. Start binds the parameter access before the parts that need it, and Stop ends running
 * work before that access is dropped.
 */
#include "UI/Shell/Online/OnlineEditModel.h"

#include "UI/Shell/Core/DtmInfo.h"
#include "Common/Conversions.h"
#include "Common/GlobalUtilities.h"
#include "Common/StringUtilities.h"
#include "Contracts/ControlNotifications.h"
#include "Contracts/UiKinds.h"
#include "UI/Contracts/Choice.h"
#include "UI/Controls/Base/FdtControlFactory.h"
#include "UI/Contracts/Events/ActionEvent.h"
#include "UI/Contracts/Events/ValueEvent.h"
#include "UI/Contracts/Events/ComboBoxSetEvent.h"
#include "UI/Contracts/Events/CommandEvent.h"
#include "UI/Contracts/IApplicationView.h"
#include "UI/Shell/Areas/INavigationArea.h"
#include "UI/Shell/Areas/IStatusArea.h"
#include "UI/Contracts/IUIController.h"
#include "UI/Shell/Online/ConsistencyCheck.h"
#include "UI/Shell/Online/OnlineReads.h"
#include "UI/Shell/Online/TimerView.h"
#include "UI/Contracts/Events/ViewEvent.h"


#include "Contracts/EditSessionActions.h"
#include "Platform/WinInspect.h"
#include "Platform/WinReg.h"
#include "Platform/WinResource.h"

#include <string>

namespace
{
// The status bar's data source "device".
constexpr int DataSourceDevice = 3;

// The check state OnAction puts on the print event. It is set right after the request is posted,
// so it does not mean that the pages have been printed.
constexpr int PrintDone = 2;

void Log(const std::string& entry)
{
    Kr70WindowLog("COnlineEditModel: " + entry);
}

} // namespace

COnlineEditModel::COnlineEditModel()
    : CEditModelCommon(kUiKindOnline, kFunctionOnlineParameterize), m_consistencyCheck(m_consistencyProxy),
      m_cyclicRefresh(m_reads)
{
}

COnlineEditModel::~COnlineEditModel() = default;

// ---- Start-up -------------------------------------------------------------------------------

void COnlineEditModel::Start()
{
    // Set first because the reads, the trend views and the consistency check below are all given
    // this kind.
    m_uiKind = kUiKindOnline;
    // GetInterfacePtr adds no reference; m_baseServices keeps its own while the proxies are
    // initialized.
    IUnknown* dtm = m_baseServices.GetInterfacePtr();
    m_methodProxy.Initialize(m_controller, dtm);
    m_methodProxy.SetCallerProgId(m_progId);
    m_consistencyProxy.Initialize(m_controller, dtm, m_textResource, m_progId);
    m_close.Bind(m_controller, m_baseServices, m_invokeId, m_textResource);

    // Must come before m_reads.Bind and the description factory, which both use m_parameterAccess.
    // The pointer may still be null afterwards, so its users here test it.
    BindParameterAccess();
    m_reads.Bind(m_parameterAccess, m_uiKind);
    if (m_parameterAccess != nullptr)
    {
        m_descriptionFactory = std::make_unique<CParameterDescriptionFactory>(m_parameterAccess);
        CFdtControlFactory::GetInstance().SetCustomControlFactory(&m_customControlFactory);
    }
    // Gets a null factory when there is no parameter access.
    m_trendViews.Bind(m_controller, m_descriptionFactory.get(), m_uiKind);
    if (m_controller != nullptr)
        m_controller->SetSplitterRatio(0.25);

    CConsistencyCheck::CreateView(m_controller);
    m_cyclicRefresh.SetIntervalText(ItemText(u"CyclicTimeInterval"));

    auto timer = std::make_unique<CTimerView>(this);
    if (m_controller != nullptr)
    {
        // The timer is created on the controller's main window. Without a controller the object is
        // still handed over below, but not created.
        timer->Create(m_controller->GetMainWindow());
        timer->SetController(m_controller);
    }
    // Ownership moves to the cyclic refresh. The timer was built with this model, so its ticks
    // arrive at OnCyclicTimer, which passes them on to the same refresh.
    m_cyclicRefresh.SetTimer(std::move(timer));

    BuildUserInterface();
    // The DTM is asked for the identity item first, then the consistency item.
    const _bstr_t identityNeeded = ItemText(u"IsIdentityCheckNeeded");
    const _bstr_t consistencyNeeded = ItemText(u"IsConsistencyUploadNeeded");
    // Comes last, when the access is bound, the consistency view exists and the layout is loaded.
    m_consistencyCheck.Start(m_controller, m_parameterAccess, m_uiKind, identityNeeded, consistencyNeeded);
}

// Runs at start and again when the layout or the language changes, so its steps must bear
// repetition. The DTM state is read before the layout is loaded, so that IsEditingAllowed already
// answers for the current state when the new controls come up.
void COnlineEditModel::BuildUserInterface()
{
    SetUpActionArea();
    ShowBranding();
    SetUpToolbar();
    ReadDtmState();
    LoadWholeLayout();
    // The rebuilt action area, tree and toolbar come up usable; a method or
    // edit action that owns the interface keeps it locked.
    m_methodProxy.ReapplyInterfaceLock();
}

void COnlineEditModel::SetUpActionArea()
{
    if (m_controller == nullptr)
        return;
    m_close.AddButton();
    if (IStatusArea* statusArea = m_controller->GetStatusArea())
    {
        statusArea->SetDataSource(DataSourceDevice);
        statusArea->SetDirectMode(true);
    }
}

// Takes the state from the first state attribute found anywhere in the DTM's XML answer. If
// parsing raises a COM error, or there is no such attribute, the state stays empty and the model
// counts as not online.
void COnlineEditModel::ReadDtmState()
{
    if (m_baseServices == nullptr)
        return;
    BSTR info = nullptr;
    m_baseServices->_GetDTMInfo(&info);
    // The false argument makes the _bstr_t take over the BSTR instead of copying it, so the string
    // is freed on every way out, exceptions included.
    const _bstr_t text(info, false);
    _bstr_t state(u"");
    try
    {
        state = CGlobalUtilities::GetValue(CGlobalUtilities::LoadXml(text), _bstr_t(u"//@state"), _bstr_t(u""));
    }
    catch (const _com_error&)
    {
    }
    SetDtmState(state);
}

void COnlineEditModel::SetDtmState(const _bstr_t& state)
{
    // An exact, case-sensitive match: "Online" gives true, while "online", an empty text or
    // another state gives false.
    m_isOnline = state == _bstr_t(u"Online");
}

// ---- View data and reads --------------------------------------------------------------------

void COnlineEditModel::LoadViewData(bool withReads)
{
    // Stop clears m_parameterAccess, so a reload that arrives after it ends here.
    if (m_controller == nullptr || m_parameterAccess == nullptr)
        return;
    const LONG viewId = m_controller->GetCurrentViewId();
    // A method page brings its values with it; the tags of its controls (its
    // static text, its buttons) name nothing the DTM's view data knows.
    if (viewId == MethodPageViewId)
        return;
    IApplicationView* view = m_controller->GetView(viewId);
    if (view == nullptr)
        return;
    // The same list serves twice: it selects the data to fetch here and names the controls for the
    // pre-edit action below.
    const _bstr_t list = view->GetListOfControls();
    BSTR data = nullptr;
    const HRESULT hr = m_parameterAccess->_GetControlsViewData(m_uiKind, list, &data);
    // Taken over before the result is tested, so that the string is freed even when the failure is
    // raised as an exception.
    const _bstr_t viewData(data, false);
    if (FAILED(hr))
        _com_issue_error(hr);
    // Parsed once per text: the ids to refresh and to read are taken before
    // the view's controls see the data, and the controls are given the parsed
    // document. A kept document was marked when it was parsed, and its ids
    // were kept with it.
    EAnswerSource source = EAnswerSource::Parsed;
    IXMLDOMDocument2Ptr document = m_viewDocuments.Parse(viewId, viewData, source);
    // The first load of a view creates an empty entry, which the parse branch fills. When the
    // document was kept, the entry still holds the ids taken before ApplyControlData changed it.
    ViewIds& ids = m_viewIds[viewId];
    if (source == EAnswerSource::Parsed)
    {
        ids.refresh = COnlineReads::RefreshIdsOf(document);
        ids.read = COnlineReads::ReadIdsOf(document);
    }
    // A copy, because Follow below consumes its list by move while the kept ids must survive for
    // the next load of the same text.
    std::vector<ULONG> refreshIds = ids.refresh;
    std::vector<ULONG> readIds;
    if (withReads)
        readIds = ids.read;
    if (document != nullptr)
    {
        if (source == EAnswerSource::Parsed)
            COnlineReads::ApplyControlData(document);
        m_controller->UpdateViewFromDocument(viewId, document);
    }
    else
    {
        // Text that gave no document goes to the controller as it is.
        m_controller->UpdateView(viewId, viewData);
    }

    // The method state is tested first, so the DTM is not asked for a pre-edit action while a
    // device method runs. The interface is handed to the edit action just when the DTM accepts the
    // request.
    if (m_methodProxy.GetMethodState() != MethodState_Running && m_reads.ManageEditSession(EditActionPreEdit, list))
        m_methodProxy.BeginEditAction();

    if (withReads)
        m_reads.ReadParameters(readIds, "view");
    // An empty list is passed on too, so that the refresh does not go on with the ids of the
    // previous load.
    m_cyclicRefresh.Follow(std::move(refreshIds));
}

void COnlineEditModel::OnCyclicTimer()
{
    m_cyclicRefresh.OnTick();
}

// ---- Stop and close -------------------------------------------------------------------------

void COnlineEditModel::Stop()
{
    // The timer goes first, so that no tick asks for new reads while the outstanding ones are
    // being cancelled.
    m_cyclicRefresh.Stop();
    if (m_methodProxy.GetMethodState() == MethodState_Running)
        m_methodProxy.CancelMethod();
    m_reads.CancelReads();
    // The cancel request travels through the parameter access, so it has to go out before the
    // access is cleared and unbound below.
    if (m_parameterAccess != nullptr && m_consistencyProxy.GetState() == 2)
        m_reads.ManageEditSession(EditActionStop, _bstr_t(kCancelConsistencyUploadText));
    m_parameterAccess = nullptr;
    // The reads were bound to the access separately in Start, so clearing the member alone would
    // not detach them.
    m_reads.Bind(nullptr, m_uiKind);
    CEditModelBase::Stop();
    m_close.Bind(m_controller, nullptr, m_invokeId, m_textResource);
}

bool COnlineEditModel::CanClose()
{
    return m_close.CanClose(IsMethodRunning());
}

bool COnlineEditModel::IsMethodRunning() const
{
    return m_methodProxy.GetMethodState() == MethodState_Running;
}

bool COnlineEditModel::IsEditingAllowed()
{
    // Both conditions must hold: when the DTM leaves "Online", editing ends even if the base model
    // would still allow it.
    return CEditModelBase::IsEditingAllowed() && m_isOnline;
}

// ---- Notifications --------------------------------------------------------------------------

void COnlineEditModel::UpdateUI(LONG notificationId, const _bstr_t& text)
{
    // A notification that throws is logged and dropped without a retry, and the next one is
    // handled as usual.
    try
    {
        // The consistency check sees each notification first; what it takes reaches neither the
        // method proxy nor the switch.
        if (m_consistencyProxy.OnNotification(notificationId, text))
            return;
        const bool taken = m_methodProxy.OnNotification(notificationId, text);
        // Told before the early return, because the notification the proxy has just taken may be
        // the one that ended the method.
        m_close.OnMethodState(IsMethodRunning());
        if (taken)
            return;
        switch (notificationId)
        {
        case NotifyDtmInfo:
            OnDtmInfo(text);
            break;
        case NotifyParameterRedisplay:
            RebuildCurrentView();
            break;
        case NotifyLayoutChanged:
            BuildUserInterface();
            break;
        // Unlike a changed description, a changed value also goes to the trend views.
        case NotifyParameterChanged:
            OnParameterChanged(text);
            break;
        case NotifyParameterDescriptionChanged:
            RefreshParameter(text);
            break;
        // A finished transfer can affect any value, so the whole view is loaded again and read
        // from the device.
        case NotifyDownloadFinished:
        case NotifyUploadFinished:
            LoadViewData(true);
            break;
        case NotifyCloseRequestRefused:
            m_close.OnRefused(IsMethodRunning());
            break;
        default:
            break;
        }
    }
    catch (const _com_error& error)
    {
        Log("notification " + std::to_string(notificationId) + " dropped (" + std::to_string(error.Error()) + ")");
    }
    catch (const std::exception& error)
    {
        Log("notification " + std::to_string(notificationId) + " dropped (" + error.what() + ")");
    }
    catch (...)
    {
        Log("notification " + std::to_string(notificationId) + " dropped");
    }
}

void COnlineEditModel::OnDtmInfo(const _bstr_t& text)
{
    const std::shared_ptr<const CDtmInfo> info = CDtmInfo::Of(text);
    if (info == nullptr)
        return;
    const _bstr_t state = info->Any(u"state");
    // A message without a state leaves m_isOnline as it was, rather than turning the model
    // offline.
    if (state.length() != 0 && m_controller != nullptr)
    {
        SetDtmState(state);
        // m_isOnline is part of IsEditingAllowed, so the shown controls must work out again
        // whether they are enabled.
        if (IApplicationView* view = m_controller->GetView(m_controller->GetCurrentViewId()))
            view->RefreshEnabledStates();
    }
    // The attribute is looked up on the root, and a missing one counts as "0", no change.
    const _bstr_t languageChanged = info->OfRoot(u"languageChanged", _bstr_t(u"0"));
    if (languageChanged == _bstr_t(u"1") && m_controller != nullptr)
    {
        // The rebuild below adds the button again through SetUpActionArea, so the old one is
        // removed first.
        m_close.RemoveButton();
        BuildUserInterface();
        if (INavigationArea* navigation = m_controller->GetNavigationArea())
            navigation->RefreshStateIcons();
    }
}

void COnlineEditModel::OnParameterChanged(const _bstr_t& text)
{
    // The notification text is the parameter id in decimal: "1234" becomes 1234.
    m_trendViews.OnValueChanged(CConversions::to_ulong(static_cast<const WCHAR*>(text), 10));
    // The controls of the parameter follow too, also while a trend view charts it.
    RefreshParameter(text);
}

void COnlineEditModel::RefreshParameter(const _bstr_t& text)
{
    if (m_controller == nullptr || m_parameterAccess == nullptr)
        return;
    const LONG viewId = m_controller->GetCurrentViewId();
    const LONG parameterId = CConversions::to_long(static_cast<const WCHAR*>(text), 10);
    // A parameter the shown view has no control for: its description would
    // change nothing there, so the DTM is not asked for it (the description's
    // tag is the parameter's id in decimal).
    IApplicationView* view = m_controller->GetView(viewId);
    if (view == nullptr || !view->HasControlFor(CConversions::to_string(static_cast<unsigned int>(parameterId))))
        return;
    // Filled because the call requires it; nothing here reads it.
    LONG kind = 0;
    BSTR data = nullptr;
    const HRESULT hr = m_parameterAccess->_GetParameterDescription(m_uiKind, parameterId, &kind, &data);
    const _bstr_t controlData(data, false);
    if (FAILED(hr))
        _com_issue_error(hr);
    m_controller->UpdateViewFromDocument(viewId, m_descriptionDocuments.Parse(parameterId, controlData));
}

void COnlineEditModel::RebuildCurrentView()
{
    if (m_controller == nullptr || m_parameterAccess == nullptr)
        return;
    const LONG viewId = m_controller->GetCurrentViewId();
    // The old view is removed before its layout is loaded, so that the controls are built anew
    // under the same id.
    m_controller->RemoveView(viewId);
    BSTR layout = nullptr;
    const HRESULT hr = m_parameterAccess->_GetViewLayoutDescription(m_progId, m_uiKind, viewId, &layout);
    const _bstr_t layoutText(layout, false);
    if (FAILED(hr))
        _com_issue_error(hr);
    m_controller->LoadLayout(layoutText);
    m_controller->ShowView(viewId);
    // The rebuilt controls still need their values, so an earlier suppression must not hold back a
    // reload.
    m_reloadSuppressed = false;
}

// ---- Events ---------------------------------------------------------------------------------

bool COnlineEditModel::HandleEvent(CUIEventBase* event)
{
    if (event == nullptr)
        return false;
    // Events of the method page end here and cause no reload, since the DTM's view data does not
    // cover that page.
    if (m_methodProxy.HandlePageEvent(event))
        return true;
    // Cleared before dispatch, so that a flag left by an earlier event cannot suppress this one's
    // reload. The handler decides: the print button sets it and no data is fetched, while an
    // accepted value leaves it clear and the view is loaded again.
    m_reloadSuppressed = false;
    if (!CEditModelBase::HandleEvent(event))
        return false;
    if (m_reloadSuppressed)
        return true;
    // The reload runs inside the control's message handling: nothing of it
    // may unwind through the message loop.
    try
    {
        LoadViewData(true);
    }
    catch (const _com_error& error)
    {
        Log("the view data could not be reloaded (" + std::to_string(error.Error()) + ")");
    }
    catch (const std::exception& error)
    {
        Log(std::string("the view data could not be reloaded (") + error.what() + ")");
    }
    return true;
}

bool COnlineEditModel::OnAction(CActionEvent& event)
{
    m_reloadSuppressed = false;
    switch (event.GetActionId())
    {
    case CloseButtonId:
        m_close.OnButton(IsMethodRunning());
        break;
    case NavigationTreeButtonId:
        if (m_controller != nullptr)
            m_controller->SetNavigationHidden(event.GetCheckState() == 1);
        break;
    case PrintButtonId:
        if (m_controller != nullptr)
            ::PostMessageW(::GetParent(m_controller->GetMainWindow()), UIM_PRINT_REQUEST, 0, 0);
        event.SetCheckState(PrintDone);
        break;
    default:
        // An unknown action returns before the flag is set, so a reload still follows it.
        return true;
    }
    m_reloadSuppressed = true;
    return true;
}

bool COnlineEditModel::OnCommand(CCommandEvent& event)
{
    m_reloadSuppressed = false;
    m_methodProxy.StartMethod(event.GetTag());
    return true;
}

bool COnlineEditModel::OnViewActivated(CViewActivatedEvent& event)
{
    const LONG viewId = event.GetViewId();
    NoteViewActivated(viewId);
    // Outstanding reads and the refresh list belong to the view being left. The flag stays clear
    // below, so the reload after this event requests the new view's reads and starts following its
    // ids.
    m_reads.CancelReads();
    m_cyclicRefresh.Stop();
    m_reloadSuppressed = false;
    if (m_controller != nullptr)
        if (IApplicationView* view = m_controller->GetView(viewId))
            view->RefreshEnabledStates();
    return true;
}

bool COnlineEditModel::OnViewRequest(CViewRequestEvent& event)
{
    const LONG viewId = event.GetViewId();
    if (CTrendViews::IsTrendView(viewId) && m_controller != nullptr)
    {
        m_trendViews.CreateView(viewId, m_parameterAccess);
        // A request just brings the view into being; its data is loaded when it is activated.
        m_reloadSuppressed = true;
        return true;
    }
    CEditModelCommon::OnViewRequest(event);
    m_reloadSuppressed = true;
    return true;
}

// Writes in two stages: _SetParameterValue gives the value to the DTM, which may answer with an
// error text, then the write action sends the held value to the device. The post-edit action comes
// last, and not while a device method runs.
void COnlineEditModel::WriteValue(CUIEventBase& event, ULONG parameterId, const _bstr_t& tag, const _bstr_t& value)
{
    if (m_parameterAccess == nullptr)
        return;
    BSTR errorText = nullptr;
    const HRESULT hr =
        m_parameterAccess->_SetParameterValue(m_uiKind, static_cast<LONG>(parameterId), value, &errorText);
    const _bstr_t error(errorText, false);
    if (FAILED(hr))
        _com_issue_error(hr);
    if (error.length() != 0)
    {
        // A rejected value ends here, before the device is involved. With the reload suppressed,
        // the control keeps the input next to its error instead of being overwritten by the DTM's
        // value.
        event.SetError(error);
        m_reloadSuppressed = true;
        return;
    }
    if (!m_reads.ManageEditSession(EditActionWrite, tag))
    {
        OnWriteRefused(event, parameterId, tag);
        return;
    }
    if (m_methodProxy.GetMethodState() != MethodState_Running && m_reads.ManageEditSession(EditActionPostEdit, tag))
        m_methodProxy.BeginEditAction();
}

void COnlineEditModel::OnWriteRefused(CUIEventBase& event, ULONG parameterId, const _bstr_t& tag)
{
    // The DTM takes no write while it shuts down or while its queue is full;
    // the device keeps its value, and no post-edit action follows a write
    // that never happens.
    Log("the DTM refused to write parameter " + std::to_string(parameterId) +
        " to the device (it is shutting down or too many requests wait); the device keeps its value");
    // The control keeps the typed text and shows the error until the
    // device's value comes back: a reload now would show the refused value,
    // which the DTM still holds.
    m_reloadSuppressed = true;
    const _bstr_t label = m_reads.LabelOf(parameterId, tag);
    // Just the first %s of the message is replaced, by the parameter's label.
    event.SetError(CStringUtilities::ReplaceFirst(Text(u"ERROR_WRITING_PARAM"), _bstr_t(u"%s"), label));
    // The device's value comes back with its notification 100, which shows
    // it and clears the error.
    m_reads.QueueReadBack(parameterId);
}

// The value is produced by a callable so that its conversion runs inside the try block, like that
// of the tag. Failures raised by WriteValue end there as well: they are logged, and the handler
// still returns normally to HandleEvent.
template <class Event, class ValueOf>
void COnlineEditModel::WriteEventValue(Event& event, ValueOf valueOf, const char* failure, bool signedTag)
{
    try
    {
        const _bstr_t tag = event.GetTag();
        const WCHAR* text = static_cast<const WCHAR*>(tag);
        // A signed tag survives the unsigned parameter: "-1" is read as -1, becomes 4294967295
        // here, and WriteValue casts it back to -1 for the DTM.
        const ULONG parameterId =
            signedTag ? static_cast<ULONG>(CConversions::to_long(text, 10)) : CConversions::to_ulong(text, 10);
        WriteValue(event, parameterId, tag, valueOf());
    }
    catch (...)
    {
        Log(failure);
    }
}

bool COnlineEditModel::OnBitEnumSet(CBitEnumSetEvent& event)
{
    m_reloadSuppressed = false;
    // Invalid input is not written but counts as handled; with the flag clear, the reload puts the
    // DTM's value back into the control.
    if (!event.IsValid())
        return true;
    // The unsigned cast keeps the top bit from turning the text negative: bits 0 and 31 together
    // are written as "2147483649".
    WriteEventValue(
        event, [&] { return _bstr_t(CConversions::to_string(static_cast<unsigned int>(event.GetValue()))); },
        "a bit enumeration value could not be written");
    return true;
}

bool COnlineEditModel::OnComboBoxSet(CComboBoxSetEvent& event)
{
    m_reloadSuppressed = false;
    const CChoice choice = event.GetChoice();
    if (choice.IsInvalid())
        return false;
    // The DTM receives the tag of the choice, not the text shown in the list.
    WriteEventValue(event, [&] { return _bstr_t(choice.GetTag()); }, "a choice could not be written");
    return true;
}

bool COnlineEditModel::OnTextDataSet(CTextDataSetEvent& event)
{
    m_reloadSuppressed = false;
    if (!event.IsValid())
        return false;
    // The final true selects the signed reading of the tag, which the other value handlers do not
    // use.
    WriteEventValue(event, [&] { return _bstr_t(event.GetText()); }, "a text value could not be written", true);
    return true;
}

bool COnlineEditModel::OnGenericSet(CGenericSetEvent& event)
{
    m_reloadSuppressed = false;
    if (!event.IsValid())
        return true;
    WriteEventValue(event, [&] { return _bstr_t(event.GetValue()); }, "a value could not be written");
    return true;
}

void COnlineEditModel::ApplyControlData(IXMLDOMDocument2Ptr viewData)
{
    COnlineReads::ApplyControlData(viewData);
}
