/*
 * Passes a click to the owning control with the check state read from the window.
 */
#include "UI/Controls/Choice/CheckBoxButton.h"

#include "UI/Controls/Choice/FdtBitEnumControl.h"

void CCheckBoxButton::OnClick(HWND window)
{
    if (m_owner != nullptr && m_bitNumber >= 0)
        m_owner->OnBitClicked(m_bitNumber, ::SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED);
}
