/*
 * Hands the expected identity and the process channel parameters from the service settings to the
 * services of the device model. Build finds each service by the interface it implements, and
 * Initialize keeps its exceptions from the caller.
 */
#include "DtmSpecific/DeviceModelServicesInitializer.h"

#include "DeviceModel/Hart/IExpectedDevice.h"
#include "DeviceModel/Services/IProcessChannelSetup.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IExportService.h"
#include "Dtm/DeviceModel/IIdentificationService.h"
#include "DtmSpecific/InitializerFailure.h"
#include "DtmSpecific/ServiceSettings.h"
#include "Framework/CatchChain.h"

#include <cstdint>
#include <stdexcept>

void CDeviceModelServicesInitializer::Initialize()
{
    CBaseException failure;
    try
    {
        Build();
    }
    KR70_CATCH_CAPTURE(failure, u"CDeviceModelServicesInitializer::Initialize")
    LogInitializerFailure(failure);
}

void CDeviceModelServicesInitializer::Build()
{
    if (m_pDeviceModel == nullptr)
        throw std::invalid_argument("The service settings have no device model");
    // The cast of a null pointer is null as well, so a model without this service skips the block.
    if (auto* identification = dynamic_cast<IExpectedDevice*>(m_pDeviceModel->GetIdentificationService()))
    {
        const kr70::transmitter::ExpectedDevice expected = kr70::transmitter::ExpectedIdentity();
        identification->SetExpectedDevice(expected.manufacturerId, expected.deviceType, expected.deviceRevision);
    }
    if (auto* exports = dynamic_cast<IProcessChannelSetup*>(m_pDeviceModel->GetExportService()))
    {
        // The channels are created once, after the loop, so that they are made from the complete
        // list.
        for (std::uint32_t id : kr70::transmitter::ProcessChannelParameters())
            exports->AddProcessChannelParameter(id);
        // A channel that could not be made is missing; the others stand.
        exports->CreateProcessChannels();
    }
}
