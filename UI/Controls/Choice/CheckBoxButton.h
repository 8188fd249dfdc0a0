// The check box of one bit of a bit enumeration control: a button that knows
// its bit number (-1 until set: clicks are then ignored) and tells its control
// (the owner, not owned) when the user clicks it.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Controls/Choice/ControlButton.h"

class CFdtBitEnumControl;

class CCheckBoxButton : public CControlButton
{
public:
    void SetBitNumber(LONG bitNumber) { m_bitNumber = bitNumber; }
    LONG GetBitNumber() const { return m_bitNumber; }
    void SetOwner(CFdtBitEnumControl* owner) { m_owner = owner; }

protected:
    void OnClick(HWND window) override;

private:
    LONG m_bitNumber = -1;
    CFdtBitEnumControl* m_owner = nullptr;
};
