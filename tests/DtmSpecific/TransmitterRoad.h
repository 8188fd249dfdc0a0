// The transmitter description on the HART road, shared by the end-to-end
// tests and the transfer benchmark: the dictionary in both memories, the
// command table in the HART communication service, the transfer orders in the
// upload and download services and the expected identity in the
// identification service, each through its initializer in the device model's
// order; the services run on a DTM worker over the real HART access and
// communication provider, the frame's HART channel and a simulated KR70 at
// the far end of the wire.
#pragma once

#include "DeviceModel/Hart/BaseLibraryInterfaces.h"
#include "DeviceModel/Hart/DownloadService.h"
#include "DeviceModel/Hart/HARTIdentificationService.h"
#include "DeviceModel/Hart/UploadService.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/Core/PersistenceManager.h"
#include "DtmSpecific/CommandInitializer.h"
#include "DtmSpecific/CommunicationServiceInitializer.h"
#include "DtmSpecific/DeviceModelServicesInitializer.h"
#include "DtmSpecific/ParameterInitializer.h"
#include "TransmitterModelFixture.h"
#include "DeviceModel/Hart/HartTestFixture.h"
#include "support/IdentificationOnlyModel.h"
#include "support/InertAudit.h"

#include <memory>
#include <vector>

namespace transmittertest
{

using NoAudit = testsupport::InertAudit;

using IdentificationModel = testsupport::IdentificationOnlyModel;

// The whole road for one simulated transmitter.
class TransmitterRoad
{
public:
    explicit TransmitterRoad(const hartsim::TransmitterOptions& options = {})
        : device(std::make_shared<hartsim::SimulatedTransmitter>(options)),
          offline(nullptr, &common, _bstr_t(u"OfflineParameters"), false),
          online(nullptr, &common, _bstr_t(u"OnlineParameters"), true), identification(&access)
    {
        LoadEnglishTexts();
        TransmitterParameterInitializer(&online, &common, nullptr).Initialize();
        TransmitterParameterInitializer(&offline, nullptr, nullptr).Initialize();
        registry.RegisterMemory(&offline, 1);
        registry.RegisterMemory(&online, 2);
        registry.SelectMemoryById(2);
        offline.BeginEdit();

        frame.Run([&] { channel = std::make_unique<testsupport::HartChannelHost>(frame, device); });
        provider = std::make_unique<CCommunicationProvider>();
        status.SetChannelCookie(channel->Cookie());
        access.SetCommunicationProvider(provider.get());
        access.SetConnectParametersNoVersion(u"PT-101", 0, u"");
        frame.Run([&] { provider->Initialize(&status, nullptr); });

        service = std::make_unique<CHARTCommunicationService>(&registry, &common, &controls, &notifications,
                                                              &container);
        CHartBaseLibraryInterfaces interfaces(nullptr, nullptr, _bstr_t(u""), &container, &notifications, nullptr,
                                              &access);
        service->SetBaseLibraryInterfaces(&interfaces);
        service->SetSleeper([](DWORD) {});

        persistence.Initialize(&notifications, &notifications, &container, nullptr, nullptr);
        environment.communication = service.get();
        environment.parameters = &registry;
        environment.commonServices = &common;
        environment.notification = &notifications;
        environment.identification = &identification;
        environment.status = &notifications;
        environment.persistence = &persistence;
        environment.audit = &audit;
        environment.containerServices = &container;
        upload = std::make_unique<CHartUploadService>(environment);
        download = std::make_unique<CDownloadService>(environment);
        upload->SetSleeper([](DWORD) {});
        download->SetSleeper([](DWORD) {});

        // The initializers in the device model's order.
        CCommandInitializer(service->GetCommandAssembler(), service->GetCommandSelector()).Initialize();
        CCommunicationServiceInitializer(upload.get(), download.get()).Initialize();
        IdentificationModel model(&identification);
        CDeviceModelServicesInitializer(&model).Initialize();
    }

    ~TransmitterRoad()
    {
        status.SetChannelCookie(0);
        frame.Run([&] { channel.reset(); });
        provider.reset();
    }

    bool Upload()
    {
        bool aborted = false;
        return worker.Run([&] { return upload->PerformUploadFromDevice(aborted); }) && !aborted;
    }
    bool Download()
    {
        bool aborted = false;
        return worker.Run([&] { return download->PerformDownloadToDevice(aborted); }) && !aborted;
    }
    bool Identify()
    {
        return worker.Run([&] { return identification.IsExpectedDeviceTypeConnected(); });
    }

    // The commands that reached the device, in order, with their request data.
    std::vector<hartsim::RequestFrame> Requests() { return device->ReceivedRequests(); }
    std::vector<int> Commands()
    {
        std::vector<int> commands;
        for (const hartsim::RequestFrame& request : Requests())
            commands.push_back(request.command);
        return commands;
    }

    testsupport::ApartmentThread frame{"frame"};
    testsupport::ApartmentThread worker{"worker"};
    std::shared_ptr<hartsim::SimulatedTransmitter> device;
    std::unique_ptr<testsupport::HartChannelHost> channel;
    hartsupport::FrameStatus status;
    std::unique_ptr<CCommunicationProvider> provider;
    CHartAccessSynchron access;
    RecordingLogger log;
    CCommonServices common;
    CVirtualMemory offline;
    CVirtualMemory online;
    CParameters registry;
    harttest::Notifications notifications;
    harttest::ControlNotifications controls;
    harttest::DialogContainer container;
    std::unique_ptr<CHARTCommunicationService> service;
    CHARTIdentificationService identification;
    CPersistenceManager persistence;
    NoAudit audit;
    CUpDownLoadEnvironment environment;
    std::unique_ptr<CHartUploadService> upload;
    std::unique_ptr<CDownloadService> download;
};

} // namespace transmittertest
