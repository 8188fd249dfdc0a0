// The HART side of a device model (CHARTDeviceModel): the binding to the
// DTM object and its HART access. The DTM object binds only a device model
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

class CDTMBase;
class CDeviceType;
class IHartAccess;

class IHARTDeviceModel
{
public:
    virtual ~IHARTDeviceModel() = default;

    // Builds the HART interface bundle from the DTM object's interfaces
    // (notification, container services, status, frame interfaces and its
    // members) and the HART access object, then sets up the services for the
    // device type. `core` and `hartAccess` are not owned and outlive the
    // device model; uiMode is 1.
    virtual void Initialize(CDTMBase& core, IHartAccess& hartAccess, LONG uiMode, CDeviceType& deviceType,
                            const _bstr_t& offlineProgId, const _bstr_t& onlineProgId) = 0;
};
