// A bit-field parameter as a column of check boxes, one per named bit mask
// (the layout element's ".//BitEnumerator" entries); a box shows checked when
// all bits of its mask are set, and a click sets or clears all of them and
// sends the whole value as a bit-enum-set event. The control data's
// ./@refreshing shows as the refreshing state.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Controls/Choice/BitEnumeratorList.h"
#include "UI/Controls/Choice/CheckBoxFieldControl.h"

#include <vector>

class CFdtBitEnumeratedControl : public CCheckBoxFieldControl<CBitEnumerator, CBitEnumCheckBox>
{
public:
    CFdtBitEnumeratedControl(int controlId, IApplicationView* view, IUIController* controller, bool iconTooltips);

    _bstr_t GetControlType() override;

    // Copies the entries (before Create, which makes one check box per entry).
    void SetEnumerators(const CBitEnumeratorList& enumerators);
    void SetEnumerators(const std::vector<CBitEnumerator>& enumerators);
    const CBitEnumeratorList& GetEnumerators() const { return m_entries; }

    // A click on the box of `mask`.
    void OnEnumeratorClicked(LONG mask, bool checked);

protected:
    bool IsChecked(int index, ULONG value) const override;
    void CreateCheckBox(int index, HWND parent, const RECT& rect, DWORD style) override;
};
