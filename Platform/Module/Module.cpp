#include "Platform/Module.h"

#include "Platform/Mutex.h"
#include "Platform/WideText.h"

#include <dlfcn.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace
{

thread_local DWORD t_lastError = ERROR_SUCCESS;

// An address inside the program's own image: its program headers.
void* ProgramAddress()
{
    return reinterpret_cast<void*>(::getauxval(AT_PHDR));
}

// The load address of the program image (what GetModuleHandleW(nullptr) answers).
void* ProgramBase()
{
    void* address = ProgramAddress();
    Dl_info info{};
    if (address != nullptr && ::dladdr(address, &info) != 0 && info.dli_fbase != nullptr)
        return info.dli_fbase;
    return address;
}

// The program file, as the kernel names it (full, links resolved).
bool ProgramPath(std::string& path)
{
    std::string buffer(256, '\0');
    for (;;)
    {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return false;
        if (static_cast<std::size_t>(length) < buffer.size())
        {
            buffer.resize(static_cast<std::size_t>(length));
            path = std::move(buffer);
            return true;
        }
        if (buffer.size() >= (1u << 20))
            return false;
        buffer.resize(buffer.size() * 2);
    }
}

// A loaded file's full name, as resolved for its base address and loaded name.
struct ResolvedModule
{
    void* base;
    std::string name;
    std::string path;
};
constexpr std::size_t kMaxResolvedModules = 64;

// The file that holds `address`; false when the address lies in no loaded file.
bool ModulePath(const void* address, std::string& path)
{
    if (address == nullptr)
        return ProgramPath(path);
    Dl_info info{};
    if (::dladdr(address, &info) == 0)
        return false;
    if (info.dli_fbase != nullptr && info.dli_fbase == ProgramBase())
        return ProgramPath(path);
    if (info.dli_fname == nullptr || *info.dli_fname == '\0')
        return false;
    // The full name of a loaded file is resolved once per load (the walk
    // through the file system is the dearest part of the call): a file
    // loaded at a base address under a name stays that file until it is
    // unloaded, and another file loaded there later has another base or name.
    // Never destroyed: a destructor of another static may still ask at exit.
    static Threading::CMutex& lock = *new Threading::CMutex;
    static std::vector<ResolvedModule>* resolved KR70_PT_GUARDED_BY(lock) = new std::vector<ResolvedModule>;
    {
        Threading::CMutexLock guard(lock);
        for (const ResolvedModule& known : *resolved)
            if (known.base == info.dli_fbase && known.name == info.dli_fname)
            {
                path = known.path;
                return true;
            }
    }
    if (char* full = ::realpath(info.dli_fname, nullptr))
    {
        path = full;
        std::free(full);
    }
    else
    {
        // Not kept: the name may resolve once the file system answers again.
        path = info.dli_fname;
        return true;
    }
    Threading::CMutexLock guard(lock);
    if (resolved->size() >= kMaxResolvedModules)
        resolved->clear();
    resolved->push_back(ResolvedModule{info.dli_fbase, info.dli_fname, path});
    return true;
}

} // namespace

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size)
{
    if (buffer == nullptr && size != 0)
    {
        t_lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    std::string native;
    if (!ModulePath(module, native))
    {
        t_lastError = ERROR_MOD_NOT_FOUND;
        return 0;
    }
    const std::u16string path = Utf8ToWide(native);
    if (size == 0)
    {
        t_lastError = ERROR_INSUFFICIENT_BUFFER;
        return 0;
    }
    if (path.size() < size)
    {
        path.copy(buffer, path.size());
        buffer[path.size()] = u'\0';
        t_lastError = ERROR_SUCCESS;
        return static_cast<DWORD>(path.size());
    }
    path.copy(buffer, size - 1);
    buffer[size - 1] = u'\0';
    t_lastError = ERROR_INSUFFICIENT_BUFFER;
    return size;
}

HMODULE GetModuleHandleW(LPCWSTR moduleName)
{
    if (moduleName != nullptr)
    {
        t_lastError = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    t_lastError = ERROR_SUCCESS;
    return ProgramBase();
}

DWORD GetLastError()
{
    return t_lastError;
}

void SetLastError(DWORD error)
{
    t_lastError = error;
}
