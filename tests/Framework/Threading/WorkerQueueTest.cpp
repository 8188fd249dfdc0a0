// The worker queue: order of front and back items, draining and flushing on
// stop, ownership of items, pause and resume, refusals outside a run, and a
// stop and a wait for the pause that keep the waiting thread's messages
// flowing.
#include "Framework/Threading/FlushPredicate.h"
#include "Framework/Threading/WorkerQueue.h"

#include "Framework/Threading/TestSupport.h"

#include "Platform/Apartment.h"
#include "Platform/Messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using kr70test::Eventually;
using Threading::CFlushPredicate;
using Threading::CPredicateBase;
using Threading::CWorkerQueue;

namespace
{

std::atomic<int> g_liveItems{0};

struct Item
{
    explicit Item(char name, HANDLE hGate = nullptr) : name(name), hGate(hGate) { ++g_liveItems; }
    ~Item() { --g_liveItems; }
    char name;
    HANDLE hGate; // when set, the handler waits for it (holds the worker on this item)
};

// Owner whose handler records the order of the items and their thread.
class Recorder
{
public:
    void Handle(Item* pItem)
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_order += pItem->name;
            m_threadId = GetCurrentThreadId();
        }
        m_inHandler = true;
        if (pItem->hGate != nullptr)
            WaitForSingleObject(pItem->hGate, INFINITE);
        m_inHandler = false;
    }
    int HandleOther(Item* pItem)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_order += static_cast<char>(pItem->name + 32); // lower case marks the other handler
        return 0;
    }
    std::string Order()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_order;
    }
    DWORD ThreadId()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_threadId;
    }
    std::atomic<bool> m_inHandler{false};

private:
    std::mutex m_mutex;
    std::string m_order;
    DWORD m_threadId = 0;
};

class WorkerQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_liveItems = 0;
        m_hGate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    void TearDown() override
    {
        SetEvent(m_hGate);
        m_queue.Stop(false);
        CloseHandle(m_hGate);
        EXPECT_EQ(g_liveItems.load(), 0) << "items leaked or deleted twice";
    }

    // Starts the queue and holds the worker inside a first item, so that the
    // items queued next wait in the list until ReleaseGate.
    void StartHeld()
    {
        m_queue.Start(&m_owner, &Recorder::Handle);
        ASSERT_TRUE(m_queue.EnqueueBack(new Item('G', m_hGate)));
        ASSERT_TRUE(Eventually([&] { return m_owner.m_inHandler.load(); }));
    }
    void ReleaseGate() { SetEvent(m_hGate); }

    Recorder m_owner;
    CWorkerQueue<Recorder, Item> m_queue{true, 1};
    HANDLE m_hGate = nullptr;
};

class RemoveNamed : public CPredicateBase<Item>
{
public:
    explicit RemoveNamed(char name) : m_name(name) {}
    bool operator()(Item* pItem) override { return pItem->name == m_name; }

private:
    char m_name;
};

} // namespace

TEST_F(WorkerQueueTest, FrontItemsRunLastInFirstOutBeforeBackItems)
{
    StartHeld();
    for (char name : {'X', 'Y'})
        ASSERT_TRUE(m_queue.EnqueueBack(new Item(name)));
    for (char name : {'P', 'Q', 'R'})
        ASSERT_TRUE(m_queue.EnqueueFront(new Item(name)));
    EXPECT_EQ(m_queue.GetCount(), 5);
    ReleaseGate();
    m_queue.Stop(false);
    EXPECT_EQ(m_owner.Order(), "GRQPXY");
}

TEST_F(WorkerQueueTest, StopRunsAndDeletesEveryQueuedItemBeforeItReturns)
{
    StartHeld();
    for (char name : {'A', 'B', 'C', 'D', 'E'})
        ASSERT_TRUE(m_queue.EnqueueBack(new Item(name)));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ReleaseGate();
    });
    m_queue.Stop(false);
    release.join();
    EXPECT_EQ(m_owner.Order(), "GABCDE");
    EXPECT_EQ(g_liveItems.load(), 0);
    EXPECT_FALSE(m_queue.IsRunning());
    EXPECT_NE(m_owner.ThreadId(), GetCurrentThreadId());
}

TEST_F(WorkerQueueTest, FlushThenStopRunsNothingAndDeletesTheItems)
{
    StartHeld();
    for (char name : {'A', 'B', 'C', 'D', 'E'})
        ASSERT_TRUE(m_queue.EnqueueBack(new Item(name)));
    CFlushPredicate<Item> flush;
    EXPECT_EQ(m_queue.RemoveIf(flush), 5);
    EXPECT_EQ(g_liveItems.load(), 1); // only the item being handled
    EXPECT_EQ(m_queue.GetCount(), 0);
    ReleaseGate();
    m_queue.Stop(false);
    EXPECT_EQ(m_owner.Order(), "G");
}

TEST_F(WorkerQueueTest, NarrowPredicateRemovesOnlyItsItemsAndKeepsTheOrder)
{
    StartHeld();
    for (char name : {'A', 'B', 'A', 'C'})
        ASSERT_TRUE(m_queue.EnqueueBack(new Item(name)));
    RemoveNamed removeA('A');
    EXPECT_EQ(m_queue.RemoveIf(removeA), 2);
    CPredicateBase<Item> keepAll;
    EXPECT_EQ(m_queue.RemoveIf(keepAll), 0);
    ReleaseGate();
    m_queue.Stop(false);
    EXPECT_EQ(m_owner.Order(), "GBC");
}

TEST_F(WorkerQueueTest, QueueThatDoesNotOwnItsItemsNeitherDeletesNorRemovesThem)
{
    CWorkerQueue<Recorder, Item> queue(false, 0);
    Item a('A');
    Item b('B');
    queue.Start(&m_owner, &Recorder::Handle);
    ASSERT_TRUE(queue.EnqueueBack(&a));
    CFlushPredicate<Item> flush;
    EXPECT_EQ(queue.RemoveIf(flush), 0);
    ASSERT_TRUE(queue.EnqueueBack(&b));
    queue.Stop(false);
    EXPECT_EQ(m_owner.Order(), "AB");
    EXPECT_EQ(g_liveItems.load(), 2); // both still alive, deleted by this test
}

TEST_F(WorkerQueueTest, ItemsOutsideARunAreRefusedAndStayTheCallers)
{
    Item beforeStart('A');
    EXPECT_FALSE(m_queue.EnqueueBack(&beforeStart));
    EXPECT_FALSE(m_queue.EnqueueFront(&beforeStart));
    m_queue.Stop(false); // never started: returns at once
    m_queue.Start(&m_owner, &Recorder::Handle);
    m_queue.Stop(false);
    Item afterStop('B');
    EXPECT_FALSE(m_queue.EnqueueBack(&afterStop));
    EXPECT_FALSE(m_queue.EnqueueFront(&afterStop));
    EXPECT_EQ(m_owner.Order(), "");
    EXPECT_EQ(g_liveItems.load(), 2);
}

TEST_F(WorkerQueueTest, CountTracksTheQueuedItemsThatALimitIsCheckedAgainst)
{
    // The DTM core refuses edit-session requests beyond its configured
    // maximum by comparing it with GetCount.
    const int limit = 3;
    StartHeld();
    int accepted = 0;
    for (char name : {'A', 'B', 'C', 'D', 'E'})
    {
        if (m_queue.GetCount() >= limit)
            continue;
        ASSERT_TRUE(m_queue.EnqueueBack(new Item(name)));
        ++accepted;
    }
    EXPECT_EQ(accepted, limit);
    EXPECT_EQ(m_queue.GetCount(), limit);
    ReleaseGate();
    m_queue.Stop(false);
    EXPECT_EQ(m_queue.GetCount(), 0);
    EXPECT_EQ(m_owner.Order(), "GABC");
}

TEST_F(WorkerQueueTest, SecondStartWhileRunningKeepsOwnerAndHandler)
{
    Recorder other;
    m_queue.Start(&m_owner, &Recorder::Handle);
    m_queue.Start(&other, &Recorder::HandleOther);
    ASSERT_TRUE(m_queue.EnqueueBack(new Item('A')));
    m_queue.Stop(false);
    EXPECT_EQ(m_owner.Order(), "A");
    EXPECT_EQ(other.Order(), "");
    // After a stop the queue runs again with new arguments.
    m_queue.Start(&other, &Recorder::HandleOther);
    ASSERT_TRUE(m_queue.EnqueueBack(new Item('B')));
    m_queue.Stop(false);
    EXPECT_EQ(other.Order(), "b");
}

// A start on another thread the moment a stop has ended the worker (as the
// DTM's frame thread may start its worker while a release stops it): the
// fresh worker keeps the handler of that start, whatever the stop still does
// on its way out, and runs the items queued to it. Each round the starting
// thread waits for the stop's end of the worker (the queue no longer runs),
// never for a time; the two threads' accesses to the queue's state must also
// be ordered (ThreadSanitizer reports them otherwise, in every run). Without
// it, a start that falls between the stop's last steps leaves the fresh worker
// without a handler, which ends the process at its first item: the rounds
// make that likely in a run.
TEST_F(WorkerQueueTest, StartOnAnotherThreadAsAStopEndsTheWorkerKeepsItsHandler)
{
    constexpr int kRounds = 500;
    Recorder restarted;
    for (int round = 0; round < kRounds; ++round)
    {
        SCOPED_TRACE(round);
        m_queue.Start(&m_owner, &Recorder::Handle);
        ASSERT_TRUE(m_queue.EnqueueBack(new Item('A')));
        std::thread starter([&] {
            while (m_queue.IsRunning())
                std::this_thread::yield();
            m_queue.Start(&restarted, &Recorder::HandleOther);
        });
        m_queue.Stop(false);
        starter.join();
        // The stop ran the item queued before it; the start's worker runs the next.
        ASSERT_TRUE(m_queue.IsRunning());
        ASSERT_TRUE(m_queue.EnqueueBack(new Item('B')));
        m_queue.Stop(false);
        ASSERT_EQ(restarted.Order(), std::string(static_cast<std::size_t>(round) + 1, 'b'));
    }
    EXPECT_EQ(m_owner.Order(), std::string(kRounds, 'A'));
}

TEST_F(WorkerQueueTest, PauseHoldsTheWorkerBetweenItemsUntilResume)
{
    StartHeld();
    ASSERT_TRUE(m_queue.EnqueueBack(new Item('A')));
    m_queue.Pause();
    ReleaseGate();
    ASSERT_TRUE(Eventually([&] { return m_queue.IsPaused(); }));
    EXPECT_EQ(m_owner.Order(), "G");
    EXPECT_EQ(m_queue.GetCount(), 1);
    m_queue.Resume();
    ASSERT_TRUE(Eventually([&] { return m_owner.Order() == "GA"; }));
    EXPECT_FALSE(m_queue.IsPaused());
}

TEST_F(WorkerQueueTest, FirstItemIntoAnEmptyListReleasesAPausedWorker)
{
    m_queue.Start(&m_owner, &Recorder::Handle);
    m_queue.Pause();
    ASSERT_TRUE(Eventually([&] { return m_queue.IsPaused(); }));
    ASSERT_TRUE(m_queue.EnqueueBack(new Item('A')));
    ASSERT_TRUE(Eventually([&] { return m_owner.Order() == "A"; }));
}

TEST_F(WorkerQueueTest, DestroyingARunningQueueDiscardsItsItemsAndEndsTheThread)
{
    auto* pQueue = new CWorkerQueue<Recorder, Item>(true, 1);
    pQueue->Start(&m_owner, &Recorder::Handle);
    ASSERT_TRUE(pQueue->EnqueueBack(new Item('G', m_hGate)));
    ASSERT_TRUE(Eventually([&] { return m_owner.m_inHandler.load(); }));
    ASSERT_TRUE(pQueue->EnqueueBack(new Item('A')));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ReleaseGate();
    });
    delete pQueue;
    release.join();
    EXPECT_EQ(m_owner.Order(), "G");
    EXPECT_EQ(g_liveItems.load(), 0);
}

namespace
{

// A window on the stopping thread that records what reaches it.
class MessageLog
{
public:
    MessageLog()
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &WindowProc;
        wc.lpszClassName = u"Kr70WorkerQueueTestWindow";
        RegisterClassExW(&wc); // fails harmlessly when already registered
        m_hWnd = CreateWindowExW(0, u"Kr70WorkerQueueTestWindow", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                 nullptr);
        s_received.clear();
    }
    ~MessageLog() { DestroyWindow(m_hWnd); }
    HWND Window() const { return m_hWnd; }
    static std::vector<UINT> Received()
    {
        std::lock_guard<std::mutex> guard(s_mutex);
        return s_received;
    }

private:
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message >= WM_USER || (message >= WM_KEYFIRST && message <= WM_MOUSELAST))
        {
            std::lock_guard<std::mutex> guard(s_mutex);
            s_received.push_back(message);
            return static_cast<LRESULT>(message) + 1;
        }
        return DefWindowProcW(hWnd, message, wParam, lParam);
    }
    HWND m_hWnd = nullptr;
    static inline std::mutex s_mutex;
    static inline std::vector<UINT> s_received;
};

// Owner whose items talk to a window on the stopping thread.
class WindowCaller
{
public:
    explicit WindowCaller(HWND hWnd) : m_hWnd(hWnd) {}
    void Handle(Item* /*pItem*/)
    {
        PostMessageW(m_hWnd, WM_KEYFIRST, 0, 0);      // keyboard input: dropped
        PostMessageW(m_hWnd, WM_MOUSEFIRST + 1, 0, 0); // mouse input: dropped
        PostMessageW(m_hWnd, WM_USER + 1, 0, 0);
        // Returns only once the stopping thread serves it.
        m_sendResult = SendMessageW(m_hWnd, WM_USER + 2, 0, 0);
    }
    std::atomic<LRESULT> m_sendResult{0};

private:
    HWND m_hWnd;
};

} // namespace

TEST(WorkerQueueStop, StopWithPumpingServesPostedAndSentMessagesAndDropsInput)
{
    CoInitialize(nullptr);
    {
        MessageLog window;
        WindowCaller owner(window.Window());
        CWorkerQueue<WindowCaller, Item> queue(true, 1);
        queue.Start(&owner, &WindowCaller::Handle);
        ASSERT_TRUE(queue.EnqueueBack(new Item('A')));
        queue.Stop(true); // without pumping the SendMessageW would never return
        EXPECT_EQ(owner.m_sendResult.load(), static_cast<LRESULT>(WM_USER + 3));
        // The posted message may still be waiting when the worker ends; serve it.
        Threading::PumpMessages();
        std::vector<UINT> received = MessageLog::Received();
        std::sort(received.begin(), received.end());
        EXPECT_EQ(received, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
    }
    CoUninitialize();
}

namespace
{

// Owner whose gated item, once let go, calls a window of the thread that
// waits for the pause (a delivery into that thread's apartment) and ends
// only when that call was served.
class PausingCaller
{
public:
    PausingCaller(HWND hWnd, HANDLE hEntered) : m_hWnd(hWnd), m_hEntered(hEntered) {}
    void Handle(Item* pItem)
    {
        if (pItem->hGate != nullptr)
        {
            SetEvent(m_hEntered);
            WaitForSingleObject(pItem->hGate, INFINITE);
            m_sendResult = SendMessageW(m_hWnd, WM_USER + 5, 0, 0);
        }
        std::lock_guard<std::mutex> guard(m_mutex);
        m_order += pItem->name;
    }
    std::string Order()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_order;
    }
    std::atomic<LRESULT> m_sendResult{0};

private:
    HWND m_hWnd;
    HANDLE m_hEntered;
    std::mutex m_mutex;
    std::string m_order;
};

} // namespace

// The pause is asked while the worker is inside an item that still has to
// call the waiting thread: WaitUntilPaused serves that call and returns only
// once the worker has finished the item and parked, before the next item.
// Bounded only against a fault (a wait that does not serve the call would
// run into the bound and answer false); the normal path is ordered by the
// item's events and the worker's own.
TEST(WorkerQueuePause, WaitUntilPausedServesTheWaitersMessagesAndReturnsOnlyOnceTheWorkerParks)
{
    CoInitialize(nullptr);
    {
        MessageLog window;
        HANDLE hEntered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE hGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        PausingCaller owner(window.Window(), hEntered);
        CWorkerQueue<PausingCaller, Item> queue(true, 1);
        queue.Start(&owner, &PausingCaller::Handle);
        ASSERT_TRUE(queue.EnqueueBack(new Item('S', hGo)));
        ASSERT_TRUE(queue.EnqueueBack(new Item('A')));
        ASSERT_EQ(WaitForSingleObject(hEntered, 60000), WAIT_OBJECT_0);

        queue.Pause();
        EXPECT_FALSE(queue.IsPaused()) << "the worker is inside an item, not in the pause";
        SetEvent(hGo);
        const bool paused = queue.WaitUntilPaused(30000);
        EXPECT_TRUE(paused) << "the wait did not see the worker park (was its call served?)";
        if (paused)
        {
            EXPECT_TRUE(queue.IsPaused());
            // The item had ended (its call answered) before the worker parked,
            // and the item behind it waits.
            EXPECT_EQ(owner.m_sendResult.load(), static_cast<LRESULT>(WM_USER + 6));
            EXPECT_EQ(MessageLog::Received(), (std::vector<UINT>{WM_USER + 5}));
            EXPECT_EQ(owner.Order(), "S");
            EXPECT_EQ(queue.GetCount(), 1);
        }

        // Resumed, the worker runs the item the pause held; the stop serves
        // the window call should the wait above have failed to.
        queue.Resume();
        queue.Stop(true);
        EXPECT_EQ(owner.Order(), "SA");

        // A pause of an idle worker is waited for the same way.
        queue.Start(&owner, &PausingCaller::Handle);
        queue.Pause();
        EXPECT_TRUE(queue.WaitUntilPaused(30000));
        EXPECT_TRUE(queue.IsPaused());
        queue.Resume();
        queue.Stop(true);
        CloseHandle(hGo);
        CloseHandle(hEntered);
    }
    CoUninitialize();
}

namespace
{

// A window on the thread that waits for a pause whose handler pauses and
// resumes the same queue, as a second control's unregistration does when it
// is served inside the first one's wait.
class NestedPauseWindow
{
public:
    NestedPauseWindow()
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &WindowProc;
        wc.lpszClassName = u"Kr70WorkerQueueNestedPauseWindow";
        RegisterClassExW(&wc); // fails harmlessly when already registered
        m_hWnd = CreateWindowExW(0, u"Kr70WorkerQueueNestedPauseWindow", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr,
                                 nullptr, nullptr);
    }
    ~NestedPauseWindow()
    {
        DestroyWindow(m_hWnd);
        s_queue = nullptr;
    }
    HWND Window() const { return m_hWnd; }
    static inline CWorkerQueue<PausingCaller, Item>* s_queue = nullptr;
    static inline std::atomic<int> s_served{0};

private:
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_USER + 5 && s_queue != nullptr)
        {
            s_queue->Pause();
            s_queue->Resume();
            ++s_served;
            return static_cast<LRESULT>(message) + 1;
        }
        return DefWindowProcW(hWnd, message, wParam, lParam);
    }
    HWND m_hWnd = nullptr;
};

} // namespace

// The worker's call is served inside the wait for an outer pause, and the
// call's handler pauses and resumes the queue on its own: the inner pair must
// not end the outer pause. The worker finishes its item only after the inner
// pair, so it meets the outer pause before the next item every time: parked,
// the item behind it still queued. Bounded only against the fault (a lost
// outer pause never parks the worker and the wait runs into its bound).
TEST(WorkerQueuePause, APauseAndResumeServedInsideTheWaitForAnOuterPauseLeaveTheWorkerPaused)
{
    CoInitialize(nullptr);
    {
        NestedPauseWindow window;
        HANDLE hEntered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE hGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        PausingCaller owner(window.Window(), hEntered);
        CWorkerQueue<PausingCaller, Item> queue(true, 1);
        NestedPauseWindow::s_queue = &queue;
        NestedPauseWindow::s_served = 0;
        queue.Start(&owner, &PausingCaller::Handle);
        ASSERT_TRUE(queue.EnqueueBack(new Item('S', hGo)));
        ASSERT_TRUE(queue.EnqueueBack(new Item('A')));
        ASSERT_EQ(WaitForSingleObject(hEntered, 60000), WAIT_OBJECT_0);

        queue.Pause();
        SetEvent(hGo);
        const bool paused = queue.WaitUntilPaused(30000);
        EXPECT_EQ(NestedPauseWindow::s_served.load(), 1) << "the worker's call was not served inside the wait";
        EXPECT_TRUE(paused) << "the inner pause and resume ended the outer pause: the worker never parked";
        EXPECT_EQ(owner.Order(), "S") << "the worker ran the next item through the outer pause";
        if (paused)
        {
            EXPECT_EQ(queue.GetCount(), 1) << "the item behind the pause is still queued";
        }

        queue.Resume();
        queue.Stop(true);
        EXPECT_EQ(owner.Order(), "SA");
        CloseHandle(hGo);
        CloseHandle(hEntered);
    }
    CoUninitialize();
}
