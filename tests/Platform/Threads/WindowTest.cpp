// Windows as handle-table entries owned by a thread, and window timers on the clock seam.
#include "Platform/Messages.h"
#include "Platform/WinInspect.h"
#include "Platform/WinUser.h"

#include "ThreadTestSupport.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{

using threads_test::ApartmentThread;
using threads_test::ManualClockTest;

// lParam is left out, so comparing two logs covers the window, the message and wParam only. The
// size packed into WM_SIZE or the position in WM_MOVE goes unchecked.
struct Logged
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    bool operator==(const Logged&) const = default;
};

// Records messages; the behaviour of WM_NCCREATE and WM_CREATE can be set per test.
struct TestWindow
{
    // Each thread has its own log, so windows made on another thread do not mix into the test's.
    // The log outlives a test, so a test that reads it clears it first.
    static std::vector<Logged>& Log()
    {
        thread_local std::vector<Logged> log;
        return log;
    }
    // The answer to WM_NCCREATE: TRUE lets creation go on, FALSE refuses it. The value stays with
    // the thread after a test, so whoever changes it has to put TRUE back.
    static LRESULT& NcCreateResult()
    {
        thread_local LRESULT result = TRUE;
        return result;
    }
    // The answer to WM_CREATE: 0 accepts the window, -1 refuses it. Like NcCreateResult it lasts
    // beyond the test that sets it.
    static LRESULT& CreateResult()
    {
        thread_local LRESULT result = 0;
        return result;
    }
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // Logged before any answer, so a refused creation leaves its messages here too, along with
        // a handle that the creator never gets back.
        Log().push_back({hwnd, message, wParam});
        if (message == WM_NCCREATE)
            return NcCreateResult();
        if (message == WM_CREATE)
        {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            // Keeps the creation parameter where a test can read it back with GetWindowLongPtrW.
            // Without a parameter this stores 0, and BelongsToItsCreatingThread counts on that as
            // the previous value.
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            return CreateResult();
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    static ATOM Class()
    {
        // Registered once per process, on first use from whichever thread comes first. A second
        // registration of the name would fail and give 0 for an atom.
        static const ATOM atom = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = &Proc;
            // Room for two pointer-sized slots. With an 8-byte LONG_PTR the valid offsets are 0
            // and 8, and 16 is the first one beyond.
            wc.cbWndExtra = 2 * static_cast<int>(sizeof(LONG_PTR));
            wc.lpszClassName = u"WindowTestClass";
            return RegisterClassExW(&wc);
        }();
        return atom;
    }
    static HWND Create(HWND parent = HWND_MESSAGE, void* param = nullptr)
    {
        // The class must be registered before CreateWindowExW looks it up by name. That name is
        // spelled in another case below, so every window made here also depends on lookup ignoring
        // case.
        Class();
        return CreateWindowExW(0, u"windowtestCLASS", nullptr, 0, 0, 0, 0, 0, parent, nullptr, nullptr, param);
    }
};

TEST(WindowClassTest, NamesAreUniqueCaseInsensitiveAndResolvable)
{
    ASSERT_NE(TestWindow::Class(), 0);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = u"WINDOWTESTCLASS";
    // Differs from the class that TestWindow registered only in case, and both have a null module
    // instance, so the name counts as taken.
    EXPECT_EQ(RegisterClassExW(&wc), 0);
    wc.lpszClassName = nullptr;
    EXPECT_EQ(RegisterClassExW(&wc), 0);
    EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(TestWindow::Create(reinterpret_cast<HWND>(0x4242)), nullptr); // parent is not a window

    wc.lpszClassName = u"WindowTestTemporary";
    const ATOM atom = RegisterClassExW(&wc);
    ASSERT_NE(atom, 0);
    EXPECT_TRUE(UnregisterClassW(MAKEINTATOM(atom), nullptr));
    // The class went away by its atom just above, so its name no longer resolves either.
    EXPECT_FALSE(UnregisterClassW(u"WindowTestTemporary", nullptr));
}

// Two libraries of one process may each register a class of the same name
// (their own module instance); each window made by its class's atom runs its
// own procedure. Within one module, and against a system class, the name
// stays unique.
TEST(WindowClassTest, ANameIsUniqueWithinAModuleNotAcrossModules)
{
    // The counters are static because the static procedures of a local struct cannot reach the
    // test's automatic variables. Each counts the calls of one procedure.
    static int first = 0;
    static int second = 0;
    struct Procs
    {
        static LRESULT CALLBACK First(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
        {
            if (message == WM_USER)
                return ++first;
            return DefWindowProcW(hwnd, message, wParam, lParam);
        }
        static LRESULT CALLBACK Second(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
        {
            if (message == WM_USER)
                return ++second;
            return DefWindowProcW(hwnd, message, wParam, lParam);
        }
    };
    // Only the addresses of these two matter: they serve as two distinct module instances.
    int moduleA = 0;
    int moduleB = 0;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpszClassName = u"WindowTestPerModule";
    wc.lpfnWndProc = &Procs::First;
    wc.hInstance = &moduleA;
    const ATOM a = RegisterClassExW(&wc);
    ASSERT_NE(a, 0);
    // Nothing in wc has changed since the call that gave atom a, so this repeats both the name and
    // the module.
    EXPECT_EQ(RegisterClassExW(&wc), 0) << "the same name twice in one module";
    wc.lpfnWndProc = &Procs::Second;
    wc.hInstance = &moduleB;
    const ATOM b = RegisterClassExW(&wc);
    ASSERT_NE(b, 0);
    EXPECT_NE(a, b);
    HWND windowA = CreateWindowExW(0, MAKEINTATOM(a), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    HWND windowB = CreateWindowExW(0, MAKEINTATOM(b), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(windowA, nullptr);
    ASSERT_NE(windowB, nullptr);
    EXPECT_EQ(SendMessageW(windowA, WM_USER, 0, 0), 1);
    EXPECT_EQ(SendMessageW(windowB, WM_USER, 0, 0), 1);
    // Both counters standing at 1 after one message to each window shows that neither window ran
    // the other's procedure.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    // Searches by the name find the windows of every module's class of it.
    HWND parent = CreateWindowExW(0, MAKEINTATOM(a), nullptr, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // The child is of module B's class and its parent of module A's, so finding the child by the
    // shared name shows that the search is not tied to the class registered first.
    HWND child = CreateWindowExW(0, MAKEINTATOM(b), nullptr, WS_CHILD, 0, 0, 5, 5, parent, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(FindWindowExW(parent, nullptr, u"windowtestpermodule", nullptr), child);
    EXPECT_EQ(Kr70FindWindowByClass(parent, u"WindowTestPerModule"), child);
    // Takes the child with it. The windows of both classes have to be gone before the classes are
    // unregistered at the end, since a class with live windows cannot be.
    DestroyWindow(parent);
    DestroyWindow(windowA);
    DestroyWindow(windowB);
    // A system class's name is not to be had by any module.
    wc.lpszClassName = u"Button";
    EXPECT_EQ(RegisterClassExW(&wc), 0);
    // The atom picks one class exactly, where the shared name would fit both.
    EXPECT_TRUE(UnregisterClassW(MAKEINTATOM(a), nullptr));
    EXPECT_TRUE(UnregisterClassW(MAKEINTATOM(b), nullptr));
}

TEST(WindowTest, CreationAndDestructionSendTheirMessagesInOrder)
{
    // The log may still hold messages from earlier tests on this thread, and the comparison below
    // is of the whole log.
    TestWindow::Log().clear();
    int param = 0;
    HWND parent = TestWindow::Create(HWND_MESSAGE, &param);
    ASSERT_NE(parent, nullptr);
    HWND child = TestWindow::Create(parent);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetWindowLongPtrW(parent, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&param));

    EXPECT_TRUE(DestroyWindow(parent));
    // Creation runs to its end for the parent before the child starts. Destruction goes down and
    // comes back up: WM_DESTROY reaches the parent first, WM_NCDESTROY the child first.
    const std::vector<Logged> expected{
        {parent, WM_NCCREATE, 0}, {parent, WM_CREATE, 0},  {parent, 0x0005 /* WM_SIZE */, 0},
        {parent, 0x0003 /* WM_MOVE */, 0},                 {child, WM_NCCREATE, 0},   {child, WM_CREATE, 0},
        {child, 0x0005, 0},       {child, 0x0003, 0},      {parent, WM_DESTROY, 0},   {child, WM_DESTROY, 0},
        {child, WM_NCDESTROY, 0}, {parent, WM_NCDESTROY, 0},
    };
    EXPECT_EQ(TestWindow::Log(), expected);
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(DestroyWindow(parent));
}

TEST(WindowTest, CreationRefusedByTheWindowProcedureGivesNoWindow)
{
    // What the procedure answers to the two creation messages, and the messages it should see in
    // all.
    struct Case
    {
        LRESULT ncCreate;
        LRESULT create;
        std::vector<UINT> messages;
    };
    // Refusing WM_NCCREATE skips WM_CREATE, and so WM_DESTROY as well; only WM_NCDESTROY follows.
    // A window refused at WM_CREATE had got further and receives both.
    const Case cases[] = {
        {FALSE, 0, {WM_NCCREATE, WM_NCDESTROY}},
        {TRUE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
    };
    for (const Case& c : cases)
    {
        TestWindow::Log().clear();
        TestWindow::NcCreateResult() = c.ncCreate;
        TestWindow::CreateResult() = c.create;
        EXPECT_EQ(TestWindow::Create(), nullptr);
        std::vector<UINT> messages;
        for (const Logged& l : TestWindow::Log())
            messages.push_back(l.message);
        EXPECT_EQ(messages, c.messages);
        // Create returned null, so the handle of the refused window is taken from the first logged
        // message.
        EXPECT_FALSE(IsWindow(TestWindow::Log().front().hwnd));
    }
    // Left as they are, these answers would make later window creations on this thread fail.
    TestWindow::NcCreateResult() = TRUE;
    TestWindow::CreateResult() = 0;
}

TEST(WindowTest, CloseThroughTheDefaultProcedureDestroysTheWindow)
{
    HWND window = TestWindow::Create();
    EXPECT_EQ(SendMessageW(window, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(window));
}

TEST(WindowTest, AMessagePostedToADestroyedWindowIsDroppedAtDispatch)
{
    HWND window = TestWindow::Create();
    ASSERT_TRUE(PostMessageW(window, WM_USER + 7, 1, 0));
    DestroyWindow(window);
    // Drops the messages of creation and destruction, so that anything in the log afterwards comes
    // from the dispatch.
    TestWindow::Log().clear();
    MSG msg{};
    // Destroying the window does not take its posted message out of the queue. It is still
    // retrieved with the dead handle, and only DispatchMessageW drops it.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(DispatchMessageW(&msg), 0);
    EXPECT_TRUE(TestWindow::Log().empty());
    EXPECT_FALSE(PostMessageW(window, WM_USER, 0, 0));
    // Handles are never reused: a new window gets a new one.
    HWND next = TestWindow::Create();
    EXPECT_NE(next, window);
    DestroyWindow(next);
}

TEST(WindowTest, BelongsToItsCreatingThread)
{
    ApartmentThread owner;
    HWND window = nullptr;
    DWORD ownerId = 0;
    // Created inside Run so that the owner's thread, not the test's, owns the window.
    owner.Run([&] { window = TestWindow::Create(); });
    // The thread id is the return value. What lands in ownerId is the process id, whatever the
    // variable's name suggests, so it is only checked for not being 0.
    EXPECT_EQ(GetWindowThreadProcessId(window, &ownerId), owner.Id());
    EXPECT_NE(ownerId, 0u);
    EXPECT_EQ(GetWindowThreadProcessId(nullptr, nullptr), 0u);

    EXPECT_FALSE(DestroyWindow(window));                              // not from another thread
    EXPECT_EQ(SetTimer(window, 1, 100, nullptr), 0u);                 // nor timers
    EXPECT_EQ(SetWindowLongPtrW(window, GWLP_WNDPROC, 1), 0);         // nor the procedure
    EXPECT_EQ(SetWindowLongPtrW(window, GWLP_USERDATA, 5), 0);        // user data is shared
    constexpr int kSecondSlot = static_cast<int>(sizeof(LONG_PTR));
    EXPECT_EQ(SetWindowLongPtrW(window, kSecondSlot, 6), 0);          // extra bytes too
    EXPECT_EQ(SetWindowLongPtrW(window, 2 * kSecondSlot, 7), 0);      // beyond the class's extra bytes
    EXPECT_EQ(GetWindowLongPtrW(window, 2 * kSecondSlot), 0);
    // SetWindowLongPtrW returns the previous value, which was 0 here, and 0 is also its answer on
    // failure. Only reading the values back tells the accepted writes from the refused one.
    EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), 5);
    EXPECT_EQ(GetWindowLongPtrW(window, kSecondSlot), 6);

    owner.Stop(); // the thread's end takes its windows with it
    EXPECT_FALSE(IsWindow(window));
}

using WindowTimerTest = ManualClockTest;

TEST_F(WindowTimerTest, FiresWhenTheClockReachesItOneMessageAtATime)
{
    HWND window = TestWindow::Create();
    ASSERT_EQ(SetTimer(window, 10, 5000, nullptr), 10u);
    MSG msg{};
    // Empties the queue and counts the messages of timer 10, so each call reports what has arrived
    // since the last one. Other messages are thrown away.
    auto timers = [&] {
        int count = 0;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            if (msg.message == WM_TIMER && msg.hwnd == window && msg.wParam == 10)
                ++count;
        }
        return count;
    };
    EXPECT_EQ(timers(), 0);
    clock.Advance(4999);
    EXPECT_EQ(timers(), 0);
    clock.Advance(1);
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE)); // stays until removed
    EXPECT_EQ(timers(), 1);
    clock.Advance(12000); // two periods late: still one message, next on the timer's own schedule
    EXPECT_EQ(timers(), 1);
    // The clock stands at 17000 here. The due times 10000 and 15000 were merged into one message,
    // and the next is 20000: nothing at 19999, one message at 20000.
    clock.Advance(2999);
    EXPECT_EQ(timers(), 0);
    clock.Advance(1);
    EXPECT_EQ(timers(), 1);

    EXPECT_TRUE(KillTimer(window, 10));
    EXPECT_FALSE(KillTimer(window, 10));
    // Ten periods pass without a message, so the timer is really gone.
    clock.Advance(50000);
    EXPECT_EQ(timers(), 0);
    DestroyWindow(window);
}

TEST_F(WindowTimerTest, AThreadTimerCallsItsProcedureThroughDispatch)
{
    static int calls = 0;
    // A lambda passed as a timer procedure cannot capture, so the count is static, and it is reset
    // in case the test runs again in the same process.
    calls = 0;
    const UINT_PTR id = SetTimer(nullptr, 0, 100, [](HWND, UINT message, UINT_PTR, DWORD) {
        if (message == WM_TIMER)
            ++calls;
    });
    ASSERT_NE(id, 0u);
    clock.Advance(100);
    MSG msg{};
    // Retrieving the message does not run the procedure; the dispatch below does.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, id);
    DispatchMessageW(&msg);
    EXPECT_EQ(calls, 1);
    // A forged WM_TIMER naming a procedure of no timer is not called.
    MSG forged{nullptr, WM_TIMER, id + 1, msg.lParam, 0, {0, 0}};
    // The forged message carries the genuine procedure in lParam but a different id, so the
    // pointer alone is not enough to have it called.
    DispatchMessageW(&forged);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST_F(WindowTimerTest, ABlockedGetMessageWakesForTheTimerAndDestroyingTheWindowStopsIt)
{
    // An auto-reset event: each wait uses up one signal, which keeps the test thread in step with
    // the loop, one tick at a time.
    HANDLE ticked = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> ticks{0};
    std::thread loop([&] {
        HWND window = TestWindow::Create();
        SetTimer(window, 1, 2000, nullptr);
        MSG msg{};
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        {
            // The count goes up only for WM_TIMER, because && skips the increment for other
            // messages. The third tick destroys the window from its own thread, as DestroyWindow
            // requires.
            if (msg.message == WM_TIMER && ++ticks == 3)
                DestroyWindow(window);
            SetEvent(ticked);
            if (ticks == 3)
                PostQuitMessage(0);
        }
    });
    for (int i = 0; i < 3; ++i)
    {
        // The step equals the timer's period, so each of the three rounds makes one tick due.
        AdvanceWhenWaiting(1, 2000);
        WaitForSingleObject(ticked, INFINITE);
    }
    loop.join();
    EXPECT_EQ(ticks.load(), 3);
    CloseHandle(ticked);
}

} // namespace
