// The main frame of the control's working area: a vertical splitter with the
// navigation tree as the left pane (0) and the window of the current view as
// the right pane (1). The core creates it (child, visible, clip siblings, clip
// children; the creator adds the extended styles) and places the bar once;
// the controller replaces the right pane on every view change and uses the
// single-pane mode (pane 1) to hide the navigation.
//
// While the bar is dragged only the tracked position moves; the panes are
// placed when the button is released, and the view is then hidden and shown
// again so that it repaints completely. A double click on the bar does
// nothing.
//
// Lives on: the control's apartment thread.
#pragma once

#include "Platform/AtlSplit.h"

class CFdtSplitterWindow : public CSplitterWindowImpl<CFdtSplitterWindow, true>
{
public:
    DECLARE_WND_CLASS_EX(u"FdtSplitterWindow", CS_DBLCLKS, 0)

    CFdtSplitterWindow() { m_bFullDrag = false; }

    BEGIN_MSG_MAP(CFdtSplitterWindow)
        MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnLButtonDblClk)
        MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
        CHAIN_MSG_MAP(SplitterBase)
    END_MSG_MAP()

    LRESULT OnLButtonDblClk(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
};
