/*
 * Creates the view's window as a child dialog from a template built in memory on first use and
 * kept for later views.
 */
#include "UI/Shell/Views/GenericApplicationView.h"

#include "UI/Shell/Views/ViewDialogTemplate.h"

const DLGTEMPLATEW& CGenericApplicationView::GetDialogTemplate()
{
    static const DLGTEMPLATEW dialogTemplate = MakeViewDialogTemplate(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | DS_SETFONT);
    return dialogTemplate;
}

HWND CGenericApplicationView::Create(HWND parent)
{
    return CreateIndirect(&GetDialogTemplate(), parent);
}
