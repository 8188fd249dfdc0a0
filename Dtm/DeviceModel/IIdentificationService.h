// Identification of the connected device.
//
// Lives on: the DTM worker (a HART exchange). Failure behaviour: a failing
// exchange throws.
#pragma once

#include "Platform/ComDef.h"

class IIdentificationService
{
public:
    // What the identity check found.
    enum class Identity
    {
        Expected,    // the device answered with the expected identity
        OtherDevice, // the device answered with another identity
        NotReached,  // no identity could be read (the reason says why)
    };

    virtual ~IIdentificationService() = default;

    // Sends HART command 0 and compares the reply's manufacturer, device type
    // and device revision with the expected ones.
    virtual bool IsExpectedDeviceTypeConnected() = 0;

    // The same check, telling a device that answered with another identity
    // from one that could not be read; `reason` gets the user's text of why
    // for NotReached. A service that cannot tell counts every refusal as
    // another device.
    virtual Identity CheckConnectedDevice(_bstr_t& reason)
    {
        reason = _bstr_t(u"");
        return IsExpectedDeviceTypeConnected() ? Identity::Expected : Identity::OtherDevice;
    }
};
