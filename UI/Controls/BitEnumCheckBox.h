// The check box of one entry of a bit enumerated control: a superclass of
// "BUTTON" that knows its bit mask and tells its control (the owner, not
// owned) when the user clicks it. Deleting it destroys its window, also while
// one of the window's messages is being processed.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Controls/ControlWindow.h"

class CFdtBitEnumeratedControl;

class CBitEnumCheckBox : public CControlWindowOwner
{
public:
    CBitEnumCheckBox() = default;
    virtual ~CBitEnumCheckBox() = default;

    // Creates the check-box window; null on failure.
    HWND Create(HWND parent, const RECT& rect, LPCWSTR text, DWORD style);
    // The window; null when there is none.
    HWND GetWindow() const noexcept { return m_window.Get(); }
    BOOL IsWindow() const noexcept { return m_window.Get() != nullptr; }
    void DestroyWindow() noexcept { m_window.Destroy(); }

    void SetMask(LONG mask) { m_mask = mask; }
    LONG GetMask() const { return m_mask; }
    void SetOwner(CFdtBitEnumeratedControl* owner) { m_owner = owner; }

    BEGIN_MSG_MAP(CBitEnumCheckBox)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroyMessage)
        REFLECTED_COMMAND_CODE_HANDLER(BN_CLICKED, OnClicked)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

private:
    LRESULT OnDestroyMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnClicked(WORD code, WORD id, HWND window, BOOL& bHandled);

    LONG m_mask = 0;
    CFdtBitEnumeratedControl* m_owner = nullptr;
    CControlWindowHolder<CButtonWindowClass> m_window;
};
