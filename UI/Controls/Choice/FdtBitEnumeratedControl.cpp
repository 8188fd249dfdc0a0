/*
 * Maps each check box to a mask that may cover several bits. Clicks enter through
 * OnEnumeratorClicked and go to the base class as a mask with the new state, while IsChecked
 * decides from the whole value how a box shows.
 */
#include "UI/Controls/Choice/FdtBitEnumeratedControl.h"

CFdtBitEnumeratedControl::CFdtBitEnumeratedControl(int controlId, IApplicationView* view,
                                                   IUIController* controller, bool iconTooltips)
    : CCheckBoxFieldControl(controlId, view, controller, iconTooltips, true)
{
}

_bstr_t CFdtBitEnumeratedControl::GetControlType()
{
    return _bstr_t(u"FdtBitEnumeratedControl");
}

void CFdtBitEnumeratedControl::SetEnumerators(const CBitEnumeratorList& enumerators)
{
    m_entries = enumerators;
}

void CFdtBitEnumeratedControl::SetEnumerators(const std::vector<CBitEnumerator>& enumerators)
{
    m_entries.Assign(enumerators);
}

void CFdtBitEnumeratedControl::OnEnumeratorClicked(LONG mask, bool checked)
{
    OnMaskClicked(static_cast<ULONG>(mask), checked);
}

bool CFdtBitEnumeratedControl::IsChecked(int index, ULONG value) const
{
    const ULONG mask = static_cast<ULONG>(m_entries.GetAt(index).GetValue());
    // Comparing with the mask rather than with zero leaves a partly set mask unchecked: mask 6
    // with value 2 gives 2, not 6. A mask of 0 shows checked for any value.
    return (value & mask) == mask;
}

void CFdtBitEnumeratedControl::CreateCheckBox(int index, HWND parent, const RECT& rect, DWORD style)
{
    CBitEnumCheckBox* box = m_entries.CreateCheckBox(index, parent, rect, style);
    box->SetMask(m_entries.GetAt(index).GetValue());
    box->SetOwner(this);
}
