// What the device holds, as its replies tell: the device model's command
// layer hands every parameter value a reply brings (a read, an upload's read,
// the echo of a write or of a download's write) to the sink before it decides
// whether a memory takes it, so that the DTM knows the device's value also
// where the memory keeps another one (a value the user set and did not write
// yet, the data set during a transfer).
//
// Lives on: the communicating thread (DTM worker or method thread), called
// under the parameters' lock; it must not call back into the command layer.
// Failure behaviour: nothing leaves it.
#pragma once

#include "Platform/WinTypes.h"

class IDeviceValueSink
{
public:
    // The device holds `data` (`size` bytes, memory order) for the parameter.
    virtual void DeviceHolds(ULONG parameterId, const BYTE* data, ULONG size) = 0;

protected:
    ~IDeviceValueSink() = default;
};
