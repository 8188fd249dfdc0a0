// Internal state of the threads facility: one lock over every waitable
// object, message queue, window and apartment of the process, and the
// per-thread records.
//
// Wake-ups are per thread: each thread blocks on its own condition variable,
// and each waitable thing (an event, a mutex, a thread, a thread's message
// queue, a sent message, a call posted to an apartment) knows the threads
// blocked on it and wakes only those when it changes. A process with
// hundreds of idle threads therefore pays nothing for them when one object
// is signalled. Retrieval is per thread too: what a thread's next message
// may be (posted and sent messages, timers, hooks, windows with a pending
// paint) lives in its own record, so a message costs the same whatever
// windows and threads the rest of the process holds.
//
// Why one lock: wait-all, "objects or a message", a send that must be served
// while its sender waits, and an apartment that closes while calls to it are
// queued are all decided atomically under it. Nothing outside this facility
// is ever called while it is held (window procedures, COM methods and
// releases run after it is dropped).
#pragma once

#include "Platform/Messages.h"
#include "Platform/Mutex.h"
#include "Platform/Threads.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kr70::threads
{

struct Apartment;
struct MutexObject;
struct ThreadState;

// The guard of the kernel lock. A thread woken (Wake) while it is held is
// told so when the lock is left (unlock or the end of the guard), not at
// once: told at once, it would wake only to block on the lock that its waker
// still holds, and the waker would have to wake it again when it leaves the
// lock (four futex calls where two do). A wait under the lock tells them
// before it blocks (BlockOnce). The woken threads are kept in the kernel
// (Kernel::woken, under the lock), so whoever leaves the lock next tells
// them, whatever thread woke them. Telling them costs no heap block (the
// kernel's list keeps its room; more than a few woken at once are told
// before the lock is left): nothing of the waker's is freed after a woken
// thread may have gone on.
class KR70_SCOPED_CAPABILITY Lock
{
public:
    explicit Lock(Threading::CMutex& mutex) KR70_ACQUIRE(mutex) KR70_NO_THREAD_SAFETY_ANALYSIS
        : m_mutex(&mutex), m_lock(mutex)
    {
    }
    ~Lock() KR70_RELEASE() KR70_NO_THREAD_SAFETY_ANALYSIS { Leave(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void unlock() KR70_RELEASE() KR70_NO_THREAD_SAFETY_ANALYSIS { Leave(); }
    void lock() KR70_ACQUIRE() KR70_NO_THREAD_SAFETY_ANALYSIS { m_lock.lock(); }
    // Only for a condition variable's wait, which leaves and retakes it.
    std::unique_lock<std::mutex>& Native() { return m_lock.Native(); }

private:
    // Leaves the lock when held and tells the threads woken under it.
    void Leave() noexcept;

    Threading::CMutex* m_mutex;
    Threading::CWaitableMutexLock m_lock;
};

// A point on the installed clock, or never.
struct Deadline
{
    bool infinite = true;
    ULONGLONG at = 0;

    static Deadline Never() { return {}; }
    static Deadline At(ULONGLONG at) { return {false, at}; }
    static Deadline After(DWORD milliseconds); // INFINITE: never
    bool Passed() const;
    Deadline EarlierOf(const Deadline& other) const;
};

// The threads blocked on one waitable object. Guarded by the kernel lock; a
// thread is on the list only while it is inside a wait (its record is alive).
struct WaitList
{
    std::vector<ThreadState*> threads;

    void Add(ThreadState& thread) { threads.push_back(&thread); }
    void Remove(ThreadState& thread);
    // Lock held: wakes every thread on the list to re-examine its condition.
    void WakeAll() const;
};

// A message sent from another thread, waiting to be served by the owner.
// The sender blocks until `done`; whoever sets `done` wakes the sender in the
// same locked section (the sender's record is valid until then).
struct SentMessage
{
    ThreadState* sender = nullptr;
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool done = false;
};

struct Timer
{
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
    ULONGLONG due = 0;
};

// Everything the facility knows about one thread. Guarded by the kernel lock.
// Lives on: its thread; other threads reach it through the kernel tables.
struct ThreadState : std::enable_shared_from_this<ThreadState>
{
    DWORD id = 0;
    bool alive = true;
    bool finished = false;
    // Inside BlockOnce and not woken since (Kr70ThreadsAtWork). Set and
    // cleared under the kernel lock; atomic for a reader without it.
    std::atomic<bool> blocked{false};

    // The thread blocks on this (kernel lock) and nothing else; everything it
    // may wait for wakes it here. Its queue wakes it whenever a message, a
    // sent message or a quit arrives.
    std::condition_variable wake;

    // Message queue.
    bool hasQueue = false;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> incoming;
    bool quitPending = false;
    int quitCode = 0;
    std::vector<Timer> timers;
    UINT_PTR nextThreadTimerId = 0x7F00;

    // The thread's windows, and those of them with an invalid part (a
    // WM_PAINT may be due) in creation order: handle values grow with
    // creation. A retrieval and the thread's end look at these only, never
    // at the process's whole window table. Kept by AddWindowLocked,
    // EraseWindowLocked and SetUpdatePendingLocked.
    std::unordered_set<std::uintptr_t> windows;
    std::vector<HWND> paintPending;

    // COM.
    int comCount = 0;
    bool comMultithreaded = false;
    std::shared_ptr<Apartment> apartment;

    std::vector<std::shared_ptr<MutexObject>> ownedMutexes;

    // Window system state of the thread (focus, capture, keys, hooks), made
    // by the windows facility on first use.
    std::shared_ptr<struct UiThreadState> ui;
};

// ---- Kernel objects --------------------------------------------------------------------------
struct KernelObject
{
    virtual ~KernelObject() = default;
    WaitList waiters; // threads blocked until this object may let them through
};

struct EventObject final : KernelObject
{
    bool manualReset = false;
    bool signalled = false;
};

struct MutexObject final : KernelObject
{
    ThreadState* owner = nullptr;
    unsigned recursion = 0;
    bool abandoned = false; // the last owner ended without releasing it
};

struct ThreadObject final : KernelObject
{
    bool started = false;
    bool ended = false;
    DWORD id = 0;
    DWORD exitCode = STILL_ACTIVE;
};

// ---- Windows ---------------------------------------------------------------------------------
struct WindowClass
{
    std::u16string name;
    ATOM atom = 0;
    WNDPROC proc = nullptr;
    int wndExtra = 0;
    HINSTANCE instance = nullptr;
    UINT style = 0;
    HBRUSH background = nullptr;
    HCURSOR cursor = nullptr;
    bool system = false; // registered by the platform; survives UnregisterClassW
};

// A window's own scroll bar (the windows facility, Platform/Windows/Window/Scroll.cpp).
struct ScrollBarState
{
    int min = 0;
    int max = 0;
    unsigned page = 0;
    int pos = 0;
    int trackPos = 0;
    bool shown = false; // takes its width from the client area
};

struct Window
{
    HWND hwnd = nullptr;
    std::shared_ptr<ThreadState> owner;
    WNDPROC proc = nullptr;
    HWND parent = nullptr; // null for top-level and message-only windows
    LONG_PTR instance = 0;
    LONG_PTR id = 0;
    LONG_PTR style = 0;
    LONG_PTR exStyle = 0;
    LONG_PTR userData = 0;
    std::vector<unsigned char> extra;
    bool destroying = false;

    // Window tree and appearance (the windows facility).
    ATOM classAtom = 0;
    bool messageOnly = false;
    std::vector<HWND> children; // z-order, top first
    std::u16string text;
    RECT rect{0, 0, 0, 0}; // in the parent's client coordinates (screen for top-level windows)
    DWORD helpId = 0;
    bool updatePending = false; // part of the window is invalid; changed through SetUpdatePendingLocked only
    bool erasePending = false;
    RECT invalid{0, 0, 0, 0};
    std::vector<std::pair<std::u16string, HANDLE>> properties; // SetPropW
    ScrollBarState hScroll;
    ScrollBarState vScroll;
};

struct Kernel
{
    Threading::CMutex mutex;
    WaitList timedWaiters KR70_GUARDED_BY(mutex);                  // threads in a timed wait: woken when the clock changes
    std::condition_variable waitersChanged; // a thread entered a timed wait (test support)
    std::size_t waitersChangedListeners KR70_GUARDED_BY(mutex) = 0;
    // A thread went to rest: it blocked in a wait, or ended (test support:
    // Kr70AwaitThreadsAtRest). Told only while someone listens.
    std::condition_variable wentToRest;
    std::size_t wentToRestListeners KR70_GUARDED_BY(mutex) = 0;

    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> handles KR70_GUARDED_BY(mutex);
    std::uintptr_t nextHandle KR70_GUARDED_BY(mutex) = 0x104;

    std::unordered_map<DWORD, std::weak_ptr<ThreadState>> threads KR70_GUARDED_BY(mutex);
    // Woken under the lock and not told yet (see Lock); held alive until told.
    // Cleared, never handed over: it keeps its room from wake to wake.
    std::vector<std::shared_ptr<ThreadState>> woken KR70_GUARDED_BY(mutex);
    // Threads of StartThread not in `threads` and at work all the same: created
    // and not yet registered (their creator waits for that), or finished and
    // not yet told ended (their joiners wait for that). Kr70ThreadsAtWork counts them.
    std::size_t threadsInPassage KR70_GUARDED_BY(mutex) = 0;

    std::unordered_map<std::uintptr_t, Window> windows KR70_GUARDED_BY(mutex);
    std::uintptr_t nextWindow KR70_GUARDED_BY(mutex) = 0x10012;
    std::vector<WindowClass> classes KR70_GUARDED_BY(mutex);
    ATOM nextAtom KR70_GUARDED_BY(mutex) = 0xC000;
    std::vector<HWND> topLevel KR70_GUARDED_BY(mutex); // top-level windows, z-order, top first
    POINT cursor KR70_GUARDED_BY(mutex){0, 0}; // screen position of the mouse
};

// The process-wide kernel; never destroyed (threads may outlive static destruction).
Kernel& TheKernel();

// The calling thread's record, created on first use. Its end (the thread's
// start routine returning, or its thread-local storage going away) finishes it.
ThreadState& CurrentThread();
std::shared_ptr<ThreadState> CurrentThreadShared();
// The numbering of GetCurrentThreadId.
DWORD CurrentThreadId() noexcept;

// Lock held: wakes `thread` if it is blocked, to re-examine its condition
// (it is told when the lock is left; see Lock).
void Wake(ThreadState& thread);
// Lock held: blocks the calling thread (`me`) once, until something it waits
// for wakes it or the deadline on the installed clock passes. The caller has
// put `me` on the wait lists of what it waits for beforehand (its own queue
// wakes it by itself).
void BlockOnce(Kernel& k, Lock& lock, ThreadState& me, const Deadline& deadline) KR70_REQUIRES(k.mutex);
// Lock held: a thread went to rest (blocked, or ended); tells those that
// wait for every thread to rest (Kr70AwaitThreadsAtRest).
void TellWentToRest(Kernel& k) KR70_REQUIRES(k.mutex);

// Runs the end of a thread: its apartment closes (releasing the references it
// held, when `runUserCode`), its windows and timers go, pending sends to it
// return 0, the mutexes it owns become abandoned. Idempotent.
void FinishThread(ThreadState& thread, bool runUserCode);
// True on the process's initial thread (whose end is the process's end).
bool IsInitialThread() noexcept;

// ---- Queue helpers (lock held) ---------------------------------------------------------------
void EnsureQueue(ThreadState& thread);
// Appends a posted message; false when the queue is full or the thread gone.
bool PostLocked(Kernel& k, ThreadState& target, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) KR70_REQUIRES(k.mutex);
// True when the queue holds a message of the kinds in `wakeMask`.
bool HasMessageFor(Kernel& k, const ThreadState& thread, DWORD wakeMask) KR70_REQUIRES(k.mutex);
// The earliest due time of the thread's timers, or never.
Deadline NextTimerDue(const ThreadState& thread);
Window* FindWindowLocked(Kernel& k, HWND hwnd) KR70_REQUIRES(k.mutex);
// Stores a new window in the table and in its owner's list; returns the stored record.
Window& AddWindowLocked(Kernel& k, Window window) KR70_REQUIRES(k.mutex);
// Removes a window from the table and from its owner's lists (nothing when it is gone).
void EraseWindowLocked(Kernel& k, HWND hwnd) KR70_REQUIRES(k.mutex);
// Marks the window's invalid part pending or not, in its owner's paint list too.
// May throw std::bad_alloc (then nothing changed).
void SetUpdatePendingLocked(Window& window, bool pending);

// Serves one message sent from another thread (lock not held).
void ServeSent(const std::shared_ptr<SentMessage>& sent);

// The wait behind WaitForSingleObject, WaitForMultipleObjects and (with
// `withMessages`) MsgWaitForMultipleObjects.
DWORD WaitForObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, bool withMessages,
                     DWORD wakeMask) noexcept;

// ---- Apartment hooks (Apartment.cpp) ---------------------------------------------------------
// Closes the thread's apartment (the last CoUninitialize or the thread's end).
void CloseApartment(ThreadState& thread, bool runUserCode);

} // namespace kr70::threads
