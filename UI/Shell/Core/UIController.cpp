/*
 * Connects the edit model, the areas and the views of one control through pointers the core hands
 * over, which may be null and are tested before use. Events run from DispatchEvent to the edit
 * model. ShowView lets the edit model create a missing view, swaps the windows in the right
 * splitter pane and reports the activation through DispatchEvent. UpdateUI carries notifications
 * the other way. Calls into views can change m_views, so the refresh and notification loops walk
 * copied ids, and the teardown loops take an entry out before they touch its view.
 */
#include "UI/Shell/Core/UIController.h"

#include "UI/Shell/Core/DtmInfo.h"

#include <vector>

#include "Common/GlobalUtilities.h"
#include "Contracts/ControlNotifications.h"
#include "UI/Shell/Areas/ActionArea.h"
#include "UI/Shell/Areas/FdtSplitterWindow.h"
#include "UI/Contracts/IApplicationView.h"
#include "UI/Shell/Core/IUIEditModel.h"
#include "UI/Shell/Areas/IdentificationArea.h"
#include "UI/Shell/Core/KeyboardNavigationHook.h"
#include "UI/Shell/Layout/LayoutDescriptionParser.h"
#include "UI/Shell/Areas/NavigationArea.h"
#include "UI/Shell/Areas/StatusArea.h"
#include "UI/Shell/Areas/ToolbarArea.h"
#include "UI/Contracts/Events/ViewEvent.h"

namespace
{
// The keyboard hook's slot of the current view.
constexpr int ViewPane = 1;

// Counts one dispatch in progress for its scope, also when it ends by an
// exception.
class BusyScope
{
public:
    explicit BusyScope(int& depth) : m_depth(depth) { ++m_depth; }
    ~BusyScope() { --m_depth; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    int& m_depth;
};

// Runs one receiver's part of a notification: a receiver that throws loses
// only its own part; the fan-out goes on with the next.
template <class Call>
void Deliver(Call&& call) noexcept
{
    // Deliver is noexcept, so an exception that got past this block would end the process.
    try
    {
        call();
    }
    catch (...)
    {
    }
}
} // namespace

CUIController::~CUIController()
{
    // Views that Terminate did not see (the control window never existed)
    // are still owned here. The areas and the edit model may be gone
    // already: the views' teardown must not reach them.
    m_keyboardHook = nullptr;
    // ForgetAreasAndModel leaves this pointer set, so it is cleared here. A view that reports a
    // state change during its teardown would otherwise reach the area through OnViewStateChanged.
    m_navigationArea = nullptr;
    ForgetAreasAndModel();
    DestroyRegisteredViews();
}

bool CUIController::DispatchEvent(CUIEventBase* event)
{
    if (m_editModel == nullptr)
        return false;
    // With a nested dispatch the depth goes 0, 1, 2, 1, 0, so IsBusy stays true until the
    // outermost handler has returned.
    BusyScope busy(m_busyDepth);
    return m_editModel->HandleEvent(event);
}

void CUIController::ShowView(LONG viewId)
{
    if (m_mainFrame == nullptr)
        return;
    IApplicationView* view = GetView(viewId);
    if (view == nullptr)
    {
        // The edit model makes and registers the view while it handles the
        // request; this is not a dispatch and leaves the busy state alone.
        if (m_editModel != nullptr)
        {
            CViewRequestEventImpl request(viewId);
            m_editModel->HandleEvent(&request);
        }
        // The result of HandleEvent is not used. Whether the request succeeded shows only in the
        // registry: the view must have been added under this id by now.
        view = GetView(viewId);
        if (view == nullptr)
            return;
    }

    // The pane, not m_currentViewId, tells what is on screen. A window that belongs to no
    // registered view is hidden without a Deactivate call.
    const HWND shown = m_mainFrame->GetSplitterPane(SPLIT_PANE_RIGHT);
    if (::IsWindow(shown))
    {
        if (IApplicationView* previous = FindViewByWindow(shown))
            previous->Deactivate();
        ::ShowWindow(shown, SW_HIDE);
    }

    const HWND window = view->GetWindow();
    if (!::IsWindow(window))
        return;
    m_mainFrame->SetSplitterPane(SPLIT_PANE_RIGHT, window, true);
    ::ShowWindow(window, SW_SHOW);
    if (m_keyboardHook != nullptr)
        m_keyboardHook->AddWindow(ViewPane, window);
    view->Activate();
    // Set after Activate and before the event: during Activate, GetCurrentViewId still answers the
    // previous id, while the edit model handling the event already sees the new one.
    m_currentViewId = viewId;
    CViewActivatedEventImpl activated(viewId);
    DispatchEvent(&activated);
}

void CUIController::UpdateView(LONG viewId, const _bstr_t& viewData)
{
    if (IApplicationView* view = GetView(viewId))
        view->UpdateControls(viewData);
}

void CUIController::UpdateViewFromDocument(LONG viewId, IXMLDOMDocument2Ptr viewData)
{
    if (viewData == nullptr)
        return;
    if (IApplicationView* view = GetView(viewId))
        view->UpdateControlsFromDocument(viewData);
}

void CUIController::LoadLayout(const _bstr_t& layout)
{
    if (layout.length() == 0 || m_navigationArea == nullptr || m_mainFrame == nullptr)
        return;
    CLayoutDescriptionParser parser;
    parser.Initialize(m_mainFrame->m_hWnd, this, m_navigationArea);
    parser.Parse(layout);
}

bool CUIController::AddView(LONG viewId, IApplicationView* view)
{
    // An id already registered is not replaced: emplace keeps the first view and the answer is
    // false, so the rejected view does not become the registry's to delete. A null view does take
    // up the id, though GetView then answers null as for an unknown id.
    return m_views.emplace(viewId, view).second;
}

HWND CUIController::GetMainWindow()
{
    return m_mainFrame != nullptr ? m_mainFrame->m_hWnd : nullptr;
}

void CUIController::DestroyAllViews()
{
    // Each round starts again at begin(), so no iterator is held while a view's teardown changes
    // the map. Unlike DestroyRegisteredViews, this loop does not deactivate the views and lets
    // exceptions through.
    while (!m_views.empty())
    {
        // The entry goes first, so that the view cannot be found while it is
        // being destroyed.
        const auto first = m_views.begin();
        IApplicationView* view = first->second;
        m_views.erase(first);
        DestroyView(view);
    }
}

// Does not touch the registry. The callers here erase the entry first, and any other caller with a
// registered view must do so too, or m_views would keep a pointer to a deleted object.
void CUIController::DestroyView(IApplicationView* view)
{
    if (view == nullptr)
        return;
    const HWND window = view->GetWindow();
    // The window goes before the object, because DestroyWindow sends its messages synchronously
    // and the view must still exist to handle them.
    if (::IsWindow(window))
        ::DestroyWindow(window);
    delete view;
}

void CUIController::RemoveView(LONG viewId)
{
    const auto found = m_views.find(viewId);
    if (found == m_views.end())
        return;
    IApplicationView* view = found->second;
    m_views.erase(found);
    DestroyView(view);
}

LONG CUIController::GetCurrentViewId()
{
    return m_currentViewId;
}

IIdentificationArea* CUIController::GetIdentificationArea()
{
    return m_identificationArea;
}

IActionArea* CUIController::GetActionArea()
{
    return m_actionArea;
}

IStatusArea* CUIController::GetStatusArea()
{
    return m_statusArea;
}

IToolbarArea* CUIController::GetToolbarArea()
{
    return m_toolbarArea;
}

INavigationArea* CUIController::GetNavigationArea()
{
    return m_navigationArea;
}

IApplicationView* CUIController::GetView(LONG viewId)
{
    const auto found = m_views.find(viewId);
    return found != m_views.end() ? found->second : nullptr;
}

void CUIController::HideActionArea(bool hide)
{
    if (m_actionArea == nullptr)
        return;
    ::ShowWindow(m_actionArea->m_hWnd, hide ? SW_HIDE : SW_SHOW);
    static_cast<IWindowVisibility*>(m_actionArea)->SetVisible(!hide);
    RequestLayout();
}

void CUIController::HideToolbar(bool hide)
{
    if (m_toolbarArea == nullptr)
        return;
    // Only the flag changes here; unlike HideActionArea, there is no direct ShowWindow call before
    // the layout is requested.
    static_cast<IWindowVisibility*>(m_toolbarArea)->SetVisible(!hide);
    RequestLayout();
}

void CUIController::SetNavigationHidden(bool hidden)
{
    if (m_editModel == nullptr || m_mainFrame == nullptr)
        return;
    // Hiding the navigation means showing the right pane alone; SPLIT_PANE_NONE ends the
    // single-pane mode. The splitter holds this state, and IsNavigationHidden reads it back from
    // there.
    m_mainFrame->SetSinglePaneMode(hidden ? SPLIT_PANE_RIGHT : SPLIT_PANE_NONE);
}

bool CUIController::IsNavigationHidden()
{
    return m_mainFrame != nullptr && m_mainFrame->GetSinglePaneMode() == SPLIT_PANE_RIGHT;
}

bool CUIController::IsRegistered()
{
    return m_registered;
}

void CUIController::SetRegistered(bool registered)
{
    m_registered = registered;
}

bool CUIController::IsPrivateDialogEnabled()
{
    return m_privateDialogEnabled;
}

void CUIController::SetPrivateDialogEnabled(bool enabled)
{
    m_privateDialogEnabled = enabled;
}

void CUIController::SetSplitterPosition(int pixels)
{
    m_splitterPosition = pixels;
}

void CUIController::SetSplitterRatio(double ratio)
{
    m_splitterRatio = ratio;
}

void CUIController::ShowHelp(LONG viewId, ULONG helpContextId)
{
    if (m_editModel != nullptr)
        m_editModel->OnHelp(viewId, helpContextId);
}

void CUIController::SetUserLevel(const _bstr_t& userLevel)
{
    // An unchanged level stops here, so a repeated notification does not refresh all views again.
    if (userLevel == m_userLevel)
        return;
    // copy() allocates a new string and `false` makes the _bstr_t take it over without copying
    // once more. The member therefore does not share the caller's reference-counted buffer.
    m_userLevel = _bstr_t(userLevel.copy(), false);
    RefreshAllViews();
}

_bstr_t CUIController::GetUserLevel()
{
    return m_userLevel;
}

bool CUIController::IsEditingAllowed()
{
    // Without an edit model nothing restricts editing, so the answer is true.
    return m_editModel != nullptr ? m_editModel->IsEditingAllowed() : true;
}

void CUIController::RefreshAllViews()
{
    for (const LONG viewId : ViewIds())
    {
        // Looked up again for each id, because refreshing one view may have removed a later one.
        if (IApplicationView* view = GetView(viewId))
            view->RefreshEnabledStates();
    }
}

void CUIController::SetProgId(const _bstr_t& progId)
{
    m_progId = _bstr_t(progId.copy(), false);
}

_bstr_t CUIController::GetProgId()
{
    return m_progId;
}

void CUIController::OnViewStateChanged(LONG viewId, int state)
{
    if (m_navigationArea != nullptr)
        static_cast<INavigationArea*>(m_navigationArea)->UpdateEntryState(viewId, state);
    if (m_editModel != nullptr)
        m_editModel->OnViewStateChanged(viewId);
}

void CUIController::SetTextResource(ITextResource* textResource)
{
    m_textResource = textResource;
}

ITextResource* CUIController::GetTextResource()
{
    return m_textResource;
}

void CUIController::SetBroadcastToAllViews(bool broadcast)
{
    m_broadcastToAllViews = broadcast;
}

bool CUIController::IsBusy()
{
    return m_busyDepth > 0;
}

void CUIController::UpdateUI(LONG notificationId, const _bstr_t& text)
{
    // Runs before the fan-out, so that receivers asking for the user level or the private dialog
    // setting get the new values. The notification still goes on to them afterwards.
    if (notificationId == NotifyDtmInfo)
        Deliver([&] { ApplyDtmInfo(text); });

    // Each receiver is asked for its pointer when its turn comes: a receiver
    // before it may have changed the set of receivers.
    if (m_actionArea != nullptr)
        Deliver([&] { static_cast<IInternalUpdateUI*>(m_actionArea)->UpdateUI(notificationId, text); });
    if (m_editModel != nullptr)
        Deliver([&] { m_editModel->UpdateUI(notificationId, text); });
    if (m_identificationArea != nullptr)
        Deliver([&] { static_cast<IInternalUpdateUI*>(m_identificationArea)->UpdateUI(notificationId, text); });
    if (m_statusArea != nullptr)
        Deliver([&] { static_cast<IInternalUpdateUI*>(m_statusArea)->UpdateUI(notificationId, text); });
    if (m_toolbarArea != nullptr)
        Deliver([&] { static_cast<IInternalUpdateUI*>(m_toolbarArea)->UpdateUI(notificationId, text); });

    if (m_broadcastToAllViews)
    {
        // The ids are fixed before the first call: a view added during the loop misses this
        // notification, and one removed before its turn is skipped.
        for (const LONG viewId : ViewIds())
        {
            if (IApplicationView* view = GetView(viewId))
                Deliver([&] { view->UpdateUI(notificationId, text); });
        }
    }
    else if (IApplicationView* view = GetView(m_currentViewId))
    {
        Deliver([&] { view->UpdateUI(notificationId, text); });
    }
}

IApplicationView* CUIController::FindViewByWindow(HWND window)
{
    IApplicationView* match = nullptr;
    for (const auto& [viewId, view] : m_views)
    {
        // The null test is needed because AddView accepts a null view.
        if (view != nullptr && view->GetWindow() == window)
            match = view; // ascending ids: the last match has the highest id
    }
    return match;
}

void CUIController::Terminate()
{
    if (m_keyboardHook != nullptr)
        m_keyboardHook->RemoveWindow(ViewPane);
    // The views go first, while the areas and the edit model can still be reached, since
    // deactivating a view may raise events or state changes. The destructor uses the opposite
    // order because those parts may no longer exist there.
    DestroyRegisteredViews();
    ForgetAreasAndModel();
}

void CUIController::ForgetAreasAndModel() noexcept
{
    m_actionArea = nullptr;
    m_mainFrame = nullptr;
    m_statusArea = nullptr;
    m_toolbarArea = nullptr;
    m_identificationArea = nullptr;
    m_editModel = nullptr;
}

void CUIController::DestroyRegisteredViews() noexcept
{
    while (!m_views.empty())
    {
        const auto first = m_views.begin();
        IApplicationView* view = first->second;
        // Erased before any call that can throw, so each round shortens the map and the loop ends
        // even if every view fails.
        m_views.erase(first);
        // Has its own handler so that a failing Deactivate does not skip the destruction below.
        try
        {
            if (view != nullptr && view->IsActive())
                view->Deactivate();
        }
        catch (...)
        {
        }
        try
        {
            DestroyView(view);
        }
        catch (...)
        {
        }
    }
}

void CUIController::ApplyDtmInfo(const _bstr_t& text)
{
    const std::shared_ptr<const CDtmInfo> info = CDtmInfo::Of(text);
    if (info == nullptr)
        return;
    const _bstr_t privateDialog = info->Any(u"isPrivateDialogEnabled");
    // An empty answer keeps the current setting. Otherwise only "1" enables the dialog: "0" and
    // also "true" switch it off.
    if (privateDialog.length() != 0)
        m_privateDialogEnabled = privateDialog == _bstr_t(u"1");
    const _bstr_t userLevel = info->Any(u"userLevel");
    if (userLevel.length() != 0)
        SetUserLevel(userLevel);
}

// The message is posted, not sent, so the layout runs from the message loop after the calling code
// has returned.
void CUIController::RequestLayout()
{
    if (m_mainFrame == nullptr)
        return;
    ::PostMessageW(::GetParent(m_mainFrame->m_hWnd), WM_SIZE, 0, 0);
}

std::vector<LONG> CUIController::ViewIds() const
{
    std::vector<LONG> ids;
    ids.reserve(m_views.size());
    for (const auto& entry : m_views)
        ids.push_back(entry.first);
    return ids;
}
