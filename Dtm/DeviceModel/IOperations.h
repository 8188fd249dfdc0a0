// The device-method runner of the device model.
//
// Lives on: ExecuteMethodByName runs the method synchronously on the calling
// thread (the DTM worker); the other operations come from the frame's thread
// and reach the running method through the runner's own lock.
//
// Failure behaviour: ExecuteMethodByName raises for a name that the method
// store lacks; MethodResponse may raise while it hands the answer over.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class IOperations
{
public:
    virtual ~IOperations() = default;

    // Looks the method up and runs it; its pages go to the caller's control
    // (notification 5000), its result text at the end (5001).
    virtual void ExecuteMethodByName(const _bstr_t& methodName, const _bstr_t& callerProgId) = 0;
    // Runs the method with that id on the calling thread (a parameter's edit
    // action, with the first observer of its memory as caller); true also when
    // another method runs and the call is refused (logged).
    virtual bool ExecuteMethod(ULONG methodId, const _bstr_t& callerProgId) = 0;
    virtual bool IsMethodRunning() = 0;
    // Cancels the running method (a method waiting for a page answer ends).
    virtual bool CancelMethod() = 0;
    // Hands a page answer to the running method and releases its wait.
    virtual void MethodResponse(const _bstr_t& response) = 0;
};
