// Test doubles for the areas' tests: a UI controller that records what the
// areas ask of it, application views with a settable state, a control window
// that reflects its children's notifications and answers the toolbar's
// tooltip questions as the control's core does, and the platform's manual
// clock.
#pragma once

#include "Platform/AtlWin.h"
#include "Platform/Clock.h"
#include "Platform/CommCtrl.h"
#include "Platform/WinInspect.h"
#include "UI/Contracts/Events/ActionEvent.h"
#include "UI/Shell/Areas/IToolbarArea.h"
#include "UI/support/FakeApplicationView.h"
#include "UI/support/FakeTextResource.h"
#include "UI/support/FakeUIController.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace areas_test
{

// A view whose state the test sets.
class FakeView : public uitest::FakeApplicationView
{
public:
    explicit FakeView(ULONG id, int state = 0) : m_id(id), m_state(state) {}
    void SetState(int state) { m_state = state; }
    int stateQueries = 0;

    ULONG GetViewId() override { return m_id; }
    int GetViewState() override
    {
        ++stateQueries;
        return m_state;
    }

private:
    ULONG m_id;
    int m_state;
};

// Records the views asked to be shown and the action events dispatched; hands out the
// views the test registers with AddFakeView.
class FakeController : public uitest::FakeUIController
{
public:
    std::vector<LONG> shownViews;
    std::vector<std::pair<LONG, int>> actions; // action id, check state
    std::vector<LONG> viewLookups;

    FakeView& AddFakeView(LONG id, int state = 0)
    {
        auto& view = m_views[id];
        view = std::make_unique<FakeView>(static_cast<ULONG>(id), state);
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

private:
    std::map<LONG, std::unique_ptr<FakeView>> m_views;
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
