// A view of the right-hand pane that holds several pages under a row of
// tabs. To the controller it is one view; each page is a complete view of its
// own. View operations go to the page shown (the current page) or to every
// page; a tab change deactivates the old page, activates the new one and
// tells the controller which page became visible. Nothing in the layout
// description makes one: code that wants one builds it (see
// CGenericTabbedApplicationView).
//
// Ownership: the tab control (a member) owns the pages; the controller is not owned.
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Contracts/IApplicationView.h"
#include "UI/Shell/Views/ITabChangedHandler.h"
#include "UI/Shell/Views/TabbedControl.h"

#include "Platform/AtlWin.h"

inline constexpr UINT IDD_TABBED_APPLICATION_VIEW = 112;

class CTabbedApplicationViewBase : public CDialogImpl<CTabbedApplicationViewBase>,
                                   public IApplicationView,
                                   public ITabChangedHandler
{
public:
    enum
    {
        IDD = IDD_TABBED_APPLICATION_VIEW
    };

    CTabbedApplicationViewBase();
    ~CTabbedApplicationViewBase() override;
    CTabbedApplicationViewBase(const CTabbedApplicationViewBase&) = delete;
    CTabbedApplicationViewBase& operator=(const CTabbedApplicationViewBase&) = delete;

    // Dialog template 112: a hidden child dialog of 230 by 131 dialog units, a
    // control parent, no items.
    static const DLGTEMPLATEW& GetDialogTemplate();
    // Creates the window as a child of `parent`; its initialization creates the tab control.
    HWND Create(HWND parent);

    // The container owns `page` from now on; the new tab's index or -1.
    virtual int AddPage(const _bstr_t& text, IApplicationView* page);
    virtual void SetViewId(ULONG viewId);
    // Stores the controller and answers the tab control's window.
    HWND BindController(IUIController* controller);
    // Deactivates the old page, activates the new one and reports it to the controller.
    void SwitchActivePage(IApplicationView* newPage, IApplicationView* oldPage);
    CTabbedControl& GetTabControl() { return m_tabControl; }

    // IApplicationView
    ULONG GetViewId() override { return m_viewId; }
    HWND GetWindow() override { return m_hWnd; }
    bool IsActive() override { return m_active; }
    void Activate() override;
    void Deactivate() override;
    void UpdateControls(const _bstr_t& viewData) override;
    bool HasControlFor(const _bstr_t& tag) override;
    void UpdateControlsFromDocument(IXMLDOMDocument2Ptr viewData) override;
    void SetController(IUIController* controller) override { m_controller = controller; }
    void AddTooltip(HWND, const _bstr_t&) override {}
    void RemoveTooltip(HWND) override {}
    void UpdateViewState(int) override {}
    int GetViewState() override { return 0; }
    void UpdateUI(long id, const _bstr_t& text) override;
    // The current page's list, under the page's view id; without pages the
    // container's own id with no controls.
    _bstr_t GetListOfControls() override;
    void RefreshEnabledStates() override;

    // ITabChangedHandler
    void OnTabChanged(IApplicationView* newPage, IApplicationView* oldPage) override;

    BEGIN_MSG_MAP(CTabbedApplicationViewBase)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnEraseBackground(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    IUIController* m_controller = nullptr;
    bool m_active = false;
    ULONG m_viewId = 0;
    CTabbedControl m_tabControl;
};
