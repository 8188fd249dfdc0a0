// Test doubles around the UI controller: views with a window of their own, an
// edit model on the real base, and the real areas with their notification
// handler replaced by a recorder. All of them write to one shared log, so
// that tests can read the order in which the controller called them.
//
// Lives on: the test's thread (windows of the headless window system).
#pragma once

#include "UI/Shell/Areas/ActionArea.h"
#include "UI/Contracts/Events/ActionEvent.h"
#include "UI/Shell/Core/EditModelBase.h"
#include "UI/Contracts/IUIController.h"
#include "UI/Shell/Areas/IdentificationArea.h"
#include "UI/Shell/Areas/NavigationArea.h"
#include "UI/Shell/Areas/StatusArea.h"
#include "UI/Shell/Areas/ToolbarArea.h"
#include "UI/Contracts/Events/ViewEvent.h"
#include "UI/support/FakeApplicationView.h"

#include "Platform/WinUser.h"
#include "support/TestFiles.h"

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace uishelltest
{

using Log = std::vector<std::string>;

using testsupport::Utf8;

// A view whose window is a plain child of `parent`. Deleting it records
// "<id>:deleted" and destroys nothing: the controller destroys the window.
class FakeView : public uitest::FakeApplicationView
{
public:
    FakeView(Log& log, ULONG id, HWND parent) : m_log(log), m_id(id)
    {
        m_window = ::CreateWindowExW(0, u"STATIC", u"view", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
    }
    // A view on a window made elsewhere (several views may share one).
    FakeView(Log& log, ULONG id, HWND window, std::nullptr_t) : m_log(log), m_id(id), m_window(window) {}
    ~FakeView() override { Record("deleted"); }

    // Throws from UpdateUI / Deactivate when set.
    bool throwOnUpdate = false;
    bool throwOnDeactivate = false;
    // Answer of IsActive.
    bool active = false;
    // Runs inside Deactivate.
    std::function<void()> onDeactivate;

    ULONG GetViewId() override { return m_id; }
    HWND GetWindow() override { return m_window; }
    bool IsActive() override { return active; }
    void Activate() override
    {
        active = true;
        Record("Activate");
    }
    void Deactivate() override
    {
        Record("Deactivate");
        if (onDeactivate)
            onDeactivate();
        if (throwOnDeactivate)
            throw std::runtime_error("deactivate");
        active = false;
    }
    void UpdateControls(const _bstr_t& viewData) override { Record("UpdateControls " + Utf8(viewData)); }
    void UpdateUI(long id, const _bstr_t& text) override
    {
        Record("UpdateUI " + std::to_string(id) + " " + Utf8(text));
        if (throwOnUpdate)
            throw std::runtime_error("view");
    }
    _bstr_t GetListOfControls() override { return _bstr_t(u"<ListOfControls/>"); }
    void RefreshEnabledStates() override { Record("RefreshEnabledStates"); }

private:
    void Record(const std::string& what) { m_log.push_back(std::to_string(m_id) + ":" + what); }

    Log& m_log;
    ULONG m_id;
    HWND m_window = nullptr;
};

// An edit model on the real base: records notifications and events; makes
// and registers views asked for by id (those in `makeOnRequest`); runs
// `onAction` inside the action handler.
class FakeEditModel : public CEditModelBase
{
public:
    FakeEditModel(Log& log, HWND viewParent) : m_log(log), m_viewParent(viewParent) {}

    std::set<LONG> makeOnRequest;
    std::function<void(CActionEvent&)> onAction;
    bool throwOnUpdate = false;

    void UpdateUI(LONG id, const _bstr_t& text) override
    {
        m_log.push_back("model:UpdateUI " + std::to_string(id) + " " + Utf8(text));
        if (throwOnUpdate)
            throw std::runtime_error("model");
    }
    bool OnViewRequest(CViewRequestEvent& event) override
    {
        m_log.push_back("model:OnViewRequest " + std::to_string(event.GetViewId()) +
                        (GetController()->IsBusy() ? " busy" : " idle"));
        if (makeOnRequest.count(event.GetViewId()) == 0)
            return false;
        auto* view = new FakeView(m_log, static_cast<ULONG>(event.GetViewId()), m_viewParent);
        if (!GetController()->AddView(event.GetViewId(), view))
            delete view;
        return true;
    }
    bool OnViewActivated(CViewActivatedEvent& event) override
    {
        m_log.push_back("model:OnViewActivated " + std::to_string(event.GetViewId()) +
                        (GetController()->IsBusy() ? " busy" : " idle"));
        return true;
    }
    bool OnAction(CActionEvent& event) override
    {
        m_log.push_back("model:OnAction " + std::to_string(event.GetActionId()));
        if (onAction)
            onAction(event);
        return true;
    }
    void OnHelp(LONG viewId, ULONG helpContextId) override
    {
        m_log.push_back("model:OnHelp " + std::to_string(viewId) + " " + std::to_string(helpContextId));
    }
    void OnViewStateChanged(LONG viewId) override
    {
        m_log.push_back("model:OnViewStateChanged " + std::to_string(viewId));
    }

private:
    Log& m_log;
    HWND m_viewParent;
};

// The real areas, their notification handler replaced by a recorder that can
// throw.
template <class Area>
class Recording : public Area
{
public:
    Recording(Log& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    bool throwOnUpdate = false;

    void UpdateUI(LONG id, const _bstr_t& text) override
    {
        m_log.push_back(m_name + ":UpdateUI " + std::to_string(id) + " " + Utf8(text));
        if (throwOnUpdate)
            throw std::runtime_error(m_name);
    }

private:
    Log& m_log;
    std::string m_name;
};

// The real navigation area, recording the view-state updates it is given.
class RecordingNavigation : public CNavigationArea
{
public:
    explicit RecordingNavigation(Log& log) : m_log(log) {}
    void UpdateEntryState(long viewId, long viewState) override
    {
        m_log.push_back("navigation:UpdateEntryState " + std::to_string(viewId) + " " + std::to_string(viewState));
    }
    void UpdateUI(LONG id, const _bstr_t& text) override
    {
        m_log.push_back("navigation:UpdateUI " + std::to_string(id) + " " + Utf8(text));
    }

private:
    Log& m_log;
};

} // namespace uishelltest
