// The device-method runner of the device model.
//
// Lives on: ExecuteMethod and ExecuteMethodByName run the method synchronously
// on the calling thread (the DTM worker); CancelMethod, CanCancel,
// MethodResponse and IsMethodRunning come from the frame's thread or the
// shutdown thread while a method runs.
//
// Failure behaviour: ExecuteMethodByName and GetMethodByName raise for a name
// that the name lookup lacks.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class IMethod;

class IOperations
{
public:
    virtual ~IOperations() = default;

    // Runs the method with that id on the calling thread; its pages go to the
    // caller's control (notification 5000), the end of the run as 5001. True
    // also when nothing ran (another method runs, or the id is unknown; both
    // logged): a parameter action that is refused must not fail the read or
    // write around it.
    virtual bool ExecuteMethod(ULONG methodId, const _bstr_t& callerProgId) = 0;
    // The same for the method's name (through ExecuteMethod).
    virtual bool ExecuteMethodByName(const _bstr_t& methodName, const _bstr_t& callerProgId) = 0;
    // Cancels the running method (its page waits end); false when none runs.
    virtual bool CancelMethod() = 0;
    // False while the running method has abort methods registered.
    virtual bool CanCancel() = 0;
    // Hands a page answer to the running method; false when none runs.
    virtual bool MethodResponse(const _bstr_t& response) = 0;
    virtual IMethod* GetMethod(ULONG methodId) = 0;
    virtual IMethod* GetMethodByName(const _bstr_t& name) = 0;
    virtual bool IsMethodRunning() = 0;
};
