// Windows of several threads: sends run on the owner's thread, changes from
// other threads are refused, focus and hooks are per thread; and the values
// of the messages, styles and codes the controls rely on.
#include "WindowsTestSupport.h"

#include "Platform/OleAuto.h"
#include "Platform/Threads/ThreadTestSupport.h"

#include <atomic>
#include <thread>

namespace
{

using windows_test::Recorder;

// Tests of window ownership across threads. The probe's window procedure answers with small sums,
// so a reply shows which procedures it went through, and WM_APP also records the thread that ran
// it. Windows belong to the thread that creates them, so the tests create and destroy them inside
// Run of the owning ApartmentThread and send from elsewhere. The recorded thread and the peer
// handle are statics shared by all probe windows, hence the atomics. The last test is separate and
// compares constants with their expected numbers.
struct OwnerProbe
{
    // Holds the thread of the latest WM_APP handled by whichever probe window got it, so read it
    // right after the send it belongs to.
    static std::atomic<DWORD>& Thread()
    {
        static std::atomic<DWORD> thread{0};
        return thread;
    }
    // Set this before sending WM_APP + 1: the procedure reads it at that moment and sends to
    // whatever handle it finds.
    static std::atomic<HWND>& Peer()
    {
        static std::atomic<HWND> peer{nullptr};
        return peer;
    }
    // WM_APP: answers wParam + 1 and records the thread it runs on. WM_APP + 1: sends WM_APP
    // to the peer window (another thread's), which sends WM_APP + 2 back here while we wait.
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        switch (message)
        {
        case WM_APP:
            Thread() = GetCurrentThreadId();
            return static_cast<LRESULT>(wParam + 1);
        case WM_APP + 1:
            // The peer is sent WM_APP + 3, with this window's handle in lParam so that it knows
            // where to send back. This thread stays blocked here until the peer has answered.
            return SendMessageW(Peer().load(), WM_APP + 3, wParam, reinterpret_cast<LPARAM>(hwnd));
        case WM_APP + 2:
            return static_cast<LRESULT>(wParam * 10);
        case WM_APP + 3:
            // Runs on the peer's thread. The added 1 shows that the answer came back through the
            // peer: 7 becomes 70 in the first window and 71 here.
            return SendMessageW(reinterpret_cast<HWND>(lParam), WM_APP + 2, wParam, 0) + 1;
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
        }
    }
    static LPCWSTR ClassName()
    {
        // The initialiser of a local static runs once even if several threads arrive together, so
        // the class is registered a single time. If registration fails the name is null.
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = &Proc;
            wc.lpszClassName = u"Kr70TestOwnerProbe";
            return RegisterClassExW(&wc) != 0;
        }();
        return registered ? u"Kr70TestOwnerProbe" : nullptr;
    }
};

TEST(CrossThreadWindows, SendsRunOnTheOwnersThreadAndNestedSendsBackDoNotDeadlock)
{
    threads_test::ApartmentThread a;
    threads_test::ApartmentThread b;
    HWND windowA = nullptr;
    HWND windowB = nullptr;
    // Created inside Run so that a's thread owns the window. The handle is read by the asserts
    // below, so Run has to finish the work before it returns.
    a.Run([&] { windowA = CreateWindowExW(0, OwnerProbe::ClassName(), u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr); });
    b.Run([&] { windowB = CreateWindowExW(0, OwnerProbe::ClassName(), u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr); });
    ASSERT_NE(windowA, nullptr);
    ASSERT_NE(windowB, nullptr);

    EXPECT_EQ(SendMessageW(windowA, WM_APP, 41, 0), 42);
    EXPECT_EQ(OwnerProbe::Thread().load(), a.Id());
    EXPECT_EQ(SendMessageW(windowB, WM_APP, 1, 0), 2);
    EXPECT_EQ(OwnerProbe::Thread().load(), b.Id());

    // A's procedure sends to B, whose procedure sends back to A while A waits: 7 * 10 + 1.
    OwnerProbe::Peer() = windowB;
    // A's thread is blocked in its send to B when WM_APP + 2 arrives, and has to handle it while
    // it waits. If it did not, both threads would wait for each other and the test would hang.
    EXPECT_EQ(SendMessageW(windowA, WM_APP + 1, 7, 0), 71);

    // Changes from a thread that does not own the window are refused and change nothing.
    EXPECT_FALSE(SetWindowPos(windowA, nullptr, 5, 5, 50, 50, SWP_NOZORDER));
    // FALSE alone proves little, since ShowWindow returns the earlier visibility and the window
    // was created hidden. The next check shows that nothing changed; EnableWindow is paired with
    // IsWindowEnabled for the same reason.
    EXPECT_FALSE(ShowWindow(windowA, SW_SHOW));
    EXPECT_FALSE(IsWindowVisible(windowA));
    EXPECT_FALSE(EnableWindow(windowA, FALSE));
    EXPECT_TRUE(IsWindowEnabled(windowA));
    EXPECT_EQ(SetFocus(windowA), nullptr);
    // GetFocus answers for the calling thread, so this shows that the refused SetFocus gave the
    // test thread no focus either.
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_FALSE(DestroyWindow(windowA));
    // The dump leaves out windows of other threads, so a foreign root gives an empty text.
    EXPECT_EQ(Kr70DumpWindowTree(windowA), "");
    EXPECT_EQ(SetCapture(windowA), nullptr);

    // Focus is per thread: each owner sets its own.
    a.Run([&] { SetFocus(windowA); });
    b.Run([&] { SetFocus(windowB); });
    // Asked from the test thread, which has no focus of its own: the answer comes from the thread
    // that owns the given window.
    EXPECT_EQ(Kr70GetThreadFocus(windowA), windowA);
    EXPECT_EQ(Kr70GetThreadFocus(windowB), windowB);
    HWND focusSeenByA = nullptr;
    a.Run([&] { focusSeenByA = GetFocus(); });
    EXPECT_EQ(focusSeenByA, windowA);

    a.Run([&] { DestroyWindow(windowA); });
    b.Run([&] { DestroyWindow(windowB); });
    // A live probe would answer 1 + 1 = 2, so 0 shows that the handle no longer reaches a window.
    EXPECT_EQ(SendMessageW(windowA, WM_APP, 1, 0), 0);
}

// Stress test: 4 drivers run 50 rounds each, so 200 children are created and destroyed while 200
// sends cross between the threads.
TEST(CrossThreadWindows, ManyThreadsBuildTreesAndSendToEachOtherAtOnce)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    std::vector<std::unique_ptr<threads_test::ApartmentThread>> threads;
    // Sized in advance so that each thread writes its own element and the vector never reallocates
    // under the others.
    std::vector<HWND> roots(kThreads, nullptr);
    for (int i = 0; i < kThreads; ++i)
    {
        threads.push_back(std::make_unique<threads_test::ApartmentThread>());
        threads.back()->Run([&, i] {
            roots[static_cast<std::size_t>(i)] =
                CreateWindowExW(0, OwnerProbe::ClassName(), u"", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        });
    }
    // Each thread builds and tears down children of its root while sending to the others' roots.
    std::vector<std::thread> drivers;
    // Counted on the window threads and checked after the joins, so it has to be atomic.
    std::atomic<int> wrongAnswers{0};
    for (int i = 0; i < kThreads; ++i)
    {
        // The index is captured by value, because the loop goes on while the driver runs.
        drivers.emplace_back([&, i] {
            for (int round = 0; round < kRounds; ++round)
            {
                threads[static_cast<std::size_t>(i)]->Run([&, i, round] {
                    HWND root = roots[static_cast<std::size_t>(i)];
                    HWND child = CreateWindowExW(0, OwnerProbe::ClassName(), u"c", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                                 root, nullptr, nullptr, nullptr);
                    SetFocus(child);
                    MoveWindow(child, round, round, 20, 20, TRUE);
                    // The sends form a ring: 0 to 1, 1 to 2, 2 to 3, and 3 to (3 + 1) % 4 = 0. A
                    // thread can therefore be waiting for its neighbour while another one sends to
                    // it.
                    HWND other = roots[static_cast<std::size_t>((i + 1) % kThreads)];
                    if (SendMessageW(other, WM_APP, static_cast<WPARAM>(round), 0) != round + 1)
                        ++wrongAnswers;
                    // The text is dropped; the call is here to walk the tree while other threads
                    // change theirs.
                    Kr70DumpWindowTree(root);
                    DestroyWindow(child);
                });
            }
        });
    }
    // The drivers use the roots and the counter, so they must finish before the count is read and
    // the roots are destroyed.
    for (auto& d : drivers)
        d.join();
    EXPECT_EQ(wrongAnswers.load(), 0);
    for (int i = 0; i < kThreads; ++i)
        threads[static_cast<std::size_t>(i)]->Run([&, i] { DestroyWindow(roots[static_cast<std::size_t>(i)]); });
}

TEST(CrossThreadWindows, AThreadsEndTakesItsWindowsAndChildrenOfOtherThreadsSurvive)
{
    HWND parent = Recorder::Create(nullptr, 0, WS_VISIBLE, {0, 0, 100, 100});
    HWND foreignChild = nullptr;
    {
        // The scope sets the lifetime of the second thread: when it closes, the thread object is
        // destroyed and its window must be gone by then.
        threads_test::ApartmentThread other;
        other.Run([&] { foreignChild = Recorder::Create(parent, 9, WS_CHILD | WS_VISIBLE); });
        ASSERT_NE(foreignChild, nullptr);
        EXPECT_EQ(GetParent(foreignChild), parent);
        EXPECT_EQ(GetWindow(parent, GW_CHILD), foreignChild);
        EXPECT_EQ(Kr70DumpWindowTree(parent), "Kr70TestRecorder #0 \"\" 0,0 100x100\n"); // only own windows
    }
    // The child was never destroyed by hand. It has to vanish with its thread and also be unlinked
    // from the parent, which belongs to the test thread and lives on.
    EXPECT_FALSE(IsWindow(foreignChild));
    EXPECT_EQ(GetWindow(parent, GW_CHILD), nullptr);
    DestroyWindow(parent);
}

TEST(MessageValues, MatchTheNumbersTheControlsUse)
{
    struct Value
    {
        const char* name;
        // A wide unsigned type for both numbers, so that constants of different types can share
        // one table.
        std::uint64_t actual;
        std::uint64_t expected;
    };
    // Combined rows check the sum of the bits: child 0x40000000, visible 0x10000000 and the two
    // clipping bits 0x06000000 give 0x56000000. The OCM values are the WM values plus 0x2000, so
    // 0x0111 becomes 0x2111.
    const std::vector<Value> values{
        {"WM_CREATE", WM_CREATE, 0x0001},
        {"WM_DESTROY", WM_DESTROY, 0x0002},
        {"WM_SIZE", WM_SIZE, 0x0005},
        {"WM_SETFOCUS", WM_SETFOCUS, 0x0007},
        {"WM_KILLFOCUS", WM_KILLFOCUS, 0x0008},
        {"WM_PAINT", WM_PAINT, 0x000F},
        {"WM_ERASEBKGND", WM_ERASEBKGND, 0x0014},
        {"WM_NOTIFY", WM_NOTIFY, 0x004E},
        {"WM_HELP", WM_HELP, 0x0053},
        {"WM_KEYDOWN", WM_KEYDOWN, 0x0100},
        {"WM_CHAR", WM_CHAR, 0x0102},
        {"WM_KEYLAST", WM_KEYLAST, 0x0108},
        {"WM_INITDIALOG", WM_INITDIALOG, 0x0110},
        {"WM_COMMAND", WM_COMMAND, 0x0111},
        {"WM_TIMER", WM_TIMER, 0x0113},
        {"WM_CTLCOLORSTATIC", WM_CTLCOLORSTATIC, 0x0138},
        {"WM_MOUSEMOVE", WM_MOUSEMOVE, 0x0200},
        {"WM_LBUTTONUP", WM_LBUTTONUP, 0x0202},
        {"WM_LBUTTONDBLCLK", WM_LBUTTONDBLCLK, 0x0203},
        {"WM_XBUTTONDBLCLK", WM_XBUTTONDBLCLK, 0x020D},
        {"WM_PRINT", WM_PRINT, 0x0317},
        {"WM_USER", WM_USER, 0x0400},
        {"OCM_COMMAND", OCM_COMMAND, 0x2111},
        {"OCM_NOTIFY", OCM_NOTIFY, 0x204E},
        {"PM_REMOVE", PM_REMOVE, 1},
        {"WH_GETMESSAGE", static_cast<std::uint64_t>(WH_GETMESSAGE), 3},
        {"VK_TAB", static_cast<std::uint64_t>(VK_TAB), 0x09},
        {"VK_RETURN", static_cast<std::uint64_t>(VK_RETURN), 0x0D},
        {"child visible clipping", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0x56000000},
        {"with a tab stop", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP, 0x56010000},
        {"control parent, client edge", WS_EX_CONTROLPARENT | WS_EX_CLIENTEDGE, 0x10200},
        {"CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS", CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, 0x000B},
        {"BN_CLICKED", BN_CLICKED, 0},
        {"DS_SETFONT", DS_SETFONT, 0x40},
        {"DLGC_WANTTAB", static_cast<std::uint64_t>(DLGC_WANTTAB), 0x02},
    };
    for (const Value& v : values)
        EXPECT_EQ(v.actual, v.expected) << v.name;
}

} // namespace
