/*
 * Hands the device model a newly built initializer for each part of the description. Every factory
 * method only passes its pointers on to a constructor, without testing or using them itself, and
 * the caller owns the object it gets back. Nothing is kept between calls, so these methods depend
 * neither on one another nor on an order among themselves.
 */
#include "DtmSpecific/KR70DeviceDescription.h"

#include "DtmSpecific/CommandInitializer.h"
#include "DtmSpecific/CommunicationServiceInitializer.h"
#include "DtmSpecific/DeviceModelServicesInitializer.h"
#include "DtmSpecific/MenuInitializer.h"
#include "DtmSpecific/MethodInitializer.h"
#include "DtmSpecific/ParameterInitializer.h"

std::unique_ptr<IInitializer> CKR70DeviceDescription::CreateParameterInitializer(IVirtualMemory* memory,
                                                                                 ICommonServices* commonServices,
                                                                                 IOperations* operations)
{
    return std::make_unique<TransmitterParameterInitializer>(memory, commonServices, operations);
}

std::unique_ptr<IInitializer> CKR70DeviceDescription::CreateCommandInitializer(CCommandAssembler* assembler,
                                                                               CCommandSelector* selector)
{
    return std::make_unique<CCommandInitializer>(assembler, selector);
}

std::unique_ptr<IInitializer> CKR70DeviceDescription::CreateTransferOrderInitializer(IHartUploadService* upload,
                                                                                     IDownloadService* download)
{
    // Transfer orders are set up through the communication service initializer, which takes the
    // upload service first and the download service second.
    return std::make_unique<CCommunicationServiceInitializer>(upload, download);
}

std::unique_ptr<IInitializer> CKR70DeviceDescription::CreateMethodInitializer(CHARTMethodEnvironment* environment)
{
    return std::make_unique<CMethodInitializer>(environment);
}

std::unique_ptr<IInitializer> CKR70DeviceDescription::CreateMenuInitializer(IMenuBuilder* builder)
{
    return std::make_unique<CMenuInitializer>(builder);
}

std::unique_ptr<IInitializer> CKR70DeviceDescription::CreateServicesInitializer(IDeviceModel* deviceModel)
{
    return std::make_unique<CDeviceModelServicesInitializer>(deviceModel);
}
