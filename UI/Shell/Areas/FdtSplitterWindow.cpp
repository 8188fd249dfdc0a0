#include "UI/Shell/Areas/FdtSplitterWindow.h"

LRESULT CFdtSplitterWindow::OnLButtonDblClk(UINT, WPARAM, LPARAM, BOOL&)
{
    return 0; // the bar stays where it is
}

LRESULT CFdtSplitterWindow::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    HWND view = m_hWndPane[SPLIT_PANE_RIGHT];
    if (view != nullptr && ::IsWindow(view))
    {
        ::ShowWindow(view, SW_HIDE);
        ::ShowWindow(view, SW_SHOW);
    }
    bHandled = FALSE; // the splitter ends the drag
    return 0;
}
