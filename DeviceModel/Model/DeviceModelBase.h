// CDeviceModelBase: the DTM core's single entry into the device-model library.
// It owns the two parameter memories ("OfflineParameters" 1 and
// "OnlineParameters" 2, each over a value buffer of the model), the memory
// registry, the common services (logger and name lookup) and every service,
// and hands them out through IDeviceModel.
//
// Initialize creates, in this fixed order: the memories (online current,
// each notifying only its own control), the communication and identification
// services, the audit service (started at once), the upload and download
// services, the documentation and persistence services, the method layer, the
// UI service (uiMode 0 over a layout file, 1 from the menu trees, else none),
// the export service; then runs the device description's initializers, opens
// an edit session on the offline memory and creates the online-consistency
// service. The online memory's parameters are made on their first use (the
// model is their maker, VirtualMemory.h): until then the online memory holds
// its values alone, the offline memory's parameters enter the names, and the
// destructor ends the making first, so that nothing is made while or after
// the model ends. The device family's builder (IDeviceModelBuilder.h), handed in
// at construction, supplies the communication, identification, operations,
// export, upload and download services and runs the initializers; the model
// calls no hook of a subclass while it is built.
//
// Lives on: constructed, initialized and destroyed on the frame's thread;
// the getters are read without a lock by the frame's thread and the DTM
// worker once Initialize has returned. Each service guards its own state.
// The online parameters are made on the thread of their first use, under the
// values lock (the online memory's rule).
//
// Failure behaviour: Initialize throws CBaseException. Without the DTM core's
// interfaces (or its environment) it raises code 512 before anything is created;
// a failing creation step is logged, reported to the frame (its own text for
// the method layer and the export service, then "ERROR_CREATING_DEVICE_MODEL")
// and thrown with the step's position. Nothing is rolled back: the services
// created so far stay reachable and the destructor deletes exactly those.
// The common services are deleted last, after every object that logs
// through them.
#pragma once

#include "Common/SharedText.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "DeviceModel/Model/IDeviceModelBuilder.h"
#include "DeviceModel/Parameters/Parameters.h"
#include "DeviceModel/Parameters/VirtualMemory.h"
#include "Framework/BinaryBuffer.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

#include <memory>

class CBaseException;
class CBaseLibraryInterfaces;
class CCommonServices;
class CHARTMethodEnvironment;
class CVirtualMemory;
class IDocumentedParameters;
struct CDeviceModelEnvironment;

class CDeviceModelBase : public IDeviceModel, private IParameterMaker
{
public:
    // The builder is owned; it must not be null.
    explicit CDeviceModelBase(std::unique_ptr<IDeviceModelBuilder> builder);
    ~CDeviceModelBase() override;
    CDeviceModelBase(const CDeviceModelBase&) = delete;
    CDeviceModelBase& operator=(const CDeviceModelBase&) = delete;

    // ---- IDeviceModel ----
    IParameters* GetParameters() override;
    ICommunication* GetCommunication() override;
    IUIService* GetUIService() override;
    IHartUploadService* GetUploadService() override;
    IDownloadService* GetDownloadService() override;
    IDocumentationService* GetDocumentationService() override;
    IAuditService* GetAuditService() override;
    IIdentificationService* GetIdentificationService() override;
    IPersistenceService* GetPersistenceService() override;
    IExportService* GetExportService() override;
    IOperations* GetOperations() override;
    IOnlineConsistencyService* GetOnlineConsistencyService() override;
    ICommonServices* GetCommonServices() override;

    // Builds the model (see above) in the DTM object's environment (not
    // owned; its parts outlive the model). The subclass has set the core's
    // interfaces (SetBaseLibraryInterfaces) before.
    virtual void Initialize(const CDeviceModelEnvironment* environment, LONG uiMode, const _bstr_t& offlineUiProgId,
                            const _bstr_t& onlineUiProgId);

    // The file name, relative to the library's folder, of the layout that
    // uiMode 0 reads; empty unless set before Initialize.
    void SetLayoutFileName(const _bstr_t& name) { m_layoutFileName = name; }

protected:
    // Takes ownership of the DTM core's interfaces.
    void SetBaseLibraryInterfaces(std::unique_ptr<CBaseLibraryInterfaces> interfaces);
    // A trace line (device-model level 2) and an error line (level 0).
    void Trace(const _bstr_t& message);
    void LogError(const _bstr_t& message, const _bstr_t& details);
    // The folder of the library that holds the device model, with a trailing backslash.
    static _bstr_t LibraryFolder();

    // Members in the order of the model; every service pointer starts null.
    std::unique_ptr<CVirtualMemory> m_pOfflineMemory;
    std::unique_ptr<CVirtualMemory> m_pOnlineMemory;
    CBinaryBuffer m_offlineBuffer;
    CBinaryBuffer m_onlineBuffer;
    std::unique_ptr<ICommunication> m_pCommunication;
    std::unique_ptr<IUIService> m_pUIService;
    std::unique_ptr<IHartUploadService> m_pUploadService;
    std::unique_ptr<IDownloadService> m_pDownloadService;
    std::unique_ptr<IOnlineConsistencyService> m_pOnlineConsistencyService;
    std::unique_ptr<CCommonServices> m_pCommonServices;
    // The print of the DTM's functions (a DTM part the model creates and hands
    // out) over the model's documented values, which outlive it.
    std::unique_ptr<IDocumentedParameters> m_pDocumentedParameters;
    std::unique_ptr<IDocumentationService> m_pDocumentationService;
    std::unique_ptr<IAuditService> m_pAuditService;
    std::unique_ptr<IIdentificationService> m_pIdentificationService;
    CParameters m_parameters;
    std::unique_ptr<IPersistenceService> m_pPersistenceService;
    std::unique_ptr<IExportService> m_pExportService;
    std::unique_ptr<CBaseLibraryInterfaces> m_pBaseLibraryInterfaces;
    std::unique_ptr<IOperations> m_pOperations;
    // Created with the operations runner; the device methods run in it.
    std::unique_ptr<CHARTMethodEnvironment> m_pMethodEnvironment;
    _bstr_t m_layoutFileName{EmptyText()};
    _bstr_t m_offlineUiProgId{EmptyText()};
    _bstr_t m_onlineUiProgId{EmptyText()};

private:
    // The parts built so far, for the builder.
    CModelParts Parts();
    // IParameterMaker: the online memory's parameters, by the builder.
    void MakeParameters(CVirtualMemory& memory) override;
    void CreateCore(CBaseLibraryInterfaces* interfaces);
    void CreateCommunicationService();
    void CreateIdentificationService();
    void CreateFDTServices(CBaseLibraryInterfaces* interfaces, const CDeviceModelEnvironment& environment);
    void CreateOperations();
    void CreateUIService(LONG uiMode);
    void CreateExportService(const CDeviceModelEnvironment& environment);
    void CreateOnlineConsistencyService();
    void RunInitializers();
    void OpenDataSetForEditing();
    // Error log, the key's text to the frame, then the rethrow with the position.
    void ReportFailure(CBaseException& failure, const _bstr_t& message, const char16_t* key,
                                    const _bstr_t& position);

    // The device family's part of the building (asked from Initialize only).
    const std::unique_ptr<IDeviceModelBuilder> m_pBuilder;
};
