// One entry of the DTM's function list (the FDT function document): its id,
// whether the entry is enabled, visible and checked in an operation phase,
// and its label. The function manager owns every function object it holds
// and deletes it through the virtual destructor; others (the UI manager's
// open requests) hold plain pointers for the duration of one call.
//
// Lives on: the thread of the caller that asks (the frame thread for the
// function list, the DTM worker for print checks); implementations hold no
// lock and keep no state that changes after registration.
#pragma once

#include "Common/FdtEnumConverter.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class IFunction
{
public:
    virtual ~IFunction() = default;

    virtual LONG GetFunctionId() = 0;
    virtual bool IsAvailable(EOperationPhase phase) = 0;
    virtual bool IsVisible(EOperationPhase phase) = 0;
    virtual bool IsChecked(EOperationPhase phase) = 0;
    // True when GetLabel computes the entry's label text.
    virtual bool HasDynamicLabel() = 0;
    virtual _bstr_t GetLabel() = 0;
};
