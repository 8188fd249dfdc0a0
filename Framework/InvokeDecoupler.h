// Runs one command object on a thread of its own, so that the call that asks
// for the work returns before the work is done (a control that asks the DTM
// to close it gets its own call back before the frame is asked to close it).
#pragma once

#include "Platform/Threads.h"

// A command object run by CInvokeDecoupler; whoever runs it deletes it.
class IDecoupledFunctionObject
{
public:
    virtual ~IDecoupledFunctionObject() = default;
    virtual void Execute() = 0;
};

class CInvokeDecoupler
{
public:
    virtual ~CInvokeDecoupler() = default;

    // Starts a detached thread that runs `pObject` in a single-threaded
    // apartment of its own and then deletes it. True when the thread started
    // (the thread now owns the object); false for a null object or a failed
    // start (the object stays the caller's; nothing is logged). A failure of
    // the object is logged at level 1 and never reaches the caller.
    bool Invoke(IDecoupledFunctionObject* pObject);
    // The same, but the thread's handle goes to the caller instead of the
    // thread running detached: an owner whose object the command uses waits
    // for the handle (and closes it) before that object goes. `phThread`
    // receives null when false is returned.
    bool Invoke(IDecoupledFunctionObject* pObject, HANDLE* phThread);

private:
    static unsigned int __stdcall ThreadProc(void* pArgument);
};
