// Fixtures of the threads tests: a thread with an apartment and a message
// loop that runs work handed to it, and a test clock installed per test.
#pragma once

#include "Platform/Apartment.h"
#include "Platform/Clock.h"
#include "Platform/Messages.h"
#include "Platform/Threads.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace threads_test
{

// A thread that initializes a single-threaded apartment and runs
// GetMessageW/DispatchMessageW until WM_QUIT. Run() executes work there.
class ApartmentThread
{
public:
    ApartmentThread()
    {
        m_ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        unsigned id = 0;
        m_thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Main, this, 0, &id));
        m_id = id;
        WaitForSingleObject(m_ready, INFINITE);
    }
    ~ApartmentThread()
    {
        if (m_thread != nullptr)
            Stop();
        CloseHandle(m_ready);
    }
    ApartmentThread(const ApartmentThread&) = delete;
    ApartmentThread& operator=(const ApartmentThread&) = delete;

    DWORD Id() const { return m_id; }
    std::thread::id NativeId() const { return m_nativeId; }
    HANDLE Handle() const { return m_thread; }

    // Runs `work` on the thread from its message loop and waits for it
    // (plainly: the calling thread's messages are not served meanwhile).
    void Run(std::function<void()> work)
    {
        HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        auto* item = new Work{std::move(work), done};
        ASSERT_TRUE(PostThreadMessageW(m_id, kRunMessage, 0, reinterpret_cast<LPARAM>(item)));
        WaitForSingleObject(done, INFINITE);
        CloseHandle(done);
    }

    // Posts WM_QUIT, waits for the end of the thread and returns its exit code.
    DWORD Stop()
    {
        PostThreadMessageW(m_id, WM_QUIT, 0, 0);
        WaitForSingleObject(m_thread, INFINITE);
        DWORD code = 0;
        GetExitCodeThread(m_thread, &code);
        CloseHandle(m_thread);
        m_thread = nullptr;
        return code;
    }

private:
    static constexpr UINT kRunMessage = WM_APP + 0x123;
    struct Work
    {
        std::function<void()> work;
        HANDLE done;
    };

    static unsigned __stdcall Main(void* argument)
    {
        auto* self = static_cast<ApartmentThread*>(argument);
        CoInitialize(nullptr);
        self->m_nativeId = std::this_thread::get_id();
        MSG msg{};
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        SetEvent(self->m_ready);
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        {
            if (msg.hwnd == nullptr && msg.message == kRunMessage)
            {
                auto* item = reinterpret_cast<Work*>(msg.lParam);
                item->work();
                SetEvent(item->done);
                delete item;
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        CoUninitialize();
        return 7;
    }

    HANDLE m_ready = nullptr;
    HANDLE m_thread = nullptr;
    DWORD m_id = 0;
    std::thread::id m_nativeId;
};

// Installs a manual clock for one test.
class ManualClockTest : public ::testing::Test
{
protected:
    void SetUp() override { Kr70SetClock(&clock); }
    void TearDown() override { Kr70SetClock(nullptr); }

    // Waits until `count` threads sit in a timed wait, then advances.
    void AdvanceWhenWaiting(std::size_t count, ULONGLONG milliseconds)
    {
        ASSERT_TRUE(Kr70ManualClock::WaitForTimedWaiters(count));
        clock.Advance(milliseconds);
    }

    Kr70ManualClock clock{1000};
};

// Serves the calling thread's messages, dropping keyboard and mouse input,
// while it waits for `handle` (the pumping wait of apartment threads).
inline DWORD PumpingWait(HANDLE handle)
{
    for (;;)
    {
        const DWORD result = MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_ALLINPUT);
        if (result != WAIT_OBJECT_0 + 1)
            return result;
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            const bool input = (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ||
                               (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST);
            if (!input)
                DispatchMessageW(&msg);
        }
    }
}

} // namespace threads_test
