// Internal: what the platform knows of a live icon.
#pragma once

#include "Platform/WinResource.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace kr70::windows
{

struct IconRecord
{
    int resourceId = -1;
    int width = 0;
    int height = 0;
    bool shared = false; // LoadIconW / LR_SHARED: DestroyIcon leaves it
    // The resource's picture at its own size (pixelWidth x pixelHeight), or null.
    std::shared_ptr<const std::vector<COLORREF>> pixels;
    int pixelWidth = 0;
    int pixelHeight = 0;
};

// The picture of `record` at its size, nearest pixel; empty without one.
std::vector<COLORREF> IconPixels(const IconRecord& record);

// False for a handle that is no live icon.
bool GetIconRecord(HICON icon, IconRecord& out);
std::size_t LiveIconCount();
// The module of `moduleKey` (ModuleKey) is gone: its shared icons (LoadIconW, LR_SHARED) go
// with it, as the system frees them when their module is unloaded. Call without the resource
// table's lock held.
void ForgetSharedIcons(const void* moduleKey);

} // namespace kr70::windows
