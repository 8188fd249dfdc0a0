// The input windows of the parameter controls (edit, combo box, check box,
// date picker): a window of a superclass of a system class whose messages go
// through the message map of the control that owns it.
//
// A control may be deleted while one of its windows' messages is being
// processed: a value event that the control dispatches from inside that
// message can make the edit model rebuild the view, which destroys its windows
// and deletes its controls. The window object is therefore not the control
// itself but a small object of its own: the control holds it through
// CControlWindowHolder, whose destruction cuts the link to the control and
// destroys the window; the window object deletes itself after its window's
// last message, which the window framework delays until the outermost message
// of that window has been processed. So no message ever reaches a deleted
// control, and no window procedure runs on a deleted window object.
//
// Lives on: the thread that created the window (the control's user-interface
// thread).
#pragma once

#include "Platform/AtlWin.h"
#include "Platform/WinInspect.h"
#include "Platform/WinUser.h"

#include <exception>
#include <memory>
#include <string>

// A token that expires when its holder is deleted: code that dispatches an
// event takes a weak reference first and touches the holder afterwards only
// while it lives.
class CLifeTracked
{
public:
    std::weak_ptr<void> LifeToken() const { return m_life; }

protected:
    CLifeTracked() = default;
    ~CLifeTracked() = default;
    CLifeTracked(const CLifeTracked&) = delete;
    CLifeTracked& operator=(const CLifeTracked&) = delete;

private:
    std::shared_ptr<void> m_life = std::make_shared<int>(0);
};

// The control side: a message map that the control's windows feed. The
// control's map may use DEFAULT_REFLECTION_HANDLER().
class CControlWindowOwner : public CMessageMap, public CLifeTracked
{
public:
    // Reflected messages (OCM__BASE + message) nobody handled go to DefWindowProcW in their
    // original form, as the system control's parent would have processed them.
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
    CControlWindowOwner() = default;
    ~CControlWindowOwner() = default;
    CControlWindowOwner(const CControlWindowOwner&) = delete;
    CControlWindowOwner& operator=(const CControlWindowOwner&) = delete;
};

// One window of a superclass of the system class that TClass::Name() names.
template <class TClass>
class CControlWindowT final : public CWindowImpl<CControlWindowT<TClass>>
{
public:
    static LPCWSTR GetWndOrigClassName() { return TClass::Name(); }

    // The control's map; an exception of a handler (a conversion error, a failing event
    // handler) stops here, is logged and counts as handled, so that it never unwinds
    // through the window framework or the message loop.
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override
    {
        if (dwMsgMapID != 0 || m_owner == nullptr)
            return FALSE;
        try
        {
            return m_owner->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0);
        }
        catch (const std::exception& e)
        {
            Kr70WindowLog(std::string("a parameter control stopped an exception of message ") + std::to_string(uMsg) +
                          ": " + e.what());
        }
        catch (...)
        {
            Kr70WindowLog(std::string("a parameter control stopped an exception of message ") + std::to_string(uMsg));
        }
        lResult = 0;
        return TRUE;
    }

    void OnFinalMessage(HWND) override
    {
        if (m_slot != nullptr)
            *m_slot = nullptr;
        delete this;
    }

private:
    template <class>
    friend class CControlWindowHolder;

    CControlWindowT(CControlWindowOwner* owner, CControlWindowT** slot) : m_owner(owner), m_slot(slot) {}
    ~CControlWindowT() override = default;

    CControlWindowOwner* m_owner; // null once the control let go of the window
    CControlWindowT** m_slot;     // the holder's pointer to this object; null once let go
};

// The control's hold on one of its input windows.
template <class TClass>
class CControlWindowHolder
{
public:
    CControlWindowHolder() = default;
    ~CControlWindowHolder() { Destroy(); }
    CControlWindowHolder(const CControlWindowHolder&) = delete;
    CControlWindowHolder& operator=(const CControlWindowHolder&) = delete;

    // Creates the window (a child of `parent`) bound to `owner`'s message map. The window
    // held before is destroyed first. Null when the window could not be created.
    HWND Create(CControlWindowOwner* owner, HWND parent, const RECT& rect, LPCWSTR text, DWORD style,
                DWORD exStyle)
    {
        Destroy();
        auto* window = new CControlWindowT<TClass>(owner, &m_window);
        m_window = window;
        HWND hWnd = window->Create(parent, rect, text, style, exStyle);
        if (hWnd == nullptr && m_window == window)
        {
            // Never bound to a window (a window that failed after binding has deleted itself).
            m_window = nullptr;
            delete window;
        }
        return hWnd;
    }

    // The window; null when there is none (never made, destroyed, or gone with its parent).
    HWND Get() const noexcept
    {
        if (m_window == nullptr || m_window->m_hWnd == nullptr || !::IsWindow(m_window->m_hWnd))
            return nullptr;
        return m_window->m_hWnd;
    }

    // Cuts the window off the control and destroys it. When one of its messages is being
    // processed, the window object goes after that message.
    void Destroy() noexcept
    {
        CControlWindowT<TClass>* window = m_window;
        if (window == nullptr)
            return;
        m_window = nullptr;
        window->m_owner = nullptr;
        window->m_slot = nullptr;
        HWND hWnd = window->m_hWnd;
        if (hWnd != nullptr && ::IsWindow(hWnd))
            ::DestroyWindow(hWnd); // may delete `window` at once
        // Otherwise the window is already gone and its final message, still pending
        // behind an outer message, deletes the object.
    }

private:
    CControlWindowT<TClass>* m_window = nullptr;
};

// The system classes the controls superclass.
struct CEditWindowClass
{
    static LPCWSTR Name() { return u"EDIT"; }
};
struct CComboBoxWindowClass
{
    static LPCWSTR Name() { return u"COMBOBOX"; }
};
struct CButtonWindowClass
{
    static LPCWSTR Name() { return u"BUTTON"; }
};
struct CStaticWindowClass
{
    static LPCWSTR Name() { return u"STATIC"; }
};
struct CIpAddressWindowClass
{
    static LPCWSTR Name() { return u"SysIPAddress32"; }
};
struct CDatePickerWindowClass
{
    static LPCWSTR Name() { return u"SysDateTimePick32"; }
};
