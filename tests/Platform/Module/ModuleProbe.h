// Loads the probe library (ModuleProbe.cpp) for the duration of a test.
#pragma once

#include "Platform/WinTypes.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

// Owns one dlopen handle; copying is deleted because a second owner would call dlclose on it
// again.
class ProbeLibrary
{
public:
    explicit ProbeLibrary(const char* path = KR70_MODULE_PROBE_PATH) : m_handle(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~ProbeLibrary()
    {
        if (m_handle)
            ::dlclose(m_handle);
    }
    ProbeLibrary(const ProbeLibrary&) = delete;
    ProbeLibrary& operator=(const ProbeLibrary&) = delete;

    bool IsLoaded() const { return m_handle != nullptr; }
    HINSTANCE ModuleInstance() const
    {
        // Look up symbols only after IsLoaded has answered true, as the tests do with ASSERT_TRUE.
        auto* function = reinterpret_cast<HINSTANCE (*)()>(::dlsym(m_handle, "Kr70ProbeModuleInstance"));
        return function ? function() : nullptr;
    }
    std::u16string ModulePath() const
    {
        auto* function = reinterpret_cast<const char16_t* (*)()>(::dlsym(m_handle, "Kr70ProbeModulePath"));
        // The text is copied because the library reuses its buffer on the next call and takes it
        // along when unloaded.
        return function ? std::u16string(function()) : std::u16string();
    }

private:
    void* m_handle;
};

// The canonical form of a native path.
inline std::string RealPath(const char* path)
{
    // With a null buffer realpath allocates the result, hence the free; a failure gives an empty
    // text.
    char* full = ::realpath(path, nullptr);
    std::string result = full ? full : "";
    std::free(full);
    return result;
}
