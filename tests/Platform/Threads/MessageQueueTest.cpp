// Per-thread message queues: posting, retrieval order and filters, pumping
// waits, WM_QUIT, and messages sent across threads.
#include "Platform/Messages.h"

#include "ThreadTestSupport.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{

using threads_test::ApartmentThread;
using threads_test::PumpingWait;

// A window class whose procedure records every message it receives.
struct Recorder
{
    // Each thread has its own log, because a window procedure runs on the thread that owns the
    // window. The log needs no lock, but it outlives a test, so tests that inspect it clear it
    // first.
    static std::vector<UINT>& Log()
    {
        thread_local std::vector<UINT> log;
        return log;
    }
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        Log().push_back(message);
        // Answering with twice wParam lets a sender see that this procedure ran and that its
        // result travelled back: 21 gives 42.
        if (message == WM_APP + 1)
            return static_cast<LRESULT>(wParam * 2);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    static ATOM Class()
    {
        // The static initializer registers the class on the first call and later calls reuse the
        // atom, so windows created on several threads share one registration.
        static const ATOM atom = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = &Proc;
            wc.lpszClassName = u"MessageQueueTestRecorder";
            return RegisterClassExW(&wc);
        }();
        return atom;
    }
    static HWND Create()
    {
        // HWND_MESSAGE makes a message-only window, which needs no screen and gets no broadcasts.
        // It belongs to the calling thread, which must also be the one to destroy it.
        return CreateWindowExW(0, MAKEINTATOM(Class()), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                               nullptr);
    }
    static std::vector<UINT> Without(std::vector<UINT> messages, std::initializer_list<UINT> dropped)
    {
        // Works on the copy taken by value, so the caller's log stays whole. The remaining
        // messages keep their order.
        std::erase_if(messages, [&](UINT m) { return std::find(dropped.begin(), dropped.end(), m) != dropped.end(); });
        return messages;
    }
};

TEST(MessageQueueTest, PostedMessagesComeBackInOrderThroughFilters)
{
    HWND a = Recorder::Create();
    HWND b = Recorder::Create();
    ASSERT_NE(a, nullptr);
    // The wParam values 11, 22, 33 and 44 identify the four messages in the order of posting,
    // whatever filter retrieves them later.
    ASSERT_TRUE(PostMessageW(a, WM_USER + 1, 11, 0));
    ASSERT_TRUE(PostMessageW(b, WM_USER + 2, 22, 0));
    ASSERT_TRUE(PostMessageW(nullptr, WM_USER + 3, 33, 0)); // a thread message
    ASSERT_TRUE(PostMessageW(a, WM_APP, 44, 0));

    MSG msg{};
    // Window filter, message filter, thread messages only, no removal.
    ASSERT_TRUE(PeekMessageW(&msg, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 22u);
    // A filter of WM_APP to WM_APP passes over the three earlier WM_USER messages, so 44 comes out
    // ahead of its turn.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 44u);
    // A window handle of -1 selects messages posted with a null window, so 33 is taken although 11
    // was posted before it.
    ASSERT_TRUE(PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 33u);
    EXPECT_EQ(msg.hwnd, nullptr);
    // The WM_APP message is already removed, so the range finds nothing even though 11 and 22 are
    // still queued.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP + 10, PM_REMOVE));

    std::vector<WPARAM> rest;
    // 22 is still here because the first peek used PM_NOREMOVE. With 44 and 33 taken out, the
    // unfiltered loop yields 11 and then 22.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        rest.push_back(msg.wParam);
    EXPECT_EQ(rest, (std::vector<WPARAM>{11, 22}));
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST(MessageQueueTest, MsgWaitReportsAWaitingMessageAfterTheObjects)
{
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    MSG msg{};
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // the queue exists
    EXPECT_FALSE(PostThreadMessageW(0, WM_USER, 0, 0)); // no such thread
    ASSERT_TRUE(PostMessageW(nullptr, WM_USER, 0, 0));
    // A waiting message is reported as the index just past the handles. With one handle that is
    // WAIT_OBJECT_0 + 1.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    SetEvent(event);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0); // objects win
    // The event is manual-reset, so the successful wait left it signalled and it would satisfy the
    // following waits as well.
    ResetEvent(event);
    // A wake mask without posted messages ignores it.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_KEY | QS_MOUSE), WAIT_TIMEOUT);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
    CloseHandle(event);
}

TEST(MessageQueueTest, PumpingWaitServesPostedAndSentMessagesAndDropsInput)
{
    Recorder::Log().clear();
    HWND window = Recorder::Create();
    HANDLE served = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The four messages posted by number count as input, so PumpingWait takes them off the queue
    // without dispatching them. Only WM_USER + 5 reaches the procedure from the queue.
    PostMessageW(window, 0x0100, 0, 0); // WM_KEYDOWN
    PostMessageW(window, WM_USER + 5, 0, 0);
    PostMessageW(window, 0x0201, 0, 0); // WM_LBUTTONDOWN
    PostMessageW(window, 0x0108, 0, 0);
    PostMessageW(window, 0x020D, 0, 0);

    std::atomic<LRESULT> sendResult{0};
    std::thread sender([&] {
        // The send blocks until this window's thread has run the procedure, and the event is set
        // only after that. The main thread must therefore serve the message while waiting, or
        // neither thread would get any further.
        sendResult = SendMessageW(window, WM_APP + 1, 21, 0); // served inside the wait
        SetEvent(served);
    });
    EXPECT_EQ(PumpingWait(served), WAIT_OBJECT_0);
    sender.join();

    EXPECT_EQ(sendResult.load(), 42);
    // Creating the window already sent messages through the same procedure, so those are filtered
    // out before counting.
    const auto seen = Recorder::Without(Recorder::Log(), {WM_NCCREATE, WM_CREATE, 0x0005 /* WM_SIZE */, 0x0003 /* WM_MOVE */});
    EXPECT_EQ(seen.size(), 2u);
    // The two messages are looked up without regard to order, since the moment of the send depends
    // on how the sender thread is scheduled.
    EXPECT_NE(std::find(seen.begin(), seen.end(), WM_USER + 5), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), WM_APP + 1), seen.end());
    DestroyWindow(window);
    CloseHandle(served);
}

TEST(MessageQueueTest, QuitPostedToAWaitingThreadIsRetrievable)
{
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> waitResult{0};
    std::atomic<UINT> retrieved{0};
    std::atomic<WPARAM> exitCode{0};
    DWORD id = 0;
    // A thread routine is a plain function pointer, so the lambda cannot capture and gets its
    // state through this struct. It lives on the test's stack, which is why the test waits for the
    // thread before returning.
    struct Args
    {
        HANDLE ready;
        std::atomic<DWORD>* waitResult;
        std::atomic<UINT>* retrieved;
        std::atomic<WPARAM>* exitCode;
    } args{ready, &waitResult, &retrieved, &exitCode};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* a = static_cast<Args*>(p);
            MSG msg{};
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
            // Signalled only after the peek has created the queue. Posting to a thread that has
            // none fails, and the wait below would then never end.
            SetEvent(a->ready);
            *a->waitResult = MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
            if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            {
                *a->retrieved = msg.message;
                *a->exitCode = msg.wParam;
            }
            return 0;
        },
        &args, 0, &id);
    WaitForSingleObject(ready, INFINITE);
    ASSERT_TRUE(PostThreadMessageW(id, WM_QUIT, 5, 0));
    WaitForSingleObject(thread, INFINITE);
    // With no handles the message index is zero, so an arriving message is reported as plain
    // WAIT_OBJECT_0.
    EXPECT_EQ(waitResult.load(), WAIT_OBJECT_0);
    // PeekMessageW returns nonzero for WM_QUIT like for other messages, whereas GetMessageW
    // returns zero for it. The exit code arrives in wParam.
    EXPECT_EQ(retrieved.load(), WM_QUIT);
    EXPECT_EQ(exitCode.load(), 5u);
    CloseHandle(thread);
    CloseHandle(ready);
}

TEST(MessageQueueTest, PostQuitMessageComesAfterThePostedMessages)
{
    // The quit request is held back until the posted messages are gone, so WM_USER comes out first
    // although it is posted second.
    PostQuitMessage(3);
    PostMessageW(nullptr, WM_USER, 1, 0);
    MSG msg{};
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER);
    // GetMessageW returns FALSE for WM_QUIT but still fills in msg, so the exit code 3 can be read
    // from it.
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    // Retrieving the quit uses it up, so none is left over for a later test on this thread.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueueTest, ThreadMessagesNeedAQueueAndALivingThread)
{
    struct Args
    {
        HANDLE ready;
        HANDLE go;
        bool makeQueue;
        UINT got;
    };
    for (const bool makeQueue : {false, true})
    {
        SCOPED_TRACE(makeQueue ? "with a queue" : "without a queue");
        Args args{CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr), makeQueue,
                  0};
        DWORD id = 0;
        HANDLE thread = CreateThread(
            nullptr, 0,
            [](LPVOID p) -> DWORD {
                auto* a = static_cast<Args*>(p);
                MSG msg{};
                if (a->makeQueue)
                    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // any message function creates the queue
                SetEvent(a->ready);
                // The peek below would itself create a queue, so the thread holds still until the
                // post has been tried. Otherwise the round without a queue could find one.
                WaitForSingleObject(a->go, INFINITE);
                if (PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE))
                    a->got = msg.message;
                return 0;
            },
            &args, 0, &id);
        WaitForSingleObject(args.ready, INFINITE);
        EXPECT_EQ(PostThreadMessageW(id, WM_USER + 9, 0, 0), makeQueue ? TRUE : FALSE);
        SetEvent(args.go);
        WaitForSingleObject(thread, INFINITE);
        EXPECT_EQ(args.got, makeQueue ? WM_USER + 9 : 0u);
        // The thread handle is still open here, so the post fails because the thread has ended and
        // not because its handle was closed.
        EXPECT_FALSE(PostThreadMessageW(id, WM_USER, 0, 0)); // the thread has ended
        CloseHandle(thread);
        CloseHandle(args.ready);
        CloseHandle(args.go);
    }
}

TEST(SendMessageTest, IsServedByTheOwnerWhileItPumpsAndRunsOnTheOwnerThread)
{
    ApartmentThread owner;
    HWND window = nullptr;
    // A window belongs to the thread that creates it, so it is created inside Run() to make the
    // apartment thread its owner.
    owner.Run([&] { window = Recorder::Create(); });
    ASSERT_NE(window, nullptr);

    struct Probe
    {
        static LRESULT CALLBACK Proc(HWND, UINT message, WPARAM, LPARAM)
        {
            // Returns a hash of the thread the procedure runs on, so the sender can tell from the
            // result alone where its message was handled.
            return message == WM_APP + 2 ? static_cast<LRESULT>(std::hash<std::thread::id>{}(std::this_thread::get_id()))
                                         : 0;
        }
    };
    owner.Run([&] { SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Probe::Proc)); });
    const auto ownerHash = static_cast<LRESULT>(std::hash<std::thread::id>{}(owner.NativeId()));
    EXPECT_EQ(SendMessageW(window, WM_APP + 2, 0, 0), ownerHash);
    EXPECT_EQ(SendMessageW(window, WM_APP + 2, 0, 0), ownerHash);

    // Run() returns only after the window is destroyed on its owner thread, so the send that
    // follows meets a handle that no longer names a window.
    owner.Run([&] { DestroyWindow(window); });
    EXPECT_EQ(SendMessageW(window, WM_APP + 2, 0, 0), 0); // gone
}

TEST(SendMessageTest, ASenderServesMessagesSentToItWhileItWaits)
{
    // Main owns `mine`; the other thread owns `theirs`, whose procedure sends
    // back to `mine` while main waits in its own SendMessageW.
    HWND mine = Recorder::Create();
    ApartmentThread other;
    HWND theirs = nullptr;
    struct Back
    {
        // A window procedure has no parameter for user data, so the window to answer goes through
        // this static. It is set before the procedure is installed on the other thread.
        static HWND& Target()
        {
            static HWND target = nullptr;
            return target;
        }
        static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
        {
            // This nested send goes to a thread that is itself blocked in a send to this one. Main
            // must serve it while waiting, or both would wait forever.
            if (message == WM_APP + 3)
                return SendMessageW(Target(), WM_APP + 1, wParam + 1, 0) + 1;
            return DefWindowProcW(hwnd, message, wParam, lParam);
        }
    };
    Back::Target() = mine;
    other.Run([&] {
        theirs = Recorder::Create();
        SetWindowLongPtrW(theirs, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Back::Proc));
    });
    Recorder::Log().clear();
    EXPECT_EQ(SendMessageW(theirs, WM_APP + 3, 10, 0), 23); // (10 + 1) * 2 + 1, computed on both threads
    // Only the nested message shows up in main's log, since WM_APP + 3 was handled on the other
    // thread by another procedure.
    EXPECT_EQ(Recorder::Log(), std::vector<UINT>{WM_APP + 1});
    other.Run([&] { DestroyWindow(theirs); });
    DestroyWindow(mine);
}

TEST(SendMessageTest, ASendToAThreadThatEndsReturnsZero)
{
    HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<HWND> window{nullptr};
    std::thread owner([&] {
        // The handle is stored before the event is set, so main reads a finished value after its
        // wait.
        window = Recorder::Create();
        SetEvent(created);
        // Wait (without pumping) until the send is queued, then end unserved.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_SENDMESSAGE);
    });
    WaitForSingleObject(created, INFINITE);
    // Had the procedure run, the result would be 10, twice the 5 passed in. Zero shows that the
    // send was released by the end of the owner.
    EXPECT_EQ(SendMessageW(window, WM_APP + 1, 5, 0), 0);
    owner.join();
    CloseHandle(created);
}

} // namespace
