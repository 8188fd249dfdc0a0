// A device model (IDeviceModel) that hands out only its identification
// service; every other service is absent. For tests of code that checks the
// connected device through the model. Header-only.
#pragma once

#include "Dtm/DeviceModel/IDeviceModel.h"

namespace testsupport
{

class IdentificationOnlyModel : public IDeviceModel
{
public:
    explicit IdentificationOnlyModel(IIdentificationService* identification) : m_pIdentification(identification) {}
    IParameters* GetParameters() override { return nullptr; }
    ICommunication* GetCommunication() override { return nullptr; }
    IUIService* GetUIService() override { return nullptr; }
    IHartUploadService* GetUploadService() override { return nullptr; }
    IDownloadService* GetDownloadService() override { return nullptr; }
    IDocumentationService* GetDocumentationService() override { return nullptr; }
    IAuditService* GetAuditService() override { return nullptr; }
    IIdentificationService* GetIdentificationService() override { return m_pIdentification; }
    IPersistenceService* GetPersistenceService() override { return nullptr; }
    IExportService* GetExportService() override { return nullptr; }
    IOperations* GetOperations() override { return nullptr; }
    IOnlineConsistencyService* GetOnlineConsistencyService() override { return nullptr; }
    ICommonServices* GetCommonServices() override { return nullptr; }

private:
    IIdentificationService* m_pIdentification;
};

} // namespace testsupport
