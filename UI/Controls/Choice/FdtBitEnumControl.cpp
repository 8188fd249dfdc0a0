#include "UI/Controls/Choice/FdtBitEnumControl.h"

namespace
{

ULONG MaskOf(LONG bitNumber)
{
    return 1UL << (static_cast<ULONG>(bitNumber) & 31);
}

} // namespace

CFdtBitEnumControl::CFdtBitEnumControl(int controlId, IApplicationView* view, IUIController* controller,
                                       bool iconTooltips)
    : CBitFieldControl(controlId, view, controller, iconTooltips, false)
{
}

CFdtBitEnumControl::~CFdtBitEnumControl()
{
    DestroyCheckBoxes();
}

_bstr_t CFdtBitEnumControl::GetControlType()
{
    return _bstr_t(u"FdtBitEnumControl");
}

void CFdtBitEnumControl::SetLabel(const _bstr_t& text)
{
    if (GetLabelWindow() != nullptr && ::IsWindow(GetLabelWindow()))
        CBitFieldControl::SetLabel(text);
}

void CFdtBitEnumControl::SetBits(const CBitItemList& bits)
{
    m_bits = bits;
}

void CFdtBitEnumControl::SetBits(const std::vector<CBitItem>& bits)
{
    m_bits.Clear();
    for (const CBitItem& bit : bits)
        m_bits.Add(bit);
}

void CFdtBitEnumControl::OnBitClicked(LONG bitNumber, bool checked)
{
    OnMaskClicked(MaskOf(bitNumber), checked);
}

int CFdtBitEnumControl::GetEntryCount() const
{
    return m_bits.GetCount();
}

HWND CFdtBitEnumControl::GetCheckBoxWindow(int index) const
{
    const CCheckBoxButton* box = m_bits.GetCheckBox(index);
    return box != nullptr ? box->GetWindow() : nullptr;
}

bool CFdtBitEnumControl::IsChecked(int index, ULONG value) const
{
    return (value & MaskOf(m_bits.GetAt(index).GetBitNumber())) != 0;
}

void CFdtBitEnumControl::CreateCheckBox(int index, HWND parent, const RECT& rect, DWORD style)
{
    const CBitItem& bit = m_bits.GetAt(index);
    auto* box = new CCheckBoxButton();
    const _bstr_t label = bit.GetLabel();
    box->Create(parent, rect, static_cast<const WCHAR*>(label) != nullptr ? static_cast<const WCHAR*>(label) : u"",
                style);
    box->SetBitNumber(bit.GetBitNumber());
    box->SetOwner(this);
    m_bits.SetCheckBox(index, box);
}

void CFdtBitEnumControl::DestroyCheckBoxes()
{
    for (int i = 0; i < m_bits.GetCount(); ++i)
        m_bits.SetCheckBox(i, nullptr);
}
