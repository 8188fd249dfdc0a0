// Internal: what the platform knows of a live icon.
#pragma once

#include "Platform/WinResource.h"

#include <cstddef>

namespace kr70::windows
{

struct IconRecord
{
    int resourceId = -1;
    int width = 0;
    int height = 0;
    bool shared = false; // LoadIconW / LR_SHARED: DestroyIcon leaves it
};

// False for a handle that is no live icon.
bool GetIconRecord(HICON icon, IconRecord& out);
std::size_t LiveIconCount();

} // namespace kr70::windows
