// The device-model factory of the DTM object's tests: installs itself (and
// removes itself again) as the process's factory and creates, for each new
// DTM object, a FakeDeviceModel on the shared script, a recording
// communication provider and HART access, the real branding manager over
// the DTM's branding file, and a small layout writer for the edit-action
// page.
//
// Calls of the provider and the HART access are recorded in HartLog() as
// "ICommunicationProvider::Initialize", "ICommunicationProvider::Terminate",
// "IOptimizable::StartOptimization", "IOptimizable::StopOptimization",
// "IHartAccess::SetCommunicationProvider", "IHartAccess::IsConnected",
// "IHartAccess::Disconnect", "IHartAccess::Abort" and
// "IHartAccess::SetConnectParametersNoVersion" (tag, address, system tag).
// IsConnected answers after the log's mode (yes by default); Disconnect
// fails with std::runtime_error when told to fail; hooks run at the start of
// a call as in FakeDeviceModel::Script.
//
// Products can be left out (SetCreates): the DTM object then runs without them.
//
// Lives on: installed and removed by the test's thread while no DTM object
// is being created; its products are used from any thread.
#pragma once

#include "support/CallLog.h"
#include "support/FakeDeviceModel.h"

#include "Dtm/CoreImpl/DeviceModelFactory.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace testsupport
{
class FakeDeviceModelFactory final : public IDeviceModelFactory
{
public:
    struct Creates
    {
        bool deviceModel = true;
        bool communicationProvider = true;
        bool hartAccess = true;
        bool brandingManager = true;
        bool layoutWriter = true;
    };

    // Installs itself; the previous factory comes back in the destructor.
    FakeDeviceModelFactory();
    ~FakeDeviceModelFactory() override;

    FakeDeviceModelFactory(const FakeDeviceModelFactory&) = delete;
    FakeDeviceModelFactory& operator=(const FakeDeviceModelFactory&) = delete;

    void SetCreates(const Creates& creates);
    FakeDeviceModel::Script& Script() { return *m_script; }
    CallLog& HartLog() { return *m_hartLog; }
    void SetHartHook(const std::string& method, std::function<void()> hook);

    std::unique_ptr<IDeviceModel> CreateDeviceModel() override;
    std::unique_ptr<ICommunicationProvider> CreateCommunicationProvider() override;
    std::unique_ptr<IHartAccess> CreateHartAccess(CDTMBase& core) override;
    std::unique_ptr<IBrandingManager> CreateBrandingManager() override;
    std::unique_ptr<ILayoutDescriptionWriter> CreateLayoutDescriptionWriter(IXMLDOMDocument2Ptr document) override;

    // Shared with the products.
    struct HartShared
    {
        std::mutex mutex;
        std::map<std::string, std::function<void()>> hooks;
    };

private:
    std::shared_ptr<FakeDeviceModel::Script> m_script;
    std::shared_ptr<CallLog> m_hartLog;
    std::shared_ptr<HartShared> m_hartShared;
    Creates m_creates;
    IDeviceModelFactory* m_previous = nullptr;
};
} // namespace testsupport
