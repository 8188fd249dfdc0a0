// The check box of one bit of a bit enumeration control: a superclass of
// "BUTTON" that knows its bit number (-1 until set: clicks are then ignored)
// and tells its control (the owner, not owned) when the user clicks it.
// Deleting it destroys its window, also while one of the window's messages
// is being processed.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Controls/ControlWindow.h"

class CFdtBitEnumControl;

class CCheckBoxButton : public CControlWindowOwner
{
public:
    CCheckBoxButton() = default;
    virtual ~CCheckBoxButton() = default;

    HWND Create(HWND parent, const RECT& rect, LPCWSTR text, DWORD style);
    HWND GetWindow() const noexcept { return m_window.Get(); }
    BOOL IsWindow() const noexcept { return m_window.Get() != nullptr; }
    void DestroyWindow() noexcept { m_window.Destroy(); }

    void SetBitNumber(LONG bitNumber) { m_bitNumber = bitNumber; }
    LONG GetBitNumber() const { return m_bitNumber; }
    void SetOwner(CFdtBitEnumControl* owner) { m_owner = owner; }

    BEGIN_MSG_MAP(CCheckBoxButton)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroyMessage)
        REFLECTED_COMMAND_CODE_HANDLER(BN_CLICKED, OnClicked)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

private:
    LRESULT OnDestroyMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnClicked(WORD code, WORD id, HWND window, BOOL& bHandled);

    LONG m_bitNumber = -1;
    CFdtBitEnumControl* m_owner = nullptr;
    CControlWindowHolder<CButtonWindowClass> m_window;
};
