// Internal: the IP address input's state model (see IpAddress.cpp).
#pragma once

#include "Platform/Windows/Controls/CommonControl.h"

namespace kr70::controls
{

// WC_IPADDRESSW: four edit fields in a row.
// Lives on: its window's thread.
class IpAddress final : public CommonControl
{
public:
    static constexpr int FieldCount = 4;

    explicit IpAddress(HWND hwnd);

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Dump(Kr70ControlDump& dump) const override;

    // The field after `field` (null after the last), for the fields' key handling.
    static HWND NextField(HWND field);

private:
    void CreateFields();
    void LayOut();
    int FieldValue(int index, bool& blank) const;

    HWND m_fields[FieldCount] = {};
    HFONT m_font = nullptr;
};

} // namespace kr70::controls
