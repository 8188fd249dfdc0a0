// The etched horizontal line of a caption control: a static child window of
// the caption that paints a shadow line and a highlight line below it across
// its width, in the desktop's colours of the moment.
//
// Lives on: the control library's user-interface thread.
#pragma once

#include "Platform/AtlWin.h"
#include "Platform/WinGdi.h"

class CSeparator : public CWindowImpl<CSeparator>
{
public:
    DECLARE_WND_SUPERCLASS(nullptr, u"Static")

    BEGIN_MSG_MAP(CSeparator)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        MESSAGE_HANDLER(WM_PRINT, OnPrint)
        MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrint)
    END_MSG_MAP()

    ~CSeparator() override;

    LRESULT OnPaint(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    // Draws into the device context that the message carries.
    LRESULT OnPrint(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
};
