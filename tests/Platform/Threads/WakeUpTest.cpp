// Blocked threads wake for what they wait on and for nothing else: a process
// with many idle threads (one set per DTM object) must not pay for them each
// time another thread signals an event, releases a mutex or posts a message.
#include "Platform/Messages.h"
#include "Platform/OleAuto.h"
#include "Platform/Threads.h"

#include "ThreadTestSupport.h"

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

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

} // namespace
