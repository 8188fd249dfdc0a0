/*
 * The device model is assembled here step by step, with each step handing raw pointers to the
 * parts built before it on to the next. Parts() collects those pointers for the builder, so a part
 * that has not been created yet shows up there as null and the order of steps in Initialize
 * matters. The steps with a catch of their own capture an exception, leave the try block and throw
 * again, and Initialize logs and reports what reaches it. The destructor takes the parts down in
 * an explicit order, because they point at one another without owning.
 */
#include "DeviceModel/Model/DeviceModelBase.h"

#include "Contracts/UiKinds.h"
#include "DeviceModel/Services/AuditService.h"
#include "DeviceModel/Hart/BaseLibraryInterfaces.h"
#include "DeviceModel/Parameters/CommonServices.h"
#include "DeviceModel/Services/DocumentedParameters.h"
#include "DeviceModel/Hart/DownloadService.h"
#include "DeviceModel/Methods/HARTMethodEnvironment.h"
#include "DeviceModel/Parameters/IInitializer.h"
#include "DeviceModel/UI/IMethodLookup.h"
#include "DeviceModel/UI/MenuBuilder.h"
#include "DeviceModel/Services/OnlineConsistencyService.h"
#include "DeviceModel/Services/PersistenceService.h"
#include "DeviceModel/UI/UIService.h"
#include "DeviceModel/Hart/UpDownLoadEnvironment.h"
#include "DeviceModel/Hart/UploadService.h"
#include "DeviceModel/Parameters/VirtualMemory.h"
#include "Dtm/DeviceModel/DeviceModelEnvironment.h"
#include "Dtm/DeviceModel/ICommunication.h"
#include "Dtm/DeviceModel/IDocumentationService.h"
#include "Dtm/DeviceModel/IExportService.h"
#include "Dtm/DeviceModel/IIdentificationService.h"
#include "Dtm/DeviceModel/IOperations.h"
#include "Dtm/DeviceModel/IParameterBufferAdministration.h"
#include "Dtm/Print/DocumentationService.h"
#include "Dtm/DeviceModel/IUIService.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"
#include "Framework/DeviceModelLogger.h"
#include "Framework/IDTMNotification.h"
#include "Framework/LanguageSupport.h"
#include "Framework/Paths.h"
#include "Contracts/FrameworkInterfaces.h"

namespace
{
// An address inside this library: its folder is the DTM library's folder.
char g_moduleAnchor;
} // namespace

_bstr_t CDeviceModelBase::LibraryFolder()
{
    // The folder is found from the anchor's address instead of a real module handle, so the result
    // follows the library that contains this code and not the program that loaded it.
    return GetModuleFolder(static_cast<HMODULE>(&g_moduleAnchor));
}

// The common services exist from construction on, so Trace and LogError can be called before
// Initialize. The service pointers stay null until their creation step.
CDeviceModelBase::CDeviceModelBase(std::unique_ptr<IDeviceModelBuilder> builder)
    : m_pCommonServices(std::make_unique<CCommonServices>()), m_pBuilder(std::move(builder))
{
}

CDeviceModelBase::~CDeviceModelBase()
{
    // Nothing is made from now on: the builder and the services go.
    if (m_pOnlineMemory)
        m_pOnlineMemory->EndDeferral();
    // Logged first, while the common services still exist; they are the last to go.
    Trace(_bstr_t(u"Shutting down Device Model ..."));
    m_pUIService.reset();
    m_pUploadService.reset();
    m_pDownloadService.reset();
    m_pIdentificationService.reset();
    // Goes before the documented parameters, whose raw pointer it was given on creation.
    m_pDocumentationService.reset();
    m_pDocumentedParameters.reset();
    m_pPersistenceService.reset();
    m_pExportService.reset();
    m_pAuditService.reset();
    m_pOnlineConsistencyService.reset();
    m_pOfflineMemory.reset();
    m_pOnlineMemory.reset();
    // Was given the runner's raw pointer in CreateOperations, so it goes before the runner.
    m_pCommunication.reset();
    // A method still running is cancelled and awaited by the runner, which
    // goes before the environment its methods use.
    m_pOperations.reset();
    m_pBaseLibraryInterfaces.reset();
    m_pMethodEnvironment.reset();
    // Every object above may log or look names up through the common services.
    m_pCommonServices.reset();
}

// ---- IDeviceModel ----

IParameters* CDeviceModelBase::GetParameters()
{
    // Not null at any time, as the registry is a member; it has no memories until CreateCore
    // registers them.
    return &m_parameters;
}

ICommunication* CDeviceModelBase::GetCommunication()
{
    // Like the other service getters, this lends a pointer that the model keeps owning. It is null
    // before the creation step and stays null if the builder supplies no service, so callers have
    // to test it.
    return m_pCommunication.get();
}

IUIService* CDeviceModelBase::GetUIService()
{
    return m_pUIService.get();
}

IHartUploadService* CDeviceModelBase::GetUploadService()
{
    return m_pUploadService.get();
}

IDownloadService* CDeviceModelBase::GetDownloadService()
{
    return m_pDownloadService.get();
}

IDocumentationService* CDeviceModelBase::GetDocumentationService()
{
    return m_pDocumentationService.get();
}

IAuditService* CDeviceModelBase::GetAuditService()
{
    return m_pAuditService.get();
}

IIdentificationService* CDeviceModelBase::GetIdentificationService()
{
    return m_pIdentificationService.get();
}

IPersistenceService* CDeviceModelBase::GetPersistenceService()
{
    return m_pPersistenceService.get();
}

IExportService* CDeviceModelBase::GetExportService()
{
    return m_pExportService.get();
}

IOperations* CDeviceModelBase::GetOperations()
{
    return m_pOperations.get();
}

IOnlineConsistencyService* CDeviceModelBase::GetOnlineConsistencyService()
{
    // Null until the last step of Initialize has run, also while the initializers run.
    return m_pOnlineConsistencyService.get();
}

ICommonServices* CDeviceModelBase::GetCommonServices()
{
    return m_pCommonServices.get();
}

// ---- Helpers ----

CModelParts CDeviceModelBase::Parts()
{
    // A snapshot of the moment: a copy taken during CreateCommunicationService has null for
    // identification, audit, operations and UI, while one taken in RunInitializers holds whatever
    // all earlier steps made. Take a new one for each builder call instead of keeping it.
    CModelParts parts;
    parts.model = this;
    parts.interfaces = m_pBaseLibraryInterfaces.get();
    parts.parameters = &m_parameters;
    parts.commonServices = m_pCommonServices.get();
    parts.onlineMemory = m_pOnlineMemory.get();
    parts.offlineMemory = m_pOfflineMemory.get();
    parts.communication = m_pCommunication.get();
    parts.identification = m_pIdentificationService.get();
    parts.audit = m_pAuditService.get();
    parts.upload = m_pUploadService.get();
    parts.download = m_pDownloadService.get();
    parts.operations = m_pOperations.get();
    parts.ui = m_pUIService.get();
    // Offers the model as the maker of the online parameters. IParameterMaker is a private base,
    // so the conversion is possible only inside the class.
    parts.onlineParameters = this;
    return parts;
}

void CDeviceModelBase::MakeParameters(CVirtualMemory& memory)
{
    // Takes the parts anew, so parameters made on a late first use get the services as they are
    // then, not as they were while the model was being built.
    m_pBuilder->MakeParameters(Parts(), memory);
}

void CDeviceModelBase::SetBaseLibraryInterfaces(std::unique_ptr<CBaseLibraryInterfaces> interfaces)
{
    // A second call deletes the earlier object. The creation steps copy pointers out of it, so it
    // has to be set once, before Initialize.
    m_pBaseLibraryInterfaces = std::move(interfaces);
}

void CDeviceModelBase::Trace(const _bstr_t& message)
{
    // Without common services or a logger the line is dropped, so tracing cannot fail a step for
    // lack of a logger.
    if (m_pCommonServices && m_pCommonServices->GetLogger() != nullptr)
        m_pCommonServices->GetLogger()->Log(message, _bstr_t(u""));
}

void CDeviceModelBase::LogError(const _bstr_t& message, const _bstr_t& details)
{
    if (m_pCommonServices && m_pCommonServices->GetLogger() != nullptr)
        m_pCommonServices->GetLogger()->Log(0, message, details);
}

// Logs, then tells the frame, then throws: the rethrow must stay last, since nothing after it
// would run. The key is turned into text by GetText for the frame, while the log gets the fixed
// message and the failure's own text.
void CDeviceModelBase::ReportFailure(CBaseException& failure, const _bstr_t& message, const char16_t* key,
                                     const _bstr_t& position)
{
    LogError(message, failure.GetMessage());
    // The frame is told only when the core's interface is there; the log line and the rethrow do
    // not depend on it.
    if (m_pBaseLibraryInterfaces && m_pBaseLibraryInterfaces->m_pCore != nullptr)
        m_pBaseLibraryInterfaces->m_pCore->SignalError(GetText(_bstr_t(key)));
    failure.Rethrow(position);
}

// ---- Initialization ----

void CDeviceModelBase::Initialize(const CDeviceModelEnvironment* environment, LONG uiMode,
                                  const _bstr_t& offlineUiProgId, const _bstr_t& onlineUiProgId)
{
    // Kept before any check because CreateCore reads both ids to register the memories' observers.
    m_offlineUiProgId = offlineUiProgId;
    m_onlineUiProgId = onlineUiProgId;
    // Both checks stand outside the try block, so these failures are traced and thrown but do not
    // go through ReportFailure. CreateCore reads the interfaces without testing them and relies on
    // this check.
    if (!m_pBaseLibraryInterfaces)
    {
        Trace(_bstr_t(u"Device Model can not be initialized because m_pBaseLibraryInterfaces is NULL!"));
        throw CBaseException(KR70_POSITION(u"CDeviceModelBase::Initialize"), ErrorNotSpecified,
                             _bstr_t(u"m_pBaseLibraryInterfaces is NULL"));
    }
    if (environment == nullptr)
    {
        Trace(_bstr_t(u"Device Model can not be initialized because its environment is NULL!"));
        throw CBaseException(KR70_POSITION(u"CDeviceModelBase::Initialize"), ErrorNotSpecified,
                             _bstr_t(u"the environment is NULL"));
    }

    CBaseException failure;
    try
    {
        Trace(_bstr_t(u"Initializing Device Model!"));
        // Each step needs the earlier ones: the transfer services take communication and
        // identification, the UI service takes the audit service and the runner, and the
        // initializers get all of them through Parts(). Moving a step up would hand on null
        // pointers without an error here.
        CreateCore(m_pBaseLibraryInterfaces.get());
        CreateCommunicationService();
        CreateIdentificationService();
        CreateFDTServices(m_pBaseLibraryInterfaces.get(), *environment);
        CreateOperations();
        CreateUIService(uiMode);
        CreateExportService(*environment);
        RunInitializers();
        // The description's parameters and names are complete: the names are
        // shared with the other objects.
        m_pCommonServices->ShareNames();
        // Runs after the initializers, so that what they entered into the memories is covered.
        for (CVirtualMemory* memory : {m_pOnlineMemory.get(), m_pOfflineMemory.get()})
            if (memory != nullptr)
                memory->Compact();
        // The edit session opens only after the initializers are done, so their work is not part
        // of it.
        OpenDataSetForEditing();
        CreateOnlineConsistencyService();
        Trace(_bstr_t(u"Device Model is up and running!"));
    }
    // Steps with their own catch have already added their position; a failure from RunInitializers
    // or OpenDataSetForEditing is caught here for the first time.
    KR70_CATCH_CAPTURE(failure, u"CDeviceModelBase::Initialize")
    if (failure.IsSet())
        ReportFailure(failure, _bstr_t(u"Could not create Device Model"), u"ERROR_CREATING_DEVICE_MODEL",
                      KR70_POSITION(u"CDeviceModelBase::Initialize"));
}

void CDeviceModelBase::CreateCore(CBaseLibraryInterfaces* interfaces)
{
    CBaseException failure;
    try
    {
        // Each memory notifies its changes only to the control of its own kind.
        // The memories' names: one text of each for the process.
        static const _bstr_t onlineName(u"OnlineParameters");
        static const _bstr_t offlineName(u"OfflineParameters");
        // The memory keeps using m_onlineBuffer, a member of the model, for its values; the
        // destructor resets the memory in its body, before the members themselves are destroyed.
        m_pOnlineMemory =
            std::make_unique<CVirtualMemory>(&m_onlineBuffer, m_pCommonServices.get(), onlineName, true);
        m_pOnlineMemory->SetNotificationSink(interfaces->m_pUIManager);
        m_pOnlineMemory->AddObserver(m_onlineUiProgId);
        Trace(_bstr_t(u"Diagnosis Parameters are up and running!"));

        m_pOfflineMemory =
            std::make_unique<CVirtualMemory>(&m_offlineBuffer, m_pCommonServices.get(), offlineName, false);
        m_pOfflineMemory->AddObserver(m_offlineUiProgId);
        m_pOfflineMemory->SetNotificationSink(interfaces->m_pUIManager);
        Trace(_bstr_t(u"Configuration Parameters are up and running!"));

        // The registry gets plain pointers and the model stays the owner. Both memories have to be
        // registered before one can be selected by its id.
        m_parameters.RegisterMemory(m_pOnlineMemory.get(), kMemoryOnline);
        m_parameters.RegisterMemory(m_pOfflineMemory.get(), kMemoryOffline);
        // Leaves the online memory as the current one; code that needs the offline memory has to
        // ask for it by id, as OpenDataSetForEditing does.
        m_parameters.SelectMemoryById(kMemoryOnline);
    }
    KR70_CATCH_CAPTURE(failure, u"CDeviceModelBase::CreateCore")
    if (failure.IsSet())
        failure.Rethrow(KR70_POSITION(u"CDeviceModelBase::CreateCore"));
}

void CDeviceModelBase::CreateCommunicationService()
{
    CBaseException failure;
    try
    {
        // The builder may return null for a family without this service. That is no failure: only
        // the trace line is left out, and later steps receive the null pointer.
        m_pCommunication = m_pBuilder->CreateCommunicationService(Parts());
        if (m_pCommunication)
            Trace(_bstr_t(u"Communication is up and running!"));
    }
    KR70_CATCH_CAPTURE(failure, u"CDeviceModelBase::CreateCommunicationService")
    if (failure.IsSet())
        failure.Rethrow(KR70_POSITION(u"CDeviceModelBase::CreateCommunicationService"));
}

void CDeviceModelBase::CreateIdentificationService()
{
    CBaseException failure;
    try
    {
        // Communication is already in the parts here, so the identification service can be built
        // on it.
        m_pIdentificationService = m_pBuilder->CreateIdentificationService(Parts());
        if (m_pIdentificationService)
            Trace(_bstr_t(u"Identification Service is up and running!"));
    }
    KR70_CATCH_CAPTURE(failure, u"CDeviceModelBase::CreateIdentificationService")
    if (failure.IsSet())
        failure.Rethrow(KR70_POSITION(u"CDeviceModelBase::CreateIdentificationService"));
}

void CDeviceModelBase::CreateFDTServices(CBaseLibraryInterfaces* interfaces, const CDeviceModelEnvironment& environment)
{
    CBaseException failure;
    try
    {
        IDTMNotification* core = interfaces->m_pCore;
        // Held as the concrete type until it has been started, and moved into the member
        // afterwards. If the start throws, m_pAuditService stays null.
        auto audit = std::make_unique<CAuditService>(m_pCommonServices.get(), core);
        audit->SetServiceStarted();
        m_pAuditService = std::move(audit);

        // Lends the transfer services what they work with; the model or the DTM core goes on
        // owning each part. The audit pointer is the reason why the audit service is made first.
        CUpDownLoadEnvironment transfers;
        transfers.communication = m_pCommunication.get();
        transfers.parameters = &m_parameters;
        transfers.commonServices = m_pCommonServices.get();
        transfers.notification = core;
        transfers.identification = m_pIdentificationService.get();
        transfers.status = interfaces->m_pStatus;
        transfers.persistence = interfaces->m_pPersistence;
        transfers.audit = m_pAuditService.get();
        transfers.containerServices = interfaces->m_pContainerServices;
        // Both services come from one call, so if it throws, neither member is set.
        CTransferServices services = m_pBuilder->CreateTransferServices(transfers);
        m_pUploadService = std::move(services.upload);
        m_pDownloadService = std::move(services.download);

        // Made before the documentation service, which takes its raw pointer in the next step.
        m_pDocumentedParameters =
            std::make_unique<CDocumentedParameters>(m_pCommonServices.get(), m_pCommunication.get());
        // The notification, status and documents come from the DTM object's environment, which
        // must outlive the model; the values come from the registry and the documented parameters.
        m_pDocumentationService = std::make_unique<CDocumentationService>(
            environment.notification, environment.status, environment.documents, m_pCommonServices->GetLogger(),
            &m_parameters, m_pDocumentedParameters.get());

        m_pPersistenceService = std::make_unique<CPersistenceService>(m_pCommonServices.get(), &m_parameters, core);
        Trace(_bstr_t(u"FDT Services are up and running!"));
    }
    KR70_CATCH_CAPTURE(failure, u"CDeviceModelBase::CreateFDTServices")
    if (failure.IsSet())
        failure.Rethrow(KR70_POSITION(u"CDeviceModelBase::CreateFDTServices"));
}

void CDeviceModelBase::CreateOperations()
{
    CBaseException failure;
    try
    {
        // The builder returns the environment and the runner together because the runner points at
        // the environment. The model owns them separately and the destructor lets the runner go
        // first.
        CMethodLayer layer = m_pBuilder->CreateMethodLayer(Parts());
        m_pMethodEnvironment = std::move(layer.environment);
        m_pOperations = std::move(layer.operations);
        // Parameter pre- and post-actions run through the runner.
        if (m_pCommunication && m_pOperations)
            m_pCommunication->SetOperations(m_pOperations.get());
        if (m_pOperations)
            Trace(_bstr_t(u"Method Layer is up and ready!"));
    }
    // A failure here is reported twice: with its own text now, and again with the general text
    // once Initialize catches the rethrown exception.
    KR70_CATCH_CAPTURE(failure, u"CDeviceModelBase::CreateOperations")
    if (failure.IsSet())
        ReportFailure(failure, _bstr_t(u"Could not create operations"), u"ERROR_CREATING_OPERATIONS",
                      KR70_POSITION(u"CDeviceModelBase::CreateOperations"));
}

void CDeviceModelBase::CreateUIService(LONG uiMode)
{
    CBaseException failure;
    try
    {
        // The cast goes across from IOperations to IMethodLookup, two bases that the runner class
        // joins. It gives null when there is no runner or when the runner does not offer look-ups,
        // and the UI service is then built with that null.
        IDTMNotification* core = m_pBaseLibraryInterfaces->m_pCore;
        // The operations runner answers the UI service's method look-ups.
        IMethodLookup* methods = dynamic_cast<IMethodLookup*>(m_pOperations.get());
        if (uiMode == 0)
            m_pUIService = std::make_unique<CUIService>(&m_parameters, m_pCommonServices.get(), core,
                                                        m_pAuditService.get(), methods,
                                                        LibraryFolder() + m_layoutFileName);
        else if (uiMode == 1)
            m_pUIService = std::make_unique<CMenuBuilder>(&m_parameters, m_pCommonServices.get(), core,
                                                          m_pAuditService.get(), methods);
        Trace(_bstr_t(u"UI Service is up and running!"));
        // The documentation service and the method environment are created before the UI service,
        // so they get its pointer afterwards through a setter and not on construction.
        if (m_pDocumentationService)
            m_pDocumentationService->SetUIService(m_pUIService.get());
        if (m_pMethodEnvironment)
            m_pMethodEnvironment->SetUIService(m_pUIService.get());
    }
    KR70_CATCH_CAPTURE(failure, u"CDeviceModelBase::CreateUIService")
    if (failure.IsSet())
        failure.Rethrow(KR70_POSITION(u"CDeviceModelBase::CreateUIService"));
}

void CDeviceModelBase::CreateExportService(const CDeviceModelEnvironment& environment)
{
    CBaseException failure;
    try
    {
        // Runs after the method layer and the UI service, so the parts handed over already hold
        // both.
        m_pExportService = m_pBuilder->CreateExportService(Parts(), environment);
    }
    KR70_CATCH_CAPTURE(failure, u"CDeviceModelBase::CreateExportService")
    if (failure.IsSet())
        ReportFailure(failure, _bstr_t(u"Could not create Export Service"), u"ERROR_CREATING_EXPORT_SERVICE",
                      KR70_POSITION(u"CDeviceModelBase::CreateExportService"));
}

void CDeviceModelBase::RunInitializers()
{
    // Has no catch of its own: an exception goes straight to Initialize and is thrown on with that
    // position.
    m_pBuilder->RunInitializers(Parts());
}

void CDeviceModelBase::OpenDataSetForEditing()
{
    // Asks by id because the online memory is the current one. The result is used untested, so
    // CreateCore must have registered the offline memory before.
    IVirtualMemory* offline = m_parameters.GetMemoryById(kMemoryOffline);
    // A memory that offers no buffer administration is left without an edit session, which is not
    // treated as an error.
    if (IParameterBufferAdministration* buffers = offline->GetBufferAdministration())
        buffers->BeginEdit();
}

void CDeviceModelBase::CreateOnlineConsistencyService()
{
    CBaseException failure;
    try
    {
        // Works on the online memory alone, and gets a null communication pointer when the builder
        // supplied no such service.
        m_pOnlineConsistencyService = std::make_unique<COnlineConsistencyService>(
            m_pCommunication.get(), m_pOnlineMemory.get(), m_pBaseLibraryInterfaces->m_pCore,
            m_pBaseLibraryInterfaces->m_pUIManager);
    }
    KR70_CATCH_CAPTURE(failure, u"CDeviceModelBase::CreateOnlineConsistencyService")
    if (failure.IsSet())
        throw failure;
}
