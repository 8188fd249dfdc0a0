/*
 * Drives the online user interface between the controller's events and the DTM's edit session.
 * Start binds the parameter access, builds the areas and begins the consistency check; after that,
 * control enters through HandleEvent, UpdateUI and OnCyclicTimer. Event handlers write through
 * WriteValue, and HandleEvent then reloads the shown view unless m_reloadSuppressed is set.
 * LoadViewData fills the view and asks for reads, whose results arrive as notifications in
 * UpdateUI. While a method runs, no pre-edit or post-edit action is asked for. Stop ends
 * outstanding work before it drops the parameter access.
 */
#include "UI/Shell/Online/EditModel.h"

#include "Common/Conversions.h"
#include "Common/GlobalUtilities.h"
#include "Common/StringUtilities.h"
#include "Contracts/ControlNotifications.h"
#include "Contracts/UiKinds.h"
#include "UI/Contracts/Choice.h"
#include "UI/Controls/Base/FdtControlFactory.h"
#include "UI/Controls/Descriptors/NumericParameterDescriptor.h"
#include "UI/Contracts/Events/ActionEvent.h"
#include "UI/Contracts/Events/BitEnumSetEvent.h"
#include "UI/Contracts/Events/ComboBoxSetEvent.h"
#include "UI/Contracts/Events/CommandEvent.h"
#include "UI/Contracts/Events/GenericSetEvent.h"
#include "UI/Shell/Areas/IActionArea.h"
#include "UI/Contracts/IApplicationView.h"
#include "UI/Shell/Areas/INavigationArea.h"
#include "UI/Shell/Areas/IStatusArea.h"
#include "UI/Contracts/IUIController.h"
#include "UI/Shell/Online/ConsistencyView.h"
#include "UI/Shell/Online/TimerView.h"
#include "UI/Contracts/Events/TextDataSetEvent.h"
#include "UI/Contracts/Events/ViewActivatedEvent.h"
#include "UI/Contracts/Events/ViewRequestEvent.h"

#include "UI/Shell/Online/CurrentGraphView.h"
#include "UI/Shell/Online/PVGraphView.h"

#include "Contracts/EditSessionActions.h"
#include "Platform/WinInspect.h"
#include "Platform/WinReg.h"
#include "Platform/WinResource.h"

#include <string>

namespace
{
// The status bar's data source "device".
constexpr int DataSourceDevice = 3;

// User interaction: message types, buttons and answers.
constexpr LONG MessageQuestion = 2;
constexpr LONG MessageInformation = 1;
constexpr LONG ButtonsYesNo = 4;
constexpr LONG DefaultButtonNo = 6;
// The same number as DefaultButtonNo, but with another role: that one is passed to _AskUser, this
// one is compared with the answer it returns.
constexpr LONG AnswerYes = 6;

constexpr int PrintDone = 2;

const WCHAR kQuotaKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

// Makes text fit for the log: characters from 0x80 up become '?', so "21°C" is logged as "21?C". A
// null string gives an empty one.
std::string Narrow(const _bstr_t& text)
{
    std::string narrow;
    for (const WCHAR* p = static_cast<const WCHAR*>(text); p != nullptr && *p != 0; ++p)
        narrow.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
    return narrow;
}

void Log(const std::string& entry)
{
    Kr70WindowLog("CEditModel: " + entry);
}

// A DWORD value of the registry; raises when the key or value cannot be read.
DWORD ReadRegistryDword(HKEY root, const WCHAR* subKey, const WCHAR* valueName)
{
    HKEY key = nullptr;
    LSTATUS status = ::RegOpenKeyExW(root, subKey, 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS)
        _com_issue_error(HRESULT_FROM_WIN32(status));
    DWORD value = 0;
    // In and out: the buffer's size goes in, so a value larger than a DWORD makes the query fail
    // rather than overrun `value`.
    DWORD size = sizeof value;
    DWORD type = 0;
    status = ::RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    ::RegCloseKey(key);
    // Checked only after the key is closed, so the handle is released on the failing path too.
    if (status != ERROR_SUCCESS)
        _com_issue_error(HRESULT_FROM_WIN32(status));
    return value;
}

// The share of a quota in use, in percent; nothing for a quota of 0.
bool PercentUsed(DWORD used, DWORD quota, ULONGLONG& percent)
{
    if (quota == 0)
        return false;
    // Widened before multiplying, because a DWORD times 100 overflows above 42949672. The division
    // rounds down: 9599 of 10000 gives 95, and 9600 gives 96.
    percent = static_cast<ULONGLONG>(used) * 100 / quota;
    return true;
}
} // namespace

CEditModel::CEditModel() : CEditModelCommon(kUiKindOnline, kFunctionOnlineParameterize)
{
}

CEditModel::~CEditModel()
{
    // The window is destroyed while its object still exists. The IsWindow test covers a handle
    // whose window has already gone, for instance with its parent.
    if (m_timerView != nullptr && m_timerView->m_hWnd != nullptr && ::IsWindow(m_timerView->m_hWnd))
        m_timerView->DestroyWindow();
}

// ---- Start-up -------------------------------------------------------------------------------

void CEditModel::Start()
{
    // The order below matters. The proxies get the DTM and the controller before anything can
    // notify them, the consistency view is registered before the check looks it up by id, and the
    // interval is read before a view load can start the timer. The check comes last because it
    // replaces the layout that BuildUserInterface has just loaded.
    m_uiKind = kUiKindOnline;
    IUnknown* dtm = m_baseServices.GetInterfacePtr();
    m_methodProxy.Initialize(m_controller, dtm);
    m_methodProxy.SetCallerProgId(m_progId);
    m_consistencyProxy.Initialize(m_controller, dtm, m_textResource, m_progId);

    BindParameterAccess();
    if (m_parameterAccess != nullptr)
    {
        // The factory works on the parameter access, so it exists only when the DTM offers one;
        // ChartTrendValue tests for it.
        m_descriptionFactory = std::make_unique<CParameterDescriptionFactory>(m_parameterAccess);
        CFdtControlFactory::GetInstance().SetCustomControlFactory(&m_customControlFactory);
    }
    if (m_controller != nullptr)
        m_controller->SetSplitterRatio(0.25);

    CreateConsistencyView();
    ReadCyclicTimeInterval();

    m_timerView = std::make_unique<CTimerView>(this);
    if (m_controller != nullptr)
    {
        m_timerView->Create(m_controller->GetMainWindow());
        m_timerView->SetController(m_controller);
    }

    BuildUserInterface();
    StartConsistencyCheck();
}

void CEditModel::CreateConsistencyView()
{
    if (m_controller == nullptr)
        return;
    // Held here until the controller accepts it, so a failed creation or a refused AddView deletes
    // the view on return.
    auto view = std::make_unique<CConsistencyView>();
    if (view->Create(m_controller->GetMainWindow()) == nullptr)
    {
        Log("the consistency view could not be created");
        return;
    }
    view->SetViewId(ConsistencyViewId);
    view->SetController(m_controller);
    // The controller owns the view once it has taken it.
    if (m_controller->AddView(ConsistencyViewId, view.get()))
        view.release();
}

// A missing item leaves the interval in force. "2000" sets 2000 ms, while "0" or a negative number
// is logged and ignored. The value is used the next time LoadViewData starts the timer.
void CEditModel::ReadCyclicTimeInterval()
{
    if (m_baseServices == nullptr)
        return;
    _variant_t value;
    if (FAILED(m_baseServices->_GetItem(_bstr_t(u"CyclicTimeInterval"), &value)))
        return;
    try
    {
        const LONG interval = CConversions::to_long(static_cast<const WCHAR*>(_bstr_t(value)), 10);
        // A period the window timer cannot run keeps the one in force.
        if (interval > 0)
            m_cyclicInterval = static_cast<int>(interval);
        else
            Log("a cyclic interval of " + std::to_string(interval) + " ms is ignored");
    }
    catch (...)
    {
        // Not a number: the interval stays as it was.
    }
}

// Runs at start and again when the layout or the language changes, so its steps have to be
// repeatable. The state is read before the layout is loaded.
void CEditModel::BuildUserInterface()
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

void CEditModel::SetUpActionArea()
{
    if (m_controller == nullptr)
        return;
    if (IActionArea* actionArea = m_controller->GetActionArea())
    {
        // Removed before it is added, as the method runs again on every rebuild: there is one
        // Close button, with its label in the current language.
        actionArea->RemoveButton(CloseButtonId);
        actionArea->AddButton(CloseButtonId, Text(u"BUTTON_LABEL_CLOSE"), 0);
    }
    if (IStatusArea* statusArea = m_controller->GetStatusArea())
    {
        statusArea->SetDataSource(DataSourceDevice);
        statusArea->SetDirectMode(true);
    }
}

void CEditModel::ReadDtmState()
{
    if (m_baseServices == nullptr)
        return;
    BSTR info = nullptr;
    m_baseServices->_GetDTMInfo(&info);
    // Takes over the BSTR, which is then freed on every way out.
    const _bstr_t text(info, false);
    _bstr_t state(u"");
    try
    {
        // When the XML raises a _com_error, `state` stays empty, and an empty state counts as not
        // online.
        state = CGlobalUtilities::GetValue(CGlobalUtilities::LoadXml(text), _bstr_t(u"//@state"), _bstr_t(u""));
    }
    catch (const _com_error&)
    {
    }
    SetDtmState(state);
}

// Only the exact word "Online" counts; another state, or none, makes IsEditingAllowed answer
// false.
void CEditModel::SetDtmState(const _bstr_t& state)
{
    m_isOnline = state == _bstr_t(u"Online");
}

// Both checks count as needed unless the DTM's items say otherwise, so a missing item leads to a
// check rather than to skipping one.
void CEditModel::StartConsistencyCheck()
{
    bool identityNeeded = true;
    bool consistencyNeeded = true;
    const _bstr_t identity = ItemText(u"IsIdentityCheckNeeded");
    if (identity.length() != 0)
        identityNeeded = CConversions::to_bool(identity);
    const _bstr_t consistency = ItemText(u"IsConsistencyUploadNeeded");
    if (consistency.length() != 0)
        consistencyNeeded = CConversions::to_bool(consistency);

    // One check that is needed is enough to go on; the edit session gets the same start request in
    // either case.
    if (!identityNeeded && !consistencyNeeded)
    {
        // Without parameter access there is no layout to show.
        if (m_parameterAccess != nullptr)
            m_consistencyProxy.RestoreLayout();
        return;
    }
    if (m_controller != nullptr)
    {
        m_controller->SetNavigationHidden(true);
        m_controller->HideToolbar(true);
    }
    // Raised before the DTM is asked, so that the proxy has left its idle state and shows the
    // consistency layout when the first notification of the check arrives. It also comes before
    // the test for parameter access, which gives AbandonConsistencyCheck a started run to end.
    m_consistencyProxy.OnNotification(NotifyConsistencyLoading, _bstr_t(u""));
    if (m_parameterAccess == nullptr)
    {
        AbandonConsistencyCheck("the DTM offers no parameter access");
        return;
    }
    VARIANT_BOOL started = VARIANT_FALSE;
    const HRESULT hr = m_parameterAccess->_ManageEditSession(m_uiKind, EditActionStart, _bstr_t(u""), &started);
    // A call that succeeds but answers false is a refusal as well.
    if (FAILED(hr) || started != VARIANT_TRUE)
        AbandonConsistencyCheck("the DTM refused to start the check");
}

// The word "canceled" is neither "success" nor "error" to the proxy, so the user sees no error
// message, only the normal layout.
void CEditModel::AbandonConsistencyCheck(const char* reason)
{
    Log(std::string(reason) + "; the normal layout is shown");
    // No notification of the check will come: end it as a cancelled run,
    // which restores the normal layout and leaves the proxy idle.
    try
    {
        m_consistencyProxy.OnNotification(NotifyConsistencyFinished, _bstr_t(u"canceled"));
    }
    catch (const _com_error& error)
    {
        // Without parameter access the restore itself raises E_NOINTERFACE, which ends up here,
        // logged as the signed number -2147467262. It is not passed on, so Start still completes.
        Log("the normal layout could not be loaded (" + std::to_string(error.Error()) + ")");
    }
}

// ---- View data and reads --------------------------------------------------------------------

void CEditModel::LoadViewData(bool withReads)
{
    // Fills the shown view in a fixed order: the DTM's data for the view's controls, the ids taken
    // from it, the update of the controls, the pre-edit action, the reads and last the timer. With
    // `withReads` false the view shows what the DTM holds and no reads are asked for.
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
    // The view's own list of controls decides what the DTM is asked for; the same list names the
    // controls for the pre-edit action below.
    const _bstr_t list = view->GetListOfControls();
    BSTR data = nullptr;
    const HRESULT hr = m_parameterAccess->_GetControlsViewData(m_uiKind, list, &data);
    // Owns the BSTR before the result is tested, so a failure that raises does not leak it.
    const _bstr_t viewData(data, false);
    if (FAILED(hr))
        _com_issue_error(hr);
    // Parsed once: the ids to refresh and to read are taken before the view's
    // controls see the data, and the controls are given the parsed document.
    IXMLDOMDocument2Ptr document = CGlobalUtilities::LoadXml(viewData);
    std::vector<ULONG> refreshIds = RefreshIdsOf(document);
    std::vector<ULONG> readIds;
    if (withReads)
        readIds = ReadIdsOf(document);
    if (document != nullptr)
    {
        // Changes the document in place, so it has to come before the controller hands the data to
        // the controls.
        ApplyControlData(document);
        m_controller->UpdateViewFromDocument(viewId, document);
    }
    else
    {
        // Data that did not parse goes to the controller as text; both id lists are empty then, so
        // nothing is read or refreshed.
        m_controller->UpdateView(viewId, viewData);
    }

    // Not asked while a method runs. When the DTM accepts the pre-edit action, the method proxy is
    // told, so that it can treat the interface as owned by that action.
    if (m_methodProxy.GetMethodState() != MethodState_Running && ManageEditSession(EditActionPreEdit, list))
        m_methodProxy.BeginEditAction();

    // Replaced only after the view has been updated: an exception further up leaves the earlier
    // ids in place.
    m_refreshIds = std::move(refreshIds);
    if (withReads)
        ReadParameters(readIds, "view");
    // Stopping first gives the view a full interval before its first tick. With no ids the timer
    // is not started here, and OnViewActivated has already stopped the one of the view before.
    if (!m_refreshIds.empty())
    {
        StopCyclicTimer();
        StartCyclicTimer();
    }
}

// Marks the controls before they see the data: a write-only parameter gets available='0', the
// others enabled='0'. ReadIdsOf leaves the write-only ones out, so no read will follow for them.
// RefreshParameter passes on the DTM's description without these marks, so a control gets the
// DTM's own attributes again when its parameter is reported.
void CEditModel::ApplyControlData(IXMLDOMDocument2Ptr document)
{
    if (document == nullptr)
        return;
    IXMLDOMNodeListPtr elements = document->selectNodes(_bstr_t(u"//ControlData"));
    for (IXMLDOMNodePtr element = elements != nullptr ? elements->nextNode() : nullptr; element != nullptr;
         element = elements->nextNode())
    {
        const _bstr_t handling = CGlobalUtilities::GetValue(element, _bstr_t(u"./@handling"), _bstr_t(u""));
        if (handling == _bstr_t(u"ParameterHandlingWrite"))
            CGlobalUtilities::SetOrCreateAttribute(element, _bstr_t(u""), _bstr_t(u"available"), _bstr_t(u"0"));
        else
            CGlobalUtilities::SetAttribute(element, _bstr_t(u"./@enabled"), _bstr_t(u"0"));
    }
}

// Collects the ids in document order, from elements whose refreshing attribute is exactly '1'. An
// id that occurs twice is kept twice and so asked for twice on a tick.
std::vector<ULONG> CEditModel::RefreshIdsOf(IXMLDOMDocument2Ptr viewData)
{
    std::vector<ULONG> ids;
    if (viewData == nullptr)
        return ids;
    IXMLDOMNodeListPtr nodes = viewData->selectNodes(_bstr_t(u"//*[@refreshing='1']/@parameterID"));
    for (IXMLDOMNodePtr node = nodes != nullptr ? nodes->nextNode() : nullptr; node != nullptr;
         node = nodes->nextNode())
    {
        try
        {
            ids.push_back(CConversions::to_ulong(static_cast<const WCHAR*>(node->Gettext()), 10));
        }
        catch (...)
        {
            // An id that is not a number is skipped.
        }
    }
    return ids;
}

// An element without a handling attribute passes both conditions and is read, since comparing a
// missing attribute is false in XPath and not() turns that into true.
std::vector<ULONG> CEditModel::ReadIdsOf(IXMLDOMDocument2Ptr viewData)
{
    std::vector<ULONG> ids;
    if (viewData == nullptr)
        return ids;
    // Only parameters the device can be asked for: the DTM reads no
    // write-only parameter, yet a request for one (the pressure unit) would
    // count the other values of its read command as already on their way,
    // and the next read that needs that command (the process value) would
    // be dropped.
    IXMLDOMNodeListPtr nodes = viewData->selectNodes(_bstr_t(
        u"//*[not(@handling='ParameterHandlingWrite') and not(@handling='ParameterHandlingNone')]/@parameterID"));
    for (IXMLDOMNodePtr node = nodes != nullptr ? nodes->nextNode() : nullptr; node != nullptr;
         node = nodes->nextNode())
    {
        try
        {
            ids.push_back(CConversions::to_ulong(static_cast<const WCHAR*>(node->Gettext()), 10));
        }
        catch (...)
        {
            // An id that is not a number is skipped.
        }
    }
    return ids;
}

// Asks for one read per id and goes on after a refusal. Refusals are gathered into one log entry,
// for example "the DTM refused 2 of 5 view reads (parameters 16, 20)", so a full queue does not
// fill the log.
void CEditModel::ReadParameters(const std::vector<ULONG>& ids, const char* purpose)
{
    if (m_parameterAccess == nullptr)
        return;
    std::string refused;
    std::size_t refusedCount = 0;
    for (const ULONG id : ids)
    {
        if (!ManageEditSession(EditActionRead, CConversions::to_string(static_cast<unsigned int>(id))))
        {
            ++refusedCount;
            refused += (refused.empty() ? "" : ", ") + std::to_string(id);
        }
    }
    if (refusedCount != 0)
        Log("the DTM refused " + std::to_string(refusedCount) + " of " + std::to_string(ids.size()) + " " + purpose +
            " reads (parameters " + refused + ")");
}

// Folds three outcomes into false: no parameter access, a failed call and an answer of
// VARIANT_FALSE. Callers that need the error itself, such as the start of the check, call the
// interface directly.
bool CEditModel::ManageEditSession(LONG action, const _bstr_t& argument)
{
    if (m_parameterAccess == nullptr)
        return false;
    VARIANT_BOOL answer = VARIANT_FALSE;
    const HRESULT hr = m_parameterAccess->_ManageEditSession(m_uiKind, action, argument, &answer);
    return SUCCEEDED(hr) && answer == VARIANT_TRUE;
}

void CEditModel::CancelReads()
{
    if (m_parameterAccess != nullptr)
        ManageEditSession(EditActionCancelReads, _bstr_t(u""));
}

void CEditModel::StartCyclicTimer()
{
    if (m_timerView != nullptr && m_timerView->m_hWnd != nullptr)
        m_timerView->Start(m_cyclicInterval);
}

void CEditModel::StopCyclicTimer()
{
    if (m_timerView != nullptr && m_timerView->m_hWnd != nullptr)
        m_timerView->Stop();
}

// Uses the ids of the view loaded last. OnViewActivated stops the timer before the next view is
// loaded, so ticks do not ask for a view that has been left.
void CEditModel::OnCyclicTimer()
{
    ReadParameters(m_refreshIds, "cyclic");
}

// ---- View cache -----------------------------------------------------------------------------

void CEditModel::PruneViews()
{
    // Views are kept for quick return until handles run short or the history grows long; only then
    // are older ones removed.
    if (!IsHandleQuotaLow())
        return;
    if (m_controller != nullptr)
    {
        // A copy: a removed view must not change the list being walked. The view the
        // controller shows stays, however long ago it was activated: a tabbed view's page
        // changes, which activate its pages, would otherwise remove it while it handles one.
        const std::deque<LONG> history = m_viewHistory;
        const LONG shown = m_controller->GetCurrentViewId();
        for (const LONG viewId : history)
            if (!IsRecentView(viewId) && viewId != shown)
                m_controller->RemoveView(viewId);
    }
    // Shortened after the walk, because the walk needs the older entries to find the views to
    // remove.
    if (m_viewHistory.size() > KeptHistory)
        m_viewHistory.resize(KeptHistory);
}

// The history has the newest activation first, so its first RecentViews entries are the recent
// ones. A view activated several times takes several places, which can leave fewer different views
// in that range.
bool CEditModel::IsRecentView(LONG viewId) const
{
    const std::size_t recent = std::min(RecentViews, m_viewHistory.size());
    for (std::size_t i = 0; i < recent; ++i)
        if (m_viewHistory[i] == viewId)
            return true;
    return false;
}

// Tells whether PruneViews should act. The length of the history decides first and on every
// system; the share of the process's GDI and user handles is looked at only when the system
// version and the registry allow it.
bool CEditModel::IsHandleQuotaLow() const
{
    if (m_viewHistory.size() >= HistoryLimit)
        return true;
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    // When the version cannot be read, or is not NT 5 or later, the quotas are not consulted and
    // the length of the history alone triggers pruning.
    if (!::GetVersionExW(&version) || version.dwPlatformId != VER_PLATFORM_WIN32_NT || version.dwMajorVersion < 5)
        return false;
    DWORD gdiQuota = 0;
    DWORD userQuota = 0;
    try
    {
        gdiQuota = ReadRegistryDword(HKEY_LOCAL_MACHINE, kQuotaKey, u"GDIProcessHandleQuota");
        userQuota = ReadRegistryDword(HKEY_LOCAL_MACHINE, kQuotaKey, u"USERProcessHandleQuota");
    }
    catch (const _com_error&)
    {
        // An unreadable quota gives no share to judge, so it does not count as low.
        return false;
    }
    const DWORD gdiUsed = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS);
    const DWORD userUsed = ::GetGuiResources(::GetCurrentProcess(), GR_USEROBJECTS);
    ULONGLONG percent = 0;
    // Either kind of handle is enough. With a quota of 10000, 9600 handles in use reach the limit
    // and 9599 do not. A quota of 0 is passed over by PercentUsed.
    if (PercentUsed(gdiUsed, gdiQuota, percent) && percent >= 96)
        return true;
    return PercentUsed(userUsed, userQuota, percent) && percent >= 96;
}

// ---- Stop and close -------------------------------------------------------------------------

void CEditModel::Stop()
{
    // The timer goes first so that no tick queues new reads after CancelReads has withdrawn the
    // old ones.
    StopCyclicTimer();
    if (m_methodProxy.GetMethodState() == MethodState_Running)
        m_methodProxy.CancelMethod();
    CancelReads();
    // State 2 is a check in progress; only then is there something for the DTM to stop.
    if (m_parameterAccess != nullptr && m_consistencyProxy.GetState() == 2)
        ManageEditSession(EditActionStop, _bstr_t(kCancelConsistencyUploadText));
    // Dropped only now because the requests above go through it. From here on loads, reads and
    // writes return early on the null pointer.
    m_parameterAccess = nullptr;
    CEditModelBase::Stop();
}

// A running method blocks closing, and the user is told so, unless OnCloseButton has already
// obtained a yes. That answer is kept in m_closeConfirmed, so the same question is not raised
// twice for one close.
bool CEditModel::CanClose()
{
    if (m_methodProxy.GetMethodState() != MethodState_Running || m_closeConfirmed)
        return true;
    IUserInteractionPtr interaction(m_baseServices.GetInterfacePtr());
    if (interaction != nullptr)
        interaction->_ShowMessage(MessageInformation, Text(u"ONLINEUI_MSGBOX_TITLE"), Text(u"ONLINEUI_CANNOT_CLOSE_UI"));
    return false;
}

// Both have to hold: the base's own conditions and a DTM state of "Online".
bool CEditModel::IsEditingAllowed()
{
    return CEditModelBase::IsEditingAllowed() && m_isOnline;
}

// ---- Notifications --------------------------------------------------------------------------

void CEditModel::UpdateUI(LONG notificationId, const _bstr_t& text)
{
    // The order of the receivers counts. The consistency proxy comes first, so a redisplay during
    // a check never reaches RebuildCurrentView; then the method proxy, then the model's own cases.
    // An exception from one of them is logged and the notification dropped, so none gets back to
    // the caller.
    try
    {
        if (m_consistencyProxy.OnNotification(notificationId, text))
            return;
        // Kept in a variable so that the test of the method state below also runs for a
        // notification the proxy has taken, such as one that ends the method.
        const bool taken = m_methodProxy.OnNotification(notificationId, text);
        // A yes to closing holds for the method that was running then. Once it has ended, a later
        // method asks again.
        if (m_methodProxy.GetMethodState() != MethodState_Running)
            m_closeConfirmed = false;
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
        case NotifyParameterChanged:
            OnParameterChanged(text);
            break;
        case NotifyParameterDescriptionChanged:
            RefreshParameter(text);
            break;
        case NotifyDownloadFinished:
        case NotifyUploadFinished:
            // A finished transfer can change many values at once, so the whole view is loaded and
            // read again instead of single parameters.
            LoadViewData(true);
            break;
        case NotifyCloseRequestRefused:
            OnCloseRefused();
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

void CEditModel::OnDtmInfo(const _bstr_t& text)
{
    IXMLDOMDocument2Ptr info = CGlobalUtilities::LoadXml(text);
    if (info == nullptr)
        return;
    const _bstr_t state = CGlobalUtilities::GetValue(info, _bstr_t(u"//@state"), _bstr_t(u""));
    // A message without a state, for instance one that only reports a language change, leaves the
    // online flag as it is.
    if (state.length() != 0 && m_controller != nullptr)
    {
        SetDtmState(state);
        // Whether editing is allowed depends on the flag just set, so the controls of the shown
        // view have to work out their enabled state again.
        if (IApplicationView* view = m_controller->GetView(m_controller->GetCurrentViewId()))
            view->RefreshEnabledStates();
    }
    const _bstr_t languageChanged =
        CGlobalUtilities::GetValue(info, _bstr_t(u"/DTMInfo/@languageChanged"), _bstr_t(u"0"));
    if (languageChanged == _bstr_t(u"1") && m_controller != nullptr)
    {
        if (IActionArea* actionArea = m_controller->GetActionArea())
            actionArea->RemoveButton(CloseButtonId);
        // Fetches the labels and the layout anew, which brings them in the new language. The icons
        // are refreshed afterwards because the tree has been loaded again by then.
        BuildUserInterface();
        if (INavigationArea* navigation = m_controller->GetNavigationArea())
            navigation->RefreshStateIcons();
    }
}

void CEditModel::OnParameterChanged(const _bstr_t& text)
{
    // The text is the parameter's id in decimal; "16" is the loop current. A text that does not
    // convert raises into UpdateUI, which logs and drops the notification.
    const ULONG parameterId = CConversions::to_ulong(static_cast<const WCHAR*>(text), 10);
    if (parameterId == CPVGraphView::ParameterId || parameterId == CCurrentGraphView::ParameterId)
    {
        // A trend that cannot take the value does not keep it from the controls.
        try
        {
            ChartTrendValue(parameterId);
        }
        catch (const _com_error& error)
        {
            Log("the trend of parameter " + std::to_string(parameterId) + " skips a value (" +
                std::to_string(error.Error()) + ")");
        }
        catch (const std::exception& error)
        {
            Log("the trend of parameter " + std::to_string(parameterId) + " skips a value (" + error.what() + ")");
        }
    }
    // The controls of the parameter follow too, also while a trend view charts it.
    RefreshParameter(text);
}

// Takes the value from the parameter's description, not from the notification, which carries only
// the id.
void CEditModel::ChartTrendValue(ULONG parameterId)
{
    if (m_controller == nullptr || m_descriptionFactory == nullptr)
        return;
    const LONG viewId = parameterId == CPVGraphView::ParameterId ? PVTrendViewId : CurrentTrendViewId;
    IApplicationView* view = m_controller->GetView(viewId);
    // The trend views are created on request in OnViewRequest, so until then there is no chart to
    // feed and the DTM is not asked.
    if (view == nullptr)
        return;
    auto* descriptor = dynamic_cast<CNumericParameterDescriptor*>(
        m_descriptionFactory->GetParameterDescription(m_uiKind, static_cast<LONG>(parameterId)));
    if (descriptor == nullptr)
    {
        Log("parameter " + std::to_string(parameterId) + " has no numeric description; the trend skips it");
        return;
    }
    // Refreshed before the value is read, because the notification says that the value held so far
    // is out of date.
    descriptor->Refresh(m_uiKind);
    double value = 0.0;
    try
    {
        value = CConversions::to_double(static_cast<const WCHAR*>(descriptor->GetValue()));
    }
    catch (...)
    {
        Log("the value '" + Narrow(descriptor->GetValue()) + "' of parameter " + std::to_string(parameterId) +
            " is not a number; the trend skips it");
        return;
    }
    if (parameterId == CPVGraphView::ParameterId)
    {
        // The process value carries its unit along, as the chart needs to know what the number is
        // measured in; the current is passed without one.
        if (auto* trend = dynamic_cast<CPVGraphView*>(view))
            trend->AddValue(value, descriptor->GetUnit());
    }
    else if (auto* trend = dynamic_cast<CCurrentGraphView*>(view))
    {
        trend->AddValue(value);
    }
}

// Fetches the description of one parameter and gives it to the view on show. Other views are not
// updated here; a view gets its data through LoadViewData when it is activated.
void CEditModel::RefreshParameter(const _bstr_t& text)
{
    if (m_controller == nullptr || m_parameterAccess == nullptr)
        return;
    const LONG viewId = m_controller->GetCurrentViewId();
    const LONG parameterId = CConversions::to_long(static_cast<const WCHAR*>(text), 10);
    LONG kind = 0;
    BSTR data = nullptr;
    const HRESULT hr = m_parameterAccess->_GetParameterDescription(m_uiKind, parameterId, &kind, &data);
    const _bstr_t controlData(data, false);
    if (FAILED(hr))
        _com_issue_error(hr);
    m_controller->UpdateView(viewId, controlData);
}

void CEditModel::RebuildCurrentView()
{
    if (m_controller == nullptr || m_parameterAccess == nullptr)
        return;
    // Read before the view is removed, since the id is needed for the layout request and to show
    // the new view.
    const LONG viewId = m_controller->GetCurrentViewId();
    m_controller->RemoveView(viewId);
    BSTR layout = nullptr;
    const HRESULT hr = m_parameterAccess->_GetViewLayoutDescription(m_progId, m_uiKind, viewId, &layout);
    const _bstr_t layoutText(layout, false);
    if (FAILED(hr))
        _com_issue_error(hr);
    // The layout creates the view again under the same id, so it has to be loaded before ShowView
    // can find it.
    m_controller->LoadLayout(layoutText);
    m_controller->ShowView(viewId);
    m_reloadSuppressed = false;
}

// ---- Events ---------------------------------------------------------------------------------

bool CEditModel::HandleEvent(CUIEventBase* event)
{
    if (event == nullptr)
        return false;
    // The method proxy gets the first look, so events it takes neither reach the handlers below
    // nor cause a reload.
    if (m_methodProxy.HandlePageEvent(event))
        return true;
    // Starts clear for every event. The handler that runs inside the base call sets it when the
    // view has to stay as it is, and the test after the call reads it.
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

// The three known buttons leave the parameters alone, so they suppress the reload; an unknown id
// returns early and lets it happen.
bool CEditModel::OnAction(CActionEvent& event)
{
    m_reloadSuppressed = false;
    switch (event.GetActionId())
    {
    case CloseButtonId:
        OnCloseButton();
        break;
    case NavigationTreeButtonId:
        // The button's check state means hidden: 1 hides the navigation, another value shows it.
        if (m_controller != nullptr)
            m_controller->SetNavigationHidden(event.GetCheckState() == 1);
        break;
    case PrintButtonId:
        // Posted, not sent, so printing starts only after this event has been dealt with. The
        // request goes to the parent of the main window.
        if (m_controller != nullptr)
            ::PostMessageW(::GetParent(m_controller->GetMainWindow()), UIM_PRINT_REQUEST, 0, 0);
        event.SetCheckState(PrintDone);
        break;
    default:
        return true;
    }
    m_reloadSuppressed = true;
    return true;
}

// Without a running method the close request goes out at once. With one the user is asked first,
// and only a yes closes the control.
void CEditModel::OnCloseButton()
{
    IActionArea* actionArea = m_controller != nullptr ? m_controller->GetActionArea() : nullptr;
    // Disabled before anything is asked, so that a second click cannot start another request while
    // the question is open.
    if (actionArea != nullptr)
        actionArea->EnableButton(CloseButtonId, false);
    if (m_methodProxy.GetMethodState() != MethodState_Running)
    {
        RequestClose(actionArea);
        return;
    }
    IUserInteractionPtr interaction(m_baseServices.GetInterfacePtr());
    LONG answer = 0;
    // With nobody to ask, the error code stands in for the answer and the code below treats it
    // like a no.
    const HRESULT hr = interaction != nullptr
                           ? interaction->_AskUser(MessageQuestion, Text(u"ONLINEUI_MSGBOX_TITLE"),
                                                   Text(u"ONLINEUI_CANNOT_CLOSE_UI"), ButtonsYesNo, DefaultButtonNo,
                                                   &answer)
                           : E_NOINTERFACE;
    if (SUCCEEDED(hr) && answer == AnswerYes)
    {
        // The user chose to close the running method with the control: the
        // release that follows is not refused again.
        m_closeConfirmed = true;
        // If this request fails, RequestClose takes the confirmation back and enables the button
        // again.
        RequestClose(actionArea);
        return;
    }
    // Declined, or nobody could be asked: the control stays open, and so
    // does the way to close it.
    if (actionArea != nullptr)
        actionArea->EnableButton(CloseButtonId, true);
}

void CEditModel::RequestClose(IActionArea* actionArea)
{
    // The frame closes the control in its own time; Close stays disabled
    // meanwhile, so that one click asks once. A request the DTM does not
    // take leaves the control open: Close works again.
    const HRESULT hr = m_baseServices != nullptr ? m_baseServices->_CloseRequest(m_invokeId) : E_NOINTERFACE;
    if (SUCCEEDED(hr))
        return;
    Log("the close request failed (" + std::to_string(hr) + "); the control stays open");
    // The close did not come about, so a later attempt with a method running has to ask again.
    m_closeConfirmed = false;
    if (actionArea != nullptr)
        actionArea->EnableButton(CloseButtonId, true);
}

void CEditModel::OnCloseRefused()
{
    // The frame keeps the control open: a confirmation to close the running
    // method no longer stands, and Close works again unless a method or edit
    // action owns the interface (its end gives the buttons back).
    m_closeConfirmed = false;
    if (m_methodProxy.GetMethodState() == MethodState_Running || m_controller == nullptr)
        return;
    if (IActionArea* actionArea = m_controller->GetActionArea())
        actionArea->EnableButton(CloseButtonId, true);
}

// The tag names the method to start. The reload that follows is harmless to a method's page, since
// LoadViewData returns for that view and asks for no pre-edit action while a method runs.
bool CEditModel::OnCommand(CCommandEvent& event)
{
    m_reloadSuppressed = false;
    m_methodProxy.StartMethod(event.GetTag());
    return true;
}

// Clears away what belonged to the view being left, before HandleEvent loads the new one: its
// pending reads are cancelled and its timer stopped. LoadViewData then asks for the new view's
// reads and starts the timer if it has ids to refresh.
bool CEditModel::OnViewActivated(CViewActivatedEvent& event)
{
    const LONG viewId = event.GetViewId();
    // Newest first, the order IsRecentView counts on. It is added before pruning, so the view just
    // activated is among the recent ones.
    m_viewHistory.push_front(viewId);
    PruneViews();
    CancelReads();
    StopCyclicTimer();
    m_reloadSuppressed = false;
    if (m_controller != nullptr)
        if (IApplicationView* view = m_controller->GetView(viewId))
            view->RefreshEnabledStates();
    return true;
}

// The two trend views are built here; requests for other views go to the base.
bool CEditModel::OnViewRequest(CViewRequestEvent& event)
{
    const LONG viewId = event.GetViewId();
    if ((viewId == PVTrendViewId || viewId == CurrentTrendViewId) && m_controller != nullptr)
    {
        // Stays null when the window could not be created. Then no view is added, and the request
        // still counts as handled.
        std::unique_ptr<IApplicationView> owned;
        if (viewId == PVTrendViewId)
        {
            auto trend = std::make_unique<CPVGraphView>(m_descriptionFactory.get(), m_parameterAccess.GetInterfacePtr());
            if (trend->Create(m_controller->GetMainWindow()) != nullptr)
            {
                trend->SetController(m_controller);
                // Starting range of the process value. The chart of the current sets its own
                // limits in InitializeChart.
                trend->SetRangeMinimum(0.0);
                trend->SetRangeMaximum(100.0);
                owned = std::move(trend);
            }
        }
        else
        {
            auto trend =
                std::make_unique<CCurrentGraphView>(m_descriptionFactory.get(), m_parameterAccess.GetInterfacePtr());
            if (trend->Create(m_controller->GetMainWindow()) != nullptr)
            {
                trend->SetController(m_controller);
                owned = std::move(trend);
            }
        }
        // The controller owns a trend view it has taken, and deletes it when
        // it removes the view; the model finds it again by its id.
        if (owned != nullptr && m_controller->AddView(viewId, owned.get()))
            owned.release();
        m_reloadSuppressed = true;
        return true;
    }
    CEditModelCommon::OnViewRequest(event);
    // Set after the base call, so that nothing the base does to the flag can bring the reload
    // back.
    m_reloadSuppressed = true;
    return true;
}

// Writes in two steps: the DTM first takes and checks the value, then the edit session is asked to
// send it to the device. The post-edit action is asked for only when both have gone through and no
// method is running. A failed call raises to WriteEventValue, which logs it.
void CEditModel::WriteValue(CUIEventBase& event, ULONG parameterId, const _bstr_t& tag, const _bstr_t& value)
{
    if (m_parameterAccess == nullptr)
        return;
    BSTR errorText = nullptr;
    const HRESULT hr =
        m_parameterAccess->_SetParameterValue(m_uiKind, static_cast<LONG>(parameterId), value, &errorText);
    const _bstr_t error(errorText, false);
    if (FAILED(hr))
        _com_issue_error(hr);
    // An error text means that the DTM did not accept the value. It is shown on the control, and
    // the reload is suppressed so that the user can correct the entry instead of losing it.
    if (error.length() != 0)
    {
        event.SetError(error);
        m_reloadSuppressed = true;
        return;
    }
    if (!ManageEditSession(EditActionWrite, tag))
    {
        OnWriteRefused(event, parameterId, tag);
        return;
    }
    if (m_methodProxy.GetMethodState() != MethodState_Running && ManageEditSession(EditActionPostEdit, tag))
        m_methodProxy.BeginEditAction();
}

void CEditModel::OnWriteRefused(CUIEventBase& event, ULONG parameterId, const _bstr_t& tag)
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
    // The tag is the fallback name, used when the description cannot be read or has no label.
    _bstr_t label = tag;
    try
    {
        LONG kind = 0;
        BSTR data = nullptr;
        const HRESULT hr =
            m_parameterAccess->_GetParameterDescription(m_uiKind, static_cast<LONG>(parameterId), &kind, &data);
        const _bstr_t controlData(data, false);
        if (SUCCEEDED(hr))
        {
            // The parameter's own label, on the description's root (an entry
            // of a choice list below it has a label of its own).
            const _bstr_t shown = CGlobalUtilities::GetValue(CGlobalUtilities::LoadXml(controlData),
                                                             _bstr_t(u"/*/@label"), _bstr_t(u""));
            if (shown.length() != 0)
                label = shown;
        }
    }
    catch (...)
    {
        // The message names the parameter by its id then.
    }
    // Only the first "%s" of the text is replaced, so a label that itself contains "%s" is left as
    // it is.
    event.SetError(CStringUtilities::ReplaceFirst(Text(u"ERROR_WRITING_PARAM"), _bstr_t(u"%s"), label));
    // The read is queued past the DTM's limit of edit-session requests, so it
    // also comes when the refusal was for a full queue; its notification 100
    // shows the device's value and clears the error.
    VARIANT_BOOL queued = VARIANT_FALSE;
    const HRESULT hr = m_parameterAccess->_QueueParameterRead(m_uiKind, _bstr_t(u""), parameterId, 0, &queued);
    if (FAILED(hr))
        Log("the device's value of parameter " + std::to_string(parameterId) + " could not be asked for (" +
            std::to_string(hr) + ")");
}

// Shared frame of the value handlers. The event's tag is the parameter's id, and `valueOf`
// supplies the text to write. It is called inside the try block, so an exception from it is logged
// under `failure` like one from the write. With `signedTag`, a tag of "-1" becomes 4294967295 and
// turns back into -1 in the cast to LONG in WriteValue.
template <class Event, class ValueOf>
void CEditModel::WriteEventValue(Event& event, ValueOf valueOf, const char* failure, bool signedTag)
{
    try
    {
        const _bstr_t tag = event.GetTag();
        const WCHAR* text = static_cast<const WCHAR*>(tag);
        const ULONG parameterId =
            signedTag ? static_cast<ULONG>(CConversions::to_long(text, 10)) : CConversions::to_ulong(text, 10);
        WriteValue(event, parameterId, tag, valueOf());
    }
    catch (...)
    {
        Log(failure);
    }
}

bool CEditModel::OnBitEnumSet(CBitEnumSetEvent& event)
{
    m_reloadSuppressed = false;
    if (!event.IsValid())
        return true;
    // The set bits are written as one unsigned decimal number: bits 0 and 2 give "5".
    WriteEventValue(
        event, [&] { return _bstr_t(CConversions::to_string(static_cast<unsigned int>(event.GetValue()))); },
        "a bit enumeration value could not be written");
    return true;
}

// Two tags are in play: the event's tag names the parameter, and the tag of the choice is the
// value written, not the text the user sees.
bool CEditModel::OnComboBoxSet(CComboBoxSetEvent& event)
{
    m_reloadSuppressed = false;
    const CChoice choice = event.GetChoice();
    if (choice.IsInvalid())
        return false;
    WriteEventValue(event, [&] { return _bstr_t(choice.GetTag()); }, "a choice could not be written");
    return true;
}

bool CEditModel::OnTextDataSet(CTextDataSetEvent& event)
{
    m_reloadSuppressed = false;
    // An invalid text is reported as not handled, whereas the handlers for bits and generic values
    // answer true for an invalid event.
    if (!event.IsValid())
        return false;
    // The last argument has the tag read as a signed number; the other handlers read it as
    // unsigned.
    WriteEventValue(event, [&] { return _bstr_t(event.GetText()); }, "a text value could not be written", true);
    return true;
}

// Writes the event's value as it stands, without a conversion of its own; the DTM's check in
// WriteValue decides whether it is accepted.
bool CEditModel::OnGenericSet(CGenericSetEvent& event)
{
    m_reloadSuppressed = false;
    if (!event.IsValid())
        return true;
    WriteEventValue(event, [&] { return _bstr_t(event.GetValue()); }, "a value could not be written");
    return true;
}
