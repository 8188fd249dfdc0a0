// Where the COM runtime finds class factories: the platform's own classes and
// the libraries it has loaded for registered classes. Internal to the platform
// library.
//
// Lives on: any thread. The lock is not held while a library's class objects
// run (DllGetClassObject, the factory's CreateInstance); it is held around
// dlopen and dlclose (so the library's static constructors and destructors
// run under it) and around DllCanUnloadNow, which only reads a count. A
// library in the middle of a creation is never unloaded.
#pragma once

#include "Platform/Mutex.h"
#include "Platform/ObjBase.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace kr70::com
{
class ClassTable
{
public:
    static ClassTable& Instance();

    HRESULT RegisterBuiltin(REFCLSID clsid, Kr70GetClassObjectFunction getClassObject);
    HRESULT GetClassObject(REFCLSID clsid, DWORD context, REFIID riid, void** ppv);
    HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);
    void FreeUnusedLibraries();

private:
    struct Module
    {
        void* handle = nullptr;
        LPFNGETCLASSOBJECT getClassObject = nullptr;
        LPFNCANUNLOADNOW canUnloadNow = nullptr;
        int busy = 0; // creations in progress
    };

    ClassTable() = default;
    void EnsureBuiltinsRegistered();
    HRESULT LoadModule(const std::string& path, Module*& module) KR70_REQUIRES(mutex_);
    // Finds the class and runs `work` with a function that asks its
    // DllGetClassObject (or the built-in function) for a class object.
    template <class Work>
    HRESULT WithClassObject(REFCLSID clsid, DWORD context, Work work);

    Threading::CRecursiveMutex mutex_; // recursive: a library's constructors may call back while dlopen runs
    std::map<GUID, Kr70GetClassObjectFunction> builtins_ KR70_GUARDED_BY(mutex_);
    std::map<std::string, std::unique_ptr<Module>> modules_ KR70_GUARDED_BY(mutex_); // by path as registered
};

// Fills the table of the platform's own classes (BuiltinClasses.cpp). Runs
// once, on the first class look-up.
void RegisterPlatformClasses();
} // namespace kr70::com
