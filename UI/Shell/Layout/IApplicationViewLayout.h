// The side of a view that its layout manager sees.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "Platform/WinTypes.h"

class ILayoutManager;

class IApplicationViewLayout
{
public:
    virtual ~IApplicationViewLayout() = default;

    // The view's layout manager, or null.
    virtual ILayoutManager* GetLayoutManager() = 0;
    // The view owns `layoutManager` from then on (null: none) and deletes an
    // earlier one.
    virtual void SetLayoutManager(ILayoutManager* layoutManager) = 0;
    // The scrollable size of the view in pixels; the offset goes back to (0, 0).
    virtual void SetScrollSize(int width, int height) = 0;
};
