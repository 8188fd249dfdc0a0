// CHARTDeviceModel: the device model of the HART transmitter. It binds the
// model to the DTM core and its HART access (the core's interfaces in their
// HART form), supplies the HART services through the base's creation hooks
// (HART communication, HART identification, the method environment with the
// operations runner and the description's device methods, the HART upload,
// the download, the HART export service with its process channels) and runs the device description's initializers
// memory by memory in a fixed order: the online memory's parameters (with the
// common services), the offline memory's (without), the command table, the
// transfer orders, the menu trees (only with the UI service generated from
// them) and last the service settings. Afterwards both memories hold the
// same parameters.
//
// The device description comes from the deliverable (IDeviceDescription.h);
// without one the model is built with empty memories and no commands.
//
// Lives on: the frame's thread, as CDeviceModelBase.
//
// Failure behaviour: as CDeviceModelBase::Initialize. An exception that
// escapes one step of the initializer run stops the remaining steps; a
// command initializer not yet deleted stays in its member until the
// destructor.
#pragma once

#include "DeviceModel/Model/DeviceModelBase.h"
#include "Dtm/DeviceModel/IHARTDeviceModel.h"

#include <memory>

class IDeviceDescription;

class CHARTDeviceModel : public CDeviceModelBase, public IHARTDeviceModel
{
public:
    // The description is owned; null builds a model without parameters.
    explicit CHARTDeviceModel(std::unique_ptr<IDeviceDescription> description = nullptr);
    ~CHARTDeviceModel() override;

    using CDeviceModelBase::Initialize;
    // IHARTDeviceModel: builds the HART form of the core's interfaces (the
    // environment's parts, the library's folder, hartAccess), then
    // initializes the model. Nothing referred to is owned.
    void Initialize(const CDeviceModelEnvironment& environment, IHartAccess& hartAccess, LONG uiMode,
                    CDeviceType& deviceType, const _bstr_t& offlineUiProgId, const _bstr_t& onlineUiProgId) override;

protected:
    void Callback_CreateCommunicationService() override;
    void Callback_CreateOperations() override;
    void Callback_CreateIdentificationService() override;
    void Callback_CreateExportService(const CDeviceModelEnvironment& environment) override;
    void CreateUpDownloadServices(CUpDownLoadEnvironment environment) override;
    void Callback_RunInitializers(CDeviceType* deviceType) override;

private:
    void RunInitializers();

    std::unique_ptr<IDeviceDescription> m_pDescription;
};
