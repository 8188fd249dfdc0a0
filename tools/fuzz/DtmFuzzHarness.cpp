#include "DtmFuzzHarness.h"
#include "tools/TestFrame/FrameDocuments.h"

#include "Contracts/UiKinds.h"
#include "Dtm/CoreImpl/DTMCoreImpl.h"
#include "Dtm/Documents/DTMInformationDocumentImpl.h"
#include "Dtm/CoreImpl/DeviceModelFactory.h"
#include "Dtm/Documents/DeviceType.h"
#include "Dtm/Core/PersistenceManager.h"
#include "Dtm/CoreImpl/Request.h"
#include "Dtm/DeviceModel/IDeviceModel.h"
#include "Dtm/DeviceModel/IOperations.h"
#include "Dtm/UIManager/UIManager.h"
#include "DeviceModel/Hart/HARTCommunicationService.h"
#include "DeviceModel/Services/BrandingManagerAdapter.h"
#include "Framework/Paths.h"
#include "Framework/Threading/MessagePump.h"
#include "Contracts/EditSessionActions.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Framework/BaseException.h"
#include "Framework/LanguageSupportImpl.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/Logger.h"
#include "Modules/TarvonixKR70/KR70DeviceModelFactory.h"
#include "Platform/Clock.h"
#include "Platform/Messages.h"
#include "Platform/ObjBase.h"
#include "Platform/ObjIdl.h"
#include "Platform/OleAuto.h"
#include "Platform/Com/RegistryFile.h"
#include "support/CallLog.h"
#include "support/DtmHost.h"
#include "support/FakeFrame.h"
#include "support/MemoryStreams.h"
#include "support/TempFolder.h"
#include "support/TempRegistry.h"
#include "support/SingleInterfaceObject.h"
#include "tools/TestFrame/ControlSite.h"
#include "Platform/AtlCtl.h"
#include "Platform/WinInspect.h"
#include "Platform/WinUser.h"
#include "WireChannel.h"
#include "SimulatedWireDevice.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <climits>
#include <memory>
#include <mutex>
#include <thread>
#include <string_view>
#include <vector>

// LeakSanitizer's check, when the program has LeakSanitizer.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));
// The sanitizers' allocation hooks, when the program has a sanitizer.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*))
    __attribute__((weak));

#ifndef KR70_SATELLITE_PATH
#error "KR70_SATELLITE_PATH names the satellite library that carries the channel dictionary class"
#endif
#if !defined(KR70_ONLINE_UI_PATH) || !defined(KR70_OFFLINE_UI_PATH)
#error "KR70_ONLINE_UI_PATH and KR70_OFFLINE_UI_PATH name the control libraries"
#endif

namespace kr70fuzz
{
namespace
{
constexpr char16_t kSystemTag[] = u"PT-101";
constexpr char16_t kSelection[] = u"FDT";
constexpr char16_t kFdt121Version[] = u"<FDT xmlns:fdtvers=\"x-schema:DTMInformationSchema.xml\">"
                                      u"<fdtvers:FDTVersion major=\"1\" minor=\"2\" release=\"1\" build=\"0\"/>"
                                      u"</FDT>";
using kr70frame::kDeviceType;
using kr70frame::kUserInformation;

// A request the harness queues behind the DTM's own: it runs `work`, and
// `unrun` when it ends without running (cancelled or dropped).
class CHarnessRequest final : public CRequest
{
public:
    CHarnessRequest(std::function<void()> work, std::function<void()> unrun)
        : CRequest(RequestTurn::InTurn), m_work(std::move(work)), m_unrun(std::move(unrun))
    {
    }
    RequestEnd Run() override
    {
        m_work();
        return RequestEnd::Done;
    }

protected:
    void Ended(RequestEnd end) override
    {
        if (end != RequestEnd::Done && end != RequestEnd::Refused && m_unrun)
            m_unrun();
    }

private:
    const std::function<void()> m_work;
    const std::function<void()> m_unrun;
};

[[noreturn]] void Finding(const char* entry, const std::string& what)
{
    std::fprintf(stderr, "kr70fuzz: %s: %s\n", entry, what.c_str());
    std::fflush(stderr);
    std::abort();
}

void Expect(bool holds, const char* entry, const std::string& what)
{
    if (!holds)
        Finding(entry, what);
}

std::string Hex(long value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value) & 0xFFFFFFFFul);
    return text;
}

// The DTM object as the DTM library's COM class holds it, on the fake
// frame's thread, without a self reference.
using DtmObject = testsupport::DtmHost<CDTMCoreImpl>;

// The satellite library stays loaded for the rest of the process
// (RTLD_NODELETE): libFuzzer keeps reading the coverage counters of every
// instrumented library it saw loaded, and one that was unmapped and later
// mapped at another address left it reading unmapped memory when it
// gathered an input's features (a crash in libFuzzer itself, most often in
// a fork job's merge, with no input of the DTM's to blame).
HRESULT RegisterChannelDictionary()
{
    void* satellite = ::dlopen(KR70_SATELLITE_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (satellite == nullptr)
        return E_FAIL;
    auto entry = reinterpret_cast<LPFNREGISTERSERVER>(::dlsym(satellite, "DllRegisterServer"));
    const HRESULT result = entry != nullptr ? entry() : E_FAIL;
    ::dlclose(satellite);
    return result;
}

// Whether the DTM holds a device type (set up by IDtm::InitNew or a load).
bool HoldsDeviceType(CDTMCoreImpl& core)
{
    try
    {
        return core.Adapter().Documents().DeviceType().GetNode() != nullptr;
    }
    catch (const CBaseException&)
    {
        return false;
    }
}

IStream* MemoryStream(const void* data, std::size_t size)
{
    IStream* stream = testsupport::NewMemoryStream(data, size);
    if (stream == nullptr)
        Finding("set-up", "no memory stream for the input");
    return stream;
}

using testsupport::StreamContents;

class JumpClock;
JumpClock& TheClock();
void LetTheClockRun();
void HoldTheClock();
IUnknown* NewInertControl();
class Environment;
class ControlsDtm;
void ReleaseControlsDtm(ControlsDtm*& dtm);
void ReleaseKeptCommunication(Environment& env);

class Environment
{
public:
    Environment()
    {
        // The clock first: no timed wait runs yet.
        TheClock();
        if (m_appData.Path().empty())
            Finding("set-up", "no temporary folder");
        ::setenv("KR70_APPDATA", m_appData.Path().c_str(), 1);
        if (m_registry.SetUpResult() != S_OK || RegisterChannelDictionary() != S_OK)
            Finding("set-up", "the channel dictionary cannot be registered (" KR70_SATELLITE_PATH ")");
        InstallDTMInformationDocumentFactory();
        m_previousFactory = SetDeviceModelFactory(&m_factory);

        // The first configuration of the process logger is the one that
        // counts: the DTM objects' own settings are ignored after it.
        const char* trace = std::getenv("KR70_FUZZ_LOG");
        const std::string file = trace != nullptr && *trace != '\0' ? trace : "/dev/null";
        const std::string level = trace != nullptr && *trace != '\0' ? "5" : "1";
        const std::string configuration =
            "<Configuration outFile='" + file + "' truncate='1' logLevel='" + level + "'/>";
        if (!GetLogger()->Configure(_bstr_t(configuration.c_str())))
            Finding("set-up", "the logger cannot be configured with " + configuration);

        m_frame = std::make_unique<testsupport::FakeFrame>();
        PrepareSeeds();
    }

    ~Environment()
    {
        ReleaseKeptCommunication(*this);
        m_frame->Run([this] {
            m_controlSite.reset();
            ReleaseControlsDtm(m_controlsDtm);
            m_channelKeeper = nullptr;
            if (m_control != nullptr)
                m_control->Release();
            if (m_wireChannel != nullptr)
                m_wireChannel->Release();
        });
        for (DtmObject** slot : {&m_loadTarget, &m_configured, &m_running, &m_session, &m_functions, &m_documents,
                                 &m_persistenceNew, &m_withEnvironment, &m_wire, &m_controls, &m_keeper})
            Dispose(*slot);
        m_frame.reset();
        SetDeviceModelFactory(m_previousFactory);
    }

    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    testsupport::FakeFrame& Frame() { return *m_frame; }
    const std::string& SavedDataSet() const { return m_savedDataSet; }
    const std::u16string& OwnParameters() const { return m_ownParameters; }

    // ---- DTM objects, on the frame thread ----

    DtmObject* Create(const char* entry)
    {
        DtmObject* object = m_frame->Run([] { return DtmObject::Create(nullptr, false); });
        Expect(object != nullptr, entry, "the DTM object cannot be initialized");
        return object;
    }

    // As the frame takes a DTM object out of service before it lets it go.
    void Dispose(DtmObject*& object)
    {
        if (object == nullptr)
            return;
        DtmObject* going = object;
        object = nullptr;
        m_frame->Run([going] {
            going->Object().PrepareToRelease();
            going->Release();
        });
    }

    // Persistence InitNew, Environment2, IDtm::InitNew with the KR70.
    void ToRunning(DtmObject& object, const char* entry, bool loaded)
    {
        CDTMCoreImpl& core = object.Object();
        if (!loaded)
            Expect(m_frame->Run([&] { return core.Adapter().Part<IPersistStreamInit>().InitNew(); }) == S_OK, entry, "persistence InitNew refused");
        Expect(Environment2(core), entry, "Environment2 refused");
        if (!loaded)
        {
            VARIANT_BOOL result = VARIANT_FALSE;
            m_frame->Run([&] { return core.Adapter()._InitNew(Bstr(kDeviceType), &result); });
            Expect(result == VARIANT_TRUE, entry, "InitNew with the KR70 device type refused");
        }
        Expect(State(core) == DTMState_Running, entry, "not Running after the set-up");
    }

    bool Environment2(CDTMCoreImpl& core)
    {
        VARIANT_BOOL result = VARIANT_FALSE;
        m_frame->Run([&] {
            IFdtContainer* container = m_frame->Container();
            container->AddRef(); // counted: the DTM releases it
            return core.Adapter()._Environment2(Bstr(kSystemTag), container, Bstr(kFdt121Version), &result);
        });
        return result == VARIANT_TRUE;
    }

    void ToConfigured(DtmObject& object, const char* entry)
    {
        ToRunning(object, entry, false);
        VARIANT_BOOL result = VARIANT_FALSE;
        m_frame->Run([&] { return object.Object().Adapter()._Config(Bstr(kUserInformation), &result); });
        Expect(result == VARIANT_TRUE, entry, "Config with a maintenance user refused");
    }

    DTMState State(CDTMCoreImpl& core)
    {
        return m_frame->Run([&] { return core.Adapter().Status().GetState(); });
    }

    // GetParameters answers S_OK with a document.
    std::u16string Parameters(CDTMCoreImpl& core, const char* entry)
    {
        BSTR text = nullptr;
        const HRESULT hr = m_frame->Run([&] { return core.Adapter().Part<IDtmParameter>().GetParameters(Bstr(kSelection), &text); });
        Expect(hr == S_OK, entry, "GetParameters answered " + Hex(hr));
        Expect(text != nullptr && SysStringLen(text) != 0, entry, "GetParameters answered no document");
        std::u16string document(text, SysStringLen(text));
        SysFreeString(text);
        return document;
    }

    // The data set as the DTM saves it now (the dirty flag kept): what a
    // refused input must leave as it was. Much cheaper than the parameter
    // document, which is built from a template for every GetParameters.
    std::string DataSetBytes(CDTMCoreImpl& core, const char* entry)
    {
        IStream* stream = MemoryStream(nullptr, 0);
        const HRESULT hr = core.Adapter().Part<IPersistStreamInit>().Save(stream, FALSE);
        std::string bytes = StreamContents(stream);
        stream->Release();
        Expect(hr == S_OK, entry, "Save answered " + Hex(hr));
        return bytes;
    }

    // A DTM that serves the next load answers as a new one: state Up, no
    // device type, the tag of a new DTM.
    void ExpectAsCreated(CDTMCoreImpl& core, const char* entry)
    {
        if (!m_createdTagKnown)
        {
            m_createdTag = core.GetTag();
            m_createdTagKnown = true;
        }
        Expect(core.Adapter().Status().GetState() == DTMState_Up, entry, "the DTM for the next load is not in state Up");
        Expect(!HoldsDeviceType(core), entry, "the DTM for the next load holds a device type");
        Expect(core.GetTag() == m_createdTag, entry, "the DTM for the next load has another tag");
    }

    // A control object that takes every notification, for the inputs that
    // register one (frame thread; kept for the process).
    IUnknown* Control()
    {
        if (m_control == nullptr)
            m_control = NewInertControl();
        return m_control;
    }

    // The frame's record of calls would grow with every input.
    void ForgetFrameCalls() { m_frame->Log().Clear(); }

    // As an input starts (frame thread): the frame heard nothing since the
    // input before ended; a call from a thread that input left running would
    // reach the frame in the middle of this one.
    void ExpectNoLateFrameCalls(const char* entry)
    {
        const std::vector<testsupport::RecordedCall> late = m_frame->Log().Calls();
        Expect(late.empty(), entry,
               "the frame was called after the input before had ended (" +
                   (late.empty() ? std::string() : late.front().method) + ")");
    }

    DtmObject* m_loadTarget = nullptr; // state Up, as created
    // The hashes of the data sets that a new DTM loaded after they were
    // saved, in a table of fixed size (a hash at its slot modulo the size):
    // a later hash in the same slot drops the earlier one, which is then
    // loaded again when it comes back. Fixed, so that an input allocates
    // nothing here that it does not free.
    std::vector<std::size_t> m_reloaded = std::vector<std::size_t>(65536, 0);
    DtmObject* m_configured = nullptr; // state Configured
    std::string m_configuredDataSet; // its data set before the next input
    DtmObject* m_running = nullptr;    // state Running
    DtmObject* m_session = nullptr;    // state Configured: the controls' session
    std::string m_sessionDataSet;      // its data set before the next input
    DtmObject* m_functions = nullptr;  // state Configured: the frame's function calls
    DtmObject* m_documents = nullptr;  // state Configured: the frame's other documents
    // State Configured: the DTM of the control objects, what they are handed
    // in its place (its services, the status document the input gives), the
    // frame's window and its site for them, and whether the control
    // libraries are registered (frame thread).
    DtmObject* m_controls = nullptr;
    std::string m_controlsDataSet;
    ControlsDtm* m_controlsDtm = nullptr;
    std::unique_ptr<testframe::CControlSite> m_controlSite;
    bool m_controlLibraries = false;
    IUnknown* m_control = nullptr;
    DtmObject* m_wire = nullptr;       // between wire inputs: Configured, or CommunicationSet (kept)
    std::string m_wireDataSet;         // its data set before the next input
    // The channel of the wire inputs (a reference of the harness's own; the
    // DTM holds another while its communication is set), and whether the
    // DTM kept the communication from the input before.
    WireChannel* m_wireChannel = nullptr;
    bool m_wireCommunicationKept = false;
    // A channel object of m_documents that no input touches: while it holds
    // the new channel's parameter template, the channel of each input finds
    // that text in the process's pool of channel texts instead of adding an
    // entry that outlives the input (which libFuzzer would take for a leak
    // and check with a second run of the input and a scan of the heap).
    IFdtChannelPtr m_channelKeeper;
    DtmObject* m_persistenceNew = nullptr;  // persistence InitNew only: Environment2 next
    // The Environment calls m_persistenceNew has taken since it was created
    // (each call's kind and text, refused ones included), as a hash.
    std::size_t m_environmentHistory = 0;
    // The histories after which an accepted Environment was followed
    // through with InitNew and Config, in a table of fixed size like
    // m_reloaded: the same calls on a new DTM end the same way, and the
    // device model that InitNew builds takes most of an input's time.
    std::vector<std::size_t> m_followedEnvironments = std::vector<std::size_t>(65536, 0);
    DtmObject* m_withEnvironment = nullptr; // persistence InitNew and Environment2: IDtm::InitNew next
    // A configured DTM that lives as long as the environment, as a frame's
    // project holds several: while one DTM object is alive, the process-wide
    // schema cache and language texts are shared and not built again for
    // every new DTM object (which would take most of each input's time).
    DtmObject* m_keeper = nullptr;
    _bstr_t m_createdTag; // the tag of a new DTM object, as the first one had it
    bool m_createdTagKnown = false;

private:
    // The keeper DTM saves its data set and gives its parameter document;
    // the data set loads into another DTM. The run also creates the
    // process-wide objects that the DTM objects share, so that they exist
    // before the harness's own exit handler (see Shared).
    void PrepareSeeds()
    {
        m_keeper = Create("set-up");
        DtmObject* source = m_keeper;
        ToConfigured(*source, "set-up");
        m_ownParameters = Parameters(source->Object(), "set-up");
        IStream* stream = MemoryStream(nullptr, 0);
        const HRESULT saved = m_frame->Run([&] { return source->Object().Adapter().Part<IPersistStreamInit>().Save(stream, TRUE); });
        Expect(saved == S_OK, "set-up", "Save of a configured DTM answered " + Hex(saved));
        m_savedDataSet = StreamContents(stream);
        stream->Release();

        DtmObject* loaded = Create("set-up");
        IStream* input = MemoryStream(m_savedDataSet.data(), m_savedDataSet.size());
        const HRESULT hr = m_frame->Run([&] { return loaded->Object().Adapter().Part<IPersistStreamInit>().Load(input); });
        input->Release();
        Expect(hr == S_OK, "set-up", "Load of a saved data set answered " + Hex(hr));
        ToRunning(*loaded, "set-up", true);
        Dispose(loaded);
        ForgetFrameCalls();
    }

    testsupport::TempFolder m_appData{"kr70-fuzz-appdata"};
    testsupport::TempRegistry m_registry;
    CKR70DeviceModelFactory m_factory;
    IDeviceModelFactory* m_previousFactory = nullptr;
    std::unique_ptr<testsupport::FakeFrame> m_frame;
    std::string m_savedDataSet;
    std::u16string m_ownParameters;
};

// Never destroyed by the exit: see Shutdown and EndProcessWithoutTeardown.
std::unique_ptr<Environment>& Instance()
{
    static auto* instance = new std::unique_ptr<Environment>();
    return *instance;
}

bool& QuickExitWanted()
{
    static bool wanted = false;
    return wanted;
}

// At exit the C library first destroys the main thread's thread-local
// objects (the platform's thread state among them) and only then runs the
// exit handlers and the destructors of static objects, while the fake
// frame's thread and the DTM objects' threads still run: no teardown can be
// done safely that late. The process ends here instead, its output flushed,
// after the leak check that LeakSanitizer would have made at exit (the DTM
// objects that the harness still holds are reachable, no leak).
void ExitWithoutTeardown()
{
    GetLogger()->Flush();
    std::fflush(nullptr);
    if (__lsan_do_recoverable_leak_check != nullptr && __lsan_do_recoverable_leak_check() != 0)
        std::_Exit(23); // LeakSanitizer's exit code
    std::_Exit(0);
}

// With KR70_FUZZ_LOG, a line in the trace where each input's own work
// begins (after the set-up, for the first): the traces of one input run
// at different places of a process's run can be cut out and compared.
// Each line also says how many allocations the process made since the line
// before (on every thread; counted where the program has a sanitizer's
// allocation hooks): what an input built that the trace does not show, a
// table or a memo filled on first use, shows there.
struct InputMark
{
    std::size_t size = 0;
    std::uint32_t hash = 0;
};
InputMark& TracedInput()
{
    static InputMark mark;
    return mark;
}

std::atomic<unsigned long> g_allocations{0};
void CountAllocation(const volatile void*, std::size_t)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
}
void IgnoreFree(const volatile void*)
{
}

// While the process's set-up runs its own inputs (WarmUp): they are neither
// recorded nor counted, and their marks in the trace say so.
bool& WarmingUp()
{
    static bool warming = false;
    return warming;
}

void MarkInputInTrace()
{
    static const bool tracing = [] {
        const char* trace = std::getenv("KR70_FUZZ_LOG");
        const bool traced = trace != nullptr && *trace != '\0';
        if (traced && __sanitizer_install_malloc_and_free_hooks != nullptr)
            __sanitizer_install_malloc_and_free_hooks(&CountAllocation, &IgnoreFree);
        return traced;
    }();
    static std::atomic<unsigned long> inputs{0};
    if (!tracing)
        return;
    const std::string since =
        "; " + std::to_string(g_allocations.exchange(0, std::memory_order_relaxed)) + " allocations since the mark before";
    if (WarmingUp())
        GetLogger()->Log(_bstr_t(("kr70fuzz: the set-up's own input begins" + since).c_str()));
    else
        GetLogger()->Log(_bstr_t(("kr70fuzz: input " + std::to_string(++inputs) + " (" +
                                  std::to_string(TracedInput().size) + " bytes, FNV-1a " +
                                  Hex(static_cast<long>(TracedInput().hash)) + ") begins" + since)
                                     .c_str()));
}

// The environment, set up on first use (while time runs). Time then runs
// for every entry but the wire's, which holds it from input to input (see
// JumpClock): between two wire inputs no DTM thread's timed wait ends.
Environment& Shared(bool holdTime = false)
{
    std::unique_ptr<Environment>& instance = Instance();
    if (!instance || !holdTime)
        LetTheClockRun();
    if (!instance)
    {
        instance = std::make_unique<Environment>();
        // Installed after the set-up, which made the process-wide objects
        // that the DTM objects use: the handler runs before their destructors.
        static const bool handlerInstalled = QuickExitWanted() && std::atexit(ExitWithoutTeardown) == 0;
        (void)handlerInstalled;
    }
    if (holdTime)
        HoldTheClock();
    MarkInputInTrace();
    return *instance;
}

// With KR70_FUZZ_RECORD=<folder>, every input of the process in its order,
// appended to <folder>/inputs-<process id> (each a 4-byte little-endian
// length, then its bytes): a finding that does not replay alone replays
// with the inputs that came before it.
void RecordInput(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t hash = 2166136261u;
    for (std::size_t at = 0; at < size; ++at)
        hash = (hash ^ data[at]) * 16777619u;
    TracedInput() = InputMark{size, hash};
    if (WarmingUp())
        return;
    static std::FILE* const file = [] {
        const char* folder = std::getenv("KR70_FUZZ_RECORD");
        if (folder == nullptr || *folder == '\0')
            return static_cast<std::FILE*>(nullptr);
        const std::string path = std::string(folder) + "/inputs-" + std::to_string(::getpid());
        std::FILE* opened = std::fopen(path.c_str(), "wb");
        if (opened == nullptr)
            Finding("set-up", "the record of inputs cannot be written to " + path);
        return opened;
    }();
    if (file == nullptr)
        return;
    const std::uint32_t length = static_cast<std::uint32_t>(size);
    const unsigned char prefix[4] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                                     static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
    std::fwrite(prefix, 1, sizeof prefix, file);
    std::fwrite(data, 1, size, file);
    std::fflush(file);
}

Outcome Check(bool accepted)
{
    return accepted ? Outcome::Accepted : Outcome::Refused;
}

// Leniently decoded UTF-8 (see the header).
std::u16string DecodeUtf8(const std::uint8_t* data, std::size_t size)
{
    std::u16string text;
    text.reserve(size);
    std::size_t at = 0;
    while (at < size)
    {
        const std::uint8_t lead = data[at];
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool wellFormed = length != 0 && at + length <= size;
        for (std::size_t i = 1; wellFormed && i < length; ++i)
        {
            wellFormed = (data[at + i] & 0xC0) == 0x80;
            code = (code << 6) | (data[at + i] & 0x3F);
        }
        if (wellFormed)
        {
            const char32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
            wellFormed = code >= minimum && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        }
        if (!wellFormed)
        {
            text.push_back(static_cast<char16_t>(lead));
            ++at;
            continue;
        }
        if (code >= 0x10000)
        {
            code -= 0x10000;
            text.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        }
        else
        {
            text.push_back(static_cast<char16_t>(code));
        }
        at += length;
    }
    return text;
}

} // namespace

std::u16string InputText(const std::uint8_t* data, std::size_t size)
{
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE)
    {
        std::u16string text;
        text.reserve(size / 2);
        for (std::size_t at = 2; at + 1 < size; at += 2)
            text.push_back(static_cast<char16_t>(data[at] | (data[at + 1] << 8)));
        return text;
    }
    return DecodeUtf8(data, size);
}

// Each entry point does the work of one input in one call on the frame
// thread: the DTM object lives there, and every extra trip to the thread
// costs more than most inputs take.

Outcome LoadDataSet(const std::uint8_t* data, std::size_t size)
{
    RecordInput(data, size);
    static const char kEntry[] = "IPersistStreamInit::Load";
    Environment& env = Shared();
    const bool accepted = env.Frame().Run([&] {
        if (env.m_loadTarget == nullptr)
            env.m_loadTarget = env.Create(kEntry);
        CDTMCoreImpl& core = env.m_loadTarget->Object();
        env.ExpectAsCreated(core, kEntry);

        const _bstr_t tagBefore = core.GetTag();
        IStream* stream = MemoryStream(data, size);
        const HRESULT hr = core.Adapter().Part<IPersistStreamInit>().Load(stream);
        stream->Release();
        Expect(hr == S_OK || hr == E_FAIL, kEntry, "answered " + Hex(hr));
        const DTMState state = core.Adapter().Status().GetState();

        if (hr == S_OK)
        {
            Expect(state == DTMState_ExistingCreated, kEntry, "accepted, but the state is " + std::to_string(state));
            Expect(env.Environment2(core), kEntry, "accepted, but Environment2 refused");
            Expect(core.Adapter().Status().GetState() == DTMState_Running, kEntry, "accepted, but Environment2 did not reach Running");
            VARIANT_BOOL configured = VARIANT_FALSE;
            core.Adapter()._Config(Bstr(kUserInformation), &configured);
            Expect(configured == VARIANT_TRUE, kEntry, "accepted, but Config refused");

            // What the DTM made of the input it saves again, GetSizeMax
            // tells the size beforehand, and a new DTM loads it.
            ULARGE_INTEGER sizeMax{};
            const HRESULT sized = core.Adapter().Part<IPersistStreamInit>().GetSizeMax(&sizeMax);
            Expect(sized == S_OK, kEntry, "accepted, but GetSizeMax answered " + Hex(sized));
            IStream* saved = MemoryStream(nullptr, 0);
            const HRESULT written = core.Adapter().Part<IPersistStreamInit>().Save(saved, TRUE);
            const std::string bytes = StreamContents(saved);
            saved->Release();
            Expect(written == S_OK, kEntry, "accepted, but Save answered " + Hex(written));
            Expect(sizeMax.QuadPart == bytes.size(), kEntry,
                   "GetSizeMax answered " + std::to_string(sizeMax.QuadPart) + ", Save wrote " +
                       std::to_string(bytes.size()) + " bytes");
            env.Dispose(env.m_loadTarget);

            // A new DTM loads what was saved; a data set that a new DTM
            // loaded before (the input itself, or the same bytes saved after
            // an earlier input) is not tried again.
            const std::size_t hash = std::hash<std::string>()(bytes) | 1; // never the empty slot's 0
            std::size_t& slot = env.m_reloaded[hash % env.m_reloaded.size()];
            const bool known = (bytes.size() == size && std::equal(bytes.begin(), bytes.end(),
                                                                   reinterpret_cast<const char*>(data))) ||
                               slot == hash;
            if (!known)
            {
                DtmObject* again = env.Create(kEntry);
                IStream* reread = MemoryStream(bytes.data(), bytes.size());
                const HRESULT reloaded = again->Object().Adapter().Part<IPersistStreamInit>().Load(reread);
                reread->Release();
                env.Dispose(again);
                Expect(reloaded == S_OK, kEntry, "the data set saved after the input was accepted is refused (" +
                                                     Hex(reloaded) + ")");
                slot = hash;
            }
        }
        else
        {
            Expect(state == DTMState_Up, kEntry, "refused, but the state moved to " + std::to_string(state));
            Expect(!HoldsDeviceType(core), kEntry, "refused, but the DTM adopted the device type of the input");
            // A load that failed after the DTM set itself up for the input's
            // device type (the tag then names it) must leave a DTM that the
            // frame can still set up. Otherwise the DTM is as new and serves
            // the next input.
            if (core.GetTag() != tagBefore)
            {
                env.ToRunning(*env.m_loadTarget, kEntry, false);
                env.Dispose(env.m_loadTarget);
            }
        }
        return hr == S_OK;
    });
    env.ForgetFrameCalls();
    return Check(accepted);
}

Outcome SetParameters(const std::uint8_t* data, std::size_t size)
{
    RecordInput(data, size);
    static const char kEntry[] = "IDtmParameter::SetParameters";
    Environment& env = Shared();
    const _bstr_t text = Bstr(InputText(data, size));
    const bool accepted = env.Frame().Run([&] {
        if (env.m_configured == nullptr)
        {
            env.m_configured = env.Create(kEntry);
            env.ToConfigured(*env.m_configured, kEntry);
            env.m_configuredDataSet = env.DataSetBytes(env.m_configured->Object(), kEntry);
        }
        CDTMCoreImpl& core = env.m_configured->Object();

        VARIANT_BOOL answer = 7;
        const HRESULT hr = core.Adapter().Part<IDtmParameter>().SetParameters(Bstr(kSelection), text, &answer);
        Expect(hr == S_OK, kEntry, "answered " + Hex(hr));
        Expect(answer == VARIANT_TRUE || answer == VARIANT_FALSE, kEntry, "answered the flag " + std::to_string(answer));
        Expect(core.Adapter().Status().GetState() == DTMState_Configured, kEntry,
               "the state moved to " + std::to_string(core.Adapter().Status().GetState()));
        Expect(!core.Adapter().GetPersistenceManager()->IsDataSetLocked(), kEntry, "the data-set lock was not given back");

        if (answer == VARIANT_TRUE)
        {
            env.Parameters(core, kEntry);
            // Back to the DTM's own parameters, so that the next input meets the same DTM.
            VARIANT_BOOL restored = VARIANT_FALSE;
            core.Adapter().Part<IDtmParameter>().SetParameters(Bstr(kSelection), Bstr(env.OwnParameters()), &restored);
            Expect(restored == VARIANT_TRUE, kEntry, "after an accepted document the DTM refuses its own parameters");
            Expect(!core.Adapter().GetPersistenceManager()->IsDataSetLocked(), kEntry,
                   "the data-set lock was not given back after the DTM's own parameters");
            // The data-set state may have moved to "modified": the new reference.
            env.m_configuredDataSet = env.DataSetBytes(core, kEntry);
        }
        else
        {
            Expect(env.DataSetBytes(core, kEntry) == env.m_configuredDataSet, kEntry,
                   "a refused document changed the DTM's data set");
        }
        return answer == VARIANT_TRUE;
    });
    env.ForgetFrameCalls();
    return Check(accepted);
}

Outcome Config(const std::uint8_t* data, std::size_t size)
{
    RecordInput(data, size);
    static const char kEntry[] = "IDtm::Config";
    Environment& env = Shared();
    const _bstr_t text = Bstr(InputText(data, size));
    const bool accepted = env.Frame().Run([&] {
        if (env.m_running == nullptr)
        {
            env.m_running = env.Create(kEntry);
            env.ToRunning(*env.m_running, kEntry, false);
        }
        CDTMCoreImpl& core = env.m_running->Object();

        VARIANT_BOOL answer = 7;
        const HRESULT hr = core.Adapter()._Config(text, &answer);
        Expect(hr == S_OK, kEntry, "answered " + Hex(hr));
        Expect(answer == VARIANT_TRUE || answer == VARIANT_FALSE, kEntry, "answered the flag " + std::to_string(answer));
        const DTMState state = core.Adapter().Status().GetState();
        if (answer == VARIANT_TRUE)
        {
            Expect(state == DTMState_Configured, kEntry, "accepted, but the state is " + std::to_string(state));
            env.Parameters(core, kEntry);
            env.Dispose(env.m_running);
        }
        else
        {
            Expect(state == DTMState_Running, kEntry, "refused, but the state moved to " + std::to_string(state));
        }
        return answer == VARIANT_TRUE;
    });
    env.ForgetFrameCalls();
    return Check(accepted);
}

namespace
{
// ---- Structured inputs: a list of calls (see the header) ----

constexpr std::uint8_t kRecordSeparator = 0x1E;
constexpr std::uint8_t kFieldSeparator = 0x1F;
constexpr std::size_t kMostCalls = 48;

struct Record
{
    char op = 0;
    std::vector<std::u16string> fields;

    std::u16string Field(std::size_t index) const { return index < fields.size() ? fields[index] : std::u16string(); }
    // The field as a decimal number (a leading '-' allowed), saturated to
    // the range of a LONG; 0 for a field that is no number.
    LONG Number(std::size_t index) const
    {
        const std::u16string text = Field(index);
        std::size_t at = 0;
        const bool negative = !text.empty() && text[0] == u'-';
        at += negative ? 1 : 0;
        long long value = 0;
        for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at)
            value = std::min<long long>(value * 10 + (text[at] - u'0'), 1LL << 40);
        value = negative ? -value : value;
        return static_cast<LONG>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
    }
};

std::vector<Record> Records(const std::uint8_t* data, std::size_t size, std::size_t most = kMostCalls)
{
    std::vector<Record> records;
    std::size_t at = 0;
    while (at < size && records.size() < most)
    {
        std::size_t end = at;
        while (end < size && data[end] != kRecordSeparator)
            ++end;
        if (end > at)
        {
            Record record;
            record.op = static_cast<char>(data[at]);
            std::size_t field = at + 1;
            while (field < end && data[field] == ' ')
                ++field;
            while (field <= end)
            {
                std::size_t stop = field;
                while (stop < end && data[stop] != kFieldSeparator)
                    ++stop;
                record.fields.push_back(DecodeUtf8(data + field, stop - field));
                field = stop + 1;
            }
            records.push_back(std::move(record));
        }
        at = end + 1;
    }
    return records;
}

// The answers the DTM's COM operations document: S_OK, or E_FAIL after a
// logged failure; a flag is VARIANT_TRUE or VARIANT_FALSE.
void ExpectAnswer(const char* entry, const char* call, HRESULT hr)
{
    Expect(hr == S_OK || hr == E_FAIL, entry, std::string(call) + " answered " + Hex(hr));
}
// The items answer a failure with the framework error's own HRESULT
// (FACILITY_ITF, its code) and the error information set.
void ExpectItemAnswer(const char* entry, const char* call, HRESULT hr)
{
    constexpr unsigned kFacilityItf = 4;
    Expect(hr == S_OK || (FAILED(hr) && ((static_cast<unsigned long>(hr) >> 16) & 0x1FFF) == kFacilityItf), entry,
           std::string(call) + " answered " + Hex(hr));
}
void ExpectFlag(const char* entry, const char* call, VARIANT_BOOL flag)
{
    Expect(flag == VARIANT_TRUE || flag == VARIANT_FALSE, entry, std::string(call) + " answered the flag " +
                                                                      std::to_string(flag));
}
// A text answer (a null BSTR is an empty text); freed here.
void ExpectText(const char* entry, const char* call, HRESULT hr, BSTR text)
{
    ExpectAnswer(entry, call, hr);
    SysFreeString(text);
}

bool MethodRunning(CDTMCoreImpl& core)
{
    IDeviceModel* model = core.GetDeviceModel();
    IOperations* operations = model != nullptr ? model->GetOperations() : nullptr;
    return operations != nullptr && operations->IsMethodRunning();
}

// The platform's clock for the whole process: the system's, moved ahead by
// the wire target whenever the DTM waits for something that does not come
// (an answer never given, a late one, a retry's pause), so that a wait of
// seconds costs the input none. Ahead is ahead for every timed wait of the
// process: a wait ends no later than it would have.
//
// While the wire target runs (Hold) the clock stands still and moves only
// when the harness moves it (Jump): a timed wait of the DTM ends only
// because the harness found everything else at rest, never because the
// machine was slow or fast, so that an input takes the same turns, and
// reaches the same code, each time it runs. The other entries let it run
// again (Release), from where it stood.
class JumpClock final : public IClock
{
public:
    ULONGLONG NowMilliseconds() override { return NowMicroseconds() / 1000; }
    ULONGLONG NowMicroseconds() override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_held ? m_heldAt : System() + m_ahead;
    }
    bool AdvancesByItself() override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return !m_held;
    }
    void Jump(ULONGLONG milliseconds)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            (m_held ? m_heldAt : m_ahead) += milliseconds * 1000;
        }
        Kr70NotifyClockChanged();
    }
    // From now on time moves only by Jump (frame thread).
    void Hold()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_held)
                return;
            m_heldAt = System() + m_ahead;
            m_held = true;
        }
        Kr70NotifyClockChanged();
    }
    // Time runs again, on from where it stood.
    void Release()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_held)
                return;
            m_ahead = m_heldAt - System();
            m_held = false;
        }
        Kr70NotifyClockChanged();
    }

private:
    static ULONGLONG System()
    {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
    }
    std::mutex m_mutex;
    bool m_held = false;
    ULONGLONG m_heldAt = 0; // microseconds, while held
    ULONGLONG m_ahead = 0;  // microseconds ahead of the system's (it only grows)
};

// Installed once, before the first DTM object, and never taken back (its
// scale is the system clock's plus what it jumped).
JumpClock& TheClock()
{
    static JumpClock* const clock = [] {
        auto* installed = new JumpClock();
        Kr70SetClock(installed);
        return installed;
    }();
    return *clock;
}

void LetTheClockRun()
{
    TheClock().Release();
}

void HoldTheClock()
{
    TheClock().Hold();
}

// While a wire input runs (frame thread): the channel whose answers the
// waits below deliver.
//
// Time moves only when nothing else can: the clock (held) jumps once no
// answer is due, no request or message came since the last look, and every
// other thread of the platform is blocked in one of its waits
// (Kr70ThreadsAtWork), so that a DTM thread that computes, or waits for the
// processor on a loaded machine, never sees its wait for an answer expire
// early; the same input takes the same turns however fast the machine is,
// and the harness never waits for time that does not pass. A thread blocked
// outside the platform's waits counts as at work: after kFallback of real
// time in which nothing moved the clock jumps all the same.
struct WireServer
{
    WireChannel* channel = nullptr;
    std::size_t requestsSeen = 0;
    bool quiet = false;   // nothing moved since the last still point
    bool stillNow = false; // this step was the still point

    // One step, taken while every other thread of the platform rests: a
    // message served, a new request or an answer delivered (one that is due)
    // is a move; after none, the first step is the still point (the caller
    // may act on it: a running method is cancelled as its control closes),
    // the next moves the clock to the next late answer, or past the DTM's
    // longest wait for an answer.
    void Step(bool moved)
    {
        stillNow = false;
        if (moved || channel->Requests() != requestsSeen || channel->DeliverNext())
        {
            requestsSeen = channel->Requests();
            quiet = false;
            return;
        }
        if (!quiet)
        {
            quiet = true;
            stillNow = true;
            return;
        }
        quiet = false;
        const ULONGLONG now = Kr70GetClock().NowMilliseconds();
        const std::optional<unsigned long long> late = channel->NextLateAnswer();
        TheClock().Jump(late && *late > now ? *late - now : late ? 1 : kBeyondTheLongestWait);
    }

    static constexpr std::chrono::milliseconds kFallback{250};

    // One look at `event` and the thread's messages, once every other thread
    // of the platform rests (blocked in one of its waits, a sent message or a
    // call to this thread): the harness acts only between the other threads'
    // turns, never beside them, so that which comes first (an answer or the
    // wait for it, a message or the state it reports) is the same at every
    // run. A message (the DTM's request to the channel) is served, and the
    // step after it answers. True when the event is signalled. A thread
    // blocked outside the platform's waits counts as at work: after kFallback
    // of real time the look is taken all the same.
    bool Slice(HANDLE event)
    {
        stillNow = false;
        AwaitRest();
        const DWORD result = MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT);
        if (result == WAIT_OBJECT_0)
            return true;
        const bool message = result == WAIT_OBJECT_0 + 1;
        if (message)
            Threading::PumpMessages();
        Step(message);
        return false;
    }

    // Waits (in real time) until every other thread of the platform rests,
    // at most kFallback. The harness calls the DTM only then: a call made
    // while the DTM's worker still ran (a request queued behind the one it
    // runs, or to an idle worker) took other turns. The platform wakes the
    // wait when a thread blocks or ends, so the harness neither polls nor
    // looks late.
    static void AwaitRest() { Kr70AwaitThreadsAtRest(static_cast<DWORD>(kFallback.count())); }
    // Above the DTM's limit for a data exchange (30 s); a connect's (60 s) takes two.
    static constexpr ULONGLONG kBeyondTheLongestWait = 31000;
};
WireServer* g_wire = nullptr;

// Waits, serving the frame thread's messages, until the DTM's worker has
// run everything queued so far (a request queued behind them runs), or,
// with `stopAtMethod`, until a device method runs (it may wait for its
// page's answer, which only a later call gives; on the wire, once the
// channel is quiet). Without it, a running method is cancelled as the
// control does when it closes. Bounded: a worker that does not get there
// within 30 s of real time is a finding.
//
// While a release's shutdown thread stops the worker, its queue is closed
// and refuses the harness's request (ended as refused: it never signals);
// the harness serves on and asks again until the worker has ended (nothing
// left to wait for) or a worker started anew takes the request.
void DrainWorker(CDTMCoreImpl& core, const char* entry, bool stopAtMethod = false)
{
    // Shared with the request, which may run after this wait gave up.
    const std::shared_ptr<void> done(CreateEventW(nullptr, TRUE, FALSE, nullptr), [](HANDLE event) {
        CloseHandle(event);
    });
    const auto signal = [done] { SetEvent(done.get()); };
    HANDLE event = done.get();
    bool queued = false;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < bound)
    {
        if (!queued)
        {
            if (!core.Requests().IsRunning())
                return;
            if (g_wire != nullptr)
                WireServer::AwaitRest();
            queued = core.Requests().Queue(std::make_unique<CHarnessRequest>(signal, signal));
        }
        if (g_wire != nullptr ? g_wire->Slice(event) : Threading::WaitWithMessagePump(1, &event, FALSE, 10) == WAIT_OBJECT_0)
            return;
        // (On the wire, looked at only at a still point: how often the
        // harness looks must not show in what the DTM's code counts.)
        if ((g_wire == nullptr || g_wire->stillNow) && MethodRunning(core))
        {
            if (stopAtMethod)
                return;
            VARIANT_BOOL cancelled = VARIANT_FALSE;
            core.MethodInteraction()._CancelMethod(Bstr(u""), &cancelled);
        }
    }
    Finding(entry, "the DTM's worker did not finish its requests within 30 s");
}

// A running device method is cancelled as the control does when it closes,
// and the worker drained.
void EndMethodsAndDrain(CDTMCoreImpl& core, const char* entry)
{
    for (int round = 0; round < 4; ++round)
    {
        DrainWorker(core, entry);
        if (!MethodRunning(core) && core.Requests().Count() == 0)
            return;
    }
    Expect(!MethodRunning(core), entry, "a device method still runs after it was cancelled and the worker drained");
    Expect(core.Requests().Count() == 0, entry, "requests are still queued after the worker drained");
}

void ExpectConfiguredAndUnlocked(CDTMCoreImpl& core, const char* entry)
{
    Expect(core.Adapter().Status().GetState() == DTMState_Configured, entry, "the state moved to " + std::to_string(core.Adapter().Status().GetState()));
    Expect(!core.Adapter().GetPersistenceManager()->IsDataSetLocked(), entry, "the data-set lock was not given back");
}

// Whether the text loads as an XML document (not validated).
bool IsXmlDocument(const std::u16string& text)
{
    try
    {
        return GetXMLLoader()->LoadFromString(Bstr(text), false) != nullptr;
    }
    catch (const CBaseException&)
    {
        return false;
    }
    catch (const _com_error&)
    {
        return false;
    }
}

// The hash of a DTM's calls so far, with one more call of that kind and text.
std::size_t HistoryWith(std::size_t history, char op, const std::u16string& text)
{
    const std::size_t call = std::hash<std::u16string>()(text) ^ static_cast<unsigned char>(op);
    return history ^ (call + 0x9E3779B97F4A7C15ull + (history << 6) + (history >> 2));
}

const char16_t* ProgIdOfKind(LONG kind)
{
    return kind == kUiKindOnline ? kOnlineControlProgId : kOfflineControlProgId;
}
} // namespace

namespace
{
// A control object for _RegisterActiveXControl, as a control registers
// itself (IDtmActiveXControl and IUpdateUI): takes every call and
// notification. Its count is atomic: the DTM may release it on any thread.
class InertControl final : public IDispatchImpl<IDtmActiveXControl>, public IDispatchImpl<IUpdateUI>
{
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (iid == uuidof<IUnknown>() || iid == uuidof<IDispatch>() || iid == uuidof<IDtmActiveXControl>())
            *object = static_cast<IDtmActiveXControl*>(this);
        else if (iid == uuidof<IUpdateUI>())
            *object = static_cast<IUpdateUI*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT Init(BSTR, BSTR, IUnknown*, VARIANT_BOOL* result) override
    {
        if (result != nullptr)
            *result = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT PrepareToRelease(VARIANT_BOOL* result) override { return Init(nullptr, nullptr, nullptr, result); }
    HRESULT OnUpdateUI(LONG, VARIANT) override { return S_OK; }

private:
    std::atomic<ULONG> m_references{1};
};

IUnknown* NewInertControl()
{
    return static_cast<IDtmActiveXControl*>(new InertControl());
}

// What the calls of one input did, for the checks at its end.
struct SessionState
{
    bool accepted = false;
    bool applied = false;
    // A device method started in this session (by its button or by an
    // edit action's page), which may run, wait or be about to run: the
    // session before ended with every method ended.
    bool methodMayRun = false;
    // A call that may change the saved data set was accepted (an edit
    // action, a method, a queued read, a transfer).
    bool mayChangeDataSet = false;
    // Controls registered in this input (invoke id, whether it asked for the data-set lock).
    std::vector<std::pair<std::u16string, bool>> registered;
    bool itemsChanged = false;
    // The worker queue's size before the first item the session set.
    ULONG queueItemsBefore = 0;
};

// A VARIANT of the kind the number chooses, its value from the text; by
// reference into `keep`, which must outlive its use. Only what a COM caller
// can hand over (no dangling pointers): the value types, null or a live
// interface, and references to values.
struct VariantKeep
{
    LONG number = 0;
    double real = 0;
    _bstr_t text;
    BSTR raw = nullptr;
    VARIANT inner{};
};
VARIANT FuzzVariant(LONG selector, const std::u16string& text, LONG number, VariantKeep& keep, IUnknown* object)
{
    static constexpr VARTYPE kTypes[] = {
        VT_EMPTY, VT_NULL, VT_I2,  VT_I4,  VT_R4,   VT_R8,   VT_CY,   VT_DATE, VT_BSTR, VT_DISPATCH,
        VT_ERROR, VT_BOOL, VT_UNKNOWN, VT_I1, VT_UI1, VT_UI2, VT_UI4, VT_I8, VT_UI8, VT_INT,
        VT_UINT,  VT_VOID, VT_HRESULT, VT_BYREF | VT_I4, VT_BYREF | VT_BSTR, VT_BYREF | VT_VARIANT,
        VT_BYREF | VT_R8, VT_BSTR /* null */, VT_DECIMAL,
    };
    const std::size_t index = static_cast<std::size_t>(selector < 0 ? -static_cast<long long>(selector) : selector) %
                              (sizeof kTypes / sizeof kTypes[0]);
    const std::string utf8 = testsupport::ToUtf8(text);
    keep.real = std::strtod(utf8.c_str(), nullptr);
    keep.number = number;
    keep.text = Bstr(text);
    keep.raw = keep.text.GetBSTR();
    VARIANT value;
    VariantInit(&value);
    value.vt = kTypes[index];
    switch (kTypes[index])
    {
    case VT_R4:
        value.fltVal = static_cast<FLOAT>(keep.real);
        break;
    case VT_R8:
    case VT_DATE:
        value.dblVal = keep.real;
        break;
    case VT_BSTR:
        value.bstrVal = index + 2 == sizeof kTypes / sizeof kTypes[0] ? nullptr : keep.raw;
        break;
    case VT_DISPATCH:
        value.pdispVal = nullptr;
        break;
    case VT_UNKNOWN:
        value.punkVal = (number & 1) != 0 ? object : nullptr;
        break;
    case VT_BOOL:
        value.boolVal = static_cast<VARIANT_BOOL>(number);
        break;
    case VT_BYREF | VT_I4:
        value.plVal = &keep.number;
        break;
    case VT_BYREF | VT_BSTR:
        value.pbstrVal = &keep.raw;
        break;
    case VT_BYREF | VT_VARIANT:
        VariantInit(&keep.inner);
        keep.inner.vt = VT_BSTR;
        keep.inner.bstrVal = keep.raw;
        value.pvarVal = &keep.inner;
        break;
    case VT_BYREF | VT_R8:
        value.pdblVal = &keep.real;
        break;
    case VT_DECIMAL:
        value.llVal = 0; // no value of its own here: the union's zero
        break;
    default:
        value.llVal = number;
        break;
    }
    return value;
}

// One call a control makes into the DTM (IParameterAccess, IMethodInteraction,
// IDTMBaseServices, IUserInteraction), with the checks of its answer; false
// for a record that names no such call.
bool SessionCall(Environment& env, CDTMCoreImpl& core, const Record& call, SessionState& state, const char* entry,
                 IUnknown* control)
{
    const LONG kind = call.Number(0);
    const auto progIdOr = [&](std::size_t field) {
        const std::u16string given = call.Field(field);
        return given.empty() ? std::u16string(ProgIdOfKind(kind)) : given;
    };
    switch (call.op)
    {
    case 'v': // the value typed into a control's field
    {
        BSTR error = nullptr;
        const HRESULT hr = core.ParameterAccess()._SetParameterValue(kind, call.Number(1), Bstr(call.Field(2)), &error);
        state.accepted |= hr == S_OK && error != nullptr && SysStringLen(error) == 0;
        ExpectText(entry, "_SetParameterValue", hr, error);
        break;
    }
    case 'e': // an edit-session action with its argument (a parameter id, a page, a function id)
    {
        VARIANT_BOOL result = 7;
        const LONG action = call.Number(1);
        const HRESULT hr = core.ParameterAccess()._ManageEditSession(kind, action, Bstr(call.Field(2)), &result);
        ExpectAnswer(entry, "_ManageEditSession", hr);
        ExpectFlag(entry, "_ManageEditSession", result);
        state.accepted |= result == VARIANT_TRUE;
        state.applied |= result == VARIANT_TRUE && action == EditActionApply;
        state.methodMayRun |= result == VARIANT_TRUE;
        state.mayChangeDataSet |= result == VARIANT_TRUE;
        break;
    }
    case 'c': // the list of a view's controls
    {
        BSTR viewData = nullptr;
        const HRESULT hr = core.ParameterAccess()._GetControlsViewData(kind, Bstr(call.Field(1)), &viewData);
        state.accepted |= hr == S_OK;
        ExpectText(entry, "_GetControlsViewData", hr, viewData);
        break;
    }
    case 'r': // a method page's answer
    {
        // With no method started in this session, and none running or
        // queued, no method can take it. (A method's request that the
        // worker has taken but not yet started is neither queued nor
        // running: only the session's own calls tell that none comes.)
        const bool noMethod = !state.methodMayRun && !MethodRunning(core) && core.Requests().Count() == 0;
        VARIANT_BOOL done = 7;
        const HRESULT hr = core.MethodInteraction()._SetMethodResponse(Bstr(call.Field(0)), &done);
        ExpectAnswer(entry, "_SetMethodResponse", hr);
        ExpectFlag(entry, "_SetMethodResponse", done);
        Expect(!(noMethod && done == VARIANT_TRUE), entry, "_SetMethodResponse took an answer while no method ran");
        state.accepted |= done == VARIANT_TRUE;
        break;
    }
    case 'm': // a device method started by its button
    {
        VARIANT_BOOL started = 7;
        const HRESULT hr = core.MethodInteraction()._StartMethod(Bstr(ProgIdOfKind(kind)), Bstr(call.Field(1)), &started);
        Expect(hr == S_OK, entry, "_StartMethod answered " + Hex(hr));
        ExpectFlag(entry, "_StartMethod", started);
        state.methodMayRun |= started == VARIANT_TRUE;
        state.mayChangeDataSet |= started == VARIANT_TRUE;
        break;
    }
    case 'x': // the method cancelled
    {
        VARIANT_BOOL done = 7;
        const HRESULT hr = core.MethodInteraction()._CancelMethod(Bstr(call.Field(0)), &done);
        ExpectAnswer(entry, "_CancelMethod", hr);
        ExpectFlag(entry, "_CancelMethod", done);
        break;
    }
    case 'w': // the worker catches up (as time passes between a person's steps)
        DrainWorker(core, entry, true);
        break;
    case 'l': // _GetLayoutDescription(progId, kind)
    case 'g': // _GetViewData(progId, kind, view)
    case 'y': // _GetViewLayoutDescription(progId, kind, view)
    {
        BSTR text = nullptr;
        const _bstr_t progId = Bstr(progIdOr(call.op == 'l' ? 1 : 2));
        const HRESULT hr = call.op == 'l'   ? core.ParameterAccess()._GetLayoutDescription(progId, kind, &text)
                           : call.op == 'g' ? core.ParameterAccess()._GetViewData(progId, kind, call.Number(1), &text)
                                            : core.ParameterAccess()._GetViewLayoutDescription(progId, kind, call.Number(1), &text);
        state.accepted |= hr == S_OK && text != nullptr && SysStringLen(text) != 0;
        ExpectText(entry, "a layout or view data", hr, text);
        break;
    }
    case 'd': // _GetParameterDescription(kind, parameter)
    {
        LONG descriptorKind = -7;
        BSTR text = nullptr;
        const HRESULT hr = core.ParameterAccess()._GetParameterDescription(kind, call.Number(1), &descriptorKind, &text);
        state.accepted |= hr == S_OK;
        ExpectText(entry, "_GetParameterDescription", hr, text);
        break;
    }
    case 'q': // _QueueParameterRead(kind, owner, parameter, priority)
    {
        VARIANT_BOOL queued = VARIANT_FALSE;
        const HRESULT hr = core.ParameterAccess()._QueueParameterRead(kind, Bstr(call.Field(1)), static_cast<ULONG>(call.Number(2)),
                                                    call.Number(3), &queued);
        Expect(hr == S_OK, entry, "_QueueParameterRead answered " + Hex(hr));
        state.mayChangeDataSet = true;
        break;
    }
    case 'V': // IDTMBaseServices::_GetVersionInfo
    case 'G': // _GetDTMInfo: the DTM's status document, as a control reads it
    {
        BSTR text = nullptr;
        const HRESULT hr = call.op == 'V' ? core.Adapter().Part<IDTMBaseServices>()._GetVersionInfo(&text) : core.Adapter().Part<IDTMBaseServices>()._GetDTMInfo(&text);
        if (call.op == 'V')
            ExpectAnswer(entry, "_GetVersionInfo", hr);
        else
            ExpectItemAnswer(entry, "_GetDTMInfo", hr);
        SysFreeString(text);
        state.accepted |= hr == S_OK;
        break;
    }
    case 'o': // _QueueParameterWrite(kind, owner, parameter, value): not offered (E_NOTIMPL) or answered
    {
        VARIANT_BOOL queued = 7;
        const HRESULT hr = core.ParameterAccess()._QueueParameterWrite(
            kind, Bstr(call.Field(1)), static_cast<ULONG>(call.Number(2)), Bstr(call.Field(3)), &queued);
        Expect(hr == E_NOTIMPL || hr == S_OK || hr == E_FAIL, entry, "_QueueParameterWrite answered " + Hex(hr));
        if (hr != E_NOTIMPL)
            ExpectFlag(entry, "_QueueParameterWrite", queued);
        state.mayChangeDataSet |= hr == S_OK && queued == VARIANT_TRUE;
        break;
    }
    case 'Q': // _CancelQueuedReads(owner, any owner)
    case 'W': // _CancelQueuedWrites(owner, any owner)
    {
        VARIANT_BOOL result = 7;
        const VARIANT_BOOL anyOwner = call.Number(1) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        const HRESULT hr = call.op == 'Q' ? core.ParameterAccess()._CancelQueuedReads(Bstr(call.Field(0)), anyOwner, &result)
                                          : core.ParameterAccess()._CancelQueuedWrites(Bstr(call.Field(0)), anyOwner, &result);
        ExpectAnswer(entry, "a cancel of queued requests", hr);
        ExpectFlag(entry, "a cancel of queued requests", result);
        break;
    }
    case 't': // _GetText(key)
    {
        BSTR text = nullptr;
        const HRESULT hr = core.Adapter().Part<IDTMBaseServices>()._GetText(Bstr(call.Field(0)), &text);
        state.accepted |= hr == S_OK && text != nullptr && SysStringLen(text) != 0;
        ExpectText(entry, "_GetText", hr, text);
        break;
    }
    case 'i': // _GetItem(name)
    {
        VARIANT value;
        VariantInit(&value);
        const HRESULT hr = core.Adapter().Part<IDTMBaseServices>()._GetItem(Bstr(call.Field(0)), &value);
        ExpectItemAnswer(entry, "_GetItem", hr);
        state.accepted |= hr == S_OK && value.vt != VT_EMPTY;
        VariantClear(&value);
        break;
    }
    case 's': // _SetItem(name, a VARIANT of the chosen type with the text's value)
    {
        VariantKeep keep;
        VARIANT value = FuzzVariant(call.Number(1), call.Field(2), call.Number(2), keep, control);
        VARIANT_BOOL done = 7;
        if (!state.itemsChanged)
            state.queueItemsBefore = core.Requests().MaxItems();
        const HRESULT hr = core.Adapter().Part<IDTMBaseServices>()._SetItem(Bstr(call.Field(0)), value, &done);
        ExpectItemAnswer(entry, "_SetItem", hr);
        ExpectFlag(entry, "_SetItem", done);
        state.accepted |= done == VARIANT_TRUE;
        state.itemsChanged |= done == VARIANT_TRUE;
        break;
    }
    case 'k': // _RegisterActiveXControl(progId, invokeId, control, lock)
    {
        VARIANT_BOOL registered = 7;
        const bool lock = call.Number(2) != 0;
        IUnknown* const given = (call.Number(3) & 1) == 0 ? control : nullptr; // borrowed
        const HRESULT hr = core.Adapter().Part<IDTMBaseServices>()._RegisterActiveXControl(Bstr(call.Field(0)), Bstr(call.Field(1)), given,
                                                        lock ? VARIANT_TRUE : VARIANT_FALSE, &registered);
        ExpectAnswer(entry, "_RegisterActiveXControl", hr);
        ExpectFlag(entry, "_RegisterActiveXControl", registered);
        if (registered == VARIANT_TRUE)
            state.registered.emplace_back(call.Field(1), lock);
        state.accepted |= registered == VARIANT_TRUE;
        break;
    }
    case 'u': // _UnregisterActiveXControl(invokeId, unlock)
    {
        VARIANT_BOOL unregistered = 7;
        const HRESULT hr = core.Adapter().Part<IDTMBaseServices>()._UnregisterActiveXControl(Bstr(call.Field(0)),
                                                          call.Number(1) != 0 ? VARIANT_TRUE : VARIANT_FALSE,
                                                          &unregistered);
        ExpectAnswer(entry, "_UnregisterActiveXControl", hr);
        ExpectFlag(entry, "_UnregisterActiveXControl", unregistered);
        break;
    }
    case 'z': // _CloseRequest(invokeId)
        ExpectAnswer(entry, "_CloseRequest", core.Adapter().Part<IDTMBaseServices>()._CloseRequest(Bstr(call.Field(0))));
        break;
    case 'K': // _LockDataSet
    case 'N': // _UnlockDataSet
    {
        VARIANT_BOOL done = 7;
        const HRESULT hr = call.op == 'K' ? core.Adapter().Part<IDTMBaseServices>()._LockDataSet(&done) : core.Adapter().Part<IDTMBaseServices>()._UnlockDataSet(&done);
        ExpectAnswer(entry, "a data-set lock or unlock", hr);
        ExpectFlag(entry, "a data-set lock or unlock", done);
        break;
    }
    case 'M': // _ShowMessage(type, title, text)
        ExpectAnswer(entry, "_ShowMessage", core.UserInteraction()._ShowMessage(kind, Bstr(call.Field(1)), Bstr(call.Field(2))));
        break;
    case 'a': // _AskUser(type, title, text, buttons, default button)
    {
        LONG answer = -7;
        const HRESULT hr = core.UserInteraction()._AskUser(kind, Bstr(call.Field(1)), Bstr(call.Field(2)), call.Number(3),
                                         call.Number(4), &answer);
        ExpectAnswer(entry, "_AskUser", hr);
        break;
    }
    case 'F': // the frame's answer to the user dialog from now on: a text, no, or a failure
    {
        testsupport::CallLog& log = env.Frame().Log();
        if (kind == 1)
            log.AnswerNo("IFdtDialog::UserDialog");
        else if (kind == 2)
            log.AnswerFailure("IFdtDialog::UserDialog", E_FAIL);
        else
            log.SetText("IFdtDialog::UserDialog", call.Field(1));
        break;
    }
    default:
        return false;
    }
    return true;
}

// The end of a session's input: the controls it registered go (with their
// locks), its own locks are given back, the items and the frame's answers
// are as before.
void EndSession(Environment& env, CDTMCoreImpl& core, SessionState& state, const char* entry)
{
    // A control's close request asks the frame from a thread of the UI
    // manager's own, which the DTM joins only when it is released: the
    // session's requests end here, serving the frame thread's messages (their
    // calls to the frame run there), so that none reaches the frame, or still
    // holds its call into the frame's thread, after the input.
    core.Adapter().GetUIManager()->WaitForCloseRequests();
    for (const auto& registration : state.registered)
    {
        VARIANT_BOOL unregistered = VARIANT_FALSE;
        core.Adapter().Part<IDTMBaseServices>()._UnregisterActiveXControl(Bstr(registration.first), VARIANT_FALSE, &unregistered);
    }
    // The locks the session's calls took (by _LockDataSet or a registration)
    // and did not give back (an unregistration gives back one whether or not
    // its control had taken it): given back one by one, bounded.
    for (int lock = 0; lock < 64 && core.Adapter().GetPersistenceManager()->IsDataSetLocked(); ++lock)
    {
        VARIANT_BOOL unlocked = VARIANT_FALSE;
        core.Adapter().Part<IDTMBaseServices>()._UnlockDataSet(&unlocked);
        Expect(unlocked == VARIANT_TRUE, entry, "a data-set lock the session took cannot be given back");
    }
    if (state.itemsChanged)
    {
        // The worker queue's size as the session found it (a size of 0 would
        // refuse every request of the inputs after it).
        VARIANT_BOOL done = VARIANT_FALSE;
        const std::string before = std::to_string(state.queueItemsBefore);
        core.Adapter().Part<IDTMBaseServices>()._SetItem(Bstr(u"MaxNumberOfWorkerQueueItems"), _variant_t(_bstr_t(before.c_str())).GetVARIANT(), &done);
        Expect(done == VARIANT_TRUE && core.Requests().MaxItems() == state.queueItemsBefore, entry,
               "the worker queue's size cannot be put back");
    }
    testsupport::CallLog& log = env.Frame().Log();
    log.AnswerYes("IFdtDialog::UserDialog");
    log.SetText("IFdtDialog::UserDialog", u"");
}
} // namespace

Outcome ControlSession(const std::uint8_t* data, std::size_t size)
{
    RecordInput(data, size);
    static const char kEntry[] = "control session";
    Environment& env = Shared();
    const std::vector<Record> calls = Records(data, size);
    const bool anyAccepted = env.Frame().Run([&] {
        env.ExpectNoLateFrameCalls(kEntry);
        if (env.m_session == nullptr)
        {
            env.m_session = env.Create(kEntry);
            env.ToConfigured(*env.m_session, kEntry);
            env.m_sessionDataSet = env.DataSetBytes(env.m_session->Object(), kEntry);
        }
        CDTMCoreImpl& core = env.m_session->Object();
        SessionState state;
        for (const Record& call : calls)
            SessionCall(env, core, call, state, kEntry, env.Control());

        // The control closes: its method cancelled, its typed values gone.
        EndMethodsAndDrain(core, kEntry);
        EndSession(env, core, state, kEntry);
        VARIANT_BOOL discarded = VARIANT_FALSE;
        core.ParameterAccess()._ManageEditSession(kUiKindOffline, EditActionDiscard, Bstr(u""), &discarded);
        Expect(discarded == VARIANT_TRUE, kEntry, "the typed values cannot be discarded after the session");
        DrainWorker(core, kEntry);
        ExpectConfiguredAndUnlocked(core, kEntry);
        core.OnlineValuesFromTheDataSet();
        if (state.applied)
        {
            // Back to the DTM's own parameters, so that the next input meets the same DTM.
            VARIANT_BOOL restored = VARIANT_FALSE;
            core.Adapter().Part<IDtmParameter>().SetParameters(Bstr(kSelection), Bstr(env.OwnParameters()), &restored);
            Expect(restored == VARIANT_TRUE, kEntry, "after the session the DTM refuses its own parameters");
            ExpectConfiguredAndUnlocked(core, kEntry);
            // The online values are saved with the data set: they follow the
            // restored values as they followed the applied ones, or the next
            // session's own reset of them would count as its change.
            core.OnlineValuesFromTheDataSet();
            env.m_sessionDataSet = env.DataSetBytes(core, kEntry);
        }
        else
        {
            Expect(env.DataSetBytes(core, kEntry) == env.m_sessionDataSet, kEntry,
                   "a session without an accepted Apply changed the data set");
        }
        return state.accepted;
    });
    env.ForgetFrameCalls();
    return Check(anyAccepted);
}

namespace
{
// ---- The control objects (see ControlObjects in the header) ----

constexpr const char* kControlsEntry = "control objects";
constexpr std::size_t kMostOpenControls = 4;

// What a control is handed as its DTM: the services a control asks the DTM
// object for (IDTMBaseServices, IParameterAccess, IMethodInteraction,
// IUserInteraction), each call forwarded to the DTM's business object as
// the DTM library's class forwards it, except the status document: the
// input's, once it gave one. The control registers itself with the DTM
// through it, so the DTM's notifications reach the control as they would
// reach it from the library. Frame thread.
class ControlsDtm final : public IDispatchImpl<IDTMBaseServices>,
                         public IDispatchImpl<IParameterAccess>,
                         public IDispatchImpl<IMethodInteraction>,
                         public IDispatchImpl<IUserInteraction>
{
public:
    explicit ControlsDtm(CDTMCoreImpl& core) : m_core(core) {}

    // The status document from here on (none: the DTM's own).
    void SetStatusDocument(std::optional<std::u16string> document) { m_status = std::move(document); }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (iid == uuidof<IUnknown>() || iid == uuidof<IDispatch>() || iid == uuidof<IDTMBaseServices>())
            *object = static_cast<IDTMBaseServices*>(this);
        else if (iid == uuidof<IParameterAccess>())
            *object = static_cast<IParameterAccess*>(this);
        else if (iid == uuidof<IMethodInteraction>())
            *object = static_cast<IMethodInteraction*>(this);
        else if (iid == uuidof<IUserInteraction>())
            *object = static_cast<IUserInteraction*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

    // IDTMBaseServices
    HRESULT _CloseRequest(BSTR invokeId) override { return m_core.Adapter().Part<IDTMBaseServices>()._CloseRequest(invokeId); }
    HRESULT _GetText(BSTR key, BSTR* text) override { return m_core.Adapter().Part<IDTMBaseServices>()._GetText(key, text); }
    HRESULT _LockDataSet(VARIANT_BOOL* locked) override { return m_core.Adapter().Part<IDTMBaseServices>()._LockDataSet(locked); }
    HRESULT _UnlockDataSet(VARIANT_BOOL* unlocked) override { return m_core.Adapter().Part<IDTMBaseServices>()._UnlockDataSet(unlocked); }
    HRESULT _GetVersionInfo(BSTR* version) override { return m_core.Adapter().Part<IDTMBaseServices>()._GetVersionInfo(version); }
    HRESULT _GetDTMInfo(BSTR* dtmInfo) override
    {
        if (!m_status)
            return m_core.Adapter().Part<IDTMBaseServices>()._GetDTMInfo(dtmInfo);
        if (dtmInfo == nullptr)
            return E_POINTER;
        *dtmInfo = SysAllocStringLen(m_status->data(), static_cast<UINT>(m_status->size()));
        return S_OK;
    }
    HRESULT _GetItem(BSTR name, VARIANT* value) override { return m_core.Adapter().Part<IDTMBaseServices>()._GetItem(name, value); }
    HRESULT _SetItem(BSTR name, VARIANT value, VARIANT_BOOL* done) override { return m_core.Adapter().Part<IDTMBaseServices>()._SetItem(name, value, done); }
    HRESULT _RegisterActiveXControl(BSTR progId, BSTR invokeId, IUnknown* control, VARIANT_BOOL lockDataSet,
                                    VARIANT_BOOL* registered) override
    {
        return m_core.Adapter().Part<IDTMBaseServices>()._RegisterActiveXControl(progId, invokeId, control, lockDataSet, registered);
    }
    HRESULT _UnregisterActiveXControl(BSTR invokeId, VARIANT_BOOL unlockDataSet, VARIANT_BOOL* unregistered) override
    {
        return m_core.Adapter().Part<IDTMBaseServices>()._UnregisterActiveXControl(invokeId, unlockDataSet, unregistered);
    }

    // IParameterAccess
    HRESULT _GetLayoutDescription(BSTR progId, LONG uiKind, BSTR* layout) override
    {
        return Access()._GetLayoutDescription(progId, uiKind, layout);
    }
    HRESULT _GetViewData(BSTR progId, LONG uiKind, LONG viewId, BSTR* viewData) override
    {
        return Access()._GetViewData(progId, uiKind, viewId, viewData);
    }
    HRESULT _GetControlsViewData(LONG uiKind, BSTR listOfControls, BSTR* viewData) override
    {
        return Access()._GetControlsViewData(uiKind, listOfControls, viewData);
    }
    HRESULT _GetParameterDescription(LONG uiKind, LONG parameterId, LONG* descriptorKind, BSTR* controlData) override
    {
        return Access()._GetParameterDescription(uiKind, parameterId, descriptorKind, controlData);
    }
    HRESULT _SetParameterValue(LONG uiKind, LONG parameterId, BSTR value, BSTR* errorText) override
    {
        return Access()._SetParameterValue(uiKind, parameterId, value, errorText);
    }
    HRESULT _QueueParameterRead(LONG uiKind, BSTR owner, ULONG parameterId, LONG priority,
                                VARIANT_BOOL* queued) override
    {
        return Access()._QueueParameterRead(uiKind, owner, parameterId, priority, queued);
    }
    HRESULT _QueueParameterWrite(LONG uiKind, BSTR owner, ULONG parameterId, BSTR value,
                                 VARIANT_BOOL* queued) override
    {
        return Access()._QueueParameterWrite(uiKind, owner, parameterId, value, queued);
    }
    HRESULT _CancelQueuedReads(BSTR owner, VARIANT_BOOL anyOwner, VARIANT_BOOL* result) override
    {
        return Access()._CancelQueuedReads(owner, anyOwner, result);
    }
    HRESULT _CancelQueuedWrites(BSTR owner, VARIANT_BOOL anyOwner, VARIANT_BOOL* result) override
    {
        return Access()._CancelQueuedWrites(owner, anyOwner, result);
    }
    HRESULT _ManageEditSession(LONG uiKind, LONG action, BSTR argument, VARIANT_BOOL* result) override
    {
        return Access()._ManageEditSession(uiKind, action, argument, result);
    }
    HRESULT _GetFunctionId(BSTR functionCall, LONG* uiKind) override
    {
        return Access()._GetFunctionId(functionCall, uiKind);
    }
    HRESULT _GetViewLayoutDescription(BSTR progId, LONG uiKind, LONG viewId, BSTR* layout) override
    {
        return Access()._GetViewLayoutDescription(progId, uiKind, viewId, layout);
    }

    // IMethodInteraction
    HRESULT _StartMethod(BSTR callerProgId, BSTR method, VARIANT_BOOL* accepted) override
    {
        return m_core.MethodInteraction()._StartMethod(callerProgId, method, accepted);
    }
    HRESULT _CancelMethod(BSTR method, VARIANT_BOOL* done) override
    {
        return m_core.MethodInteraction()._CancelMethod(method, done);
    }
    HRESULT _SetMethodResponse(BSTR response, VARIANT_BOOL* done) override
    {
        return m_core.MethodInteraction()._SetMethodResponse(response, done);
    }

    // IUserInteraction
    HRESULT _ShowMessage(LONG messageType, BSTR title, BSTR text) override
    {
        return m_core.UserInteraction()._ShowMessage(messageType, title, text);
    }
    HRESULT _AskUser(LONG messageType, BSTR title, BSTR text, LONG buttons, LONG defaultButton,
                     LONG* answer) override
    {
        return m_core.UserInteraction()._AskUser(messageType, title, text, buttons, defaultButton, answer);
    }

private:
    ~ControlsDtm() = default;
    CParameterAccess& Access() { return m_core.ParameterAccess(); }

    CDTMCoreImpl& m_core;
    std::optional<std::u16string> m_status;
    std::atomic<ULONG> m_references{1};
};

// The control libraries stay loaded for the rest of the process (see
// RegisterChannelDictionary) and are registered in the harness's registry.
void RegisterControlLibraries(Environment& env)
{
    if (env.m_controlLibraries)
        return;
    for (const char* path : {KR70_ONLINE_UI_PATH, KR70_OFFLINE_UI_PATH})
    {
        void* library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (library == nullptr)
            Finding("set-up", std::string("the control library cannot be loaded: ") + path);
        auto entry = reinterpret_cast<LPFNREGISTERSERVER>(::dlsym(library, "DllRegisterServer"));
        const HRESULT registered = entry != nullptr ? entry() : E_FAIL;
        ::dlclose(library);
        Expect(registered == S_OK, "set-up", std::string("the control library cannot be registered: ") + path);
    }
    env.m_controlLibraries = true;
}

// The FDT function call of a DTM function, as a frame builds it.
std::u16string ControlFunctionCall(LONG functionId)
{
    return testframe::FunctionCallOf(functionId);
}

// One control the input opened, by the invoke id the site keeps it under.
struct OpenControl
{
    std::u16string key;
    HWND window = nullptr;
};

// A control's answers: S_OK and a flag TRUE or FALSE.
void ExpectControlAnswer(const char* call, HRESULT hr, VARIANT_BOOL flag)
{
    Expect(hr == S_OK, kControlsEntry, std::string(call) + " answered " + Hex(hr));
    ExpectFlag(kControlsEntry, call, flag);
}

// The frame's thread serves what the controls posted to themselves and what
// the DTM's notification thread delivers, until nothing more comes.
void ServeControls()
{
    Kr70PumpUntilIdle(10000);
}

// One call of a control-object input (frame thread); true when accepted.
bool ControlObjectCall(Environment& env, CDTMCoreImpl& core, const Record& call, std::vector<OpenControl>& open,
                       int& opened)
{
    testframe::CControlSite& site = *env.m_controlSite;
    const auto slot = [&]() -> OpenControl* {
        if (open.empty())
            return nullptr;
        const LONG number = call.Number(0);
        return &open[static_cast<std::size_t>(number < 0 ? -static_cast<long long>(number) : number) % open.size()];
    };
    switch (call.op)
    {
    case 'o': // a control opened as a frame opens it
    {
        if (open.size() >= kMostOpenControls)
            return false;
        const bool online = (call.Number(0) & 1) == 0;
        CLSID classId{};
        Expect(CLSIDFromProgID(online ? kOnlineControlProgId : kOfflineControlProgId, &classId) == S_OK,
               kControlsEntry, "the control's ProgID is not registered");
        const std::string number = std::to_string(++opened);
        const std::u16string key = u"control-" + std::u16string(number.begin(), number.end());
        const auto order = (call.Number(1) & 1) == 0 ? testframe::CControlSite::InitOrder::WindowFirst
                                                     : testframe::CControlSite::InitOrder::InitFirst;
        const testframe::CControlSite::Opened result =
            site.Open(env.m_controlsDtm != nullptr ? static_cast<IDTMBaseServices*>(env.m_controlsDtm) : nullptr,
                      key, ControlFunctionCall(call.Number(2)), order, &classId);
        Expect(result.created == S_OK, kControlsEntry, "a control could not be made: " + Hex(result.created));
        ExpectControlAnswer("Init", result.initHResult, result.initialized);
        open.push_back(OpenControl{key, result.window});
        ServeControls();
        return result.initialized == VARIANT_TRUE;
    }
    case 'i': // Init again, with any DTM, invoke id and call
    {
        OpenControl* control = slot();
        if (control == nullptr)
            return false;
        IDtmActiveXControlPtr activeX(site.Control(control->key));
        Expect(activeX != nullptr, kControlsEntry, "an open control offers no IDtmActiveXControl");
        const LONG which = call.Number(1) % 3;
        IUnknown* dtm = which == 0 ? static_cast<IDTMBaseServices*>(env.m_controlsDtm)
                        : which == 1 ? nullptr
                                     : env.Control();
        VARIANT_BOOL initialized = 7;
        const HRESULT hr = activeX->Init(Bstr(call.Field(2)), Bstr(call.Field(3)), dtm, &initialized);
        ExpectControlAnswer("Init", hr, initialized);
        ServeControls();
        return initialized == VARIANT_TRUE;
    }
    case 'n': // IUpdateUI::OnUpdateUI with any id and value
    {
        OpenControl* control = slot();
        if (control == nullptr)
            return false;
        _com_ptr_t<IUpdateUI> update(site.Control(control->key));
        Expect(update != nullptr, kControlsEntry, "an open control offers no IUpdateUI");
        VariantKeep keep;
        const VARIANT value = FuzzVariant(call.Number(2), call.Field(3), call.Number(4), keep, env.Control());
        const HRESULT hr = update->OnUpdateUI(call.Number(1), value);
        Expect(hr == S_OK || hr == E_FAIL, kControlsEntry, "OnUpdateUI answered " + Hex(hr));
        ServeControls();
        return hr == S_OK;
    }
    case 's': // the DTM's status document from here on
        if (call.fields.empty() || (call.fields.size() == 1 && call.fields[0].empty()))
            env.m_controlsDtm->SetStatusDocument(std::nullopt);
        else
            env.m_controlsDtm->SetStatusDocument(call.Field(0));
        return false;
    case 'w': // CreateControlWindow again
    {
        OpenControl* control = slot();
        if (control == nullptr)
            return false;
        _com_ptr_t<IKr70ControlWindow> entry(site.Control(control->key));
        Expect(entry != nullptr, kControlsEntry, "an open control offers no IKr70ControlWindow");
        const LONG which = call.Number(1) % 3;
        HWND parent = which == 0 ? site.FrameWindow() : which == 1 ? nullptr : reinterpret_cast<HWND>(0x7777);
        const RECT rect{call.Number(2), call.Number(3), call.Number(4), call.Number(5)};
        HWND created = nullptr;
        const HRESULT hr = entry->CreateControlWindow(parent, (call.Number(6) & 1) == 0 ? &rect : nullptr, &created);
        Expect(hr == S_OK || hr == E_INVALIDARG || hr == E_POINTER || hr == E_UNEXPECTED, kControlsEntry,
               "CreateControlWindow answered " + Hex(hr));
        Expect(SUCCEEDED(hr) == (created != nullptr), kControlsEntry,
               "CreateControlWindow's window does not go with its answer");
        ServeControls();
        return hr == S_OK;
    }
    case 'p': // PrepareToRelease; agreed, the frame lets the control go
    {
        OpenControl* control = slot();
        if (control == nullptr)
            return false;
        IDtmActiveXControlPtr activeX(site.Control(control->key));
        VARIANT_BOOL agreed = 7;
        const HRESULT hr = activeX->PrepareToRelease(&agreed);
        ExpectControlAnswer("PrepareToRelease", hr, agreed);
        activeX = nullptr;
        if (agreed == VARIANT_TRUE)
        {
            site.Close(control->key, true);
            open.erase(open.begin() + (control - open.data()));
        }
        ServeControls();
        return agreed == VARIANT_TRUE;
    }
    case 'm': // the frame's thread serves its messages
        ServeControls();
        return false;
    default:
        return false;
    }
}
} // namespace

namespace
{
void ReleaseControlsDtm(ControlsDtm*& dtm)
{
    if (dtm != nullptr)
        dtm->Release();
    dtm = nullptr;
}
} // namespace

Outcome ControlObjects(const std::uint8_t* data, std::size_t size)
{
    RecordInput(data, size);
    Environment& env = Shared();
    const std::vector<Record> calls = Records(data, size);
    const bool anyAccepted = env.Frame().Run([&] {
        env.ExpectNoLateFrameCalls(kControlsEntry);
        RegisterControlLibraries(env);
        if (env.m_controls == nullptr)
        {
            env.m_controls = env.Create(kControlsEntry);
            env.ToConfigured(*env.m_controls, kControlsEntry);
            env.m_controlsDataSet = env.DataSetBytes(env.m_controls->Object(), kControlsEntry);
            env.m_controlsDtm = new ControlsDtm(env.m_controls->Object());
        }
        if (env.m_controlSite == nullptr)
        {
            env.m_controlSite = std::make_unique<testframe::CControlSite>();
            Expect(env.m_controlSite->CreateFrameWindow(RECT{0, 0, 800, 600}, u"KR70 fuzz frame"), kControlsEntry,
                   "the frame window cannot be made");
            ServeControls();
        }
        CDTMCoreImpl& core = env.m_controls->Object();
        // The windows of the frame's thread (the icons the control libraries
        // load once and keep are not counted).
        const std::size_t windows = Kr70FindWindows(nullptr, Kr70WindowQuery{}).size();
        std::vector<OpenControl> open;
        int opened = 0;
        bool accepted = false;
        for (const Record& call : calls)
            accepted |= ControlObjectCall(env, core, call, open, opened);

        // The frame closes what is still open: each control is asked
        // (PrepareToRelease) and let go, also when it refuses.
        for (const OpenControl& control : open)
        {
            if (IDtmActiveXControlPtr activeX(env.m_controlSite->Control(control.key)); activeX != nullptr)
            {
                VARIANT_BOOL agreed = 7;
                const HRESULT hr = activeX->PrepareToRelease(&agreed);
                ExpectControlAnswer("PrepareToRelease", hr, agreed);
            }
            env.m_controlSite->Close(control.key, true);
        }
        open.clear();
        ServeControls();
        env.m_controlsDtm->SetStatusDocument(std::nullopt);
        core.Adapter().GetUIManager()->WaitForCloseRequests();
        ServeControls();
        Expect(!core.Adapter().GetUIManager()->HasOpenControls(), kControlsEntry,
               "a control the frame let go is still registered with the DTM");
        Expect(Kr70FindWindows(nullptr, Kr70WindowQuery{}).size() == windows, kControlsEntry,
               "windows of the controls were left behind");
        EndMethodsAndDrain(core, kControlsEntry);
        ExpectConfiguredAndUnlocked(core, kControlsEntry);
        Expect(env.DataSetBytes(core, kControlsEntry) == env.m_controlsDataSet, kControlsEntry,
               "the controls changed the data set without an Apply");
        return accepted;
    });
    env.ForgetFrameCalls();
    return Check(anyAccepted);
}

namespace
{
// A wire input's records that script the channel's answers (see the header).
std::optional<WireAnswer> AnswerOf(const Record& record)
{
    WireAnswer answer;
    std::size_t at = 1; // the fields after the timing
    switch (record.op)
    {
    case 'R':
        answer.content = WireAnswer::Content::Framed;
        break;
    case 'B':
        answer.content = WireAnswer::Content::OtherCommand;
        answer.command = static_cast<std::uint8_t>(record.Number(at++));
        break;
    case 'T':
        answer.content = WireAnswer::Content::Text;
        answer.text = record.Field(1);
        break;
    case 'X':
        answer.content = WireAnswer::Content::CommunicationError;
        // The failure's kind (timeout when the field is empty) and descriptor.
        answer.error = record.Field(1).empty() ? 7 : static_cast<std::uint8_t>(record.Number(1));
        answer.text = record.Field(2);
        break;
    case 'S':
        answer.content = WireAnswer::Content::CommunicationStatus;
        break;
    default:
        return std::nullopt;
    }
    const std::u16string timing = record.Field(0);
    const char16_t mode = timing.empty() ? u'n' : timing[0];
    answer.timing = mode == u'l'   ? WireAnswer::Timing::Late
                    : mode == u'd' ? WireAnswer::Timing::Twice
                    : mode == u'o' ? WireAnswer::Timing::OutOfOrder
                    : mode == u'v' ? WireAnswer::Timing::Never
                    : mode == u'f' ? WireAnswer::Timing::Refused
                                   : WireAnswer::Timing::Now;
    if (answer.timing == WireAnswer::Timing::Late)
    {
        Record late;
        late.fields.push_back(timing.substr(1));
        answer.lateBy = static_cast<unsigned long>(std::clamp<LONG>(late.Number(0), 0, 600000));
    }
    if (answer.content == WireAnswer::Content::Framed || answer.content == WireAnswer::Content::OtherCommand ||
        answer.content == WireAnswer::Content::CommunicationStatus)
    {
        answer.responseCode = static_cast<std::uint8_t>(record.Number(at));
        answer.deviceStatus = static_cast<std::uint8_t>(record.Number(at + 1));
        for (const char16_t unit : record.Field(at + 2))
            answer.data.push_back(static_cast<std::uint8_t>(unit));
    }
    return answer;
}

// The record of an answer as AnswerOf reads it (for the seeds).
std::string RecordOf(const WireAnswer& answer)
{
    const std::string F = "\x1f";
    std::string timing = "n";
    switch (answer.timing)
    {
    case WireAnswer::Timing::Late:
        timing = "l" + std::to_string(answer.lateBy);
        break;
    case WireAnswer::Timing::Twice:
        timing = "d";
        break;
    case WireAnswer::Timing::OutOfOrder:
        timing = "o";
        break;
    case WireAnswer::Timing::Never:
        timing = "v";
        break;
    case WireAnswer::Timing::Refused:
        timing = "f";
        break;
    case WireAnswer::Timing::Now:
        break;
    }
    // Each data byte as a unit of UTF-8 text that AnswerOf reads back as that
    // byte (its low 8 bits): the bytes below 0x80 as themselves, except the
    // record and field separators, which stand as U+011E and U+011F (two
    // bytes, neither a separator); the others as U+0080 to U+00FF.
    std::string data;
    for (const std::uint8_t byte : answer.data)
    {
        const unsigned unit = byte == kRecordSeparator || byte == kFieldSeparator ? 0x100u | byte : byte;
        if (unit < 0x80)
        {
            data.push_back(static_cast<char>(unit));
        }
        else
        {
            data.push_back(static_cast<char>(0xC0 | (unit >> 6)));
            data.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        }
    }
    const std::string reply = F + std::to_string(answer.responseCode) + F + std::to_string(answer.deviceStatus) + F + data;
    switch (answer.content)
    {
    case WireAnswer::Content::Framed:
        return "R" + timing + reply;
    case WireAnswer::Content::OtherCommand:
        return "B" + timing + F + std::to_string(answer.command) + reply;
    case WireAnswer::Content::CommunicationStatus:
        return "S" + timing + reply;
    case WireAnswer::Content::Text:
        return "T" + timing + F + testsupport::ToUtf8(answer.text);
    case WireAnswer::Content::CommunicationError:
        return "X" + timing + F + std::to_string(answer.error) + F + testsupport::ToUtf8(answer.text);
    }
    return "X";
}

// Waits, serving the wire, until `done` holds; bounded in real time.
template <class Predicate>
void ServeUntil(Predicate done, const char* entry, const char* what)
{
    const std::shared_ptr<void> never(CreateEventW(nullptr, TRUE, FALSE, nullptr), [](HANDLE event) {
        CloseHandle(event);
    });
    HANDLE event = never.get();
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done())
    {
        if (std::chrono::steady_clock::now() >= bound)
            Finding(entry, std::string(what) + " did not come within 30 s");
        if (g_wire != nullptr)
            g_wire->Slice(event);
        else
            Threading::WaitWithMessagePump(1, &event, FALSE, 1);
    }
}

constexpr std::size_t kMostWireRecords = 400;

void ExpectStateAndUnlocked(CDTMCoreImpl& core, const char* entry, DTMState expected)
{
    Expect(core.Adapter().Status().GetState() == expected, entry,
           "the state is " + std::to_string(core.Adapter().Status().GetState()) + ", not " + std::to_string(expected));
    Expect(!core.Adapter().GetPersistenceManager()->IsDataSetLocked(), entry, "the data-set lock was not given back");
}

// The DTM's HART access, through which its worker closes the connection.
IHartAccess* HartAccessOf(CDTMCoreImpl& core)
{
    IDeviceModel* model = core.GetDeviceModel();
    auto* service = model != nullptr ? dynamic_cast<CHARTCommunicationService*>(model->GetCommunication()) : nullptr;
    return service != nullptr ? service->GetHartAccess() : nullptr;
}

// The frame takes the communication back (PrepareToReleaseCommunication,
// its end, ReleaseCommunication); then whatever the channel still held comes
// (late, twice, out of order), to the provider that let go of its requests.
void ReleaseCommunication(Environment& env, CDTMCoreImpl& core, WireChannel& channel, const char* entry)
{
    testsupport::CallLog& log = env.Frame().Log();
    const std::size_t prepared = log.Count("IDtmEvents::OnPreparedToReleaseCommunication");
    VARIANT_BOOL released = VARIANT_FALSE;
    core.Adapter()._PrepareToReleaseCommunication(&released);
    Expect(released == VARIANT_TRUE, entry, "PrepareToReleaseCommunication refused after the worker drained");
    ServeUntil([&] { return log.Count("IDtmEvents::OnPreparedToReleaseCommunication") > prepared; }, entry,
               "the end of PrepareToReleaseCommunication");
    core.Adapter()._ReleaseCommunication(&released);
    Expect(released == VARIANT_TRUE, entry, "ReleaseCommunication refused");
    while (channel.DeliverNext())
    {
    }
    env.m_wireCommunicationKept = false;
}

// Between two wire inputs the DTM keeps its communication when it can be
// put back to where a new communication finds it; the next input then
// starts with the DTM's own reset for a new communication
// (SetCommunication: the device's identity and the online
// consistency forgotten, the optimizer's marks cleared, the provider and the
// HART access set up again) instead of the release and a new
// SetCommunication, which start and end four threads each time.
//
// At the end of an input, after the controls closed (every request ended,
// the worker drained, no method running): the rest of the script is set
// aside, what the channel still holds goes out (to a provider with no
// request waiting, as after a release) and the connection, if one is held,
// is closed by the DTM's worker as the release closes it, now with a sound
// disconnect. Kept when then nothing is queued, the worker runs and the
// state is CommunicationSet (no connection); otherwise the harness releases
// the communication, and the next input sets it anew.
bool KeepCommunication(CDTMCoreImpl& core, WireChannel& channel, const char* entry)
{
    channel.EndScript();
    while (channel.DeliverNext())
    {
    }
    channel.DropWaiting();
    if (!core.Requests().IsRunning() || core.Requests().Count() != 0 || MethodRunning(core))
        return false;
    if (core.Adapter().Status().GetState() != DTMState_CommunicationSet)
    {
        IHartAccess* const access = HartAccessOf(core);
        if (access == nullptr ||
            !core.Requests().Queue(std::make_unique<CHarnessRequest>(
                [access] { COnlineActions::CloseConnection(access); }, nullptr)))
            return false;
        DrainWorker(core, entry);
    }
    return core.Adapter().Status().GetState() == DTMState_CommunicationSet && core.Requests().IsRunning() &&
           core.Requests().Count() == 0 && !MethodRunning(core);
}

// IDtm::SetCommunication with the wire's channel, which must be accepted.
void SetCommunication(CDTMCoreImpl& core, WireChannel& channel, const char* entry)
{
    VARIANT_BOOL set = VARIANT_FALSE;
    channel.AddRef(); // counted: the DTM releases it
    const HRESULT hr = core.Adapter()._SetCommunication(&channel, &set);
    Expect(hr == S_OK && set == VARIANT_TRUE, entry, "SetCommunication refused (" + Hex(hr) + ")");
}

// Record E: the frame takes the communication back and sets it anew, in the
// middle of the input: PrepareToReleaseCommunication, ReleaseCommunication,
// SetCommunication; `how` modulo 3: 0 waits for
// OnPreparedToReleaseCommunication before the release (as a frame must), 1
// makes all three calls in one turn (a frame that does not wait) and then
// serves its loop until the accepted preparation ends, 2 the same, but the
// input's next calls come before that end (every accepted preparation is
// counted in `preparations`, whose ends the input's end waits for). Each answer must be one the interface
// documents; any may refuse.
void SetCommunicationAnew(Environment& env, CDTMCoreImpl& core, WireChannel& channel, LONG how,
                          std::size_t& preparations, const char* entry)
{
    testsupport::CallLog& log = env.Frame().Log();
    const std::size_t prepared = log.Count("IDtmEvents::OnPreparedToReleaseCommunication");
    VARIANT_BOOL result = 7;
    ExpectAnswer(entry, "PrepareToReleaseCommunication", core.Adapter()._PrepareToReleaseCommunication(&result));
    ExpectFlag(entry, "PrepareToReleaseCommunication", result);
    const bool preparing = result == VARIANT_TRUE;
    const auto preparedEnds = [&] {
        ServeUntil([&] { return log.Count("IDtmEvents::OnPreparedToReleaseCommunication") > prepared; }, entry,
                   "the end of PrepareToReleaseCommunication");
    };
    if (preparing && how % 3 == 0)
        preparedEnds();
    result = 7;
    ExpectAnswer(entry, "ReleaseCommunication", core.Adapter()._ReleaseCommunication(&result));
    ExpectFlag(entry, "ReleaseCommunication", result);
    result = 7;
    channel.AddRef(); // counted: the DTM releases it
    ExpectAnswer(entry, "SetCommunication", core.Adapter()._SetCommunication(&channel, &result));
    ExpectFlag(entry, "SetCommunication", result);
    // The frame serves its loop until the prepared release it did not wait
    // for ends (how 1), or goes on with the input's calls and waits for that
    // at the input's end (how 2).
    if (preparing && how % 3 == 1)
        preparedEnds();
    preparations += preparing ? 1 : 0;
}

// The sound device that answers a wire input's set-up (record H): the
// simulated transmitter, kept for the process.
WireDevice SetUpDevice()
{
    static hartsim::SimulatedTransmitter* const transmitter = new hartsim::SimulatedTransmitter();
    return AnswersOf(*transmitter);
}

// A device's answers as the channel gives them.
WireChannel::Device ChannelDevice(WireDevice device)
{
    return [device = std::move(device)](std::uint8_t command, const std::vector<std::uint8_t>& request) {
        WireAnswer answer;
        answer.command = command;
        device(command, request, answer.responseCode, answer.deviceStatus, answer.data);
        return answer;
    };
}

void ServeWhatTheInputLeft(Environment& env, const char* entry);
void CheckAndRestoreDataSet(Environment& env, CDTMCoreImpl& core, const SessionState& state, bool uploaded,
                            bool downloadsAccepted, DTMState expected, const char* kEntry);

// The body of Wire (and of the seeds, with a device in place of the used-up script).
bool RunWire(Environment& env, const std::vector<Record>& records, WireChannel::Device device,
             std::vector<WireAnswer>* given)
{
    static const char kEntry[] = "wire";
    env.ExpectNoLateFrameCalls(kEntry);
    if (env.m_wire == nullptr)
    {
        env.m_wire = env.Create(kEntry);
        env.ToConfigured(*env.m_wire, kEntry);
        env.m_wireDataSet = env.DataSetBytes(env.m_wire->Object(), kEntry);
        env.m_wireCommunicationKept = false;
    }
    CDTMCoreImpl& core = env.m_wire->Object();
    std::vector<WireAnswer> script;
    std::optional<std::u16string> protocols;
    bool releaseAsked = false, setUpAnswered = false;
    for (const Record& record : records)
    {
        if (std::optional<WireAnswer> answer = AnswerOf(record))
            script.push_back(std::move(*answer));
        else if (record.op == 'P')
            protocols = record.Field(0);
        else if (record.op == 'Z')
            releaseAsked = true;
        else if (record.op == 'H')
            setUpAnswered = true;
    }
    if (env.m_wireChannel == nullptr)
        env.m_wireChannel = new WireChannel({}, std::nullopt);
    WireChannel* const channel = env.m_wireChannel;
    channel->Begin(std::move(script), protocols, std::move(device));
    if (setUpAnswered)
        channel->AnswerSetUp(ChannelDevice(SetUpDevice()));
    WireServer server;
    server.channel = channel;
    g_wire = &server;

    testsupport::CallLog& log = env.Frame().Log();
    WireServer::AwaitRest();
    if (env.m_wireCommunicationKept)
    {
        Expect(core.Adapter().Status().GetState() == DTMState_CommunicationSet, kEntry,
               "the kept communication is in state " + std::to_string(core.Adapter().Status().GetState()));
        Expect(core.SetCommunication(), kEntry, "the DTM's reset for a new communication failed");
    }
    else
    {
        // The wire's DTM's first input.
        SetCommunication(core, *channel, kEntry);
    }

    SessionState state;
    std::size_t preparations = 0; // accepted PrepareToReleaseCommunication (record E)
    bool setAnew = false, controlCalls = false;
    const std::size_t preparedBefore = log.Count("IDtmEvents::OnPreparedToReleaseCommunication");
    std::size_t transfers = 0; // accepted uploads and downloads
    bool downloadsAccepted = false;
    for (const Record& call : records)
    {
        VARIANT_BOOL result = 7;
        WireServer::AwaitRest();
        switch (call.op)
        {
        case 'U': // IDtmOnlineParameter::UploadRequest(invoke id)
        case 'D': // DownloadRequest
        {
            const HRESULT hr = call.op == 'U' ? core.OnlineParameter().UploadRequest(Bstr(call.Field(0)), Bstr(u""), &result)
                                              : core.OnlineParameter().DownloadRequest(Bstr(call.Field(0)), Bstr(u""), &result);
            Expect(hr == S_OK, kEntry, "an upload or download request answered " + Hex(hr));
            ExpectFlag(kEntry, "an upload or download request", result);
            transfers += result == VARIANT_TRUE ? 1 : 0;
            downloadsAccepted |= result == VARIANT_TRUE && call.op == 'D';
            break;
        }
        case 'C': // IDtmOnlineParameter::CancelAction(invoke id)
        {
            const HRESULT hr = core.OnlineParameter().CancelAction(Bstr(call.Field(0)), &result);
            ExpectAnswer(kEntry, "CancelAction", hr);
            ExpectFlag(kEntry, "CancelAction", result);
            break;
        }
        case 'A': // the frame's channel ends the connection on its own
            channel->AbortConnection();
            break;
        case 'Z': // the release at the end, asked above
        case 'H': // the set-up answered by the harness, above
            break;
        case 'E': // the frame takes the communication back and sets it anew
            SetCommunicationAnew(env, core, *channel, call.Number(0), preparations, kEntry);
            setAnew = true;
            break;
        default:
            controlCalls |= SessionCall(env, core, call, state, kEntry, env.Control());
            break;
        }
    }

    // The controls close (the worker drains), the preparations of releases
    // that the input's frame did not wait for end; the frame takes the
    // communication back, or the harness keeps it for the next input.
    WireServer::AwaitRest();
    EndMethodsAndDrain(core, kEntry);
    if (preparations != 0)
        ServeUntil([&] { return log.Count("IDtmEvents::OnPreparedToReleaseCommunication") >= preparedBefore + preparations; },
                   kEntry, "the end of a PrepareToReleaseCommunication");
    EndSession(env, core, state, kEntry);
    VARIANT_BOOL discarded = VARIANT_FALSE;
    for (const LONG kind : {kUiKindOffline, kUiKindOnline})
        core.ParameterAccess()._ManageEditSession(kind, EditActionDiscard, Bstr(u""), &discarded);
    EndMethodsAndDrain(core, kEntry);
    // (An input's SetCommunicationAnew may have left the DTM without one.)
    const bool communicationSet = core.Adapter().Status().GetState() != DTMState_Configured;
    const bool kept = !releaseAsked && communicationSet && KeepCommunication(core, *channel, kEntry);
    if (!kept)
    {
        if (communicationSet)
            ReleaseCommunication(env, core, *channel, kEntry);
        channel->EndScript();
    }
    if (given != nullptr)
        *given = channel->Given();
    channel->Forget();
    ExpectStateAndUnlocked(core, kEntry, kept ? DTMState_CommunicationSet : DTMState_Configured);

    // Every accepted transfer ended exactly once.
    const std::size_t ended = log.Count("IDtmEvents::OnUploadFinished") + log.Count("IDtmEvents::OnDownloadFinished");
    Expect(ended == transfers, kEntry,
           std::to_string(transfers) + " transfers accepted, " + std::to_string(ended) + " ended");
    bool uploaded = false, downloaded = false;
    for (const testsupport::RecordedCall& finished : log.Calls("IDtmEvents::OnUploadFinished"))
        uploaded |= finished.Text(1) == u"-1";
    for (const testsupport::RecordedCall& finished : log.Calls("IDtmEvents::OnDownloadFinished"))
        downloaded |= finished.Text(1) == u"-1";

    // The data set is saved and compared only after an input that could
    // change it: one with an accepted transfer, a control's call, or the
    // communication set anew. Answers alone reach the data set only through
    // those (the channel is asked only for them).
    if (transfers != 0 || controlCalls || setAnew)
        CheckAndRestoreDataSet(env, core, state, uploaded, downloadsAccepted,
                               kept ? DTMState_CommunicationSet : DTMState_Configured, kEntry);
    // Every input starts with a communication kept: a released one is set
    // anew here, at the end of the input that released it, so that what an
    // input reaches does not depend on the input before.
    if (!kept)
        SetCommunication(core, *channel, kEntry);
    channel->Forget();
    g_wire = nullptr;
    env.m_wireCommunicationKept = true;
    ServeWhatTheInputLeft(env, kEntry);
    return uploaded || downloaded || state.accepted;
}

// The end of a wire input (frame thread): once the DTM's threads rest, the
// frame's thread serves what they posted to it last (the release of a frame
// object that a DTM thread let go of, which the platform hands to the
// object's own thread), so that nothing of the input runs after it has
// returned. Served after the return, it ran beside the next input and freed
// what this one had allocated there (libFuzzer counts an input that ends
// with more allocations than frees as a possible leak: it runs it again and
// scans the heap). None of it may call the frame: that is a call after the
// input ended.
void ServeWhatTheInputLeft(Environment& env, const char* entry)
{
    WireServer::AwaitRest();
    const std::size_t heard = env.Frame().Log().Size();
    Kr70PumpUntilIdle(10000);
    if (env.Frame().Log().Size() != heard)
    {
        const std::vector<testsupport::RecordedCall> calls = env.Frame().Log().Calls();
        Finding(entry, "the frame was called after the input had ended (" +
                           (calls.size() > heard ? calls[heard].method : std::string()) + ")");
    }
}

// The end of a wire input that could change the data set: without a
// finished upload, an accepted download (which notes what it read of the
// device with the data set, whether it ends well or not), an accepted edit
// action, a method or a queued read, the saved data set is as it was (a
// failed upload leaves it alone). After one of those the DTM's own
// parameters are put back for the next input whether or not the data set
// moved: what runs after an input's calls then depends on that input alone,
// never on whether the input before left the data set where this one does
// (its coverage would otherwise change with the inputs run before it).
void CheckAndRestoreDataSet(Environment& env, CDTMCoreImpl& core, const SessionState& state, bool uploaded,
                            bool downloadsAccepted, DTMState expected, const char* kEntry)
{
    core.OnlineValuesFromTheDataSet();
    if (!state.mayChangeDataSet && !uploaded && !downloadsAccepted)
    {
        const std::string after = env.DataSetBytes(core, kEntry);
        const auto differs = std::mismatch(after.begin(), after.end(), env.m_wireDataSet.begin(), env.m_wireDataSet.end());
        Expect(after == env.m_wireDataSet, kEntry,
               "a failed upload changed the data set (first at byte " +
                   std::to_string(differs.first - after.begin()) + " of " + std::to_string(after.size()) + ", was " +
                   std::to_string(env.m_wireDataSet.size()) + ")");
        return;
    }
    VARIANT_BOOL restored = VARIANT_FALSE;
    core.Adapter().Part<IDtmParameter>().SetParameters(Bstr(kSelection), Bstr(env.OwnParameters()), &restored);
    Expect(restored == VARIANT_TRUE, kEntry, "after the input the DTM refuses its own parameters");
    ExpectStateAndUnlocked(core, kEntry, expected);
    core.OnlineValuesFromTheDataSet();
    env.m_wireDataSet = env.DataSetBytes(core, kEntry);
}

// At the end of the environment: a communication the wire's DTM kept goes
// back as a frame gives it back before it releases the DTM (no connection is
// held, nothing is queued).
void ReleaseKeptCommunication(Environment& env)
{
    if (env.m_wire == nullptr || env.m_wireChannel == nullptr || !env.m_wireCommunicationKept)
        return;
    TheClock().Release(); // the release's threads wait in real time
    env.Frame().Run([&] {
        env.m_wireChannel->EndScript();
        ReleaseCommunication(env, env.m_wire->Object(), *env.m_wireChannel, "wire");
        env.m_wireChannel->Forget();
    });
    env.ForgetFrameCalls();
}
} // namespace

Outcome Wire(const std::uint8_t* data, std::size_t size)
{
    RecordInput(data, size);
    Environment& env = Shared(true);
    const std::vector<Record> records = Records(data, size, kMostWireRecords);
    const bool accepted = env.Frame().Run([&] { return RunWire(env, records, {}, nullptr); });
    env.ForgetFrameCalls();
    return Check(accepted);
}

std::string WireSeed(const std::string& calls, const WireDevice& device, std::vector<WireAnswer>* answers)
{
    Environment& env = Shared(true);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(calls.data());
    const std::vector<Record> records = Records(bytes, calls.size(), kMostWireRecords);
    std::vector<WireAnswer> given;
    env.Frame().Run([&] { return RunWire(env, records, ChannelDevice(device), &given); });
    env.ForgetFrameCalls();
    std::string seed = calls;
    for (const WireAnswer& answer : given)
        seed += "\x1e" + RecordOf(answer);
    if (answers != nullptr)
        *answers = given;
    return seed;
}

std::vector<WireAnswer> WireAnswers(const std::uint8_t* data, std::size_t size)
{
    std::vector<WireAnswer> answers;
    for (const Record& record : Records(data, size, kMostWireRecords))
        if (std::optional<WireAnswer> answer = AnswerOf(record))
            answers.push_back(std::move(*answer));
    return answers;
}

Outcome FrameFunctions(const std::uint8_t* data, std::size_t size)
{
    RecordInput(data, size);
    static const char kEntry[] = "frame function calls";
    Environment& env = Shared();
    const std::vector<Record> calls = Records(data, size);
    const bool anyAccepted = env.Frame().Run([&] {
        if (env.m_functions == nullptr)
        {
            env.m_functions = env.Create(kEntry);
            env.ToConfigured(*env.m_functions, kEntry);
        }
        CDTMCoreImpl& core = env.m_functions->Object();
        bool accepted = false;
        bool invoked = false;
        for (const Record& call : calls)
        {
            BSTR text = nullptr;
            switch (call.op)
            {
            case 'i': // IDtm::InvokeFunctionRequest(invoke id, function call)
            {
                VARIANT_BOOL result = 7;
                const HRESULT hr = core.Adapter().FunctionList().InvokeFunctionRequest(Bstr(call.Field(0)), Bstr(call.Field(1)), &result);
                Expect(hr == S_OK, kEntry, "InvokeFunctionRequest answered " + Hex(hr));
                ExpectFlag(kEntry, "InvokeFunctionRequest", result);
                invoked |= result == VARIANT_TRUE;
                accepted |= result == VARIANT_TRUE;
                break;
            }
            case 'g':
            {
                const HRESULT hr = core.Adapter().Part<IDtmActiveXInformation>().GetActiveXGuid(Bstr(call.Field(0)), &text);
                accepted |= hr == S_OK && text != nullptr && SysStringLen(text) != 0;
                ExpectText(kEntry, "GetActiveXGuid", hr, text);
                break;
            }
            case 'p':
            {
                const HRESULT hr = core.Adapter().Part<IDtmActiveXInformation>().GetActiveXProgId(Bstr(call.Field(0)), &text);
                accepted |= hr == S_OK && text != nullptr && SysStringLen(text) != 0;
                ExpectText(kEntry, "GetActiveXProgId", hr, text);
                break;
            }
            case 'd': // IDtmDocumentation::GetDocumentation: waits for the worker's print
            {
                const HRESULT hr = core.Documentation().GetDocumentation(Bstr(call.Field(0)), &text);
                Expect(hr == S_OK, kEntry, "GetDocumentation answered " + Hex(hr));
                accepted |= text != nullptr && SysStringLen(text) != 0;
                ExpectText(kEntry, "GetDocumentation", hr, text);
                break;
            }
            case 'f': // IDtm::GetFunctions(operation phase)
            {
                const HRESULT hr = core.Adapter().FunctionList().GetFunctions(Bstr(call.Field(0)), &text);
                accepted |= hr == S_OK && text != nullptr && SysStringLen(text) != 0;
                ExpectText(kEntry, "GetFunctions", hr, text);
                break;
            }
            case 'n': // the function id a control asks of its function call
            {
                LONG kind = -1;
                const HRESULT hr = core.ParameterAccess()._GetFunctionId(Bstr(call.Field(0)), &kind);
                ExpectAnswer(kEntry, "_GetFunctionId", hr);
                accepted |= hr == S_OK && kind != -1;
                break;
            }
            default:
                break;
            }
        }
        EndMethodsAndDrain(core, kEntry);
        ExpectConfiguredAndUnlocked(core, kEntry);
        // A function that ran may have left the DTM in its own state: a new one next time.
        if (invoked)
            env.Dispose(env.m_functions);
        return accepted;
    });
    env.ForgetFrameCalls();
    return Check(anyAccepted);
}

namespace
{
// The interface of `object`, or null.
template <class Interface>
_com_ptr_t<Interface> Query(IUnknown* object)
{
    Interface* raw = nullptr;
    _com_ptr_t<Interface> result;
    if (object != nullptr && SUCCEEDED(object->QueryInterface(uuidof<Interface>(), reinterpret_cast<void**>(&raw))) &&
        raw != nullptr)
        result.Attach(raw);
    return result;
}

// What the channel objects answer: S_OK (a flag or a text), or a failure
// they logged (E_FAIL, or the framework error's own HRESULT).
void ExpectChannelAnswer(const char* entry, const char* call, HRESULT hr)
{
    constexpr unsigned kFacilityItf = 4;
    Expect(hr == S_OK || hr == E_FAIL || (FAILED(hr) && ((static_cast<unsigned long>(hr) >> 16) & 0x1FFF) == kFacilityItf),
           entry, std::string(call) + " answered " + Hex(hr));
}

// A channel object's text answer, `get` called with the place for it; freed here.
template <class Get>
void ExpectChannelText(const char* entry, const char* call, Get&& get)
{
    BSTR text = nullptr;
    const HRESULT hr = get(&text);
    ExpectChannelAnswer(entry, call, hr);
    SysFreeString(text);
}

// The sink a frame hands the channel object's ConnectRequest: takes every answer.
class InertCommunicationSink final : public testsupport::SingleInterfaceObject<IFdtCommunicationEvents>
{
public:
    HRESULT OnAbort(BSTR) override { return S_OK; }
    HRESULT OnConnectResponse(BSTR, BSTR) override { return S_OK; }
    HRESULT OnDisconnectResponse(BSTR, BSTR) override { return S_OK; }
    HRESULT OnTransactionResponse(BSTR, BSTR) override { return S_OK; }

private:
    ~InertCommunicationSink() override = default;
};

// The frame lets a DTM go after its PrepareToRelease was accepted: the
// frame's loop serves the DTM's release message (OnPreparedToRelease), then
// the last reference goes. Bounded: the release within 30 s.
void ReleasePrepared(Environment& env, DtmObject*& object, const char* entry)
{
    testsupport::CallLog& log = env.Frame().Log();
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (log.Count("IDtmEvents::OnPreparedToRelease") == 0)
    {
        Expect(std::chrono::steady_clock::now() < bound, entry, "no OnPreparedToRelease within 30 s");
        Threading::PumpMessages();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    DtmObject* going = object;
    object = nullptr;
    going->Release();
}
} // namespace

Outcome FrameDocuments(const std::uint8_t* data, std::size_t size)
{
    RecordInput(data, size);
    static const char kEntry[] = "frame documents";
    Environment& env = Shared();
    const std::vector<Record> calls = Records(data, size);
    const bool anyAccepted = env.Frame().Run([&] {
        bool accepted = false;
        bool labelled = false, privateDialogs = false, parametersTaken = false, lockedElsewhere = false;
        bool dialogAnswered = false;
        std::optional<std::u16string> schemaPath; // the frame's, as the input gave it
        std::optional<_bstr_t> language; // of the configured DTM before the input's first SetLanguage
        IFdtChannelPtr channel;
        IChannelConfigurationPtr configuration;
        // The harness's own set-up of a new DTM meets the frame as it answers
        // without the input: the schema path the input gave (an empty one
        // makes Environment2 refuse, as it must) is for the input's calls.
        auto setUp = [&](auto&& steps) {
            testsupport::CallLog& log = env.Frame().Log();
            if (schemaPath)
                log.SetText("IFdtContainer::GetXMLSchemaPath", testsupport::DefaultSchemaPath());
            steps();
            if (schemaPath)
                log.SetText("IFdtContainer::GetXMLSchemaPath", *schemaPath);
        };
        auto configured = [&]() -> CDTMCoreImpl& {
            if (env.m_documents == nullptr)
            {
                env.m_documents = env.Create(kEntry);
                setUp([&] { env.ToConfigured(*env.m_documents, kEntry); });
            }
            return env.m_documents->Object();
        };
        // The DTM's channel object, as the device-specific object creates its channels.
        auto channelObject = [&]() -> bool {
            if (channel == nullptr)
            {
                CDTMCoreImpl& core = configured();
                try
                {
                    if (env.m_channelKeeper == nullptr)
                        core.Adapter().Part<IDtmChannel>().CreateChannel(env.m_channelKeeper, 1, &core.Adapter().Part<IDtmChannel>(), nullptr, nullptr, nullptr);
                    core.Adapter().Part<IDtmChannel>().CreateChannel(channel, 1, &core.Adapter().Part<IDtmChannel>(), nullptr, nullptr, nullptr);
                }
                catch (...)
                {
                    Finding(kEntry, "no channel object");
                }
                Expect(channel != nullptr, kEntry, "the channel object has no IFdtChannel");
                configuration = channel;
            }
            return configuration != nullptr;
        };
        for (const Record& call : calls)
        {
            BSTR text = nullptr;
            VARIANT_BOOL result = 7;
            switch (call.op)
            {
            case 'v': // IDtm2::Environment2: the frame's version document
            case 'E': // IDtm::Environment: the system tag
            {
                if (env.m_persistenceNew == nullptr)
                {
                    env.m_persistenceNew = env.Create(kEntry);
                    Expect(env.m_persistenceNew->Object().Adapter().Part<IPersistStreamInit>().InitNew() == S_OK, kEntry, "persistence InitNew refused");
                    env.m_environmentHistory = 0;
                }
                env.m_environmentHistory = HistoryWith(env.m_environmentHistory, call.op, call.Field(0));
                CDTMCoreImpl& core = env.m_persistenceNew->Object();
                const DTMState before = core.Adapter().Status().GetState();
                IFdtContainer* container = env.Frame().Container();
                container->AddRef(); // counted: the DTM releases it
                const HRESULT hr = call.op == 'v'
                                       ? core.Adapter()._Environment2(Bstr(kSystemTag), container, Bstr(call.Field(0)), &result)
                                       : core.Adapter()._Environment(Bstr(call.Field(0)), container, &result);
                Expect(hr == S_OK, kEntry, "Environment answered " + Hex(hr));
                ExpectFlag(kEntry, "Environment", result);
                if (call.op == 'v' && result == VARIANT_TRUE && !call.Field(0).empty())
                    Expect(IsXmlDocument(call.Field(0)), kEntry, "Environment2 took a version that is no XML document");
                if (result == VARIANT_TRUE)
                {
                    // The frame goes on with the device type and the user,
                    // unless a DTM went on from the same calls before.
                    const std::size_t history = env.m_environmentHistory | 1; // never the empty slot's 0
                    std::size_t& slot = env.m_followedEnvironments[history % env.m_followedEnvironments.size()];
                    if (slot != history)
                    {
                        VARIANT_BOOL next = VARIANT_FALSE;
                        core.Adapter()._InitNew(Bstr(kDeviceType), &next);
                        Expect(next == VARIANT_TRUE, kEntry, "after an accepted Environment, InitNew is refused");
                        core.Adapter()._Config(Bstr(kUserInformation), &next);
                        Expect(next == VARIANT_TRUE, kEntry, "after an accepted Environment, Config is refused");
                        slot = history;
                    }
                    env.Dispose(env.m_persistenceNew);
                    accepted = true;
                }
                else
                {
                    Expect(core.Adapter().Status().GetState() == before, kEntry, "a refused Environment moved the state");
                }
                break;
            }
            case 't': // IDtm::InitNew: the device type
            {
                if (env.m_withEnvironment == nullptr)
                {
                    env.m_withEnvironment = env.Create(kEntry);
                    CDTMCoreImpl& fresh = env.m_withEnvironment->Object();
                    Expect(fresh.Adapter().Part<IPersistStreamInit>().InitNew() == S_OK, kEntry, "persistence InitNew refused");
                    setUp([&] { Expect(env.Environment2(fresh), kEntry, "Environment2 refused"); });
                }
                CDTMCoreImpl& core = env.m_withEnvironment->Object();
                const DTMState before = core.Adapter().Status().GetState();
                const HRESULT hr = core.Adapter()._InitNew(Bstr(call.Field(0)), &result);
                Expect(hr == S_OK, kEntry, "InitNew answered " + Hex(hr));
                ExpectFlag(kEntry, "InitNew", result);
                if (result == VARIANT_TRUE)
                {
                    Expect(core.Adapter().Status().GetState() == DTMState_Running, kEntry,
                           "InitNew accepted, but the state is " + std::to_string(core.Adapter().Status().GetState()));
                    VARIANT_BOOL next = VARIANT_FALSE;
                    core.Adapter()._Config(Bstr(kUserInformation), &next);
                    Expect(next == VARIANT_TRUE, kEntry, "after an accepted InitNew, Config is refused");
                    env.Dispose(env.m_withEnvironment);
                    accepted = true;
                }
                else
                {
                    Expect(core.Adapter().Status().GetState() == before, kEntry, "a refused InitNew moved the state");
                    Expect(!HoldsDeviceType(core), kEntry, "a refused InitNew left a device type");
                }
                break;
            }
            case 'u': // IDtmOnlineParameter::UploadRequest(invoke id, parameters)
            case 'd': // DownloadRequest
            {
                CDTMCoreImpl& core = configured();
                const HRESULT hr = call.op == 'u' ? core.OnlineParameter().UploadRequest(Bstr(call.Field(0)), Bstr(call.Field(1)), &result)
                                                  : core.OnlineParameter().DownloadRequest(Bstr(call.Field(0)), Bstr(call.Field(1)), &result);
                Expect(hr == S_OK, kEntry, "an upload or download request answered " + Hex(hr));
                ExpectFlag(kEntry, "an upload or download request", result);
                accepted |= result == VARIANT_TRUE;
                DrainWorker(core, kEntry);
                break;
            }
            case 'x': // IDtmOnlineParameter::CancelAction(invoke id)
            {
                CDTMCoreImpl& core = configured();
                const HRESULT hr = core.OnlineParameter().CancelAction(Bstr(call.Field(0)), &result);
                ExpectAnswer(kEntry, "CancelAction", hr);
                ExpectFlag(kEntry, "CancelAction", result);
                break;
            }
            case 's': // IDtmParameter::GetParameters(selection)
            {
                const HRESULT hr = configured().Adapter().Part<IDtmParameter>().GetParameters(Bstr(call.Field(0)), &text);
                accepted |= hr == S_OK && text != nullptr && SysStringLen(text) != 0;
                ExpectText(kEntry, "GetParameters", hr, text);
                break;
            }
            case 'h': // IFdtChannel::GetChannelParameters(reserved, protocol id)
            {
                if (!channelObject())
                    break;
                const HRESULT hr = channel->GetChannelParameters(Bstr(call.Field(1)), Bstr(call.Field(0)), &text);
                accepted |= hr == S_OK && text != nullptr && SysStringLen(text) != 0;
                ExpectText(kEntry, "GetChannelParameters", hr, text);
                break;
            }
            case 'c': // IFdtChannel::SetChannelParameters(reserved, protocol id, parameters)
            {
                if (!channelObject())
                    break;
                const HRESULT hr = channel->SetChannelParameters(Bstr(u""), Bstr(call.Field(0)), Bstr(call.Field(1)),
                                                                 &result);
                ExpectAnswer(kEntry, "SetChannelParameters", hr);
                ExpectFlag(kEntry, "SetChannelParameters", result);
                accepted |= result == VARIANT_TRUE;
                break;
            }
            case 'a': // AddSupportedProtocol(protocol id, protocol name)
            {
                if (!channelObject())
                    break;
                const HRESULT hr = configuration->AddSupportedProtocol(Bstr(call.Field(0)), Bstr(call.Field(1)));
                ExpectAnswer(kEntry, "AddSupportedProtocol", hr);
                const HRESULT listed = configuration->GetSupportedProtocolsXML(&text);
                ExpectText(kEntry, "GetSupportedProtocolsXML", listed, text);
                break;
            }
            case 'L': // IDtm2::SetSystemGuiLabel(label)
            {
                const HRESULT hr = configured().Adapter()._SetSystemGuiLabel(Bstr(call.Field(0)), &result);
                ExpectAnswer(kEntry, "SetSystemGuiLabel", hr);
                ExpectFlag(kEntry, "SetSystemGuiLabel", result);
                accepted |= result == VARIANT_TRUE;
                labelled |= result == VARIANT_TRUE;
                break;
            }
            case 'g': // IDtm::SetLanguage(language id)
            {
                CDTMCoreImpl& core = configured();
                if (!language)
                    language = core.Adapter().Status().GetLanguageId();
                const HRESULT hr = core.Adapter()._SetLanguage(call.Number(0), &result);
                ExpectAnswer(kEntry, "SetLanguage", hr);
                ExpectFlag(kEntry, "SetLanguage", result);
                accepted |= result == VARIANT_TRUE;
                break;
            }
            case 'p': // IDtm::PrivateDialogEnabled(flag)
            {
                const HRESULT hr =
                    configured().Adapter().FunctionList().PrivateDialogEnabled(static_cast<VARIANT_BOOL>(call.Number(0)), &result);
                ExpectAnswer(kEntry, "PrivateDialogEnabled", hr);
                ExpectFlag(kEntry, "PrivateDialogEnabled", result);
                privateDialogs |= result == VARIANT_TRUE;
                break;
            }
            case 'I': // IDtmInformation2::GetDeviceIdentificationInformation(device type, protocol id)
            {
                const HRESULT hr = configured().Adapter().Part<IDtmInformation2>().GetDeviceIdentificationInformation(Bstr(call.Field(0)),
                                                                                    Bstr(call.Field(1)), &text);
                accepted |= hr == S_OK && text != nullptr && SysStringLen(text) != 0;
                ExpectText(kEntry, "GetDeviceIdentificationInformation", hr, text);
                break;
            }
            case 'S': // IDtmParameter::SetParameters(selection, parameters)
            {
                CDTMCoreImpl& core = configured();
                const HRESULT hr = core.Adapter().Part<IDtmParameter>().SetParameters(Bstr(call.Field(0)), Bstr(call.Field(1)), &result);
                Expect(hr == S_OK, kEntry, "SetParameters answered " + Hex(hr));
                ExpectFlag(kEntry, "SetParameters", result);
                Expect(!core.Adapter().GetPersistenceManager()->IsDataSetLocked(), kEntry,
                       "SetParameters did not give the data-set lock back");
                accepted |= result == VARIANT_TRUE;
                parametersTaken |= result == VARIANT_TRUE;
                break;
            }
            case 'o': // IFdtEvents::OnChildParameterChanged(system tag)
                ExpectAnswer(kEntry, "OnChildParameterChanged", configured().Adapter().Part<IFdtEvents>().OnChildParameterChanged(Bstr(call.Field(0))));
                break;
            case 'O': // IFdtEvents::OnParameterChanged(system tag, parameters)
                ExpectAnswer(kEntry, "OnParameterChanged",
                             configured().Adapter().Part<IFdtEvents>().OnParameterChanged(Bstr(call.Field(0)), Bstr(call.Field(1))));
                break;
            case 'j': // IFdtEvents::OnLockDataSet(system tag, lock information)
                ExpectAnswer(kEntry, "OnLockDataSet",
                             configured().Adapter().Part<IFdtEvents>().OnLockDataSet(Bstr(call.Field(0)), Bstr(call.Field(1))));
                lockedElsewhere = true;
                break;
            case 'J': // IFdtEvents::OnUnlockDataSet(system tag, lock information)
            {
                const HRESULT hr = configured().Adapter().Part<IFdtEvents>().OnUnlockDataSet(Bstr(call.Field(0)), Bstr(call.Field(1)), &result);
                ExpectAnswer(kEntry, "OnUnlockDataSet", hr);
                ExpectFlag(kEntry, "OnUnlockDataSet", result);
                break;
            }
            case 'k': // IDtm::PrepareToRelease; the frame then lets the DTM go (the next call gets a new one)
            {
                if (env.m_documents == nullptr)
                    configured();
                channel = nullptr;
                configuration = nullptr;
                const HRESULT hr = env.m_documents->Object().Adapter()._PrepareToRelease(&result);
                ExpectAnswer(kEntry, "PrepareToRelease", hr);
                ExpectFlag(kEntry, "PrepareToRelease", result);
                if (result == VARIANT_TRUE)
                {
                    Expect(env.m_documents->Object().Adapter().Status().GetState() == DTMState_Zombie, kEntry,
                           "PrepareToRelease accepted, but the state is not Zombie");
                    ReleasePrepared(env, env.m_documents, kEntry);
                    labelled = privateDialogs = parametersTaken = lockedElsewhere = false;
                    language.reset();
                }
                accepted |= result == VARIANT_TRUE;
                break;
            }
            case 'e': // IDtm::PrepareToDelete; an accepted one (state Destroyed) has the frame let the DTM go
            {
                if (env.m_documents == nullptr)
                    configured();
                channel = nullptr;
                configuration = nullptr;
                const HRESULT hr = env.m_documents->Object().Adapter()._PrepareToDelete(&result);
                ExpectAnswer(kEntry, "PrepareToDelete", hr);
                ExpectFlag(kEntry, "PrepareToDelete", result);
                if (result == VARIANT_TRUE)
                {
                    Expect(env.m_documents->Object().Adapter().Status().GetState() == DTMState_Destroyed, kEntry,
                           "PrepareToDelete accepted, but the state is not Destroyed");
                    env.Dispose(env.m_documents);
                    labelled = privateDialogs = parametersTaken = lockedElsewhere = false;
                    language.reset();
                }
                break;
            }
            case 'D': // IDtmChannel::GetChannels: the channel collection, an item by its key (number or text)
            {
                IFdtChannelCollection* collection = nullptr;
                const HRESULT hr = configured().Adapter().Part<IDtmChannel>().GetChannels(&collection);
                ExpectAnswer(kEntry, "GetChannels", hr);
                if (collection == nullptr)
                    break;
                LONG count = -1;
                ExpectChannelAnswer(kEntry, "the collection's Count", collection->Count(&count));
                for (const bool byNumber : {true, false})
                {
                    _variant_t key;
                    if (byNumber)
                        key = _variant_t(static_cast<long>(call.Number(0)));
                    else
                        key = _variant_t(Bstr(call.Field(0)));
                    // (A key that names no channel: E_INVALIDARG and null.)
                    IFdtChannel* item = nullptr;
                    const HRESULT found = collection->Item(key, &item);
                    Expect(found == S_OK || (found == E_INVALIDARG && item == nullptr), kEntry,
                           "the collection's Item answered " + Hex(found));
                    if (item != nullptr)
                    {
                        ExpectChannelText(kEntry, "GetChannelPath", [&](BSTR* out) { return item->GetChannelPath(out); });
                        item->Release();
                        accepted = true;
                    }
                }
                collection->Release();
                break;
            }
            case 'P': // IChannelConfiguration::SetParameterXML(document), then GetParameterXML
            case 'K': // SetChannelId(id), then the channel's identity
            case 'T': // SetChannelTag(tag), the same
            {
                if (!channelObject())
                    break;
                const HRESULT hr = call.op == 'P'   ? configuration->SetParameterXML(Bstr(call.Field(0)))
                                   : call.op == 'K' ? configuration->SetChannelId(Bstr(call.Field(0)))
                                                    : configuration->SetChannelTag(Bstr(call.Field(0)));
                ExpectChannelAnswer(kEntry, "a channel setter", hr);
                accepted |= hr == S_OK;
                ExpectChannelText(kEntry, "GetParameterXML", [&](BSTR* out) { return configuration->GetParameterXML(out); });
                ExpectChannelText(kEntry, "GetChannelId", [&](BSTR* out) { return configuration->GetChannelId(out); });
                ExpectChannelText(kEntry, "GetChannelTag", [&](BSTR* out) { return configuration->GetChannelTag(out); });
                ExpectChannelText(kEntry, "GetChannelPath", [&](BSTR* out) { return channel->GetChannelPath(out); });
                LONG modes = 0;
                ExpectChannelAnswer(kEntry, "GetChannelModes", configuration->GetChannelModes(&modes));
                VARIANT_BOOL isProtected = 7;
                ExpectChannelAnswer(kEntry, "IsChannelProtected", configuration->IsChannelProtected(&isProtected));
                ExpectFlag(kEntry, "IsChannelProtected", isProtected);
                break;
            }
            case 'A': // IFdtChannelSubTopology::OnAddChild(child's system tag)
            case 'R': // OnRemoveChild
            case 'b': // ValidateAddChild (how even) or ValidateRemoveChild (odd)(child's system tag)
            case 'n': // ScanRequest(invoke id)
            case 'W': // IFdtChannelSubTopology2::SetChildrenAdresses(device list)
            {
                if (!channelObject())
                    break;
                const auto topology = Query<IFdtChannelSubTopology>(channel);
                if (topology == nullptr)
                    break;
                HRESULT hr = S_OK;
                if (call.op == 'A')
                    hr = topology->OnAddChild(Bstr(call.Field(0)));
                else if (call.op == 'R')
                    hr = topology->OnRemoveChild(Bstr(call.Field(0)));
                else if (call.op == 'b')
                    hr = call.Number(0) % 2 == 0 ? topology->ValidateAddChild(Bstr(call.Field(1)), &result)
                                                 : topology->ValidateRemoveChild(Bstr(call.Field(1)), &result);
                else if (call.op == 'n')
                    hr = topology->ScanRequest(Bstr(call.Field(0)), &result);
                else if (const auto topology2 = Query<IFdtChannelSubTopology2>(channel); topology2 != nullptr)
                {
                    hr = topology2->SetChildrenAdresses(Bstr(call.Field(0)), &text);
                    SysFreeString(text);
                    text = nullptr;
                }
                ExpectChannelAnswer(kEntry, "a sub-topology call", hr);
                if (result != 7)
                    ExpectFlag(kEntry, "a sub-topology call", result);
                break;
            }
            case 'C': // the channel object's own IFdtCommunication: kind invokeId protocol request
            {
                if (!channelObject())
                    break;
                const auto communication = Query<IFdtCommunication>(channel);
                if (communication == nullptr)
                    break;
                const _bstr_t invokeId = Bstr(call.Field(1)), request = Bstr(call.Field(3));
                HRESULT hr = S_OK;
                switch (call.Number(0) % 8)
                {
                case 0:
                {
                    auto* sink = new InertCommunicationSink();
                    hr = communication->ConnectRequest(sink, invokeId, Bstr(call.Field(2)), request, &result);
                    sink->Release();
                    break;
                }
                case 1:
                    hr = communication->DisconnectRequest(invokeId, request, &result);
                    break;
                case 2:
                    hr = communication->TransactionRequest(invokeId, request, &result);
                    break;
                case 3:
                    hr = communication->Abort(invokeId);
                    break;
                case 4:
                    hr = communication->GetSupportedProtocols(&text);
                    SysFreeString(text);
                    text = nullptr;
                    break;
                case 5:
                    hr = communication->SequenceBegin(invokeId, &result);
                    break;
                case 6:
                    hr = communication->SequenceStart(invokeId, &result);
                    break;
                default:
                    hr = communication->SequenceEnd(invokeId, &result);
                    break;
                }
                ExpectChannelAnswer(kEntry, "the channel's communication", hr);
                if (result != 7)
                    ExpectFlag(kEntry, "the channel's communication", result);
                break;
            }
            case 'N': // IFdtChannelScan::ScanRequest(invoke id, request)
            case 'X': // IFdtChannelScan::CancelAction(invoke id)
            {
                if (!channelObject())
                    break;
                const auto scan = Query<IFdtChannelScan>(channel);
                if (scan == nullptr)
                    break;
                const HRESULT hr = call.op == 'N' ? scan->ScanRequest(Bstr(call.Field(0)), Bstr(call.Field(1)), &result)
                                                  : scan->CancelAction(Bstr(call.Field(0)), &result);
                ExpectChannelAnswer(kEntry, "a channel scan call", hr);
                ExpectFlag(kEntry, "a channel scan call", result);
                break;
            }
            case 'B': // IFdtFunctionBlockData::SetFunctionBlockData(data)
            case 'Q': // GetFailSafeData(request)
            {
                if (!channelObject())
                    break;
                const auto block = Query<IFdtFunctionBlockData>(channel);
                if (block == nullptr)
                    break;
                if (call.op == 'B')
                {
                    const HRESULT hr = block->SetFunctionBlockData(Bstr(call.Field(0)), &result);
                    ExpectChannelAnswer(kEntry, "SetFunctionBlockData", hr);
                    ExpectFlag(kEntry, "SetFunctionBlockData", result);
                }
                else
                {
                    const HRESULT hr = block->GetFailSafeData(Bstr(call.Field(0)), &text);
                    ExpectChannelAnswer(kEntry, "GetFailSafeData", hr);
                    SysFreeString(text);
                    text = nullptr;
                }
                break;
            }
            case 'Y': // the frame's schema path from here on
                schemaPath = call.Field(0);
                env.Frame().Log().SetText("IFdtContainer::GetXMLSchemaPath", *schemaPath);
                break;
            case 'F': // the frame's answer to its user dialog from here on: a text, no, or a failure
            {
                testsupport::CallLog& log = env.Frame().Log();
                const LONG how = call.Number(0);
                if (how == 1)
                    log.AnswerNo("IFdtDialog::UserDialog");
                else if (how == 2)
                    log.AnswerFailure("IFdtDialog::UserDialog", E_FAIL);
                else
                    log.SetText("IFdtDialog::UserDialog", call.Field(1));
                dialogAnswered = true;
                break;
            }
            default:
                break;
            }
        }
        // The frame's answers as they were.
        if (schemaPath)
            env.Frame().Log().SetText("IFdtContainer::GetXMLSchemaPath", testsupport::DefaultSchemaPath());
        if (dialogAnswered)
        {
            env.Frame().Log().AnswerYes("IFdtDialog::UserDialog");
            env.Frame().Log().SetText("IFdtDialog::UserDialog", u"");
        }
        if (env.m_documents != nullptr)
        {
            CDTMCoreImpl& core = env.m_documents->Object();
            EndMethodsAndDrain(core, kEntry);
            // What the input changed of the DTM goes back, or the DTM goes.
            VARIANT_BOOL back = VARIANT_FALSE;
            if (lockedElsewhere)
                core.Adapter().Part<IFdtEvents>().OnUnlockDataSet(Bstr(kSystemTag), Bstr(u""), &back);
            if (labelled)
                core.Adapter()._SetSystemGuiLabel(Bstr(u""), &back);
            if (privateDialogs)
                core.Adapter().FunctionList().PrivateDialogEnabled(VARIANT_TRUE, &back);
            if (parametersTaken)
            {
                core.Adapter().Part<IDtmParameter>().SetParameters(Bstr(kSelection), Bstr(env.OwnParameters()), &back);
                Expect(back == VARIANT_TRUE, kEntry, "after an accepted SetParameters the DTM refuses its own parameters");
            }
            ExpectConfiguredAndUnlocked(core, kEntry);
            if (language && core.Adapter().Status().GetLanguageId() != *language)
                env.Dispose(env.m_documents);
        }
        // The channel object goes with the input (the frame released it).
        if (configuration != nullptr)
            configuration = nullptr;
        channel = nullptr;
        return accepted;
    });
    env.ForgetFrameCalls();
    return Check(anyAccepted);
}

namespace
{
bool WriteFile(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

// The branding data of a start files' DTM, read from the start folder: the
// product's DTM takes a relative branding path against the folder of the
// DTM library, which holds its settings as well; here the device model's
// code is linked into the program, whose own folder holds the shipped files.
class StartFolderBranding final : public CBrandingManagerAdapter
{
public:
    explicit StartFolderBranding(const _bstr_t& folder) : m_folder(folder) {}
    bool Initialize(const _bstr_t& path) override
    {
        return CBrandingManagerAdapter::Initialize(CombinePath(m_folder, path));
    }

private:
    _bstr_t m_folder;
};

// The DTM library's factory, but with the branding data of the start folder.
class StartFolderFactory final : public CKR70DeviceModelFactory
{
public:
    explicit StartFolderFactory(const _bstr_t& folder) : m_folder(folder) {}
    std::unique_ptr<IBrandingManager> CreateBrandingManager() override
    {
        return std::make_unique<StartFolderBranding>(m_folder);
    }

private:
    _bstr_t m_folder;
};

// A DTM library's folder of its own for the start files: a copy of the
// satellite library stands for the module (the DTM object takes its folder
// from the module's file), beside it XML/ and NLS/ with the shipped files,
// one of which each input replaces. Its DTM objects are created with
// Factory(), so that they read all three files from here.
class StartFolder
{
public:
    StartFolder()
    {
        namespace fs = std::filesystem;
        const fs::path shipped = fs::read_symlink("/proc/self/exe").parent_path();
        m_root = fs::path(m_folder.Path());
        fs::create_directories(m_root / "XML");
        fs::create_directories(m_root / "NLS");
        m_factory = std::make_unique<StartFolderFactory>(_bstr_t(m_root.u16string().c_str()));
        for (const char* file : {"XML/DTMSettings.xml", "XML/DTMInfo.xml", "NLS/Language.xml"})
            fs::copy_file(shipped / file, m_root / file, fs::copy_options::overwrite_existing);
        const fs::path module = m_root / "kr70-start-files-module.so";
        fs::copy_file(KR70_SATELLITE_PATH, module, fs::copy_options::overwrite_existing);
        m_library = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        m_module = m_library != nullptr ? reinterpret_cast<HMODULE>(::dlsym(m_library, "DllRegisterServer")) : nullptr;
        if (m_module == nullptr)
            Finding("set-up", "the start files' module cannot be loaded");
    }
    ~StartFolder()
    {
        if (m_library != nullptr)
            ::dlclose(m_library);
    }
    StartFolder(const StartFolder&) = delete;
    StartFolder& operator=(const StartFolder&) = delete;

    HMODULE Module() const { return m_module; }
    IDeviceModelFactory& Factory() { return *m_factory; }
    std::filesystem::path File(const char* name) const { return m_root / name; }
    // The shipped file back in place.
    void Restore(const char* name)
    {
        const std::filesystem::path shipped = std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
        std::filesystem::copy_file(shipped, m_root / name, std::filesystem::copy_options::overwrite_existing);
    }

private:
    testsupport::TempFolder m_folder{"kr70-fuzz-start"};
    std::filesystem::path m_root;
    void* m_library = nullptr;
    HMODULE m_module = nullptr;
    std::unique_ptr<StartFolderFactory> m_factory;
};

// Never destroyed by the exit (see Shutdown).
std::unique_ptr<StartFolder>& StartInstance()
{
    static auto* instance = new std::unique_ptr<StartFolder>();
    return *instance;
}

StartFolder& Start()
{
    std::unique_ptr<StartFolder>& instance = StartInstance();
    if (!instance)
        instance = std::make_unique<StartFolder>();
    return *instance;
}
} // namespace

Outcome StartFiles(const std::uint8_t* data, std::size_t size)
{
    RecordInput(data, size);
    static const char kEntry[] = "start files";
    if (size == 0)
        return Outcome::Refused;
    const char which = static_cast<char>(data[0]);
    const std::uint8_t* content = data + 1;
    const std::size_t length = size - 1;
    switch (which)
    {
    case 'r': // the registry file of the frame's work folder
    {
        kr70::com::RegistryTree tree;
        std::string error;
        if (!kr70::com::RegistryFile::Parse(
                std::string_view(reinterpret_cast<const char*>(content), length), tree, &error))
        {
            Expect(!error.empty(), kEntry, "a registry file refused without a message");
            return Outcome::Refused;
        }
        // What was taken is written and read back as it was.
        const std::string written = kr70::com::RegistryFile::Serialize(tree);
        kr70::com::RegistryTree again;
        Expect(kr70::com::RegistryFile::Parse(written, again, &error), kEntry,
               "the registry written from an accepted file is refused: " + error);
        Expect(kr70::com::RegistryFile::Serialize(again) == written, kEntry,
               "the registry written from an accepted file reads back otherwise");
        return Outcome::Accepted;
    }
    case 'l': // NLS/Language.xml, into a language table of its own
    {
        Environment& env = Shared();
        (void)env;
        const std::filesystem::path file = Start().File("NLS/Language.xml");
        Expect(WriteFile(file, content, length), kEntry, "the language file cannot be written");
        bool accepted = false;
        for (const char16_t* language : {u"1033", u"1031", u"en"})
        {
            CLanguageSupportImpl table;
            try
            {
                table.SetLanguageFromFile(_bstr_t(file.u16string().c_str()), _bstr_t(language), true);
                table.GetText(_bstr_t(u"DTMCOREIMPL_ABOUTDTM_FUNCTION_LABEL"));
                table.GetText(_bstr_t(u"NO_SUCH_KEY"));
                accepted = true;
            }
            catch (const CBaseException&)
            {
            }
        }
        Start().Restore("NLS/Language.xml");
        return Check(accepted);
    }
    case 's': // XML/DTMSettings.xml
    case 'b': // XML/DTMInfo.xml (the branding data)
    {
        Environment& env = Shared();
        const char* name = which == 's' ? "XML/DTMSettings.xml" : "XML/DTMInfo.xml";
        Expect(WriteFile(Start().File(name), content, length), kEntry, "the start file cannot be written");
        const bool accepted = env.Frame().Run([&] {
            IDeviceModelFactory* const previous = SetDeviceModelFactory(&Start().Factory());
            DtmObject* object = DtmObject::Create(Start().Module(), false);
            SetDeviceModelFactory(previous);
            // Neither file stops the DTM: it starts with its defaults.
            Expect(object != nullptr, kEntry, std::string("the DTM object does not start with this ") + name);
            CDTMCoreImpl& core = object->Object();
            Expect(core.Adapter().Part<IPersistStreamInit>().InitNew() == S_OK, kEntry, "persistence InitNew refused");
            Expect(env.Environment2(core), kEntry, "Environment2 refused");
            const DTMState before = core.Adapter().Status().GetState();
            VARIANT_BOOL initialized = 7;
            const HRESULT hr = core.Adapter()._InitNew(Bstr(kDeviceType), &initialized);
            Expect(hr == S_OK, kEntry, "InitNew with the KR70 device type answered " + Hex(hr));
            ExpectFlag(kEntry, "InitNew", initialized);
            if (initialized == VARIANT_TRUE)
            {
                Expect(core.Adapter().Status().GetState() == DTMState_Running, kEntry,
                       "InitNew accepted, but the state is " + std::to_string(core.Adapter().Status().GetState()));
                VARIANT_BOOL configured = VARIANT_FALSE;
                core.Adapter()._Config(Bstr(kUserInformation), &configured);
                Expect(configured == VARIANT_TRUE, kEntry, "Config with a maintenance user refused");
            }
            else
            {
                // The branding data names the device types the DTM supports:
                // without the KR70 among them it is refused, and nothing moved.
                Expect(which == 'b', kEntry, "InitNew with the KR70 device type refused with these settings");
                Expect(core.Adapter().Status().GetState() == before, kEntry, "a refused InitNew moved the state");
                Expect(!HoldsDeviceType(core), kEntry, "a refused InitNew left a device type");
            }
            BSTR information = nullptr;
            const HRESULT informed = core.Adapter()._GetInformation(&information);
            const bool answered = informed == S_OK && information != nullptr && SysStringLen(information) != 0;
            ExpectText(kEntry, "GetInformation", informed, information);
            env.Dispose(object);
            return answered;
        });
        Start().Restore(name);
        env.ForgetFrameCalls();
        return Check(accepted);
    }
    case 'x': // a schema of the frame's schema folder, then (after a NUL) a document in its namespace
    {
        Environment& env = Shared();
        (void)env;
        const std::uint8_t* end = std::find(content, content + length, std::uint8_t{0});
        const std::filesystem::path folder = Start().File("schemas");
        std::filesystem::create_directories(folder);
        Expect(WriteFile(folder / "FuzzSchema.xml", content, static_cast<std::size_t>(end - content)), kEntry,
               "the schema file cannot be written");
        const std::u16string document =
            end == content + length ? std::u16string(u"<FDT xmlns=\"x-schema:FuzzSchema.xml\"/>")
                                    : DecodeUtf8(end + 1, static_cast<std::size_t>(content + length - end - 1));
        // A loader of its own for each input: the schema cache starts empty.
        CXMLLoaderImpl loader;
        const bool added = loader.LoadSchemas(_bstr_t(folder.u16string().c_str()));
        bool valid = false;
        if (added)
        {
            try
            {
                valid = loader.LoadFromString(Bstr(document), true) != nullptr;
            }
            catch (const CBaseException&)
            {
            }
            catch (const _com_error&)
            {
            }
        }
        return Check(added && valid);
    }
    default:
        return Outcome::Refused;
    }
}

std::string SavedDataSet()
{
    return Shared().SavedDataSet();
}

std::string OwnParameterDocument()
{
    return testsupport::ToUtf8(Shared().OwnParameters());
}

void Shutdown()
{
    LetTheClockRun(); // the DTM objects' ends wait in real time
    Instance().reset();
    // After the DTM objects: the start files' module and folder go.
    StartInstance().reset();
}

void EndProcessWithoutTeardown()
{
    QuickExitWanted() = true;
}

EntryPoint EntryNamed(const std::string& target)
{
    const struct
    {
        const char* name;
        EntryPoint entry;
    } entries[] = {
        {"Load", &LoadDataSet},        {"SetParameters", &SetParameters}, {"Config", &Config},
        {"ControlSession", &ControlSession}, {"FrameFunctions", &FrameFunctions}, {"FrameDocuments", &FrameDocuments},
        {"StartFiles", &StartFiles},   {"Wire", &Wire},                   {"ControlObjects", &ControlObjects},
    };
    for (const auto& named : entries)
        if (target == named.name)
            return named.entry;
    return nullptr;
}

namespace
{
// The sound inputs a target's process runs before its first input: the
// target's stored seeds (tools/fuzz/seeds/<target>, in the order of their
// names), or, for the targets whose seeds the seed program writes, the
// documents it writes them from.
std::vector<std::string> WarmUpInputs(EntryPoint entry)
{
    std::vector<std::string> inputs;
    if (entry == &LoadDataSet)
        inputs.push_back(SavedDataSet());
    else if (entry == &SetParameters)
        inputs.push_back(OwnParameterDocument());
    else if (entry == &Config)
        inputs.push_back(testsupport::ToUtf8(kUserInformation));
#ifdef KR70_FUZZ_SEEDS
    const struct
    {
        EntryPoint entry;
        const char* folder;
    } folders[] = {
        {&ControlSession, "ControlSession"}, {&FrameFunctions, "FrameFunctions"}, {&FrameDocuments, "FrameDocuments"},
        {&StartFiles, "StartFiles"},         {&ControlObjects, "ControlObjects"},
    };
    for (const auto& folder : folders)
    {
        if (folder.entry != entry)
            continue;
        std::vector<std::filesystem::path> files;
        std::error_code failed;
        for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(KR70_FUZZ_SEEDS) / folder.folder, failed))
            if (file.is_regular_file())
                files.push_back(file.path());
        std::sort(files.begin(), files.end());
        for (const std::filesystem::path& file : files)
        {
            std::ifstream in(file, std::ios::binary);
            inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
#endif
    return inputs;
}
} // namespace

void WarmUp(EntryPoint entry)
{
    static const std::uint8_t kNothing[1] = {0};
    WarmingUp() = true;
    entry(kNothing, 0);
    if (entry == &Wire)
    {
        // A transfer each way, first answered by a sound device, then by
        // the script of those same answers (the channel reads the DTM's
        // requests as it does for an input).
        for (const char* calls : {"Uup-1", "Ddown-1"})
        {
            hartsim::SimulatedTransmitter device;
            const std::string seed = WireSeed(calls, AnswersOf(device));
            const Outcome outcome = Wire(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size());
            Expect(outcome == Outcome::Accepted, "set-up", std::string("the warm-up's ") + calls + " was refused");
        }
    }
    for (const std::string& input : WarmUpInputs(entry))
        entry(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    WarmingUp() = false;
}

void PrepareProcess(EntryPoint entry)
{
    EndProcessWithoutTeardown();
    WarmUp(entry);
}

} // namespace kr70fuzz
