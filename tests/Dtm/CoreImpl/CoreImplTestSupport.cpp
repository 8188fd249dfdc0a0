/*
 * Prepares the process for the DTM core tests and drives one core object through its states for
 * the end-to-end ones. A global environment sets up the data folder, the registry and the logger
 * before the first test and removes them after the last. The fixture creates, calls and releases
 * its object on the frame's thread, while a gate can hold the worker inside a device-model call.
 * The remaining helpers read the call logs of the fakes and convert texts for comparison.
 */
#include "CoreImplTestSupport.h"

#include "Dtm/Documents/DTMInformationDocumentImpl.h"
#include "Dtm/UIManager/UIManager.h"
#include "Platform/ObjBase.h"
#include "support/ApartmentThread.h"
#include "support/TempRegistry.h"

#include <dlfcn.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#ifndef KR70_SATELLITE_PATH
#error "KR70_SATELLITE_PATH names the satellite library that carries the channel dictionary class"
#endif
#ifndef KR70_MODULE_STUB_PATH
#error "KR70_MODULE_STUB_PATH names the library that stands for the DTM library's file"
#endif

namespace coreimpltest
{
namespace
{
// Empty until the environment's SetUp assigns it, so AppDataFolder and ProcessLogPath give useful
// paths only from then on.
std::filesystem::path& AppData()
{
    static std::filesystem::path folder;
    return folder;
}

// Lets the satellite library register its class through its own entry point. It must run after the
// temporary registry is set up, so that the entries land there.
HRESULT RegisterChannelDictionary()
{
    void* satellite = ::dlopen(KR70_SATELLITE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (satellite == nullptr)
        return E_FAIL;
    auto entry = reinterpret_cast<LPFNREGISTERSERVER>(::dlsym(satellite, "DllRegisterServer"));
    // The entry's code lies in the library, so it has to run before dlclose; a missing entry
    // counts as a failure.
    const HRESULT result = entry != nullptr ? entry() : E_FAIL;
    ::dlclose(satellite);
    return result;
}

// The order in SetUp matters: the data folder and its variable come first, then the registry and
// the factory, and last the object that configures the logger from them.
class CoreImplEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_folder = std::make_unique<testsupport::TempFolder>("kr70-coreimpl");
        ASSERT_FALSE(m_folder->Path().empty());
        // The apostrophe is deliberate: the logger configuration puts this path into a quoted
        // attribute, and a test asserts that the folder name holds one.
        AppData() = m_folder->Path() / "it's data";
        std::filesystem::create_directories(AppData());
        ::setenv("KR70_APPDATA", AppData().string().c_str(), 1);
        testsupport::UseProcessLog(ProcessLogPath());

        m_registry = std::make_unique<testsupport::TempRegistry>();
        ASSERT_EQ(S_OK, m_registry->SetUpResult());
        ASSERT_EQ(S_OK, RegisterChannelDictionary());
        InstallDTMInformationDocumentFactory();

        // The first DTM object configures the process's logger from the
        // settings beside the test program (the process log of every test).
        testsupport::ApartmentThread thread("set-up");
        CoreObject* object = thread.Run([] { return CoreObject::Create(nullptr, false); });
        ASSERT_NE(nullptr, object);
        thread.Run([&] {
            // Both calls run on the thread that created the object, and before that thread is
            // stopped.
            object->Object().PrepareToRelease();
            object->Release();
        });
        thread.Stop();
    }
    void TearDown() override
    {
        m_registry.reset();
        ::unsetenv("KR70_APPDATA");
        m_folder.reset();
    }

private:
    std::unique_ptr<testsupport::TempFolder> m_folder;
    std::unique_ptr<testsupport::TempRegistry> m_registry;
};

// Registered during static initialization, before the tests run. GoogleTest owns the environment
// and deletes it, so nothing here may.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new CoreImplEnvironment);
} // namespace

std::string SourcePath(const std::string& relative) { return std::string(KR70_SOURCE_DIR) + "/" + relative; }

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An empty or missing sample is reported as a failure, but the caller still gets an empty document
// and goes on.
_bstr_t SampleDocument(const std::string& name)
{
    const std::string text = ReadFile(SourcePath("tests/data/fdt/" + name));
    EXPECT_FALSE(text.empty()) << name;
    return _bstr_t(text.c_str());
}

std::string Utf8(const _bstr_t& text)
{
    // A _bstr_t without a string gives a null pointer here, from which no std::string may be
    // built.
    const char* chars = static_cast<const char*>(text);
    return chars ? std::string(chars) : std::string();
}

std::string Utf8(const std::u16string& text) { return testsupport::ToUtf8(text); }

// Takes over the BSTR without copying it and frees it, so the caller must not use or free it
// afterwards.
std::string TakeUtf8(BSTR text) { return Utf8(_bstr_t(text, false)); }

std::filesystem::path AppDataFolder() { return AppData(); }

std::filesystem::path ProcessLogPath() { return AppData() / "Zenvard" / "DTMlogging" / "DtmCoreImplTests.log"; }

// ---- DtmFolder ----

DtmFolder::DtmFolder(const std::optional<std::string>& settings) : m_folder("kr70-dtmfolder")
{
    // Each folder gets its own copy of the library, so that the loaded module's path leads to this
    // folder and its settings.
    const std::filesystem::path library = m_folder.Path() / "TarvonixKR70.so";
    std::filesystem::copy_file(KR70_MODULE_STUB_PATH, library);
    m_folder.WriteFile("NLS/Language.xml", ReadFile(SourcePath("NLS/Language.xml")));
    // No settings means no file at all, whereas an empty string would still write an empty one.
    if (settings)
        m_folder.WriteFile("XML/DTMSettings.xml", *settings);
    m_library = ::dlopen(library.string().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_library != nullptr)
        m_module = reinterpret_cast<HMODULE>(::dlsym(m_library, "Kr70CoreImplModuleAnchor"));
}

// The library is closed here, before the member m_folder removes the file; objects created with
// the module must be gone by then.
DtmFolder::~DtmFolder()
{
    if (m_library != nullptr)
        ::dlclose(m_library);
}

// ---- CoreE2ETest ----

struct CoreE2ETest::Gate
{
    // Guards open, which the waiting worker reads and Release sets.
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
};

void CoreE2ETest::SetUp()
{
    communication = std::make_unique<testsupport::FakeCommunication>(frame.Thread());
    object = OnFrame([&] { return CoreObject::Create(nullptr, keepSelf); });
    ASSERT_NE(nullptr, object);
}

void CoreE2ETest::TearDown()
{
    // A worker still held at the gate is let go first, so that the object is not taken down while
    // the worker is blocked.
    Release();
    // The object is null when creating it failed in SetUp.
    if (object != nullptr)
    {
        OnFrame([&] {
            // As IDtm::PrepareToRelease does before the object goes.
            object->Object().PrepareToRelease();
            object->Release();
        });
    }
    object = nullptr;
    // Work still waiting on the frame's thread runs before the communication fake goes.
    frame.Thread().Flush();
    communication.reset();
}

DTMState CoreE2ETest::State()
{
    return OnFrame([&] { return Core().Adapter().Status().GetState(); });
}

// Walks the object through InitNew, environment, device type and user information, in that order.
// A failed assertion leaves only this helper, not the calling test.
void CoreE2ETest::BringToConfigured()
{
    VARIANT_BOOL result = VARIANT_FALSE;
    ASSERT_EQ(S_OK, OnFrame([&] { return Core().Adapter().Part<IPersistStreamInit>().InitNew(); }));
    OnFrame([&] {
        frame.Container()->AddRef(); // counted
        return Core().Adapter()._Environment(_bstr_t(u"Node/PT-101"), frame.Container(), &result);
    });
    ASSERT_EQ(VARIANT_TRUE, result);
    // Reset before each step, so that the success of the step before cannot pass for this one.
    result = VARIANT_FALSE;
    OnFrame([&] { return Core().Adapter()._InitNew(SampleDocument("DeviceType.xml"), &result); });
    ASSERT_EQ(VARIANT_TRUE, result);
    result = VARIANT_FALSE;
    OnFrame([&] { return Core().Adapter()._Config(SampleDocument("UserInformation.xml"), &result); });
    ASSERT_EQ(VARIANT_TRUE, result);
    ASSERT_EQ(DTMState_Configured, State());
}

void CoreE2ETest::SetCommunication()
{
    VARIANT_BOOL result = VARIANT_FALSE;
    OnFrame([&] {
        communication->Communication()->AddRef(); // counted
        return Core().Adapter()._SetCommunication(communication->Communication(), &result);
    });
    ASSERT_EQ(VARIANT_TRUE, result);
    ASSERT_EQ(DTMState_CommunicationSet, State());
}

void CoreE2ETest::BringToCommunicationSet()
{
    BringToConfigured();
    SetCommunication();
}

void CoreE2ETest::RegisterControl(testsupport::FakeControl& control, const std::string& progId,
                                  const std::string& invokeId)
{
    // A product control lives on the frame's thread. The fake control has a
    // thread of its own: it registers itself from there, so that the
    // notifications reach it directly rather than through a proxy in the
    // frame's apartment (a delivery through the frame's thread could be
    // caught beneath the test's own calls into the frame thread).
    control.Run([&] {
        Core().Adapter().GetUIManager()->RegisterControl(_bstr_t(progId.c_str()), _bstr_t(invokeId.c_str()),
                                               IUnknownPtr(control.Unknown()));
    });
    ASSERT_TRUE(OnFrame([&] { return Core().Adapter().GetUIManager()->IsControlRegistered(_bstr_t(progId.c_str())); }));
}

VARIANT_BOOL CoreE2ETest::ManageEditSession(LONG uiKind, LONG action, const std::string& argument, HRESULT expected)
{
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that leaves the result
    // unwritten shows in the returned value.
    VARIANT_BOOL result = 7;
    const HRESULT answer = OnFrame([&] {
        _bstr_t text(argument.c_str());
        return Core().ParameterAccess()._ManageEditSession(uiKind, action, text, &result);
    });
    EXPECT_EQ(expected, answer) << "action " << action << " " << argument;
    return result;
}

// The call itself must answer S_OK; whether the upload was accepted is the returned value, which
// the test has to check.
VARIANT_BOOL CoreE2ETest::Upload(const std::string& invokeId)
{
    VARIANT_BOOL result = 7;
    EXPECT_EQ(S_OK, OnFrame([&] { return Core().OnlineParameter().UploadRequest(_bstr_t(invokeId.c_str()), nullptr, &result); }));
    return result;
}

VARIANT_BOOL CoreE2ETest::Download(const std::string& invokeId)
{
    VARIANT_BOOL result = 7;
    EXPECT_EQ(S_OK, OnFrame([&] { return Core().OnlineParameter().DownloadRequest(_bstr_t(invokeId.c_str()), nullptr, &result); }));
    return result;
}

VARIANT_BOOL CoreE2ETest::CancelAction(const std::string& invokeId)
{
    VARIANT_BOOL result = 7;
    EXPECT_EQ(S_OK, OnFrame([&] { return Core().OnlineParameter().CancelAction(_bstr_t(invokeId.c_str()), &result); }));
    return result;
}

// Waits for the worker by starting a method named Drain and following the ended methods until that
// one shows up. This relies on the worker taking its work in order.
void CoreE2ETest::DrainWorker()
{
    // Counted before the start, or a quick end of Drain could be missed. With 2 ends logged, the
    // loop looks at the 3rd, then the 4th, and so on.
    std::size_t ended = Script().Log().Count("IOperations::MethodEnded");
    VARIANT_BOOL accepted = VARIANT_FALSE;
    OnFrame([&] { return Core().MethodInteraction()._StartMethod(_bstr_t(u"KR70OnlineUI.UICtrl"), _bstr_t(u"Drain"), &accepted); });
    ASSERT_EQ(VARIANT_TRUE, accepted);
    for (;;)
    {
        auto call = WaitForModelCall("IOperations::MethodEnded", ++ended);
        ASSERT_TRUE(call.has_value());
        if (call->Text(0) == u"Drain")
            return;
    }
}

// Makes the worker wait inside the named model call until Release, or at most for kDefaultWait. A
// second call replaces m_gate, after which Release no longer opens the earlier gate.
void CoreE2ETest::HoldWorkerIn(const std::string& method)
{
    m_gate = std::make_shared<Gate>();
    // The hook shares ownership, so the gate outlives a replaced m_gate while the hook may still
    // wait on it.
    std::shared_ptr<Gate> gate = m_gate;
    Script().SetHook(method, [gate] {
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->changed.wait_for(lock, testsupport::kDefaultWait, [&] { return gate->open; });
    });
}

void CoreE2ETest::WaitUntilHeld(const std::string& method)
{
    ASSERT_TRUE(Script().Log().WaitForCall(method).has_value()) << method;
}

// Does nothing without a gate, so TearDown can call it in every case. The gate stays open, and
// later calls of the hooked method pass straight through.
void CoreE2ETest::Release()
{
    if (!m_gate)
        return;
    // Setting open under the mutex keeps the wake-up from falling between the worker's check and
    // its wait.
    std::lock_guard<std::mutex> lock(m_gate->mutex);
    m_gate->open = true;
    m_gate->changed.notify_all();
}

// Keeps the order of arrival; an empty id list selects all notifications.
std::vector<std::pair<LONG, std::string>> CoreE2ETest::Notifications(const testsupport::FakeControl& control,
                                                                     const std::vector<LONG>& ids)
{
    std::vector<std::pair<LONG, std::string>> result;
    for (const auto& notification : control.Notifications())
    {
        if (ids.empty() || std::find(ids.begin(), ids.end(), notification.id) != ids.end())
            result.emplace_back(notification.id, Utf8(notification.text));
    }
    return result;
}

// Matches only at the start of the name: "IOperations::" selects "IOperations::MethodEnded", and
// an empty prefix selects every call.
std::vector<std::string> CoreE2ETest::ModelCalls(const std::string& prefix)
{
    std::vector<std::string> calls;
    for (const testsupport::RecordedCall& call : Script().Log().Calls())
        if (call.method.rfind(prefix, 0) == 0)
            calls.push_back(call.method);
    return calls;
}

std::vector<std::string> CoreE2ETest::FrameCalls(const std::string& prefix)
{
    std::vector<std::string> calls;
    for (const testsupport::RecordedCall& call : frame.Log().Calls())
        if (call.method.rfind(prefix, 0) == 0)
            calls.push_back(call.method);
    return calls;
}

std::optional<testsupport::RecordedCall> CoreE2ETest::WaitForFrameCall(const std::string& method, std::size_t count)
{
    return frame.Log().WaitForCalls(method, count);
}

// The count is a running total over the log, as DrainWorker uses it, not a number of further
// calls.
std::optional<testsupport::RecordedCall> CoreE2ETest::WaitForModelCall(const std::string& method, std::size_t count)
{
    return Script().Log().WaitForCalls(method, count);
}
} // namespace coreimpltest
