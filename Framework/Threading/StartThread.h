// The thread start of every framework thread (worker queues, the DTM core's
// shutdown thread, the progress ticker): runs a member operation of an object
// on a new thread, started at once, and hands back its handle and id. The new
// thread works in the starting thread's context (ThreadContext.h) for its
// whole run.
#pragma once

#include "Framework/Threading/ThreadContext.h"
#include "Platform/Threads.h"

#include <new>
#include <utility>

namespace Threading
{

struct ThreadStartResult
{
    HANDLE hThread = nullptr; // null: no thread was created
    unsigned int threadId = 0;
};

namespace detail
{
template <class T>
struct ThreadStartRecord
{
    T* pObject;
    unsigned int (T::*pOperation)();
    ThreadContextPtr context;
};

// Thread entry: takes the record over, frees it and runs the operation; the
// operation's result becomes the thread's exit code.
template <class T>
unsigned int __stdcall ThreadStartEntry(void* pArgument)
{
    auto* pRecord = static_cast<ThreadStartRecord<T>*>(pArgument);
    T* pObject = pRecord->pObject;
    unsigned int (T::*pOperation)() = pRecord->pOperation;
    const CThreadContextScope scope(std::move(pRecord->context));
    delete pRecord;
    return (pObject->*pOperation)();
}
} // namespace detail

// Starts `(pObject->*pOperation)()` on a new thread (no security attributes,
// default stack, no start flags). The caller owns the returned handle and
// closes it; a null handle means that no thread was created.
template <class T>
ThreadStartResult StartThread(T* pObject, unsigned int (T::*pOperation)())
{
    ThreadStartResult result;
    auto* pRecord = new (std::nothrow) detail::ThreadStartRecord<T>{pObject, pOperation, SharedThreadContext()};
    if (pRecord == nullptr)
        return result;
    unsigned int threadId = 0;
    const uintptr_t handle =
        _beginthreadex(nullptr, 0, &detail::ThreadStartEntry<T>, pRecord, 0, &threadId);
    if (handle == 0 || reinterpret_cast<HANDLE>(handle) == INVALID_HANDLE_VALUE)
    {
        delete pRecord; // the thread never ran, so the record is still ours
        return result;
    }
    result.hThread = reinterpret_cast<HANDLE>(handle);
    result.threadId = threadId;
    return result;
}

} // namespace Threading
