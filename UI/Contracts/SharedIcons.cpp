/*
 * Keeps one process-wide set of icon handles behind a user count. The first Acquire maps the
 * resource library and fills the table, GetIcon only looks up in it, and the Release that brings
 * the count to zero destroys the icons and unmaps the library. No icon is loaded on demand, so a
 * lookup before the first Acquire answers null.
 */
#include "UI/Contracts/SharedIcons.h"

#include "Common/GlobalUtilities.h"
#include "Platform/WinGdi.h"
#include "Platform/WinResource.h"

#include <map>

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
    // Built on the first call, so no caller depends on the order in which static objects are
    // initialized.
    static SharedIconState state;
    return state;
}

// An address inside the library this code is linked into: its module handle.
HMODULE ThisModule()
{
    static const int anchor = 0;
    return const_cast<int*>(&anchor);
}

} // namespace

void CSharedIcons::Acquire()
{
    SharedIconState& state = State();
    if (++state.userCount >= 2)
        return;
    if (!LoadResourceLibrary())
        return;
    for (int id = FirstIconId; id <= LastIconId; ++id)
    {
        // Without LR_SHARED each handle belongs to this table and needs its own DestroyIcon. A
        // failed load is stored as null, which GetIcon answers just like an unknown id.
        HICON icon = static_cast<HICON>(
            LoadImageW(state.library, MAKEINTRESOURCEW(id), IMAGE_ICON, IconSize, IconSize, LR_DEFAULTCOLOR));
        // An id stored before keeps its first handle; the second one is not kept.
        if (!state.icons.emplace(id, icon).second && icon != nullptr)
            DestroyIcon(icon);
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
        const _bstr_t folder = CGlobalUtilities::GetModuleDirectory(ThisModule());
        if (folder.length() != 0)
        {
            // The name is appended without a separator, so the folder text has to end in one.
            const _bstr_t path = folder + _bstr_t(LibraryName);
            state.library = LoadLibraryExW(static_cast<const WCHAR*>(path), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        }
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
