/*
 * Maps each check box to a single bit of the value. A box is told its bit number and its owner
 * when it is made; its click comes back through OnBitClicked and goes to the base class as a mask,
 * and IsChecked tests the same mask.
 */
#include "UI/Controls/Choice/FdtBitEnumControl.h"

namespace
{

ULONG MaskOf(LONG bitNumber)
{
    // Keeping the low five bits holds the shift below the 32 bits of ULONG, beyond which it is
    // undefined: 5 gives 0x20, 33 gives 0x2.
    return 1UL << (static_cast<ULONG>(bitNumber) & 31);
}

} // namespace

CFdtBitEnumControl::CFdtBitEnumControl(int controlId, IApplicationView* view, IUIController* controller,
                                       bool iconTooltips)
    : CCheckBoxFieldControl(controlId, view, controller, iconTooltips, false)
{
}

_bstr_t CFdtBitEnumControl::GetControlType()
{
    return _bstr_t(u"FdtBitEnumControl");
}

void CFdtBitEnumControl::SetLabel(const _bstr_t& text)
{
    // Without a live label window the text is dropped, not kept for later.
    if (GetLabelWindow() != nullptr && ::IsWindow(GetLabelWindow()))
        CBitFieldControl::SetLabel(text);
}

void CFdtBitEnumControl::SetBits(const CBitItemList& bits)
{
    m_entries = bits;
}

void CFdtBitEnumControl::SetBits(const std::vector<CBitItem>& bits)
{
    m_entries.Assign(bits);
}

void CFdtBitEnumControl::OnBitClicked(LONG bitNumber, bool checked)
{
    OnMaskClicked(MaskOf(bitNumber), checked);
}

bool CFdtBitEnumControl::IsChecked(int index, ULONG value) const
{
    return (value & MaskOf(m_entries.GetAt(index).GetBitNumber())) != 0;
}

void CFdtBitEnumControl::CreateCheckBox(int index, HWND parent, const RECT& rect, DWORD style)
{
    CCheckBoxButton* box = m_entries.CreateCheckBox(index, parent, rect, style);
    box->SetBitNumber(m_entries.GetAt(index).GetBitNumber());
    box->SetOwner(this);
}
