// The UI controller of one parameterization control: the registry of its
// application views by id (it owns them and deletes those it destroys), the
// main frame (splitter) and the five areas (not owned), the edit model (not
// owned) and the UI-wide settings. It forwards events to the edit model and
// fans the DTM's notifications out to the areas, the edit model and the views.
//
// Lives on: the control's apartment thread; one per control, a member of the
// ActiveX core. Nothing is locked.
//
// Busy state: a counter of the dispatches in progress, so that a nested
// dispatch (an event raised while another is handled) does not end the outer
// one's busy window. The core queues notifications while IsBusy answers true.
//
// Failure behaviour: a receiver that throws while a notification is fanned
// out is skipped (the others still get it); a view that throws during
// Terminate does not stop the teardown of the others.
#pragma once

#include <map>
#include <vector>

#include "UI/Contracts/IUIController.h"

class CActionArea;
class CFdtSplitterWindow;
class CIdentificationArea;
class CKeyboardNavigationHook;
class CNavigationArea;
class CStatusArea;
class CToolbarArea;
class IUIEditModel;

class CUIController : public IUIController
{
public:
    CUIController() = default;
    ~CUIController() override;

    CUIController(const CUIController&) = delete;
    CUIController& operator=(const CUIController&) = delete;

    // IUIController
    bool DispatchEvent(CUIEventBase* event) override;
    void ShowView(LONG viewId) override;
    void UpdateView(LONG viewId, const _bstr_t& viewData) override;
    void UpdateViewFromDocument(LONG viewId, IXMLDOMDocument2Ptr viewData) override;
    void LoadLayout(const _bstr_t& layout) override;
    bool AddView(LONG viewId, IApplicationView* view) override;
    HWND GetMainWindow() override;
    void DestroyAllViews() override;
    void DestroyView(IApplicationView* view) override;
    void RemoveView(LONG viewId) override;
    LONG GetCurrentViewId() override;
    IIdentificationArea* GetIdentificationArea() override;
    IActionArea* GetActionArea() override;
    IStatusArea* GetStatusArea() override;
    IToolbarArea* GetToolbarArea() override;
    INavigationArea* GetNavigationArea() override;
    IApplicationView* GetView(LONG viewId) override;
    void HideActionArea(bool hide) override;
    void HideToolbar(bool hide) override;
    void SetNavigationHidden(bool hidden) override;
    bool IsNavigationHidden() override;
    bool IsRegistered() override;
    void SetRegistered(bool registered) override;
    bool IsPrivateDialogEnabled() override;
    void SetPrivateDialogEnabled(bool enabled) override;
    void SetSplitterPosition(int pixels) override;
    void SetSplitterRatio(double ratio) override;
    void ShowHelp(LONG viewId, ULONG helpContextId) override;
    void SetUserLevel(const _bstr_t& userLevel) override;
    _bstr_t GetUserLevel() override;
    bool IsEditingAllowed() override;
    void RefreshAllViews() override;
    void SetProgId(const _bstr_t& progId) override;
    _bstr_t GetProgId() override;
    void OnViewStateChanged(LONG viewId, int state) override;
    void SetTextResource(ITextResource* textResource) override;
    ITextResource* GetTextResource() override;
    void SetBroadcastToAllViews(bool broadcast) override;
    bool IsBusy() override;

    // Delivers one DTM notification (the core's part is the queue).
    void UpdateUI(LONG notificationId, const _bstr_t& text);

    // The parts the control's core hands over (not owned).
    void SetMainFrame(CFdtSplitterWindow* mainFrame) { m_mainFrame = mainFrame; }
    void SetActionArea(CActionArea* area) { m_actionArea = area; }
    void SetIdentificationArea(CIdentificationArea* area) { m_identificationArea = area; }
    void SetStatusArea(CStatusArea* area) { m_statusArea = area; }
    void SetToolbarArea(CToolbarArea* area) { m_toolbarArea = area; }
    void SetNavigationArea(CNavigationArea* area) { m_navigationArea = area; }
    void SetEditModel(IUIEditModel* editModel) { m_editModel = editModel; } // may be null
    void SetKeyboardHook(CKeyboardNavigationHook* hook) { m_keyboardHook = hook; }

    int GetSplitterPosition() const { return m_splitterPosition; }
    double GetSplitterRatio() const { return m_splitterRatio; }

    // The registered view whose window is `window` (the highest id when
    // several match); null when none.
    IApplicationView* FindViewByWindow(HWND window);

    // Teardown when the control window is destroyed: every view deactivated,
    // destroyed and deleted; the areas, main frame and edit model forgotten.
    void Terminate();

private:
    // Deactivates (when active), destroys and deletes every view, each step
    // on its own: a view that throws does not keep the others alive.
    void DestroyRegisteredViews() noexcept;
    // Forgets the areas the shell handed over (but the navigation area) and
    // the edit model.
    void ForgetAreasAndModel() noexcept;
    // The controller's part of the DTM status notification.
    void ApplyDtmInfo(const _bstr_t& text);
    // Posts WM_SIZE (0, 0) to the control window, the main frame's parent.
    void RequestLayout();
    // The registered ids in ascending order, for loops whose calls may
    // register or remove views.
    std::vector<LONG> ViewIds() const;

    CKeyboardNavigationHook* m_keyboardHook = nullptr;
    int m_splitterPosition = -1;
    double m_splitterRatio = 0.0;
    std::map<LONG, IApplicationView*> m_views; // owned
    CFdtSplitterWindow* m_mainFrame = nullptr;
    CActionArea* m_actionArea = nullptr;
    CIdentificationArea* m_identificationArea = nullptr;
    CStatusArea* m_statusArea = nullptr;
    CNavigationArea* m_navigationArea = nullptr;
    CToolbarArea* m_toolbarArea = nullptr;
    IUIEditModel* m_editModel = nullptr;
    bool m_registered = false;
    bool m_privateDialogEnabled = false;
    LONG m_currentViewId = -1;
    ITextResource* m_textResource = nullptr;
    _bstr_t m_userLevel;
    _bstr_t m_progId;
    bool m_broadcastToAllViews = false;
    int m_busyDepth = 0; // dispatches in progress
};
