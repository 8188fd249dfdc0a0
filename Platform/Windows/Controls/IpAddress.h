// Internal: the IP address control's model (see IpAddress.cpp).
#pragma once

#include "Platform/Windows/Controls/CommonControl.h"

#include <array>

namespace kr70::controls
{

// WC_IPADDRESSW: four edit fields of a byte each.
// Lives on: its window's thread.
class IpAddress final : public CommonControl
{
public:
    explicit IpAddress(HWND hwnd);

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Dump(Kr70ControlDump& dump) const override;

private:
    void CreateFields();
    void Layout();
    int FieldIndex(HWND field) const;
    // The field's value, -1 when blank.
    int FieldValue(int index) const;
    void SetField(int index, int value);
    void FieldCommand(int index, WORD code);
    void Forward(WORD code) const;

    std::array<HWND, 4> m_fields{};
    std::array<BYTE, 4> m_low{0, 0, 0, 0};
    std::array<BYTE, 4> m_high{255, 255, 255, 255};
    std::array<bool, 4> m_changed{};
    bool m_inside = false;
    bool m_setting = false;
    HFONT m_font = nullptr;
};

} // namespace kr70::controls
