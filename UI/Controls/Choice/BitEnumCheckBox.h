// The check box of one entry of a bit enumerated control: a button that knows
// its bit mask and tells its control (the owner, not owned) when the user
// clicks it.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Controls/Choice/ControlButton.h"

class CFdtBitEnumeratedControl;

class CBitEnumCheckBox : public CControlButton
{
public:
    void SetMask(LONG mask) { m_mask = mask; }
    LONG GetMask() const { return m_mask; }
    void SetOwner(CFdtBitEnumeratedControl* owner) { m_owner = owner; }

protected:
    void OnClick(HWND window) override;

private:
    LONG m_mask = 0;
    CFdtBitEnumeratedControl* m_owner = nullptr;
};
