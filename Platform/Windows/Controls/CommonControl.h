// Internal: the base of the common controls' state models, the table that
// binds each control window to its model, and what the models share.
//
// Lives on: the control window's thread. The table itself is locked, so that
// a model is found from any thread, but a model is used only by its window's
// thread.
#pragma once

#include "Platform/CommCtrl.h"
#include "Platform/Windows/Controls/CoreCalls.h"

#include <memory>
#include <string>

namespace kr70::controls
{

class CommonControl
{
public:
    explicit CommonControl(HWND hwnd) : m_hwnd(hwnd) {}
    virtual ~CommonControl() = default;
    CommonControl(const CommonControl&) = delete;
    CommonControl& operator=(const CommonControl&) = delete;

    HWND Window() const { return m_hwnd; }

    // The window procedure's work; unhandled messages go to DefWindowProcW.
    virtual LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual void Dump(Kr70ControlDump& dump) const = 0;

protected:
    // Sends a notification to the parent (WM_NOTIFY, with hwndFrom and idFrom
    // filled in); 0 without a parent.
    LRESULT Notify(NMHDR& header) const;
    // True while this model still serves its window (a notification handler
    // may have destroyed the window).
    bool StillAlive() const;

private:
    HWND m_hwnd;
};

// The model of `hwnd` when it is a control of type T; null otherwise.
CommonControl* FindControl(HWND hwnd);
template <class T>
T* FindControlOf(HWND hwnd)
{
    return dynamic_cast<T*>(FindControl(hwnd));
}

// A window procedure that creates T on WM_NCCREATE and deletes it after WM_NCDESTROY.
template <class T>
LRESULT CALLBACK ControlWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

void BindControl(HWND hwnd, std::unique_ptr<CommonControl> control);
// Lets the window-tree dump describe windows of `hwnd`'s class (a superclass) as this control.
void DescribeClassAsControl(HWND hwnd);
void UnbindControl(HWND hwnd);
LRESULT DispatchToControl(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

template <class T>
LRESULT CALLBACK ControlWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
    {
        try
        {
            BindControl(hwnd, std::make_unique<T>(hwnd));
            DescribeClassAsControl(hwnd);
        }
        catch (...)
        {
            return FALSE;
        }
    }
    return DispatchToControl(hwnd, message, wParam, lParam);
}

// Text helpers.
std::u16string CopyText(LPCWSTR text); // null gives ""
// Copies into a buffer of `capacity` units, cut and terminated; the length copied.
int CopyToBuffer(const std::u16string& text, LPWSTR buffer, int capacity);
std::u16string Quoted(const std::u16string& text);
std::u16string Number(long long value);

} // namespace kr70::controls
