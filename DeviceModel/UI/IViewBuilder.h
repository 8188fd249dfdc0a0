// The builder of "ViewData": the current data of all controls of one view in
// one document, one "ControlData" per control (the parameter's description,
// or a short entry with onlineMethod='1' for a control that starts a device
// method), with text keys in braces translated.
//
// Two forms of request: by the "ListOfControls" a control sends (with the
// attribute "preEditActionFlag"), and by a layout description and the id of
// one of its views (the "enabled" of each control carried over).
//
// Lives on: the thread of the request; the UI service serializes requests.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class IParameterDescriptionBuilder;
class IVirtualMemory;

class IViewBuilder
{
public:
    virtual ~IViewBuilder() = default;

    virtual _bstr_t GetViewData(const _bstr_t& listOfControls) = 0;
    virtual _bstr_t GetViewData(const _bstr_t& layoutDescription, LONG viewId) = 0;
    // Also handed on to the description builder.
    virtual void SetMemory(IVirtualMemory* memory) = 0;
    // Not owned; null leaves parameter controls with empty entries.
    virtual void SetParameterDescriptionBuilder(IParameterDescriptionBuilder* builder) = 0;
};
