// The view that a "GenericView" element of the layout description asks for:
// an empty, scrollable child dialog (template 106) that receives its
// parameter controls from the layout description parser and reflects the
// notifications of their windows back to them.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Shell/Views/ApplicationViewBase.h"

inline constexpr UINT IDD_GENERIC_APPLICATION_VIEW = 106;

class CGenericApplicationView : public CApplicationViewBase<CGenericApplicationView, IDD_GENERIC_APPLICATION_VIEW>
{
public:
    using Base = CApplicationViewBase<CGenericApplicationView, IDD_GENERIC_APPLICATION_VIEW>;

    // Dialog template 106: a hidden child dialog of 230 by 131 dialog units,
    // a control parent for the dialog manager's keyboard navigation, no items.
    // Also the template of other views that show no controls of their own.
    static const DLGTEMPLATEW& GetDialogTemplate();

    // Creates the window from template 106 as a child of `parent`.
    HWND Create(HWND parent);

    BEGIN_MSG_MAP(CGenericApplicationView)
        CHAIN_MSG_MAP(Base)
        REFLECT_NOTIFICATIONS()
    END_MSG_MAP()
};
