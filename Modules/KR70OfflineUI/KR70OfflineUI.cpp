// The entry points of the offline control library and its module object.
//
// The module object is created by the library's static initialization when
// the library is loaded, before any export can be called. There is no
// DllMain: the module handle is an address inside this library.
#include "KR70OfflineUIModule.h"

#include "Platform/ObjBase.h"

KR70_MODULE_LOCAL CKR70OfflineUIModule& KR70OfflineUIModule()
{
    static CKR70OfflineUIModule module;
    return module;
}

namespace
{
// Creates the module object when the library is loaded.
[[maybe_unused]] CKR70OfflineUIModule& moduleAtLoad = KR70OfflineUIModule();
} // namespace

// The class factory of CUICtrl (the only class); CLASS_E_CLASSNOTAVAILABLE for another class id.
extern "C" KR70_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return KR70OfflineUIModule().DllGetClassObject(rclsid, riid, ppv);
}

// S_OK when no control lives and no class factory is locked, else S_FALSE.
extern "C" KR70_EXPORT HRESULT DllCanUnloadNow()
{
    return KR70OfflineUIModule().DllCanUnloadNow();
}

extern "C" KR70_EXPORT HRESULT DllRegisterServer()
{
    return KR70OfflineUIModule().RegisterLibrary();
}

extern "C" KR70_EXPORT HRESULT DllUnregisterServer()
{
    return KR70OfflineUIModule().UnregisterLibrary();
}
