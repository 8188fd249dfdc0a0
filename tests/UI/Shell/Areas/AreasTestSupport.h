// Fixtures of the area tests: a controller that records the events the areas
// raise, a text resource that answers "text <id>", and a scope that makes the
// shipped icon library the one the shared icons load.
#pragma once

#include "UI/Contracts/Events/ActionEvent.h"
#include "UI/Contracts/SharedIcons.h"
#include "UI/support/FakeTextResource.h"
#include "UI/support/FakeUIController.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace areas_test
{

// Records the action ids of the events dispatched to it; `onEvent` runs inside
// the dispatch, as an edit model's handler would.
class RecordingController : public uitest::FakeUIController
{
public:
    RecordingController() { currentViewId = 0; }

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
};

// Answers "text <id>" for every UI text id.
using NumberedTexts = uitest::NumberedTextResource;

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
