// A function that runs itself when the frame invokes it
// (IDtm::InvokeFunctionRequest) and reports its end to the frame through the
// notification interface (which may be null: then nothing is reported).
#pragma once

#include "Platform/ComDef.h"

class IDTMNotification;

class IFunctionCommand
{
public:
    virtual ~IFunctionCommand() = default;

    virtual void Execute(_bstr_t invokeId, IDTMNotification* notification) = 0;
};
