// IDeviceModelBuilder: the device family's part of building a device model.
// CDeviceModelBase::Initialize builds the model in its fixed order and asks
// its builder, at the steps that depend on the device family, for the
// communication and identification services, the upload and download
// services, the method layer and the export service, and at last to run the
// device description's initializers. At each step the model hands the
// builder the parts built so far (CModelParts) and takes what it creates;
// the builder keeps nothing of the model's.
//
// The model owns its builder and asks it from its Initialize, and once more
// for the online memory's parameters, which the model has made on their first
// use (MakeParameters).
//
// Lives on: the frame's thread, inside the model's Initialize; MakeParameters
// on the thread of the online memory's first use, with the values lock held.
//
// Failure behaviour: a step may throw; the model reports and rethrows it as
// its Initialize says. A step that creates nothing answers null (the model
// goes on without that part).
#pragma once

#include <memory>

class CBaseLibraryInterfaces;
class CCommonServices;
class CHARTMethodEnvironment;
class CParameters;
class CVirtualMemory;
class IParameterMaker;
class IAuditService;
class ICommunication;
class IDeviceModel;
class IDownloadService;
class IExportService;
class IHartUploadService;
class IIdentificationService;
class IOperations;
class IUIService;
struct CDeviceModelEnvironment;
struct CUpDownLoadEnvironment;

// The parts of the model built so far (null: not yet, or none). Not owned.
struct CModelParts
{
    IDeviceModel* model = nullptr;
    CBaseLibraryInterfaces* interfaces = nullptr;
    CParameters* parameters = nullptr;
    CCommonServices* commonServices = nullptr;
    CVirtualMemory* onlineMemory = nullptr;
    CVirtualMemory* offlineMemory = nullptr;
    ICommunication* communication = nullptr;
    IIdentificationService* identification = nullptr;
    IAuditService* audit = nullptr;
    IHartUploadService* upload = nullptr;
    IDownloadService* download = nullptr;
    IOperations* operations = nullptr;
    IUIService* ui = nullptr;
    // What makes the online memory's parameters on their first use; null:
    // the description fills the online memory at once.
    IParameterMaker* onlineParameters = nullptr;
};

// The upload and the download service.
struct CTransferServices
{
    std::unique_ptr<IHartUploadService> upload;
    std::unique_ptr<IDownloadService> download;
};

// The method layer: the environment the device methods run in, and the
// runner (which sets its method store into the environment).
struct CMethodLayer
{
    std::unique_ptr<CHARTMethodEnvironment> environment;
    std::unique_ptr<IOperations> operations;
};

class IDeviceModelBuilder
{
public:
    virtual ~IDeviceModelBuilder() = default;

    virtual std::unique_ptr<ICommunication> CreateCommunicationService(const CModelParts& parts) = 0;
    virtual std::unique_ptr<IIdentificationService> CreateIdentificationService(const CModelParts& parts) = 0;
    virtual CTransferServices CreateTransferServices(const CUpDownLoadEnvironment& environment) = 0;
    // The method layer with the description's device methods in it.
    virtual CMethodLayer CreateMethodLayer(const CModelParts& parts) = 0;
    virtual std::unique_ptr<IExportService> CreateExportService(const CModelParts& parts,
                                                                const CDeviceModelEnvironment& environment) = 0;
    // The device description's initializers, once every service exists.
    virtual void RunInitializers(const CModelParts& parts) = 0;
    // The description's parameters made in `memory` (the online memory, after
    // the initializers ran: no names are entered).
    virtual void MakeParameters(const CModelParts& parts, CVirtualMemory& memory) = 0;
};
