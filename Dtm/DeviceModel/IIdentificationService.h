// Identification of the connected device.
//
// Lives on: the DTM worker (a HART exchange). Failure behaviour: a failing
// exchange throws.
#pragma once

class IIdentificationService
{
public:
    virtual ~IIdentificationService() = default;

    // Sends HART command 0 and compares the reply's manufacturer, device type
    // and device revision with the expected ones.
    virtual bool IsExpectedDeviceTypeConnected() = 0;
};
