/*
 * Reads the new check state on a click and passes it with the mask to the owner, which may delete
 * this box during the call.
 */
#include "UI/Controls/BitEnumCheckBox.h"

#include "UI/Controls/FdtBitEnumeratedControl.h"

#include <memory>

HWND CBitEnumCheckBox::Create(HWND parent, const RECT& rect, LPCWSTR text, DWORD style)
{
    return m_window.Create(this, parent, rect, text, style, 0);
}

LRESULT CBitEnumCheckBox::OnDestroyMessage(UINT, WPARAM, LPARAM, BOOL&)
{
    return 0;
}

LRESULT CBitEnumCheckBox::OnClicked(WORD, WORD, HWND window, BOOL& bHandled)
{
    if (m_owner != nullptr)
    {
        const bool checked = ::SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED;
        // Taken before the call, because afterwards no member may be touched until the token
        // proves the box still exists.
        const std::weak_ptr<void> alive = LifeToken();
        m_owner->OnEnumeratorClicked(m_mask, checked);
        if (alive.expired())
            return 0; // the click's event deleted the control and this box with it
    }
    bHandled = FALSE;
    return 0;
}
