// A small COM library for the runtime's end-to-end tests: one aggregatable
// counter class, registered with ProgIDs, and one class whose FinalConstruct
// fails. Built with hidden visibility; only the four COM exports are visible.
#include "TestServer.h"

#include "Platform/AtlCom.h"

namespace
{
// One set of counters for both classes. It lives as long as the loaded library and is not reset
// between objects, so a client compares differences or starts from a fresh load.
TestServerStats stats{};

// NoRemove keeps the shared AppID key when the server is unregistered, while the entries below it
// go. The part with val is a named value; without val the registrar would make a sub-key. %APPID%
// is filled in during registration.
constexpr OLECHAR AppIdScript[] = uR"(HKCR
{
    NoRemove AppID
    {
        '%APPID%' = s 'Kr70TestServer'
        'Kr70TestServer.so'
        {
            val AppID = s '%APPID%'
        }
    }
})";

// The versioned and the plain ProgID both lead to the class id, and CurVer leads from the plain
// one to the versioned one. ForceRemove clears an old class key before writing it anew. The ids
// are repeated as text here and must stay equal to CLSID_TestCounter and LIBID_TestServerLib in
// TestServer.h.
constexpr OLECHAR CounterScript[] = uR"(HKCR
{
    Kr70Test.Counter.1 = s 'Counter Class'
    {
        CLSID = s '{5B0E3C61-2A4F-4C8E-9E0B-6A1D2C3B4E10}'
    }
    Kr70Test.Counter = s 'Counter Class'
    {
        CLSID = s '{5B0E3C61-2A4F-4C8E-9E0B-6A1D2C3B4E10}'
        CurVer = s 'Kr70Test.Counter.1'
    }
    NoRemove CLSID
    {
        ForceRemove {5B0E3C61-2A4F-4C8E-9E0B-6A1D2C3B4E10} = s 'Counter Class'
        {
            ProgID = s 'Kr70Test.Counter.1'
            VersionIndependentProgID = s 'Kr70Test.Counter'
            ForceRemove 'Programmable'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            val AppID = s '%APPID%'
            'TypeLib' = s '{5B0E3C61-2A4F-4C8E-9E0B-6A1D2C3B4E20}'
        }
    }
})";

// Registers the failing class just far enough to be created by ProgID or class id. Its id must
// match CLSID_TestFailing.
constexpr OLECHAR FailingScript[] = uR"(HKCR
{
    Kr70Test.Failing.1 = s 'Failing Class'
    {
        CLSID = s '{5B0E3C61-2A4F-4C8E-9E0B-6A1D2C3B4E11}'
    }
    NoRemove CLSID
    {
        ForceRemove {5B0E3C61-2A4F-4C8E-9E0B-6A1D2C3B4E11} = s 'Failing Class'
        {
            ProgID = s 'Kr70Test.Failing.1'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
})";

// Two interface branches lead to IUnknown, and the COM map decides which pointer a query gets.
// IDispatch has no entry of its own base: it is answered through the ITestDual branch.
class CCounter : public CComObjectRootEx<CComSingleThreadModel>,
                 public CComCoClass<CCounter, &CLSID_TestCounter>,
                 public ITestCounter,
                 public IDispatchImpl<ITestDual>
{
public:
    DECLARE_REGISTRY_SCRIPT(CounterScript)

    BEGIN_COM_MAP(CCounter)
    COM_INTERFACE_ENTRY(ITestCounter)
    COM_INTERFACE_ENTRY(ITestDual)
    COM_INTERFACE_ENTRY2(IDispatch, ITestDual)
    END_COM_MAP()

    ~CCounter() { ++stats.destructions; }

    // Records the reference count that the framework holds while this runs. An aggregated object
    // has an outer unknown and is skipped, so the figure of the last plain object stays.
    HRESULT FinalConstruct()
    {
        ++stats.finalConstructs;
        if (!m_pOuterUnknown)
            stats.referencesDuringFinalConstruct = m_dwRef;
        return S_OK;
    }
    void FinalRelease() { ++stats.finalReleases; }

    HRESULT Increment(LONG* value) override
    {
        if (!value)
            return E_POINTER;
        *value = ++count_;
        return S_OK;
    }
    // Copies the library-wide counters, not figures of this one object, so one live object can
    // report on others already destroyed.
    HRESULT GetStats(TestServerStats* out) override
    {
        if (!out)
            return E_POINTER;
        *out = stats;
        return S_OK;
    }
    HRESULT Twice(LONG value, LONG* result) override
    {
        if (!result)
            return E_POINTER;
        *result = 2 * value;
        return S_OK;
    }

private:
    // Belongs to one object: two counters count independently, unlike stats.
    LONG count_ = 0;
};

class CFailing : public CComObjectRootEx<CComSingleThreadModel>,
                 public CComCoClass<CFailing, &CLSID_TestFailing>,
                 public ITestCounter
{
public:
    // The script and the aggregation rule are taken up by the framework when it registers or
    // creates the class.
    DECLARE_REGISTRY_SCRIPT(FailingScript)
    DECLARE_NOT_AGGREGATABLE(CFailing)

    BEGIN_COM_MAP(CFailing)
    COM_INTERFACE_ENTRY(ITestCounter)
    END_COM_MAP()

    ~CFailing() { ++stats.destructions; }

    // Counts the attempt before failing, so a client can see through a CCounter that construction
    // was tried and, by destructions, that the object was cleaned up.
    HRESULT FinalConstruct()
    {
        ++stats.finalConstructs;
        return TEST_E_FINALCONSTRUCT;
    }
    void FinalRelease() { ++stats.finalReleases; }

    // These exist to make the class concrete. An object whose FinalConstruct failed is not handed
    // to a client.
    HRESULT Increment(LONG*) override { return E_UNEXPECTED; }
    HRESULT GetStats(TestServerStats*) override { return E_UNEXPECTED; }
};

// Ties class ids to classes. The module walks this table both to find a class object and to run
// the registration scripts, so a class without an entry can be neither created nor registered.
BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_TestCounter, CCounter)
OBJECT_ENTRY(CLSID_TestFailing, CFailing)
END_OBJECT_MAP()

class CTestServerModule : public CAtlDllModuleT<CTestServerModule>
{
public:
    CTestServerModule() : CAtlDllModuleT(ObjectMap) {}
    // Pairs the script with the id that replaces %APPID%.
    DECLARE_REGISTRY_APPID_SCRIPT(AppIdScript, TestServerAppId)
    DECLARE_TYPELIB(LIBID_TestServerLib, 1, 0, u"Kr70TestServer 1.0 Type Library")
};

// Constructed when the library is loaded; the exports below all forward to it.
CTestServerModule _AtlModule;
} // namespace

// C linkage keeps the plain name by which a COM runtime looks the function up.
extern "C" KR70_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}

extern "C" KR70_EXPORT HRESULT DllCanUnloadNow() { return _AtlModule.DllCanUnloadNow(); }

// The interface record follows only after the classes registered, and its result becomes the
// answer.
extern "C" KR70_EXPORT HRESULT DllRegisterServer()
{
    HRESULT hr = _AtlModule.DllRegisterServer();
    if (SUCCEEDED(hr))
        hr = _AtlModule.RegisterProxyStubRecord(IID_ITestCounter, u"ITestCounter", TRUE);
    return hr;
}

// The same record call with FALSE removes the entry. If the first step fails, the record is left
// in place.
extern "C" KR70_EXPORT HRESULT DllUnregisterServer()
{
    HRESULT hr = _AtlModule.DllUnregisterServer();
    if (SUCCEEDED(hr))
        hr = _AtlModule.RegisterProxyStubRecord(IID_ITestCounter, u"ITestCounter", FALSE);
    return hr;
}
