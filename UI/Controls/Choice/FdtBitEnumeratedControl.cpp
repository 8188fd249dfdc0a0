#include "UI/Controls/Choice/FdtBitEnumeratedControl.h"

CFdtBitEnumeratedControl::CFdtBitEnumeratedControl(int controlId, IApplicationView* view,
                                                   IUIController* controller, bool iconTooltips)
    : CBitFieldControl(controlId, view, controller, iconTooltips, true)
{
}

CFdtBitEnumeratedControl::~CFdtBitEnumeratedControl()
{
    DestroyCheckBoxes();
}

_bstr_t CFdtBitEnumeratedControl::GetControlType()
{
    return _bstr_t(u"FdtBitEnumeratedControl");
}

void CFdtBitEnumeratedControl::SetEnumerators(const CBitEnumeratorList& enumerators)
{
    m_enumerators = enumerators;
}

void CFdtBitEnumeratedControl::SetEnumerators(const std::vector<CBitEnumerator>& enumerators)
{
    m_enumerators.Clear();
    for (const CBitEnumerator& enumerator : enumerators)
        m_enumerators.Add(enumerator);
}

void CFdtBitEnumeratedControl::OnEnumeratorClicked(LONG mask, bool checked)
{
    OnMaskClicked(static_cast<ULONG>(mask), checked);
}

int CFdtBitEnumeratedControl::GetEntryCount() const
{
    return m_enumerators.GetCount();
}

HWND CFdtBitEnumeratedControl::GetCheckBoxWindow(int index) const
{
    const CBitEnumCheckBox* box = m_enumerators.GetCheckBox(index);
    return box != nullptr ? box->GetWindow() : nullptr;
}

bool CFdtBitEnumeratedControl::IsChecked(int index, ULONG value) const
{
    const ULONG mask = static_cast<ULONG>(m_enumerators.GetAt(index).GetValue());
    return (value & mask) == mask;
}

void CFdtBitEnumeratedControl::CreateCheckBox(int index, HWND parent, const RECT& rect, DWORD style)
{
    const CBitEnumerator& entry = m_enumerators.GetAt(index);
    auto* box = new CBitEnumCheckBox();
    const _bstr_t label = entry.GetLabel();
    box->Create(parent, rect, static_cast<const WCHAR*>(label) != nullptr ? static_cast<const WCHAR*>(label) : u"",
                style);
    box->SetMask(entry.GetValue());
    box->SetOwner(this);
    m_enumerators.SetCheckBox(index, box);
}

void CFdtBitEnumeratedControl::DestroyCheckBoxes()
{
    for (int i = 0; i < m_enumerators.GetCount(); ++i)
        m_enumerators.SetCheckBox(i, nullptr);
}
