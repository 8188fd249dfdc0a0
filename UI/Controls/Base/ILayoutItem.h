// The parameter control as a rectangle that a layout manager places.
//
// Lives on: the control library's user-interface thread.
#pragma once

#include "Platform/Messages.h"

class ILayoutItem
{
public:
    virtual ~ILayoutItem() = default;

    virtual SIZE GetSize() = 0;
    // Top-left corner in the client coordinates of the host view's window.
    virtual POINT GetPosition() = 0;
    virtual void MoveTo(int x, int y) = 0;
    virtual int GetGroupType() { return m_groupType; }

    // Only the control factory sets the group type.
    void SetGroupType(int groupType) { m_groupType = groupType; }

protected:
    int m_groupType = 0;
};
