// The platform's system classes and the describers of classes for the dump.
//
// To add a system class from a control module of the platform: write a
// function `void Kr70RegisterXxxClass()` in the module that calls
// Kr70RegisterSystemClass, declare it below and call it from
// RegisterAllSystemClasses. The list runs once, before the first class is
// looked up or registered; a registration function must not create windows.
#include "Platform/Mutex.h"
#include "Platform/Windows/WindowSystem.h"

#include <mutex>
#include <unordered_map>

// Registration functions of the control modules (each in its module's file).
void Kr70RegisterDialogClass();
void Kr70RegisterCommonControlClasses();

namespace
{

using namespace kr70::windows;

void RegisterAllSystemClasses()
{
    Kr70RegisterDialogClass();
    Kr70RegisterCommonControlClasses();
}

struct Describers
{
    Threading::CMutex mutex;
    std::unordered_map<ATOM, Kr70WindowDescriber> byAtom KR70_GUARDED_BY(mutex);
};

Describers& TheDescribers()
{
    static Describers* describers = new Describers(); // never destroyed: windows may outlive statics
    return *describers;
}

} // namespace

namespace kr70::windows
{

void EnsureSystemClasses()
{
    static std::once_flag once;
    std::call_once(once, [] { RegisterAllSystemClasses(); });
}

Kr70WindowDescriber DescriberOf(ATOM atom) noexcept
{
    Describers& d = TheDescribers();
    Threading::CMutexLock lock(d.mutex);
    const auto found = d.byAtom.find(atom);
    return found != d.byAtom.end() ? found->second : nullptr;
}

} // namespace kr70::windows

ATOM Kr70RegisterSystemClass(const WNDCLASSEXW* windowClass, Kr70WindowDescriber describer)
{
    const ATOM atom = RegisterClassInternal(windowClass, true);
    if (atom != 0 && describer != nullptr)
    {
        Describers& d = TheDescribers();
        Threading::CMutexLock lock(d.mutex);
        d.byAtom[atom] = describer;
    }
    return atom;
}

BOOL Kr70SetWindowDescriber(LPCWSTR className, Kr70WindowDescriber describer)
{
    EnsureSystemClasses();
    ATOM atom = 0;
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        const WindowClass* found = FindClassByNameLocked(k, className);
        if (found == nullptr)
            return FALSE;
        atom = found->atom;
    }
    Describers& d = TheDescribers();
    Threading::CMutexLock lock(d.mutex);
    if (describer == nullptr)
        d.byAtom.erase(atom);
    else
        d.byAtom[atom] = describer;
    return TRUE;
}
