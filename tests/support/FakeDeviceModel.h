// A fake HART device model for tests of the DTM object: IHARTDeviceModel
// with every service the DTM object reaches (parameter memories, value
// wrapper, communication and its optimizer, UI service, operations runner,
// documentation, audit, export, online consistency, persistence,
// identification, upload and download).
//
// The DTM object owns and deletes the device model; the test keeps the
// shared Script, through which it sets the answers and reads what happened:
//
// - Every call is recorded in Script::Log() under "<Service>::<Method>"
//   (for example "IOnlineConsistencyService::Activate", "UploadService::
//   PerformUploadFromDevice", "OfflineParameters::CommitWholeWorkingCopy") with its
//   arguments and the thread it ran on.
// - Boolean answers follow the log's answer mode of the method (yes by
//   default); Fail makes the method throw std::runtime_error. A few answers
//   come from state instead: IOnlineConsistencyService::IsActive (set by
//   Activate, Deactivate, Cancel), IOperations::IsMethodRunning (true while
//   ExecuteMethodByName runs), the upload's and download's cancelled flag
//   (set by Abort).
// - SetHook(method, work) runs `work` at the start of that method, on the
//   calling thread (to hold the worker inside a call, or to throw).
// - RemoveService(name) makes the getter of that service answer null
//   ("Parameters", "Communication", "Optimizer", "UIService", "Operations",
//   "Export", "Documentation", "Persistence", "Identification", "Upload",
//   "Download", "Audit", "OnlineConsistency").
//
// Memories: 1 "OfflineParameters" and 2 "OnlineParameters", each with a
// buffer of a few bytes; parameter 1 of each is primitive (its value is byte
// 0 of the buffer), parameters with a post-edit action are set with
// SetPostEditAction; any other id in KnownParameters is a plain parameter;
// other ids throw. An unknown memory id throws std::runtime_error
// "UNKNOWN_VIRTUAL_MEMORY".
//
// Lives on: any thread; the script is guarded by its own lock.
#pragma once

#include "support/CallLog.h"

#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IHARTDeviceModel.h"
#include "Platform/ComDef.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace testsupport
{
class FakeDeviceModel final : public IDeviceModel, public IHARTDeviceModel
{
public:
    class Script
    {
    public:
        Script();
        ~Script();

        CallLog& Log() { return m_log; }

        void SetHook(const std::string& method, std::function<void()> hook);
        // Runs the hook of the method, if any (outside the script's lock).
        void RunHook(const std::string& method);
        void RemoveService(const std::string& service);
        bool HasService(const std::string& service) const;

        // The "ViewData" text that IUIService::GetViewData (controls list) answers.
        void SetViewData(std::u16string viewData);
        std::u16string ViewData() const;
        // The error text of IUIService::SetEngineeringValue ("" accepts).
        void SetEngineeringValueAnswer(std::u16string answer);
        std::u16string EngineeringValueAnswer() const;
        void SetPostEditAction(ULONG parameterId, ULONG methodId);
        ULONG PostEditAction(ULONG parameterId) const;
        // Parameter ids the memories hold besides 1 (and the post-edit ones).
        void AddKnownParameter(ULONG parameterId);
        bool IsKnownParameter(ULONG parameterId) const;
        // ExecuteMethodByName waits until CancelMethod or MethodResponse
        // (true), or returns at once (false, the default).
        void SetMethodWaitsForAnswer(bool waits);
        bool MethodWaitsForAnswer() const;

        // The polling address parameter's value in memory `memoryId`.
        BYTE PollingAddress(ULONG memoryId) const;
        void SetPollingAddress(ULONG memoryId, BYTE value);
        // Whether the online memory holds the offline memory's values (after
        // ImportBuffer into memory 2).
        bool OnlineEqualsOffline() const;
        void SetEditModified(ULONG memoryId, bool modified);
        bool EditModified(ULONG memoryId) const;

    private:
        friend class FakeDeviceModel;
        mutable std::mutex m_mutex;
        CallLog m_log;
        std::map<std::string, std::function<void()>> m_hooks;
        std::set<std::string> m_missing;
        std::u16string m_viewData;
        std::u16string m_engineeringValueAnswer;
        std::map<ULONG, ULONG> m_postEditActions;
        std::set<ULONG> m_knownParameters;
        bool m_methodWaits = false;
        BYTE m_pollingAddress[3] = {0, 0, 0};
        bool m_editModified[3] = {false, false, false};
        bool m_onlineEqualsOffline = false;
    };

    explicit FakeDeviceModel(std::shared_ptr<Script> script);
    ~FakeDeviceModel() override;

    FakeDeviceModel(const FakeDeviceModel&) = delete;
    FakeDeviceModel& operator=(const FakeDeviceModel&) = delete;

    // ---- IHARTDeviceModel ----
    void Initialize(const CDeviceModelEnvironment& environment, IHartAccess& hartAccess, LONG uiMode,
                    const _bstr_t& offlineProgId, const _bstr_t& onlineProgId) override;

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
    // The fake has no logger or name lookup of a device model.
    ICommonServices* GetCommonServices() override { return nullptr; }

    // The services, built in the .cpp.
    struct Services;

private:
    std::shared_ptr<Script> m_script;
    std::unique_ptr<Services> m_services;
    // Services answer only after Initialize, as the real device model's.
    bool m_initialized = false;
};
} // namespace testsupport
