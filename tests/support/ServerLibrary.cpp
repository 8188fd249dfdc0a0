/*
 * Loads a COM server library just long enough to call its registering or unregistering export and
 * passes on that call's result.
 */
#include "support/ServerLibrary.h"

#include "Platform/ObjBase.h"

#include <dlfcn.h>

namespace testsupport
{

HRESULT RegisterServerLibrary(const char* path, bool registered)
{
    void* library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return E_FAIL;
    const char* const name = registered ? "DllRegisterServer" : "DllUnregisterServer";
    auto entry = reinterpret_cast<LPFNREGISTERSERVER>(::dlsym(library, name));
    // The call must come before dlclose, since the entry's code belongs to the loaded library.
    const HRESULT result = entry != nullptr ? entry() : E_FAIL;
    ::dlclose(library);
    return result;
}

} // namespace testsupport
