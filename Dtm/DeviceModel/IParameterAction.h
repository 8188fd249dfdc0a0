// The device methods that the device description attaches to a primitive
// parameter: run by the user-interface service around an edit and by the
// communication service around the parameter's reads and writes. Each getter
// answers the method id, 0 when none is set.
#pragma once

#include "Platform/WinTypes.h"

class IOperations;

class IParameterAction
{
public:
    virtual ~IParameterAction() = default;

    // The edit actions also keep the runner (not owned) that executes them.
    virtual void SetPreEditAction(ULONG methodId, IOperations* runner) = 0;
    virtual ULONG GetPreEditAction() = 0;
    virtual void SetPostEditAction(ULONG methodId, IOperations* runner) = 0;
    virtual ULONG GetPostEditAction() = 0;
    virtual void SetPreReadAction(ULONG methodId) = 0;
    virtual ULONG GetPreReadAction() = 0;
    virtual void SetPreWriteAction(ULONG methodId) = 0;
    virtual ULONG GetPreWriteAction() = 0;
    virtual void SetPostReadAction(ULONG methodId) = 0;
    virtual ULONG GetPostReadAction() = 0;
    virtual void SetPostWriteAction(ULONG methodId) = 0;
    virtual ULONG GetPostWriteAction() = 0;
};
