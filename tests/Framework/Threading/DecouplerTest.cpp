// The message decoupler (work handed back to the creating thread's message
// loop, the deferred release) and the invoke decoupler (work on a detached
// thread, after the caller's return).
#include "Framework/InvokeDecoupler.h"
#include "Framework/MessageDecoupler.h"
#include "Platform/ComDef.h"

#include "Framework/Threading/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using kr70test::ApartmentThread;
using kr70test::Eventually;
using kr70test::LogRecorder;

namespace
{

// Records what the decoupler hands it, and on which thread.
class RecordingCallback : public IDecoupledMessages
{
public:
    struct Call
    {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        DWORD threadId;
    };

    void OnDecoupledMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_calls.push_back({message, wParam, lParam, GetCurrentThreadId()});
    }
    void AsynchronousReleaseDTM() override
    {
        m_releaseThreadId = GetCurrentThreadId();
        m_discardsBeforeRelease = Discarded().size();
        ++m_releases;
    }
    // As the DTM object does it: a discarded message's wParam owns a heap
    // text, which is freed here (LeakSanitizer reports a message dropped
    // without this call).
    void OnDiscardedMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        std::unique_ptr<_bstr_t> text(reinterpret_cast<_bstr_t*>(wParam));
        std::lock_guard<std::mutex> guard(m_mutex);
        m_discarded.push_back({message, text ? reinterpret_cast<WPARAM>(text.get()) : 0, lParam, GetCurrentThreadId()});
        m_discardedTexts.push_back(text ? static_cast<const OLECHAR*>(*text) : u"");
    }
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_calls;
    }
    std::vector<Call> Discarded()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_discarded;
    }
    std::vector<std::u16string> DiscardedTexts()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_discardedTexts;
    }

    std::atomic<int> m_releases{0};
    std::atomic<DWORD> m_releaseThreadId{0};
    std::atomic<std::size_t> m_discardsBeforeRelease{0};

private:
    std::mutex m_mutex;
    std::vector<Call> m_calls;
    std::vector<Call> m_discarded;
    std::vector<std::u16string> m_discardedTexts;
};

// A decoupler with its window on the thread; it deletes itself when the
// window goes.
HWND CreateDecouplerWindow(ApartmentThread& thread, IDecoupledMessages* callback)
{
    HWND hWnd = nullptr;
    thread.Run([&] {
        auto* pDecoupler = new CMessageDecoupler();
        pDecoupler->Create(callback);
        hWnd = pDecoupler->m_hWnd;
    });
    return hWnd;
}

// A heap text as the DTM's close request hands it over in wParam.
WPARAM HeapText(const char16_t* text) { return reinterpret_cast<WPARAM>(new _bstr_t(text)); }

} // namespace

TEST(MessageDecoupler, DecoupledMessageReachesTheCallbackOnTheCreatingThreadUnchanged)
{
    ApartmentThread frame;
    RecordingCallback callback;
    HWND hWnd = nullptr;
    CMessageDecoupler* pDecoupler = new CMessageDecoupler();
    frame.Run([&] {
        pDecoupler->Create(&callback);
        hWnd = pDecoupler->m_hWnd;
    });
    ASSERT_NE(hWnd, nullptr);

    ASSERT_TRUE(PostMessageW(hWnd, WM_DECOUPLED_MESSAGE, 0x1234, -5));
    ASSERT_TRUE(Eventually([&] { return callback.Calls().size() == 1; }));
    const auto call = callback.Calls().front();
    EXPECT_EQ(call.message, WM_DECOUPLED_MESSAGE);
    EXPECT_EQ(call.wParam, 0x1234u);
    EXPECT_EQ(call.lParam, -5);
    EXPECT_EQ(call.threadId, frame.ThreadId());

    // Other messages are left to the default processing.
    frame.Run([&] { EXPECT_EQ(SendMessageW(hWnd, WM_USER, 0, 0), 0); });
    EXPECT_EQ(callback.Calls().size(), 1u);

    frame.Run([&] { EXPECT_TRUE(pDecoupler->PostClose()); });
    ASSERT_TRUE(Eventually([&] { return callback.m_releases.load() == 1; }));
}

TEST(MessageDecoupler, CloseMessageDestroysTheWindowAndRunsTheReleaseOnItsThread)
{
    ApartmentThread frame;
    RecordingCallback callback;
    const HWND hWnd = CreateDecouplerWindow(frame, &callback);
    // Any thread may post the close; the work runs on the window's thread.
    ASSERT_TRUE(PostMessageW(hWnd, WM_DECOUPLED_CLOSE, 0, 0));
    ASSERT_TRUE(Eventually([&] { return callback.m_releases.load() == 1; }));
    EXPECT_EQ(callback.m_releaseThreadId.load(), frame.ThreadId());
    EXPECT_FALSE(IsWindow(hWnd));
    // The decoupler is gone (ASan reports a leak otherwise); posts now fail.
    EXPECT_FALSE(PostMessageW(hWnd, WM_DECOUPLED_MESSAGE, 0, 0));
    EXPECT_TRUE(callback.Calls().empty());
}

TEST(MessageDecoupler, DecouplerWithoutCallbackStillClosesAndDeletesItself)
{
    ApartmentThread frame;
    HWND hWnd = nullptr;
    frame.Run([&] {
        auto* pDecoupler = new CMessageDecoupler();
        pDecoupler->Create(nullptr);
        hWnd = pDecoupler->m_hWnd;
        ASSERT_TRUE(PostMessageW(hWnd, WM_DECOUPLED_MESSAGE, 1, 2)); // nobody to tell: ignored
        ASSERT_TRUE(pDecoupler->PostClose());
    });
    ASSERT_TRUE(Eventually([&] { return !IsWindow(hWnd); }));
}

TEST(MessageDecoupler, FailureOfTheCallbackIsLoggedAndDoesNotReachTheMessageLoop)
{
    struct Throwing : RecordingCallback
    {
        void OnDecoupledMessage(UINT, WPARAM, LPARAM) override { throw std::runtime_error("callback failed"); }
    } callback;
    LogRecorder log;
    ApartmentThread frame;
    const HWND hWnd = CreateDecouplerWindow(frame, &callback);
    ASSERT_TRUE(PostMessageW(hWnd, WM_DECOUPLED_MESSAGE, 0, 0));
    ASSERT_TRUE(PostMessageW(hWnd, WM_DECOUPLED_CLOSE, 0, 0));
    ASSERT_TRUE(Eventually([&] { return callback.m_releases.load() == 1; }));
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, 1);
    EXPECT_EQ(entries[0].details, u"callback failed");
}

TEST(MessageDecoupler, MessagesStillQueuedWhenTheWindowGoesAreHandedBackAsDiscarded)
{
    // Two roads to the window's end: the close message served before the
    // messages posted after it, and a window destroyed directly (the DTM
    // object's destruction).
    enum class End
    {
        CloseMessage,
        DestroyWindow
    };
    for (const End end : {End::CloseMessage, End::DestroyWindow})
    {
        SCOPED_TRACE(end == End::CloseMessage ? "close message" : "DestroyWindow");
        ApartmentThread frame;
        RecordingCallback callback;
        const HWND hWnd = CreateDecouplerWindow(frame, &callback);
        frame.Run([&] {
            if (end == End::CloseMessage)
            {
                ASSERT_TRUE(PostMessageW(hWnd, WM_DECOUPLED_CLOSE, 0, 0));
            }
            ASSERT_TRUE(PostMessageW(hWnd, WM_DECOUPLED_MESSAGE, HeapText(u"invoke-1"), 7));
            ASSERT_TRUE(PostMessageW(hWnd, WM_DECOUPLED_MESSAGE, HeapText(u"invoke-2"), 8));
            ASSERT_TRUE(PostMessageW(hWnd, WM_USER, 0, 0)); // not the decoupler's: left alone
            if (end == End::DestroyWindow)
            {
                ASSERT_TRUE(DestroyWindow(hWnd));
            }
        });
        ASSERT_TRUE(Eventually([&] { return callback.m_releases.load() == 1; }));
        EXPECT_FALSE(IsWindow(hWnd));
        // Never served, each handed back once, in posting order, on the
        // window's thread, before the release.
        EXPECT_TRUE(callback.Calls().empty());
        const auto discarded = callback.Discarded();
        ASSERT_EQ(discarded.size(), 2u);
        EXPECT_EQ(callback.DiscardedTexts(), (std::vector<std::u16string>{u"invoke-1", u"invoke-2"}));
        for (const auto& call : discarded)
        {
            EXPECT_EQ(call.message, WM_DECOUPLED_MESSAGE);
            EXPECT_EQ(call.threadId, frame.ThreadId());
        }
        EXPECT_EQ(discarded[0].lParam, 7);
        EXPECT_EQ(discarded[1].lParam, 8);
        EXPECT_EQ(callback.m_discardsBeforeRelease.load(), 2u);
    }
}

namespace
{

std::atomic<int> g_liveCommands{0};

class Command : public IDecoupledFunctionObject
{
public:
    Command(HANDLE hCallerReturned, bool fail) : m_hCallerReturned(hCallerReturned), m_fail(fail) { ++g_liveCommands; }
    ~Command() override
    {
        // Deleted after the thread has left its apartment, also after a failure.
        s_apartmentAtDelete = Kr70IsApartmentThread();
        --g_liveCommands;
    }
    void Execute() override
    {
        s_threadId = GetCurrentThreadId();
        s_inApartment = Kr70IsApartmentThread();
        // The caller signals only once Invoke has returned; an Invoke that
        // waited for the work would leave this wait to time out.
        s_callerReturnedFirst = WaitForSingleObject(m_hCallerReturned, 20000) == WAIT_OBJECT_0;
        if (m_fail)
            throw std::runtime_error("execute failed");
    }
    static inline std::atomic<DWORD> s_threadId{0};
    static inline std::atomic<bool> s_inApartment{false};
    static inline std::atomic<bool> s_callerReturnedFirst{false};
    static inline std::atomic<bool> s_apartmentAtDelete{true};

private:
    HANDLE m_hCallerReturned;
    bool m_fail;
};

} // namespace

TEST(InvokeDecoupler, NullObjectStartsNothing)
{
    CInvokeDecoupler decoupler;
    EXPECT_FALSE(decoupler.Invoke(nullptr));
}

TEST(InvokeDecoupler, ObjectRunsDetachedInItsOwnApartmentAfterTheCallerReturned)
{
    LogRecorder log;
    g_liveCommands = 0;
    Command::s_apartmentAtDelete = true;
    HANDLE hReturned = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    {
        CInvokeDecoupler decoupler;
        ASSERT_TRUE(decoupler.Invoke(new Command(hReturned, false)));
    }
    SetEvent(hReturned);
    ASSERT_TRUE(Eventually([] { return g_liveCommands.load() == 0; }));
    EXPECT_TRUE(Command::s_callerReturnedFirst.load());
    EXPECT_TRUE(Command::s_inApartment.load());
    EXPECT_NE(Command::s_threadId.load(), GetCurrentThreadId());
    EXPECT_FALSE(Command::s_apartmentAtDelete.load());
    EXPECT_TRUE(log.Entries().empty());
    CloseHandle(hReturned);
}

TEST(InvokeDecoupler, ThrowingObjectIsDeletedAndItsFailureLoggedOnce)
{
    LogRecorder log;
    g_liveCommands = 0;
    Command::s_apartmentAtDelete = true;
    HANDLE hReturned = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    CInvokeDecoupler decoupler;
    ASSERT_TRUE(decoupler.Invoke(new Command(hReturned, true)));
    ASSERT_TRUE(Eventually([&] { return g_liveCommands.load() == 0 && !log.Entries().empty(); }));
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, 1);
    EXPECT_EQ(entries[0].message, u"C++ Exception");
    EXPECT_EQ(entries[0].details, u"execute failed");
    EXPECT_EQ(entries[0].position.rfind(u" (", 0), 0u) << "the position carries an empty method name";
    EXPECT_FALSE(Command::s_apartmentAtDelete.load()) << "the apartment was not left after the failure";
    CloseHandle(hReturned);
}
