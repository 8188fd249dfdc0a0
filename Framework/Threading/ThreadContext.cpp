#include "Framework/Threading/ThreadContext.h"

namespace Threading
{
namespace
{
// The shared pointer held by the innermost scope of this thread (a plain
// pointer: a thread-local with a destructor would tie the library to its threads).
thread_local const ThreadContextPtr* t_current = nullptr;
} // namespace

CThreadContext* CurrentThreadContext() noexcept
{
    return t_current != nullptr ? t_current->get() : nullptr;
}

ThreadContextPtr SharedThreadContext() noexcept
{
    return t_current != nullptr ? *t_current : ThreadContextPtr();
}

CThreadContextScope::CThreadContextScope(ThreadContextPtr context) noexcept
    : m_context(std::move(context)), m_previous(t_current)
{
    t_current = &m_context;
}

CThreadContextScope::~CThreadContextScope()
{
    t_current = m_previous;
}

} // namespace Threading
