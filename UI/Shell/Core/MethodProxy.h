// The method proxy: lets a device method (pages of NotifyMethodPage, end
// NotifyMethodEnd) and the pre- and post-edit actions of parameters (pages of
// NotifyEditActionPage, end NotifyEditActionEnd) take over the user
// interface. A page is shown as view MethodPageViewId; the
// user's entries go into the page's response part, and a button of the page
// sends it back with IMethodInteraction::_SetMethodResponse. While a method
// or an edit action runs, the navigation tree, the toolbar and the action
// area's buttons are out of reach. Each edit model embeds one proxy and hands
// it every notification and event before its own handling.
//
// When the interface is given back, the user level in force before the
// method or edit action began is restored (never a level of the pages').
// The DTM ends every method it accepted for the control that started it,
// also one it dropped or cancelled before it ran: the method's end always
// gives the interface back.
//
// Lives on: the control's user-interface thread; it never blocks.
#pragma once

#include "UI/Contracts/IApplicationView.h"

#include "Platform/ComDef.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/MsXml.h"

class CUIEventBase;
class IUIController;

// The proxy's method state and edit-action state.
enum EMethodState : int
{
    MethodState_Idle = 0,
    // A device method or an edit action owns the interface.
    MethodState_Running = 1,
};

class CMethodProxy
{
public:
    // Stores the controller, asks the DTM for IMethodInteraction (a DTM
    // without it leaves the proxy unable to start anything).
    void Initialize(IUIController* controller, IUnknown* dtm);
    void SetCallerProgId(const _bstr_t& progId) { m_callerProgId = progId; }
    // MethodState_Running while a device method or an edit action owns the interface.
    EMethodState GetMethodState() const { return m_methodState; }
    // MethodState_Running while an edit action owns the interface.
    EMethodState GetEditActionState() const { return m_editActionState; }

    void StartMethod(const _bstr_t& method);
    void BeginEditAction();
    // While a method or an edit action owns the interface: locks it again
    // (action buttons disabled, navigation and toolbar hidden) after the edit
    // model rebuilt those areas, keeping what the lock gives back at its end.
    // Nothing otherwise.
    void ReapplyInterfaceLock();
    // Aborts the method started (also one that still waits for the DTM's
    // worker); the interface is not given back (stopping).
    void CancelMethod();
    bool OnNotification(LONG id, const _bstr_t& text);
    bool HandlePageEvent(CUIEventBase* event);
    void FocusView(LONG viewId);

private:
    void TakeInterface();
    void LockInterface();
    void EnterMethodPage(const _bstr_t& page);
    void GiveInterfaceBack();
    void SetPageValue(const _bstr_t& tag, const _bstr_t& value);
    _bstr_t PageXml() const;

    IUIController* m_controller = nullptr;
    IMethodInteractionPtr m_methodInteraction;
    EMethodState m_methodState = MethodState_Idle;
    EMethodState m_editActionState = MethodState_Idle;
    IXMLDOMDocument2Ptr m_page;
    LONG m_savedViewId = 0;
    bool m_savedNavigationHidden = false;
    _bstr_t m_callerProgId{u""};
    // The name of the method started last.
    _bstr_t m_method{u""};
    // The level in force when the method or edit action began.
    _bstr_t m_savedUserLevel{u""};
};
