// The tabbed view to instantiate: the container, with its children's
// notifications reflected back to them (so that the tab control sees its own
// tab changes).
//
// How to build one (no part of the control libraries does it): create it with
// Create(main frame window); SetViewId and SetController; for each page
// create a CGenericTabbedPage as a child of the container's window, give it
// what every view needs (view id, controller, layout manager, controls) and
// hand it over with AddPage; then IUIController::AddView.
//
// Lives on: the control's user-interface thread.
#pragma once

#include "UI/Shell/Views/TabbedApplicationViewBase.h"

class CGenericTabbedApplicationView : public CTabbedApplicationViewBase
{
public:
    BEGIN_MSG_MAP(CGenericTabbedApplicationView)
        CHAIN_MSG_MAP(CTabbedApplicationViewBase)
        REFLECT_NOTIFICATIONS()
    END_MSG_MAP()
};
