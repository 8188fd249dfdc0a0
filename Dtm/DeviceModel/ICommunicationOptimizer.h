// The communication service's memory of which parameters earlier read
// commands already cover, so that reads whose reply brings nothing new are not
// queued again.
//
// Lives on: any thread (the frame's thread marks pending reads when it queues
// them, the worker's reads fill them); the optimizer guards itself. None of
// the operations raises.
#pragma once

#include "Platform/WinTypes.h"

class IDeviceValueSink;

class ICommunicationOptimizer
{
public:
    virtual ~ICommunicationOptimizer() = default;

    // Forgets every covered parameter id.
    virtual void Clear() = 0;
    // True when the command that reads the parameter brings a parameter not
    // yet pending; it then marks the command's new reply parameters pending.
    virtual bool ReadCommandBringsNew(ULONG parameterId) = 0;
    // Marks the parameter pending.
    virtual void Insert(ULONG parameterId) = 0;
    // Makes the reply parameters of the parameter's read command readable again.
    virtual void RemoveReplyParametersOf(ULONG parameterId) = 0;
    // Forgets one parameter id (its value arrived or its read completed).
    virtual void Remove(ULONG parameterId) = 0;

    // A user's value waiting to be written: replies leave a held value as it
    // is until its write takes it. HoldValue answers whether the value was
    // not held before.
    virtual bool HoldValue(ULONG /*parameterId*/) { return false; }
    virtual void ReleaseValue(ULONG /*parameterId*/) {}
    virtual bool IsValueHeld(ULONG /*parameterId*/) { return false; }

    // Where the replies' values go as the device's (IDeviceValueSink.h); null:
    // nowhere. The owner of the sink sets it and takes it back before it goes.
    virtual void SetDeviceValueSink(IDeviceValueSink* /*sink*/) {}
    virtual IDeviceValueSink* GetDeviceValueSink() { return nullptr; }
};
