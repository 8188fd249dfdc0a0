#include "UI/Shell/Layout/DummyLayout.h"

#include "UI/Controls/Base/ILayoutItem.h"
#include "UI/Shell/Layout/IApplicationViewLayout.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace
{
// The far edge of an item, taken in 64 bits and held to the range of a
// coordinate: an item placed or sized anywhere cannot wrap the extent.
LONG Edge(LONG position, LONG size)
{
    return static_cast<LONG>(std::clamp<std::int64_t>(std::int64_t{position} + size, std::numeric_limits<LONG>::min(),
                                                     std::numeric_limits<LONG>::max()));
}
} // namespace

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
    m_width = std::max(m_width, Edge(position.x, size.cx));
    m_height = std::max(m_height, Edge(position.y, size.cy));
}
