// The DTM library's device-model factory: the collaborators that every KR70
// DTM object obtains when it is constructed. Installed by the module object
// when the library is loaded, before any DTM object can exist, and removed
// when the library is unloaded.
//
// It provides the HART device model with the KR70's device description, the
// branding data (".\XML\DTMInfo.xml" beside the library), the communication
// provider, the HART access and the layout writer of the method and
// edit-action pages.
//
// Lives on: any thread; it holds no state.
#pragma once

#include "Dtm/CoreImpl/DeviceModelFactory.h"

#include "Platform/AtlModule.h"

class KR70_MODULE_LOCAL CKR70DeviceModelFactory : public IDeviceModelFactory
{
public:
    std::unique_ptr<IDeviceModel> CreateDeviceModel() override;
    std::unique_ptr<ICommunicationProvider> CreateCommunicationProvider() override;
    std::unique_ptr<IHartAccess> CreateHartAccess(CDTMBase& core) override;
    std::unique_ptr<IBrandingManager> CreateBrandingManager() override;
    std::unique_ptr<ILayoutDescriptionWriter> CreateLayoutDescriptionWriter(IXMLDOMDocument2Ptr document) override;
};
