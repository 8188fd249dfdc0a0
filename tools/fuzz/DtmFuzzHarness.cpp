#include "DtmFuzzHarness.h"

#include "Dtm/CoreImpl/DTMCoreImpl.h"
#include "Dtm/Documents/DTMInformationDocumentImpl.h"
#include "Dtm/CoreImpl/DeviceModelFactory.h"
#include "Dtm/Documents/DeviceType.h"
#include "Dtm/Core/PersistenceManager.h"
#include "Framework/BaseException.h"
#include "Framework/Logger.h"
#include "Modules/TarvonixKR70/KR70DeviceModelFactory.h"
#include "Platform/ObjBase.h"
#include "Platform/ObjIdl.h"
#include "Platform/OleAuto.h"
#include "support/CallLog.h"
#include "support/DtmHost.h"
#include "support/FakeFrame.h"
#include "support/MemoryStreams.h"
#include "support/TempFolder.h"
#include "support/TempRegistry.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

// LeakSanitizer's check, when the program has LeakSanitizer.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

#ifndef KR70_SATELLITE_PATH
#error "KR70_SATELLITE_PATH names the satellite library that carries the channel dictionary class"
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
constexpr char16_t kDeviceType[] =
    u"<fdt:DtmDeviceType xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" manufacturerId=\"188\" deviceTypeId=\"125\">"
    u"<fdt:VersionInformation name=\"KR70\" vendor=\"Tarvonix\" version=\"1.0.0\" date=\"2008-04-03\"/>"
    u"<fdt:BusCategories><fdt:BusCategory busCategory=\"036D1498-387B-11D4-86E1-00E0987270B9\" "
    u"busCategoryName=\"HART\"><fdt:CommunicationTypeEntry communicationType=\"required\"/></fdt:BusCategory>"
    u"</fdt:BusCategories></fdt:DtmDeviceType>";
constexpr char16_t kUserInformation[] = u"<FDT xmlns=\"x-schema:FDTUserInformationSchema.xml\">"
                                        u"<UserInformation userLevel=\"maintenance\" administrator=\"0\" "
                                        u"oemService=\"0\"/></FDT>";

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

// A BSTR of the text with every unit, embedded NULs included.
_bstr_t Bstr(const std::u16string& text)
{
    return _bstr_t(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())), false);
}

// The DTM object as the DTM library's COM class holds it, on the fake
// frame's thread, without a self reference.
using DtmObject = testsupport::DtmHost<CDTMCoreImpl>;

HRESULT RegisterChannelDictionary()
{
    void* satellite = ::dlopen(KR70_SATELLITE_PATH, RTLD_NOW | RTLD_LOCAL);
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
        return core.GetDeviceType().GetNode() != nullptr;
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

class Environment
{
public:
    Environment()
    {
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
        for (DtmObject** slot : {&m_loadTarget, &m_configured, &m_running, &m_keeper})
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
            going->Object().Callback_PrepareToRelease();
            going->Release();
        });
    }

    // Persistence InitNew, Environment2, IDtm::InitNew with the KR70.
    void ToRunning(DtmObject& object, const char* entry, bool loaded)
    {
        CDTMCoreImpl& core = object.Object();
        if (!loaded)
            Expect(m_frame->Run([&] { return core._InitNew(); }) == S_OK, entry, "persistence InitNew refused");
        Expect(Environment2(core), entry, "Environment2 refused");
        if (!loaded)
        {
            VARIANT_BOOL result = VARIANT_FALSE;
            m_frame->Run([&] { return core._InitNew(Bstr(kDeviceType), &result); });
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
            return core._Environment2(Bstr(kSystemTag), container, Bstr(kFdt121Version), &result);
        });
        return result == VARIANT_TRUE;
    }

    void ToConfigured(DtmObject& object, const char* entry)
    {
        ToRunning(object, entry, false);
        VARIANT_BOOL result = VARIANT_FALSE;
        m_frame->Run([&] { return object.Object()._Config(Bstr(kUserInformation), &result); });
        Expect(result == VARIANT_TRUE, entry, "Config with a maintenance user refused");
    }

    DTMState State(CDTMCoreImpl& core)
    {
        return m_frame->Run([&] { return core.GetState(); });
    }

    // GetParameters answers S_OK with a document.
    std::u16string Parameters(CDTMCoreImpl& core, const char* entry)
    {
        BSTR text = nullptr;
        const HRESULT hr = m_frame->Run([&] { return core._GetParameters(Bstr(kSelection), &text); });
        Expect(hr == S_OK, entry, "GetParameters answered " + Hex(hr));
        Expect(text != nullptr && SysStringLen(text) != 0, entry, "GetParameters answered no document");
        std::u16string document(text, SysStringLen(text));
        SysFreeString(text);
        return document;
    }

    // The frame's record of calls would grow with every input.
    void ForgetFrameCalls() { m_frame->Log().Clear(); }

    DtmObject* m_loadTarget = nullptr; // state Up, as created
    DtmObject* m_configured = nullptr; // state Configured
    std::u16string m_configuredParameters; // its parameter document before the next input
    DtmObject* m_running = nullptr;    // state Running
    // A configured DTM that lives as long as the environment, as a frame's
    // project holds several: while one DTM object is alive, the process-wide
    // schema cache and language texts are shared and not built again for
    // every new DTM object (which would take most of each input's time).
    DtmObject* m_keeper = nullptr;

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
        const HRESULT saved = m_frame->Run([&] { return source->Object()._Save(stream, TRUE); });
        Expect(saved == S_OK, "set-up", "Save of a configured DTM answered " + Hex(saved));
        m_savedDataSet = StreamContents(stream);
        stream->Release();

        DtmObject* loaded = Create("set-up");
        IStream* input = MemoryStream(m_savedDataSet.data(), m_savedDataSet.size());
        const HRESULT hr = m_frame->Run([&] { return loaded->Object()._Load(input); });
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
    std::fflush(nullptr);
    if (__lsan_do_recoverable_leak_check != nullptr && __lsan_do_recoverable_leak_check() != 0)
        std::_Exit(23); // LeakSanitizer's exit code
    std::_Exit(0);
}

// The environment, set up on first use.
Environment& Shared()
{
    std::unique_ptr<Environment>& instance = Instance();
    if (!instance)
    {
        instance = std::make_unique<Environment>();
        // Installed after the set-up, which made the process-wide objects
        // that the DTM objects use: the handler runs before their destructors.
        static const bool handlerInstalled = QuickExitWanted() && std::atexit(ExitWithoutTeardown) == 0;
        (void)handlerInstalled;
    }
    return *instance;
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
    static const char kEntry[] = "IPersistStreamInit::Load";
    Environment& env = Shared();
    const bool accepted = env.Frame().Run([&] {
        if (env.m_loadTarget == nullptr)
            env.m_loadTarget = env.Create(kEntry);
        CDTMCoreImpl& core = env.m_loadTarget->Object();

        const _bstr_t tagBefore = core.Callback_GetTag();
        IStream* stream = MemoryStream(data, size);
        const HRESULT hr = core._Load(stream);
        stream->Release();
        Expect(hr == S_OK || hr == E_FAIL, kEntry, "answered " + Hex(hr));
        const DTMState state = core.GetState();

        if (hr == S_OK)
        {
            Expect(state == DTMState_ExistingCreated, kEntry, "accepted, but the state is " + std::to_string(state));
            Expect(env.Environment2(core), kEntry, "accepted, but Environment2 refused");
            Expect(core.GetState() == DTMState_Running, kEntry, "accepted, but Environment2 did not reach Running");
            VARIANT_BOOL configured = VARIANT_FALSE;
            core._Config(Bstr(kUserInformation), &configured);
            Expect(configured == VARIANT_TRUE, kEntry, "accepted, but Config refused");

            // What the DTM made of the input it saves again, GetSizeMax
            // tells the size beforehand, and a new DTM loads it.
            ULARGE_INTEGER sizeMax{};
            const HRESULT sized = core._GetSizeMax(&sizeMax);
            Expect(sized == S_OK, kEntry, "accepted, but GetSizeMax answered " + Hex(sized));
            IStream* saved = MemoryStream(nullptr, 0);
            const HRESULT written = core._Save(saved, TRUE);
            const std::string bytes = StreamContents(saved);
            saved->Release();
            Expect(written == S_OK, kEntry, "accepted, but Save answered " + Hex(written));
            Expect(sizeMax.QuadPart == bytes.size(), kEntry,
                   "GetSizeMax answered " + std::to_string(sizeMax.QuadPart) + ", Save wrote " +
                       std::to_string(bytes.size()) + " bytes");
            env.Dispose(env.m_loadTarget);

            DtmObject* again = env.Create(kEntry);
            IStream* reread = MemoryStream(bytes.data(), bytes.size());
            const HRESULT reloaded = again->Object()._Load(reread);
            reread->Release();
            env.Dispose(again);
            Expect(reloaded == S_OK, kEntry, "the data set saved after the input was accepted is refused (" +
                                                 Hex(reloaded) + ")");
        }
        else
        {
            Expect(state == DTMState_Up, kEntry, "refused, but the state moved to " + std::to_string(state));
            Expect(!HoldsDeviceType(core), kEntry, "refused, but the DTM adopted the device type of the input");
            // A load that failed after the DTM set itself up for the input's
            // device type (the tag then names it) must leave a DTM that the
            // frame can still set up. Otherwise the DTM is as new and serves
            // the next input.
            if (core.Callback_GetTag() != tagBefore)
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
    static const char kEntry[] = "IDtmParameter::SetParameters";
    Environment& env = Shared();
    const _bstr_t text = Bstr(InputText(data, size));
    const bool accepted = env.Frame().Run([&] {
        if (env.m_configured == nullptr)
        {
            env.m_configured = env.Create(kEntry);
            env.ToConfigured(*env.m_configured, kEntry);
            env.m_configuredParameters = env.Parameters(env.m_configured->Object(), kEntry);
        }
        CDTMCoreImpl& core = env.m_configured->Object();

        VARIANT_BOOL answer = 7;
        const HRESULT hr = core._SetParameters(Bstr(kSelection), text, &answer);
        Expect(hr == S_OK, kEntry, "answered " + Hex(hr));
        Expect(answer == VARIANT_TRUE || answer == VARIANT_FALSE, kEntry, "answered the flag " + std::to_string(answer));
        Expect(core.GetState() == DTMState_Configured, kEntry,
               "the state moved to " + std::to_string(core.GetState()));
        Expect(!core.GetPersistenceManager()->IsDataSetLocked(), kEntry, "the data-set lock was not given back");

        if (answer == VARIANT_TRUE)
        {
            env.Parameters(core, kEntry);
            // Back to the DTM's own parameters, so that the next input meets the same DTM.
            VARIANT_BOOL restored = VARIANT_FALSE;
            core._SetParameters(Bstr(kSelection), Bstr(env.OwnParameters()), &restored);
            Expect(restored == VARIANT_TRUE, kEntry, "after an accepted document the DTM refuses its own parameters");
            Expect(!core.GetPersistenceManager()->IsDataSetLocked(), kEntry,
                   "the data-set lock was not given back after the DTM's own parameters");
            // The data-set state may have moved to "modified": the new reference.
            env.m_configuredParameters = env.Parameters(core, kEntry);
        }
        else
        {
            Expect(env.Parameters(core, kEntry) == env.m_configuredParameters, kEntry,
                   "a refused document changed the DTM's parameters");
        }
        return answer == VARIANT_TRUE;
    });
    env.ForgetFrameCalls();
    return Check(accepted);
}

Outcome Config(const std::uint8_t* data, std::size_t size)
{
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
        const HRESULT hr = core._Config(text, &answer);
        Expect(hr == S_OK, kEntry, "answered " + Hex(hr));
        Expect(answer == VARIANT_TRUE || answer == VARIANT_FALSE, kEntry, "answered the flag " + std::to_string(answer));
        const DTMState state = core.GetState();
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
    Instance().reset();
}

void EndProcessWithoutTeardown()
{
    QuickExitWanted() = true;
}

} // namespace kr70fuzz
