/*
 * Creates the HART services step by step from the parts the model has ready, then fills the model
 * from the device description. Each Create method passes ownership of its result to the caller.
 * Order matters: the communication service feeds the method layer, the export service and the
 * command table, and the operations runner goes into the parameter initializers. With no
 * description the services are still created, but nothing is entered into them or into the
 * memories.
 */
#include "DeviceModel/Model/HARTModelBuilder.h"

#include "DeviceModel/Hart/BaseLibraryInterfaces.h"
#include "DeviceModel/Hart/DownloadService.h"
#include "DeviceModel/Hart/HARTCommunicationService.h"
#include "DeviceModel/Hart/HARTIdentificationService.h"
#include "DeviceModel/Hart/IHARTCommunication.h"
#include "DeviceModel/Hart/UpDownLoadEnvironment.h"
#include "DeviceModel/Hart/UploadService.h"
#include "DeviceModel/Methods/HARTMethodEnvironment.h"
#include "DeviceModel/Methods/Operations.h"
#include "DeviceModel/Model/IDeviceDescription.h"
#include "DeviceModel/Parameters/CommonServices.h"
#include "DeviceModel/Parameters/IInitializer.h"
#include "DeviceModel/Parameters/Parameters.h"
#include "DeviceModel/Parameters/VirtualMemory.h"
#include "DeviceModel/Services/HARTExportService.h"
#include "DeviceModel/UI/MenuBuilder.h"
#include "Dtm/DeviceModel/DeviceModelEnvironment.h"
#include "Dtm/DeviceModel/IOperations.h"
#include "Framework/BaseException.h"
#include "Framework/CatchChain.h"

CHARTModelBuilder::CHARTModelBuilder(std::unique_ptr<IDeviceDescription> description)
    : m_pDescription(std::move(description))
{
}

CHARTModelBuilder::~CHARTModelBuilder() = default;

std::unique_ptr<ICommunication> CHARTModelBuilder::CreateCommunicationService(const CModelParts& parts)
{
    // The interfaces must exist by now: three of their members go into the constructor, and the
    // service then gets the whole object as well.
    CBaseLibraryInterfaces* interfaces = parts.interfaces;
    auto service = std::make_unique<CHARTCommunicationService>(parts.parameters, parts.commonServices,
                                                               interfaces->m_pUIManager, interfaces->m_pCore,
                                                               interfaces->m_pContainerServices);
    service->SetBaseLibraryInterfaces(interfaces);
    return service;
}

std::unique_ptr<IIdentificationService> CHARTModelBuilder::CreateIdentificationService(const CModelParts& parts)
{
    // Both a missing interfaces object and one without HART access end in null, so the model goes
    // on without identification.
    IHartAccess* hartAccess = parts.interfaces != nullptr ? parts.interfaces->GetHartAccess() : nullptr;
    if (hartAccess == nullptr)
        return nullptr;
    return std::make_unique<CHARTIdentificationService>(hartAccess);
}

CTransferServices CHARTModelBuilder::CreateTransferServices(const CUpDownLoadEnvironment& environment)
{
    CTransferServices services;
    services.upload = std::make_unique<CHartUploadService>(environment);
    services.download = std::make_unique<CDownloadService>(environment);
    return services;
}

CMethodLayer CHARTModelBuilder::CreateMethodLayer(const CModelParts& parts)
{
    // Another kind of communication service leaves the methods without HART access.
    ICommunication* hart =
        dynamic_cast<IHARTCommunication*>(parts.communication) != nullptr ? parts.communication : nullptr;
    // The struct declares the environment before the runner, so a layer that still holds both
    // deletes the runner first, and the runner's pointer never outlives the environment.
    CMethodLayer layer;
    layer.environment = std::make_unique<CHARTMethodEnvironment>(parts.interfaces, parts.parameters, hart,
                                                                 parts.commonServices, parts.identification);
    // The runner sets its method store into the environment.
    layer.operations = std::make_unique<COperations>(layer.environment.get());
    // Must follow the runner, whose method store this initializer fills. The initializer is
    // deleted as soon as it has run.
    if (m_pDescription)
        if (std::unique_ptr<IInitializer> methods = m_pDescription->CreateMethodInitializer(layer.environment.get()))
            methods->Initialize();
    return layer;
}

std::unique_ptr<IExportService> CHARTModelBuilder::CreateExportService(const CModelParts& parts,
                                                                       const CDeviceModelEnvironment& environment)
{
    // Without communication no export service is made. A service that is not command based still
    // gets one, only with a null last argument.
    if (parts.communication == nullptr)
        return nullptr;
    // The process channels are made later, by the description's service settings.
    return std::make_unique<CHARTExportService>(parts.commonServices, parts.parameters, parts.audit,
                                                parts.interfaces->m_pCore, environment.channels,
                                                environment.channelHost,
                                                dynamic_cast<ICommandBasedCommunication*>(parts.communication));
}

void CHARTModelBuilder::RunInitializers(const CModelParts& parts)
{
    try
    {
        RunDescription(parts);
    }
    KR70_CATCH_RETHROW(u"CHARTModelBuilder::RunInitializers")
}

// Makes a fresh initializer on each call, since those of RunDescription are deleted at its end.
// Null for the common services keeps the names, already entered by the offline memory's run, from
// being entered again.
void CHARTModelBuilder::MakeParameters(const CModelParts& parts, CVirtualMemory& memory)
{
    if (m_pDescription)
        if (std::unique_ptr<IInitializer> online =
                m_pDescription->CreateParameterInitializer(&memory, nullptr, parts.operations))
            online->Initialize();
}

void CHARTModelBuilder::RunDescription(const CModelParts& parts)
{
    if (!m_pDescription)
        return;
    IDeviceDescription& description = *m_pDescription;
    // The online memory's parameters on first use: the offline memory's enter the names.
    const bool onlineLater =
        parts.onlineParameters != nullptr && parts.onlineMemory != nullptr && parts.offlineMemory != nullptr;
    // Only one of the two parameter initializers gets the common services, so the names are
    // entered from one memory's run. With onlineLater true, online stays null and offline gets
    // them; with it false, online gets them and offline gets null.
    std::unique_ptr<IInitializer> online =
        onlineLater ? nullptr
                    : description.CreateParameterInitializer(parts.onlineMemory, parts.commonServices, parts.operations);
    std::unique_ptr<IInitializer> offline = description.CreateParameterInitializer(
        parts.offlineMemory, onlineLater ? parts.commonServices : nullptr, parts.operations);
    std::unique_ptr<IInitializer> transferOrders =
        description.CreateTransferOrderInitializer(parts.upload, parts.download);

    std::unique_ptr<IInitializer> commands;
    if (auto* hart = dynamic_cast<ICommandBasedCommunication*>(parts.communication))
        commands = description.CreateCommandInitializer(hart->GetCommandAssembler(), hart->GetCommandSelector());

    // Null is a normal entry in both step loops: a deferred online memory, a communication service
    // without commands, or a factory that answered null.
    for (IInitializer* step : {online.get(), offline.get()})
        if (step != nullptr)
            step->Initialize();
    // Has to follow the offline step, which sets the defaults that the buffer holds; taken
    // earlier, the online memory would start without them.
    if (onlineLater)
        if (const CBinaryBuffer* values = parts.offlineMemory->GetBuffer(false))
            parts.onlineMemory->DeferParameters(parts.onlineParameters, *values);
    for (IInitializer* step : {commands.get(), transferOrders.get()})
        if (step != nullptr)
            step->Initialize();
    commands.reset();

    if (auto* menuBuilder = dynamic_cast<IMenuBuilder*>(parts.ui))
        if (std::unique_ptr<IInitializer> menus = description.CreateMenuInitializer(menuBuilder))
            menus->Initialize();

    if (std::unique_ptr<IInitializer> services = description.CreateServicesInitializer(parts.model))
        services->Initialize();

    // Released in the reverse of their creation order, once the last step has run.
    transferOrders.reset();
    offline.reset();
    online.reset();
}
