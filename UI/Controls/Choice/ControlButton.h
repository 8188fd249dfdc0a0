// A button of a multi-item parameter control (the check box of a bit, the
// radio button of a choice): a superclass of "BUTTON" whose clicks the derived
// class passes on to its control (the owner, not owned). Deleting it destroys
// its window, also while one of the window's messages is being processed: the
// event that a click raises may delete the control and its buttons with it,
// and nothing of the button is touched after that.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Controls/Base/ControlWindow.h"

class CControlButton : public CControlWindowOwner
{
public:
    CControlButton() = default;
    virtual ~CControlButton() = default;

    // Creates the button window; null on failure.
    HWND Create(HWND parent, const RECT& rect, LPCWSTR text, DWORD style);
    // The window; null when there is none.
    HWND GetWindow() const noexcept { return m_window.Get(); }
    BOOL IsWindow() const noexcept { return m_window.Get() != nullptr; }
    void DestroyWindow() noexcept { m_window.Destroy(); }

    BEGIN_MSG_MAP(CControlButton)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroyMessage)
        REFLECTED_COMMAND_CODE_HANDLER(BN_CLICKED, OnClicked)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

protected:
    // The user clicked the button's window: tell the control, when there is one to tell.
    // The control may delete this button meanwhile.
    virtual void OnClick(HWND window) = 0;

private:
    LRESULT OnDestroyMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnClicked(WORD code, WORD id, HWND window, BOOL& bHandled);

    CControlWindowHolder<CButtonWindowClass> m_window;
};
