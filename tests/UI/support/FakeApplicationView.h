// The application view of the control library's unit tests: every call
// answers as a view without window, controls or state would. A test's own
// view derives from it and overrides what it records or answers otherwise.
//
// Lives on: the test's thread.
#pragma once

#include "UI/Contracts/IApplicationView.h"

namespace uitest
{

class FakeApplicationView : public IApplicationView
{
public:
    ULONG GetViewId() override { return 0; }
    HWND GetWindow() override { return nullptr; }
    bool IsActive() override { return false; }
    void Activate() override {}
    void Deactivate() override {}
    void UpdateControls(const _bstr_t&) override {}
    void SetController(IUIController*) override {}
    void AddTooltip(HWND, const _bstr_t&) override {}
    void RemoveTooltip(HWND) override {}
    void UpdateViewState(int) override {}
    int GetViewState() override { return 0; }
    void UpdateUI(long, const _bstr_t&) override {}
    _bstr_t GetListOfControls() override { return _bstr_t(u""); }
    void RefreshEnabledStates() override {}
};

} // namespace uitest
