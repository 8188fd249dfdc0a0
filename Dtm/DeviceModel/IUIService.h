// The device model's server of the parameterization controls: layout
// descriptions (whole control and one view), view data (of a view or of a
// list of controls), control data of one parameter, the conversion of a value
// the user typed, and the edit actions of parameters.
//
// `uiKind` is the number of the parameter memory the control works on (1
// offline, 2 online) in the device model's memory registry.
//
// Lives on: the frame's thread (the controls' calls) and the DTM worker (edit
// actions and the pre-edit page's view data). SetEngineeringValue holds the
// registry's critical section; the requests that read through the service's
// builders are serialized by the service itself.
//
// Failure behaviour: an unknown UI kind raises a std::exception with the
// translated "UNKNOWN_VIRTUAL_MEMORY" from the getters and from
// ExecutePostEditAction; SetEngineeringValue and the pre-edit operations never
// raise. A request the service cannot answer gives the empty element
// ("<UILayoutDescription />", "<ViewData />", "<ControlData />").
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class IUserRights;
class IBrandingManager;
class IParameterDescriptionBuilder;

class IUIService
{
public:
    virtual ~IUIService() = default;

    // The "ViewData" of the controls that the "ListOfControls" text names;
    // its attribute "preEditActionFlag" is "1" when a listed parameter has a
    // pre-edit action.
    virtual _bstr_t GetViewData(LONG uiKind, const _bstr_t& listOfControls) = 0;
    // That view data's "preEditActionFlag" (1 or 0) without the view data,
    // for a service that can tell it at less cost; -1 when the service
    // cannot, and the caller reads it from GetViewData.
    virtual int PreEditActionFlag(LONG /*uiKind*/, const _bstr_t& /*listOfControls*/) { return -1; }
    // The view data of one view of the control's layout.
    virtual _bstr_t GetViewData(IUserRights* userInfo, const _bstr_t& progId, LONG uiKind, LONG viewId) = 0;
    // The "UILayoutDescription" of the whole control (its navigation tree).
    virtual _bstr_t GetLayoutDescription(IUserRights* userInfo, const _bstr_t& progId, LONG uiKind) = 0;
    // The layout description that holds the one view.
    virtual _bstr_t GetLayoutDescription(IUserRights* userInfo, const _bstr_t& progId, LONG uiKind, LONG viewId) = 0;
    // The "ControlData" of one parameter; `descriptionKind` receives the kind
    // of descriptor the control needs (nothing is written through null).
    virtual _bstr_t GetParameterDescription(LONG uiKind, LONG parameterId, LONG* descriptionKind) = 0;
    virtual _bstr_t GetParameterDescription(LONG uiKind, LONG parameterId) = 0;
    // Converts and stores the value; an empty text when accepted, else the
    // message to show. An offline value is noted as the user's edit of the
    // working copy; an online one waits for its write (the DTM audits the
    // write from the device's value).
    virtual _bstr_t SetEngineeringValue(LONG uiKind, LONG parameterId, const _bstr_t& value) = 0;
    // Replaces the control-data builder; the service owns (and deletes) the
    // builder passed, also when it does not install it.
    virtual void SetParameterDescriptionBuilder(IParameterDescriptionBuilder* builder) = 0;
    // Runs the pre-edit methods of the parameters of one view of the layout text.
    virtual void ExecutePreEditActions(LONG uiKind, const _bstr_t& layoutDescription, LONG viewId) = 0;
    // Runs the pre-edit methods of the parameters of the listed controls.
    virtual void ExecutePreEditActions(LONG uiKind, const _bstr_t& listOfControls) = 0;
    // Runs the post-edit method of the parameter.
    virtual void ExecutePostEditAction(LONG uiKind, ULONG parameterId) = 0;
    // Keeps the pointer (not owned; the DTM object's member outlives the service).
    virtual void SetBrandingManager(IBrandingManager* brandingManager) = 0;
    // The age in seconds after which an online value counts as outdated.
    virtual void SetCyclicInterval(LONG seconds) = 0;
};
