// A UI controller for tests of the pieces that drive it (the method proxy):
// records every call that changes the interface as one line of text, in
// order, and answers the state those calls set.
//
// Lives on: the test's thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Platform/WideText.h"
#include "UI/Shell/Areas/IActionArea.h"
#include "UI/support/FakeUIController.h"

namespace uitest
{

// Writes into a log that it does not own, so its lines appear in order among those of the
// controller whose log it was given. That log must outlive this object. The methods that only
// return a fixed answer leave no line.
class RecordingActionArea : public IActionArea
{
public:
    explicit RecordingActionArea(std::vector<std::string>& log) : m_log(log) {}
    void EnableButton(int id, bool enable) override { m_log.push_back("EnableButton " + std::to_string(id)); }
    void EnableAllButtons(bool enable) override { m_log.push_back(std::string("EnableAllButtons ") + (enable ? "1" : "0")); }
    bool AddButton(int, _bstr_t, int) override { return true; }
    bool RemoveButton(int) override { return true; }
    bool SetLogoImage(_bstr_t) override { return false; }
    bool SetLogoText(_bstr_t, LOGFONTW, COLORREF) override { return false; }
    void RemoveAllButtons() override {}
    bool SetButtonText(_bstr_t, int) override { return true; }

private:
    std::vector<std::string>& m_log;
};

// Setters store the new state and add a log line, and the matching getters answer from that state,
// so code under test that reads back what it set sees a consistent controller. Layout and view
// data are kept apart from the log, and only the latest of each survives.
class RecordingController : public FakeUIController
{
public:
    // Replaces the base's -1, so a view id is current before the first ShowView.
    RecordingController() { currentViewId = 0; }

    std::vector<std::string> log;
    bool navigationHidden = false;
    _bstr_t userLevel{u""};
    _bstr_t lastLayout{u""};
    _bstr_t lastViewData{u""};
    // Bound to the log declared above, which is therefore destroyed after it.
    RecordingActionArea actionArea{log};
    // Views the test registers (not owned) and the navigation area, if any.
    std::map<LONG, IApplicationView*> views;
    INavigationArea* navigation = nullptr;

    static std::string Narrow(const _bstr_t& text)
    {
        return WideToUtf8(static_cast<const WCHAR*>(text));
    }

    bool DispatchEvent(CUIEventBase*) override { return false; }
    void ShowView(LONG viewId) override
    {
        // The base's GetCurrentViewId answers from this field; the id is taken as it is, without
        // checking that such a view is registered.
        currentViewId = viewId;
        log.push_back("ShowView " + std::to_string(viewId));
    }
    void UpdateView(LONG viewId, const _bstr_t& viewData) override
    {
        lastViewData = viewData;
        // The line names only the view; the data has to be checked through lastViewData, for
        // example "UpdateView 5" for view 5.
        log.push_back("UpdateView " + std::to_string(viewId));
    }
    void LoadLayout(const _bstr_t& layout) override
    {
        lastLayout = layout;
        log.push_back("LoadLayout");
    }
    IActionArea* GetActionArea() override { return &actionArea; }
    INavigationArea* GetNavigationArea() override { return navigation; }
    IApplicationView* GetView(LONG viewId) override
    {
        // find keeps a lookup of an unknown id from adding an empty entry to the test's map.
        auto found = views.find(viewId);
        return found != views.end() ? found->second : nullptr;
    }
    void HideToolbar(bool hide) override { log.push_back(std::string("HideToolbar ") + (hide ? "1" : "0")); }
    void SetNavigationHidden(bool hidden) override
    {
        navigationHidden = hidden;
        log.push_back(std::string("SetNavigationHidden ") + (hidden ? "1" : "0"));
    }
    bool IsNavigationHidden() override { return navigationHidden; }
    void SetUserLevel(const _bstr_t& level) override
    {
        userLevel = level;
        log.push_back("SetUserLevel " + Narrow(level));
    }
    _bstr_t GetUserLevel() override { return userLevel; }
    // Only logged; the registered views are not called.
    void RefreshAllViews() override { log.push_back("RefreshAllViews"); }
};

} // namespace uitest
