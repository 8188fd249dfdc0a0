#include "DeviceModel/Model/HARTDeviceModel.h"

#include "DeviceModel/Hart/BaseLibraryInterfaces.h"
#include "DeviceModel/Parameters/CommonServices.h"
#include "DeviceModel/Hart/DownloadService.h"
#include "DeviceModel/Hart/HARTCommunicationService.h"
#include "DeviceModel/Services/HARTExportService.h"
#include "DeviceModel/Hart/HARTIdentificationService.h"
#include "DeviceModel/Methods/HARTMethodEnvironment.h"
#include "DeviceModel/Model/IDeviceDescription.h"
#include "DeviceModel/Parameters/IInitializer.h"
#include "DeviceModel/UI/MenuBuilder.h"
#include "DeviceModel/Methods/Operations.h"
#include "DeviceModel/Hart/UpDownLoadEnvironment.h"
#include "DeviceModel/Hart/UploadService.h"
#include "DeviceModel/Parameters/VirtualMemory.h"
#include "Dtm/DeviceModel/DeviceModelEnvironment.h"
#include "Dtm/DeviceModel/IOperations.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"

CHARTDeviceModel::CHARTDeviceModel(std::unique_ptr<IDeviceDescription> description)
    : m_pDescription(std::move(description))
{
}

CHARTDeviceModel::~CHARTDeviceModel() = default;

void CHARTDeviceModel::Initialize(const CDeviceModelEnvironment& environment, IHartAccess& hartAccess, LONG uiMode,
                                  CDeviceType& deviceType, const _bstr_t& offlineUiProgId,
                                  const _bstr_t& onlineUiProgId)
{
    SetBaseLibraryInterfaces(std::make_unique<CHartBaseLibraryInterfaces>(
        environment.notification, environment.controls, LibraryFolder(), environment.containerServices,
        environment.status, environment.persistence, &hartAccess));
    CDeviceModelBase::Initialize(&environment, uiMode, &deviceType, offlineUiProgId, onlineUiProgId);
}

void CHARTDeviceModel::Callback_CreateCommunicationService()
{
    CBaseLibraryInterfaces* interfaces = m_pBaseLibraryInterfaces.get();
    auto service = std::make_unique<CHARTCommunicationService>(&m_parameters, m_pCommonServices.get(),
                                                               interfaces->m_pUIManager, interfaces->m_pCore,
                                                               interfaces->m_pContainerServices);
    service->SetBaseLibraryInterfaces(interfaces);
    m_pCommunication = std::move(service);
    Trace(_bstr_t(u"Communication is up and running!"));
}

void CHARTDeviceModel::Callback_CreateIdentificationService()
{
    auto* interfaces = dynamic_cast<CHartBaseLibraryInterfaces*>(m_pBaseLibraryInterfaces.get());
    if (interfaces == nullptr)
        return;
    m_pIdentificationService = std::make_unique<CHARTIdentificationService>(interfaces->m_pHartAccess);
    Trace(_bstr_t(u"Identification Service is up and running!"));
}

void CHARTDeviceModel::Callback_CreateOperations()
{
    // Another kind of communication service leaves the methods without HART access.
    ICommunication* hart = dynamic_cast<CHARTCommunicationService*>(m_pCommunication.get());
    m_pMethodEnvironment = std::make_unique<CHARTMethodEnvironment>(
        m_pBaseLibraryInterfaces.get(), &m_parameters, hart, m_pCommonServices.get(), m_pIdentificationService.get());
    // The runner sets its method store into the environment.
    m_pOperations = std::make_unique<COperations>(m_pMethodEnvironment.get());
    if (m_pDescription)
        if (std::unique_ptr<IInitializer> methods = m_pDescription->CreateMethodInitializer(m_pMethodEnvironment.get()))
            methods->Initialize();
    // Parameter pre- and post-actions run through the runner.
    if (m_pCommunication)
        m_pCommunication->SetOperations(m_pOperations.get());
    Trace(_bstr_t(u"Method Layer is up and ready!"));
}

void CHARTDeviceModel::Callback_CreateExportService(const CDeviceModelEnvironment& environment)
{
    if (!m_pCommunication)
        return;
    // The process channels are made later, by the description's service settings.
    m_pExportService = std::make_unique<CHARTExportService>(
        m_pCommonServices.get(), &m_parameters, m_pAuditService.get(), m_pBaseLibraryInterfaces->m_pCore,
        environment.channels, environment.channelHost,
        dynamic_cast<ICommandBasedCommunication*>(m_pCommunication.get()));
}

void CHARTDeviceModel::CreateUpDownloadServices(CUpDownLoadEnvironment environment)
{
    m_pUploadService = std::make_unique<CHartUploadService>(environment);
    m_pDownloadService = std::make_unique<CDownloadService>(environment);
}

void CHARTDeviceModel::Callback_RunInitializers(CDeviceType* /*deviceType*/)
{
    try
    {
        RunInitializers();
    }
    KR70_CATCH_RETHROW(u"CHARTDeviceModel::Callback_RunInitializers")
}

void CHARTDeviceModel::RunInitializers()
{
    if (!m_pDescription)
        return;
    IDeviceDescription& description = *m_pDescription;
    std::unique_ptr<IInitializer> online =
        description.CreateParameterInitializer(m_pOnlineMemory.get(), m_pCommonServices.get(), m_pOperations.get());
    std::unique_ptr<IInitializer> offline =
        description.CreateParameterInitializer(m_pOfflineMemory.get(), nullptr, m_pOperations.get());
    std::unique_ptr<IInitializer> transferOrders =
        description.CreateTransferOrderInitializer(m_pUploadService.get(), m_pDownloadService.get());

    auto* commands = dynamic_cast<ICommandBasedCommunication*>(m_pCommunication.get());
    if (commands != nullptr)
        m_pCommandInitializer =
            description.CreateCommandInitializer(commands->GetCommandAssembler(), commands->GetCommandSelector());

    for (IInitializer* step : {online.get(), offline.get(), m_pCommandInitializer.get(), transferOrders.get()})
        if (step != nullptr)
            step->Initialize();
    m_pCommandInitializer.reset();

    if (auto* menuBuilder = dynamic_cast<CMenuBuilder*>(m_pUIService.get()))
        if (std::unique_ptr<IInitializer> menus = description.CreateMenuInitializer(menuBuilder))
            menus->Initialize();

    m_pServicesInitializer = description.CreateServicesInitializer(this);
    if (m_pServicesInitializer)
        m_pServicesInitializer->Initialize();
    m_pServicesInitializer.reset();

    transferOrders.reset();
    offline.reset();
    online.reset();
}
