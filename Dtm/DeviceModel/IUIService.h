// The device model's builders of the user-interface description: layout
// descriptions, view data and control data for the DTM's controls, the
// conversion of edited values and the edit actions of parameters.
//
// `uiKind` is the id of the parameter memory the control works on (1
// offline, 2 online); an unknown id raises (except in SetEngineeringValue).
//
// Lives on: the frame's thread (the controls' calls) and the DTM worker (edit
// actions); every operation locks the parameter model itself.
//
// Failure behaviour: the getters raise (CBaseException, std::exception,
// _com_error); SetEngineeringValue answers every failure of its own as a
// translated error text and never raises.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class CUserInfo;
class IBrandingManager;

class IUIService
{
public:
    virtual ~IUIService() = default;

    // The "ViewData" of the controls that the list names; its attribute
    // "preEditActionFlag" is "1" when the view has pre-edit actions.
    virtual _bstr_t GetViewData(LONG uiKind, const _bstr_t& listOfControls) = 0;
    // The view data of one view of the control's layout.
    virtual _bstr_t GetViewData(CUserInfo& userInfo, const _bstr_t& progId, LONG uiKind, LONG viewId) = 0;
    // The "UILayoutDescription" of the control.
    virtual _bstr_t GetLayoutDescription(CUserInfo& userInfo, const _bstr_t& progId, LONG uiKind) = 0;
    // The layout description of one view.
    virtual _bstr_t GetLayoutDescription(CUserInfo& userInfo, const _bstr_t& progId, LONG uiKind, LONG viewId) = 0;
    // The "ControlData" of one parameter; `parameterKind` receives its kind.
    virtual _bstr_t GetCustomParameterDescription(LONG uiKind, LONG parameterId, LONG& parameterKind) = 0;
    // Converts and stores the value; an empty text when accepted, else the
    // message to show.
    virtual _bstr_t SetEngineeringValue(LONG uiKind, LONG parameterId, const _bstr_t& value) = 0;
    // Runs the pre-edit methods of the parameters of the listed controls.
    virtual void ExecutePreEditActions(LONG uiKind, const _bstr_t& listOfControls) = 0;
    // Runs the post-edit method of the parameter.
    virtual void ExecutePostEditAction(LONG memoryId, ULONG parameterId) = 0;
    // Keeps the pointer (not owned; the DTM object's member outlives the service).
    virtual void SetBrandingManager(IBrandingManager* brandingManager) = 0;
    // Passed on to the view builder when there is one.
    virtual void SetCyclicInterval(ULONG value) = 0;
};
