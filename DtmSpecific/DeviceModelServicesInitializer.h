// CDeviceModelServicesInitializer: the KR70's settings of the device model's
// services: the identity (HART manufacturer id, device type, device revision)
// that the HART identification service expects of the connected device, and
// the parameters that the HART export service turns into process channels
// (then it has the channels made).
//
// The HART device model creates it last among the initializers, runs it once
// and deletes it. A device model whose identification or export service is
// not the HART one gets no expectation or no channels, without an error.
//
// Lives on: the thread that initializes the device model; no lock.
//
// Failure behaviour: never throws. A failure is logged at error level (see
// InitializerFailure.h); what was set before it stays.
#pragma once

#include "DeviceModel/Parameters/IInitializer.h"

class IDeviceModel;

class CDeviceModelServicesInitializer : public IInitializer
{
public:
    // Not owned.
    explicit CDeviceModelServicesInitializer(IDeviceModel* deviceModel) : m_pDeviceModel(deviceModel) {}

    void Initialize() override;

private:
    void Build();

    IDeviceModel* m_pDeviceModel;
};
