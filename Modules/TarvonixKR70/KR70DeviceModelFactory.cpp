/*
 * Chooses the concrete class behind each interface that a DTM object asks for; every call builds a
 * new object, owned by the caller alone.
 */
#include "KR70DeviceModelFactory.h"

#include "DeviceModel/Services/BrandingManagerAdapter.h"
#include "DeviceModel/Model/HARTDeviceModel.h"
#include "DeviceModel/UI/LayoutDescriptionWriter.h"
#include "Dtm/HART/CommunicationProvider.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/ILayoutDescriptionWriter.h"
#include "Dtm/HART/HartAccessSynchron.h"
#include "DtmSpecific/KR70DeviceDescription.h"

std::unique_ptr<IDeviceModel> CKR70DeviceModelFactory::CreateDeviceModel()
{
    // The device description is created first and its ownership moves into the model, so no other
    // owner remains here.
    return std::make_unique<CHARTDeviceModel>(std::make_unique<CKR70DeviceDescription>());
}

std::unique_ptr<ICommunicationProvider> CKR70DeviceModelFactory::CreateCommunicationProvider()
{
    return std::make_unique<CCommunicationProvider>();
}

std::unique_ptr<IHartAccess> CKR70DeviceModelFactory::CreateHartAccess(CDTMBase&)
{
    // The core argument is deliberately unnamed: the access object is built without any link to
    // it.
    return std::make_unique<CHartAccessSynchron>();
}

std::unique_ptr<IBrandingManager> CKR70DeviceModelFactory::CreateBrandingManager()
{
    return std::make_unique<CBrandingManagerAdapter>();
}

std::unique_ptr<ILayoutDescriptionWriter> CKR70DeviceModelFactory::CreateLayoutDescriptionWriter(
    IXMLDOMDocument2Ptr document)
{
    // The parameter is this call's own smart pointer, so moving from it leaves the caller's copy
    // intact.
    return std::make_unique<LayoutDescriptionWriter>(std::move(document));
}
