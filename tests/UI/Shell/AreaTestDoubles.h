// Test doubles for the areas' tests: a UI controller that records what the
// areas ask of it, application views with a settable state, a text resource,
// a control window that reflects its children's notifications and answers
// the toolbar's tooltip questions as the control's core does, and the
// platform's manual clock.
#pragma once

#include "Platform/AtlWin.h"
#include "Platform/Clock.h"
#include "Platform/CommCtrl.h"
#include "Platform/WinInspect.h"
#include "UI/Shell/ActionEvent.h"
#include "UI/Shell/IApplicationView.h"
#include "UI/Shell/ITextResource.h"
#include "UI/Shell/IToolbarArea.h"
#include "UI/Shell/IUIController.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace areas_test
{

// A view whose state the test sets.
class TestView : public IApplicationView
{
public:
    explicit TestView(ULONG id, int state = 0) : m_id(id), m_state(state) {}
    void SetState(int state) { m_state = state; }
    int stateQueries = 0;

    ULONG GetViewId() override { return m_id; }
    HWND GetWindow() override { return nullptr; }
    bool IsActive() override { return false; }
    void Activate() override {}
    void Deactivate() override {}
    void UpdateControls(const _bstr_t&) override {}
    void SetController(IUIController*) override {}
    void AddTooltip(HWND, const _bstr_t&) override {}
    void RemoveTooltip(HWND) override {}
    void UpdateViewState(int) override {}
    int GetViewState() override
    {
        ++stateQueries;
        return m_state;
    }
    void UpdateUI(long, const _bstr_t&) override {}
    _bstr_t GetListOfControls() override { return _bstr_t(u""); }
    void RefreshEnabledStates() override {}

private:
    ULONG m_id;
    int m_state;
};

// Records the views asked to be shown and the action events dispatched; hands out the
// views the test registers with AddTestView.
class TestController : public IUIController
{
public:
    std::vector<LONG> shownViews;
    std::vector<std::pair<LONG, int>> actions; // action id, check state
    std::vector<LONG> viewLookups;

    TestView& AddTestView(LONG id, int state = 0)
    {
        auto& view = m_views[id];
        view = std::make_unique<TestView>(static_cast<ULONG>(id), state);
        return *view;
    }

    bool DispatchEvent(CUIEventBase* event) override
    {
        if (auto* action = dynamic_cast<CActionEvent*>(event))
            actions.emplace_back(action->GetActionId(), action->GetCheckState());
        return true;
    }
    void ShowView(LONG viewId) override { shownViews.push_back(viewId); }
    IApplicationView* GetView(LONG viewId) override
    {
        viewLookups.push_back(viewId);
        const auto found = m_views.find(viewId);
        return found == m_views.end() ? nullptr : found->second.get();
    }

    void UpdateView(LONG, const _bstr_t&) override {}
    void LoadLayout(const _bstr_t&) override {}
    bool AddView(LONG, IApplicationView*) override { return false; }
    HWND GetMainWindow() override { return nullptr; }
    void DestroyAllViews() override {}
    void DestroyView(IApplicationView*) override {}
    void RemoveView(LONG) override {}
    LONG GetCurrentViewId() override { return -1; }
    IIdentificationArea* GetIdentificationArea() override { return nullptr; }
    IActionArea* GetActionArea() override { return nullptr; }
    IStatusArea* GetStatusArea() override { return nullptr; }
    IToolbarArea* GetToolbarArea() override { return nullptr; }
    INavigationArea* GetNavigationArea() override { return nullptr; }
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
    bool IsEditingAllowed() override { return true; }
    void RefreshAllViews() override {}
    void SetProgId(const _bstr_t&) override {}
    _bstr_t GetProgId() override { return _bstr_t(u""); }
    void OnViewStateChanged(LONG, int) override {}
    void SetTextResource(ITextResource*) override {}
    ITextResource* GetTextResource() override { return nullptr; }
    void SetBroadcastToAllViews(bool) override {}
    bool IsBusy() override { return false; }

private:
    std::map<LONG, std::unique_ptr<TestView>> m_views;
};

// Texts by UI text id; an id without a text answers "##UI_TEXT_<id>" as a DTM without it would.
class TestTextResource : public ITextResource
{
public:
    std::map<LONG, std::u16string> texts;

    _bstr_t GetText(const _bstr_t& key) override { return _bstr_t(u"##") + key; }
    _bstr_t GetText(LONG id) override
    {
        const auto found = texts.find(id);
        if (found != texts.end())
            return _bstr_t(found->second.c_str());
        return _bstr_t(("##UI_TEXT_" + std::to_string(id)).c_str());
    }
};

// The control window as the toolbar and the tree see it: it reflects their notifications
// back to them and answers the toolbar's tooltip questions through the toolbar area.
class HostWindow : public CWindowImpl<HostWindow>
{
public:
    IToolbarArea* toolbar = nullptr;
    std::vector<UINT_PTR> tipRequests;

    HostWindow() = default;
    ~HostWindow() override
    {
        if (IsWindow())
            DestroyWindow();
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    HWND CreateTopLevel(int width, int height)
    {
        RECT rect{0, 0, width, height};
        return Create(nullptr, &rect, u"Control", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
    }

    BEGIN_MSG_MAP(HostWindow)
        MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
        REFLECT_NOTIFICATIONS()
    END_MSG_MAP()

private:
    LRESULT OnNotify(UINT, WPARAM, LPARAM lParam, BOOL& handled)
    {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->code != TTN_GETDISPINFOW || toolbar == nullptr)
        {
            handled = FALSE;
            return 0;
        }
        tipRequests.push_back(header->idFrom);
        handled = toolbar->GetToolTipText(static_cast<int>(header->idFrom),
                                          reinterpret_cast<NMTTDISPINFOW*>(header))
                      ? TRUE
                      : FALSE;
        return 0;
    }
};

// Installs a manual clock for the test and restores the system clock after it.
class ManualClockScope
{
public:
    ManualClockScope() { Kr70SetClock(&clock); }
    ~ManualClockScope() { Kr70SetClock(nullptr); }
    ManualClockScope(const ManualClockScope&) = delete;
    ManualClockScope& operator=(const ManualClockScope&) = delete;
    Kr70ManualClock clock{1000};
};

} // namespace areas_test
