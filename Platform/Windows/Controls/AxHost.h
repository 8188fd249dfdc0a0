// Internal: the host window's model (see AxHost.cpp and Platform/AtlHost.h).
#pragma once

#include "Platform/Unknwn.h"
#include "Platform/Windows/Controls/CommonControl.h"

namespace kr70::controls
{

// "AtlAxWin": holds the COM object named by its window text.
// Lives on: its window's thread, like the object it holds.
class AxHost final : public CommonControl
{
public:
    explicit AxHost(HWND hwnd);
    ~AxHost() override;

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Dump(Kr70ControlDump& dump) const override;

    // The held object (AddRef'd), or E_FAIL.
    HRESULT GetControl(IUnknown** control) const;

private:
    void CreateControl();
    void ReleaseControl();

    IUnknown* m_control = nullptr;
    CLSID m_clsid{};
};

} // namespace kr70::controls
