// Hosting COM objects in windows: the host window class "AtlAxWin", the
// window wrapper CAxWindow, and CAxDialogImpl, a dialog whose template items
// may name a COM class.
//
// The host window: its window text names the object, as a braced class id
// ("{C9FE01C2-…}") or a ProgID. When the window is created (WM_CREATE) it
// creates the object in-process by that class (CoCreateInstance on the
// window's thread, which must have initialised COM) and holds its IUnknown
// until the window is destroyed (WM_DESTROY releases it). When the object
// cannot be created the window still exists, holding nothing: the failure is
// logged (Kr70WindowLog) and every query for the control answers E_FAIL, so
// a dialog with a missing control still opens. The object gets no site from
// the host: the embedding interfaces (client site, in-place site, ambient
// properties) are not offered, and a windowless object is all there is; the
// host window itself stands where the object would draw. The window-tree dump
// shows `control={…}` (the class id of the held object) or `control=none`.
//
// Lives on: the thread that created the host window; the hosted object is
// created and released there.
#pragma once

#include "Platform/AtlWin.h"
#include "Platform/ObjBase.h"
#include "Platform/Unknwn.h"

#include <vector>

// The host window class.
#define CAxWindowClassName u"AtlAxWin"

// The host class is one of the platform's system classes; TRUE.
BOOL AtlAxWinInit() noexcept;
// AtlAxGetControl (declared in Platform/AtlWin.h): the IUnknown of the object held by host
// window `hWnd` (AddRef'd). E_POINTER for a null out pointer, E_FAIL when the window is no
// host or holds nothing, RPC_E_WRONG_THREAD from another thread than the window's.

// A host window in the shape of a CWindow.
class CAxWindow : public CWindow
{
public:
    CAxWindow(HWND hWnd = nullptr) noexcept : CWindow(hWnd) {}

    static LPCWSTR GetWndClassName() { return CAxWindowClassName; }

    // A host window for the object named by `szWindowName` (class id or ProgID).
    HWND Create(HWND hWndParent, const RECT& rect, LPCWSTR szWindowName, DWORD dwStyle = WS_CHILD | WS_VISIBLE,
                DWORD dwExStyle = 0, UINT nID = 0)
    {
        m_hWnd = ::CreateWindowExW(dwExStyle, CAxWindowClassName, szWindowName, dwStyle, rect.left, rect.top,
                                   rect.right - rect.left, rect.bottom - rect.top, hWndParent,
                                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), nullptr, nullptr);
        return m_hWnd;
    }
    HRESULT QueryControl(REFIID iid, void** ppUnk)
    {
        if (ppUnk == nullptr)
            return E_POINTER;
        *ppUnk = nullptr;
        IUnknown* control = nullptr;
        const HRESULT hr = ::AtlAxGetControl(m_hWnd, &control);
        if (FAILED(hr))
            return hr;
        const HRESULT result = control->QueryInterface(iid, ppUnk);
        control->Release();
        return result;
    }
    template <class Q>
    HRESULT QueryControl(Q** ppUnk)
    {
        return QueryControl(uuidof<Q>(), reinterpret_cast<void**>(ppUnk));
    }
};

// A dialog (template T::IDD of the module's resources, or one given in code) whose items may
// name a COM class instead of a window class: an item whose class is a braced class id becomes
// a host window ("AtlAxWin") for an object of that class, with the same id, place and style.
// Everything else is CDialogImpl's. Its message map handles WM_INITDIALOG and WM_DESTROY for
// the hosted objects and passes both on (bHandled FALSE): there are no event sinks to connect.
template <class T, class TBase = CWindow>
class CAxDialogImpl : public CDialogImplBaseT<TBase>
{
public:
    static HINSTANCE GetResourceInstance()
    {
        CAtlModule* module = Kr70ThisModule();
        return module != nullptr ? module->GetModuleInstance() : nullptr;
    }

    HWND Create(HWND hWndParent, LPARAM dwInitParam = 0)
    {
        const DLGTEMPLATEW* found = ::Kr70FindDialogTemplate(T::GetResourceInstance(), MAKEINTRESOURCEW(T::IDD));
        if (found == nullptr)
            return nullptr;
        return CreateIndirect(found, hWndParent, dwInitParam);
    }
    HWND CreateIndirect(const DLGTEMPLATEW* pTemplate, HWND hWndParent, LPARAM dwInitParam = 0)
    {
        if (pTemplate == nullptr)
            return nullptr;
        const DLGTEMPLATEW hosted = HostTemplate(*pTemplate);
        return this->CreateFromTemplate(T::GetResourceInstance(), nullptr, &hosted, hWndParent, dwInitParam);
    }

    // Creates the hosted objects of template `nID`: here they are made with their host
    // windows while the dialog is built, so there is nothing left to do.
    virtual HRESULT CreateActiveXControls(UINT /*nID*/) { return S_OK; }

    BEGIN_MSG_MAP(CAxDialogImpl)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT /*uMsg*/, WPARAM /*wParam*/, LPARAM /*lParam*/, BOOL& bHandled)
    {
        bHandled = FALSE;
        return 1;
    }
    LRESULT OnDestroy(UINT /*uMsg*/, WPARAM /*wParam*/, LPARAM /*lParam*/, BOOL& bHandled)
    {
        bHandled = FALSE;
        return 1;
    }

    // The template with every item whose class is a braced class id turned into a host item.
    static DLGTEMPLATEW HostTemplate(const DLGTEMPLATEW& source)
    {
        DLGTEMPLATEW copy = source;
        for (DLGITEMTEMPLATEW& item : copy.items)
        {
            if (!item.className.empty() && item.className.front() == u'{')
            {
                item.text = item.className;
                item.className = CAxWindowClassName;
            }
        }
        return copy;
    }
};
