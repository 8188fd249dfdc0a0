// The object a thread works for, as far as the framework needs to know it:
// the DTM object whose texts a lookup on this thread reads (see
// Framework/LanguageSupport.h). The COM entry points of a DTM object put the
// object's context in place for the length of the call; a framework thread
// (Threading::StartThread) takes over the context of the thread that starts
// it, for its whole run, so that the worker, the notification thread and the
// other threads of an object read that object's texts.
//
// Lives on: per thread. The context is shared (the scopes and the threads
// that took it over keep it alive); the current one is a thread-local pointer
// and needs no lock. Scopes nest (a frame that calls another DTM object from
// inside an event of the first) and restore the outer context when they end.
#pragma once

#include <memory>

namespace Threading
{

class CThreadContext
{
public:
    virtual ~CThreadContext() = default;
};

using ThreadContextPtr = std::shared_ptr<CThreadContext>;

// The calling thread's context; null outside every scope.
CThreadContext* CurrentThreadContext() noexcept;
// The same with shared ownership, for a thread that takes it over.
ThreadContextPtr SharedThreadContext() noexcept;

// Makes `context` the calling thread's context until the scope ends, then
// restores the one before. A null context is a scope without context.
class CThreadContextScope
{
public:
    explicit CThreadContextScope(ThreadContextPtr context) noexcept;
    ~CThreadContextScope();

    CThreadContextScope(const CThreadContextScope&) = delete;
    CThreadContextScope& operator=(const CThreadContextScope&) = delete;

private:
    ThreadContextPtr m_context;
    const ThreadContextPtr* m_previous;
};

} // namespace Threading
