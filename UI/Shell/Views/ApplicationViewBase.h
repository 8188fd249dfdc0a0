// The base of every application view: a scrolling child dialog (whose template
// may name hosted COM objects) that owns the parameter controls of one page of
// the right-hand pane, gives them tooltips, gathers their states into one view
// state, lists them for the DTM and updates them from the DTM's view data. T is
// the derived view class, IDD the id of its dialog template.
//
// Ownership: the view owns its controls (deleted in ascending control id when
// the view is deleted), its layout manager and its tooltip window; the
// controller is not owned.
// Lives on: the control's user-interface thread.
// Failure behaviour: view data that does not load changes nothing; a control
// whose id is taken is not kept; tooltip requests for handles that are no
// windows are ignored.
#pragma once

#include "UI/Shell/Views/ApplicationViewSupport.h"
#include "UI/Shell/Views/ControlListText.h"
#include "UI/Contracts/IApplicationView.h"
#include "UI/Shell/Layout/IApplicationViewLayout.h"
#include "UI/Shell/Layout/ILayoutManager.h"

#include "Platform/AtlHost.h"
#include "Platform/AtlScrl.h"
#include "Platform/AtlWin.h"
#include "Platform/CommCtrl.h"

#include <map>
#include <memory>

class IFdtControl;

template <class T, UINT t_nIDD>
class CApplicationViewBase : public CAxDialogImpl<T>,
                             public IApplicationView,
                             public IApplicationViewLayout,
                             public CScrollImpl<T>
{
public:
    enum
    {
        IDD = t_nIDD
    };

    CApplicationViewBase() = default;
    CApplicationViewBase(const CApplicationViewBase&) = delete;
    CApplicationViewBase& operator=(const CApplicationViewBase&) = delete;

    ~CApplicationViewBase() override
    {
        DestroyControls();
        // The owner destroys the window first; a view deleted with its window
        // still up takes the window down here, before its members go.
        if (this->m_hWnd != nullptr && ::IsWindow(this->m_hWnd))
            this->DestroyWindow();
        this->m_hWnd = nullptr;
    }

    virtual void SetViewId(ULONG viewId) { m_viewId = viewId; }

    // IApplicationView
    ULONG GetViewId() override { return m_viewId; }
    HWND GetWindow() override { return this->m_hWnd; }
    bool IsActive() override { return m_active; }
    void Activate() override
    {
        if (m_active)
            return;
        m_active = true;
        ApplicationViewSupport::RegisterToolTip(this->m_hWnd, m_toolTip);
    }
    void Deactivate() override
    {
        if (!m_active)
            return;
        ApplicationViewSupport::UnregisterToolTip(m_toolTip);
        ApplicationViewSupport::ClearStatusInfo(m_controller);
        m_active = false;
    }
    void UpdateControls(const _bstr_t& viewData) override
    {
        ApplicationViewSupport::UpdateControls(viewData, m_controls);
    }
    void UpdateControlsFromDocument(IXMLDOMDocument2Ptr viewData) override
    {
        ApplicationViewSupport::UpdateControls(viewData, m_controls);
    }
    void SetController(IUIController* controller) override { m_controller = controller; }
    void AddTooltip(HWND window, const _bstr_t& text) override
    {
        ApplicationViewSupport::AddTooltip(m_toolTip, m_toolRecordSize, window, text);
    }
    void RemoveTooltip(HWND window) override { ApplicationViewSupport::RemoveTooltip(m_toolTip, window); }
    void UpdateViewState(int /*unused*/) override
    {
        ApplicationViewSupport::UpdateViewState(m_controller, m_viewId, m_controls, m_viewState);
    }
    int GetViewState() override { return m_viewState; }
    void UpdateUI(long /*id*/, const _bstr_t& /*text*/) override {}
    _bstr_t GetListOfControls() override { return m_controlList.Get(m_viewId, m_controls); }
    bool HasControlFor(const _bstr_t& tag) override { return ApplicationViewSupport::HasControlFor(tag, m_controls); }
    void RefreshEnabledStates() override { ApplicationViewSupport::RefreshEnabledStates(m_controls); }

    // IApplicationViewLayout
    ILayoutManager* GetLayoutManager() override { return m_layoutManager.get(); }
    void SetLayoutManager(ILayoutManager* layoutManager) override { m_layoutManager.reset(layoutManager); }
    // The bars show only while the window is smaller than that size.
    void SetScrollSize(int width, int height) override
    {
        this->SetScrollOffset(0, 0, TRUE);
        CScrollImpl<T>::SetScrollSize(width, height, TRUE, true);
    }

    // Keeps `control` under its control id (a taken id: the control is not
    // kept, and the caller still owns it; answers whether it was kept), hands
    // it to the layout manager and tells it the view id.
    bool AddControl(IFdtControl* control)
    {
        return ApplicationViewSupport::AddControl(control, m_controls, m_layoutManager.get(), m_viewId);
    }

    // The scrollable size last set by the layout manager.
    SIZE GetScrollSize() const { return this->m_sizeAll; }
    // The view paints nothing of its own.
    void DoPaint(HDC /*dc*/) {}
    // The tooltip control of the view (null before dialog initialization).
    HWND GetToolTip() const { return m_toolTip; }

    BEGIN_MSG_MAP(CApplicationViewBase)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_HELP, OnHelp)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        CHAIN_MSG_MAP(CAxDialogImpl<T>)
        CHAIN_MSG_MAP(CScrollImpl<T>)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& /*bHandled*/)
    {
        // The dialog base first: its initialization data and hosted objects.
        BOOL baseHandled = TRUE;
        CAxDialogImpl<T>::OnInitDialog(uMsg, wParam, lParam, baseHandled);
        m_toolRecordSize = KR70_TOOLINFO_LEGACY_SIZE;
        if (m_toolTip == nullptr && ::IsWindow(this->m_hWnd))
            m_toolTip = ApplicationViewSupport::CreateToolTip(this->m_hWnd);
        return TRUE;
    }

    LRESULT OnHelp(UINT /*uMsg*/, WPARAM /*wParam*/, LPARAM lParam, BOOL& /*bHandled*/)
    {
        ApplicationViewSupport::ShowHelp(m_controller, m_viewId, lParam);
        return TRUE;
    }

    LRESULT OnDestroy(UINT /*uMsg*/, WPARAM /*wParam*/, LPARAM /*lParam*/, BOOL& bHandled)
    {
        // The tooltip is a window of its own (owned, not a child): it goes with the view.
        if (m_active)
            ApplicationViewSupport::UnregisterToolTip(m_toolTip);
        m_active = false;
        ApplicationViewSupport::DestroyToolTip(m_toolTip);
        bHandled = FALSE;
        return 0;
    }

protected:
    // Deletes every control in ascending control id, and the tooltip window.
    void DestroyControls()
    {
        if (m_active)
            ApplicationViewSupport::UnregisterToolTip(m_toolTip);
        m_active = false;
        ApplicationViewSupport::DestroyToolTip(m_toolTip);
        ApplicationViewSupport::DeleteControls(m_controls);
    }

    IUIController* m_controller = nullptr;
    ULONG m_viewId = 0;
    std::unique_ptr<ILayoutManager> m_layoutManager;
    ApplicationViewSupport::ControlMap m_controls;
    HWND m_toolTip = nullptr;
    bool m_active = false;
    int m_viewState = 0;
    UINT m_toolRecordSize = KR70_TOOLINFO_LEGACY_SIZE;
    CControlListText m_controlList;
};
