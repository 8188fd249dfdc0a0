// CoInitialize bookkeeping per thread.
#include "Platform/Apartment.h"

#include "ThreadTestSupport.h"

#include <thread>

namespace
{

// Exercises COM initialization as a per-thread state: nested calls are counted, the kind chosen
// first stays until the count is back at zero, and a thread that called CoInitialize can receive
// thread messages. Each test does its COM work on a thread of its own, so the runner's thread is
// left as it was. Results are checked on the worker itself or read from shared variables once the
// thread has ended.
TEST(ApartmentTest, InitializationIsCountedPerThreadAndKeepsItsKind)
{
    std::thread worker([] {
        EXPECT_FALSE(Kr70IsApartmentThread());
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        EXPECT_TRUE(Kr70IsApartmentThread());
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
        // The refused call adds nothing to the count, so two CoUninitialize calls are enough to
        // close the S_OK and the S_FALSE above.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
        CoUninitialize();
        EXPECT_TRUE(Kr70IsApartmentThread()); // one initialization still open
        CoUninitialize();
        EXPECT_FALSE(Kr70IsApartmentThread());
        CoUninitialize(); // unbalanced: nothing happens

        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        EXPECT_FALSE(Kr70IsApartmentThread());
        EXPECT_EQ(CoInitialize(nullptr), RPC_E_CHANGED_MODE);
        CoUninitialize();
        int reserved = 0;
        EXPECT_EQ(CoInitialize(&reserved), E_INVALIDARG);
    });
    worker.join();
}

// Thread-local objects go in the reverse order of their making: one made
// before the thread's own record asks about its apartment after the record
// went away, and finds none (the apartment was closed with the thread).
TEST(ApartmentTest, AskedAfterTheThreadsRecordWentAwayTheThreadHasNoApartment)
{
    struct LateAsker
    {
        int* answer = nullptr;
        ~LateAsker()
        {
            if (answer != nullptr)
                *answer = Kr70IsApartmentThread() ? 1 : 0;
        }
    };
    // Neither possible answer, so the check also fails if the destructor never asked.
    int answer = -1;
    std::thread worker([&answer] {
        // Must stay above CoInitialize, because the order of construction decides which object is
        // destroyed last.
        thread_local LateAsker asker;
        asker.answer = &answer;
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        EXPECT_TRUE(Kr70IsApartmentThread());
    });
    worker.join();
    EXPECT_EQ(answer, 0);
}

TEST(ApartmentTest, AnApartmentThreadHasAMessageQueue)
{
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE posted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    struct Args
    {
        HANDLE ready, posted;
        UINT got = 0;
    } args{ready, posted};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* a = static_cast<Args*>(p);
            CoInitialize(nullptr);
            SetEvent(a->ready);
            WaitForSingleObject(a->posted, INFINITE);
            MSG msg{};
            // The handle value -1 limits the search to messages posted to the thread, not to a
            // window.
            if (PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE))
                a->got = msg.message;
            CoUninitialize();
            return 0;
        },
        &args, 0, &id);
    // Posting to a thread that has no message queue yet fails, so wait until CoInitialize has
    // returned.
    WaitForSingleObject(ready, INFINITE);
    EXPECT_TRUE(PostThreadMessageW(id, WM_APP + 4, 0, 0));
    SetEvent(posted);
    WaitForSingleObject(thread, INFINITE);
    EXPECT_EQ(args.got, WM_APP + 4);
    CloseHandle(thread);
    CloseHandle(ready);
    CloseHandle(posted);
}

} // namespace
