// Events, mutexes, thread handles, critical sections and the waits on them.
#include "Platform/Threads.h"

#include "Platform/OleAuto.h"

#include "ThreadTestSupport.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define KR70_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// This test is nested inside the #elif because a compiler without __has_feature could not parse
// the call in the same condition.
#define KR70_TEST_LEAK_CHECK 1
#endif
#endif
#ifdef KR70_TEST_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace
{

// Owns the handles it creates and closes them when the test leaves its scope, also when a failed
// ASSERT returns early. Callers only borrow the returned values and must not close them.
struct Handles
{
    std::vector<HANDLE> handles;
    ~Handles()
    {
        for (HANDLE h : handles)
            CloseHandle(h);
    }
    HANDLE Event(bool manualReset, bool signalled)
    {
        handles.push_back(CreateEventW(nullptr, manualReset, signalled, nullptr));
        return handles.back();
    }
    HANDLE Mutex(bool owned)
    {
        handles.push_back(CreateMutexW(nullptr, owned, nullptr));
        return handles.back();
    }
};

TEST(EventTest, ManualResetStaysSignalledAutoResetLetsOneWaiterThrough)
{
    Handles h;
    HANDLE manual = h.Event(true, false);
    HANDLE automatic = h.Event(false, true);
    ASSERT_NE(manual, nullptr);

    // A timeout of zero polls the state without blocking, so the checks here can run on one
    // thread.
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

    // The event starts signalled, and the first successful wait resets it, so the second one times
    // out.
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
}

TEST(EventTest, SetFromAnotherThreadWakesAnInfiniteWait)
{
    Handles h;
    HANDLE event = h.Event(false, false);
    std::thread setter([&] { SetEvent(event); });
    // It does not matter whether the set comes before or during this wait: an auto-reset event
    // stays signalled until a wait takes it.
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    setter.join();
}

TEST(HandleTest, UnknownClosedOrWrongKindHandlesFail)
{
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    // A valid handle is not enough: the call must also match the kind of object, so an event call
    // on a mutex fails and so does the reverse.
    EXPECT_FALSE(SetEvent(mutex));
    EXPECT_FALSE(ReleaseMutex(event));
    EXPECT_TRUE(CloseHandle(event));
    // The variable keeps its old value after the close, but that value no longer names an object,
    // so closing, waiting and setting through it all fail.
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(INVALID_HANDLE_VALUE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(event));
    // Creating an event with a name is refused with null, which leaves nothing to close.
    EXPECT_EQ(CreateEventW(nullptr, TRUE, TRUE, u"named"), nullptr);
    CloseHandle(mutex);
}

TEST(WaitForMultipleObjectsTest, TheLowestSignalledIndexWinsAndOnlyThatObjectIsTaken)
{
    Handles h;
    HANDLE events[3] = {h.Event(false, false), h.Event(false, true), h.Event(false, true)};
    // Events 1 and 2 are both signalled. The first wait takes 1 and leaves 2 alone, the second
    // takes 2, and the third finds nothing. Had the first wait reset both, the second would time
    // out.
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);
    // Event 2 is set before event 0, yet the wait reports 0: the position in the array decides,
    // not the order of signalling.
    SetEvent(events[2]);
    SetEvent(events[0]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, INFINITE), WAIT_OBJECT_0);
}

TEST(WaitForMultipleObjectsTest, WaitAllTakesEverythingAtOnceOrNothing)
{
    Handles h;
    HANDLE objects[2] = {h.Event(false, true), h.Event(false, false)};
    EXPECT_EQ(WaitForMultipleObjects(2, objects, TRUE, 0), WAIT_TIMEOUT);
    // The signalled auto-reset event was not consumed by the failed wait-all.
    EXPECT_EQ(WaitForSingleObject(objects[0], 0), WAIT_OBJECT_0);

    // The single wait above consumed this event, so it has to be set again before the wait-all can
    // succeed.
    SetEvent(objects[0]);
    std::thread setter([&] { SetEvent(objects[1]); });
    EXPECT_EQ(WaitForMultipleObjects(2, objects, TRUE, INFINITE), WAIT_OBJECT_0);
    setter.join();
    // The successful wait-all reset both auto-reset events, so neither can satisfy another wait.
    EXPECT_EQ(WaitForSingleObject(objects[0], 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(objects[1], 0), WAIT_TIMEOUT);
}

TEST(WaitForMultipleObjectsTest, BadArgumentsFail)
{
    Handles h;
    HANDLE event = h.Event(true, true);
    HANDLE twice[2] = {event, event};
    EXPECT_EQ(WaitForMultipleObjects(0, twice, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(2, nullptr, FALSE, 0), WAIT_FAILED);
    // The array has just two elements, so the count must be rejected before the handles are read.
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, twice, FALSE, 0), WAIT_FAILED);
    // The same handle twice is an error only when waiting for all. The wait for any below accepts
    // it and reports the lower index.
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
}

TEST(MutexTest, IsRecursiveAndOnlyItsOwnerReleasesIt)
{
    Handles h;
    HANDLE mutex = h.Mutex(true);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); // recursion 2

    std::atomic<DWORD> otherResult{0};
    std::thread other([&] {
        // One number carries both outcomes: a release that succeeded would add 1000 to the wait
        // result. Plain WAIT_TIMEOUT thus means that the release failed and that the wait did not
        // get in.
        otherResult = ReleaseMutex(mutex) ? 1 : 0;
        otherResult = otherResult * 1000 + WaitForSingleObject(mutex, 0);
    });
    other.join();
    EXPECT_EQ(otherResult.load(), WAIT_TIMEOUT); // no release, no entry

    // Creating the mutex as owned counts once and the wait above once more, so two releases free
    // it and the third fails.
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    std::thread taker([&] {
        otherResult = WaitForSingleObject(mutex, 0);
        // Released before the thread ends, as the mutex would otherwise be left abandoned.
        ReleaseMutex(mutex);
    });
    taker.join();
    EXPECT_EQ(otherResult.load(), WAIT_OBJECT_0);
}

TEST(MutexTest, OwnerEndingWithoutReleaseHandsItOverAsAbandoned)
{
    Handles h;
    HANDLE mutex = h.Mutex(false);
    HANDLE event = h.Event(true, false);
    std::thread owner([&] { EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0); });
    // Joining first makes sure that the owner has ended with the mutex still held before the wait
    // below looks at it.
    owner.join();

    HANDLE objects[2] = {event, mutex};
    // An abandoned mutex is reported as WAIT_ABANDONED_0 plus its index. The event at index 0 is
    // not signalled, so the result names index 1.
    EXPECT_EQ(WaitForMultipleObjects(2, objects, FALSE, INFINITE), WAIT_ABANDONED_0 + 1);
    // The waiter owns it now, and the abandonment is reported only once.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    // The abandoned wait and the one after it each count as an acquisition, so two releases are
    // needed and a third fails.
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
}

TEST(MutexTest, AbandonmentWakesAThreadAlreadyWaiting)
{
    Handles h;
    HANDLE mutex = h.Mutex(false);
    HANDLE owned = h.Event(true, false);
    HANDLE finish = h.Event(true, false);
    unsigned id = 0;
    struct Args
    {
        HANDLE mutex, owned, finish;
    } args{mutex, owned, finish};
    HANDLE owner = reinterpret_cast<HANDLE>(_beginthreadex(
        nullptr, 0,
        [](void* p) -> unsigned {
            auto* a = static_cast<Args*>(p);
            WaitForSingleObject(a->mutex, INFINITE);
            SetEvent(a->owned);
            WaitForSingleObject(a->finish, INFINITE);
            return 0; // ends while owning the mutex
        },
        &args, 0, &id));
    ASSERT_NE(owner, nullptr);
    // The owner must hold the mutex before the waiter starts. Otherwise the waiter could acquire
    // it first and see no abandonment.
    WaitForSingleObject(owned, INFINITE);

    std::atomic<DWORD> waiterResult{0};
    std::thread waiter([&] {
        waiterResult = WaitForSingleObject(mutex, INFINITE);
        ReleaseMutex(mutex);
    });
    SetEvent(finish);
    waiter.join();
    EXPECT_EQ(waiterResult.load(), WAIT_ABANDONED_0);
    EXPECT_EQ(WaitForSingleObject(owner, INFINITE), WAIT_OBJECT_0);
    CloseHandle(owner);
}

TEST(ThreadTest, HandleIsSignalledWithTheExitCodeWhenTheRoutineReturns)
{
    Handles h;
    struct Args
    {
        HANDLE go;
        DWORD idInside;
    } args{h.Event(true, false), 0};
    HANDLE go = args.go;
    DWORD id = 0;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* a = static_cast<Args*>(p);
            // Written before the routine returns and read by the test only after waiting on the
            // thread handle, so a plain DWORD is enough.
            a->idInside = GetCurrentThreadId();
            WaitForSingleObject(a->go, INFINITE);
            return 42;
        },
        &args, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());

    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    // The thread is blocked until `go` is set, so it cannot have ended yet, and both this code and
    // the timeout below are certain.
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(args.idInside, id); // the numbering of GetCurrentThreadId
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_FALSE(GetExitCodeThread(thread, &code));
}

TEST(ThreadTest, ClosingTheHandleDetachesARunningThread)
{
    Handles h;
    HANDLE go = h.Event(true, false);
    HANDLE done = h.Event(true, false);
    struct Args
    {
        HANDLE go, done;
    } args{go, done};
    unsigned id = 0;
    const std::uintptr_t thread = _beginthreadex(
        nullptr, 0,
        [](void* p) -> unsigned {
            auto* a = static_cast<Args*>(p);
            WaitForSingleObject(a->go, INFINITE);
            SetEvent(a->done);
            return 0;
        },
        &args, 0, &id);
    ASSERT_NE(thread, 0u);
    // Closing the handle neither stops the thread nor waits for it. With the handle gone, the
    // `done` event is the only sign that the routine still ran on.
    EXPECT_TRUE(CloseHandle(reinterpret_cast<HANDLE>(thread)));
    SetEvent(go);
    EXPECT_EQ(WaitForSingleObject(done, INFINITE), WAIT_OBJECT_0);
}

// The kernel reuses the ids of ended threads. A running thread that got the
// id of one that ended must still have its stack scanned by the leak check,
// or what it holds there is reported as leaked.
TEST(ThreadTest, TheLeakCheckScansAThreadThatGotTheKernelIdOfAnEndedOne)
{
#ifndef KR70_TEST_LEAK_CHECK
    GTEST_SKIP() << "needs AddressSanitizer's leak check";
#else
    struct Holder
    {
        std::atomic<long> kernelId{0};
        HANDLE holding = nullptr;
        HANDLE release = nullptr;
    };
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        // A thread that ends at once; its kernel id is given back when the
        // kernel has reaped it.
        static std::atomic<long> endedId;
        endedId = 0;
        HANDLE ended = CreateThread(
            nullptr, 0,
            [](LPVOID) -> DWORD {
                // The id goes into a static because the lambda cannot capture and is given no
                // argument.
                endedId = static_cast<long>(::syscall(SYS_gettid));
                return 0;
            },
            nullptr, 0, nullptr);
        ASSERT_NE(ended, nullptr);
        ASSERT_EQ(WaitForSingleObject(ended, INFINITE), WAIT_OBJECT_0);
        CloseHandle(ended);
        // The handle can be signalled while the kernel still keeps the thread. Its entry under
        // /proc/self/task disappears once the id is free, so the loop polls for that, for at most
        // 30 seconds.
        const std::string task = "/proc/self/task/" + std::to_string(endedId.load());
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (::access(task.c_str(), F_OK) == 0)
        {
            ASSERT_LT(std::chrono::steady_clock::now(), bound) << "the ended thread was not reaped";
            std::this_thread::yield();
        }
        {
            std::ofstream next("/proc/sys/kernel/ns_last_pid");
            // The kernel hands out ids upwards from the last one, so writing one less asks for the
            // ended id again: for 4321 it writes 4320. This needs privileges, hence the skip
            // below.
            next << endedId.load() - 1;
            // Without the flush the number would sit in the stream's buffer, and a refused write
            // would not show in the stream's state yet.
            next.flush();
            if (!next)
                GTEST_SKIP() << "the next kernel thread id cannot be chosen here";
        }

        // The next thread, which holds a block on its stack only.
        Handles h;
        Holder holder;
        holder.holding = h.Event(true, false);
        holder.release = h.Event(true, false);
        HANDLE running = CreateThread(
            nullptr, 0,
            [](LPVOID p) -> DWORD {
                auto* self = static_cast<Holder*>(p);
                // The only pointer to this block is on this thread's stack, so the leak check
                // finds it reachable only if it scans that stack. Reading held[5] after the wait
                // keeps the block in use until then.
                const std::unique_ptr<int[]> held(new int[6]{1, 2, 3, 4, 5, 6});
                self->kernelId = static_cast<long>(::syscall(SYS_gettid));
                SetEvent(self->holding);
                WaitForSingleObject(self->release, INFINITE);
                return static_cast<DWORD>(held[5]);
            },
            &holder, 0, nullptr);
        ASSERT_NE(running, nullptr);
        ASSERT_EQ(WaitForSingleObject(holder.holding, INFINITE), WAIT_OBJECT_0);
        // Another thread or process may take the id in between. Such an attempt shows nothing, so
        // the loop tries again.
        const bool reused = holder.kernelId == endedId;
        if (reused)
        {
            // Runs while the thread is parked with its block still allocated. The recoverable form
            // returns a result, so a leak fails the test without ending the process.
            EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the block held by thread " << holder.kernelId.load();
        }
        // The thread is released and waited for whether or not the id matched, because it uses
        // `holder`, which lives on the stack of this round.
        SetEvent(holder.release);
        ASSERT_EQ(WaitForSingleObject(running, INFINITE), WAIT_OBJECT_0);
        CloseHandle(running);
        if (reused)
            return;
    }
    GTEST_SKIP() << "another process took the ended thread's id every time";
#endif
}

TEST(ThreadTest, UnsupportedStartFlagsCreateNoThread)
{
    unsigned id = 0;
    // Zero is the failure value of _beginthreadex, so there is no handle to close here or after
    // the null routine below.
    EXPECT_EQ(_beginthreadex(nullptr, 0, [](void*) -> unsigned { return 0; }, nullptr, 4 /*suspended*/, &id), 0u);
    EXPECT_EQ(_beginthreadex(nullptr, 0, nullptr, nullptr, 0, &id), 0u);
}

TEST(CriticalSectionTest, IsReentrantAndExcludesOtherThreads)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EXPECT_TRUE(TryEnterCriticalSection(&section));

    std::atomic<BOOL> otherEntered{TRUE};
    // Tried from a second thread because the owner itself would be let in again.
    std::thread other([&] { otherEntered = TryEnterCriticalSection(&section); });
    other.join();
    EXPECT_FALSE(otherEntered.load());

    // One leave for each of the two entries. The section becomes free for others only after the
    // second.
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    std::thread again([&] {
        otherEntered = TryEnterCriticalSection(&section);
        // Only the thread that entered may leave, and only if it did enter. The section must be
        // free again before it is deleted.
        if (otherEntered)
            LeaveCriticalSection(&section);
    });
    again.join();
    EXPECT_TRUE(otherEntered.load());
    DeleteCriticalSection(&section);
}

} // namespace
