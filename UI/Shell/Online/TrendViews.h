// The online edit model's trend views: the navigation's request for a trend
// view (PVTrendViewId, CurrentTrendViewId) creates it and hands it to the
// controller, which owns it and deletes it when it removes the view; a
// changed value of the process value (parameter 15) or of the loop current
// (parameter 16) is charted into its trend view while that view exists (the
// model finds it again by its id).
//
// Rules: the process value's chart ranges from 0 to 100 until the view sets
// its own; a view whose window cannot be made is not added. The value is the parameter's numeric description refreshed for the
// model's UI kind; the process value is charted with its unit. A parameter
// without a numeric description, a value that is not a number, and a failing
// description are logged and the value skipped; nothing raises out of
// OnValueChanged, so the controls of the parameter still follow.
//
// Lives on: the control's window thread, as a member of the edit model.
// Reaches: the views through the controller, the descriptions through the
// model's description factory (both given at start; either null charts nothing).
#pragma once

#include "Contracts/FrameworkInterfaces.h"
#include "Platform/WinTypes.h"

class IDirectParameterAccess;
class IUIController;

class CTrendViews
{
public:
    // True for the parameters a trend view charts.
    static bool IsCharted(ULONG parameterId);
    // True for the ids of the trend views.
    static bool IsTrendView(LONG viewId);

    void Bind(IUIController* controller, IDirectParameterAccess* descriptions, LONG uiKind);
    // Creates the trend view with the id for the controller (bound at start).
    void CreateView(LONG viewId, IParameterAccess* parameterAccess);
    // Charts the parameter's new value into its trend view when it exists.
    void OnValueChanged(ULONG parameterId);

private:
    void Chart(ULONG parameterId);

    IUIController* m_controller = nullptr;
    IDirectParameterAccess* m_descriptions = nullptr;
    LONG m_uiKind = 0;
};
