/*
 * Creates a page's dialog window inside the container from a template built on first use and then
 * reused.
 */
#include "UI/Shell/Views/GenericTabbedPage.h"

#include "UI/Shell/Views/ViewDialogTemplate.h"

const DLGTEMPLATEW& CGenericTabbedPage::GetDialogTemplate()
{
    static const DLGTEMPLATEW dialogTemplate = MakeViewDialogTemplate(WS_CHILD | DS_SETFONT);
    return dialogTemplate;
}

HWND CGenericTabbedPage::Create(HWND container)
{
    return CreateIndirect(&GetDialogTemplate(), container);
}
