// The 16 x 16 state icons of the controls, the navigation tree, the toolbar
// and the status bar, loaded once per library from the icon library
// "NexaResources.dll" (a resource file installed beside the control library)
// and handed out by resource id.
//
// Every control calls Acquire when its dialog is initialized and Release when
// its window is destroyed; the icons live from the first Acquire to the
// matching last Release. Without the icon library every id answers null, and
// a control that acquired meanwhile still counts as a user (no retry).
//
// Lives on: the frame's apartment thread. The state is process-wide and has
// no lock: every control of a library lives on that one thread.
#pragma once

#include "Platform/WinTypes.h"
#include "Platform/WinUser.h"

class CSharedIcons
{
public:
    // Icon ids loaded by Acquire.
    static constexpr int FirstIconId = 1;
    static constexpr int LastIconId = 37;

    static void Acquire();
    static void Release();
    // Null when the id has no icon (or the library is missing).
    static HICON GetIcon(int id);
    // Loads the icon library, first from this library's folder, then by its
    // bare name; whether a library is loaded.
    static bool LoadResourceLibrary();
    // Destroys every icon and empties the table.
    static void DestroyAllIcons();
};
