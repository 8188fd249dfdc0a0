/*
 * Fixes the HART choices of a device model whose building is done by CDeviceModelBase. The
 * constructors settle which builder the base is given, and Initialize installs the HART interfaces
 * and then starts the base's own run.
 */
#include "DeviceModel/Model/HARTDeviceModel.h"

#include "DeviceModel/Hart/BaseLibraryInterfaces.h"
#include "DeviceModel/Model/HARTModelBuilder.h"
#include "DeviceModel/Model/IDeviceDescription.h"
#include "Dtm/DeviceModel/DeviceModelEnvironment.h"

CHARTDeviceModel::CHARTDeviceModel(std::unique_ptr<IDeviceDescription> description)
    : CDeviceModelBase(std::make_unique<CHARTModelBuilder>(std::move(description)))
{
}

CHARTDeviceModel::CHARTDeviceModel(std::unique_ptr<IDeviceModelBuilder> builder) : CDeviceModelBase(std::move(builder))
{
}

CHARTDeviceModel::~CHARTDeviceModel() = default;

void CHARTDeviceModel::Initialize(const CDeviceModelEnvironment& environment, IHartAccess& hartAccess, LONG uiMode,
                                  const _bstr_t& offlineUiProgId, const _bstr_t& onlineUiProgId)
{
    // Comes first because the builder, called during the base's Initialize, takes the interfaces
    // and their HART access from the model's parts.
    SetBaseLibraryInterfaces(std::make_unique<CHartBaseLibraryInterfaces>(
        environment.notification, environment.controls, LibraryFolder(), environment.containerServices,
        environment.status, environment.persistence, &hartAccess));
    CDeviceModelBase::Initialize(&environment, uiMode, offlineUiProgId, onlineUiProgId);
}
