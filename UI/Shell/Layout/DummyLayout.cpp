/*
 * Computes the extent that encloses all items and gives it to the view as scroll size; the items
 * stay where they are. Arrange measures again because items may have changed since AddItem.
 */
#include "UI/Shell/Layout/DummyLayout.h"

#include "UI/Controls/Base/ILayoutItem.h"
#include "UI/Shell/Layout/CoordinateSum.h"
#include "UI/Shell/Layout/IApplicationViewLayout.h"

#include <algorithm>

void CDummyLayout::AddItem(ILayoutItem* item)
{
    if (item == nullptr)
        return;
    m_items.push_back(item);
    Measure(*item);
}

void CDummyLayout::Arrange()
{
    for (ILayoutItem* item : m_items)
        Measure(*item);
    if (m_view != nullptr)
        m_view->SetScrollSize(m_width, m_height);
}

void CDummyLayout::SetView(IApplicationViewLayout* view)
{
    m_view = view;
}

void CDummyLayout::Measure(ILayoutItem& item)
{
    const SIZE size = item.GetSize();
    const POINT position = item.GetPosition();
    // x 2147483600 plus width 100 gives 2147483647, not a negative extent.
    m_width = std::max(m_width, CoordinateSum(position.x, size.cx));
    m_height = std::max(m_height, CoordinateSum(position.y, size.cy));
}
