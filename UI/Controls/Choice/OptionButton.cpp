/*
 * Passes a click on to the owning control only when it left the button checked.
 */
#include "UI/Controls/Choice/OptionButton.h"

#include "UI/Controls/Choice/FdtOptionControl.h"

void COptionButton::OnClick(HWND window)
{
    // The owner call comes last because an event handler may delete the control, and this button
    // with it.
    if (m_owner != nullptr && ::SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED)
        m_owner->OnOptionClicked(m_tag);
}
