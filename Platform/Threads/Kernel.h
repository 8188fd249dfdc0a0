// Internal state of the threads facility: one lock over every waitable
// object, message queue, window and apartment of the process, one condition
// variable that every blocked thread waits on, and the per-thread records.
//
// Why one lock: wait-all, "objects or a message", a send that must be served
// while its sender waits, and an apartment that closes while calls to it are
// queued are all decided atomically under it. Nothing outside this facility
// is ever called while it is held (window procedures, COM methods and
// releases run after it is dropped).
#pragma once

#include "Platform/Messages.h"
#include "Platform/Threads.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace kr70::threads
{

struct Apartment;
struct MutexObject;

using Lock = std::unique_lock<std::mutex>;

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

// A message sent from another thread, waiting to be served by the owner.
struct SentMessage
{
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
struct ThreadState
{
    DWORD id = 0;
    bool alive = true;
    bool finished = false;

    // Message queue.
    bool hasQueue = false;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> incoming;
    bool quitPending = false;
    int quitCode = 0;
    std::vector<Timer> timers;
    UINT_PTR nextThreadTimerId = 0x7F00;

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
    bool updatePending = false; // part of the window is invalid
    bool erasePending = false;
    RECT invalid{0, 0, 0, 0};
    std::vector<std::pair<std::u16string, HANDLE>> properties; // SetPropW
};

struct Kernel
{
    std::mutex mutex;
    std::condition_variable changed;        // any state change a blocked thread may wait for
    std::condition_variable waitersChanged; // the number of timed waiters changed (test support)
    std::size_t timedWaiters = 0;

    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> handles;
    std::uintptr_t nextHandle = 0x104;

    std::unordered_map<DWORD, std::weak_ptr<ThreadState>> threads;

    std::unordered_map<std::uintptr_t, Window> windows;
    std::uintptr_t nextWindow = 0x10012;
    std::vector<WindowClass> classes;
    ATOM nextAtom = 0xC000;
    std::vector<HWND> topLevel; // top-level windows, z-order, top first
    POINT cursor{0, 0};         // screen position of the mouse
};

// The process-wide kernel; never destroyed (threads may outlive static destruction).
Kernel& TheKernel();

// The calling thread's record, created on first use. Its end (the thread's
// start routine returning, or its thread-local storage going away) finishes it.
ThreadState& CurrentThread();
std::shared_ptr<ThreadState> CurrentThreadShared();
// The numbering of GetCurrentThreadId.
DWORD CurrentThreadId() noexcept;

// Lock held: wakes every blocked thread to re-examine its condition.
void WakeAll(Kernel& k);
// Lock held: blocks once until a wake-up or the deadline on the installed clock.
void BlockOnce(Kernel& k, Lock& lock, const Deadline& deadline);

// Runs the end of a thread: its apartment closes (releasing the references it
// held, when `runUserCode`), its windows and timers go, pending sends to it
// return 0, the mutexes it owns become abandoned. Idempotent.
void FinishThread(ThreadState& thread, bool runUserCode);
// True on the process's initial thread (whose end is the process's end).
bool IsInitialThread() noexcept;

// ---- Queue helpers (lock held) ---------------------------------------------------------------
void EnsureQueue(ThreadState& thread);
// Appends a posted message; false when the queue is full or the thread gone.
bool PostLocked(Kernel& k, ThreadState& target, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// True when the queue holds a message of the kinds in `wakeMask`.
bool HasMessageFor(const ThreadState& thread, DWORD wakeMask);
// The earliest due time of the thread's timers, or never.
Deadline NextTimerDue(const ThreadState& thread);
Window* FindWindowLocked(Kernel& k, HWND hwnd);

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
