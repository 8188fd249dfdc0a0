// The COM identity of a parameterization control, shared by both control
// libraries: each library's CUICtrl derives from CUICtrlImpl with its own
// class id, its own dual interface IUICtrl and its own edit model.
//
// The object answers IUICtrl, IDispatch (the dispatch part of IUpdateUI),
// IUpdateUI, IDtmActiveXControl and the platform's window entry
// IKr70ControlWindow; the document-embedding interfaces of a control are not
// part of this platform and answer E_NOINTERFACE. It is window-only: the
// container creates its window through IKr70ControlWindow (a composite
// control over dialog T::IDD) and destroys it before the last release; a
// window still alive at the final release is destroyed then.
//
// Window messages go first to the ActiveX core, then to the composite
// control's map, then to T::ProcessControlMessage (the library's own
// entries), and child notifications are reflected to the child that sent
// them (+OCM__BASE). No exception leaves the window procedure.
//
// Lives on: the frame's apartment thread (threading model "Apartment").
#pragma once

#include "UI/Shell/Core/FdtActiveXImpl.h"
#include "UI/Shell/Core/IUIEditModel.h"

#include "Platform/AtlCom.h"
#include "Platform/AtlCtl.h"
#include "Platform/Fdt.h"
#include "Contracts/FrameworkInterfaces.h"

template <class T, class TInterface, const CLSID* pclsid>
class CUICtrlImpl : public CComObjectRootEx<CComSingleThreadModel>,
                    public IDispatchImpl<TInterface>,
                    public CFdtActiveXImpl,
                    public CComCoClass<T, pclsid>,
                    public CComCompositeControl<T>,
                    public IKr70ControlWindowImpl<T>,
                    public IDispatchImpl<IUpdateUI>,
                    public IDispatchImpl<IDtmActiveXControl>
{
public:
    BEGIN_COM_MAP(CUICtrlImpl)
    COM_INTERFACE_ENTRY(TInterface)
    COM_INTERFACE_ENTRY2(IDispatch, IUpdateUI)
    COM_INTERFACE_ENTRY(IUpdateUI)
    COM_INTERFACE_ENTRY(IDtmActiveXControl)
    COM_INTERFACE_ENTRY(IKr70ControlWindow)
    END_COM_MAP()

    using CComCompositeControl<T>::CreateControlWindow;
    using IKr70ControlWindowImpl<T>::CreateControlWindow;

    // The final release: a window the container left behind goes first.
    void FinalRelease()
    {
        if (this->m_hWnd != nullptr && ::IsWindow(this->m_hWnd))
            ::DestroyWindow(this->m_hWnd);
    }

    // ---- IDtmActiveXControl ----
    HRESULT Init(BSTR invokeId, BSTR functionCall, IUnknown* dtm, VARIANT_BOOL* result) override
    {
        return CFdtActiveXImpl::Init(invokeId, functionCall, dtm, result);
    }
    HRESULT PrepareToRelease(VARIANT_BOOL* result) override { return CFdtActiveXImpl::PrepareToRelease(result); }

    // ---- IUpdateUI ----
    HRESULT OnUpdateUI(LONG notificationId, VARIANT text) override
    {
        return CFdtActiveXImpl::OnUpdateUI(notificationId, text);
    }

    // ---- CFdtActiveXImpl ----
    IUnknown* GetControlUnknown() override
    {
        IUnknown* unknown = nullptr;
        static_cast<T*>(this)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
        return unknown;
    }
    HWND GetWindowHandle() override { return this->m_hWnd; }

    // The library's own entries of the window's message map; none by default.
    BOOL ProcessControlMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&) { return FALSE; }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override
    {
        try
        {
            if (ProcessCoreMessage(hWnd, uMsg, wParam, lParam, lResult))
                return TRUE;
            if (CComCompositeControl<T>::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID))
                return TRUE;
            if (static_cast<T*>(this)->ProcessControlMessage(hWnd, uMsg, wParam, lParam, lResult))
                return TRUE;
            BOOL bHandled = TRUE;
            lResult = this->ReflectNotifications(uMsg, wParam, lParam, bHandled);
            return bHandled;
        }
        catch (...)
        {
            // Nothing unwinds through the frame's message loop.
            lResult = 0;
            return TRUE;
        }
    }
};
