#include "KR70DeviceModelFactory.h"

#include "DeviceModel/BrandingManagerAdapter.h"
#include "Dtm/CommunicationProvider.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/ILayoutDescriptionWriter.h"
#include "Dtm/HART/HartAccessSynchron.h"

std::unique_ptr<IDeviceModel> CKR70DeviceModelFactory::CreateDeviceModel()
{
    return nullptr;
}

std::unique_ptr<ICommunicationProvider> CKR70DeviceModelFactory::CreateCommunicationProvider()
{
    return std::make_unique<CCommunicationProvider>();
}

std::unique_ptr<IHartAccess> CKR70DeviceModelFactory::CreateHartAccess(CDTMBase&)
{
    return std::make_unique<CHartAccessSynchron>();
}

std::unique_ptr<IBrandingManager> CKR70DeviceModelFactory::CreateBrandingManager()
{
    return std::make_unique<CBrandingManagerAdapter>();
}

std::unique_ptr<ILayoutDescriptionWriter> CKR70DeviceModelFactory::CreateLayoutDescriptionWriter(IXMLDOMDocument2Ptr)
{
    return nullptr;
}
