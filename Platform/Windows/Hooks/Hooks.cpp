// WH_GETMESSAGE hooks of a thread: a chain, newest first, run whenever the
// thread takes a message from its queue.
#include "Platform/Windows/WindowSystem.h"

#include <algorithm>
#include <atomic>

namespace
{

using namespace kr70::windows;

// Source of hook handles, in steps of 4: 0x7000, then 0x7004. Removing a hook does not give its
// handle back, so a stale one does not match a newer hook.
std::atomic<std::uintptr_t> g_nextHook{0x7000};

// The hook that comes after `hook` in the calling thread's chain (older), or null.
HOOKPROC NextProc(HHOOK hook, HHOOK* nextHandle)
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    const auto& chain = UiLocked(CurrentThread()).getMessageHooks;
    const auto at = std::find_if(chain.begin(), chain.end(), [&](const HookEntry& e) { return e.handle == hook; });
    // New hooks are appended, so the next older one sits just before. The oldest hook and an
    // unknown handle have no successor.
    if (at == chain.end() || at == chain.begin())
        return nullptr;
    *nextHandle = (at - 1)->handle;
    return (at - 1)->proc;
}

LRESULT CallHook(HOOKPROC proc, int code, WPARAM wParam, LPARAM lParam)
{
    try
    {
        return proc(code, wParam, lParam);
    }
    catch (...)
    {
        Kr70WindowLog("an exception left a message hook");
        return 0;
    }
}

} // namespace

namespace kr70::windows
{

// Calls the newest hook only; older ones run when it passes the message on with CallNextHookEx.
void RunGetMessageHooks(MSG* msg, bool removed)
{
    HOOKPROC newest = nullptr;
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        ThreadState& me = CurrentThread();
        if (!me.ui || me.ui->getMessageHooks.empty())
            return;
        // Only the procedure is copied under the lock. It runs after release, so it may install or
        // remove hooks itself.
        newest = me.ui->getMessageHooks.back().proc;
    }
    CallHook(newest, HC_ACTION, removed ? PM_REMOVE : PM_NOREMOVE, reinterpret_cast<LPARAM>(msg));
}

} // namespace kr70::windows

HHOOK SetWindowsHookExW(int kind, HOOKPROC proc, HINSTANCE, DWORD threadId)
{
    // Only message hooks on the calling thread are supported; a thread id of 0 also means that
    // thread.
    if (kind != WH_GETMESSAGE || proc == nullptr)
        return nullptr;
    try
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        ThreadState& me = CurrentThread();
        if (threadId != 0 && threadId != me.id)
            return nullptr;
        HHOOK handle = reinterpret_cast<HHOOK>(g_nextHook.fetch_add(4));
        UiLocked(me).getMessageHooks.push_back(HookEntry{handle, proc});
        return handle;
    }
    catch (...)
    {
        return nullptr;
    }
}

BOOL UnhookWindowsHookEx(HHOOK hook) noexcept
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    // Searches the calling thread's own chain, so a hook must be removed on the thread that set
    // it.
    auto& chain = UiLocked(CurrentThread()).getMessageHooks;
    const auto removed = std::erase_if(chain, [&](const HookEntry& e) { return e.handle == hook; });
    return removed > 0 ? TRUE : FALSE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam)
{
    HHOOK next = nullptr;
    HOOKPROC proc = NextProc(hook, &next);
    // The end of the chain answers 0.
    return proc != nullptr ? CallHook(proc, code, wParam, lParam) : 0;
}
