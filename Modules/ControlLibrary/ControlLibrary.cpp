// The entry points of a control library and its module object.
//
// The module object is created by the library's static initialization when
// the library is loaded, before any export can be called. There is no
// DllMain: the module handle is an address inside this library.
#include "ControlModule.h"

#include "Platform/ObjBase.h"

KR70_MODULE_LOCAL KR70_CONTROL_MODULE& ControlModule()
{
    static KR70_CONTROL_MODULE module;
    return module;
}

namespace
{
// Creates the module object when the library is loaded.
[[maybe_unused]] KR70_CONTROL_MODULE& moduleAtLoad = ControlModule();
} // namespace

// The class factory of CUICtrl (the only class); CLASS_E_CLASSNOTAVAILABLE for another class id.
extern "C" KR70_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return ControlModule().DllGetClassObject(rclsid, riid, ppv);
}

// S_OK when no control lives and no class factory is locked, else S_FALSE.
extern "C" KR70_EXPORT HRESULT DllCanUnloadNow()
{
    return ControlModule().DllCanUnloadNow();
}

extern "C" KR70_EXPORT HRESULT DllRegisterServer()
{
    return ControlModule().RegisterLibrary();
}

extern "C" KR70_EXPORT HRESULT DllUnregisterServer()
{
    return ControlModule().UnregisterLibrary();
}
