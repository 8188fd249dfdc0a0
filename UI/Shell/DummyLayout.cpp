/*
 * Tracks how much room a view's items take up, without moving them. Items are measured when added
 * and again in Arrange, which hands the extent to the view as its scroll size.
 */
#include "UI/Shell/DummyLayout.h"

#include "UI/Controls/ILayoutItem.h"
#include "UI/Shell/IApplicationViewLayout.h"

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
    // An item at x 100, 50 wide, raises m_width to at least 150.
    m_width = std::max(m_width, static_cast<LONG>(position.x + size.cx));
    m_height = std::max(m_height, static_cast<LONG>(position.y + size.cy));
}
