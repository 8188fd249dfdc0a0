/*
 * Finds the class object for a class id, first among the built-in functions and then through the
 * library path registered for it. GetClassObject and CreateInstance each pass a callable to
 * WithClassObject, which does the look-up and calls it with a function that asks for the class
 * object, so the locking and the busy count stay in one place. Both maps are guarded by mutex_,
 * and the built-ins are registered before either is searched.
 */
#include "Platform/Com/ClassTable.h"

#include "Platform/Com/ComText.h"
#include "Platform/Com/Registry.h"
#include "Platform/Mutex.h"

#include <cerrno>
#include <cstdio>

#include <dlfcn.h>
#include <sys/stat.h>

namespace kr70::com
{
namespace
{
// A function-local static is built on first use, so the flag does not depend on the order of
// static initialisation.
std::once_flag& BuiltinsOnce()
{
    static std::once_flag flag;
    return flag;
}

// Set only on the thread that is filling the table. Its nested registrations must skip call_once,
// which would deadlock on the same flag, while other threads still see false and wait there until
// the table is full.
thread_local bool registeringBuiltins = false;

std::u16string ClsidKeyPath(REFCLSID clsid)
{
    OLECHAR text[39];
    StringFromGUID2(clsid, text, 39);
    return u"CLSID\\" + std::u16string(text, 38) + u"\\InprocServer32";
}
} // namespace

ClassTable& ClassTable::Instance()
{
    // Never destroyed: loaded libraries stay loaded until the process ends.
    static ClassTable* instance = new ClassTable();
    return *instance;
}

void ClassTable::EnsureBuiltinsRegistered()
{
    if (registeringBuiltins)
        return; // a registration made by RegisterPlatformClasses itself
    std::call_once(BuiltinsOnce(), [] {
        registeringBuiltins = true;
        RegisterPlatformClasses();
        registeringBuiltins = false;
    });
}

HRESULT ClassTable::RegisterBuiltin(REFCLSID clsid, Kr70GetClassObjectFunction getClassObject)
{
    if (!getClassObject)
        return E_INVALIDARG;
    EnsureBuiltinsRegistered(); // so that a later registration always wins over the platform's own
    Threading::CMutexLock lock(mutex_);
    builtins_[clsid] = getClassObject;
    return S_OK;
}

HRESULT ClassTable::LoadModule(const std::string& path, Module*& module)
{
    if (auto it = modules_.find(path); it != modules_.end())
    {
        module = it->second.get();
        return S_OK;
    }
    // A path with a slash can be checked on disk, so a missing file is told apart from one that
    // fails to load. A bare name goes through dlopen's own search, and its failure is reported as
    // not found.
    const bool hasFolder = path.find('/') != std::string::npos;
    struct stat st{};
    if (path.empty() || (hasFolder && ::stat(path.c_str(), &st) != 0 && errno == ENOENT))
        return CO_E_DLLNOTFOUND;
    // RTLD_NOW resolves undefined functions here, so a missing one fails the load instead of a
    // later call.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
    {
        const char* why = ::dlerror();
        std::fprintf(stderr, "kr70 COM: cannot load %s: %s\n", path.c_str(), why ? why : "unknown error");
        return hasFolder ? CO_E_ERRORINDLL : CO_E_DLLNOTFOUND;
    }
    auto entry = std::make_unique<Module>();
    entry->handle = handle;
    entry->getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(::dlsym(handle, "DllGetClassObject"));
    // Optional: a library without this export stays null here and is never unloaded by
    // FreeUnusedLibraries.
    entry->canUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(::dlsym(handle, "DllCanUnloadNow"));
    if (!entry->getClassObject)
    {
        std::fprintf(stderr, "kr70 COM: %s has no DllGetClassObject\n", path.c_str());
        ::dlclose(handle);
        return CO_E_ERRORINDLL;
    }
    module = entry.get();
    modules_.emplace(path, std::move(entry));
    return S_OK;
}

template <class Work>
HRESULT ClassTable::WithClassObject(REFCLSID clsid, DWORD context, Work work)
{
    EnsureBuiltinsRegistered();
    if ((context & CLSCTX_INPROC) == 0)
        return REGDB_E_CLASSNOTREG;

    // The pointer is copied under the lock and called after its release, so the built-in's code
    // does not run with mutex_ held.
    Kr70GetClassObjectFunction builtin = nullptr;
    {
        Threading::CMutexLock lock(mutex_);
        if (auto it = builtins_.find(clsid); it != builtins_.end())
            builtin = it->second;
    }
    if (builtin)
        return work([builtin](REFIID riid, void** ppv) { return builtin(riid, ppv); });

    std::u16string registeredPath;
    const LSTATUS read = Registry::Instance().ReadText(HKEY_CLASSES_ROOT, ClsidKeyPath(clsid), u"", registeredPath);
    if (read == ERROR_BADDB)
        return REGDB_E_READREGDB;
    if (read != ERROR_SUCCESS)
        return REGDB_E_CLASSNOTREG;
    // Turns a registered lib\x.so into lib/x.so. LoadModule relies on this, both to recognise a
    // folder and as the key of modules_.
    std::string path = ToUtf8(registeredPath);
    for (char& c : path)
        if (c == '\\')
            c = '/';

    // dlopen runs under the lock so that it cannot race with
    // CoFreeUnusedLibraries; the library's code (DllGetClassObject, the
    // factory) runs outside it, marked busy so that it is not unloaded meanwhile.
    Module* module = nullptr;
    {
        Threading::CMutexLock lock(mutex_);
        if (const HRESULT loaded = LoadModule(path, module); FAILED(loaded))
            return loaded;
        // Raised under the same lock as the load, leaving no gap in which FreeUnusedLibraries
        // could close the library.
        ++module->busy;
    }
    const HRESULT hr = work([module, &clsid](REFIID riid, void** ppv) { return module->getClassObject(clsid, riid, ppv); });
    {
        Threading::CMutexLock lock(mutex_);
        --module->busy;
    }
    return hr;
}

HRESULT ClassTable::GetClassObject(REFCLSID clsid, DWORD context, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    return WithClassObject(clsid, context, [&](auto getClassObject) { return getClassObject(riid, ppv); });
}

HRESULT ClassTable::CreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    return WithClassObject(clsid, context, [&](auto getClassObject) {
        IClassFactory* factory = nullptr;
        HRESULT hr = getClassObject(IID_IClassFactory, reinterpret_cast<void**>(&factory));
        if (FAILED(hr))
            return hr;
        if (!factory)
            return E_UNEXPECTED;
        hr = factory->CreateInstance(outer, riid, ppv);
        // Released inside the callable, while the library still counts as busy, because Release
        // runs the library's code.
        factory->Release();
        return hr;
    });
}

void ClassTable::FreeUnusedLibraries()
{
    Threading::CMutexLock lock(mutex_);
    for (auto it = modules_.begin(); it != modules_.end();)
    {
        Module& module = *it->second;
        // Any answer but S_OK keeps the library loaded. Once erased, the path is loaded afresh by
        // the next request for it.
        if (module.busy == 0 && module.canUnloadNow && module.canUnloadNow() == S_OK)
        {
            ::dlclose(module.handle);
            it = modules_.erase(it);
        }
        else
            ++it;
    }
}
} // namespace kr70::com
