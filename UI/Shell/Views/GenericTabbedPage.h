// A page of a tabbed view: a generic view on dialog template 111, created as
// a child of the container's window.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Shell/Views/ApplicationViewBase.h"

inline constexpr UINT IDD_GENERIC_TABBED_PAGE = 111;

class CGenericTabbedPage : public CApplicationViewBase<CGenericTabbedPage, IDD_GENERIC_TABBED_PAGE>
{
public:
    using Base = CApplicationViewBase<CGenericTabbedPage, IDD_GENERIC_TABBED_PAGE>;

    // Dialog template 111: a hidden child dialog of 230 by 131 dialog units, a
    // control parent, no clipping styles, no items.
    static const DLGTEMPLATEW& GetDialogTemplate();
    HWND Create(HWND container);

    BEGIN_MSG_MAP(CGenericTabbedPage)
        CHAIN_MSG_MAP(Base)
        REFLECT_NOTIFICATIONS()
    END_MSG_MAP()
};
