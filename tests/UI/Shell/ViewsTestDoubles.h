// Doubles of the views' neighbours: a controller that owns the views handed
// to it and records what the views and the parser ask of it, a status area,
// and a parameter control that records what its view does with it.
#pragma once

#include "UI/Controls/Base/IFdtControl.h"
#include "UI/Controls/Base/ILayoutItem.h"
#include "UI/Contracts/IApplicationView.h"
#include "UI/Shell/Areas/IStatusArea.h"
#include "UI/support/FakeUIController.h"

#include "Platform/WinUser.h"
#include "support/TestFiles.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace viewstest
{

using testsupport::Utf8;

class FakeStatusArea : public IStatusArea
{
public:
    void SetInfoText(_bstr_t text) override { infoTexts.push_back(Utf8(text)); }
    void SetConnectionState(int) override {}
    void SetDataSetState(int) override {}
    void SetDataSource(int) override {}
    void SetDeviceStatus(int) override {}
    void SetCommunicating(bool) override {}
    void SetModifiedInDevice(bool) override {}
    void SetDirectMode(bool) override {}
    std::vector<std::string> infoTexts;
};

// Owns the views it is given, as the real controller does: RemoveView and its
// destruction destroy their windows and delete them.
class FakeController : public uitest::FakeUIController
{
public:
    ~FakeController() override;

    // Records the event's type.
    bool DispatchEvent(CUIEventBase* event) override;
    void ShowView(LONG viewId) override { shown.push_back(viewId); }
    bool AddView(LONG viewId, IApplicationView* view) override;
    void DestroyAllViews() override;
    void DestroyView(IApplicationView* view) override;
    void RemoveView(LONG viewId) override;
    IStatusArea* GetStatusArea() override { return status; }
    INavigationArea* GetNavigationArea() override { return navigation; }
    IApplicationView* GetView(LONG viewId) override;
    void SetNavigationHidden(bool hidden) override { navigationHidden.push_back(hidden); }
    bool IsNavigationHidden() override { return !navigationHidden.empty() && navigationHidden.back(); }
    void ShowHelp(LONG viewId, ULONG helpContextId) override;
    void OnViewStateChanged(LONG viewId, int state) override { stateChanges.push_back({viewId, state}); }

    FakeStatusArea* status = nullptr;
    INavigationArea* navigation = nullptr;
    std::vector<LONG> shown;
    std::vector<int> events;
    std::map<LONG, IApplicationView*> views;
    std::vector<std::pair<LONG, int>> stateChanges;
    std::vector<std::pair<LONG, ULONG>> helpRequests;
    std::vector<bool> navigationHidden;
    std::vector<std::string> calls; // "add 5", "remove 5"
    std::function<void()> onShowHelp;
};

// A parameter control with a window (a static child of the view) and a size,
// whose state the test sets; it records updates and where it was moved.
class FakeControl : public IFdtControl, public ILayoutItem
{
public:
    // `journal` (optional) receives "update <id> <value>" and "delete <id>".
    FakeControl(int controlId, IApplicationView* view, const char* tag, std::vector<std::string>* journal = nullptr);
    ~FakeControl() override;

    void Create() override;
    void Destroy() override;
    void SetLabel(const _bstr_t&) override {}
    _bstr_t GetControlType() override { return _bstr_t(u"TestControl"); }
    int GetControlId() override { return m_controlId; }
    _bstr_t GetTag() override { return m_tag; }
    void Retag(const char* tag) { m_tag = tag; }
    void SetViewId(int viewId) override { viewIds.push_back(viewId); }
    void Update(IXMLDOMNodePtr element) override;
    int GetState() override { return state; }
    void UpdateEnabledState() override { ++enabledRefreshes; }

    SIZE GetSize() override { return size; }
    POINT GetPosition() override { return position; }
    void MoveTo(int x, int y) override { position = POINT{x, y}; }

    HWND window = nullptr;
    int state = 0;
    SIZE size{100, 20};
    POINT position{0, 0};
    std::vector<int> viewIds;
    std::vector<std::string> updates; // the "value" attribute of each element received
    int enabledRefreshes = 0;

private:
    int m_controlId;
    IApplicationView* m_view;
    _bstr_t m_tag;
    std::vector<std::string>* m_journal;
};

} // namespace viewstest
