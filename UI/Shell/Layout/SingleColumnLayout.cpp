#include "UI/Shell/Layout/SingleColumnLayout.h"

#include "UI/Controls/Base/ILayoutItem.h"
#include "UI/Shell/Layout/IApplicationViewLayout.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace
{
constexpr LONG kLeftMargin = 22;  // left edge, and the gap between grouped items of a row
constexpr LONG kRowGap = 8;       // between rows, and above the first one
constexpr LONG kTopMargin = 12;   // the height the first row starts below

// Sizes and places come from the description and the items; their sums are
// taken in 64 bits and held to the range of a coordinate, so that an item of
// any size cannot wrap the column (the window system clamps further).
LONG Sum(std::int64_t a, std::int64_t b, std::int64_t c = 0)
{
    return static_cast<LONG>(std::clamp<std::int64_t>(a + b + c, std::numeric_limits<LONG>::min(),
                                                     std::numeric_limits<LONG>::max()));
}
} // namespace

void CSingleColumnLayout::AddItem(ILayoutItem* item)
{
    if (item == nullptr)
        return;
    m_items.push_back(item);
    const SIZE size = item->GetSize();
    m_height = Sum(m_height, kRowGap, size.cy);
    m_width = std::max(m_width, static_cast<LONG>(size.cx));
}

void CSingleColumnLayout::Arrange()
{
    LONG x = kLeftMargin;
    LONG y = kRowGap;
    POINT previousPosition{0, 0};
    SIZE previousSize{0, kTopMargin};
    bool onRow = false;
    for (ILayoutItem* item : m_items)
    {
        if (item->GetGroupType() != 0)
        {
            if (onRow)
            {
                x = Sum(previousPosition.x, previousSize.cx, kLeftMargin);
            }
            else
            {
                x = kLeftMargin;
                y = Sum(previousPosition.y, previousSize.cy, kRowGap);
            }
            onRow = true;
        }
        else
        {
            x = kLeftMargin;
            y = Sum(previousPosition.y, previousSize.cy, kRowGap);
            onRow = false;
        }
        item->MoveTo(x, y);
        previousPosition = item->GetPosition();
        previousSize = item->GetSize();
    }
    if (m_view != nullptr)
        m_view->SetScrollSize(Sum(m_width, kLeftMargin), m_height);
}

void CSingleColumnLayout::SetView(IApplicationViewLayout* view)
{
    m_view = view;
}
