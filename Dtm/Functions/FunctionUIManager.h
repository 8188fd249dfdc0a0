// What the functions with a user-interface control need of the DTM's UI
// manager (CUIManager, which implements this interface): whether the control
// of a ProgID is open, and a request to the frame to open the control of a
// function. The function manager and its control functions hold the UI
// manager as a plain pointer that they do not own.
//
// Lives on: any thread; the UI manager guards its list of controls itself.
// Neither operation throws: a failed open request answers false.
#pragma once

#include "Platform/ComDef.h"

class IFunction;

class IFunctionUIManager
{
public:
    virtual ~IFunctionUIManager() = default;

    // True while a control is registered under exactly this ProgID (case counts).
    virtual bool IsControlRegistered(const _bstr_t& progId) = 0;
    // Asks the frame to open the control of the function; true when the
    // frame accepted the request.
    virtual bool RequestFunctionCall(IFunction* function) = 0;
};
