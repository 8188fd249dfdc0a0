// A small shared library for the module-name tests: it has a module object as
// every COM library of the project has one, and answers what that object
// says about the library.
#include "Platform/AtlModule.h"

#include <string>

namespace
{
class CProbeModule : public CAtlModule
{
};
CProbeModule g_module;
} // namespace

// The module handle as the COM module layer hands it out.
extern "C" KR70_EXPORT HINSTANCE Kr70ProbeModuleInstance()
{
    return g_module.GetModuleInstance();
}

// The library path as the COM module layer finds it (UTF-16, terminated), or
// an empty text; valid until the next call.
extern "C" KR70_EXPORT const char16_t* Kr70ProbeModulePath()
{
    static std::u16string path;
    path.clear();
    if (FAILED(g_module.GetModulePath(path)))
        path.clear();
    return path.c_str();
}
