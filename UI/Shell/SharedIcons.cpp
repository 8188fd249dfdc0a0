/*
 * Loads one set of small icons from a resource library and shares it through a use count. The
 * first Acquire loads the library and the icons, later ones only count, and the Release that
 * brings the count to zero destroys and unloads them. Each Acquire therefore needs one Release.
 * Handles from GetIcon belong to this set and end with it, so callers must not destroy them. The
 * shared state has no lock, so calls must not overlap between threads.
 */
#include "UI/Shell/SharedIcons.h"

#include "Platform/Module.h"
#include "Platform/WinGdi.h"
#include "Platform/WinResource.h"

#include <map>
#include <string>

namespace
{

constexpr char16_t LibraryName[] = u"NexaResources.dll";
constexpr int IconSize = 16;

// The process-wide state of this library's copy of the shared icons.
struct SharedIconState
{
    int userCount = 0;
    HMODULE library = nullptr;
    std::map<int, HICON> icons;
};

SharedIconState& State()
{
    static SharedIconState state;
    return state;
}

// The folder of the library this code is linked into, with a trailing separator;
// empty when it cannot be told.
std::u16string ThisModuleDirectory()
{
    static const int anchor = 0;
    WCHAR path[4096] = {};
    const DWORD length = GetModuleFileNameW(const_cast<int*>(&anchor), path, static_cast<DWORD>(std::size(path)));
    // A length equal to the buffer size means the path was cut, so it counts as a failure.
    if (length == 0 || length >= std::size(path))
        return {};
    std::u16string folder(path, length);
    const auto slash = folder.find_last_of(u"/\\");
    // Keeps the separator, so the library name can be appended directly.
    return slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash + 1);
}

} // namespace

void CSharedIcons::Acquire()
{
    SharedIconState& state = State();
    if (++state.userCount >= 2)
        return;
    // A failed load still counts as a use and needs its Release; loading is tried again only after
    // the count has returned to zero.
    if (!LoadResourceLibrary())
        return;
    for (int id = FirstIconId; id <= LastIconId; ++id)
    {
        // An icon that does not load is stored as null, so GetIcon answers the same as for an
        // unknown id, and DestroyAllIcons passes over it.
        HICON icon = static_cast<HICON>(
            LoadImageW(state.library, MAKEINTRESOURCEW(id), IMAGE_ICON, IconSize, IconSize, LR_DEFAULTCOLOR));
        state.icons.emplace(id, icon); // an id stored before keeps its first handle
    }
}

void CSharedIcons::Release()
{
    SharedIconState& state = State();
    if (--state.userCount > 0)
        return;
    DestroyAllIcons();
    if (state.library != nullptr)
    {
        FreeLibrary(state.library);
        state.library = nullptr;
    }
}

HICON CSharedIcons::GetIcon(int id)
{
    const auto& icons = State().icons;
    const auto found = icons.find(id);
    return found == icons.end() ? nullptr : found->second;
}

bool CSharedIcons::LoadResourceLibrary()
{
    SharedIconState& state = State();
    if (state.library == nullptr)
    {
        const std::u16string folder = ThisModuleDirectory();
        if (!folder.empty())
        {
            const std::u16string path = folder + LibraryName;
            // Mapped as data only: the resources can be read, but no code of the library runs.
            state.library = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        }
        // With no folder known, or no such library in it, the bare name leaves the search to the
        // system.
        if (state.library == nullptr)
            state.library = LoadLibraryExW(LibraryName, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }
    return state.library != nullptr;
}

void CSharedIcons::DestroyAllIcons()
{
    auto& icons = State().icons;
    for (const auto& [id, icon] : icons)
    {
        if (icon != nullptr)
            DestroyIcon(icon);
    }
    icons.clear();
}
