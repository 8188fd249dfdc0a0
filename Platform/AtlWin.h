// A small window framework in the style of the template library: CWindow
// (a window handle with member forms of the window functions), CMessageMap
// (the message-map entry ProcessWindowMessage), CWindowImpl (a C++ object
// bound to a window of its own class, of a superclass of another class, or to
// a subclassed existing window; unhandled messages go to the class's or the
// replaced procedure, else DefWindowProcW), CDialogImpl (a C++ object bound
// to a modeless dialog of the module's templates), message maps with
// chaining, alternate maps, command and notification handlers, reflection of
// child notifications (+OCM__BASE) and the default reflection handler.
//
// The object is found from its window through the window property
// "Kr70.AtlThis" (so subclassing works on windows of any class).
//
// Lives on: the thread that called Create; the window's messages are
// processed there. After the window's last message (WM_NCDESTROY) the
// framework forgets the handle and calls OnFinalMessage, which may delete the
// object. When WM_NCDESTROY arrives while an outer message of the same window
// is still being processed (a handler that destroys its own window), the call
// of OnFinalMessage waits until that outermost message has been processed,
// so that no handler runs on a deleted object.
#pragma once

#include "Platform/AtlModule.h"
#include "Platform/Messages.h"
#include "Platform/WinTypes.h"
#include "Platform/WinUser.h"

#include <cassert>

// The object whose window the calling thread is creating; taken by the first
// message of that window (internal to CWindowImpl).
void Kr70SetWindowObjectInCreation(void* object) noexcept;
void* Kr70TakeWindowObjectInCreation() noexcept;
// A fresh class name "Kr70Wnd:<n>" for a class that does not name itself;
// valid until the calling thread asks again.
LPCWSTR Kr70GenerateWindowClassName() noexcept;

// The object held by a host window (Platform/AtlHost.h).
HRESULT AtlAxGetControl(HWND hWnd, IUnknown** ppUnkControl);

class CWindow
{
public:
    HWND m_hWnd = nullptr;

    CWindow(HWND hWnd = nullptr) noexcept : m_hWnd(hWnd) {}
    operator HWND() const noexcept { return m_hWnd; }

    void Attach(HWND hWnd) noexcept { m_hWnd = hWnd; }
    HWND Detach() noexcept
    {
        HWND hWnd = m_hWnd;
        m_hWnd = nullptr;
        return hWnd;
    }
    BOOL IsWindow() const noexcept { return ::IsWindow(m_hWnd); }
    BOOL DestroyWindow()
    {
        if (!::DestroyWindow(m_hWnd))
            return FALSE;
        m_hWnd = nullptr;
        return TRUE;
    }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) noexcept
    {
        return ::PostMessageW(m_hWnd, message, wParam, lParam);
    }
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC timerProc = nullptr) noexcept
    {
        return ::SetTimer(m_hWnd, id, elapse, timerProc);
    }
    BOOL KillTimer(UINT_PTR id) noexcept { return ::KillTimer(m_hWnd, id); }

    HWND GetParent() const noexcept { return ::GetParent(m_hWnd); }
    HWND SetParent(HWND hWndNewParent) noexcept { return ::SetParent(m_hWnd, hWndNewParent); }
    HWND GetDlgItem(int nID) const noexcept { return ::GetDlgItem(m_hWnd, nID); }
    int GetDlgCtrlID() const noexcept { return ::GetDlgCtrlID(m_hWnd); }
    HWND GetWindow(UINT nCmd) const noexcept { return ::GetWindow(m_hWnd, nCmd); }
    HWND GetTopLevelParent() const noexcept { return ::GetAncestor(m_hWnd, GA_ROOT); }
    BOOL IsChild(HWND hWnd) const noexcept { return ::IsChild(m_hWnd, hWnd); }
    BOOL SetWindowText(LPCWSTR lpszString) { return ::SetWindowTextW(m_hWnd, lpszString); }
    int GetWindowText(LPWSTR lpszStringBuf, int nMaxCount) const
    {
        return ::GetWindowTextW(m_hWnd, lpszStringBuf, nMaxCount);
    }
    int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
    BOOL MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE)
    {
        return ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
    }
    BOOL MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE)
    {
        return ::MoveWindow(m_hWnd, lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                            lpRect->bottom - lpRect->top, bRepaint);
    }
    BOOL SetWindowPos(HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
    {
        return ::SetWindowPos(m_hWnd, hWndInsertAfter, x, y, cx, cy, nFlags);
    }
    BOOL SetWindowPos(HWND hWndInsertAfter, LPCRECT lpRect, UINT nFlags)
    {
        return ::SetWindowPos(m_hWnd, hWndInsertAfter, lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                              lpRect->bottom - lpRect->top, nFlags);
    }
    BOOL GetWindowRect(LPRECT lpRect) const noexcept { return ::GetWindowRect(m_hWnd, lpRect); }
    BOOL GetClientRect(LPRECT lpRect) const noexcept { return ::GetClientRect(m_hWnd, lpRect); }
    BOOL ScreenToClient(LPPOINT lpPoint) const noexcept { return ::ScreenToClient(m_hWnd, lpPoint); }
    BOOL ScreenToClient(LPRECT lpRect) const noexcept
    {
        return ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(lpRect), 2) != 0 || IsWindow();
    }
    BOOL ClientToScreen(LPPOINT lpPoint) const noexcept { return ::ClientToScreen(m_hWnd, lpPoint); }
    BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
    BOOL IsWindowVisible() const noexcept { return ::IsWindowVisible(m_hWnd); }
    BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
    BOOL IsWindowEnabled() const noexcept { return ::IsWindowEnabled(m_hWnd); }
    HWND SetFocus() { return ::SetFocus(m_hWnd); }
    BOOL Invalidate(BOOL bErase = TRUE) noexcept { return ::InvalidateRect(m_hWnd, nullptr, bErase); }
    BOOL InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE) noexcept { return ::InvalidateRect(m_hWnd, lpRect, bErase); }
    BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }
    BOOL RedrawWindow(LPCRECT lpRectUpdate = nullptr, HRGN hRgnUpdate = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE)
    {
        return ::RedrawWindow(m_hWnd, lpRectUpdate, hRgnUpdate, flags);
    }
    DWORD GetStyle() const noexcept { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const noexcept { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }
    // Removes then adds style bits; with `nFlags` also SetWindowPos(… | nFlags) to apply them.
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0)
    {
        return ModifyLong(GWL_STYLE, dwRemove, dwAdd, nFlags);
    }
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0)
    {
        return ModifyLong(GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
    }
    LONG_PTR GetWindowLongPtr(int nIndex) const noexcept { return ::GetWindowLongPtrW(m_hWnd, nIndex); }
    LONG_PTR SetWindowLongPtr(int nIndex, LONG_PTR dwNewLong) noexcept
    {
        return ::SetWindowLongPtrW(m_hWnd, nIndex, dwNewLong);
    }
    void SetFont(HFONT hFont, BOOL bRedraw = TRUE)
    {
        ::SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), bRedraw);
    }
    HFONT GetFont() { return reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)); }
    // The interface `iid` of the COM object hosted in dialog item `nID` (Platform/AtlHost.h):
    // E_FAIL when there is no such item or it hosts nothing, E_NOINTERFACE when the object
    // lacks `iid`.
    HRESULT GetDlgControl(int nID, REFIID iid, void** ppCtrl) const
    {
        if (ppCtrl == nullptr)
            return E_POINTER;
        *ppCtrl = nullptr;
        HWND item = ::GetDlgItem(m_hWnd, nID);
        IUnknown* control = nullptr;
        const HRESULT hr = item != nullptr ? ::AtlAxGetControl(item, &control) : E_FAIL;
        if (FAILED(hr))
            return hr;
        const HRESULT result = control->QueryInterface(iid, ppCtrl);
        control->Release();
        return result;
    }
    DWORD GetWindowContextHelpId() const noexcept { return ::GetWindowContextHelpId(m_hWnd); }
    BOOL SetWindowContextHelpId(DWORD dwContextHelpId) noexcept
    {
        return ::SetWindowContextHelpId(m_hWnd, dwContextHelpId);
    }

private:
    BOOL ModifyLong(int index, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
    {
        const LONG_PTR before = ::GetWindowLongPtrW(m_hWnd, index);
        const LONG_PTR after = (before & ~static_cast<LONG_PTR>(dwRemove)) | static_cast<LONG_PTR>(dwAdd);
        if (before == after)
            return FALSE;
        ::SetWindowLongPtrW(m_hWnd, index, after);
        if (nFlags != 0)
            ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
        return TRUE;
    }
};

// The property that binds a window to its framework object.
#define KR70_ATL_THIS_PROPERTY u"Kr70.AtlThis"

class CMessageMap
{
public:
    // TRUE when the message was handled (then `lResult` is its result).
    // Only map 0 is used by the window framework; other ids select ALT maps.
    virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                      DWORD dwMsgMapID) = 0;

protected:
    ~CMessageMap() = default;
};

template <class TBase = CWindow>
class CWindowImplRoot : public TBase, public CMessageMap
{
public:
    virtual ~CWindowImplRoot()
    {
        // The window must be gone before its object (OnFinalMessage is the place to delete).
        assert(this->m_hWnd == nullptr);
    }

    // Sends a child's notification back to the child as OCM__BASE + message; not handled
    // when the message names no child window.
    LRESULT ReflectNotifications(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
    {
        HWND hWndChild = nullptr;
        switch (uMsg)
        {
        case WM_COMMAND:
            hWndChild = reinterpret_cast<HWND>(lParam);
            break;
        case WM_NOTIFY:
            hWndChild = lParam != 0 ? reinterpret_cast<const NMHDR*>(lParam)->hwndFrom : nullptr;
            break;
        case WM_PARENTNOTIFY:
            if (LOWORD(wParam) == WM_CREATE || LOWORD(wParam) == WM_DESTROY)
                hWndChild = reinterpret_cast<HWND>(lParam);
            else
                hWndChild = ::GetDlgItem(this->m_hWnd, HIWORD(wParam));
            break;
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
        case WM_COMPAREITEM:
        case WM_DELETEITEM:
            if (wParam != 0)
                hWndChild = ::GetDlgItem(this->m_hWnd, static_cast<int>(wParam));
            break;
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_HSCROLL:
        case WM_VSCROLL:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            hWndChild = reinterpret_cast<HWND>(lParam);
            break;
        default:
            break;
        }
        if (hWndChild == nullptr || !::IsWindow(hWndChild))
        {
            bHandled = FALSE;
            return 1;
        }
        return ::SendMessageW(hWndChild, OCM__BASE + uMsg, wParam, lParam);
    }

    // A reflected message nobody handled: its original form goes to DefWindowProcW.
    static BOOL DefaultReflectionHandler(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
    {
        if (uMsg >= OCM__BASE && uMsg < OCM__BASE + WM_USER)
        {
            lResult = ::DefWindowProcW(hWnd, uMsg - OCM__BASE, wParam, lParam);
            return TRUE;
        }
        return FALSE;
    }

protected:
    const MSG* m_pCurrentMsg = nullptr; // the message being processed, innermost
    bool m_bDestroyedWhileProcessing = false;
};

template <class TBase = CWindow>
class CWindowImplBaseT : public CWindowImplRoot<TBase>
{
public:
    virtual WNDPROC GetWindowProc() { return &WindowProc; }
    // Called after the window's last message; the handle is already forgotten.
    virtual void OnFinalMessage(HWND /*hWnd*/) {}

    // The procedure that processes what the map leaves: DefWindowProcW, the procedure of the
    // superclassed class, or the procedure a subclassed window had.
    WNDPROC m_pfnSuperWindowProc = &::DefWindowProcW;

    // Default processing of the given message.
    LRESULT DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        return ::CallWindowProcW(m_pfnSuperWindowProc, this->m_hWnd, uMsg, wParam, lParam);
    }

    // Binds this object to an existing window of the calling thread: its messages go
    // through the map first, then to the procedure it had. FALSE when bound already or
    // the window is unknown.
    BOOL SubclassWindow(HWND hWnd)
    {
        if (this->m_hWnd != nullptr || !::IsWindow(hWnd) || ::GetPropW(hWnd, KR70_ATL_THIS_PROPERTY) != nullptr)
            return FALSE;
        ::SetPropW(hWnd, KR70_ATL_THIS_PROPERTY, static_cast<HANDLE>(this));
        const LONG_PTR previous =
            ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GetWindowProc()));
        if (previous == 0)
        {
            ::RemovePropW(hWnd, KR70_ATL_THIS_PROPERTY);
            return FALSE;
        }
        m_pfnSuperWindowProc = reinterpret_cast<WNDPROC>(previous);
        this->m_hWnd = hWnd;
        return TRUE;
    }
    // Gives the window its former procedure back (only while ours is the current one).
    HWND UnsubclassWindow(BOOL bForce = FALSE)
    {
        HWND hWnd = this->m_hWnd;
        if (hWnd == nullptr)
            return nullptr;
        const auto current = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hWnd, GWLP_WNDPROC));
        if (current != GetWindowProc() && !bForce)
            return nullptr;
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuperWindowProc));
        ::RemovePropW(hWnd, KR70_ATL_THIS_PROPERTY);
        m_pfnSuperWindowProc = &::DefWindowProcW;
        this->m_hWnd = nullptr;
        return hWnd;
    }
    // Default processing of the message being processed.
    LRESULT DefWindowProc()
    {
        const MSG* pMsg = this->m_pCurrentMsg;
        return pMsg == nullptr ? 0 : DefWindowProc(pMsg->message, pMsg->wParam, pMsg->lParam);
    }

    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        auto* pThis = static_cast<CWindowImplBaseT*>(::GetPropW(hWnd, KR70_ATL_THIS_PROPERTY));
        if (pThis == nullptr)
        {
            // The first message of a window being created binds it to its object.
            pThis = static_cast<CWindowImplBaseT*>(Kr70TakeWindowObjectInCreation());
            if (pThis == nullptr)
                return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
            pThis->m_hWnd = hWnd;
            ::SetPropW(hWnd, KR70_ATL_THIS_PROPERTY, static_cast<HANDLE>(pThis));
        }

        const MSG msg{hWnd, uMsg, wParam, lParam, 0, {0, 0}};
        const MSG* pOuterMsg = pThis->m_pCurrentMsg;
        LRESULT lResult = 0;
        BOOL handled = FALSE;
        {
            // The default processing belongs to the message too: a window destroyed by a
            // message sent from inside it (a notification reflected back to this window)
            // must wait for the outermost message before its final message.
            CurrentMessageScope scope(*pThis, &msg, pOuterMsg);
            handled = pThis->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0);
            if (!handled)
                lResult = pThis->DefWindowProc(uMsg, wParam, lParam);
        }
        if (uMsg == WM_NCDESTROY)
        {
            pThis->m_bDestroyedWhileProcessing = true;
            // A subclassed window gets its former procedure back for the rest of its life.
            if (pThis->m_pfnSuperWindowProc != &::DefWindowProcW &&
                reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hWnd, GWLP_WNDPROC)) == pThis->GetWindowProc())
                ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pThis->m_pfnSuperWindowProc));
            ::RemovePropW(hWnd, KR70_ATL_THIS_PROPERTY);
        }
        if (pThis->m_bDestroyedWhileProcessing && pOuterMsg == nullptr)
        {
            pThis->m_bDestroyedWhileProcessing = false;
            pThis->m_hWnd = nullptr;
            pThis->OnFinalMessage(hWnd);
        }
        return lResult;
    }

protected:
    // Creates the window of class `atom` on the calling thread, bound to this object.
    HWND CreateWithClass(ATOM atom, HWND hWndParent, const RECT* pRect, LPCWSTR szWindowName, DWORD dwStyle,
                         DWORD dwExStyle, HMENU hMenu, LPVOID lpCreateParam)
    {
        assert(this->m_hWnd == nullptr);
        if (atom == 0)
            return nullptr;
        const RECT rect = pRect != nullptr ? *pRect : RECT{0, 0, 0, 0};
        Kr70SetWindowObjectInCreation(this);
        HWND hWnd = ::CreateWindowExW(dwExStyle, MAKEINTATOM(atom), szWindowName, dwStyle, rect.left, rect.top,
                                      rect.right - rect.left, rect.bottom - rect.top, hWndParent, hMenu, nullptr,
                                      lpCreateParam);
        Kr70SetWindowObjectInCreation(nullptr);
        return hWnd;
    }

private:
    struct CurrentMessageScope
    {
        CWindowImplBaseT& window;
        const MSG* outer;
        CurrentMessageScope(CWindowImplBaseT& w, const MSG* current, const MSG* o) : window(w), outer(o)
        {
            window.m_pCurrentMsg = current;
        }
        ~CurrentMessageScope() { window.m_pCurrentMsg = outer; }
    };
};

// Names the window class of a CWindowImpl (otherwise a name is generated).
#define DECLARE_WND_CLASS(WndClassName)                                                                               \
    static LPCWSTR GetWndClassName() { return WndClassName; }

// A named class with class styles and a background brush (a COLOR_* index + 1 or a brush).
#define DECLARE_WND_CLASS_EX(WndClassName, style, bkgnd)                                                              \
    static LPCWSTR GetWndClassName() { return WndClassName; }                                                        \
    static UINT GetWndClassStyle() { return (style); }                                                               \
    static HBRUSH GetWndClassBackground() { return reinterpret_cast<HBRUSH>(static_cast<LONG_PTR>(bkgnd)); }

// A superclass of `OrigWndClassName`: the new class (named, or generated when null) takes the
// original's styles, brush and extra bytes; what the map leaves goes to the original's procedure.
#define DECLARE_WND_SUPERCLASS(WndClassName, OrigWndClassName)                                                        \
    static LPCWSTR GetWndClassName() { return WndClassName; }                                                        \
    static LPCWSTR GetWndOrigClassName() { return OrigWndClassName; }

// Window traits: the style and extended style a window gets when its creator passes none.
template <DWORD t_dwStyle = 0, DWORD t_dwExStyle = 0>
class CWinTraits
{
public:
    static DWORD GetWndStyle(DWORD dwStyle) { return dwStyle == 0 ? t_dwStyle : dwStyle; }
    static DWORD GetWndExStyle(DWORD dwExStyle) { return dwExStyle == 0 ? t_dwExStyle : dwExStyle; }
};
using CControlWinTraits = CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0>;
using CNullTraits = CWinTraits<0, 0>;

template <class T, class TBase = CWindow, class TWinTraits = CNullTraits>
class CWindowImpl : public CWindowImplBaseT<TBase>
{
public:
    static LPCWSTR GetWndClassName() { return nullptr; }
    static LPCWSTR GetWndOrigClassName() { return nullptr; }
    static UINT GetWndClassStyle() { return 0; }
    static HBRUSH GetWndClassBackground() { return nullptr; }
    static DWORD GetWndStyle(DWORD dwStyle) { return TWinTraits::GetWndStyle(dwStyle); }
    static DWORD GetWndExStyle(DWORD dwExStyle) { return TWinTraits::GetWndExStyle(dwExStyle); }

    // Registers T's window class on first use and creates the window on the
    // calling thread; null on failure.
    HWND Create(HWND hWndParent, const RECT* pRect = nullptr, LPCWSTR szWindowName = nullptr, DWORD dwStyle = 0,
                DWORD dwExStyle = 0, HMENU hMenu = nullptr, LPVOID lpCreateParam = nullptr)
    {
        const ClassInfo& info = Class();
        if (info.atom == 0)
            return nullptr;
        this->m_pfnSuperWindowProc = info.superProc != nullptr ? info.superProc : &::DefWindowProcW;
        return this->CreateWithClass(info.atom, hWndParent, pRect, szWindowName, T::GetWndStyle(dwStyle),
                                     T::GetWndExStyle(dwExStyle), hMenu, lpCreateParam);
    }
    HWND Create(HWND hWndParent, const RECT& rect, LPCWSTR szWindowName = nullptr, DWORD dwStyle = 0,
                DWORD dwExStyle = 0, HMENU hMenu = nullptr, LPVOID lpCreateParam = nullptr)
    {
        return Create(hWndParent, &rect, szWindowName, dwStyle, dwExStyle, hMenu, lpCreateParam);
    }

private:
    struct ClassInfo
    {
        ATOM atom = 0;
        WNDPROC superProc = nullptr;
    };
    static const ClassInfo& Class()
    {
        static const ClassInfo info = [] {
            ClassInfo result;
            LPCWSTR name = T::GetWndClassName();
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            if (LPCWSTR original = T::GetWndOrigClassName())
            {
                if (!::GetClassInfoExW(nullptr, original, &wc))
                    return result;
                result.superProc = wc.lpfnWndProc;
            }
            else
            {
                wc.style = T::GetWndClassStyle();
                wc.hbrBackground = T::GetWndClassBackground();
            }
            wc.lpfnWndProc = &CWindowImplBaseT<TBase>::WindowProc;
            // The class belongs to the library whose code registers it, so
            // that two libraries may each have a class of the same name.
            wc.hInstance = const_cast<void*>(static_cast<const void*>(&Kr70ThisModule()));
            wc.lpszClassName = name != nullptr ? name : Kr70GenerateWindowClassName();
            result.atom = ::RegisterClassExW(&wc);
            return result;
        }();
        return info;
    }
};

// ---- Dialogs ---------------------------------------------------------------------------------
// A C++ object bound to a modeless dialog made from template T::IDD of the module's
// resources (Kr70AddDialogTemplate) or from a template given in code. Messages go through
// the map; a handled one's result is the dialog's message result. After the dialog's last
// message the object forgets the handle and OnFinalMessage runs, as for CWindowImpl.
template <class TBase = CWindow>
class CDialogImplBaseT : public CWindowImplRoot<TBase>
{
public:
    virtual DLGPROC GetDialogProc() { return &DialogProc; }
    virtual void OnFinalMessage(HWND /*hWnd*/) {}

    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        auto* pThis = static_cast<CDialogImplBaseT*>(::GetPropW(hWnd, KR70_ATL_THIS_PROPERTY));
        if (pThis == nullptr)
        {
            pThis = static_cast<CDialogImplBaseT*>(Kr70TakeWindowObjectInCreation());
            if (pThis == nullptr)
                return FALSE;
            pThis->m_hWnd = hWnd;
            ::SetPropW(hWnd, KR70_ATL_THIS_PROPERTY, static_cast<HANDLE>(pThis));
        }
        const MSG msg{hWnd, uMsg, wParam, lParam, 0, {0, 0}};
        const MSG* pOuterMsg = pThis->m_pCurrentMsg;
        LRESULT lResult = 0;
        BOOL handled = FALSE;
        pThis->m_pCurrentMsg = &msg;
        try
        {
            handled = pThis->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0);
        }
        catch (...)
        {
            pThis->m_pCurrentMsg = pOuterMsg;
            throw;
        }
        pThis->m_pCurrentMsg = pOuterMsg;
        INT_PTR answer = FALSE;
        if (handled)
        {
            switch (uMsg)
            {
            case WM_INITDIALOG:
            case WM_COMPAREITEM:
            case WM_VKEYTOITEM:
            case WM_CHARTOITEM:
            case WM_CTLCOLORMSGBOX:
            case WM_CTLCOLOREDIT:
            case WM_CTLCOLORLISTBOX:
            case WM_CTLCOLORBTN:
            case WM_CTLCOLORDLG:
            case WM_CTLCOLORSCROLLBAR:
            case WM_CTLCOLORSTATIC:
                answer = static_cast<INT_PTR>(lResult);
                break;
            default:
                if (::IsWindow(hWnd))
                    ::SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, lResult);
                answer = TRUE;
                break;
            }
        }
        if (uMsg == WM_NCDESTROY)
        {
            ::RemovePropW(hWnd, KR70_ATL_THIS_PROPERTY);
            pThis->m_bDestroyedWhileProcessing = true;
        }
        if (pThis->m_bDestroyedWhileProcessing && pOuterMsg == nullptr)
        {
            pThis->m_bDestroyedWhileProcessing = false;
            pThis->m_hWnd = nullptr;
            pThis->OnFinalMessage(hWnd);
        }
        return answer;
    }

    // Ends a modeless dialog: destroys it.
    BOOL EndDialog(int /*nRetCode*/) { return this->DestroyWindow(); }

protected:
    HWND CreateFromTemplate(HINSTANCE hInstance, LPCWSTR name, const DLGTEMPLATEW* pTemplate, HWND hWndParent,
                            LPARAM dwInitParam)
    {
        assert(this->m_hWnd == nullptr);
        Kr70SetWindowObjectInCreation(this);
        HWND hWnd = pTemplate != nullptr
                        ? ::CreateDialogIndirectParamW(hInstance, pTemplate, hWndParent, GetDialogProc(), dwInitParam)
                        : ::CreateDialogParamW(hInstance, name, hWndParent, GetDialogProc(), dwInitParam);
        Kr70SetWindowObjectInCreation(nullptr);
        return hWnd;
    }
};

template <class T, class TBase = CWindow>
class CDialogImpl : public CDialogImplBaseT<TBase>
{
public:
    // The module whose resources hold the template: the library's module.
    static HINSTANCE GetResourceInstance()
    {
        CAtlModule* module = Kr70ThisModule();
        return module != nullptr ? module->GetModuleInstance() : nullptr;
    }
    HWND Create(HWND hWndParent, LPARAM dwInitParam = 0)
    {
        return this->CreateFromTemplate(T::GetResourceInstance(), MAKEINTRESOURCEW(T::IDD), nullptr, hWndParent,
                                        dwInitParam);
    }
    HWND CreateIndirect(const DLGTEMPLATEW* pTemplate, HWND hWndParent, LPARAM dwInitParam = 0)
    {
        return this->CreateFromTemplate(T::GetResourceInstance(), nullptr, pTemplate, hWndParent, dwInitParam);
    }
};

// ---- Message maps ----------------------------------------------------------------------------
// Handlers: LRESULT OnX(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
// bHandled is TRUE on entry; a handler that clears it passes the message on.
#define BEGIN_MSG_MAP(theClass)                                                                                        \
public:                                                                                                                \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,                    \
                              DWORD dwMsgMapID = 0) override                                                           \
    {                                                                                                                  \
        BOOL bHandled = TRUE;                                                                                          \
        (void)hWnd;                                                                                                    \
        (void)uMsg;                                                                                                    \
        (void)wParam;                                                                                                  \
        (void)lParam;                                                                                                  \
        (void)lResult;                                                                                                 \
        (void)bHandled;                                                                                                \
        switch (dwMsgMapID)                                                                                            \
        {                                                                                                              \
        case 0:

#define ALT_MSG_MAP(msgMapID)                                                                                          \
    break;                                                                                                             \
    case msgMapID:

#define MESSAGE_HANDLER(msg, func)                                                                                     \
    if (uMsg == (msg))                                                                                                 \
    {                                                                                                                  \
        bHandled = TRUE;                                                                                               \
        lResult = func(uMsg, wParam, lParam, bHandled);                                                                \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func)                                                                 \
    if (uMsg >= (msgFirst) && uMsg <= (msgLast))                                                                       \
    {                                                                                                                  \
        bHandled = TRUE;                                                                                               \
        lResult = func(uMsg, wParam, lParam, bHandled);                                                                \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

#define CHAIN_MSG_MAP(theChainClass)                                                                                   \
    if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult))                                      \
        return TRUE;

#define CHAIN_MSG_MAP_ALT(theChainClass, msgMapID)                                                                     \
    if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, msgMapID))                            \
        return TRUE;

#define CHAIN_MSG_MAP_MEMBER(theChainMember)                                                                           \
    if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult))                                    \
        return TRUE;

#define CHAIN_MSG_MAP_ALT_MEMBER(theChainMember, msgMapID)                                                             \
    if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, msgMapID))                          \
        return TRUE;

// Command handlers: LRESULT OnX(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled).
#define COMMAND_HANDLER(id, code, func)                                                                                \
    if (uMsg == WM_COMMAND && LOWORD(wParam) == (id) && HIWORD(wParam) == (code))                                      \
    {                                                                                                                  \
        bHandled = TRUE;                                                                                               \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);                      \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

#define COMMAND_ID_HANDLER(id, func)                                                                                   \
    if (uMsg == WM_COMMAND && LOWORD(wParam) == (id))                                                                  \
    {                                                                                                                  \
        bHandled = TRUE;                                                                                               \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);                      \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

#define COMMAND_CODE_HANDLER(code, func)                                                                               \
    if (uMsg == WM_COMMAND && HIWORD(wParam) == (code))                                                                \
    {                                                                                                                  \
        bHandled = TRUE;                                                                                               \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);                      \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

#define COMMAND_RANGE_HANDLER(idFirst, idLast, func)                                                                   \
    if (uMsg == WM_COMMAND && LOWORD(wParam) >= (idFirst) && LOWORD(wParam) <= (idLast))                               \
    {                                                                                                                  \
        bHandled = TRUE;                                                                                               \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);                      \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

// Notification handlers: LRESULT OnX(int idCtrl, LPNMHDR pnmh, BOOL& bHandled).
#define NOTIFY_HANDLER(id, cd, func)                                                                                   \
    if (uMsg == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->idFrom == static_cast<UINT_PTR>(id) &&                \
        reinterpret_cast<LPNMHDR>(lParam)->code == static_cast<UINT>(cd))                                              \
    {                                                                                                                  \
        bHandled = TRUE;                                                                                               \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);                         \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

#define NOTIFY_ID_HANDLER(id, func)                                                                                    \
    if (uMsg == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->idFrom == static_cast<UINT_PTR>(id))                  \
    {                                                                                                                  \
        bHandled = TRUE;                                                                                               \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);                         \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

#define NOTIFY_CODE_HANDLER(cd, func)                                                                                  \
    if (uMsg == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->code == static_cast<UINT>(cd))                         \
    {                                                                                                                  \
        bHandled = TRUE;                                                                                               \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);                         \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

// Reflected forms, handled in the child that the parent reflected them to.
#define REFLECTED_COMMAND_CODE_HANDLER(code, func)                                                                     \
    if (uMsg == OCM_COMMAND && HIWORD(wParam) == (code))                                                               \
    {                                                                                                                  \
        bHandled = TRUE;                                                                                               \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);                      \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

#define REFLECTED_NOTIFY_CODE_HANDLER(cd, func)                                                                        \
    if (uMsg == OCM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->code == static_cast<UINT>(cd))                        \
    {                                                                                                                  \
        bHandled = TRUE;                                                                                               \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);                         \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

// Sends the children's notifications back to them (+OCM__BASE).
#define REFLECT_NOTIFICATIONS()                                                                                        \
    {                                                                                                                  \
        bHandled = TRUE;                                                                                               \
        lResult = this->ReflectNotifications(uMsg, wParam, lParam, bHandled);                                          \
        if (bHandled)                                                                                                  \
            return TRUE;                                                                                               \
    }

// Reflected messages nobody handled go to DefWindowProcW in their original form.
#define DEFAULT_REFLECTION_HANDLER()                                                                                   \
    if (this->DefaultReflectionHandler(hWnd, uMsg, wParam, lParam, lResult))                                           \
        return TRUE;

#define END_MSG_MAP()                                                                                                  \
    break;                                                                                                             \
    default:                                                                                                           \
        break;                                                                                                         \
        }                                                                                                              \
        return FALSE;                                                                                                  \
        }
