// The DTM library end to end: registered into a temporary registry by its
// own DllRegisterServer, created by ProgID with CoCreateInstance (the COM
// runtime loads the library from the registered path) on the fake frame's
// thread, and driven through the FDT calls as a frame drives it.
#include "DtmE2EFixture.h"
#include "DtmTestSupport.h"

#include "Platform/Com/RegistryHelpers.h"
#include "support/FakeCommunication.h"
#include "support/FakeFrame.h"
#include "support/TestFiles.h"

#include "Platform/Fdt.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/ObjIdl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <dlfcn.h>

// Every C++ exception thrown in the process passes here on its way to the
// runtime (the definition in the test program comes before the C++ runtime's
// for the libraries it loads), so a test can count what a call throws.
namespace
{
std::atomic<int> g_throws{0};
}
// Named apart in C++ (the compilers declare __cxa_throw with types of their
// own), it is the runtime's symbol for the linker.
extern "C" [[noreturn]] void CountingCxaThrow(void* object, void* type, void (*destructor)(void*)) __asm__(
    "__cxa_throw");
extern "C" void CountingCxaThrow(void* object, void* type, void (*destructor)(void*))
{
    using Throw = void (*)(void*, void*, void (*)(void*));
    static const Throw next = reinterpret_cast<Throw>(::dlsym(RTLD_NEXT, "__cxa_throw"));
    g_throws.fetch_add(1);
    next(object, type, destructor);
    __builtin_unreachable();
}
// The bytes the sanitizers' allocator holds for the program (absent without them).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

using namespace modtest;
using testsupport::FakeCommunication;
using testsupport::FakeFrame;
using testsupport::ToUtf8;

namespace
{
std::u16string GuidText(const GUID& guid)
{
    WCHAR text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

class DtmEndToEnd : public DtmFixture
{
protected:
    void SetUp() override
    {
        m_logStart = ReadFile(DtmLogFile(AppData().Path())).size();
        DtmFixture::SetUp();
    }

    // Persistence InitNew, Environment2, InitNew with the KR70, Config, SetCommunication.
    void SetUpToCommunicationSet(IDtm* dtm) { SetUpWithCommunication(dtm, m_communication.Communication()); }

    // What the DTM logged since the test began.
    std::string DtmLog() const
    {
        const std::string log = ReadFile(DtmLogFile(AppData().Path()));
        return log.size() >= m_logStart ? log.substr(m_logStart) : log;
    }

    std::size_t m_logStart = 0;
    FakeCommunication m_communication{m_frame.Thread()};
};

} // namespace

TEST_F(DtmEndToEnd, RegistrationWritesBothProgIdsTheClassAndItsRecordsAndUnregistrationRemovesThem)
{
    const std::u16string classId = GuidText(CLSID_DTMCore);
    const std::u16string classKey = u"CLSID\\" + classId;
    const std::u16string appIdKey = std::u16string(u"AppID\\") + TarvonixKR70AppId;

    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, kProgId), u"DTMCore Class");
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"TarvonixKR70.DTMCore\\CLSID"), classId);
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"TarvonixKR70.DTMCore\\CurVer"), kVersionedProgId);
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, kVersionedProgId), u"DTMCore Class");
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"TarvonixKR70.DTMCore.1\\CLSID"), classId);
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, classKey.c_str()), u"DTMCore Class");
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, (classKey + u"\\ProgID").c_str()), kVersionedProgId);
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, (classKey + u"\\VersionIndependentProgID").c_str()), kProgId);
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, (classKey + u"\\Programmable").c_str()));
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, (classKey + u"\\InprocServer32").c_str()), DtmLibrary::Path());
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, (classKey + u"\\InprocServer32").c_str(), u"ThreadingModel"), u"Apartment");
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, classKey.c_str(), u"AppID"), TarvonixKR70AppId);
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, (classKey + u"\\TypeLib").c_str()), GuidText(LIBID_TarvonixKR70Lib));
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, appIdKey.c_str()), u"TarvonixKR70");
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"AppID\\TarvonixKR70.DLL", u"AppID"), TarvonixKR70AppId);
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, (u"TypeLib\\" + GuidText(LIBID_TarvonixKR70Lib)).c_str()));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, (u"Interface\\" + GuidText(uuidof<IDTMCore>())).c_str()));
    for (const char16_t* progId : {kProgId, kVersionedProgId})
    {
        CLSID found{};
        EXPECT_EQ(CLSIDFromProgID(progId, &found), S_OK);
        EXPECT_EQ(found, CLSID_DTMCore);
    }

    // Registering again rewrites the same keys.
    EXPECT_EQ(m_library.Call("DllRegisterServer"), S_OK);
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"TarvonixKR70.DTMCore\\CurVer"), kVersionedProgId);

    ASSERT_EQ(m_library.Call("DllUnregisterServer"), S_OK);
    for (const std::u16string& key :
         {std::u16string(kProgId), std::u16string(kVersionedProgId), classKey, appIdKey,
          std::u16string(u"AppID\\TarvonixKR70.DLL"), u"TypeLib\\" + GuidText(LIBID_TarvonixKR70Lib),
          u"Interface\\" + GuidText(uuidof<IDTMCore>())})
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key.c_str())) << ToUtf8(key);
    // The shared roots are never removed.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"AppID"));
    CLSID none{};
    EXPECT_EQ(CLSIDFromProgID(kProgId, &none), CO_E_CLASSSTRING);
    IUnknown* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_DTMCore, nullptr, CLSCTX_INPROC_SERVER, uuidof<IUnknown>(),
                               reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
}

TEST_F(DtmEndToEnd, TheLibraryExportsOnlyTheFourComEntryPoints)
{
    for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"})
        EXPECT_TRUE(m_library.Exports(name)) << name;
    // Nothing of the framework inside may bind to another library's copy.
    for (const char* name : {"_Z9GetLoggerv", "_ZN8CDTMBaseC2ER18IDeviceSpecificDtm", "_ZN12CDTMCoreImplC1Ev"})
        EXPECT_FALSE(m_library.Exports(name)) << name;
}

TEST_F(DtmEndToEnd, QueryInterfaceAnswersTheSixteenInterfacesAndIUnknownAsIDtm)
{
    IDtm* dtm = CreateDtm();
    ASSERT_NE(dtm, nullptr);
    struct Answered
    {
        const char* name;
        IID iid;
    };
    const Answered answered[] = {
        {"IDtm", uuidof<IDtm>()},
        {"IDtm2", uuidof<IDtm2>()},
        {"IDtmActiveXInformation", uuidof<IDtmActiveXInformation>()},
        {"IDTMBaseServices", uuidof<IDTMBaseServices>()},
        {"IDtmInformation", uuidof<IDtmInformation>()},
        {"IDtmParameter", uuidof<IDtmParameter>()},
        {"IFdtEvents", uuidof<IFdtEvents>()},
        {"IPersistStreamInit", uuidof<IPersistStreamInit>()},
        {"IDtmChannel", uuidof<IDtmChannel>()},
        {"IDtmOnlineParameter", uuidof<IDtmOnlineParameter>()},
        {"IDtmDocumentation", uuidof<IDtmDocumentation>()},
        {"IFdtCommunicationEvents", uuidof<IFdtCommunicationEvents>()},
        {"IParameterAccess", uuidof<IParameterAccess>()},
        {"IUserInteraction", uuidof<IUserInteraction>()},
        {"IMethodInteraction", uuidof<IMethodInteraction>()},
        {"IDtmInformation2", uuidof<IDtmInformation2>()},
    };
    m_frame.Run([&] {
        void* unknown = nullptr;
        ASSERT_EQ(dtm->QueryInterface(uuidof<IUnknown>(), &unknown), S_OK);
        EXPECT_EQ(unknown, static_cast<void*>(dtm)) << "IUnknown is the first entry, IDtm";
        static_cast<IUnknown*>(unknown)->Release();

        std::set<void*> pointers;
        for (const Answered& entry : answered)
        {
            void* pointer = nullptr;
            EXPECT_EQ(dtm->QueryInterface(entry.iid, &pointer), S_OK) << entry.name;
            ASSERT_NE(pointer, nullptr) << entry.name;
            pointers.insert(pointer);
            // Every interface belongs to the same object.
            void* identity = nullptr;
            EXPECT_EQ(static_cast<IUnknown*>(pointer)->QueryInterface(uuidof<IUnknown>(), &identity), S_OK);
            EXPECT_EQ(identity, static_cast<void*>(dtm)) << entry.name;
            static_cast<IUnknown*>(identity)->Release();
            static_cast<IUnknown*>(pointer)->Release();
        }
        EXPECT_EQ(pointers.size(), std::size(answered));

        for (const IID& refused : {uuidof<IDispatch>(), uuidof<IDTMCore>(), uuidof<IPersist>(),
                                   uuidof<IPersistStream>(), uuidof<IFdtCommunicationEvents2>(),
                                   uuidof<IDtmActiveXControl>(), uuidof<IClassFactory>()})
        {
            void* pointer = reinterpret_cast<void*>(0x1);
            EXPECT_EQ(dtm->QueryInterface(refused, &pointer), E_NOINTERFACE);
            EXPECT_EQ(pointer, nullptr);
        }

        // The communication events and the queued parameter write have no handler.
        const _com_ptr_t<IFdtCommunicationEvents> events(dtm);
        const Text text(u"x");
        EXPECT_EQ(events->OnAbort(text), S_OK);
        EXPECT_EQ(events->OnConnectResponse(text, text), S_OK);
        EXPECT_EQ(events->OnDisconnectResponse(text, text), S_OK);
        EXPECT_EQ(events->OnTransactionResponse(text, text), S_OK);
        VARIANT_BOOL queued = VARIANT_TRUE;
        EXPECT_EQ(_com_ptr_t<IParameterAccess>(dtm)->_QueueParameterWrite(2, text, 1, text, &queued), E_NOTIMPL);
    });
    // Nothing of that changed the DTM: it is still in Up, where only the
    // persistence calls are accepted.
    EXPECT_EQ(m_frame.Run([&] { return As<IPersistStreamInit>(dtm)->InitNew(); }), S_OK);
    EXPECT_EQ(Dispose(dtm), 0u);
    EXPECT_EQ(m_library.CanUnloadWithin(), S_OK);
}

TEST_F(DtmEndToEnd, SetUpAndReleaseInTheFdtOrderEndsWithTheLastReleaseAndAnUnloadableLibrary)
{
    IDtm* dtm = CreateDtm();
    ASSERT_NE(dtm, nullptr);
    EXPECT_EQ(m_library.Call("DllCanUnloadNow"), S_FALSE);
    SetUpToCommunicationSet(dtm);

    // The shutdown runs on a thread of its own and signals the frame later.
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return dtm->PrepareToReleaseCommunication(r); }), VARIANT_TRUE);
    const auto communicationReleased = m_frame.Log().WaitForCall("IDtmEvents::OnPreparedToReleaseCommunication");
    ASSERT_TRUE(communicationReleased);
    EXPECT_EQ(communicationReleased->Text(0), kSystemTag);
    EXPECT_EQ(communicationReleased->threadId, m_frame.ThreadId()) << "frame events run on the frame thread";
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return dtm->ReleaseCommunication(r); }), VARIANT_TRUE);
    EXPECT_EQ(State(dtm), "Configured");

    // PrepareToRelease answers before the release message is served.
    m_frame.Run([&] {
        VARIANT_BOOL result = VARIANT_FALSE;
        EXPECT_EQ(dtm->PrepareToRelease(&result), S_OK);
        EXPECT_EQ(result, VARIANT_TRUE);
        EXPECT_EQ(m_frame.Log().Count("IDtmEvents::OnPreparedToRelease"), 0u);
        BSTR info = nullptr;
        EXPECT_EQ(As<IDTMBaseServices>(dtm)->_GetDTMInfo(&info), S_OK);
        EXPECT_NE(ToUtf8(Take(info)).find("Zombie"), std::string::npos);
    });
    // The frame's message loop serves the release message (0x8063).
    const auto released = m_frame.Log().WaitForCall("IDtmEvents::OnPreparedToRelease");
    ASSERT_TRUE(released);
    EXPECT_EQ(released->Text(0), kSystemTag);
    EXPECT_EQ(released->threadId, m_frame.ThreadId());
    // The object lives on for the frame's reference; the last release destroys it.
    EXPECT_EQ(m_library.Call("DllCanUnloadNow"), S_FALSE);
    std::erase(m_created, dtm);
    EXPECT_EQ(m_frame.Run([&] { return dtm->Release(); }), 0u);
    EXPECT_EQ(m_library.CanUnloadWithin(), S_OK);
    EXPECT_EQ(m_frame.Log().Count("IDtmEvents::OnPreparedToRelease"), 1u);
}

TEST_F(DtmEndToEnd, CallsTheStateMachineRefusesAnswerFalseAndAreLoggedWithError525)
{
    IDtm* dtm = CreateDtm();
    ASSERT_NE(dtm, nullptr);
    ASSERT_EQ(m_frame.Run([&] { return As<IPersistStreamInit>(dtm)->InitNew(); }), S_OK);

    struct Refused
    {
        const char* condition;
        std::function<HRESULT(VARIANT_BOOL*)> call;
    };
    const Refused refused[] = {
        {"IDtm::InitNew", [&](VARIANT_BOOL* r) { return dtm->InitNew(Text(kDeviceType), r); }},
        {"IDtm::Config", [&](VARIANT_BOOL* r) { return dtm->Config(Text(kUserInformation), r); }},
        {"IDtm::SetCommunication",
         [&](VARIANT_BOOL* r) { return dtm->SetCommunication(m_communication.Communication(), r); }},
        {"IDtm::PrepareToRelease", [&](VARIANT_BOOL* r) { return dtm->PrepareToRelease(r); }},
        {"IDtm::PrepareToReleaseCommunication", [&](VARIANT_BOOL* r) { return dtm->PrepareToReleaseCommunication(r); }},
    };
    for (const Refused& entry : refused)
    {
        EXPECT_EQ(OnFrame(entry.call), VARIANT_FALSE) << entry.condition;
        const std::string log = DtmLog();
        const std::string details = std::string(entry.condition) + " [State:NewCreated]";
        const auto at = log.find(details);
        ASSERT_NE(at, std::string::npos) << entry.condition << "\n" << log;
        // The entry: "Level: 1" header, position, the text of error 525, then the details.
        const auto entryStart = log.rfind("Level: ", at);
        ASSERT_NE(entryStart, std::string::npos);
        const std::string entryText = log.substr(entryStart, at - entryStart);
        EXPECT_EQ(entryText.rfind("Level: 1", 0), 0u) << entryText;
        EXPECT_NE(entryText.find("Operation rejected by the state machine"), std::string::npos) << entryText;
    }

    // The persistence methods answer E_FAIL for a refusal.
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    EXPECT_EQ(m_frame.Run([&] { return As<IPersistStreamInit>(dtm)->Save(stream, TRUE); }), E_FAIL);
    EXPECT_EQ(m_frame.Run([&] { return As<IPersistStreamInit>(dtm)->Load(stream); }), E_FAIL);
    stream->Release();
    const std::string log = DtmLog();
    EXPECT_NE(log.find("IPersistXXX::Save [State:NewCreated]"), std::string::npos);
    EXPECT_NE(log.find("IPersistXXX::Load [State:NewCreated]"), std::string::npos);
    // Still NewCreated: the environment is accepted.
    EXPECT_EQ(Environment2(dtm), VARIANT_TRUE);

    EXPECT_EQ(Dispose(dtm), 0u);
    EXPECT_EQ(m_library.CanUnloadWithin(), S_OK);
}

// The frame's version argument of Environment2 that is no XML document is
// refused with the loader's failure in the log, and the DTM stays as it was:
// the same call with a sound version document is accepted next, and the DTM
// is set up as ever.
TEST_F(DtmEndToEnd, AnEnvironmentVersionThatIsNoXmlDocumentIsRefusedLoggedAndChangesNothing)
{
    IDtm* dtm = CreateDtm();
    ASSERT_NE(dtm, nullptr);
    ASSERT_EQ(m_frame.Run([&] { return As<IPersistStreamInit>(dtm)->InitNew(); }), S_OK);
    for (const char16_t* version : {u"1.2.1", u"<FDT><FDTVersion major='1' minor='2'", u"<FDT/><FDT/>", u" "})
    {
        const std::string before = DtmLog();
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                      return As<IDtm2>(dtm)->Environment2(Text(u"Other tag"), m_frame.Container(), Text(version), r);
                  }),
                  VARIANT_FALSE)
            << ToUtf8(version);
        const std::string added = DtmLog().substr(before.size());
        EXPECT_NE(added.find("Invalid XML format"), std::string::npos) << ToUtf8(version) << "\n" << added;
    }
    EXPECT_EQ(Environment2(dtm), VARIANT_TRUE);
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return dtm->InitNew(Text(kDeviceType), r); }), VARIANT_TRUE);
    EXPECT_EQ(State(dtm), "Running");
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return dtm->Config(Text(kUserInformation), r); }), VARIANT_TRUE);
    EXPECT_EQ(State(dtm), "Configured");
    EXPECT_EQ(Dispose(dtm), 0u);
}

// A data set that turns out damaged after the DTM set itself up for its
// device type (a cut last section; a slave-address section without address,
// which would be saved back as an address that no DTM reads) is refused
// whole: the DTM takes nothing from it, and the frame can still set it up as
// a new DTM, which then saves the same data set as any new KR70 DTM.
TEST_F(DtmEndToEnd, ADataSetDamagedAfterItsDeviceTypeIsRefusedWholeAndTheDtmCanStillBeSetUp)
{
    IDtm* source = CreateDtm();
    ASSERT_NE(source, nullptr);
    SetUpToConfigured(source);
    const std::string intact = SaveDataSet(source);
    Dispose(source);

    // Same length, so every count in the data set still holds.
    const std::string element = std::string("<\0S\0l\0a\0v\0e\0A\0d\0d\0r\0e\0s\0s\0", 26);
    const std::string renamed = std::string("<\0N\0o\0A\0d\0d\0r\0e\0s\0s\0 \0 \0 \0", 26);
    std::string withoutAddress = intact;
    const std::size_t at = withoutAddress.find(element);
    ASSERT_NE(at, std::string::npos);
    withoutAddress.replace(at, element.size(), renamed);

    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut in the last section", intact.substr(0, intact.size() - 3)},
        {"slave-address section without SlaveAddress", withoutAddress},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        IDtm* dtm = CreateDtm();
        ASSERT_NE(dtm, nullptr);
        EXPECT_EQ(LoadDataSet(dtm, test.bytes), E_FAIL);
        EXPECT_EQ(State(dtm), "") << "no device type taken from the refused data set";

        EXPECT_EQ(m_frame.Run([&] { return As<IPersistStreamInit>(dtm)->InitNew(); }), S_OK);
        EXPECT_EQ(Environment2(dtm), VARIANT_TRUE);
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return dtm->InitNew(Text(kDeviceType), r); }), VARIANT_TRUE);
        EXPECT_EQ(State(dtm), "Running");
        const std::string functions = m_frame.Run([&] {
            BSTR text = nullptr;
            dtm->GetFunctions(testsupport::SampleDocument("OperationPhase.xml"), &text);
            return testsupport::TakeUtf8(text);
        });
        for (const char* function : {"functionId=\"2\"", "functionId=\"3\"", "functionId=\"10\""})
        {
            const std::size_t first = functions.find(function);
            EXPECT_NE(first, std::string::npos) << function << "\n" << functions;
            EXPECT_EQ(functions.find(function, first + 1), std::string::npos) << function << "\n" << functions;
        }
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return dtm->Config(Text(kUserInformation), r); }), VARIANT_TRUE);
        EXPECT_EQ(SaveDataSet(dtm), intact);
        EXPECT_EQ(Dispose(dtm), 0u);
    }
}

namespace
{
// The message (third line) of each entry in a part of the DTM's log.
std::vector<std::string> LoggedMessages(const std::string& log)
{
    std::vector<std::string> messages;
    std::istringstream lines(log);
    std::string line;
    const std::regex header(R"(^\[[^\]]*\] \[TID=\d+\] Level: .*)");
    while (std::getline(lines, line))
    {
        if (!std::regex_match(line, header))
            continue;
        std::string position;
        std::string message;
        std::getline(lines, position);
        std::getline(lines, message);
        messages.push_back(position + " | " + message);
    }
    return messages;
}

// Live heap bytes of the process, as the sanitizers' allocator counts them.
std::size_t HeapInUse()
{
    return __sanitizer_get_current_allocated_bytes();
}

// Runs `work(f)` for each of `frames` frames, each on a thread of its own, all at once.
void OnEveryFrame(int frames, const std::function<void(int)>& work)
{
    std::vector<std::thread> threads;
    for (int f = 0; f < frames; ++f)
        threads.emplace_back(work, f);
    for (std::thread& thread : threads)
        thread.join();
}

// Runs `change` (on the caller's thread; it calls into the first frame) while
// `check(f)` runs for every other frame, each on a thread of its own, at
// least once and again until the change has returned.
void ChangeWhileTheOtherFramesCheck(int frames, const std::function<void()>& change,
                                    const std::function<void(int)>& check)
{
    std::atomic<bool> changing{true};
    std::thread reader([&] {
        OnEveryFrame(frames, [&](int f) {
            if (f == 0)
                return;
            do
                check(f);
            while (changing.load());
        });
    });
    change();
    changing = false;
    reader.join();
}

// A text as UTF-8 ("" for a null text).
std::string Utf8(const _bstr_t& text)
{
    const WCHAR* chars = text;
    return ToUtf8(std::u16string(chars != nullptr ? chars : u"", text.length()));
}

// The frame's release of an object: prepared (its event awaited), then its
// last reference given back on the frame's thread, which leaves no other.
void PrepareAndRelease(FakeFrame& frame, IDtm* dtm)
{
    const std::size_t released = frame.Log().Count("IDtmEvents::OnPreparedToRelease");
    EXPECT_EQ(CallOnFrame(frame, [&](VARIANT_BOOL* result) { return dtm->PrepareToRelease(result); }), VARIANT_TRUE);
    frame.Log().WaitForCalls("IDtmEvents::OnPreparedToRelease", released + 1);
    EXPECT_EQ(frame.Run([&] { return dtm->Release(); }), 0u);
}

// A new device instance of the KR70 (InitNew with its device type), then
// configured for the test's user.
void ConfigureAsNewDevice(FakeFrame& frame, IDtm* dtm)
{
    EXPECT_EQ(CallOnFrame(frame, [&](VARIANT_BOOL* r) { return dtm->InitNew(Text(kDeviceType), r); }), VARIANT_TRUE);
    EXPECT_EQ(CallOnFrame(frame, [&](VARIANT_BOOL* r) { return dtm->Config(Text(kUserInformation), r); }),
              VARIANT_TRUE);
}

// `count` frames, each with a thread of its own.
std::vector<std::unique_ptr<FakeFrame>> MakeFrames(int count)
{
    std::vector<std::unique_ptr<FakeFrame>> frames;
    for (int f = 0; f < count; ++f)
        frames.push_back(std::make_unique<FakeFrame>());
    return frames;
}

// Every frame releases its objects (objects[f] those of frames[f]), all
// frames at once.
void ReleaseOnEveryFrame(const std::vector<std::unique_ptr<FakeFrame>>& frames,
                         const std::vector<std::vector<IDtm*>>& objects)
{
    OnEveryFrame(static_cast<int>(frames.size()), [&](int f) {
        for (IDtm* dtm : objects[f])
            PrepareAndRelease(*frames[f], dtm);
    });
}

// A new object created on the frame's thread, its persistence set up and its
// environment given (FDT 1.2.1); null when it could not be created.
IDtm* CreateInEnvironment(FakeFrame& frame)
{
    IDtm* dtm = CreateDtmOnFrame(frame);
    if (dtm == nullptr)
        return nullptr;
    EXPECT_EQ(frame.Run([&] { return _com_ptr_t<IPersistStreamInit>(dtm)->InitNew(); }), S_OK);
    EXPECT_EQ(CallOnFrame(frame,
                          [&](VARIANT_BOOL* result) {
                              return _com_ptr_t<IDtm2>(dtm)->Environment2(Text(kSystemTag), frame.Container(),
                                                                 Text(kFdt121Version), result);
                          }),
              VARIANT_TRUE);
    return dtm;
}

// On every frame, `perFrame` new objects in the frame's environment
// (objects[f] gets them in order), each set up as a new device and configured
// when `configure`; then `each`, when given, for each of them on the frame's
// thread.
void CreateOnEveryFrame(const std::vector<std::unique_ptr<FakeFrame>>& frames, int perFrame, bool configure,
                        std::vector<std::vector<IDtm*>>& objects,
                        const std::function<void(int, IDtm*)>& each = nullptr)
{
    OnEveryFrame(static_cast<int>(frames.size()), [&](int f) {
        FakeFrame& frame = *frames[f];
        for (int i = 0; i < perFrame; ++i)
        {
            IDtm* dtm = CreateInEnvironment(frame);
            ASSERT_NE(dtm, nullptr);
            objects[f].push_back(dtm);
            if (configure)
                ConfigureAsNewDevice(frame, dtm);
            if (each)
                each(f, dtm);
        }
    });
}
} // namespace

TEST_F(DtmEndToEnd, ANormalCreationThrowsNothingAndLogsOnlyWhatTheTransmitterDescriptionLacks)
{
    // The first object builds what the process shares; the second is measured.
    IDtm* first = CreateDtm();
    ASSERT_NE(first, nullptr);
    SetUpToCommunicationSet(first);
    Dispose(first);

    const std::string logBefore = DtmLog();
    const int throwsBefore = g_throws.load();
    IDtm* dtm = CreateDtm();
    ASSERT_NE(dtm, nullptr);
    SetUpToCommunicationSet(dtm);
    Dispose(dtm);
    EXPECT_EQ(g_throws.load() - throwsBefore, 0);

    // What stays: the parameters of the KR70 description without a read or
    // write command, those without a signal type, and the schema-less load
    // of the device type's description. No caught failure, no exception text.
    const std::regex expected("^ \\| (No commands to (read|write) parameter with ID \\d+"
                              "|No signal type defined for the process channel parameter\\.)$"
                              "|^CXMLLoaderImpl::LoadFromString .*\\| XML validation not possible\\. "
                              "Schema cache is not available yet!$");
    const std::vector<std::string> messages = LoggedMessages(DtmLog().substr(logBefore.size()));
    EXPECT_FALSE(messages.empty());
    for (const std::string& message : messages)
        EXPECT_TRUE(std::regex_match(message, expected)) << message;
}

TEST_F(DtmEndToEnd, CreatingAndReleasingManyDtmObjectsLeavesTheHeapAsItWas)
{
    // Only the sanitizers' allocator counts exactly what the program holds:
    // glibc's counts the blocks its per-thread caches keep for reuse as in
    // use, and those caches fill over hundreds of objects.
    if (__sanitizer_get_current_allocated_bytes == nullptr)
        GTEST_SKIP() << "the live heap is measured in a build with the sanitizers' allocator";
    const auto cycle = [&] {
        IDtm* dtm = CreateDtm();
        ASSERT_NE(dtm, nullptr);
        SetUpToCommunicationSet(dtm);
        ASSERT_EQ(Dispose(dtm), 0u);
        m_frame.Log().Clear(); // the fake frame keeps every call it saw
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_NO_FATAL_FAILURE(cycle());

    // A constant loss per object shows in every window; a thread of the last
    // object still ending, or a table growing once, in one at most.
    constexpr int kWindows = 3;
    constexpr int kObjectsPerWindow = 8;
    constexpr double kBytesPerObject = 256;
    double smallest = 1e12;
    for (int window = 0; window < kWindows; ++window)
    {
        const std::size_t before = HeapInUse();
        for (int i = 0; i < kObjectsPerWindow; ++i)
            ASSERT_NO_FATAL_FAILURE(cycle());
        const double grown = static_cast<double>(HeapInUse()) - static_cast<double>(before);
        smallest = std::min(smallest, grown / kObjectsPerWindow);
    }
    EXPECT_LE(smallest, kBytesPerObject) << "bytes left allocated per DTM object created and released";
}

TEST_F(DtmEndToEnd, ACreationWhoseInitializationFailsAnswersEFailAndLeavesNoObject)
{
    // Without the satellite library's channel-dictionary class the DTM's
    // frame relation cannot be initialized (framework error 534).
    ASSERT_EQ(m_satellite.Call("DllUnregisterServer"), S_OK);
    const auto [hr, dtm] = m_frame.Run([] {
        IDtm* created = reinterpret_cast<IDtm*>(0x1);
        const HRESULT result = CoCreateInstance(CLSID_DTMCore, nullptr, CLSCTX_INPROC_SERVER, uuidof<IDtm>(),
                                                reinterpret_cast<void**>(&created));
        return std::make_pair(result, created);
    });
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(dtm, nullptr);
    EXPECT_EQ(m_library.CanUnloadWithin(), S_OK);
    // The frame thread goes on serving messages: nothing of the object is left behind.
    m_frame.Thread().Flush();
    EXPECT_EQ(m_frame.Log().Count("IDtmEvents::OnPreparedToRelease"), 0u);
}

namespace
{
// An outer object that aggregates the DTM: it keeps the DTM's own
// (non-delegating) IUnknown and hands every other interface on to it.
// Lives on: the frame thread.
class Aggregator final : public IUnknown
{
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (iid == uuidof<IUnknown>())
        {
            AddRef();
            *ppv = static_cast<IUnknown*>(this);
            return S_OK;
        }
        ++queriesPassedOn;
        return inner != nullptr ? inner->QueryInterface(iid, ppv) : E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override
    {
        const ULONG left = --references;
        if (left == 0)
        {
            IUnknown* held = inner;
            inner = nullptr;
            if (held != nullptr)
                held->Release();
            *destroyed = true;
            delete this;
        }
        return left;
    }

    IUnknown* inner = nullptr;
    ULONG references = 1;
    int queriesPassedOn = 0;
    bool* destroyed = nullptr;
};
} // namespace

TEST_F(DtmEndToEnd, AnAggregatedDtmDelegatesItsIdentityAndCountToTheOuterObject)
{
    bool outerDestroyed = false;
    auto* outer = new Aggregator;
    outer->destroyed = &outerDestroyed;

    m_frame.Run([&] {
        // Aggregation asks for the inner IUnknown; any other interface is refused.
        IDtm* notAllowed = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_DTMCore, outer, CLSCTX_INPROC_SERVER, uuidof<IDtm>(),
                                   reinterpret_cast<void**>(&notAllowed)),
                  CLASS_E_NOAGGREGATION);
        ASSERT_EQ(CoCreateInstance(CLSID_DTMCore, outer, CLSCTX_INPROC_SERVER, uuidof<IUnknown>(),
                                   reinterpret_cast<void**>(&outer->inner)),
                  S_OK);
    });
    ASSERT_NE(outer->inner, nullptr);
    EXPECT_EQ(outer->references, 1u) << "the DTM keeps no reference on its outer object here";
    EXPECT_EQ(m_library.Call("DllCanUnloadNow"), S_FALSE);

    IDtm* dtm = nullptr;
    m_frame.Run([&] {
        ASSERT_EQ(outer->QueryInterface(uuidof<IDtm>(), reinterpret_cast<void**>(&dtm)), S_OK);
        EXPECT_EQ(outer->references, 2u) << "the DTM's interfaces count on the outer object";
        void* identity = nullptr;
        EXPECT_EQ(dtm->QueryInterface(uuidof<IUnknown>(), &identity), S_OK);
        EXPECT_EQ(identity, static_cast<void*>(outer));
        static_cast<IUnknown*>(identity)->Release();
        // The DTM asks the outer object for its other interfaces.
        const int before = outer->queriesPassedOn;
        void* persist = nullptr;
        EXPECT_EQ(dtm->QueryInterface(uuidof<IPersistStreamInit>(), &persist), S_OK);
        EXPECT_EQ(outer->queriesPassedOn, before + 1);
        static_cast<IUnknown*>(persist)->Release();
    });
    ASSERT_NE(dtm, nullptr);

    // The aggregated DTM works as a plain one through the frame's life cycle.
    EXPECT_EQ(m_frame.Run([&] { return As<IPersistStreamInit>(dtm)->InitNew(); }), S_OK);
    EXPECT_EQ(Environment2(dtm), VARIANT_TRUE);
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return dtm->PrepareToRelease(r); }), VARIANT_TRUE);
    ASSERT_TRUE(m_frame.Log().WaitForCall("IDtmEvents::OnPreparedToRelease"));

    m_frame.Run([&] {
        dtm->Release();
        EXPECT_EQ(outer->Release(), 0u);
    });
    EXPECT_TRUE(outerDestroyed);
    EXPECT_EQ(m_library.CanUnloadWithin(), S_OK);
}

TEST_F(DtmEndToEnd, ObjectsOpenedOnSeveralThreadsAtOnceKeepTheirOwnLanguage)
{
    // Four frames, each on its own thread, open their objects at the same
    // time; one object of the first frame then switches to German while every
    // object goes on reading its texts.
    constexpr int kFrames = 4;
    constexpr int kObjectsPerFrame = 3;
    const _bstr_t key(u"DTMCOREIMPL_ABOUTDTM_FUNCTION_LABEL");
    const std::string english = "About the DTM";
    const std::string german = "\xC3\x9C" "ber den DTM";
    const std::vector<std::unique_ptr<FakeFrame>> frames = MakeFrames(kFrames);
    std::vector<std::vector<IDtm*>> objects(kFrames);

    const auto textOf = [&](FakeFrame& frame, IDtm* dtm) {
        return frame.Run([&] {
            _bstr_t text;
            EXPECT_EQ(As<IDTMBaseServices>(dtm)->_GetText(key, text.GetAddress()), S_OK);
            return Utf8(text);
        });
    };

    CreateOnEveryFrame(frames, kObjectsPerFrame, false, objects);

    IDtm* switched = objects[0][0];
    ChangeWhileTheOtherFramesCheck(
        kFrames,
        [&] {
            EXPECT_EQ(
                CallOnFrame(*frames[0], [&](VARIANT_BOOL* result) { return switched->SetLanguage(1031, result); }),
                VARIANT_TRUE);
        },
        [&](int f) {
            for (IDtm* dtm : objects[f])
                EXPECT_EQ(textOf(*frames[f], dtm), english);
        });

    OnEveryFrame(kFrames, [&](int f) {
        for (IDtm* dtm : objects[f])
            EXPECT_EQ(textOf(*frames[f], dtm), dtm == switched ? german : english);
    });

    ReleaseOnEveryFrame(frames, objects);
}

TEST_F(DtmEndToEnd, ObjectsOnSeveralThreadsAnswerTheSameMenusEachInItsOwnLanguage)
{
    // The menu trees are built once for the process and read by every
    // object: objects of several frames, each on its own thread, answer the
    // online control's navigation and its first view alike, also while one
    // of them switches to German (whose texts have none for the menus: its
    // answers stay, its own texts change).
    constexpr int kFrames = 3;
    constexpr int kObjectsPerFrame = 2;
    const _bstr_t online(u"KR70OnlineUI.UICtrl");
    const std::vector<std::unique_ptr<FakeFrame>> frames = MakeFrames(kFrames);
    std::vector<std::vector<IDtm*>> objects(kFrames);

    struct Layouts
    {
        std::string navigation;
        std::string view;
        bool operator==(const Layouts&) const = default;
    };
    LONG viewId = 0;
    const auto layoutsOf = [&](FakeFrame& frame, IDtm* dtm) {
        return frame.Run([&] {
            _com_ptr_t<IParameterAccess> access(dtm);
            Layouts layouts;
            _bstr_t text;
            EXPECT_EQ(access->_GetLayoutDescription(online, 2, text.GetAddress()), S_OK);
            layouts.navigation = Utf8(text);
            _bstr_t view;
            EXPECT_EQ(access->_GetViewLayoutDescription(online, 2, viewId, view.GetAddress()), S_OK);
            layouts.view = Utf8(view);
            return layouts;
        });
    };

    CreateOnEveryFrame(frames, kObjectsPerFrame, true, objects);

    std::smatch match;
    const std::string navigation = layoutsOf(*frames[0], objects[0][0]).navigation;
    ASSERT_TRUE(std::regex_search(navigation, match, std::regex("assignedApplicationViewId=['\"]([0-9]+)['\"]")))
        << navigation;
    viewId = std::stol(match[1].str());
    const Layouts english = layoutsOf(*frames[0], objects[0][0]);
    ASSERT_TRUE(std::regex_search(english.view, std::regex("viewId=['\"]" + match[1].str() + "['\"]")))
        << english.view;
    ASSERT_NE(english.view.find("Control"), std::string::npos) << english.view;
    for (int f = 0; f < kFrames; ++f)
        for (IDtm* dtm : objects[f])
            EXPECT_EQ(layoutsOf(*frames[f], dtm), english);

    IDtm* switched = objects[0][0];
    ChangeWhileTheOtherFramesCheck(
        kFrames,
        [&] {
            EXPECT_EQ(
                CallOnFrame(*frames[0], [&](VARIANT_BOOL* result) { return switched->SetLanguage(1031, result); }),
                VARIANT_TRUE);
        },
        [&](int f) {
            for (IDtm* dtm : objects[f])
                EXPECT_EQ(layoutsOf(*frames[f], dtm), english);
        });

    const std::string aboutGerman = frames[0]->Run([&] {
        _bstr_t text;
        EXPECT_EQ(As<IDTMBaseServices>(switched)->_GetText(_bstr_t(u"DTMCOREIMPL_ABOUTDTM_FUNCTION_LABEL"),
                                                          text.GetAddress()),
                  S_OK);
        return Utf8(text);
    });
    EXPECT_EQ(aboutGerman, "\xC3\x9C" "ber den DTM");
    OnEveryFrame(kFrames, [&](int f) {
        for (IDtm* dtm : objects[f])
            EXPECT_EQ(layoutsOf(*frames[f], dtm), english);
    });

    ReleaseOnEveryFrame(frames, objects);
}

TEST_F(DtmEndToEnd, ProcessChannelsOfObjectsOnSeveralThreadsKeepTheirOwnParameters)
{
    // Objects of one device type keep the same channel documents (one text in
    // the process); one object's channel taking new parameters from its frame
    // and a new document from its DTM while the others read theirs on their
    // own threads changes that object's channel alone.
    constexpr int kFrames = 3;
    constexpr int kObjectsPerFrame = 2;
    const _bstr_t hart(u"036D1498-387B-11D4-86E1-00E0987270B9");
    const std::vector<std::unique_ptr<FakeFrame>> frames = MakeFrames(kFrames);
    std::vector<std::vector<IDtm*>> objects(kFrames);
    std::vector<std::vector<IFdtChannelPtr>> channels(kFrames);

    const auto parametersOf = [&](FakeFrame& frame, const IFdtChannelPtr& channel) {
        return frame.Run([&] {
            _bstr_t text;
            EXPECT_EQ(channel->GetChannelParameters(_bstr_t(u""), hart, text.GetAddress()), S_OK);
            const WCHAR* chars = text;
            return std::u16string(chars != nullptr ? chars : u"", text.length());
        });
    };

    CreateOnEveryFrame(frames, kObjectsPerFrame, true, objects, [&](int f, IDtm* dtm) {
        channels[f].push_back(frames[f]->Run([&] {
            IFdtChannelCollection* collection = nullptr;
            EXPECT_EQ(As<IDtmChannel>(dtm)->GetChannels(&collection), S_OK);
            IFdtChannelPtr first;
            if (collection != nullptr)
            {
                EXPECT_EQ(collection->Item(_variant_t(1L), &first), S_OK);
                collection->Release();
            }
            return first;
        }));
        ASSERT_NE(channels[f].back(), nullptr);
    });

    const std::u16string original = parametersOf(*frames[0], channels[0][0]);
    const std::size_t tagAt = original.find(u"_Tag\"");
    ASSERT_NE(tagAt, std::u16string::npos) << ToUtf8(original);
    std::u16string changed = original;
    changed.replace(tagAt, 4, u"_Changed");
    // A part of the document that is no stored property: only the document
    // itself keeps it.
    const std::size_t versionAt = changed.find(u"_ProcessChannel\"");
    ASSERT_NE(versionAt, std::u16string::npos) << ToUtf8(changed);
    changed.insert(versionAt + 15, u"Changed");
    for (int f = 0; f < kFrames; ++f)
        for (const IFdtChannelPtr& channel : channels[f])
            EXPECT_EQ(parametersOf(*frames[f], channel), original);

    ChangeWhileTheOtherFramesCheck(
        kFrames,
        [&] {
            EXPECT_EQ(CallOnFrame(*frames[0],
                                  [&](VARIANT_BOOL* accepted) {
                                      return channels[0][0]->SetChannelParameters(_bstr_t(u""), hart,
                                                                                  _bstr_t(changed.c_str()), accepted);
                                  }),
                      VARIANT_TRUE);
            EXPECT_EQ(frames[0]->Run([&] {
                          return _com_ptr_t<IChannelConfiguration>(channels[0][0])
                              ->SetParameterXML(_bstr_t(changed.c_str()));
                      }),
                      S_OK);
            EXPECT_EQ(parametersOf(*frames[0], channels[0][0]), changed);
        },
        [&](int f) {
            for (const IFdtChannelPtr& channel : channels[f])
                EXPECT_EQ(parametersOf(*frames[f], channel), original);
        });

    OnEveryFrame(kFrames, [&](int f) {
        for (const IFdtChannelPtr& channel : channels[f])
            EXPECT_EQ(parametersOf(*frames[f], channel), channel == channels[0][0] ? changed : original);
    });

    OnEveryFrame(kFrames, [&](int f) { frames[f]->Run([&] { channels[f].clear(); }); });
    ReleaseOnEveryFrame(frames, objects);
}

namespace
{
// What the frame reads of one channel, each answer as text.
struct ChannelAnswers
{
    std::u16string id;
    std::vector<std::u16string> answers;
};

// Every process channel of the object, in the collection's order, with what
// the frame reads of it: its id, its parameters for HART and without a
// protocol, its parameter document, its protocols, tag, path and protection.
std::vector<ChannelAnswers> ReadChannels(FakeFrame& frame, IDtm* dtm)
{
    std::vector<ChannelAnswers> read;
    ForEachChannel(frame, dtm, [&](IFdtChannel* item) {
        IFdtChannelPtr channel(item);
        IChannelConfigurationPtr configuration(channel);
        ChannelAnswers answers;
        BSTR text = nullptr;
        EXPECT_EQ(configuration->GetChannelId(&text), S_OK);
        answers.id = Take(text);
        const _bstr_t hart(u"036D1498-387B-11D4-86E1-00E0987270B9");
        for (const _bstr_t& protocol : {hart, _bstr_t(u"")})
        {
            EXPECT_EQ(channel->GetChannelParameters(_bstr_t(u""), protocol, &text), S_OK);
            answers.answers.push_back(Take(text));
        }
        EXPECT_EQ(configuration->GetParameterXML(&text), S_OK);
        answers.answers.push_back(Take(text));
        EXPECT_EQ(configuration->GetSupportedProtocolsXML(&text), S_OK);
        answers.answers.push_back(Take(text));
        EXPECT_EQ(configuration->GetChannelTag(&text), S_OK);
        answers.answers.push_back(Take(text));
        EXPECT_EQ(channel->GetChannelPath(&text), S_OK);
        answers.answers.push_back(Take(text));
        VARIANT_BOOL isProtected = VARIANT_TRUE;
        EXPECT_EQ(configuration->IsChannelProtected(&isProtected), S_OK);
        answers.answers.push_back(isProtected == VARIANT_TRUE ? u"protected" : u"free");
        read.push_back(std::move(answers));
    });
    return read;
}

bool operator==(const ChannelAnswers& left, const ChannelAnswers& right)
{
    return left.id == right.id && left.answers == right.answers;
}

std::ostream& operator<<(std::ostream& out, const ChannelAnswers& channel)
{
    out << ToUtf8(channel.id) << ":";
    for (const std::u16string& answer : channel.answers)
        out << "\n  " << ToUtf8(answer);
    return out;
}
} // namespace

TEST_F(DtmEndToEnd, ProcessChannelsAnswerAfterALoadWhatTheyAnsweredBeforeAndANewObjectKeepsItsOwn)
{
    // Every object of the device type sets its process channels up from the
    // same documents; what one object's frame changed and saved comes back
    // with that data set alone, and no object sees another's channel values.
    IDtm* first = CreateDtm();
    ASSERT_NE(first, nullptr);
    SetUpToConfigured(first);
    const std::vector<ChannelAnswers> original = ReadChannels(m_frame, first);
    ASSERT_GE(original.size(), 2u);
    std::set<std::u16string> ids;
    for (const ChannelAnswers& channel : original)
    {
        SCOPED_TRACE(ToUtf8(channel.id));
        EXPECT_TRUE(ids.insert(channel.id).second) << "each channel has an id of its own";
        // Each document names its own channel and carries the tag it stores,
        // the one the device model gave the channel ("<parameter>_Tag" for
        // "<parameter>_Id"), not the placeholder of a channel not yet set up.
        ASSERT_GT(channel.id.size(), 3u);
        EXPECT_EQ(channel.answers[4], channel.id.substr(0, channel.id.size() - 3) + u"_Tag");
        const std::u16string& parameters = channel.answers[2];
        EXPECT_NE(parameters.find(u"fdt:id=\"" + channel.id + u"\""), std::u16string::npos) << ToUtf8(parameters);
        EXPECT_NE(parameters.find(u"fdt:tag=\"" + channel.answers[4] + u"\""), std::u16string::npos)
            << ToUtf8(parameters);
        EXPECT_EQ(channel.answers[0], parameters) << "HART is supported";
        EXPECT_NE(channel.answers[3].find(u"busCategory=\"036D1498-387B-11D4-86E1-00E0987270B9\""),
                  std::u16string::npos);
        EXPECT_EQ(channel.answers[5], std::u16string(kSystemTag) + u"/" + channel.id);
    }
    const std::string originalDataSet = SaveDataSet(first);

    // The frame gives the first channel a new tag and protects it.
    std::u16string changed = original[0].answers[2];
    const std::u16string tag = u"fdt:tag=\"" + original[0].answers[4] + u"\"";
    const std::size_t tagAt = changed.find(tag);
    ASSERT_NE(tagAt, std::u16string::npos);
    changed.replace(tagAt, tag.size(), u"fdt:tag=\"FT-7\"");
    const std::u16string unprotected = u"protectedByChannelAssignment=\"0\"";
    const std::size_t protectionAt = changed.find(unprotected);
    ASSERT_NE(protectionAt, std::u16string::npos) << ToUtf8(changed);
    changed.replace(protectionAt, unprotected.size(), u"protectedByChannelAssignment=\"1\"");
    EXPECT_EQ(m_frame.Run([&] {
                  VARIANT_BOOL accepted = VARIANT_FALSE;
                  IFdtChannel* item = nullptr;
                  IFdtChannelCollection* collection = nullptr;
                  As<IDtmChannel>(first)->GetChannels(&collection);
                  collection->Item(_variant_t(1L), &item);
                  collection->Release();
                  item->SetChannelParameters(_bstr_t(u""), _bstr_t(u"036D1498-387B-11D4-86E1-00E0987270B9"),
                                             _bstr_t(changed.c_str()), &accepted);
                  item->Release();
                  return accepted;
              }),
              VARIANT_TRUE);
    const std::vector<ChannelAnswers> before = ReadChannels(m_frame, first);
    ASSERT_EQ(before.size(), original.size());
    EXPECT_EQ(before[0].answers[4], u"FT-7");
    EXPECT_EQ(before[0].answers[6], u"protected");
    for (std::size_t i = 1; i < before.size(); ++i)
        EXPECT_EQ(before[i], original[i]);
    const std::string changedDataSet = SaveDataSet(first);
    ASSERT_TRUE(changedDataSet != originalDataSet);

    // Loaded from the saved data set, an object answers what the first one did.
    IDtm* loaded = CreateDtm();
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(LoadDataSet(loaded, changedDataSet), S_OK);
    EXPECT_EQ(Environment2(loaded), VARIANT_TRUE);
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return loaded->Config(Text(kUserInformation), r); }), VARIANT_TRUE);
    EXPECT_EQ(ReadChannels(m_frame, loaded), before);
    EXPECT_TRUE(SaveDataSet(loaded) == changedDataSet) << "the loaded object saves the data set it loaded";

    // A new object, and one loaded from the first data set, have the
    // channels the first object had before its frame changed them.
    IDtm* fresh = CreateDtm();
    ASSERT_NE(fresh, nullptr);
    SetUpToConfigured(fresh);
    EXPECT_EQ(ReadChannels(m_frame, fresh), original);
    EXPECT_TRUE(SaveDataSet(fresh) == originalDataSet) << "a new object saves what the first one saved";
    IDtm* reloaded = CreateDtm();
    ASSERT_NE(reloaded, nullptr);
    ASSERT_EQ(LoadDataSet(reloaded, originalDataSet), S_OK);
    EXPECT_EQ(Environment2(reloaded), VARIANT_TRUE);
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return reloaded->Config(Text(kUserInformation), r); }), VARIANT_TRUE);
    EXPECT_EQ(ReadChannels(m_frame, reloaded), original);
    EXPECT_EQ(ReadChannels(m_frame, first), before);

    for (IDtm* dtm : {first, loaded, fresh, reloaded})
        EXPECT_EQ(Dispose(dtm), 0u);
}

TEST_F(DtmEndToEnd, ProcessChannelsAnswerTheSameWhicheverMomentTheFrameFirstAsksForThem)
{
    // An object that nobody asks for its channels holds them as a short list
    // until the first ask; what the frame then gets, and what the object
    // saves, must not depend on when that is.
    IDtm* reference = CreateDtm();
    ASSERT_NE(reference, nullptr);
    SetUpToConfigured(reference);
    const std::vector<ChannelAnswers> expected = ReadChannels(m_frame, reference);
    const std::string referenceDataSet = SaveDataSet(reference);
    std::vector<std::u16string> ids;
    for (const ChannelAnswers& channel : expected)
    {
        SCOPED_TRACE(ToUtf8(channel.id));
        ids.push_back(channel.id);
        const std::u16string& parameters = channel.answers[2];
        EXPECT_NE(parameters.find(u"fdt:id=\"" + channel.id + u"\""), std::u16string::npos) << ToUtf8(parameters);
        EXPECT_EQ(channel.answers[0], parameters) << "HART is supported";
        EXPECT_NE(channel.answers[3].find(u"busCategory=\"036D1498-387B-11D4-86E1-00E0987270B9\""),
                  std::u16string::npos);
        EXPECT_EQ(channel.answers[4], channel.id.substr(0, channel.id.size() - 3) + u"_Tag");
    }
    EXPECT_EQ(ids, (std::vector<std::u16string>{
                       u"pressureValue_Id", u"pressureUnits_Id", u"percentRange_Id", u"loopCurrent_Id",
                       u"lowerRange_value_Id", u"loop_alarm_code_Id", u"transfer_function_Id",
                       u"upperRange_value_Id", u"pressureDampingValue_Id", u"write_protect_Id",
                       u"private_label_distributor_Id", u"protect_code_Id"}));

    struct Moment
    {
        const char* name;
        std::function<void(IDtm*)> reach;
    };
    const std::vector<Moment> moments = {
        {"running, before the configuration",
         [&](IDtm* dtm) {
             EXPECT_EQ(m_frame.Run([&] { return As<IPersistStreamInit>(dtm)->InitNew(); }), S_OK);
             EXPECT_EQ(Environment2(dtm), VARIANT_TRUE);
             EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return dtm->InitNew(Text(kDeviceType), r); }), VARIANT_TRUE);
             EXPECT_EQ(State(dtm), "Running");
         }},
        {"configured, after a save", [&](IDtm* dtm) {
             SetUpToConfigured(dtm);
             EXPECT_TRUE(SaveDataSet(dtm) == referenceDataSet);
         }},
        {"with the communication set", [&](IDtm* dtm) { SetUpToCommunicationSet(dtm); }},
        {"loaded from a stored data set",
         [&](IDtm* dtm) {
             ASSERT_EQ(LoadDataSet(dtm, referenceDataSet), S_OK);
             EXPECT_EQ(Environment2(dtm), VARIANT_TRUE);
             EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return dtm->Config(Text(kUserInformation), r); }),
                       VARIANT_TRUE);
             EXPECT_TRUE(SaveDataSet(dtm) == referenceDataSet);
         }},
    };
    for (const Moment& moment : moments)
    {
        SCOPED_TRACE(moment.name);
        IDtm* dtm = CreateDtm();
        ASSERT_NE(dtm, nullptr);
        moment.reach(dtm);
        EXPECT_EQ(ReadChannels(m_frame, dtm), expected);
        // Asked twice, the same channels: made once.
        EXPECT_EQ(ReadChannels(m_frame, dtm), expected);
        if (State(dtm) != "Running")
        {
            EXPECT_TRUE(SaveDataSet(dtm) == referenceDataSet) << "the first ask writes nothing into the data set";
        }
        EXPECT_EQ(Dispose(dtm), 0u);
    }
    EXPECT_EQ(Dispose(reference), 0u);
}

TEST_F(DtmEndToEnd, AnObjectReleasedBeforeAnyoneAskedForItsChannelsLeavesNothingBehind)
{
    // Its channels never made: the release ends the list with the object, and
    // an interface the frame still holds finds no channel of the ended DTM.
    IDtm* dtm = CreateDtm();
    ASSERT_NE(dtm, nullptr);
    SetUpToConfigured(dtm);
    IDtmChannel* held = m_frame.Run([&] {
        IDtmChannel* channel = nullptr;
        EXPECT_EQ(dtm->QueryInterface(uuidof<IDtmChannel>(), reinterpret_cast<void**>(&channel)), S_OK);
        return channel;
    });
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(Dispose(dtm), 1u) << "the frame's interface holds the object";
    m_frame.Run([&] {
        IFdtChannelCollection* collection = nullptr;
        held->GetChannels(&collection);
        LONG count = 0;
        if (collection != nullptr)
        {
            EXPECT_EQ(collection->Count(&count), S_OK);
            collection->Release();
        }
        EXPECT_EQ(count, 0);
        EXPECT_EQ(held->Release(), 0u);
    });
}

namespace
{
constexpr char16_t kHartProtocolId[] = u"036D1498-387B-11D4-86E1-00E0987270B9";
// The expected answers: one block per answer, "== <name>" on a line of its
// own, then the answer's HRESULT and text; the DTM library's folder written
// as "<dtm-folder>".
constexpr char kExpectedAnswersFile[] = "tests/data/answers/ConfiguredObjectAnswers.txt";

// The documents and items the frame and the controls get from a configured
// object that reads them from the library's files or builds them itself,
// each as "<name>" -> "hr=<hex>\n<text>".
std::vector<std::pair<std::string, std::string>> FrameAnswers(FakeFrame& frame, IDtm* dtm)
{
    const std::string folder = std::filesystem::path(KR70_DTM_LIBRARY_PATH).parent_path().string();
    const auto answer = [&](HRESULT hr, const std::string& text) {
        std::string shown = text;
        for (std::size_t at = shown.find(folder); !folder.empty() && at != std::string::npos;
             at = shown.find(folder, at))
            shown.replace(at, folder.size(), "<dtm-folder>");
        char code[16];
        std::snprintf(code, sizeof code, "%08x", static_cast<unsigned>(hr));
        return std::string("hr=") + code + "\n" + shown;
    };
    const auto text = [&](const std::function<HRESULT(BSTR*)>& call) {
        return frame.Run([&] {
            BSTR result = nullptr;
            const HRESULT hr = call(&result);
            return answer(hr, ToUtf8(Take(result)));
        });
    };
    const auto item = [&](const char16_t* name) {
        return frame.Run([&] {
            _variant_t value;
            const HRESULT hr = _com_ptr_t<IDTMBaseServices>(dtm)->_GetItem(Text(name), &value);
            return answer(hr, value.vt == VT_BSTR ? Utf8(_bstr_t(value.bstrVal)) : std::string("<not a text>"));
        });
    };
    return {
        {"GetFunctions", text([&](BSTR* r) { return dtm->GetFunctions(testsupport::SampleDocument("OperationPhase.xml"), r); })},
        {"GetInformation", text([&](BSTR* r) { return _com_ptr_t<IDtmInformation>(dtm)->GetInformation(r); })},
        {"GetDeviceIdentificationInformation", text([&](BSTR* r) {
             return _com_ptr_t<IDtmInformation2>(dtm)->GetDeviceIdentificationInformation(Text(kDeviceType),
                                                                                          Text(kHartProtocolId), r);
         })},
        {"GetParameters", text([&](BSTR* r) { return _com_ptr_t<IDtmParameter>(dtm)->GetParameters(Text(u"FDT"), r); })},
        {"GetDocumentation", text([&](BSTR* r) {
             return _com_ptr_t<IDtmDocumentation>(dtm)->GetDocumentation(
                 testsupport::SampleDocument("PrintFunctionCall.xml"), r);
         })},
        {"GetDTMInfo", text([&](BSTR* r) { return _com_ptr_t<IDTMBaseServices>(dtm)->_GetDTMInfo(r); })},
        {"CompanyLogoPath", item(u"CompanyLogoPath")},
        {"DeviceImagePath", item(u"DeviceImagePath")},
        {"ABOUT_VIEW_URL", item(u"ABOUT_VIEW_URL")},
        {"DTMVersion", item(u"DTMVersion")},
    };
}

std::string AnswersText(const std::vector<std::pair<std::string, std::string>>& answers)
{
    std::string all;
    for (const auto& [name, text] : answers)
        all += "== " + name + "\n" + text + "\n";
    return all;
}

// The expected answers by name.
std::map<std::string, std::string> ExpectedAnswers()
{
    std::map<std::string, std::string> expected;
    std::istringstream lines(testsupport::ReadFile(testsupport::SourcePath(kExpectedAnswersFile)));
    std::string line;
    std::string* current = nullptr;
    while (std::getline(lines, line))
    {
        if (line.rfind("== ", 0) == 0)
        {
            current = &expected[line.substr(3)];
            continue;
        }
        if (current != nullptr)
            *current += (current->empty() ? "" : "\n") + line;
    }
    return expected;
}

void ExpectAnswersAsExpected(const std::vector<std::pair<std::string, std::string>>& answers,
                             const std::map<std::string, std::string>& expected)
{
    ASSERT_EQ(answers.size(), expected.size()) << AnswersText(answers);
    for (const auto& [name, text] : answers)
    {
        const auto found = expected.find(name);
        ASSERT_NE(found, expected.end()) << name;
        EXPECT_EQ(text, found->second) << name;
    }
}
} // namespace

TEST_F(DtmEndToEnd, ConfiguredObjectsOnSeveralThreadsAnswerTheDocumentsTheyAlwaysAnswered)
{
    // The documents read from the library's files (branding, information,
    // device identification) and those each object builds (functions,
    // parameters, documentation, status) are the same byte for byte for
    // every object, the first of the process and those after it, while
    // objects of several frames open at the same time.
    // KR70_WRITE_EXPECTED_ANSWERS=1 writes the file anew from the first object.
    constexpr int kFrames = 3;
    constexpr int kObjectsPerFrame = 2;
    const std::vector<std::unique_ptr<FakeFrame>> frames = MakeFrames(kFrames);
    std::vector<std::vector<IDtm*>> objects(kFrames);
    std::vector<std::vector<std::vector<std::pair<std::string, std::string>>>> answers(kFrames);
    CreateOnEveryFrame(frames, kObjectsPerFrame, true, objects,
                       [&](int f, IDtm* dtm) { answers[f].push_back(FrameAnswers(*frames[f], dtm)); });
    if (std::getenv("KR70_WRITE_EXPECTED_ANSWERS") != nullptr)
        testsupport::WriteFile(testsupport::SourcePath(kExpectedAnswersFile), AnswersText(answers[0][0]));

    const std::map<std::string, std::string> expected = ExpectedAnswers();
    for (int f = 0; f < kFrames; ++f)
        for (int i = 0; i < kObjectsPerFrame; ++i)
        {
            SCOPED_TRACE("frame " + std::to_string(f) + ", object " + std::to_string(i));
            ExpectAnswersAsExpected(answers[f][i], expected);
        }
    ReleaseOnEveryFrame(frames, objects);
}

TEST_F(DtmEndToEnd, ObjectsOpenedOnSeveralThreadsAfterTheLastOnesReleaseAnswerAsTheFirstDid)
{
    // Each round ends with the release of every object of the process (the
    // last one sets the frame's schemas aside) and the next opens objects of
    // several frames at once again: what they validate and answer stays what
    // the first round's objects answered, and the schema warnings of a round
    // stay those of the first.
    constexpr int kFrames = 3;
    constexpr int kObjectsPerFrame = 2;
    constexpr int kRounds = 3;
    const std::map<std::string, std::string> expected = ExpectedAnswers();
    const auto warnings = [](const std::string& log) {
        std::size_t count = 0;
        for (std::size_t at = log.find("Schema cache is not available yet!"); at != std::string::npos;
             at = log.find("Schema cache is not available yet!", at + 1))
            ++count;
        return count;
    };
    std::vector<std::size_t> warned;
    for (int round = 0; round < kRounds; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::size_t logBefore = DtmLog().size();
        const std::vector<std::unique_ptr<FakeFrame>> frames = MakeFrames(kFrames);
        std::vector<std::vector<IDtm*>> objects(kFrames);
        std::vector<std::vector<std::vector<std::pair<std::string, std::string>>>> answers(kFrames);
        // The round's first object opens alone (it takes the schemas set
        // aside back), the others on every frame at once.
        IDtm* first = CreateInEnvironment(*frames[0]);
        ASSERT_NE(first, nullptr);
        objects[0].push_back(first);
        ConfigureAsNewDevice(*frames[0], first);
        answers[0].push_back(FrameAnswers(*frames[0], first));
        CreateOnEveryFrame(frames, kObjectsPerFrame, true, objects,
                           [&](int f, IDtm* dtm) { answers[f].push_back(FrameAnswers(*frames[f], dtm)); });
        for (int f = 0; f < kFrames; ++f)
            for (std::size_t i = 0; i < answers[f].size(); ++i)
            {
                SCOPED_TRACE("frame " + std::to_string(f) + ", object " + std::to_string(i));
                ExpectAnswersAsExpected(answers[f][i], expected);
            }
        ReleaseOnEveryFrame(frames, objects);
        warned.push_back(warnings(DtmLog().substr(logBefore)));
    }
    for (int round = 1; round < kRounds; ++round)
        EXPECT_EQ(warned[round], warned[0]) << "round " << round;
}

TEST_F(DtmEndToEnd, OneObjectsLanguageAndUserInformationAreNeverSeenByAnother)
{
    // Two objects of one frame: the first is configured for another user
    // and switches to German; the second answers as before, and the first's
    // answers differ from the expected ones exactly where its language and
    // its user show.
    IDtm* changed = CreateDtm();
    IDtm* other = CreateDtm();
    ASSERT_NE(changed, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(m_frame.Run([&] { return As<IPersistStreamInit>(changed)->InitNew(); }), S_OK);
    EXPECT_EQ(Environment2(changed), VARIANT_TRUE);
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return changed->InitNew(Text(kDeviceType), r); }), VARIANT_TRUE);
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                  return changed->Config(testsupport::SampleDocument("UserInformationPlanningEngineer.xml"), r);
              }),
              VARIANT_TRUE);
    SetUpToConfigured(other);
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return changed->SetLanguage(1031, r); }), VARIANT_TRUE);

    const std::map<std::string, std::string> expected = ExpectedAnswers();
    ExpectAnswersAsExpected(FrameAnswers(m_frame, other), expected);

    std::map<std::string, std::string> ofChanged;
    for (auto& [name, text] : FrameAnswers(m_frame, changed))
        ofChanged[name] = text;
    EXPECT_NE(ofChanged["GetFunctions"].find("\xC3\x9C" "ber den DTM"), std::string::npos) << ofChanged["GetFunctions"];
    EXPECT_NE(ofChanged["GetDTMInfo"].find("userLevel=\"planningEngineer\""), std::string::npos)
        << ofChanged["GetDTMInfo"];
    EXPECT_NE(expected.at("GetDTMInfo").find("userLevel=\"maintenance\""), std::string::npos)
        << expected.at("GetDTMInfo");
    for (const char* same : {"GetInformation", "GetDeviceIdentificationInformation", "CompanyLogoPath",
                             "DeviceImagePath", "ABOUT_VIEW_URL", "DTMVersion"})
        EXPECT_EQ(ofChanged[same], expected.at(same)) << same;
}

TEST_F(DtmEndToEnd, ObjectsInTwoLanguagesBeforeTheirDeviceTypeCheckItAndAnswerEachInItsOwn)
{
    // Of three objects of one frame, the second switches to German before
    // the frame names its device type. Each refuses a device type the DTM
    // does not know and takes the KR70, in turns, so that each check and each
    // registration of the DTM's functions comes after another object's; then
    // the English objects answer the expected documents, and the German one
    // the same function list but for the label of its about function and the
    // same information, identification and parameter documents.
    std::vector<IDtm*> objects;
    for (int i = 0; i < 3; ++i)
    {
        objects.push_back(CreateDtm());
        ASSERT_NE(objects.back(), nullptr);
        EXPECT_EQ(m_frame.Run([&] { return As<IPersistStreamInit>(objects.back())->InitNew(); }), S_OK);
        EXPECT_EQ(Environment2(objects.back()), VARIANT_TRUE);
    }
    IDtm* german = objects[1];
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return german->SetLanguage(1031, r); }), VARIANT_TRUE);

    std::u16string unknown(kDeviceType);
    unknown.replace(unknown.find(u"name=\"KR70\""), 11, u"name=\"KR99\"");
    for (IDtm* dtm : objects)
    {
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return dtm->InitNew(Text(unknown.c_str()), r); }), VARIANT_FALSE);
        EXPECT_EQ(State(dtm), "");
    }
    for (IDtm* dtm : objects)
    {
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return dtm->InitNew(Text(kDeviceType), r); }), VARIANT_TRUE);
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return dtm->Config(Text(kUserInformation), r); }), VARIANT_TRUE);
        EXPECT_EQ(State(dtm), "Configured");
    }

    const std::map<std::string, std::string> expected = ExpectedAnswers();
    for (IDtm* dtm : objects)
        if (dtm != german)
            ExpectAnswersAsExpected(FrameAnswers(m_frame, dtm), expected);

    std::string functions = expected.at("GetFunctions");
    const std::string englishLabel = "label=\"About the DTM\"";
    ASSERT_NE(functions.find(englishLabel), std::string::npos) << functions;
    functions.replace(functions.find(englishLabel), englishLabel.size(), "label=\"\xC3\x9C" "ber den DTM\"");
    std::map<std::string, std::string> ofGerman;
    for (auto& [name, text] : FrameAnswers(m_frame, german))
        ofGerman[name] = text;
    EXPECT_EQ(ofGerman["GetFunctions"], functions);
    for (const char* same : {"GetInformation", "GetDeviceIdentificationInformation", "GetParameters"})
        EXPECT_EQ(ofGerman[same], expected.at(same)) << same;
}
