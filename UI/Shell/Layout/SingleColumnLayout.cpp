/*
 * Works in two passes: AddItem sums up the extent as controls arrive, and Arrange later places
 * them in the same order, each from the position and size of the one before. The scroll size comes
 * from AddItem's sums.
 */
#include "UI/Shell/Layout/SingleColumnLayout.h"

#include "UI/Controls/Base/ILayoutItem.h"
#include "UI/Shell/Layout/CoordinateSum.h"
#include "UI/Shell/Layout/IApplicationViewLayout.h"

#include <algorithm>

namespace
{
constexpr LONG kLeftMargin = 22;  // left edge, and the gap between grouped items of a row
constexpr LONG kRowGap = 8;       // between rows, and above the first one
constexpr LONG kTopMargin = 12;   // the height the first row starts below

} // namespace

void CSingleColumnLayout::AddItem(ILayoutItem* item)
{
    if (item == nullptr)
        return;
    m_items.push_back(item);
    const SIZE size = item->GetSize();
    // Starting from 12, items 20 and 30 high give 12 + 8 + 20 = 40, then 40 + 8 + 30 = 78.
    m_height = CoordinateSum(m_height, kRowGap, size.cy);
    m_width = std::max(m_width, static_cast<LONG>(size.cx));
}

void CSingleColumnLayout::Arrange()
{
    LONG x = kLeftMargin;
    LONG y = kRowGap;
    POINT previousPosition{0, 0};
    // Stands in for an item above the first one: the first row starts at 0 + 12 + 8 = 20, grouped
    // or not.
    SIZE previousSize{0, kTopMargin};
    bool onRow = false;
    for (ILayoutItem* item : m_items)
    {
        if (item->GetGroupType() != 0)
        {
            if (onRow)
            {
                // y is left alone, which keeps the item on the row: after one at x 22 and 100
                // wide, x is 22 + 100 + 22 = 144.
                x = CoordinateSum(previousPosition.x, previousSize.cx, kLeftMargin);
            }
            else
            {
                x = kLeftMargin;
                y = CoordinateSum(previousPosition.y, previousSize.cy, kRowGap);
            }
            onRow = true;
        }
        else
        {
            x = kLeftMargin;
            y = CoordinateSum(previousPosition.y, previousSize.cy, kRowGap);
            onRow = false;
        }
        item->MoveTo(x, y);
        previousPosition = item->GetPosition();
        previousSize = item->GetSize();
    }
    if (m_view != nullptr)
        m_view->SetScrollSize(CoordinateSum(m_width, kLeftMargin), m_height);
}

void CSingleColumnLayout::SetView(IApplicationViewLayout* view)
{
    m_view = view;
}
