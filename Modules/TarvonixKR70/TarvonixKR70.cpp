// The entry points of the DTM library and its module object.
//
// The module object is created by the library's static initialization when
// the library is loaded, before any export can be called; it is the first of
// the library's process-wide objects (the framework's singletons are
// function-local statics created on first use). There is no DllMain: the
// module handle that the DTM object needs (its folder) is an address inside
// this library (CAtlModule::GetModuleInstance), which the platform resolves
// to the library's file.
#include "TarvonixKR70Module.h"

#include "Framework/Threading/LingeringThreads.h"
#include "Platform/ObjBase.h"

KR70_MODULE_LOCAL CTarvonixKR70Module& TarvonixKR70Module()
{
    static CTarvonixKR70Module module;
    return module;
}

namespace
{
// Creates the module object when the library is loaded.
[[maybe_unused]] CTarvonixKR70Module& moduleAtLoad = TarvonixKR70Module();
} // namespace

// The class factory of CDTMCore (the only class); CLASS_E_CLASSNOTAVAILABLE for another class id.
extern "C" KR70_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return TarvonixKR70Module().DllGetClassObject(rclsid, riid, ppv);
}

// S_OK when no DTM object lives, no class factory is locked and no thread of
// the library runs on (a communication thread ending after its DTM object),
// else S_FALSE.
extern "C" KR70_EXPORT HRESULT DllCanUnloadNow()
{
    if (Threading::RunningLingeringThreads() != 0)
        return S_FALSE;
    return TarvonixKR70Module().DllCanUnloadNow();
}

extern "C" KR70_EXPORT HRESULT DllRegisterServer()
{
    return TarvonixKR70Module().RegisterLibrary();
}

extern "C" KR70_EXPORT HRESULT DllUnregisterServer()
{
    return TarvonixKR70Module().UnregisterLibrary();
}
