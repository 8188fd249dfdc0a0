// The dialog template of the views' windows: a child dialog of 230 x 131
// dialog units in the shell dialog font, which the dialog navigation of its
// parent enters (WS_EX_CONTROLPARENT), with the given window style.
#pragma once

#include "Platform/WinUser.h"

inline DLGTEMPLATEW MakeViewDialogTemplate(DWORD style)
{
    DLGTEMPLATEW t;
    t.style = style;
    t.exStyle = WS_EX_CONTROLPARENT;
    t.x = 0;
    t.y = 0;
    t.cx = 230;
    t.cy = 131;
    t.fontName = u"MS Shell Dlg";
    t.pointSize = 8;
    return t;
}
