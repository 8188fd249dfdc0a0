// A thread with a single-threaded apartment and a message loop, on which
// tests run work the way an application thread would: the frame's thread,
// a control's thread, a DTM-side worker.
//
// Work reaches the thread through a hidden window of its own, so it runs
// from any loop that serves the thread's messages: the thread's main loop,
// and also a pumping wait or a proxied COM call that the thread itself is
// waiting in (a nested loop).
//
// Lives on: created and stopped by one controlling thread (the test's);
// Run and Post may be called from any thread.
#pragma once

#include "Platform/Messages.h"
#include "Platform/WinTypes.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace testsupport
{

class ApartmentThread
{
public:
    // Starts the thread and waits until its apartment and loop are ready.
    // `name` is for diagnostics only.
    explicit ApartmentThread(std::string name = "apartment");
    // Stops the thread (see Stop).
    ~ApartmentThread();
    ApartmentThread(const ApartmentThread&) = delete;
    ApartmentThread& operator=(const ApartmentThread&) = delete;

    DWORD ThreadId() const { return m_threadId; }
    const std::string& Name() const { return m_name; }
    bool IsCurrent() const;
    bool IsRunning() const { return m_thread != nullptr; }

    // Runs `work` on the thread and returns its result; an exception thrown
    // by `work` is thrown again here. Called on the thread itself, it runs
    // the work directly. While it waits, a calling apartment thread serves
    // its own messages (so that calls back into it get through); another
    // caller just blocks.
    template <class F>
    auto Run(F&& work) -> std::invoke_result_t<F&>
    {
        using R = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<R>)
        {
            RunVoid(std::function<void()>(std::forward<F>(work)));
        }
        else
        {
            std::unique_ptr<R> result;
            RunVoid([&]() { result = std::make_unique<R>(work()); });
            return std::move(*result);
        }
    }

    // Queues `work` to run on the thread later; returns at once. False when
    // the thread has stopped. An exception of posted work is reported on
    // stderr and dropped.
    bool Post(std::function<void()> work);

    // Lets every message posted to the thread before this call be served.
    void Flush() { Run([] {}); }

    // Runs `cleanup` on the thread (for example releasing the objects that
    // live there), ends its loop, waits for the thread to end and closes its
    // apartment. Idempotent; the destructor calls it with no cleanup.
    void Stop(std::function<void()> cleanup = {});

private:
    struct Work;
    static unsigned __stdcall Main(void* self);
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static void Execute(Work* work) noexcept;
    void RunVoid(std::function<void()> work);

    std::string m_name;
    HANDLE m_thread = nullptr;
    HANDLE m_ready = nullptr;
    DWORD m_threadId = 0;
    HWND m_window = nullptr;
};

// Serves the calling thread's messages (except keyboard and mouse input)
// until `handle` is signalled or `milliseconds` pass; the result is that of
// the wait (WAIT_OBJECT_0, WAIT_TIMEOUT, ...). Plain wait on a thread
// without an apartment.
DWORD PumpingWait(HANDLE handle, DWORD milliseconds);

} // namespace testsupport
