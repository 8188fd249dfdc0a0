/*
 * Reads the box's check state after a click and passes it with the mask to the owner.
 */
#include "UI/Controls/Choice/BitEnumCheckBox.h"

#include "UI/Controls/Choice/FdtBitEnumeratedControl.h"

void CBitEnumCheckBox::OnClick(HWND window)
{
    if (m_owner != nullptr)
        m_owner->OnEnumeratorClicked(m_mask, ::SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED);
}
