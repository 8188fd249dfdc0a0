// Events, mutexes, handles and the waits on them.
#include "Platform/Threads.h"

#include "Platform/Threads/Kernel.h"

#include <algorithm>
#include <thread>

namespace kr70::threads
{
namespace
{

// Handles are plain numbers in steps of 4, cast to a pointer type and not to be dereferenced. The
// table keeps one shared reference to the object until CloseHandle removes the entry.
HANDLE AddHandleLocked(Kernel& k, std::shared_ptr<KernelObject> object) KR70_REQUIRES(k.mutex)
{
    const std::uintptr_t value = k.nextHandle;
    k.nextHandle += 4;
    k.handles.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

// Null for a number that isn't in the table. The returned reference keeps the object alive even if
// its handle is closed once the lock is let go.
std::shared_ptr<KernelObject> FindHandleLocked(Kernel& k, HANDLE handle) KR70_REQUIRES(k.mutex)
{
    const auto found = k.handles.find(reinterpret_cast<std::uintptr_t>(handle));
    return found == k.handles.end() ? nullptr : found->second;
}

// Whether `object` would let `me` through now.
bool IsSignalledFor(const KernelObject& object, const ThreadState& me)
{
    if (auto* event = dynamic_cast<const EventObject*>(&object))
        return event->signalled;
    // A mutex its holder already owns counts as signalled, so a nested wait by the same thread
    // passes instead of blocking on itself.
    if (auto* mutex = dynamic_cast<const MutexObject*>(&object))
        return mutex->owner == nullptr || mutex->owner == &me;
    if (auto* thread = dynamic_cast<const ThreadObject*>(&object))
        return thread->ended;
    return false;
}

// Takes a signalled object for `me`; true when it was an abandoned mutex.
bool Acquire(const std::shared_ptr<KernelObject>& object, ThreadState& me)
{
    // Expects that IsSignalledFor was true under the same hold of the lock; nothing is checked
    // again here.
    if (auto* event = dynamic_cast<EventObject*>(object.get()))
    {
        // An auto-reset event lets one wait through and is spent by it; a manual-reset event stays
        // set until ResetEvent.
        if (!event->manualReset)
            event->signalled = false;
        return false;
    }
    // A shared pointer is needed here, since the owner's list keeps the mutex alive while it is
    // held, even after its last handle is closed.
    if (auto mutex = std::dynamic_pointer_cast<MutexObject>(object))
    {
        if (mutex->owner == nullptr)
        {
            mutex->owner = &me;
            me.ownedMutexes.push_back(mutex);
        }
        // Counts nested waits too: the first takes it from 0 to 1, a second to 2, and then two
        // ReleaseMutex calls are needed to free it.
        ++mutex->recursion;
        const bool abandoned = mutex->abandoned;
        // Cleared on reading, so that only the first wait to get the mutex is told of the
        // abandonment.
        mutex->abandoned = false;
        return abandoned;
    }
    return false;
}

// Puts a waiting thread on the wait lists of the objects it waits for (once,
// on its first block) and takes it off again when the wait ends.
class Registration
{
public:
    Registration(const std::vector<std::shared_ptr<KernelObject>>& objects, ThreadState& me)
        : m_objects(objects), m_me(me)
    {
    }
    ~Registration()
    {
        if (!m_enlisted)
            return;
        for (const auto& object : m_objects)
            object->waiters.Remove(m_me);
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    void Enlist()
    {
        if (m_enlisted)
            return;
        for (const auto& object : m_objects)
            object->waiters.Add(m_me);
        m_enlisted = true;
    }

private:
    // Held by reference, so the vector and the thread state must outlive the registration.
    const std::vector<std::shared_ptr<KernelObject>>& m_objects;
    ThreadState& m_me;
    bool m_enlisted = false;
};

} // namespace

// Checks the objects, takes what it can, else blocks and checks again, until it succeeds or the
// deadline passes. With `withMessages`, a message matching `wakeMask` takes part in the wait as
// well.
DWORD WaitForObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, bool withMessages,
                     DWORD wakeMask) noexcept
{
    if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && handles == nullptr) || (count == 0 && !withMessages))
        return WAIT_FAILED;
    const std::shared_ptr<ThreadState> me = CurrentThreadShared();
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    if (withMessages)
        EnsureQueue(*me);

    std::vector<std::shared_ptr<KernelObject>> objects;
    objects.reserve(count);
    for (DWORD i = 0; i < count; ++i)
    {
        // The references in `objects` keep each object valid if another thread closes its handle
        // during the wait.
        auto object = FindHandleLocked(k, handles[i]);
        if (!object)
            return WAIT_FAILED;
        // Taking all needs distinct objects: an auto-reset event listed twice would look signalled
        // in both places but could be taken only once.
        if (waitAll && std::find(objects.begin(), objects.end(), object) != objects.end())
            return WAIT_FAILED;
        objects.push_back(std::move(object));
    }

    // Fixed once before the loop, so that wake-ups which bring nothing don't lengthen the wait.
    const Deadline deadline = Deadline::After(milliseconds);
    // Without handles there is nothing to take together, so a message wait with count 0 goes
    // through the first branch.
    const bool all = waitAll && count > 0;
    // On the objects' wait lists from the first block to the return (lock held
    // throughout but inside BlockOnce). Declared after the lock: leaves first.
    Registration registration{objects, *me};
    for (;;)
    {
        if (!all)
        {
            // The lowest signalled index wins and only that object is taken. Index 2 gives
            // WAIT_OBJECT_0 + 2, or WAIT_ABANDONED_0 + 2 for an abandoned mutex.
            for (DWORD i = 0; i < count; ++i)
            {
                if (IsSignalledFor(*objects[i], *me))
                {
                    const bool abandoned = Acquire(objects[i], *me);
                    return (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
                }
            }
            if (withMessages && HasMessageFor(k, *me, wakeMask))
                return WAIT_OBJECT_0 + count;
        }
        else if (std::all_of(objects.begin(), objects.end(), [&](const auto& o) { return IsSignalledFor(*o, *me); }) &&
                 (!withMessages || HasMessageFor(k, *me, wakeMask)))
        {
            // Nothing is taken until all objects are ready, and the lock is held across the test
            // and the taking, so the thread never keeps part of the set while it waits.
            DWORD result = WAIT_OBJECT_0;
            for (DWORD i = 0; i < count; ++i)
            {
                // Acquire must stand first in the condition: after an abandoned mutex the later
                // objects still have to be taken, though the result keeps the first abandoned
                // index.
                if (Acquire(objects[i], *me) && result == WAIT_OBJECT_0)
                    result = WAIT_ABANDONED_0 + i;
            }
            return result;
        }
        // Tested after the objects, so a timeout of 0 still gets one try.
        if (deadline.Passed())
            return WAIT_TIMEOUT;
        Deadline until = deadline;
        // A timer falling due ends the block early, for another look at the messages; only
        // `deadline` decides the timeout.
        if (withMessages && (wakeMask & QS_TIMER) != 0)
            until = until.EarlierOf(NextTimerDue(*me));
        registration.Enlist();
        BlockOnce(k, lock, *me, until);
    }
}

} // namespace kr70::threads

using namespace kr70::threads;

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) noexcept
{
    if (name != nullptr)
        return nullptr;
    try
    {
        auto event = std::make_shared<EventObject>();
        event->manualReset = manualReset != FALSE;
        event->signalled = initialState != FALSE;
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        return AddHandleLocked(k, std::move(event));
    }
    catch (...)
    {
        return nullptr;
    }
}

namespace
{

template <class Change>
BOOL ChangeEvent(HANDLE handle, Change change)
{
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    // The raw pointer outlives the temporary reference because the table still holds the object
    // and the lock keeps the entry there.
    auto* event = dynamic_cast<EventObject*>(FindHandleLocked(k, handle).get());
    if (event == nullptr)
        return FALSE;
    change(*event);
    return TRUE;
}

} // namespace

BOOL SetEvent(HANDLE event) noexcept
{
    return ChangeEvent(event, [](EventObject& e) {
        e.signalled = true;
        // Wakes every waiter even for an auto-reset event: the first to get the lock takes it, and
        // the others find it unset and block again.
        e.waiters.WakeAll();
    });
}

BOOL ResetEvent(HANDLE event) noexcept
{
    return ChangeEvent(event, [](EventObject& e) { e.signalled = false; });
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) noexcept
{
    if (name != nullptr)
        return nullptr;
    try
    {
        auto mutex = std::make_shared<MutexObject>();
        ThreadState& me = CurrentThread();
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        if (initialOwner)
        {
            // The same state a first Acquire leaves behind, so one ReleaseMutex frees it.
            mutex->owner = &me;
            mutex->recursion = 1;
            me.ownedMutexes.push_back(mutex);
        }
        return AddHandleLocked(k, std::move(mutex));
    }
    catch (...)
    {
        return nullptr;
    }
}

BOOL ReleaseMutex(HANDLE handle) noexcept
{
    ThreadState& me = CurrentThread();
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    auto mutex = std::dynamic_pointer_cast<MutexObject>(FindHandleLocked(k, handle));
    if (!mutex || mutex->owner != &me)
        return FALSE;
    // Inner releases only count down; the mutex is freed and its waiters woken when the outermost
    // wait is released.
    if (--mutex->recursion == 0)
    {
        mutex->owner = nullptr;
        std::erase(me.ownedMutexes, mutex);
        mutex->waiters.WakeAll();
    }
    return TRUE;
}

// Drops only the table's reference: a thread that is waiting on the object, or owns it as a mutex,
// keeps it alive.
BOOL CloseHandle(HANDLE handle) noexcept
{
    Kernel& k = TheKernel();
    std::shared_ptr<KernelObject> object; // released after the lock
    Lock lock(k.mutex);
    const auto found = k.handles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == k.handles.end())
        return FALSE;
    object = std::move(found->second);
    k.handles.erase(found);
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) noexcept
{
    return WaitForObjects(1, &handle, FALSE, milliseconds, false, 0);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) noexcept
{
    return WaitForObjects(count, handles, waitAll, milliseconds, false, 0);
}

void Sleep(DWORD milliseconds) noexcept
{
    if (milliseconds == 0)
    {
        std::this_thread::yield();
        return;
    }
    ThreadState& me = CurrentThread();
    Kernel& k = TheKernel();
    const Deadline deadline = Deadline::After(milliseconds);
    Lock lock(k.mutex);
    // A block can end before the time is up, so the rest is slept in further rounds.
    while (!deadline.Passed())
        BlockOnce(k, lock, me, deadline);
}
