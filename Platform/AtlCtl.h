// The window of a composite control object: a dialog (template T::IDD of the
// library's resources) created as a child of the container's window, holding
// the control's child windows. The COM side of the control object is its own
// business; this part is only its window.
//
// Lives on: the thread that created the window (the container's UI thread).
#pragma once

#include "Platform/AtlWin.h"

template <class T>
class CComCompositeControl : public CDialogImpl<T>
{
public:
    // Creates the dialog as a control parent child of `hWndParent`, placed at `rcPos`
    // and shown; null when the template is missing or a child cannot be made.
    HWND CreateControlWindow(HWND hWndParent, const RECT& rcPos)
    {
        HWND hWnd = this->Create(hWndParent, 0);
        if (hWnd == nullptr)
            return nullptr;
        const LONG_PTR style = ::GetWindowLongPtrW(hWnd, GWL_STYLE);
        ::SetWindowLongPtrW(hWnd, GWL_STYLE, (style | WS_CHILD) & ~static_cast<LONG_PTR>(WS_POPUP | WS_CAPTION));
        ::SetWindowLongPtrW(hWnd, GWL_EXSTYLE, ::GetWindowLongPtrW(hWnd, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
        ::SetWindowPos(hWnd, nullptr, rcPos.left, rcPos.top, rcPos.right - rcPos.left, rcPos.bottom - rcPos.top,
                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        return hWnd;
    }

    // The composite control's own map, for the control's map to chain to. It handles nothing:
    // focus (to the child that had it last, else the first tab stop), colours and closing are
    // the dialog's default handling.
    BEGIN_MSG_MAP(CComCompositeControl)
    END_MSG_MAP()
};
