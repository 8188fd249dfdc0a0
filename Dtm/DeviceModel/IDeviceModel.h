// The device model of the DTM: its parameter memories and services. The DTM
// object owns one (created through Dtm/CoreImpl/DeviceModelFactory.h) and reaches
// subsystems 6 to 9 only through these getters.
//
// Each getter answers the service that the device model's initialization
// created (owned by the device model), or null before initialization or when
// the device model has no such service.
//
// Lives on: created, initialized and destroyed on the frame's thread; the
// getters are called from the frame's thread and the DTM worker.
#pragma once

class IAuditService;
class ICommonServices;
class ICommunication;
class IDocumentationService;
class IDownloadService;
class IExportService;
class IHartUploadService;
class IIdentificationService;
class IOnlineConsistencyService;
class IOperations;
class IParameters;
class IPersistenceService;
class IUIService;

class IDeviceModel
{
public:
    virtual ~IDeviceModel() = default;

    virtual IParameters* GetParameters() = 0;
    virtual ICommunication* GetCommunication() = 0;
    virtual IUIService* GetUIService() = 0;
    virtual IHartUploadService* GetUploadService() = 0;
    virtual IDownloadService* GetDownloadService() = 0;
    virtual IDocumentationService* GetDocumentationService() = 0;
    virtual IAuditService* GetAuditService() = 0;
    virtual IIdentificationService* GetIdentificationService() = 0;
    virtual IPersistenceService* GetPersistenceService() = 0;
    virtual IExportService* GetExportService() = 0;
    virtual IOperations* GetOperations() = 0;
    virtual IOnlineConsistencyService* GetOnlineConsistencyService() = 0;
    // The model's logger and name lookup; never null once the model exists.
    virtual ICommonServices* GetCommonServices() = 0;
};
