/*
 * Reports a click on one radio button to the owning option control, with the button's tag, if the
 * button is then checked.
 */
#include "UI/Controls/OptionButton.h"

#include "UI/Controls/FdtOptionControl.h"

#include <memory>

HWND COptionButton::Create(HWND parent, const RECT& rect, LPCWSTR text, DWORD style)
{
    return m_window.Create(this, parent, rect, text, style, 0);
}

LRESULT COptionButton::OnDestroyMessage(UINT, WPARAM, LPARAM, BOOL&)
{
    return 0;
}

LRESULT COptionButton::OnClicked(WORD, WORD, HWND window, BOOL& bHandled)
{
    if (m_owner != nullptr && ::SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED)
    {
        // Taken before the call, since afterwards no member may be touched until the token shows
        // this object still exists.
        const std::weak_ptr<void> alive = LifeToken();
        m_owner->OnOptionClicked(m_tag);
        if (alive.expired())
            return 0; // the click's event deleted the control and this button with it
    }
    bHandled = FALSE;
    return 0;
}
