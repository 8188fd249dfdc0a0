// The KR70's device description as the HART device model runs it: the
// standard HART parameters with the parameter dictionary, the command table,
// the transfer orders, the menu trees and the service settings, each through
// its generated initializer.
//
// Lives on: the thread that initializes the device model; it holds no state.
#pragma once

#include "DeviceModel/Model/IDeviceDescription.h"

class CKR70DeviceDescription : public IDeviceDescription
{
public:
    std::unique_ptr<IInitializer> CreateParameterInitializer(IVirtualMemory* memory, ICommonServices* commonServices,
                                                             IOperations* operations) override;
    std::unique_ptr<IInitializer> CreateCommandInitializer(CCommandAssembler* assembler,
                                                           CCommandSelector* selector) override;
    std::unique_ptr<IInitializer> CreateTransferOrderInitializer(IHartUploadService* upload,
                                                                 IDownloadService* download) override;
    std::unique_ptr<IInitializer> CreateMethodInitializer(CHARTMethodEnvironment* environment) override;
    std::unique_ptr<IInitializer> CreateMenuInitializer(IMenuBuilder* builder) override;
    std::unique_ptr<IInitializer> CreateServicesInitializer(IDeviceModel* deviceModel) override;
};
