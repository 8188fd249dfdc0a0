/*
 * Reports a click to the owner as bit number and new check state, then lets the message go on only
 * if the box survived.
 */
#include "UI/Controls/CheckBoxButton.h"

#include "UI/Controls/FdtBitEnumControl.h"

#include <memory>

HWND CCheckBoxButton::Create(HWND parent, const RECT& rect, LPCWSTR text, DWORD style)
{
    return m_window.Create(this, parent, rect, text, style, 0);
}

LRESULT CCheckBoxButton::OnDestroyMessage(UINT, WPARAM, LPARAM, BOOL&)
{
    return 0;
}

LRESULT CCheckBoxButton::OnClicked(WORD, WORD, HWND window, BOOL& bHandled)
{
    if (m_owner != nullptr && m_bitNumber >= 0)
    {
        const bool checked = ::SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED;
        // The owner's handler may delete this box, so the token is held in a local variable and
        // checked before anything else happens.
        const std::weak_ptr<void> alive = LifeToken();
        m_owner->OnBitClicked(m_bitNumber, checked);
        if (alive.expired())
            return 0; // the click's event deleted the control and this box with it
    }
    bHandled = FALSE;
    return 0;
}
