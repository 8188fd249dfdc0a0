// The UI controller of the control library's unit tests: every call answers
// as a controller without views, areas or edit model would, except the few
// that tests set through the public fields. A test's own controller derives
// from it and overrides what it records or answers otherwise.
//
// Lives on: the test's thread.
#pragma once

#include "UI/Contracts/IUIController.h"

namespace uitest
{

class FakeUIController : public IUIController
{
public:
    // Answers of GetMainWindow, IsEditingAllowed and GetCurrentViewId.
    HWND mainWindow = nullptr;
    bool editingAllowed = true;
    LONG currentViewId = -1;
    // Set by SetTextResource (not owned).
    ITextResource* textResource = nullptr;

    bool DispatchEvent(CUIEventBase*) override { return false; }
    void ShowView(LONG) override {}
    void UpdateView(LONG, const _bstr_t&) override {}
    void LoadLayout(const _bstr_t&) override {}
    bool AddView(LONG, IApplicationView*) override { return false; }
    HWND GetMainWindow() override { return mainWindow; }
    void DestroyAllViews() override {}
    void DestroyView(IApplicationView*) override {}
    void RemoveView(LONG) override {}
    LONG GetCurrentViewId() override { return currentViewId; }
    IIdentificationArea* GetIdentificationArea() override { return nullptr; }
    IActionArea* GetActionArea() override { return nullptr; }
    IStatusArea* GetStatusArea() override { return nullptr; }
    IToolbarArea* GetToolbarArea() override { return nullptr; }
    INavigationArea* GetNavigationArea() override { return nullptr; }
    IApplicationView* GetView(LONG) override { return nullptr; }
    void HideActionArea(bool) override {}
    void HideToolbar(bool) override {}
    void SetNavigationHidden(bool) override {}
    bool IsNavigationHidden() override { return false; }
    bool IsRegistered() override { return true; }
    void SetRegistered(bool) override {}
    bool IsPrivateDialogEnabled() override { return false; }
    void SetPrivateDialogEnabled(bool) override {}
    void SetSplitterPosition(int) override {}
    void SetSplitterRatio(double) override {}
    void ShowHelp(LONG, ULONG) override {}
    void SetUserLevel(const _bstr_t&) override {}
    _bstr_t GetUserLevel() override { return _bstr_t(u""); }
    bool IsEditingAllowed() override { return editingAllowed; }
    void RefreshAllViews() override {}
    void SetProgId(const _bstr_t&) override {}
    _bstr_t GetProgId() override { return _bstr_t(u""); }
    void OnViewStateChanged(LONG, int) override {}
    void SetTextResource(ITextResource* texts) override { textResource = texts; }
    ITextResource* GetTextResource() override { return textResource; }
    void SetBroadcastToAllViews(bool) override {}
    bool IsBusy() override { return false; }
};

} // namespace uitest
