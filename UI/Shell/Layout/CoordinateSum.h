// The sum of sizes and places for the layout managers. They come from the
// layout description and the items, so any of them may be as large as a LONG
// can say: the sum is taken in 64 bits and held to the range of a coordinate,
// so that an item of any size or place cannot wrap a layout's extent (the
// window system clamps further).
#pragma once

#include "Platform/WinTypes.h"

#include <algorithm>
#include <cstdint>
#include <limits>

inline LONG CoordinateSum(std::int64_t a, std::int64_t b, std::int64_t c = 0)
{
    return static_cast<LONG>(std::clamp<std::int64_t>(a + b + c, std::numeric_limits<LONG>::min(),
                                                     std::numeric_limits<LONG>::max()));
}
