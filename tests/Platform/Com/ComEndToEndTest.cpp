// The COM runtime end to end: a real COM library (TestServer) registers itself
// into a temporary registry with its DllRegisterServer, is found by ProgID,
// loaded with dlopen, creates objects through its class factory, reports its
// lock count through DllCanUnloadNow and removes its registration again.
#include "Platform/ObjBase.h"
#include "Platform/WinReg.h"

#include "RegistryHelpers.h"
#include "TempRegistry.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <dlfcn.h>

namespace
{
// The test server as the frame's registration tool sees it: loaded by path,
// its exports looked up by name.
class TestServerLibrary
{
public:
    // RTLD_NOW makes an unresolved symbol fail here instead of at the first call into the library,
    // and RTLD_LOCAL keeps its symbols out of the lookup of other libraries. This handle lives as
    // long as the fixture, so the library stays mapped, and its static counters keep their values,
    // even after the runtime has dropped its own handle.
    TestServerLibrary() : handle_(::dlopen(KR70_TEST_SERVER_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~TestServerLibrary()
    {
        if (handle_)
            ::dlclose(handle_);
    }
    bool Loaded() const { return handle_ != nullptr; }
    // Fits only exports that take no arguments and return an HRESULT, since the symbol is cast to
    // that signature unchecked. A missing export gives E_UNEXPECTED, which matches neither the
    // S_OK nor the S_FALSE the tests expect.
    HRESULT Call(const char* exportName) const
    {
        auto* entry = reinterpret_cast<HRESULT (*)()>(::dlsym(handle_, exportName));
        return entry ? entry() : E_UNEXPECTED;
    }

private:
    void* handle_;
};

class ComRuntime : public ::testing::Test
{
protected:
    // A fatal failure here skips the test body, so no test registers the server without a working
    // temporary registry or calls into a library that did not load.
    void SetUp() override
    {
        ASSERT_EQ(temp.SetUpResult(), S_OK);
        ASSERT_TRUE(server.Loaded()) << ::dlerror();
    }

    // The path the registration is expected to hold: absolute, with symbolic links and dot
    // segments resolved. Each byte becomes one UTF-16 unit, so the result is right for ASCII paths
    // only.
    static std::u16string ServerPath()
    {
        const std::string path = std::filesystem::canonical(KR70_TEST_SERVER_PATH).string();
        return std::u16string(path.begin(), path.end());
    }

    // Members are destroyed in reverse order: the library handle is closed first, then the
    // temporary registry goes.
    TempRegistry temp;
    TestServerLibrary server;
};

constexpr const char16_t* CounterKey = u"CLSID\\{5B0E3C61-2A4F-4C8E-9E0B-6A1D2C3B4E10}";

// Needs a live object, because the counters are reachable only through its interface. The check is
// an EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
TestServerStats Stats(ITestCounter* counter)
{
    TestServerStats stats{};
    EXPECT_EQ(counter->GetStats(&stats), S_OK);
    return stats;
}
} // namespace

TEST_F(ComRuntime, RegisteredLibraryIsCreatedByProgIdUsedAndReleased)
{
    ASSERT_EQ(server.Call("DllRegisterServer"), S_OK);
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"CLSID\\{5B0E3C61-2A4F-4C8E-9E0B-6A1D2C3B4E10}\\InprocServer32"),
              ServerPath());
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"CLSID\\{5B0E3C61-2A4F-4C8E-9E0B-6A1D2C3B4E10}\\InprocServer32",
                       u"ThreadingModel"),
              u"Apartment");
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"Kr70Test.Counter\\CurVer"), u"Kr70Test.Counter.1");
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, CounterKey, u"AppID"), std::u16string(TestServerAppId));
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"AppID\\Kr70TestServer.so", u"AppID"), std::u16string(TestServerAppId));
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"TypeLib\\{5B0E3C61-2A4F-4C8E-9E0B-6A1D2C3B4E20}\\1.0"),
              u"Kr70TestServer 1.0 Type Library");
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"Interface\\{5B0E3C61-2A4F-4C8E-9E0B-6A1D2C3B4E01}"), u"ITestCounter");

    CLSID clsid{};
    // The name without a version resolves to the class, while the way back yields the versioned
    // name, Kr70Test.Counter.1. That string is allocated for the caller, hence the CoTaskMemFree.
    ASSERT_EQ(CLSIDFromProgID(u"Kr70Test.Counter", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TestCounter);
    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(clsid, &progId), S_OK);
    EXPECT_EQ(std::u16string(progId), u"Kr70Test.Counter.1");
    CoTaskMemFree(progId);

    ITestCounter* counter = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                               reinterpret_cast<void**>(&counter)),
              S_OK);
    LONG value = 0;
    EXPECT_EQ(counter->Increment(&value), S_OK);
    EXPECT_EQ(counter->Increment(&value), S_OK);
    EXPECT_EQ(value, 2);
    // The object already holds one reference while its final construction runs. With a count of 0,
    // a passing AddRef and Release in there would bring it back to 0 and destroy it half built.
    EXPECT_EQ(Stats(counter).referencesDuringFinalConstruct, 1);

    // Its dual interface: the vtable works, the IDispatch half answers E_NOTIMPL.
    ITestDual* dual = nullptr;
    // Takes a second reference on the object. It is given back below, so that the later Release of
    // counter can return exactly 0.
    ASSERT_EQ(counter->QueryInterface(&dual), S_OK);
    LONG twice = 0;
    EXPECT_EQ(dual->Twice(21, &twice), S_OK);
    EXPECT_EQ(twice, 42);
    UINT infos = 9;
    EXPECT_EQ(dual->GetTypeInfoCount(&infos), E_NOTIMPL);
    dual->Release();

    // The fixture's handle and the runtime's refer to the same loaded library, so this call sees
    // the lock held by the object the runtime created.
    EXPECT_EQ(server.Call("DllCanUnloadNow"), S_FALSE) << "an object lives";
    CoFreeUnusedLibraries(); // must keep the library: it is in use
    EXPECT_EQ(counter->Increment(&value), S_OK);
    EXPECT_EQ(value, 3);
    // Read before the release, while there is still an object to ask. The release then adds one
    // final release and one destruction, which the next object reports.
    const TestServerStats before = Stats(counter);
    EXPECT_EQ(counter->Release(), 0u);
    EXPECT_EQ(server.Call("DllCanUnloadNow"), S_OK) << "the last object is gone";

    // Unloaded by the runtime, loaded again on the next creation.
    CoFreeUnusedLibraries();
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ITestCounter, reinterpret_cast<void**>(&counter)), S_OK);
    const TestServerStats after = Stats(counter);
    EXPECT_EQ(after.finalReleases, before.finalReleases + 1);
    EXPECT_EQ(after.destructions, before.destructions + 1);
    counter->Release();
}

TEST_F(ComRuntime, UnregistrationRemovesWhatRegistrationWroteAndKeepsNoRemoveKeys)
{
    // Foreign entries beside the server's own keys, written first so that the test can tell
    // whether unregistering removes more than the server registered.
    ASSERT_EQ(WriteText(HKEY_CLASSES_ROOT, u"CLSID\\{00000000-1111-2222-3333-444444444444}", nullptr, u"Neighbour"),
              ERROR_SUCCESS);
    ASSERT_EQ(WriteText(HKEY_CLASSES_ROOT, u"AppID\\{00000000-1111-2222-3333-444444444444}", nullptr, u"Neighbour"),
              ERROR_SUCCESS);
    const std::string before = temp.FileContent();

    ASSERT_EQ(server.Call("DllRegisterServer"), S_OK);
    // Proves that registration changed the registry; otherwise the checks for removed keys would
    // pass without anything having been removed.
    ASSERT_NE(temp.FileContent(), before);
    ASSERT_EQ(server.Call("DllUnregisterServer"), S_OK);

    for (const char16_t* gone : {u"Kr70Test.Counter", u"Kr70Test.Counter.1", u"Kr70Test.Failing.1", CounterKey,
                                 u"CLSID\\{5B0E3C61-2A4F-4C8E-9E0B-6A1D2C3B4E11}", u"AppID\\Kr70TestServer.so",
                                 u"AppID\\{5B0E3C61-2A4F-4C8E-9E0B-6A1D2C3B4E30}",
                                 u"TypeLib\\{5B0E3C61-2A4F-4C8E-9E0B-6A1D2C3B4E20}",
                                 u"Interface\\{5B0E3C61-2A4F-4C8E-9E0B-6A1D2C3B4E01}"})
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, gone)) << testing::PrintToString(std::u16string(gone));
    // The parent keys are shared with other servers and must stay. TypeLib and Interface get no
    // neighbour from this test, so they must survive even without one.
    for (const char16_t* kept : {u"CLSID", u"AppID", u"TypeLib", u"Interface"})
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kept)) << testing::PrintToString(std::u16string(kept));
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"CLSID\\{00000000-1111-2222-3333-444444444444}"), u"Neighbour");
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"AppID\\{00000000-1111-2222-3333-444444444444}"), u"Neighbour");

    CLSID clsid{};
    // Both lookups must fail although the fixture still has the library loaded: creation goes by
    // the registry, not by what is in memory.
    EXPECT_EQ(CLSIDFromProgID(u"Kr70Test.Counter", &clsid), CO_E_CLASSSTRING);
    void* p = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
}

TEST_F(ComRuntime, AggregatedObjectFromALibrary)
{
    ASSERT_EQ(server.Call("DllRegisterServer"), S_OK);

    // An outer object of the test program holding the library's inner object.
    class Outer final : public IUnknown
    {
    public:
        // Answers IUnknown itself, which gives the aggregate a single identity, and passes every
        // other interface to the inner object. Release never deletes, as the object lives on the
        // stack and its count is only there to be checked.
        HRESULT QueryInterface(REFIID iid, void** ppv) override
        {
            *ppv = nullptr;
            if (IsEqualIID(iid, IID_IUnknown))
            {
                *ppv = static_cast<IUnknown*>(this);
                AddRef();
                return S_OK;
            }
            return inner ? inner->QueryInterface(iid, ppv) : E_NOINTERFACE;
        }
        ULONG AddRef() override { return ++refs; }
        ULONG Release() override { return --refs; }
        IUnknown* inner = nullptr;
        ULONG refs = 1;
    } outer;

    // Starts as a non-null dummy, so the null check after the call proves that a failed creation
    // clears the pointer.
    void* p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, &outer, CLSCTX_INPROC_SERVER, IID_ITestCounter, &p),
              CLASS_E_NOAGGREGATION)
        << "an aggregate hands out its non-delegating IUnknown only";
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(CoCreateInstance(CLSID_TestFailing, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
              CLASS_E_NOAGGREGATION)
        << "the class is not aggregatable";

    // Asking for IUnknown is the one permitted way to aggregate. The pointer received counts on
    // the inner object alone, so outer.refs stays 1 here. It then goes to 2 with counter, 3 with
    // identity, and back to 1 as both are released.
    ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&outer.inner)),
              S_OK);
    ITestCounter* counter = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_ITestCounter, reinterpret_cast<void**>(&counter)), S_OK);
    EXPECT_EQ(outer.refs, 2u) << "the inner interface counts on the outer object";
    IUnknown* identity = nullptr;
    ASSERT_EQ(counter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer)) << "delegated to the outer unknown";
    identity->Release();
    LONG value = 0;
    EXPECT_EQ(counter->Increment(&value), S_OK);
    EXPECT_EQ(value, 1);
    counter->Release();
    EXPECT_EQ(outer.refs, 1u);

    EXPECT_EQ(server.Call("DllCanUnloadNow"), S_FALSE);
    // Ends the inner object through its own count. The S_OK that follows also shows that the two
    // refused creations above left no module lock behind.
    EXPECT_EQ(outer.inner->Release(), 0u);
    EXPECT_EQ(server.Call("DllCanUnloadNow"), S_OK);
}

TEST_F(ComRuntime, FailedFinalConstructionDestroysTheObjectAndReturnsTheFailure)
{
    ASSERT_EQ(server.Call("DllRegisterServer"), S_OK);
    // The failing class never hands out an object to ask for the counters, so a working one is
    // kept alive for that. It exists before the first reading, so its own construction does not
    // show in the difference.
    ITestCounter* probe = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, IID_ITestCounter,
                               reinterpret_cast<void**>(&probe)),
              S_OK);
    const TestServerStats before = Stats(probe);

    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"Kr70Test.Failing.1", &clsid), S_OK);
    void* p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ITestCounter, &p), TEST_E_FINALCONSTRUCT);
    EXPECT_EQ(p, nullptr);
    const TestServerStats after = Stats(probe);
    EXPECT_EQ(after.finalConstructs, before.finalConstructs + 1);
    EXPECT_EQ(after.destructions, before.destructions + 1) << "no object remains";
    probe->Release();
    EXPECT_EQ(server.Call("DllCanUnloadNow"), S_OK) << "the failed object released its module lock";
}

TEST_F(ComRuntime, UnknownAndBrokenRegistrations)
{
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"Kr70Test.NoSuchThing", &clsid), CO_E_CLASSSTRING);
    void* p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, IID_IUnknown, &p), REGDB_E_CLASSNOTREG)
        << "not registered yet";
    EXPECT_EQ(p, nullptr);

    // A ProgID whose class id has no class key.
    ASSERT_EQ(WriteText(HKEY_CLASSES_ROOT, u"Kr70Test.Dangling\\CLSID", nullptr,
                        u"{5B0E3C61-2A4F-4C8E-9E0B-6A1D2C3B4E99}"),
              ERROR_SUCCESS);
    // Succeeds because the name lookup needs only the ProgID's CLSID value; the absent class key
    // is noticed at creation.
    ASSERT_EQ(CLSIDFromProgID(u"Kr70Test.Dangling", &clsid), S_OK);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);

    const std::string notALibrary = (temp.Folder() / "not-a-library.so").string();
    std::ofstream(notALibrary) << "plain text";
    // A file that does not exist gives CO_E_DLLNOTFOUND. One that exists but cannot be loaded, or
    // lacks the needed export, gives CO_E_ERRORINDLL.
    const struct
    {
        const char* what;
        std::string path;
        HRESULT expected;
    } cases[] = {
        {"missing file", (temp.Folder() / "missing.so").string(), CO_E_DLLNOTFOUND},
        {"missing file, backslash separators", "\\nowhere\\at\\all.so", CO_E_DLLNOTFOUND},
        {"not a library", notALibrary, CO_E_ERRORINDLL},
        {"a library without DllGetClassObject", KR70_PLATFORM_LIBRARY_PATH, CO_E_ERRORINDLL},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::u16string path(c.path.begin(), c.path.end());
        // Each round overwrites the same value under the class id of the dangling ProgID, so clsid
        // from above now leads to this case's path.
        ASSERT_EQ(WriteText(HKEY_CLASSES_ROOT, u"CLSID\\{5B0E3C61-2A4F-4C8E-9E0B-6A1D2C3B4E99}\\InprocServer32",
                            nullptr, path),
                  ERROR_SUCCESS);
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, &p), c.expected);
        EXPECT_EQ(p, nullptr);
    }

    // Registered with backslash separators: the path is mapped at the file-system boundary.
    ASSERT_EQ(server.Call("DllRegisterServer"), S_OK);
    std::u16string backslashPath = ServerPath();
    for (auto& c : backslashPath)
        if (c == u'/')
            c = u'\\';
    // Must follow DllRegisterServer, which writes the path with forward slashes; a path such as
    // /a/b.so is stored here as \a\b.so.
    ASSERT_EQ(WriteText(HKEY_CLASSES_ROOT, u"CLSID\\{5B0E3C61-2A4F-4C8E-9E0B-6A1D2C3B4E10}\\InprocServer32", nullptr,
                        backslashPath),
              ERROR_SUCCESS);
    ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_ALL, IID_IUnknown, &p), S_OK);
    static_cast<IUnknown*>(p)->Release();
}
