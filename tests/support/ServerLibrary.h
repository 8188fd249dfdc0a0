// Registration of a COM server library in the process's current registry
// (a TempRegistry in tests), through its own exports, as an installer does.
#pragma once

#include "Platform/WinTypes.h"

namespace testsupport
{

// Loads the library and calls its DllRegisterServer (registered true) or
// DllUnregisterServer; E_FAIL when the library or the export is missing.
HRESULT RegisterServerLibrary(const char* path, bool registered = true);

} // namespace testsupport
