#include "Framework/Threading/ThreadContext.h"

namespace Threading
{
namespace
{
// ThreadSanitizer's runtime of this toolchain (gcc 12's libtsan with glibc
// 2.36) now and then miscounts the size of a thread's block of thread-local
// storage in a library loaded with dlopen, as the DTM and control libraries
// are: its hook of __tls_get_addr then asks for hundreds of terabytes of
// shadow memory and the process dies. In that build this variable is reached
// through the static block (8 bytes of the loader's spare room for each such
// library) and never through that hook.
#if defined(__SANITIZE_THREAD__)
#define KR70_THREAD_CONTEXT_TLS_MODEL __attribute__((tls_model("initial-exec")))
#else
#define KR70_THREAD_CONTEXT_TLS_MODEL
#endif

// The shared pointer held by the innermost scope of this thread (a plain
// pointer: a thread-local with a destructor would tie the library to its threads).
KR70_THREAD_CONTEXT_TLS_MODEL thread_local const ThreadContextPtr* t_current = nullptr;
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
