// Places the parameter controls of one view and tells the view the size of
// its scrollable area. Made by CLayoutManagerFactory, owned by its view; the
// items are the view's controls and are not owned.
//
// Lives on: the control's user-interface thread.
#pragma once

class ILayoutItem;
class IApplicationViewLayout;

class ILayoutManager
{
public:
    virtual ~ILayoutManager() = default;

    // Appends `item` (null is ignored) and grows the extent.
    virtual void AddItem(ILayoutItem* item) = 0;
    // Places the items and passes the scroll size to the view.
    virtual void Arrange() = 0;
    // The view that receives the scroll size; not owned.
    virtual void SetView(IApplicationViewLayout* view) = 0;
};
