// The device-independent heart of a parameterization control: a base of the
// control object that binds the control to the DTM (IDtmActiveXControl::Init),
// registers it with the DTM, builds the control's window tree, wires the UI
// controller, the areas, the text provider and the edit model, receives the
// DTM's notifications (IUpdateUI) and queues them while the UI is busy, and
// unregisters the control when the frame prepares to release it.
//
// The concrete control supplies its own IUnknown, its window (the composite
// control's dialog) and its edit model, and chains its window's messages to
// ProcessCoreMessage first.
//
// Notifications: a notification is delivered at once while the controller is
// idle and nothing waits. While the controller dispatches an event (the DTM's
// call reaches this thread when a handler pumps messages) it is queued, and
// one UIM_NOTIFICATION is posted per queued item. Queued items are delivered
// in arrival order, also ahead of a notification that arrives when the
// controller is idle again; an item whose message comes while the controller
// is busy again stays queued, and a retry timer (UIM_NOTIFICATION as its id)
// delivers it once the controller is idle. None is dropped.
//
// Init may come before the control's window exists (the order is the
// frame's): the user interface is then created at dialog initialization,
// after the child windows. Init binds the control once: another Init while
// it is bound (until PrepareToRelease has let the DTM go) is refused and
// changes nothing.
//
// Failures: the COM entry points answer S_OK and report refusal through
// their result; an exception inside Init or PrepareToRelease is caught there
// (the prepared result stands), inside OnUpdateUI it becomes E_FAIL, inside a
// message handler it ends that handler (ProcessCoreMessage never throws).
//
// Lives on: the frame's apartment thread (the thread that created the
// control); every entry point runs there. Nothing is locked.
#pragma once

#include "UI/Shell/Areas/ActionArea.h"
#include "UI/Shell/Areas/FdtSplitterWindow.h"
#include "UI/Shell/Areas/IdentificationArea.h"
#include "UI/Shell/Core/KeyboardNavigationHook.h"
#include "UI/Shell/Areas/NavigationArea.h"
#include "UI/Shell/Areas/StatusArea.h"
#include "UI/Shell/Core/TextProvider.h"
#include "UI/Shell/Areas/ToolbarArea.h"
#include "UI/Shell/Core/UIController.h"

#include "Platform/ComDef.h"
#include "Platform/OleAuto.h"
#include "Platform/Unknwn.h"
#include "Platform/WinUser.h"

#include <deque>
#include <memory>

class IUIEditModel;

// A DTM notification queued while the controller was busy.
constexpr UINT UIM_NOTIFICATION = 0x901F;

class CFdtActiveXImpl
{
public:
    CFdtActiveXImpl();
    virtual ~CFdtActiveXImpl();
    CFdtActiveXImpl(const CFdtActiveXImpl&) = delete;
    CFdtActiveXImpl& operator=(const CFdtActiveXImpl&) = delete;

    // Creates the areas' contents and starts the edit model; see the Init steps.
    virtual void CreateUserInterface();
    // Reads the DTM's status document into the areas and the controller.
    virtual void UpdateFromDtmInfo();
    // The control object's own IUnknown, counted (the caller releases it).
    virtual IUnknown* GetControlUnknown() = 0;
    // The control's window, the target of the posted messages (null before it exists).
    virtual HWND GetWindowHandle() = 0;

    // ---- COM entry points of the control object ----
    HRESULT Init(BSTR invokeId, BSTR functionCall, IUnknown* dtm, VARIANT_BOOL* result);
    HRESULT PrepareToRelease(VARIANT_BOOL* result);
    HRESULT OnUpdateUI(LONG notificationId, VARIANT payload);

    // Set by the concrete control at its final construction.
    void SetAsync(bool async) { m_asynchronousDelivery = async; }
    void SetProgId(BSTR progId) { m_progId = progId; }
    void SetEditModel(IUIEditModel* editModel) { m_editModel = editModel; }

    // The core's part of the control window's messages: WM_SIZE, WM_INITDIALOG,
    // WM_DESTROY (left unhandled), WM_ERASEBKGND, the tooltip texts of WM_NOTIFY,
    // UIM_NOTIFICATION and its retry timer. Never throws.
    BOOL ProcessCoreMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) noexcept;

    // ---- Read by the control object and by tests ----
    CUIController& Controller() { return m_controller; }
    CTextProvider& TextProvider() { return m_textProvider; }
    CStatusArea& StatusArea() { return m_statusArea; }
    CIdentificationArea& IdentificationArea() { return m_identificationArea; }
    CActionArea& ActionArea() { return m_actionArea; }
    CToolbarArea& ToolbarArea() { return m_toolbarArea; }
    CNavigationArea& NavigationArea() { return m_navigationArea; }
    CFdtSplitterWindow& Splitter() { return m_splitter; }
    std::size_t QueuedNotifications() const { return m_notifications.size(); }
    bool IsBound() const { return m_dtm != nullptr; }

protected:
    LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnEraseBackground(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnToolTipText(int idCtrl, LPNMHDR pnmh, BOOL& bHandled);
    LRESULT DrainNotifications(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

private:
    struct NotificationItem
    {
        LONG id = 0;
        _variant_t payload;
    };

    void CreateChildWindows();
    void ApplySplitterPosition();
    // Registers (or unregisters) the control with the DTM's services.
    bool Register(VARIANT_BOOL& registered);
    void Unregister(VARIANT_BOOL unlock);
    // Hands one notification to the controller now.
    void Deliver(LONG id, const VARIANT& payload);
    // Delivers queued items from the front while the controller is idle;
    // starts the retry timer when it is busy.
    void DeliverQueued();
    bool IsControllerBusy();
    void StartRetryTimer();
    void StopRetryTimer();

    IUnknownPtr m_dtm;
    _bstr_t m_invokeId;
    CFdtSplitterWindow m_splitter;
    CStatusArea m_statusArea;
    CNavigationArea m_navigationArea;
    CIdentificationArea m_identificationArea;
    CActionArea m_actionArea;
    CToolbarArea m_toolbarArea;
    CUIController m_controller;
    _bstr_t m_progId{u""};
    IUIEditModel* m_editModel = nullptr;
    bool m_layoutReady = false;
    CTextProvider m_textProvider;
    _bstr_t m_functionCall;
    CKeyboardNavigationHook m_keyboardHook;
    std::deque<std::unique_ptr<NotificationItem>> m_notifications;
    bool m_asynchronousDelivery = false;

    // The registration answer of the DTM, whether the tooltip relay hook is
    // installed by this control (install and removal stay balanced), whether
    // Init is waiting for the window, how deep notification delivery is
    // nested, and whether the retry timer runs.
    bool m_registered = false;
    bool m_toolTipHookInstalled = false;
    bool m_userInterfacePending = false;
    int m_delivering = 0;
    bool m_retryTimerRunning = false;
};
