// A small window framework in the style of the template library: CWindow
// (a window handle with member forms of the window functions), CMessageMap
// (the message-map entry ProcessWindowMessage) and CWindowImpl (a C++ object
// bound to a window of its own class, whose messages go through its message
// map and, when unhandled, to DefWindowProcW).
//
// Lives on: the thread that called Create; the window's messages are
// processed there. After the window's last message (WM_NCDESTROY) the
// framework forgets the handle and calls OnFinalMessage, which may delete the
// object. When WM_NCDESTROY arrives while an outer message of the same window
// is still being processed (a handler that destroys its own window), the call
// of OnFinalMessage waits until that outermost message has been processed,
// so that no handler runs on a deleted object.
#pragma once

#include "Platform/Messages.h"
#include "Platform/WinTypes.h"

#include <cassert>

// The object whose window the calling thread is creating; taken by the first
// message of that window (internal to CWindowImpl).
void Kr70SetWindowObjectInCreation(void* object) noexcept;
void* Kr70TakeWindowObjectInCreation() noexcept;
// A fresh class name "Kr70Wnd:<n>" for a class that does not name itself;
// valid until the calling thread asks again.
LPCWSTR Kr70GenerateWindowClassName() noexcept;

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
};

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

    // Default processing of the given message.
    LRESULT DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        return ::DefWindowProcW(this->m_hWnd, uMsg, wParam, lParam);
    }
    // Default processing of the message being processed.
    LRESULT DefWindowProc()
    {
        const MSG* pMsg = this->m_pCurrentMsg;
        return pMsg == nullptr ? 0 : DefWindowProc(pMsg->message, pMsg->wParam, pMsg->lParam);
    }

    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        auto* pThis = reinterpret_cast<CWindowImplBaseT*>(::GetWindowLongPtrW(hWnd, 0));
        if (pThis == nullptr)
        {
            // The first message of a window being created binds it to its object.
            pThis = static_cast<CWindowImplBaseT*>(Kr70TakeWindowObjectInCreation());
            if (pThis == nullptr)
                return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
            pThis->m_hWnd = hWnd;
            ::SetWindowLongPtrW(hWnd, 0, reinterpret_cast<LONG_PTR>(pThis));
        }

        const MSG msg{hWnd, uMsg, wParam, lParam, 0, {0, 0}};
        const MSG* pOuterMsg = pThis->m_pCurrentMsg;
        LRESULT lResult = 0;
        BOOL handled = FALSE;
        {
            CurrentMessageScope scope(*pThis, &msg, pOuterMsg);
            handled = pThis->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0);
        }
        if (!handled)
            lResult = pThis->DefWindowProc(uMsg, wParam, lParam);
        if (uMsg == WM_NCDESTROY)
            pThis->m_bDestroyedWhileProcessing = true;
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

template <class T, class TBase = CWindow>
class CWindowImpl : public CWindowImplBaseT<TBase>
{
public:
    static LPCWSTR GetWndClassName() { return nullptr; }

    // Registers T's window class on first use and creates the window on the
    // calling thread; null on failure.
    HWND Create(HWND hWndParent, const RECT* pRect = nullptr, LPCWSTR szWindowName = nullptr, DWORD dwStyle = 0,
                DWORD dwExStyle = 0, HMENU hMenu = nullptr, LPVOID lpCreateParam = nullptr)
    {
        return this->CreateWithClass(ClassAtom(), hWndParent, pRect, szWindowName, dwStyle, dwExStyle, hMenu,
                                     lpCreateParam);
    }

private:
    static ATOM ClassAtom()
    {
        static const ATOM atom = [] {
            LPCWSTR name = T::GetWndClassName();
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = &CWindowImplBaseT<TBase>::WindowProc;
            wc.cbWndExtra = static_cast<int>(sizeof(LONG_PTR)); // the bound object
            wc.lpszClassName = name != nullptr ? name : Kr70GenerateWindowClassName();
            return ::RegisterClassExW(&wc);
        }();
        return atom;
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

#define END_MSG_MAP()                                                                                                  \
    break;                                                                                                             \
    default:                                                                                                           \
        break;                                                                                                         \
        }                                                                                                              \
        return FALSE;                                                                                                  \
        }
