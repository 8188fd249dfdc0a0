// A function whose user interface is an ActiveX control that the frame
// opens (the offline and online parameterization controls, the about box).
// Its entry is enabled as a CFunctionBase's, and disabled while its control
// is open (registered with the UI manager under the function's ProgID).
// Executing it asks the UI manager to have the frame open the control.
//
// The UI manager is not owned; it outlives the function. A function without
// UI manager counts its control as closed and cannot open it (Execute then
// reports false).
//
// Lives on: the asking thread; the UI manager guards its own list.
#pragma once

#include "Dtm/Functions/FunctionBase.h"
#include "Dtm/Functions/IFunctionActiveXInfo.h"
#include "Dtm/Functions/IFunctionCommand.h"

class IFunctionUIManager;

class CFunctionActiveX : public CFunctionBase, public IFunctionActiveXInfo, public IFunctionCommand
{
public:
    CFunctionActiveX(LONG functionId, const _bstr_t& progId, IFunctionUIManager* uiManager);
    ~CFunctionActiveX() override = default;

    bool IsAvailable(EOperationPhase phase) override;

    _bstr_t GetProgId() override;

    // Asks the UI manager to open the control; when a notification interface
    // is given, reports the end of the function with the request's result.
    void Execute(_bstr_t invokeId, IDTMNotification* notification) override;

private:
    _bstr_t m_progId;
    IFunctionUIManager* m_uiManager;
};
