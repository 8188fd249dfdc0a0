/*
 * Creates the view's window as a child dialog from a template built in memory on first use and
 * shared by later calls.
 */
#include "UI/Shell/GenericApplicationView.h"

const DLGTEMPLATEW& CGenericApplicationView::GetDialogTemplate()
{
    static const DLGTEMPLATEW dialogTemplate = [] {
        DLGTEMPLATEW t;
        t.style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | DS_SETFONT;
        // Lets Tab navigation go into the view's child controls.
        t.exStyle = WS_EX_CONTROLPARENT;
        t.x = 0;
        t.y = 0;
        t.cx = 230;
        t.cy = 131;
        t.fontName = u"MS Shell Dlg";
        t.pointSize = 8;
        return t;
    }();
    return dialogTemplate;
}

HWND CGenericApplicationView::Create(HWND parent)
{
    return CreateIndirect(&GetDialogTemplate(), parent);
}
