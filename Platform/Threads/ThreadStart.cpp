// Thread start: a POSIX thread, detached from its creation, that runs the
// start routine, then finishes the thread's platform state, then signals its
// handle.
//
// Detached from its creation, not started joinable and detached afterwards:
// the sanitizers' runtime (clang 14, GCC 12) learns that a thread is detached
// only from its creation attributes, and keeps the record of a thread that was
// detached later, with its kernel thread id, after the thread has ended. Once
// the kernel hands that id to a new thread, the leak check takes the old
// record for the new thread and does not scan the new thread's stack, so that
// whatever the running thread holds there is reported as leaked.
#include "Platform/Threads.h"

#include "Platform/Threads/Kernel.h"

#include <functional>
#include <memory>
#include <pthread.h>

namespace kr70::threads
{
namespace
{

// What the new thread runs: handed to it by its creator, owned by it.
struct ThreadStartArguments
{
    std::shared_ptr<ThreadObject> object;
    std::function<DWORD()> routine;
};

void* RunThread(void* argument) noexcept
{
    const std::unique_ptr<ThreadStartArguments> start(static_cast<ThreadStartArguments*>(argument));
    const std::shared_ptr<ThreadState> self = CurrentThreadShared();
    Kernel& k = TheKernel();
    {
        Lock lock(k.mutex);
        --k.threadsInPassage; // registered: counted by its own state now
        start->object->id = self->id;
        start->object->started = true;
        start->object->waiters.WakeAll();
    }
    const DWORD exitCode = start->routine();
    {
        // At work until its joiners are woken, though its state goes first.
        Lock lock(k.mutex);
        ++k.threadsInPassage;
    }
    FinishThread(*self, true);
    Lock lock(k.mutex);
    --k.threadsInPassage;
    TellWentToRest(k);
    start->object->exitCode = exitCode;
    start->object->ended = true;
    start->object->waiters.WakeAll();
    return nullptr;
}

// A detached thread running `start`; false (and `start` still the caller's)
// when none could be created.
bool StartDetached(std::unique_ptr<ThreadStartArguments>& start)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_t thread;
    const bool started = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                         pthread_create(&thread, &attributes, &RunThread, start.get()) == 0;
    pthread_attr_destroy(&attributes);
    if (started)
        start.release(); // the thread's now
    return started;
}

// Returns the new thread's handle (null on failure) and its id.
HANDLE StartThread(std::function<DWORD()> routine, DWORD* threadId) noexcept
{
    try
    {
        auto object = std::make_shared<ThreadObject>();
        // Room for the creator's wait below, made whether it waits or not: a
        // start costs the same heap blocks however its threads are scheduled
        // (the list keeps it for a joiner later).
        object->waiters.threads.reserve(1);
        auto start = std::make_unique<ThreadStartArguments>(ThreadStartArguments{object, std::move(routine)});
        ThreadState& me = CurrentThread();
        Kernel& k = TheKernel();
        {
            // At work from its creation: its creator waits for it to register.
            Lock lock(k.mutex);
            ++k.threadsInPassage;
        }
        if (!StartDetached(start))
        {
            Lock lock(k.mutex);
            --k.threadsInPassage;
            TellWentToRest(k);
            return nullptr;
        }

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
