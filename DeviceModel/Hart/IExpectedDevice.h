// The identity a connected device must show: set by the device description's
// service settings on the identification service that checks it.
//
// Lives on: the thread that builds the device model, before the first check.
#pragma once

#include "Platform/WinTypes.h"

class IExpectedDevice
{
public:
    virtual ~IExpectedDevice() = default;

    // The manufacturer id, device type and device revision the device's
    // identity reply must carry.
    virtual void SetExpectedDevice(BYTE manufacturerId, BYTE deviceType, BYTE deviceRevision) = 0;
};
