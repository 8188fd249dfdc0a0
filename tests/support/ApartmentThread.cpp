/*
 * Runs functions on a dedicated thread that has a COM apartment and a message-only window. A
 * caller wraps its function in a Work item and posts the item's address to that window, where
 * WindowProc hands it to Execute. An item that is waited for lives on the caller's stack and is
 * signalled through an event, while a posted item lives on the heap and is deleted on the thread.
 * The constructor waits until the thread has tried to create its window, and after Stop has ended
 * the loop, Main releases what is still queued.
 */
#include "support/ApartmentThread.h"

#include "Platform/Apartment.h"
#include "Platform/OleAuto.h"
#include "Platform/Messages.h"
#include "Platform/Threads.h"

#include <cstdio>
#include <mutex>

namespace testsupport
{

namespace
{
constexpr UINT kRunMessage = WM_APP + 0x3A1;
constexpr WCHAR kWindowClass[] = u"Kr70TestApartmentThread";

// The class is registered once per process because all these threads use the same class name;
// call_once also covers threads being constructed at the same time.
void RegisterWindowClassOnce(WNDPROC procedure)
{
    static std::once_flag once;
    std::call_once(once, [procedure] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = procedure;
        windowClass.lpszClassName = kWindowClass;
        RegisterClassExW(&windowClass);
    });
}

bool IsInput(UINT message)
{
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}
} // namespace

// One piece of work. `done` is null for posted work, which the thread deletes.
struct ApartmentThread::Work
{
    std::function<void()> function;
    HANDLE done = nullptr;
    std::exception_ptr error;
    std::string threadName;
};

DWORD PumpingWait(HANDLE handle, DWORD milliseconds)
{
    if (!Kr70IsApartmentThread())
        return WaitForSingleObject(handle, milliseconds);
    const DWORD start = GetTickCount();
    for (;;)
    {
        DWORD remaining = INFINITE;
        if (milliseconds != INFINITE)
        {
            // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to
            // 0x10 gives 0x20, that is 32 ms.
            const DWORD elapsed = GetTickCount() - start;
            remaining = elapsed >= milliseconds ? 0 : milliseconds - elapsed;
        }
        const DWORD result = MsgWaitForMultipleObjects(1, &handle, FALSE, remaining, QS_ALLINPUT);
        // WAIT_OBJECT_0 + 1 means that messages arrived, not that the handle was signalled. Any
        // other result, a timeout or failure included, ends the wait.
        if (result != WAIT_OBJECT_0 + 1)
            return result;
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            if (msg.message == WM_QUIT)
            {
                // Keep the quit for the loop that owns it.
                PostQuitMessage(static_cast<int>(msg.wParam));
                // With the quit back in the queue, another pass would fetch it again at once, so
                // the rest of the wait serves no messages.
                return WaitForSingleObject(handle, remaining);
            }
            // Input has already been taken off the queue at this point, so not dispatching it
            // discards it.
            if (!IsInput(msg.message))
                DispatchMessageW(&msg);
        }
    }
}

ApartmentThread::ApartmentThread(std::string name) : m_name(std::move(name))
{
    RegisterWindowClassOnce(&WindowProc);
    m_ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    unsigned id = 0;
    m_thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &Main, this, 0, &id));
    m_threadId = id;
    // If the thread could not be started, nothing would ever signal this event.
    if (m_thread != nullptr)
        WaitForSingleObject(m_ready, INFINITE);
}

ApartmentThread::~ApartmentThread()
{
    Stop();
    CloseHandle(m_ready);
}

bool ApartmentThread::IsCurrent() const
{
    return GetCurrentThreadId() == m_threadId;
}

unsigned __stdcall ApartmentThread::Main(void* argument)
{
    auto* self = static_cast<ApartmentThread*>(argument);
    CoInitialize(nullptr);
    MSG msg{};
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // the queue exists from here on
    // Created on this thread because a window's messages go to the thread that created it; the
    // event follows, so the constructor returns with m_window already assigned.
    self->m_window = CreateWindowExW(0, kWindowClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetEvent(self->m_ready);
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Work still queued behind the quit is not run; its waiters are released.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        if (msg.message == kRunMessage)
        {
            auto* work = reinterpret_cast<Work*>(msg.lParam);
            if (work->done != nullptr)
            {
                // The error is stored before the event is set, because the waiter may read and
                // destroy the item as soon as it is signalled.
                work->error = std::make_exception_ptr(std::runtime_error("apartment thread stopped"));
                SetEvent(work->done);
            }
            else
            {
                delete work;
            }
        }
    }
    DestroyWindow(self->m_window);
    CoUninitialize();
    return 0;
}

LRESULT CALLBACK ApartmentThread::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kRunMessage)
    {
        Execute(reinterpret_cast<Work*>(lParam));
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void ApartmentThread::Execute(Work* work) noexcept
{
    try
    {
        work->function();
    }
    catch (...)
    {
        work->error = std::current_exception();
    }
    if (work->done != nullptr)
    {
        SetEvent(work->done); // the waiter owns the item
        return;
    }
    if (work->error)
    {
        try
        {
            std::rethrow_exception(work->error);
        }
        catch (const std::exception& e)
        {
            std::fprintf(stderr, "posted work on thread '%s' failed: %s\n", work->threadName.c_str(), e.what());
        }
        catch (...)
        {
            std::fprintf(stderr, "posted work on thread '%s' failed\n", work->threadName.c_str());
        }
    }
    delete work;
}

void ApartmentThread::RunVoid(std::function<void()> function)
{
    if (IsCurrent())
    {
        function();
        return;
    }
    if (m_thread == nullptr)
        throw std::runtime_error("apartment thread '" + m_name + "' is not running");
    // The thread writes to this item on the caller's stack, so the wait below has no timeout;
    // returning early would leave the thread with a dangling pointer.
    Work work{std::move(function), CreateEventW(nullptr, TRUE, FALSE, nullptr), nullptr, m_name};
    if (!PostMessageW(m_window, kRunMessage, 0, reinterpret_cast<LPARAM>(&work)))
    {
        CloseHandle(work.done);
        throw std::runtime_error("cannot post to apartment thread '" + m_name + "'");
    }
    PumpingWait(work.done, INFINITE);
    CloseHandle(work.done);
    if (work.error)
        std::rethrow_exception(work.error);
}

bool ApartmentThread::Post(std::function<void()> function)
{
    if (m_thread == nullptr)
        return false;
    // Once the message is posted the item belongs to the thread, which deletes it in Execute or
    // while draining the queue in Main; only a failed post leaves it to be deleted here.
    auto* work = new Work{std::move(function), nullptr, nullptr, m_name};
    if (!PostMessageW(m_window, kRunMessage, 0, reinterpret_cast<LPARAM>(work)))
    {
        delete work;
        return false;
    }
    return true;
}

void ApartmentThread::Stop(std::function<void()> cleanup)
{
    if (m_thread == nullptr)
        return;
    // Cleanup needs the loop to be running, so it has to finish before the quit is posted.
    if (cleanup)
        RunVoid(std::move(cleanup));
    PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    // The null handle marks the thread as stopped: a second Stop returns at once, Post answers
    // false and RunVoid throws when called from another thread.
    m_thread = nullptr;
}

} // namespace testsupport
