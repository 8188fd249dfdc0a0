// CHARTDeviceModel: the device model of the HART transmitter. It binds the
// model to the DTM core and its HART access (the core's interfaces in their
// HART form) and is built by the HART family's builder (HARTModelBuilder.h:
// the HART services and the device description's initializers).
//
// The device description comes from the deliverable (IDeviceDescription.h);
// without one the model is built with empty memories and no commands.
//
// Lives on: the frame's thread, as CDeviceModelBase.
//
// Failure behaviour: as CDeviceModelBase::Initialize.
#pragma once

#include "DeviceModel/Model/DeviceModelBase.h"
#include "Dtm/DeviceModel/IHARTDeviceModel.h"

#include <memory>

class IDeviceDescription;
class IDeviceModelBuilder;

class CHARTDeviceModel : public CDeviceModelBase, public IHARTDeviceModel
{
public:
    // The description is owned; null builds a model without parameters.
    explicit CHARTDeviceModel(std::unique_ptr<IDeviceDescription> description = nullptr);
    // Built by another builder (owned, not null) of the HART family's kind.
    explicit CHARTDeviceModel(std::unique_ptr<IDeviceModelBuilder> builder);
    ~CHARTDeviceModel() override;

    using CDeviceModelBase::Initialize;
    // IHARTDeviceModel: builds the HART form of the core's interfaces (the
    // environment's parts, the library's folder, hartAccess), then
    // initializes the model. Nothing referred to is owned.
    void Initialize(const CDeviceModelEnvironment& environment, IHartAccess& hartAccess, LONG uiMode,
                    const _bstr_t& offlineUiProgId, const _bstr_t& onlineUiProgId) override;
};
