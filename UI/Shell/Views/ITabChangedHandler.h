// Told by a tab control of its view container when the user picked another
// tab: the page shown now and the one shown before (either may be null).
//
// Lives on: the control's user-interface thread.
#pragma once

class IApplicationView;

class ITabChangedHandler
{
public:
    virtual ~ITabChangedHandler() = default;

    virtual void OnTabChanged(IApplicationView* newPage, IApplicationView* oldPage) = 0;
};
