/*
 * Runs the control that shows a DTM's user interface: it registers with the DTM, builds the child
 * windows, starts the edit model and passes the DTM's notifications to the controller. Init and
 * the dialog's initialization may come in either order; whichever comes second creates the user
 * interface, which m_layoutReady and m_userInterfacePending decide. With asynchronous delivery,
 * notifications that cannot be delivered at once wait in a queue, emptied by posted messages, a
 * retry timer or the next notification. PrepareToRelease ends the binding to the DTM, while
 * WM_DESTROY takes down the controller, the hooks and the timer.
 */
#include "UI/Shell/Core/FdtActiveXImpl.h"

#include "UI/Shell/Core/IUIEditModel.h"
#include "UI/Contracts/SharedIcons.h"
#include "UI/Shell/Areas/ToolTipManager.h"

#include "Common/FdtEnumConverter.h"
#include "Common/GlobalUtilities.h"

#include "Platform/CommCtrl.h"
#include "Contracts/FrameworkInterfaces.h"

namespace
{

// Tab panes of the keyboard navigation: the navigation tree, the view, the action area.
constexpr int NavigationPane = 0;
// The value 1 between the two constants is the view's pane, which is not registered with the
// keyboard hook here.
constexpr int ActionPane = 2;

// How often a notification that found the controller busy is offered again.
constexpr UINT RetryPeriodMs = 50;

// The clip styles keep the areas from painting over each other and over their own children.
constexpr DWORD ChildStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN; // 0x56000000
// 0x01 + 0x02 + 0x04 + 0x20. TVS_SHOWSELALWAYS keeps the selected entry marked while another pane
// has the focus.
constexpr DWORD TreeStyles = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS; // 0x27

// The status bar's connection-state value of the DTM's state name.
int ConnectionStateOf(const _bstr_t& state)
{
    if (state == _bstr_t(u"Online"))
        return 0;
    if (state == _bstr_t(u"GoingOnline"))
        return 2;
    if (state == _bstr_t(u"GoingOffline"))
        return 3;
    if (state == _bstr_t(u"Aborted"))
        return 4;
    // Any other name gives 1, including the empty text used when the DTM's information has no
    // state.
    return 1;
}

} // namespace

CFdtActiveXImpl::CFdtActiveXImpl() = default;

CFdtActiveXImpl::~CFdtActiveXImpl()
{
    // OnDestroy clears the flag after uninstalling, so this runs only if the hook is still in
    // place.
    if (m_toolTipHookInstalled)
        CToolTipManager::UninstallHook(this);
}

// ---- COM entry points ----------------------------------------------------------------------------

HRESULT CFdtActiveXImpl::Init(BSTR invokeId, BSTR functionCall, IUnknown* dtm, VARIANT_BOOL* result)
{
    VARIANT_BOOL answer = VARIANT_FALSE;
    try
    {
        // A control is bound once: a second Init would register it again
        // under another invoke id (or with another object), and its release
        // would give back only the last registration, leaving the DTM holding
        // the control and the data set's lock.
        if (dtm != nullptr && m_dtm == nullptr)
        {
            const _bstr_t call(functionCall, true);
            // A string_view needs a valid pointer, but a null BSTR yields a null one; an empty
            // literal of length 0 takes its place.
            const std::u16string_view text(static_cast<const OLECHAR*>(call) ? static_cast<const OLECHAR*>(call) : u"",
                                           call.length());
            // The call is accepted by a plain text search for the schema name, without parsing. If
            // the name is missing, m_dtm stays null and Init can be called again.
            if (text.find(u"x-schema:DTMFunctionCallSchema.xml") != std::u16string_view::npos)
            {
                m_invokeId = _bstr_t(invokeId, true);
                // Set before Register, which queries its interfaces. It stays set even if Register
                // answers false, so a further Init does nothing until PrepareToRelease clears it.
                m_dtm = dtm;
                m_functionCall = call;
                VARIANT_BOOL registered = VARIANT_FALSE;
                // Register's return value says that a registration call was made, while registered
                // carries the DTM's own answer. Init can therefore answer VARIANT_TRUE although
                // the DTM refused; the controller then counts as not registered, and
                // CEditModelBase::IsEditingAllowed answers false.
                if (Register(registered))
                {
                    m_registered = registered == VARIANT_TRUE;
                    m_controller.SetRegistered(m_registered);
                    answer = VARIANT_TRUE;
                }
                // The views' controls and their validators take their texts
                // from the controller: each control of the library its own.
                m_controller.SetTextResource(&m_textProvider);
                m_controller.SetProgId(m_progId);
                // The user interface needs the child windows; before dialog
                // initialization it is created there.
                if (m_layoutReady)
                    CreateUserInterface();
                else
                    m_userInterfacePending = true;
            }
        }
    }
    catch (...)
    {
        // The prepared answer stands; the control stays as far as it got.
    }
    // The caller may pass no result pointer. Failures show only in the answer, as the method
    // returns S_OK in either case.
    if (result != nullptr)
        *result = answer;
    return S_OK;
}

bool CFdtActiveXImpl::Register(VARIANT_BOOL& registered)
{
    IUnknownPtr self;
    // Attach adds no reference, so the one GetControlUnknown hands out is released when self goes
    // out of scope.
    self.Attach(GetControlUnknown());
    // Constructing the smart pointer queries the interface and gives null when the DTM lacks it.
    // Control services are preferred; base services are the fallback.
    IDTMControlServicesPtr controlServices(m_dtm);
    if (controlServices != nullptr)
    {
        m_textProvider.SetControlServices(controlServices);
        if (self == nullptr)
            return false;
        // The HRESULT is not looked at; a call that writes no answer leaves the VARIANT_FALSE set
        // by Init.
        controlServices->_RegisterActiveXControl(m_progId, m_invokeId, self, VARIANT_TRUE, &registered);
        return true;
    }
    IDTMBaseServicesPtr baseServices(m_dtm);
    if (baseServices != nullptr)
    {
        m_textProvider.SetBaseServices(baseServices);
        baseServices->_RegisterActiveXControl(m_progId, m_invokeId, self, VARIANT_TRUE, &registered);
        return true;
    }
    return false;
}

// Tries the interfaces in the same order as Register, so the control is given back where it was
// registered. It needs m_dtm, which must not be cleared before.
void CFdtActiveXImpl::Unregister(VARIANT_BOOL unlock)
{
    VARIANT_BOOL done = VARIANT_FALSE;
    IDTMControlServicesPtr controlServices(m_dtm);
    if (controlServices != nullptr)
    {
        controlServices->_UnregisterActiveXControl(m_invokeId, unlock, &done);
        return;
    }
    IDTMBaseServicesPtr baseServices(m_dtm);
    if (baseServices != nullptr)
        baseServices->_UnregisterActiveXControl(m_invokeId, unlock, &done);
}

HRESULT CFdtActiveXImpl::PrepareToRelease(VARIANT_BOOL* result)
{
    VARIANT_BOOL answer = VARIANT_FALSE;
    try
    {
        // A model that refuses to close leaves everything as it is, and the answer is
        // VARIANT_FALSE.
        if (m_editModel == nullptr || m_editModel->CanClose())
        {
            if (m_dtm != nullptr)
            {
                // Read before m_registered is cleared below: unlocking is requested only if the
                // DTM accepted the registration.
                const VARIANT_BOOL unlock = m_registered ? VARIANT_TRUE : VARIANT_FALSE;
                if (m_editModel != nullptr)
                {
                    // The model stops while the DTM is still held and registered. If Stop raises,
                    // the steps below are skipped, m_dtm stays set and the answer is
                    // VARIANT_FALSE.
                    m_editModel->Stop();
                    m_controller.SetEditModel(nullptr);
                    m_editModel = nullptr;
                }
                Unregister(unlock);
                m_registered = false;
                // Cleared after Unregister has used it. Init binds only while this pointer is
                // null.
                m_dtm = nullptr;
            }
            answer = VARIANT_TRUE;
        }
    }
    catch (...)
    {
        // The prepared answer stands.
    }
    if (result != nullptr)
        *result = answer;
    return S_OK;
}

HRESULT CFdtActiveXImpl::OnUpdateUI(LONG notificationId, VARIANT payload)
{
    try
    {
        // Queued while the controller dispatches an event or an earlier
        // notification is still being delivered, and behind every item that
        // waits already, so that the DTM's order holds.
        if (m_asynchronousDelivery && (IsControllerBusy() || m_delivering > 0 || !m_notifications.empty()))
        {
            auto item = std::make_unique<NotificationItem>();
            item->id = notificationId;
            // Copied, because the caller's payload need not outlive this call.
            item->payload = _variant_t(payload);
            m_notifications.push_back(std::move(item));
            // When busy, a message is posted that DrainNotifications takes up later. Otherwise
            // only older items were in the way, and all are delivered now: with A waiting and B
            // arriving, the queue is A, B and goes out in that order.
            if (IsControllerBusy() || m_delivering > 0)
                ::PostMessageW(GetWindowHandle(), UIM_NOTIFICATION, 0, 0);
            else
                DeliverQueued();
            return S_OK;
        }
        Deliver(notificationId, payload);
        return S_OK;
    }
    catch (...)
    {
        return E_FAIL;
    }
}

void CFdtActiveXImpl::Deliver(LONG id, const VARIANT& payload)
{
    _variant_t text(payload);
    // Raises when the payload has no text form. This happens before the depth is counted, so
    // m_delivering is not touched.
    if (text.vt != VT_BSTR)
        text.ChangeType(VT_BSTR);
    ++m_delivering;
    // Lowers the depth even when UpdateUI raises. Without it m_delivering would stay above 0, and
    // with asynchronous delivery later notifications would only pile up in the queue.
    struct Leave
    {
        int& depth;
        ~Leave() { --depth; }
    } leave{m_delivering};
    // If the DTM sends another notification from within this call, OnUpdateUI sees m_delivering
    // above 0 and, with asynchronous delivery, queues it.
    m_controller.UpdateUI(id, _bstr_t(text));
}

bool CFdtActiveXImpl::IsControllerBusy()
{
    return m_controller.IsBusy();
}

void CFdtActiveXImpl::DeliverQueued()
{
    while (!m_notifications.empty())
    {
        // Tested before each item, since delivering one may leave the controller busy. The rest
        // then waits for the timer.
        if (IsControllerBusy() || m_delivering > 0)
        {
            StartRetryTimer();
            return;
        }
        // Taken off the queue before delivery, so a nested call cannot deliver it twice and a
        // failing one is not offered again.
        std::unique_ptr<NotificationItem> item = std::move(m_notifications.front());
        m_notifications.pop_front();
        try
        {
            Deliver(item->id, item->payload);
        }
        catch (...)
        {
            // One notification that fails to deliver does not hold back the others.
        }
    }
    StopRetryTimer();
}

void CFdtActiveXImpl::StartRetryTimer()
{
    // Setting a running timer again would restart its 50 ms period, and repeated calls could keep
    // putting the retry off.
    if (m_retryTimerRunning)
        return;
    HWND hWnd = GetWindowHandle();
    // The message number doubles as the timer id, which the WM_TIMER branch compares. Without a
    // window, or when SetTimer fails, the flag stays false and the next call tries again.
    if (hWnd != nullptr && ::SetTimer(hWnd, UIM_NOTIFICATION, RetryPeriodMs, nullptr) != 0)
        m_retryTimerRunning = true;
}

void CFdtActiveXImpl::StopRetryTimer()
{
    if (!m_retryTimerRunning)
        return;
    if (HWND hWnd = GetWindowHandle())
        ::KillTimer(hWnd, UIM_NOTIFICATION);
    m_retryTimerRunning = false;
}

// ---- User interface ------------------------------------------------------------------------------

void CFdtActiveXImpl::CreateUserInterface()
{
    m_userInterfacePending = false;
    if (!m_toolTipHookInstalled)
        m_toolTipHookInstalled = CToolTipManager::InstallHook(this);
    // Runs before the model is started, so that the user level and the private dialog setting are
    // already with the controller.
    UpdateFromDtmInfo();
    if (m_editModel != nullptr)
    {
        m_editModel->Initialize(&m_controller, &m_textProvider, m_dtm, m_invokeId, m_progId);
        m_editModel->SetFunctionCall(m_functionCall);
        m_controller.SetEditModel(m_editModel);
        // Start comes last, when the model has its services and function call and the controller
        // knows the model.
        m_editModel->Start();
    }
    BOOL handled = TRUE;
    // Laid out at once instead of waiting for a message, so that the splitter has its size before
    // its position is applied.
    OnSize(WM_SIZE, 0, 0, handled);
    ApplySplitterPosition();
    if (m_navigationArea.IsWindow())
    {
        // An empty tree answers 0, and selecting 0 leaves the tree without a selected item.
        const LPARAM root = m_navigationArea.SendMessage(TVM_GETNEXTITEM, TVGN_ROOT, 0);
        m_navigationArea.SendMessage(TVM_SELECTITEM, TVGN_CARET, root);
        m_navigationArea.SetFocus();
    }
}

void CFdtActiveXImpl::UpdateFromDtmInfo()
{
    try
    {
        if (m_dtm == nullptr)
            return;
        BSTR text = nullptr;
        if (IDTMControlServicesPtr controlServices(m_dtm); controlServices != nullptr)
            controlServices->_GetDTMInfo(&text);
        else if (IDTMBaseServicesPtr baseServices(m_dtm); baseServices != nullptr)
            baseServices->_GetDTMInfo(&text);
        // Takes over the BSTR and frees it. It stays null when the DTM offers neither service.
        _bstr_t info(text, false);
        IXMLDOMDocument2Ptr document = CGlobalUtilities::LoadXml(info);
        const _bstr_t name = CGlobalUtilities::GetValue(document, u"//@name", u"");
        m_identificationArea.SetTextLine1(m_textProvider.Translate(name));
        const _bstr_t state = CGlobalUtilities::GetValue(document, u"//@state", u"");
        m_statusArea.SetConnectionState(ConnectionStateOf(state));
        const _bstr_t dataSetState = CGlobalUtilities::GetValue(document, u"//@dataSetState", u"");
        // Starts from the default, so the value is defined even if the conversion writes nothing.
        EDataSetState value = DataSetState_default;
        CFdtEnumConverter::FromString(dataSetState, value);
        m_statusArea.SetDataSetState(value);
        const _bstr_t userLevel = CGlobalUtilities::GetValue(document, u"//@userLevel", u"");
        // The level goes to both: the controller's copy decides in
        // CEditModelBase::IsEditingAllowed, while the model keeps its own.
        m_controller.SetUserLevel(userLevel);
        if (m_editModel != nullptr)
            m_editModel->SetUserLevel(userLevel);
        // A missing attribute reads as "0". Only the exact text "1" enables the private dialog;
        // "true" would not.
        const _bstr_t privateDialog = CGlobalUtilities::GetValue(document, u"//@isPrivateDialogEnabled", u"0");
        m_controller.SetPrivateDialogEnabled(privateDialog == _bstr_t(u"1"));
    }
    catch (...)
    {
        // The steps not reached keep their previous values.
    }
}

// ---- Window messages -----------------------------------------------------------------------------

BOOL CFdtActiveXImpl::ProcessCoreMessage(HWND /*hWnd*/, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                         LRESULT& lResult) noexcept
{
    // Handlers get this by reference and clear it to let the message go on to further processing,
    // as OnDestroy does.
    BOOL handled = TRUE;
    try
    {
        switch (uMsg)
        {
        case WM_SIZE:
            lResult = OnSize(uMsg, wParam, lParam, handled);
            return handled;
        case WM_INITDIALOG:
            lResult = OnInitDialog(uMsg, wParam, lParam, handled);
            return handled;
        case WM_DESTROY:
            lResult = OnDestroy(uMsg, wParam, lParam, handled);
            return handled;
        case WM_ERASEBKGND:
            lResult = OnEraseBackground(uMsg, wParam, lParam, handled);
            return handled;
        case WM_NOTIFY:
            // WM_NOTIFY carries many codes; only the tooltip's request for its text is taken here,
            // the others are reported as not handled.
            if (lParam != 0 && reinterpret_cast<const NMHDR*>(lParam)->code == TTN_GETDISPINFOW)
            {
                lResult = OnToolTipText(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), handled);
                return handled;
            }
            return FALSE;
        case UIM_NOTIFICATION:
            lResult = DrainNotifications(uMsg, wParam, lParam, handled);
            return handled;
        case WM_TIMER:
            // Only the retry timer belongs to this control's queue; other timer ids are passed on.
            if (wParam != UIM_NOTIFICATION)
                return FALSE;
            DeliverQueued();
            lResult = 0;
            return TRUE;
        default:
            return FALSE;
        }
    }
    catch (...)
    {
        // No exception leaves the control's window procedure.
        lResult = 0;
        return TRUE;
    }
}

LRESULT CFdtActiveXImpl::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    // Balanced by the Release in OnDestroy.
    CSharedIcons::Acquire();
    // The controller is given the addresses of this control's members before their windows exist,
    // so that it knows the areas when CreateUserInterface starts the model.
    m_controller.SetKeyboardHook(&m_keyboardHook);
    m_controller.SetMainFrame(&m_splitter);
    m_controller.SetActionArea(&m_actionArea);
    m_controller.SetIdentificationArea(&m_identificationArea);
    m_controller.SetStatusArea(&m_statusArea);
    m_controller.SetToolbarArea(&m_toolbarArea);
    m_controller.SetNavigationArea(&m_navigationArea);
    m_navigationArea.SetController(&m_controller);
    m_actionArea.SetEventSink(&m_controller);
    m_toolbarArea.SetEventSink(&m_controller);
    CreateChildWindows();
    // Init came first and left the creation to this point, where the child windows exist.
    if (m_userInterfacePending)
    {
        try
        {
            CreateUserInterface();
        }
        catch (...)
        {
            // The control shows what was built; Init has answered already.
        }
    }
    return TRUE;
}

void CFdtActiveXImpl::CreateChildWindows()
{
    HWND hWnd = GetWindowHandle();
    m_splitter.Create(hWnd, nullptr, nullptr, ChildStyle, WS_EX_CONTROLPARENT | WS_EX_CLIENTEDGE);
    // With full drag off, WTL's splitter draws a ghost bar while the mouse moves and resizes the
    // panes on release.
    m_splitter.m_bFullDrag = false;
    // The tree is the splitter's child, not the dialog's, and has to be its first one:
    // CEditModelCommon::ShowFirstView looks for it there.
    m_navigationArea.Create(m_splitter.m_hWnd, nullptr, nullptr, ChildStyle, 0);
    m_navigationArea.ModifyStyle(0, TreeStyles);
    m_statusArea.Create(hWnd);
    m_statusArea.SetTextResource(&m_textProvider);
    m_toolbarArea.Create(hWnd);
    // WS_EX_CONTROLPARENT lets the dialog's Tab navigation reach the controls inside the area.
    m_toolbarArea.ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    m_toolbarArea.SetTextResource(&m_textProvider);
    m_identificationArea.Create(hWnd);
    m_actionArea.Create(hWnd);
    m_actionArea.ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    m_keyboardHook.AddWindow(ActionPane, m_actionArea.m_hWnd);
    m_keyboardHook.AddWindow(NavigationPane, m_navigationArea.m_hWnd);
    m_splitter.SetSplitterPane(SPLIT_PANE_LEFT, m_navigationArea.m_hWnd);
    // Set only when all windows exist. From here on OnSize arranges them, Init creates the user
    // interface directly and OnDestroy unregisters the panes; the message posted next brings the
    // first layout.
    m_layoutReady = true;
    ::PostMessageW(hWnd, WM_SIZE, 0, 0);
}

LRESULT CFdtActiveXImpl::OnSize(UINT, WPARAM, LPARAM, BOOL&)
{
    if (!m_layoutReady)
        return 0;
    // The size is read from the window and not from the message, because CreateUserInterface and
    // the posted WM_SIZE pass zeros.
    RECT client{};
    ::GetClientRect(GetWindowHandle(), &client);
    const int width = client.right - client.left;
    int left = client.bottom - client.top;
    // Grants each area what it wants, limited to what is left, so no height becomes negative. With
    // a client height of 100 and wishes of 20, 30, 40 and 60, the status bar gets 20, the toolbar
    // 30, the action area 40, the identification area the last 10 and the splitter 0.
    auto take = [&left](int wanted) {
        const int granted = wanted < 0 ? 0 : (wanted > left ? left : wanted);
        left -= granted;
        return granted;
    };
    // The order of these calls is the order of priority in a small window, not the order on
    // screen. A hidden toolbar or action area asks for 0.
    const int statusHeight = take(m_statusArea.GetHeight());
    const int toolbarHeight = take(m_toolbarArea.IsVisible() ? m_toolbarArea.GetHeight() : 0);
    const int actionHeight = take(m_actionArea.IsVisible() ? m_actionArea.GetHeight() : 0);
    const int identificationHeight = take(m_identificationArea.GetHeight());
    const int splitterHeight = left;
    const int total = client.bottom - client.top;

    int y = 0;
    m_identificationArea.MoveWindow(0, y, width, identificationHeight, TRUE);
    y += identificationHeight;
    m_toolbarArea.MoveWindow(0, y, width, toolbarHeight, TRUE);
    y += toolbarHeight;
    m_splitter.MoveWindow(0, y, width, splitterHeight, TRUE);
    y += splitterHeight;
    m_actionArea.MoveWindow(0, y, width, actionHeight, TRUE);
    // Placed from the bottom edge. This meets the end of the action area, since the five heights
    // add up to the total.
    m_statusArea.MoveWindow(0, total - statusHeight, width, statusHeight, TRUE);
    m_actionArea.Invalidate();
    m_actionArea.UpdateWindow();
    // Hidden and shown again so that its panes repaint. While one of its
    // panes has the keyboard focus they are repainted in place instead: a
    // hidden pane would lose the focus, and a field losing it sends what the
    // user typed there and has not sent yet.
    HWND focus = ::GetFocus();
    const bool focusInSplitter = focus != nullptr && (focus == m_splitter.m_hWnd || m_splitter.IsChild(focus));
    if (focusInSplitter)
    {
        ::RedrawWindow(m_splitter.m_hWnd, nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_ERASENOW);
        return 0;
    }
    m_splitter.ShowWindow(SW_HIDE);
    m_splitter.ShowWindow(SW_SHOW);
    return 0;
}

void CFdtActiveXImpl::ApplySplitterPosition()
{
    if (!m_splitter.IsWindow())
        return;
    const double ratio = m_controller.GetSplitterRatio();
    int position = m_controller.GetSplitterPosition();
    // A ratio of 0.0 means that the stored position in pixels applies. Otherwise the ratio wins:
    // 0.25 of a width of 800 gives 200, with fractions cut off.
    if (ratio != 0.0)
    {
        RECT client{};
        ::GetClientRect(GetWindowHandle(), &client);
        position = static_cast<int>((client.right - client.left) * ratio);
    }
    m_splitter.SetSplitterPos(position, true);
}

LRESULT CFdtActiveXImpl::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    // Stopped first, so that no retry reaches a controller that has been terminated.
    StopRetryTimer();
    // The panes are registered with the keyboard hook only once the child windows have been
    // created.
    if (m_layoutReady)
    {
        m_keyboardHook.RemoveWindow(ActionPane);
        m_keyboardHook.RemoveWindow(NavigationPane);
    }
    try
    {
        m_controller.Terminate();
    }
    catch (...)
    {
        // The rest of the teardown still runs.
    }
    CSharedIcons::Release();
    if (m_toolTipHookInstalled)
    {
        CToolTipManager::UninstallHook(this);
        // Keeps the destructor from uninstalling the hook a second time.
        m_toolTipHookInstalled = false;
    }
    m_layoutReady = false;
    // Lets WM_DESTROY go on to further processing after this teardown.
    bHandled = FALSE;
    return 0;
}

LRESULT CFdtActiveXImpl::OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&)
{
    // Nonzero reports the background as erased. The areas fill the client area in OnSize, so
    // painting beneath them would only flicker.
    return 1;
}

LRESULT CFdtActiveXImpl::OnToolTipText(int idCtrl, LPNMHDR pnmh, BOOL& bHandled)
{
    // The toolbar's answer decides whether the request counts as handled; without a toolbar window
    // it is passed on.
    if (m_toolbarArea.IsWindow())
        bHandled = m_toolbarArea.GetToolTipText(idCtrl, reinterpret_cast<NMTTDISPINFOW*>(pnmh)) ? TRUE : FALSE;
    else
        bHandled = FALSE;
    return 0;
}

LRESULT CFdtActiveXImpl::DrainNotifications(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    // One posted message per queued item; an item that finds the controller
    // busy again stays at the front for the retry timer.
    if (!m_notifications.empty())
    {
        if (IsControllerBusy() || m_delivering > 0)
        {
            StartRetryTimer();
        }
        else
        {
            // Removed before delivery, as in DeliverQueued. If Deliver raises, ProcessCoreMessage
            // catches it and this item is not offered again.
            std::unique_ptr<NotificationItem> item = std::move(m_notifications.front());
            m_notifications.pop_front();
            Deliver(item->id, item->payload);
            // While items remain, a running timer is kept to pick them up.
            if (m_notifications.empty())
                StopRetryTimer();
        }
    }
    // A message whose item has already gone out by another path may find the queue empty; it is
    // then handled without doing anything.
    bHandled = TRUE;
    return 0;
}
