// A bit-field parameter as a column of check boxes, one per bit number (the
// layout element's ".//Bit" entries; a number of 32 or more stands for its
// lowest five bits, a negative one gives a box whose clicks are ignored). A
// click sets or clears the bit and sends the whole value as a bit-enum-set
// event. It has no refreshing state.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Controls/Choice/CheckBoxFieldControl.h"
#include "UI/Controls/Choice/BitItemList.h"

#include <vector>

class CFdtBitEnumControl : public CCheckBoxFieldControl<CBitItem, CCheckBoxButton>
{
public:
    CFdtBitEnumControl(int controlId, IApplicationView* view, IUIController* controller, bool iconTooltips);

    _bstr_t GetControlType() override;
    void SetLabel(const _bstr_t& text) override;

    // Copies the bits (before Create, which makes one check box per bit).
    void SetBits(const CBitItemList& bits);
    void SetBits(const std::vector<CBitItem>& bits);
    const CBitItemList& GetBits() const { return m_entries; }

    // A click on the box of bit `bitNumber`.
    void OnBitClicked(LONG bitNumber, bool checked);

protected:
    bool IsChecked(int index, ULONG value) const override;
    void CreateCheckBox(int index, HWND parent, const RECT& rect, DWORD style) override;
};
