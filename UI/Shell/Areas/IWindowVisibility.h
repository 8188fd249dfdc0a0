// The visibility flag of an area that the UI controller can show or hide as a
// whole. The flag is only stored by the area; the controller shows or hides
// the window and lays the control out again.
//
// Lives on: the control's apartment thread.
#pragma once

class IWindowVisibility
{
public:
    virtual ~IWindowVisibility() = default;
    virtual void SetVisible(bool visible) = 0;
    virtual bool IsVisible() = 0;
};
