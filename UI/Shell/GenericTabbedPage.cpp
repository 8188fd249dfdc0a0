/*
 * Creates a tab page's window as a child dialog inside its container, from an in-memory template
 * that is filled once and then reused by later pages.
 */
#include "UI/Shell/GenericTabbedPage.h"

const DLGTEMPLATEW& CGenericTabbedPage::GetDialogTemplate()
{
    static const DLGTEMPLATEW dialogTemplate = [] {
        DLGTEMPLATEW t;
        t.style = WS_CHILD | DS_SETFONT;
        t.exStyle = WS_EX_CONTROLPARENT;
        t.cx = 230;
        t.cy = 131;
        t.fontName = u"MS Shell Dlg";
        t.pointSize = 8;
        return t;
    }();
    return dialogTemplate;
}

HWND CGenericTabbedPage::Create(HWND container)
{
    return CreateIndirect(&GetDialogTemplate(), container);
}
