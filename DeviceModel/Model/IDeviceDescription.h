// The device description that the HART device model runs at initialization:
// one factory of initializers (IInitializer.h) per piece of the description.
// The device model decides the order and the targets; the description only
// knows what to put into them. The deliverable hands its description to the
// device model when it creates one (the device description lies above the
// device-model library).
//
// Lives on: the frame's thread, during the device model's initialization;
// each initializer is created, run once and deleted there.
//
// Failure behaviour: the initializers catch and log their own failures (they
// never throw); a factory may answer null, and the device model then skips
// that piece.
#pragma once

#include <memory>

class CCommandAssembler;
class CHARTMethodEnvironment;
class CCommandSelector;
class ICommonServices;
class IDeviceModel;
class IDownloadService;
class IHartUploadService;
class IInitializer;
class IMenuBuilder;
class IOperations;
class IVirtualMemory;

class IDeviceDescription
{
public:
    virtual ~IDeviceDescription() = default;

    // The standard HART parameters and the parameter dictionary of one
    // memory; the common services are given to the online memory's only.
    // The operations runner may be null.
    virtual std::unique_ptr<IInitializer> CreateParameterInitializer(IVirtualMemory* memory,
                                                                     ICommonServices* commonServices,
                                                                     IOperations* operations) = 0;
    // The HART command table with its response codes.
    virtual std::unique_ptr<IInitializer> CreateCommandInitializer(CCommandAssembler* assembler,
                                                                   CCommandSelector* selector) = 0;
    // The upload and download transfer orders.
    virtual std::unique_ptr<IInitializer> CreateTransferOrderInitializer(IHartUploadService* upload,
                                                                         IDownloadService* download) = 0;
    // The device methods, entered into the method store of the environment
    // (which the operations runner has set); the device model runs it while
    // it creates its method layer, before the parameters exist.
    virtual std::unique_ptr<IInitializer> CreateMethodInitializer(CHARTMethodEnvironment* environment) = 0;
    // The online and offline menu trees.
    virtual std::unique_ptr<IInitializer> CreateMenuInitializer(IMenuBuilder* builder) = 0;
    // The settings of the model's services (the expected identity, the
    // process-channel parameters), read through the model's getters.
    virtual std::unique_ptr<IInitializer> CreateServicesInitializer(IDeviceModel* deviceModel) = 0;
};
