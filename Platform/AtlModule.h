// The module of a COM library (or program): its lock count, its object map,
// its registration and the helpers behind its four exports.
//
// A library has one module object, usually a static instance:
//
//   class CThingModule : public CAtlDllModuleT<CThingModule>
//   {
//   public:
//       CThingModule() : CAtlDllModuleT(ObjectMap) {}
//       DECLARE_REGISTRY_APPID_SCRIPT(AppIdScript, u"{...}")
//       DECLARE_TYPELIB(LIBID_ThingLib, 1, 0, u"Thing 1.0 Type Library")
//   };
//   CThingModule _AtlModule;
//
//   extern "C" KR70_EXPORT HRESULT DllGetClassObject(REFCLSID c, REFIID i, void** p)
//   { return _AtlModule.DllGetClassObject(c, i, p); }
//   ... DllCanUnloadNow, DllRegisterServer, DllUnregisterServer likewise.
//
// The module pointer that objects lock (Kr70ThisModule) is private to each
// shared library: every library (and the program) sees its own module, even
// though all of them share the platform library. Libraries should be built
// with hidden visibility (only the four exports marked KR70_EXPORT), so that
// their symbols cannot be bound to another library's.
//
// Registration (DllRegisterServer): the application-id script, then each
// object-map class's script (with the replacements MODULE = the library's
// file path and APPID), then the type library record. Unregistration: the
// classes' scripts in removal mode and the type library record, then the
// application-id script. The first failure ends the sequence and is returned.
// Type libraries and proxies are not loaded or generated here: registering
// them writes a record of them into the registry (HKCR\TypeLib\{libid},
// HKCR\Interface\{iid}), nothing else.
#pragma once

#include "Platform/AtlRegistrar.h"
#include "Platform/ObjBase.h"
#include "Platform/Unknwn.h"
#include "Platform/WinTypes.h"

#include <atomic>
#include <string>

// Symbols private to one shared library, and the exports of a COM library.
#define KR70_MODULE_LOCAL __attribute__((visibility("hidden")))
#define KR70_EXPORT __attribute__((visibility("default")))

using DWORD_PTR = ULONG_PTR;

class CAtlModule;

// The module object of the library this code is linked into (null until it is constructed).
KR70_MODULE_LOCAL inline CAtlModule*& Kr70ThisModule() noexcept
{
    static CAtlModule* module = nullptr;
    return module;
}

// Creation function of a class: pv is the outer unknown (null: not aggregated).
using _ATL_CREATORFUNC = HRESULT(void* pv, REFIID riid, void** ppv);

struct _ATL_REGMAP_ENTRY
{
    LPCOLESTR szKey;  // null ends a table
    LPCOLESTR szData;
};

struct _ATL_OBJMAP_ENTRY
{
    const CLSID* pclsid; // null ends the map
    HRESULT (*pfnUpdateRegistry)(BOOL bRegister);
    _ATL_CREATORFUNC* pfnGetClassObject; // creates the class factory, given pfnCreateInstance as pv
    _ATL_CREATORFUNC* pfnCreateInstance;
};

#define BEGIN_OBJECT_MAP(x) static const _ATL_OBJMAP_ENTRY x[] = {
#define OBJECT_ENTRY(clsid, class)                                                                                     \
    {&clsid, &class ::UpdateRegistry, &class ::_ClassFactoryCreatorClass::CreateInstance,                              \
     &class ::_CreatorClass::CreateInstance},
#define END_OBJECT_MAP()                                                                                               \
    {                                                                                                                  \
        nullptr, nullptr, nullptr, nullptr                                                                             \
    }                                                                                                                  \
    }                                                                                                                  \
    ;

struct Kr70TypeLibInfo
{
    const GUID* libid;
    WORD major;
    WORD minor;
    LPCOLESTR name;
};

class CAtlModule
{
public:
    // Becomes the module of the library whose code constructs it.
    CAtlModule() noexcept : m_anchor(&Kr70ThisModule()) { Kr70ThisModule() = this; }
    virtual ~CAtlModule()
    {
        if (Kr70ThisModule() == this)
            Kr70ThisModule() = nullptr;
    }
    CAtlModule(const CAtlModule&) = delete;
    CAtlModule& operator=(const CAtlModule&) = delete;

    // Objects and locked class factories count; interlocked.
    LONG Lock() noexcept { return std::atomic_ref<LONG>(m_nLockCnt).fetch_add(1) + 1; }
    LONG Unlock() noexcept { return std::atomic_ref<LONG>(m_nLockCnt).fetch_sub(1) - 1; }
    LONG GetLockCount() const noexcept { return std::atomic_ref<LONG>(const_cast<LONG&>(m_nLockCnt)).load(); }

    // An address inside the library (what the platform's module-path
    // functions resolve with dladdr); stands for the module handle.
    HINSTANCE GetModuleInstance() const noexcept { return const_cast<void*>(m_anchor); }
    // The full path of the library file (of the program for a program's module).
    HRESULT GetModulePath(std::u16string& path) const;

    // Applies a registry script with the common replacements and `extra`.
    HRESULT UpdateRegistryFromScript(LPCOLESTR script, BOOL bRegister, const _ATL_REGMAP_ENTRY* extra = nullptr);
    // MODULE; a DLL module adds APPID.
    virtual HRESULT AddCommonRGSReplacements(CRegObject& registrar);

    // Records (or removes the record of) the library's type library or the
    // proxy of an interface; see the header comment.
    HRESULT RegisterTypeLibRecord(const Kr70TypeLibInfo& info, BOOL bRegister);
    HRESULT RegisterProxyStubRecord(REFIID iid, LPCOLESTR interfaceName, BOOL bRegister);

private:
    const void* m_anchor;
    LONG m_nLockCnt = 0;
};

// Module lock taken by every COM object of the library for its lifetime.
inline void Kr70LockModule() noexcept
{
    if (CAtlModule* module = Kr70ThisModule())
        module->Lock();
}
inline void Kr70UnlockModule() noexcept
{
    if (CAtlModule* module = Kr70ThisModule())
        module->Unlock();
}

inline HRESULT Kr70UpdateRegistryFromScript(LPCOLESTR script, BOOL bRegister,
                                            const _ATL_REGMAP_ENTRY* extra = nullptr) noexcept
{
    CAtlModule* module = Kr70ThisModule();
    return module ? module->UpdateRegistryFromScript(script, bRegister, extra) : E_UNEXPECTED;
}

// In a class: its registry script (applied with MODULE and APPID).
#define DECLARE_REGISTRY_SCRIPT(script)                                                                                \
    static HRESULT UpdateRegistry(BOOL bRegister) noexcept { return Kr70UpdateRegistryFromScript(script, bRegister); }
#define DECLARE_NO_REGISTRY()                                                                                          \
    static HRESULT UpdateRegistry(BOOL) noexcept { return S_OK; }

// In a DLL module class: the application-id script and the application id
// (braced text) that the APPID replacement stands for.
#define DECLARE_REGISTRY_APPID_SCRIPT(script, appid)                                                                   \
    static LPCOLESTR GetAppId() noexcept { return appid; }                                                             \
    static HRESULT UpdateRegistryAppId(BOOL bRegister) noexcept                                                        \
    {                                                                                                                  \
        return Kr70UpdateRegistryFromScript(script, bRegister);                                                        \
    }
// In a DLL module class: the library's type library.
#define DECLARE_TYPELIB(libid, major, minor, name)                                                                     \
    static const Kr70TypeLibInfo* GetTypeLibInfo() noexcept                                                            \
    {                                                                                                                  \
        static constexpr Kr70TypeLibInfo info{&libid, major, minor, name};                                             \
        return &info;                                                                                                  \
    }

template <class T>
class CAtlDllModuleT : public CAtlModule
{
public:
    explicit CAtlDllModuleT(const _ATL_OBJMAP_ENTRY* objectMap) noexcept : m_pObjMap(objectMap) {}

    // Defaults, hidden by the DECLARE_ macros in T.
    static LPCOLESTR GetAppId() noexcept { return nullptr; }
    static HRESULT UpdateRegistryAppId(BOOL) noexcept { return S_OK; }
    static const Kr70TypeLibInfo* GetTypeLibInfo() noexcept { return nullptr; }

    HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        for (const _ATL_OBJMAP_ENTRY* entry = m_pObjMap; entry && entry->pclsid; ++entry)
            if (IsEqualCLSID(*entry->pclsid, rclsid) && entry->pfnGetClassObject)
                return entry->pfnGetClassObject(reinterpret_cast<void*>(entry->pfnCreateInstance), riid, ppv);
        return CLASS_E_CLASSNOTAVAILABLE;
    }

    // S_OK when no object lives and no class factory is locked.
    HRESULT DllCanUnloadNow() noexcept { return GetLockCount() == 0 ? S_OK : S_FALSE; }

    HRESULT DllRegisterServer(BOOL bRegTypeLib = TRUE)
    {
        HRESULT hr = T::UpdateRegistryAppId(TRUE);
        if (SUCCEEDED(hr))
            hr = RegisterServer(bRegTypeLib);
        return hr;
    }

    HRESULT DllUnregisterServer(BOOL bUnRegTypeLib = TRUE)
    {
        HRESULT hr = UnregisterServer(bUnRegTypeLib);
        if (SUCCEEDED(hr))
            hr = T::UpdateRegistryAppId(FALSE);
        return hr;
    }

    // The object map's classes (or the one with class id pCLSID), then the type library.
    HRESULT RegisterServer(BOOL bRegTypeLib = FALSE, const CLSID* pCLSID = nullptr)
    {
        HRESULT hr = UpdateClasses(TRUE, pCLSID);
        if (SUCCEEDED(hr) && bRegTypeLib && T::GetTypeLibInfo())
            hr = RegisterTypeLibRecord(*T::GetTypeLibInfo(), TRUE);
        return hr;
    }

    HRESULT UnregisterServer(BOOL bUnRegTypeLib, const CLSID* pCLSID = nullptr)
    {
        HRESULT hr = UpdateClasses(FALSE, pCLSID);
        if (SUCCEEDED(hr) && bUnRegTypeLib && T::GetTypeLibInfo())
            hr = RegisterTypeLibRecord(*T::GetTypeLibInfo(), FALSE);
        return hr;
    }

    HRESULT AddCommonRGSReplacements(CRegObject& registrar) override
    {
        HRESULT hr = CAtlModule::AddCommonRGSReplacements(registrar);
        if (SUCCEEDED(hr) && T::GetAppId())
            hr = registrar.AddReplacement(u"APPID", T::GetAppId());
        return hr;
    }

private:
    HRESULT UpdateClasses(BOOL bRegister, const CLSID* pCLSID)
    {
        for (const _ATL_OBJMAP_ENTRY* entry = m_pObjMap; entry && entry->pclsid; ++entry)
        {
            if (pCLSID && !IsEqualCLSID(*pCLSID, *entry->pclsid))
                continue;
            if (const HRESULT hr = entry->pfnUpdateRegistry(bRegister); FAILED(hr))
                return hr;
        }
        return S_OK;
    }

    const _ATL_OBJMAP_ENTRY* m_pObjMap;
};
