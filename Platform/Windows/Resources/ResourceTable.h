// Internal: the process-wide table of module resources (registered in code
// or read from a resource pack file) that the resource functions search.
#pragma once

#include "Platform/WinResource.h"

#include <memory>
#include <string>
#include <vector>

namespace kr70::windows
{

// A resource found by FindResourceW (HRSRC points at it); stays valid while
// its module's resources are registered or its data file is loaded.
struct ResourceEntry
{
    UINT type = 0; // 2 bitmap, 3 icon, 6 string
    UINT id = 0;
    int width = 0;
    int height = 0;
    std::u16string text;
    const BYTE* bmp = nullptr; // bitmap: BMP contents, or null for a white picture
    SIZE_T bmpSize = 0;
    // icon: its picture, width * height COLORREFs with alpha in the high byte; or null
    std::shared_ptr<const std::vector<COLORREF>> pixels = nullptr;
};

// Looks up resource `id` of `type` in the module (a registered module or a
// loaded data file); copies it to `out`. False when there is none.
bool FindModuleResource(HMODULE module, UINT type, UINT id, ResourceEntry& out);

// The key of a module handle: the load address of its file (program: of the
// program), the data-file handle itself, or null for an address in no file.
const void* ModuleKey(HMODULE module);

} // namespace kr70::windows
