// IDeviceIdentity: whether the online requests may go to the connected
// device: the communication is set and the device is the expected one, its
// identity checked first. COnlineActions implements it.
//
// Rules:
// - MayRun: a device model, an online kind (or none) and the communication
//   set; nothing else is asked of the device.
// - EnsureIdentity checks the identity once until the communication is set
//   anew or a failed check was reported, then builds the consistent online
//   data set once; a failed check tells the user and closes the connection.
// - DeviceReady: MayRun, then EnsureIdentity, and the identity confirmed.
//
// Lock: none; the identity is an atomic.
// Lives on: the DTM worker (the checks); Identity from any thread.
#pragma once

#include "Platform/WinTypes.h"

class IDeviceIdentity
{
public:
    // Device identity states (item "IsIdentityCheckNeeded").
    enum IdentityState : LONG
    {
        IdentityNotTested = 0,
        IdentityConfirmed = 1,
        IdentityFailed = 2,
    };

    virtual ~IDeviceIdentity() = default;

    virtual LONG Identity() const = 0;
    virtual bool MayRun(LONG uiKind) = 0;
    virtual void EnsureIdentity() = 0;
    virtual bool DeviceReady(LONG uiKind) = 0;
};
