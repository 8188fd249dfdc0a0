// A plain window that reflects its children's notifications back to them, as
// the splitter and the generic view do, so that a control or tree under test
// sees its own notifications.
//
// Lives on: the thread that creates it.
#pragma once

#include "Platform/AtlWin.h"

namespace uitest
{

class ReflectingWindow : public CWindowImpl<ReflectingWindow>
{
public:
    BEGIN_MSG_MAP(ReflectingWindow)
        REFLECT_NOTIFICATIONS()
    END_MSG_MAP()
};

} // namespace uitest
