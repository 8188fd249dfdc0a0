// Fixtures of the DTM business object's tests.
//
// Process set-up (once per test process): a temporary registry carries the
// satellite library's channel dictionary class (the frame relation creates
// it), the DTM information document's factory is installed, and the
// per-user application-data folder is a fresh folder whose name holds an
// apostrophe, so that the DTM object's own logger configuration (from the
// settings file beside the test program: level 5) writes the process log
// there.
//
// CoreObject holds a CDTMCoreImpl the way the coclass does (plain reference
// count, Terminate in its final release); it lives on the thread that
// created it (the fake frame's thread, or an apartment thread of the test).
// DtmFolder is a folder standing for the DTM library's folder, with its own
// settings file. CoreE2ETest runs one DTM object with the fake frame, a fake
// communication channel and the fake device-model factory.
#pragma once

#include "Dtm/CoreImpl/DTMCoreImpl.h"
#include "support/DtmHost.h"
#include "support/FakeCommunication.h"
#include "support/FakeControl.h"
#include "support/FakeDeviceModelFactory.h"
#include "support/FakeFrame.h"
#include "support/ProcessLog.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace coreimpltest
{
std::string SourcePath(const std::string& relative);
std::string ReadFile(const std::string& path);
// A sample document of tests/data/fdt as text.
_bstr_t SampleDocument(const std::string& name);
std::string Utf8(const _bstr_t& text);
std::string Utf8(const std::u16string& text);
// Takes over a BSTR returned by a call.
std::string TakeUtf8(BSTR text);

// The process's application-data folder (its name holds an apostrophe) and
// the log file that the DTM object's settings beside the test program name.
std::filesystem::path AppDataFolder();
std::filesystem::path ProcessLogPath();

// What the process log holds from the construction of this object on.
using testsupport::LogTail;

// The DTM object as the coclass holds the business object.
using CoreObject = testsupport::DtmHost<CDTMCoreImpl>;

// A folder in place of the DTM library's: a copy of the stub library (the
// module handle points into it), the language file and, when given, the
// settings file.
class DtmFolder
{
public:
    explicit DtmFolder(const std::optional<std::string>& settings);
    ~DtmFolder();
    DtmFolder(const DtmFolder&) = delete;
    DtmFolder& operator=(const DtmFolder&) = delete;

    HMODULE Module() const { return m_module; }
    const std::filesystem::path& Path() const { return m_folder.Path(); }

private:
    testsupport::TempFolder m_folder;
    void* m_library = nullptr;
    HMODULE m_module = nullptr;
};

// One DTM object on the fake frame's thread with the fake device model.
class CoreE2ETest : public ::testing::Test
{
protected:
    static constexpr const char* kOnlineProgId = "KR70OnlineUI.UICtrl";
    static constexpr const char* kOfflineProgId = "KR70OfflineUI.UICtrl";

    void SetUp() override;
    void TearDown() override;

    template <class F>
    auto OnFrame(F&& work)
    {
        return frame.Run(std::forward<F>(work));
    }
    CDTMCoreImpl& Core() { return object->Object(); }
    testsupport::FakeDeviceModel::Script& Script() { return factory.Script(); }
    DTMState State();

    // The set-up road, each step expected to succeed.
    void BringToConfigured();
    void SetCommunication();
    void BringToCommunicationSet();
    // Registers the control with the DTM (as the control itself does).
    void RegisterControl(testsupport::FakeControl& control, const std::string& progId, const std::string& invokeId);

    // Edit-session action of a control, from the frame's thread.
    VARIANT_BOOL ManageEditSession(LONG uiKind, LONG action, const std::string& argument, HRESULT expected = S_OK);
    VARIANT_BOOL Upload(const std::string& invokeId);
    VARIANT_BOOL Download(const std::string& invokeId);
    VARIANT_BOOL CancelAction(const std::string& invokeId);

    // Queues a method named "Drain" and waits until it ended. The worker runs
    // one request at a time, so everything queued before it has finished,
    // including what the worker logs after a failed request.
    void DrainWorker();

    // Holds the worker inside the named call of the device model until
    // Release (the call is then recorded once the worker has entered it).
    void HoldWorkerIn(const std::string& method);
    void WaitUntilHeld(const std::string& method);
    void Release();

    // The ids (and texts) of the notifications a control received, in order,
    // only those with an id in `ids` (all when empty).
    static std::vector<std::pair<LONG, std::string>> Notifications(const testsupport::FakeControl& control,
                                                                   const std::vector<LONG>& ids = {});
    // The methods of the device model's calls, in order, that start with the prefix.
    std::vector<std::string> ModelCalls(const std::string& prefix);
    std::vector<std::string> FrameCalls(const std::string& prefix);

    // Frame-side answers (counts) that the worker produces later.
    std::optional<testsupport::RecordedCall> WaitForFrameCall(const std::string& method, std::size_t count = 1);
    std::optional<testsupport::RecordedCall> WaitForModelCall(const std::string& method, std::size_t count = 1);

    bool keepSelf = false;
    testsupport::FakeDeviceModelFactory factory;
    testsupport::FakeFrame frame;
    std::unique_ptr<testsupport::FakeCommunication> communication;
    CoreObject* object = nullptr;

private:
    struct Gate;
    std::shared_ptr<Gate> m_gate;
};
} // namespace coreimpltest
