// Fixtures of the area tests: a controller that records the events the areas
// raise, a text resource that answers "text <id>", and a scope that makes the
// shipped icon library the one the shared icons load.
#pragma once

#include "UI/Shell/ActionEvent.h"
#include "UI/Shell/ITextResource.h"
#include "UI/Shell/IUIController.h"
#include "UI/Shell/SharedIcons.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace areas_test
{

// Records the action ids of the events dispatched to it; `onEvent` runs inside
// the dispatch, as an edit model's handler would.
class RecordingController : public IUIController
{
public:
    std::vector<LONG> actions;
    std::function<void()> onEvent;

    bool DispatchEvent(CUIEventBase* event) override
    {
        if (event != nullptr && event->GetType() == UIEventAction)
            actions.push_back(static_cast<CActionEvent*>(event)->GetActionId());
        if (onEvent)
            onEvent();
        return true;
    }
    void ShowView(LONG) override {}
    void UpdateView(LONG, const _bstr_t&) override {}
    void LoadLayout(const _bstr_t&) override {}
    bool AddView(LONG, IApplicationView*) override { return false; }
    HWND GetMainWindow() override { return nullptr; }
    void DestroyAllViews() override {}
    void DestroyView(IApplicationView*) override {}
    void RemoveView(LONG) override {}
    LONG GetCurrentViewId() override { return 0; }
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
    bool IsEditingAllowed() override { return true; }
    void RefreshAllViews() override {}
    void SetProgId(const _bstr_t&) override {}
    _bstr_t GetProgId() override { return _bstr_t(u""); }
    void OnViewStateChanged(LONG, int) override {}
    void SetTextResource(ITextResource*) override {}
    ITextResource* GetTextResource() override { return nullptr; }
    void SetBroadcastToAllViews(bool) override {}
    bool IsBusy() override { return false; }
};

// Answers "text <id>" for every UI text id.
class NumberedTexts : public ITextResource
{
public:
    _bstr_t GetText(const _bstr_t& key) override { return key; }
    _bstr_t GetText(LONG id) override
    {
        const std::string text = "text " + std::to_string(id);
        return _bstr_t(std::u16string(text.begin(), text.end()).c_str());
    }
};

// The shipped icon library in a folder of its own, made the current folder so
// that the shared icons find it by its bare name; the icons are acquired for
// the scope's life.
class IconLibraryScope
{
public:
    IconLibraryScope()
    {
        m_previous = std::filesystem::current_path();
        std::filesystem::copy_file(KR70_PICTURES_DIR "/Controls/NexaResources.dll",
                                   m_folder.Path() / "NexaResources.dll");
        std::filesystem::current_path(m_folder.Path());
        CSharedIcons::Acquire();
    }
    ~IconLibraryScope()
    {
        CSharedIcons::Release();
        std::filesystem::current_path(m_previous);
    }
    IconLibraryScope(const IconLibraryScope&) = delete;
    IconLibraryScope& operator=(const IconLibraryScope&) = delete;

private:
    testsupport::TempFolder m_folder{"kr70-areas"};
    std::filesystem::path m_previous;
};

} // namespace areas_test
