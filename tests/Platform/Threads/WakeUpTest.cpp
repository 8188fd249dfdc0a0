// Blocked threads wake for what they wait on and for nothing else: a process
// with many idle threads (one set per DTM object) must not pay for them each
// time another thread signals an event, releases a mutex or posts a message.
#include "Platform/Clock.h"
#include "Platform/Messages.h"
#include "Platform/OleAuto.h"
#include "Platform/Threads.h"

#include "ThreadTestSupport.h"

#include <atomic>
#include <cstddef>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KR70_TEST_ALLOCATION_HOOKS 1
// Its header does not come with every compiler.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace
{

using threads_test::ApartmentThread;

// How often the kernel thread `tid` of this process has blocked so far.
long VoluntarySwitches(pid_t tid)
{
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(status, line))
    {
        const std::string key = "voluntary_ctxt_switches:";
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    }
    return -1;
}

LRESULT CALLBACK AnswerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP + 7)
        return static_cast<LRESULT>(wParam + 1);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND CreateAnswerWindow()
{
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &AnswerProc;
        wc.lpszClassName = u"WakeUpTestAnswer";
        return RegisterClassExW(&wc);
    }();
    return CreateWindowExW(0, MAKEINTATOM(atom), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

// One blocked thread of the test: what it waits on, and what wakes it.
struct Waiter
{
    HANDLE a = nullptr; // objects of the wait (events, a mutex, a thread)
    HANDLE b = nullptr;
    HWND window = nullptr;     // created on the waiter's thread
    DWORD threadId = 0;        // the waiter's platform thread id
    pid_t tid = 0;             // its kernel thread id
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> result{0xFFFF};
    std::thread thread;

    ~Waiter() { CloseHandle(ready); }
};

struct WaitCase
{
    const char* name;
    std::function<void(Waiter&)> setUp;   // on the test thread
    std::function<void(Waiter&)> prepare; // on the waiter's thread before it blocks
    std::function<DWORD(Waiter&)> wait;   // on the waiter's thread
    std::function<void(Waiter&)> wake;    // on the test thread
    DWORD expected;
};

HANDLE ManualEvent()
{
    return CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

DWORD __stdcall WaitOnParameter(void* event)
{
    WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
    return 3;
}

std::vector<WaitCase> AllKindsOfWait()
{
    const auto noPrepare = [](Waiter&) {};
    return {
        {"event", [](Waiter& w) { w.a = CreateEventW(nullptr, FALSE, FALSE, nullptr); }, noPrepare,
         [](Waiter& w) { return WaitForSingleObject(w.a, INFINITE); }, [](Waiter& w) { SetEvent(w.a); },
         WAIT_OBJECT_0},
        {"any of two events",
         [](Waiter& w) {
             w.a = ManualEvent();
             w.b = ManualEvent();
         },
         noPrepare,
         [](Waiter& w) {
             const HANDLE both[] = {w.a, w.b};
             return WaitForMultipleObjects(2, both, FALSE, INFINITE);
         },
         [](Waiter& w) { SetEvent(w.b); }, WAIT_OBJECT_0 + 1},
        {"all of two events",
         [](Waiter& w) {
             w.a = ManualEvent();
             w.b = ManualEvent();
         },
         noPrepare,
         [](Waiter& w) {
             const HANDLE both[] = {w.a, w.b};
             return WaitForMultipleObjects(2, both, TRUE, INFINITE);
         },
         [](Waiter& w) {
             SetEvent(w.a);
             SetEvent(w.b);
         },
         WAIT_OBJECT_0},
        {"mutex owned by the test thread", [](Waiter& w) { w.a = CreateMutexW(nullptr, TRUE, nullptr); },
         noPrepare, [](Waiter& w) { return WaitForSingleObject(w.a, INFINITE); },
         [](Waiter& w) { ReleaseMutex(w.a); }, WAIT_OBJECT_0},
        {"end of a thread", [](Waiter& w) { w.b = ManualEvent(); },
         [](Waiter& w) { w.a = CreateThread(nullptr, 0, &WaitOnParameter, w.b, 0, nullptr); },
         [](Waiter& w) { return WaitForSingleObject(w.a, INFINITE); }, [](Waiter& w) { SetEvent(w.b); },
         WAIT_OBJECT_0},
        {"long timed wait on the system clock", [](Waiter& w) { w.a = ManualEvent(); }, noPrepare,
         [](Waiter& w) { return WaitForSingleObject(w.a, 3600u * 1000u); }, [](Waiter& w) { SetEvent(w.a); },
         WAIT_OBJECT_0},
        {"event or a posted message", [](Waiter& w) { w.a = ManualEvent(); },
         [](Waiter&) {
             MSG msg{};
             PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // the queue exists
         },
         [](Waiter& w) { return MsgWaitForMultipleObjects(1, &w.a, FALSE, INFINITE, QS_ALLINPUT); },
         [](Waiter& w) { PostThreadMessageW(w.threadId, WM_APP + 3, 0, 0); }, WAIT_OBJECT_0 + 1},
        {"a sent message", [](Waiter&) {}, [](Waiter& w) { w.window = CreateAnswerWindow(); },
         [](Waiter&) {
             const DWORD result = MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_SENDMESSAGE);
             MSG msg{};
             PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // serves the send
             return result;
         },
         [](Waiter& w) { EXPECT_EQ(SendMessageW(w.window, WM_APP + 7, 41, 0), 42); }, WAIT_OBJECT_0},
        {"GetMessage of a message loop", [](Waiter&) {},
         [](Waiter&) {
             MSG msg{};
             PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
         },
         [](Waiter&) {
             MSG msg{};
             return static_cast<DWORD>(GetMessageW(&msg, nullptr, 0, 0) > 0 ? msg.message : 0);
         },
         [](Waiter& w) { PostThreadMessageW(w.threadId, WM_APP + 9, 0, 0); }, WM_APP + 9},
    };
}

// Signals, releases, posts and sends among threads other than the waiters:
// each step wakes a thread that waits for it.
void BusyTraffic(int rounds)
{
    HANDLE ping = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE pong = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    std::thread partner([&] {
        for (int i = 0; i < rounds; ++i)
        {
            WaitForSingleObject(ping, INFINITE);
            WaitForSingleObject(mutex, INFINITE);
            ReleaseMutex(mutex);
            SetEvent(pong);
        }
    });
    ApartmentThread loop;
    HWND window = nullptr;
    loop.Run([&] { window = CreateAnswerWindow(); });
    for (int i = 0; i < rounds; ++i)
    {
        SetEvent(ping);
        WaitForSingleObject(mutex, INFINITE);
        ReleaseMutex(mutex);
        WaitForSingleObject(pong, INFINITE);
        if (i % 4 == 0)
        {
            loop.Run([] {});
            EXPECT_EQ(SendMessageW(window, WM_APP + 7, static_cast<WPARAM>(i), 0), i + 1);
        }
    }
    partner.join();
    loop.Run([&] { DestroyWindow(window); });
    loop.Stop();
    CloseHandle(ping);
    CloseHandle(pong);
    CloseHandle(mutex);
}

TEST(WakeUpTest, IdleWaitersSleepThroughOtherThreadsTrafficAndWakeForTheirOwnObject)
{
    const std::vector<WaitCase> cases = AllKindsOfWait();
    std::vector<std::unique_ptr<Waiter>> waiters;
    for (const WaitCase& c : cases)
    {
        auto waiter = std::make_unique<Waiter>();
        Waiter& w = *waiter;
        c.setUp(w);
        w.thread = std::thread([&w, &c] {
            w.tid = static_cast<pid_t>(::syscall(SYS_gettid));
            w.threadId = GetCurrentThreadId();
            c.prepare(w);
            SetEvent(w.ready);
            w.result = c.wait(w);
            if (w.window != nullptr)
                DestroyWindow(w.window);
        });
        ASSERT_EQ(WaitForSingleObject(w.ready, INFINITE), WAIT_OBJECT_0);
        waiters.push_back(std::move(waiter));
    }

    std::vector<long> before;
    for (const auto& w : waiters)
        before.push_back(VoluntarySwitches(w->tid));
    constexpr int kRounds = 400;
    BusyTraffic(kRounds);
    for (std::size_t i = 0; i < waiters.size(); ++i)
    {
        // A waiter may block once or twice more after saying it is ready (its
        // wait itself, the kernel lock); woken by the traffic, it would block
        // again after every round.
        SCOPED_TRACE(cases[i].name);
        ASSERT_GE(before[i], 0);
        EXPECT_LE(VoluntarySwitches(waiters[i]->tid) - before[i], 3);
    }

    for (std::size_t i = 0; i < waiters.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        Waiter& w = *waiters[i];
        cases[i].wake(w);
        w.thread.join();
        EXPECT_EQ(w.result.load(), cases[i].expected);
        for (HANDLE h : {w.a, w.b})
        {
            if (h != nullptr)
                CloseHandle(h);
        }
    }
}

// Heap blocks the calling thread allocates while counting (the sanitizer's
// allocation hooks, installed once for the process).
#ifdef KR70_TEST_ALLOCATION_HOOKS
thread_local bool t_counting = false;
thread_local std::size_t t_allocations = 0;

void CountAllocation(const volatile void*, std::size_t)
{
    if (t_counting)
        ++t_allocations;
}

void IgnoreFree(const volatile void*) {}

std::size_t AllocationsOf(const std::function<void()>& work)
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&CountAllocation, &IgnoreFree) != 0;
    EXPECT_TRUE(installed);
    t_allocations = 0;
    t_counting = true;
    work();
    t_counting = false;
    return t_allocations;
}
#endif

// A wake for which one thread's signal, release or post hands another the
// way on.
struct HandOver
{
    const char* name;
    std::function<void(Waiter&)> setUp;                     // on the test thread
    std::function<DWORD(Waiter&)> wait;                     // on the waiter's thread, round after round
    std::function<void(Waiter&)> wake;                      // on the test thread, counted
    std::function<void(Waiter&)> afterRound = [](Waiter&) {}; // on the test thread, once the waiter answered
};

// Waking a thread that is blocked in its wait costs its waker no heap block.
// A waker that allocated for the wake would free it only after telling the
// woken thread, which may by then have gone on and measured the heap: a
// fuzzer then counts the waker's block against the woken thread's work (and
// scans the heap for a leak after every input of the fake frame's thread).
TEST(WakeUpTest, WakingABlockedThreadCostsTheWakerNoHeapBlock)
{
#ifndef KR70_TEST_ALLOCATION_HOOKS
    GTEST_SKIP() << "counts allocations through the sanitizer's hooks";
#else
    const std::vector<HandOver> cases = {
        {"event", [](Waiter& w) { w.a = CreateEventW(nullptr, FALSE, FALSE, nullptr); },
         [](Waiter& w) { return WaitForSingleObject(w.a, INFINITE); }, [](Waiter& w) { SetEvent(w.a); }},
        {"all of two events",
         [](Waiter& w) {
             w.a = CreateEventW(nullptr, FALSE, FALSE, nullptr);
             w.b = CreateEventW(nullptr, FALSE, FALSE, nullptr);
         },
         [](Waiter& w) {
             const HANDLE both[] = {w.a, w.b};
             return WaitForMultipleObjects(2, both, TRUE, INFINITE);
         },
         [](Waiter& w) {
             SetEvent(w.a);
             SetEvent(w.b);
         }},
        {"mutex owned by the test thread", [](Waiter& w) { w.a = CreateMutexW(nullptr, TRUE, nullptr); },
         [](Waiter& w) {
             const DWORD result = WaitForSingleObject(w.a, INFINITE);
             ReleaseMutex(w.a);
             return result;
         },
         [](Waiter& w) { ReleaseMutex(w.a); },
         [](Waiter& w) { ASSERT_EQ(WaitForSingleObject(w.a, INFINITE), WAIT_OBJECT_0); }},
    };
    constexpr int kRounds = 6;
    constexpr DWORD kBound = 30000; // real time; a blocked waiter rests at once
    for (const HandOver& c : cases)
    {
        SCOPED_TRACE(c.name);
        Waiter w;
        c.setUp(w);
        HANDLE answered = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        HANDLE next = CreateEventW(nullptr, FALSE, FALSE, nullptr); // the test thread is ready for a round
        w.thread = std::thread([&w, &c, answered, next] {
            for (int round = 0; round < kRounds; ++round)
            {
                w.result = c.wait(w);
                SetEvent(answered);
                WaitForSingleObject(next, INFINITE);
            }
        });
        std::vector<std::size_t> allocations;
        for (int round = 0; round < kRounds; ++round)
        {
            // The waiter blocked in its wait: the signal wakes it.
            ASSERT_TRUE(Kr70AwaitThreadsAtRest(kBound)) << "the waiter does not block";
            allocations.push_back(AllocationsOf([&] { c.wake(w); }));
            ASSERT_EQ(WaitForSingleObject(answered, INFINITE), WAIT_OBJECT_0);
            EXPECT_EQ(w.result.load(), WAIT_OBJECT_0);
            c.afterRound(w);
            SetEvent(next);
        }
        w.thread.join();
        // The first round may make room that later ones reuse.
        for (int round = 1; round < kRounds; ++round)
            EXPECT_EQ(allocations[static_cast<std::size_t>(round)], 0u) << "round " << round;
        for (HANDLE h : {w.a, w.b, answered, next})
        {
            if (h != nullptr)
                CloseHandle(h);
        }
    }
#endif
}

} // namespace
