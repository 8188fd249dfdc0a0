// Thread start: a std::thread that runs the start routine, then finishes the
// thread's platform state, then signals its handle.
#include "Platform/Threads.h"

#include "Platform/Threads/Kernel.h"

#include <functional>
#include <thread>

namespace kr70::threads
{
namespace
{

// Returns the new thread's handle (null on failure) and its id.
HANDLE StartThread(std::function<DWORD()> routine, DWORD* threadId) noexcept
{
    try
    {
        auto object = std::make_shared<ThreadObject>();
        std::thread thread([object, routine = std::move(routine)] {
            const std::shared_ptr<ThreadState> self = CurrentThreadShared();
            Kernel& k = TheKernel();
            {
                Lock lock(k.mutex);
                object->id = self->id;
                object->started = true;
                object->waiters.WakeAll();
            }
            const DWORD exitCode = routine();
            FinishThread(*self, true);
            Lock lock(k.mutex);
            object->exitCode = exitCode;
            object->ended = true;
            object->waiters.WakeAll();
        });
        thread.detach();

        ThreadState& me = CurrentThread();
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        if (!object->started)
        {
            object->waiters.Add(me);
            while (!object->started)
                BlockOnce(k, lock, me, Deadline::Never());
            object->waiters.Remove(me);
        }
        if (threadId != nullptr)
            *threadId = object->id;
        const std::uintptr_t value = k.nextHandle;
        k.nextHandle += 4;
        k.handles.emplace(value, object);
        return reinterpret_cast<HANDLE>(value);
    }
    catch (...)
    {
        return nullptr;
    }
}

} // namespace
} // namespace kr70::threads

using namespace kr70::threads;

std::uintptr_t _beginthreadex(void*, unsigned, unsigned(__stdcall* start)(void*), void* argument, unsigned initFlags,
                              unsigned* threadId) noexcept
{
    if (start == nullptr || initFlags != 0)
        return 0;
    DWORD id = 0;
    HANDLE handle = StartThread([start, argument] { return static_cast<DWORD>(start(argument)); }, &id);
    if (handle != nullptr && threadId != nullptr)
        *threadId = id;
    return reinterpret_cast<std::uintptr_t>(handle);
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID argument,
                    DWORD creationFlags, DWORD* threadId) noexcept
{
    if (start == nullptr || creationFlags != 0)
        return nullptr;
    return StartThread([start, argument] { return start(argument); }, threadId);
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) noexcept
{
    if (exitCode == nullptr)
        return FALSE;
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    const auto found = k.handles.find(reinterpret_cast<std::uintptr_t>(thread));
    if (found == k.handles.end())
        return FALSE;
    auto* object = dynamic_cast<ThreadObject*>(found->second.get());
    if (object == nullptr)
        return FALSE;
    *exitCode = object->exitCode;
    return TRUE;
}
