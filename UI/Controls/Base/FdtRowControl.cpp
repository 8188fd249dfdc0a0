/*
 * Treats a parameter row's label, icon, input and unit windows as one item for sizing, moving,
 * enabling and destruction. The input window is reached through the derived class's RowInput and
 * DestroyRowInput.
 */
#include "UI/Controls/Base/FdtRowControl.h"

#include "UI/Controls/Base/ControlRow.h"

CFdtRowControl::~CFdtRowControl()
{
    // Only the static windows can go here: the derived part that implements DestroyRowInput has
    // already been destroyed.
    ControlRow::DestroyIfWindow(m_label);
    ControlRow::DestroyIfWindow(m_unit);
    ControlRow::DestroyIfWindow(m_icon);
}

void CFdtRowControl::Destroy()
{
    ControlRow::DestroyIfWindow(m_label);
    ControlRow::DestroyIfWindow(m_icon);
    ControlRow::DestroyIfWindow(m_unit);
    DestroyRowInput();
}

void CFdtRowControl::SetLabel(const _bstr_t& text)
{
    SetWindowText(m_label, text);
}

void CFdtRowControl::UpdateEnabledState()
{
    if (m_disabledByLayout)
        return;
    // A null input, as before Create, is skipped.
    if (HWND input = RowInput())
        ::EnableWindow(input, IsEnabled() ? TRUE : FALSE);
}

SIZE CFdtRowControl::GetSize()
{
    return GetWindowsSize({m_label, m_icon, RowInput(), m_unit});
}

POINT CFdtRowControl::GetPosition()
{
    return GetWindowsPosition({m_label, m_icon, RowInput(), m_unit});
}

void CFdtRowControl::MoveTo(int x, int y)
{
    MoveWindowsTo({m_label, m_icon, RowInput(), m_unit}, x, y);
}
