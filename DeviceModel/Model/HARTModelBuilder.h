// CHARTModelBuilder: the HART family's part of building the device model
// (IDeviceModelBuilder): the HART communication service, the HART
// identification (over the core's HART access), the method environment with
// the operations runner and the description's device methods, the HART
// upload and the download, the HART export service with its process
// channels; and it runs the device description's initializers memory by
// memory in a fixed order: the online memory's parameters (with the common
// services), the offline memory's (without), the command table, the transfer
// orders, the menu trees (only with the UI service generated from them) and
// last the service settings. Afterwards both memories hold the same
// parameters. When the model makes the online memory's parameters on their
// first use (CModelParts::onlineParameters), the offline memory's parameters
// enter the names instead, and the online memory takes the offline memory's
// values as they stand after its parameters (the same description, reset to
// the same defaults) before the command table; MakeParameters later makes
// the online parameters (without names).
//
// The device description comes from the deliverable (IDeviceDescription.h);
// without one the model is built with empty memories and no commands.
//
// Lives on: the frame's thread, inside the model's Initialize;
// MakeParameters as IDeviceModelBuilder says.
//
// Failure behaviour: as IDeviceModelBuilder. An exception that escapes one
// step of the initializer run stops the remaining steps.
#pragma once

#include "DeviceModel/Model/IDeviceModelBuilder.h"

#include <memory>

class IDeviceDescription;

class CHARTModelBuilder : public IDeviceModelBuilder
{
public:
    // The description is owned; null builds a model without parameters.
    explicit CHARTModelBuilder(std::unique_ptr<IDeviceDescription> description);
    ~CHARTModelBuilder() override;
    CHARTModelBuilder(const CHARTModelBuilder&) = delete;
    CHARTModelBuilder& operator=(const CHARTModelBuilder&) = delete;

    std::unique_ptr<ICommunication> CreateCommunicationService(const CModelParts& parts) override;
    // Null unless the core's interfaces are the HART ones.
    std::unique_ptr<IIdentificationService> CreateIdentificationService(const CModelParts& parts) override;
    CTransferServices CreateTransferServices(const CUpDownLoadEnvironment& environment) override;
    CMethodLayer CreateMethodLayer(const CModelParts& parts) override;
    // Null without a communication service.
    std::unique_ptr<IExportService> CreateExportService(const CModelParts& parts,
                                                        const CDeviceModelEnvironment& environment) override;
    void RunInitializers(const CModelParts& parts) override;
    void MakeParameters(const CModelParts& parts, CVirtualMemory& memory) override;

private:
    void RunDescription(const CModelParts& parts);

    std::unique_ptr<IDeviceDescription> m_pDescription;
};
