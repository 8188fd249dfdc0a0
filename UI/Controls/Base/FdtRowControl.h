// A parameter control laid out as one row: label, state icon, the input
// window and, for some, a unit. It owns the row's static windows and fills
// what depends on the row alone: the label's text, the destruction of the
// windows (at Destroy and at its own end, the input's first as its holder
// goes with the derived control), and the row's size, position and moves (the
// union of its windows; absent ones count for nothing). The derived class
// makes the windows in Create and names and destroys its input window; the
// default enabled state greys the input while the layout does not disable it.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Controls/Base/FdtControlBase.h"

class CFdtRowControl : public CFdtControlBase
{
public:
    using CFdtControlBase::CFdtControlBase;
    ~CFdtRowControl() override;

    // IFdtControl
    void Destroy() override;
    void SetLabel(const _bstr_t& text) override;
    // Unless the layout disabled it: the input enabled while IsEnabled().
    void UpdateEnabledState() override;

    // ILayoutItem
    SIZE GetSize() override;
    POINT GetPosition() override;
    void MoveTo(int x, int y) override;

    HWND GetLabelWindow() const noexcept { return m_label; }
    HWND GetIconWindow() const noexcept { return m_icon; }
    // Null for a row without unit.
    HWND GetUnitWindow() const noexcept { return m_unit; }

protected:
    // The input window (null before Create and once destroyed).
    virtual HWND RowInput() const = 0;
    virtual void DestroyRowInput() = 0;

    HWND m_label = nullptr;
    HWND m_icon = nullptr;
    HWND m_unit = nullptr;
};
