#include "Platform/Threads/Kernel.h"

#include "Platform/Windows/WindowSystem.h"

#include "Platform/Clock.h"
#include "Platform/OleAuto.h"

#include <algorithm>
#include <array>
#include <chrono>

#include <sys/syscall.h>
#include <unistd.h>

namespace kr70::threads
{
namespace
{

// Holds the calling thread's record; its destruction (thread-local storage
// going away) finishes a thread that was not started by _beginthreadex.
struct ThreadHolder
{
    std::shared_ptr<ThreadState> state;

    ~ThreadHolder()
    {
        // Taken out first: a destructor that runs on this thread after its
        // storage went away (one of a thread-local made earlier, a static's
        // at the process's end) finds no record and makes a new one, rather
        // than one already freed.
        if (std::shared_ptr<ThreadState> finished = std::move(state))
            FinishThread(*finished, !IsInitialThread());
    }
};

thread_local ThreadHolder t_holder;

} // namespace

Kernel& TheKernel()
{
    static Kernel* kernel = new Kernel();
    return *kernel;
}

DWORD CurrentThreadId() noexcept
{
    return ::GetCurrentThreadId();
}

bool IsInitialThread() noexcept
{
    return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid();
}

std::shared_ptr<ThreadState> CurrentThreadShared()
{
    if (!t_holder.state)
    {
        auto state = std::make_shared<ThreadState>();
        state->id = CurrentThreadId();
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        k.threads[state->id] = state;
        t_holder.state = std::move(state);
    }
    return t_holder.state;
}

ThreadState& CurrentThread()
{
    if (!t_holder.state)
        CurrentThreadShared();
    return *t_holder.state;
}

Deadline Deadline::After(DWORD milliseconds)
{
    if (milliseconds == INFINITE)
        return Never();
    return At(Kr70GetClock().NowMilliseconds() + milliseconds);
}

bool Deadline::Passed() const
{
    return !infinite && Kr70GetClock().NowMilliseconds() >= at;
}

Deadline Deadline::EarlierOf(const Deadline& other) const
{
    if (infinite)
        return other;
    if (other.infinite)
        return *this;
    return at <= other.at ? *this : other;
}

void WaitList::Remove(ThreadState& thread)
{
    const auto found = std::find(threads.begin(), threads.end(), &thread);
    if (found != threads.end())
        threads.erase(found);
}

void WaitList::WakeAll() const
{
    for (ThreadState* thread : threads)
        Wake(*thread);
}

// The caller holds the kernel lock (this function's contract; it takes no
// kernel to name it by).
void Wake(ThreadState& thread) KR70_NO_THREAD_SAFETY_ANALYSIS
{
    thread.blocked.store(false);
    try
    {
        if (std::shared_ptr<ThreadState> held = thread.weak_from_this().lock())
        {
            TheKernel().woken.push_back(std::move(held));
            return;
        }
    }
    catch (...)
    {
        // No room to remember it: told at once.
    }
    thread.wake.notify_one();
}

namespace
{
void TellWoken(std::vector<std::shared_ptr<ThreadState>>& woken) noexcept
{
    for (const std::shared_ptr<ThreadState>& thread : woken)
        thread->wake.notify_one();
}

// How many woken threads leaving the lock tells after it has left it; any
// more (a wake of many threads at once) are told before, under the lock.
constexpr std::size_t kToldAfterLeaving = 8;
} // namespace

// The guard knows whether it holds the kernel lock; the analysis does not.
//
// The woken threads are moved to the stack and the kernel's list is
// cleared, not handed over: the list keeps its room, so a wake costs no
// heap block. Were the list itself taken along, every wake would allocate a
// new one and this thread would free the old one only after telling, when
// the woken thread may already have gone on (and, for instance, measured
// the heap its work left behind).
void Lock::Leave() noexcept KR70_NO_THREAD_SAFETY_ANALYSIS
{
    std::unique_lock<std::mutex>& native = m_lock.Native();
    if (!native.owns_lock())
        return;
    Kernel& k = TheKernel();
    if (m_mutex != &k.mutex || k.woken.empty())
    {
        native.unlock();
        return;
    }
    std::array<std::shared_ptr<ThreadState>, kToldAfterLeaving> told;
    std::size_t count = 0;
    for (std::shared_ptr<ThreadState>& thread : k.woken)
    {
        if (count < told.size())
            told[count++] = std::move(thread);
        else
            thread->wake.notify_one();
    }
    k.woken.clear();
    native.unlock();
    for (std::size_t i = 0; i < count; ++i)
        told[i]->wake.notify_one();
}

void TellWentToRest(Kernel& k)
{
    if (k.wentToRestListeners > 0)
        k.wentToRest.notify_all();
}

void BlockOnce(Kernel& k, Lock& lock, ThreadState& me, const Deadline& deadline) KR70_REQUIRES(k.mutex)
{
    // Those woken under the lock must not wait for this wait to end. (None
    // of them can end before the lock is left: their records are not freed here.)
    TellWoken(k.woken);
    k.woken.clear();
    me.blocked.store(true);
    TellWentToRest(k);
    if (deadline.infinite)
    {
        me.wake.wait(lock.Native());
        me.blocked.store(false);
        return;
    }
    IClock& clock = Kr70GetClock();
    k.timedWaiters.Add(me);
    if (k.waitersChangedListeners > 0)
        k.waitersChanged.notify_all();
    if (clock.AdvancesByItself())
    {
        const ULONGLONG now = clock.NowMilliseconds();
        if (now < deadline.at)
            me.wake.wait_for(lock.Native(), std::chrono::milliseconds(deadline.at - now));
    }
    else
    {
        // A manual clock wakes us through Kr70NotifyClockChanged when it moves.
        me.wake.wait(lock.Native());
    }
    k.timedWaiters.Remove(me);
    me.blocked.store(false);
}

void FinishThread(ThreadState& thread, bool runUserCode)
{
    Kernel& k = TheKernel();
    {
        Lock lock(k.mutex);
        if (thread.finished)
            return;
        thread.finished = true;
    }
    CloseApartment(thread, runUserCode);

    Lock lock(k.mutex);
    thread.alive = false;
    TellWentToRest(k);
    std::vector<HWND> windows;
    windows.reserve(thread.windows.size());
    for (const std::uintptr_t window : thread.windows)
    {
        k.windows.erase(window);
        windows.push_back(reinterpret_cast<HWND>(window));
    }
    thread.windows.clear();
    thread.paintPending.clear();
    thread.timers.clear();
    thread.posted.clear();
    thread.quitPending = false;
    for (auto& sent : thread.incoming)
    {
        sent->result = 0;
        sent->done = true;
        Wake(*sent->sender);
    }
    thread.incoming.clear();
    for (auto& mutex : thread.ownedMutexes)
    {
        if (mutex->owner == &thread)
        {
            mutex->owner = nullptr;
            mutex->recursion = 0;
            mutex->abandoned = true;
            mutex->waiters.WakeAll();
        }
    }
    thread.ownedMutexes.clear();
    const auto found = k.threads.find(thread.id);
    if (found != k.threads.end() && found->second.lock().get() == &thread)
        k.threads.erase(found);
    thread.comCount = 0;
    lock.unlock();
    // The windows went without WM_NCDESTROY: what other facilities keep of them goes too.
    for (HWND window : windows)
        kr70::windows::ForgetWindowRecords(window);
}

} // namespace kr70::threads
