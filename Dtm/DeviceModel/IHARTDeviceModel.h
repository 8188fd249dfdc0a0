// The HART side of a device model (CHARTDeviceModel): the binding to the
// DTM object's environment (Dtm/DeviceModel/DeviceModelEnvironment.h) and its
// HART access. The DTM object binds only a device model
// (IDeviceModel) that also answers this interface (found with dynamic_cast);
// any other leaves the DTM without a working device model.
//
// Lives on: the frame's thread (the DTM object's device-type dependent set-up).
//
// Failure behaviour: Initialize raises (CBaseException, std::exception) when
// a service or an initializer of the transmitter description fails.
#pragma once

#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

struct CDeviceModelEnvironment;
class IHartAccess;

class IHARTDeviceModel
{
public:
    virtual ~IHARTDeviceModel() = default;

    // Builds the HART interface bundle from the DTM object's environment
    // (its contracts, copied) and the HART access object, then sets up the
    // services for the device type. What the environment points to and
    // `hartAccess` are not owned and outlive the device model; uiMode is 1.
    virtual void Initialize(const CDeviceModelEnvironment& environment, IHartAccess& hartAccess, LONG uiMode,
                            const _bstr_t& offlineProgId, const _bstr_t& onlineProgId) = 0;
};
