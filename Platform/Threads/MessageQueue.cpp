// Per-thread message queues: posting, sending, retrieval, dispatch and timers.
#include "Platform/Messages.h"

#include "Platform/Threads/Kernel.h"
#include "Platform/Windows/WindowSystem.h"

#include <algorithm>

namespace kr70::threads
{
namespace
{

// The window filter that selects thread messages only.
HWND ThreadMessagesOnly()
{
    // The handle value -1 marks this filter. MatchesWindow tests for it before it compares
    // handles, so -1 is never looked for as a real window.
    return reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
}
// SetTimer clamps every interval to these bounds. The lower one also keeps `elapse` above zero,
// which the catch-up loop in TakeMessageLocked needs in order to end.
constexpr UINT kMinimumTimerInterval = 10;
constexpr UINT kMaximumTimerInterval = 0x7FFFFFFF;

struct Filter
{
    HWND hwnd;
    UINT min;
    UINT max;

    bool MatchesWindow(HWND target) const
    {
        // A null filter window lets everything through, thread messages (null target) included.
        if (hwnd == nullptr)
            return true;
        if (hwnd == ThreadMessagesOnly())
            return target == nullptr;
        return target == hwnd;
    }
    bool MatchesMessage(UINT message) const
    {
        // Both bounds zero means no filter. Otherwise the range is inclusive, and a `min` above
        // `max` matches nothing.
        return (min == 0 && max == 0) || (message >= min && message <= max);
    }
};

// Maps a posted message to the QS_ bits that HasMessageFor tests against a wake mask. Sent
// messages, quit, paint and timers have no entry in `posted` and are tested there separately.
DWORD QueueStatusOf(UINT message)
{
    if (message >= WM_KEYFIRST && message <= WM_KEYLAST)
        return QS_KEY;
    if (message == WM_MOUSEFIRST)
        return QS_MOUSEMOVE;
    if (message > WM_MOUSEFIRST && message <= WM_MOUSELAST)
        return QS_MOUSEBUTTON;
    return QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
}

bool IsDue(const Timer& timer, ULONGLONG now)
{
    // Inclusive, so that a thread whose wait ends exactly at `due` finds the timer ready instead
    // of blocking again.
    return timer.due <= now;
}

// Lock held: removes (or copies) the next message that the filter lets through.
bool TakeMessageLocked(Kernel& k, ThreadState& me, const Filter& filter, bool remove, MSG* out) KR70_REQUIRES(k.mutex)
{
    // The order of the sources is the priority: posted messages first, then quit, paint and
    // timers. Within `posted` the oldest match wins, and messages the filter rejects keep their
    // place.
    for (auto it = me.posted.begin(); it != me.posted.end(); ++it)
    {
        if (filter.MatchesWindow(it->hwnd) && filter.MatchesMessage(it->message))
        {
            *out = *it;
            if (remove)
                me.posted.erase(it);
            return true;
        }
    }
    const ULONGLONG now = Kr70GetClock().NowMilliseconds();
    // WM_QUIT is made from the flag only once no posted message matches, so messages posted before
    // or after PostQuitMessage are still retrieved first. It belongs to no window, so a filter on
    // one window holds it back.
    if (me.quitPending && filter.MatchesMessage(WM_QUIT) &&
        (filter.hwnd == nullptr || filter.hwnd == ThreadMessagesOnly()))
    {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(me.quitCode), 0, static_cast<DWORD>(now), {0, 0}};
        if (remove)
            me.quitPending = false;
        return true;
    }
    if (filter.MatchesMessage(WM_PAINT) && kr70::windows::TakePaintLocked(k, me, filter.hwnd, out))
        return true;
    if (!filter.MatchesMessage(WM_TIMER))
        return false;
    // Among the due timers the one longest overdue is taken, so a short interval cannot starve a
    // longer one. On a tie the strict comparison keeps the timer that stands first in the list.
    Timer* next = nullptr;
    for (Timer& timer : me.timers)
    {
        if (IsDue(timer, now) && filter.MatchesWindow(timer.hwnd) && (next == nullptr || timer.due < next->due))
            next = &timer;
    }
    if (next == nullptr)
        return false;
    *out = MSG{next->hwnd, WM_TIMER, next->id, reinterpret_cast<LPARAM>(next->proc), static_cast<DWORD>(now), {0, 0}};
    // Ticks missed while the thread was busy collapse into one message. With `elapse` 100, `due`
    // 1000 and `now` 1250, `due` steps through 1100 and 1200 to 1300. A peek without removal
    // leaves `due` alone, so the same tick is found again.
    if (remove)
    {
        // One WM_TIMER at a time: the next one falls on the timer's own schedule after now.
        while (next->due <= now)
            next->due += next->elapse;
    }
    return true;
}

// Lock held: the earliest due time of the timers the filter would retrieve.
Deadline NextTimerDueFor(const ThreadState& me, const Filter& filter)
{
    // Timers that the filter rejects must not shorten the wait: an overdue one would end each wait
    // at once without giving GetMessageW anything to return, and its loop would spin.
    Deadline next = Deadline::Never();
    if (!filter.MatchesMessage(WM_TIMER))
        return next;
    for (const Timer& timer : me.timers)
    {
        if (filter.MatchesWindow(timer.hwnd))
            next = next.EarlierOf(Deadline::At(timer.due));
    }
    return next;
}

// Calls the current window procedure of a window of the calling thread.
LRESULT CallOwnWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const ThreadState& me)
{
    // The procedure is copied under the lock and called after it is dropped, because it may send,
    // post or destroy windows, each of which takes the lock. A window that is gone by now, or that
    // belongs to another thread, yields 0.
    WNDPROC proc = nullptr;
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        Window* window = FindWindowLocked(k, hwnd);
        if (window == nullptr || window->owner.get() != &me)
            return 0;
        proc = window->proc;
    }
    return proc == nullptr ? 0 : kr70::windows::CallProc(proc, hwnd, message, wParam, lParam);
}

} // namespace

void EnsureQueue(ThreadState& thread)
{
    // PostLocked refuses a thread without this flag, so the functions through which a thread uses
    // its own messages set it first.
    thread.hasQueue = true;
}

bool PostLocked(Kernel& k, ThreadState& target, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) KR70_REQUIRES(k.mutex)
{
    // `alive` is cleared in the same locked section in which FinishThread empties the queue, so
    // nothing can be added to a queue already cleaned up.
    if (!target.alive || !target.hasQueue || target.posted.size() >= KR70_POSTED_MESSAGE_LIMIT)
        return false;
    // Time and mouse position are those of the posting, not of the retrieval.
    target.posted.push_back(MSG{hwnd, message, wParam, lParam, GetTickCount(), k.cursor});
    kr70::windows::SpyRecord(Kr70SpyKind::Posted, hwnd, message, wParam, lParam);
    Wake(target);
    return true;
}

bool HasMessageFor(Kernel& k, const ThreadState& thread, DWORD wakeMask)
{
    // Mirrors the sources of TakeMessageLocked without a window or message filter and without
    // taking anything; only the mask decides which of them count.
    if ((wakeMask & QS_SENDMESSAGE) != 0 && !thread.incoming.empty())
        return true;
    for (const MSG& msg : thread.posted)
    {
        if ((QueueStatusOf(msg.message) & wakeMask) != 0)
            return true;
    }
    if (thread.quitPending && (wakeMask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) != 0)
        return true;
    if ((wakeMask & QS_PAINT) != 0 && kr70::windows::HasPaintLocked(k, thread))
        return true;
    if ((wakeMask & QS_TIMER) != 0)
    {
        const ULONGLONG now = Kr70GetClock().NowMilliseconds();
        for (const Timer& timer : thread.timers)
        {
            if (IsDue(timer, now))
                return true;
        }
    }
    return false;
}

Deadline NextTimerDue(const ThreadState& thread)
{
    return NextTimerDueFor(thread, Filter{nullptr, 0, 0});
}

void ServeSent(const std::shared_ptr<SentMessage>& sent)
{
    // The sender is released even when the window procedure throws.
    struct Completion
    {
        // The message was taken off `incoming` before this call, so the end of the thread no
        // longer answers it; this destructor must. After a throw `result` is still 0, and that is
        // what the sender gets. Once `done` is set and the lock is left, the sender's record may
        // go, so `sender` is not touched again.
        const std::shared_ptr<SentMessage>& sent;
        LRESULT result = 0;
        ~Completion()
        {
            Kernel& k = TheKernel();
            Lock lock(k.mutex);
            sent->result = result;
            sent->done = true;
            Wake(*sent->sender);
        }
    } completion{sent};
    completion.result = CallOwnWindow(sent->hwnd, sent->message, sent->wParam, sent->lParam, CurrentThread());
}

} // namespace kr70::threads

using namespace kr70::threads;

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    try
    {
        ThreadState& me = CurrentThread();
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        if (hwnd == nullptr)
        {
            // Posting to a null window goes to the caller's own queue, which is made here if need
            // be. For a window of another thread no queue is made on its behalf.
            EnsureQueue(me);
            return PostLocked(k, me, nullptr, message, wParam, lParam) ? TRUE : FALSE;
        }
        Window* window = FindWindowLocked(k, hwnd);
        if (window == nullptr)
            return FALSE;
        return PostLocked(k, *window->owner, hwnd, message, wParam, lParam) ? TRUE : FALSE;
    }
    catch (...)
    {
        return FALSE;
    }
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    try
    {
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        const auto found = k.threads.find(threadId);
        if (found == k.threads.end())
            return FALSE;
        // The table holds weak references; this one keeps the record alive while the message is
        // added. The post fails until the target thread has a queue.
        const std::shared_ptr<ThreadState> target = found->second.lock();
        if (!target)
            return FALSE;
        return PostLocked(k, *target, nullptr, message, wParam, lParam) ? TRUE : FALSE;
    }
    catch (...)
    {
        return FALSE;
    }
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const std::shared_ptr<ThreadState> me = CurrentThreadShared();
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    EnsureQueue(*me);
    Window* window = FindWindowLocked(k, hwnd);
    if (window == nullptr)
        return 0;
    kr70::windows::SpyRecord(Kr70SpyKind::Sent, hwnd, message, wParam, lParam);
    // A send within the thread is a direct call that bypasses the queue, so it overtakes messages
    // already posted. `window` points into the table and may go stale once the lock is dropped,
    // hence the copy of `proc`.
    if (window->owner == me)
    {
        WNDPROC proc = window->proc;
        lock.unlock();
        return proc == nullptr ? 0 : kr70::windows::CallProc(proc, hwnd, message, wParam, lParam);
    }
    const std::shared_ptr<ThreadState> target = window->owner;
    // Checked in the same locked section that queues the message: either the target is seen as
    // ended here, or FinishThread finds the message in `incoming` and answers it with 0. The
    // sender therefore cannot be left waiting for a thread that has ended.
    if (!target->alive)
        return 0;
    auto sent = std::make_shared<SentMessage>();
    sent->sender = me.get();
    sent->hwnd = hwnd;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    target->incoming.push_back(sent);
    Wake(*target);
    // `done` is tested again after every wake, since a wake may come from a posted message or for
    // no reason. The test and the block share one locked section, so an answer cannot slip in
    // between them unnoticed.
    while (!sent->done)
    {
        if (!me->incoming.empty())
        {
            // Serve what is sent to us meanwhile, so that two threads sending
            // to each other do not dead-lock.
            auto incoming = std::move(me->incoming.front());
            // Removed before the lock is dropped: the window procedure may itself retrieve or send
            // messages, and would otherwise serve this one a second time.
            me->incoming.pop_front();
            lock.unlock();
            ServeSent(incoming);
            lock.lock();
            continue;
        }
        BlockOnce(k, lock, *me, Deadline::Never());
    }
    return sent->result;
}

void PostQuitMessage(int exitCode) noexcept
{
    ThreadState& me = CurrentThread();
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    EnsureQueue(me);
    // Only a flag and one code are kept, so calls with 1 and then 2 before a retrieval give a
    // single WM_QUIT with code 2. No wake is needed, as the thread that would retrieve it is the
    // one running here.
    me.quitPending = true;
    me.quitCode = exitCode;
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (msg == nullptr)
        return FALSE;
    ThreadState& me = CurrentThread();
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    EnsureQueue(me);
    // Sent messages are served before anything is retrieved, whatever the filter. The lock is held
    // from the last look at `incoming` through TakeMessageLocked.
    while (!me.incoming.empty())
    {
        auto sent = std::move(me.incoming.front());
        me.incoming.pop_front();
        lock.unlock();
        ServeSent(sent);
        lock.lock();
    }
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    if (!TakeMessageLocked(k, me, Filter{hwnd, filterMin, filterMax}, remove, msg))
        return FALSE;
    // OnMessageTaken runs without the lock, in keeping with the rule that nothing outside the
    // facility is called under it.
    lock.unlock();
    kr70::windows::OnMessageTaken(msg, remove);
    return TRUE;
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (msg == nullptr)
        return -1;
    ThreadState& me = CurrentThread();
    Kernel& k = TheKernel();
    const Filter filter{hwnd, filterMin, filterMax};
    // Checked once, before the loop: -1 reports a window that does not exist or belongs to another
    // thread, as distinct from 0 for WM_QUIT.
    if (hwnd != nullptr && hwnd != ThreadMessagesOnly())
    {
        Lock lock(k.mutex);
        Window* window = FindWindowLocked(k, hwnd);
        if (window == nullptr || window->owner.get() != &me)
            return -1;
    }
    for (;;)
    {
        if (PeekMessageW(msg, hwnd, filterMin, filterMax, PM_REMOVE))
            return msg->message == WM_QUIT ? FALSE : TRUE;
        Lock lock(k.mutex);
        MSG probe{};
        // PeekMessageW dropped the lock after finding nothing, so a message may have arrived
        // since. This second look shares its locked section with the block, so no wake is lost. It
        // removes nothing; the next PeekMessageW does the taking.
        if (!me.incoming.empty() || TakeMessageLocked(k, me, filter, false, &probe))
            continue;
        BlockOnce(k, lock, me, NextTimerDueFor(me, filter));
    }
}

LRESULT DispatchMessageW(const MSG* msg)
{
    if (msg == nullptr)
        return 0;
    ThreadState& me = CurrentThread();
    if (msg->message == WM_TIMER && msg->lParam != 0)
    {
        // Only a timer procedure that this thread's timer really has is called.
        const auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        {
            Kernel& k = TheKernel();
            Lock lock(k.mutex);
            // A timer killed or given another procedure between retrieval and dispatch no longer
            // matches, and its message is dropped. The lock is left before the call, so the
            // procedure may use SetTimer and KillTimer.
            const bool known = std::any_of(me.timers.begin(), me.timers.end(), [&](const Timer& t) {
                return t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc;
            });
            if (!known)
                return 0;
        }
        try
        {
            proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        }
        catch (...)
        {
            Kr70WindowLog("an exception left a timer procedure");
        }
        return 0;
    }
    if (msg->hwnd == nullptr)
        return 0;
    return CallOwnWindow(msg->hwnd, msg->message, msg->wParam, msg->lParam, me);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask) noexcept
{
    return WaitForObjects(count, handles, waitAll, milliseconds, true, wakeMask);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC timerProc) noexcept
{
    try
    {
        ThreadState& me = CurrentThread();
        Kernel& k = TheKernel();
        Lock lock(k.mutex);
        EnsureQueue(me);
        if (hwnd != nullptr)
        {
            Window* window = FindWindowLocked(k, hwnd);
            if (window == nullptr || window->owner.get() != &me)
                return 0;
        }
        else if (id == 0 || std::none_of(me.timers.begin(), me.timers.end(),
                                         [&](const Timer& t) { return t.hwnd == nullptr && t.id == id; }))
        {
            // A thread timer keeps the caller's id only when it replaces an existing one. The
            // first SetTimer(nullptr, 5, ...) gets 0x7F00, and passing 0x7F00 later resets that
            // timer.
            id = me.nextThreadTimerId++;
        }
        elapse = std::clamp(elapse, kMinimumTimerInterval, kMaximumTimerInterval);
        const ULONGLONG due = Kr70GetClock().NowMilliseconds() + elapse;
        const auto existing =
            std::find_if(me.timers.begin(), me.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
        // Setting an existing timer replaces its interval and procedure and restarts its period
        // from now.
        if (existing != me.timers.end())
            *existing = Timer{hwnd, id, elapse, timerProc, due};
        else
            me.timers.push_back(Timer{hwnd, id, elapse, timerProc, due});
        // Zero means failure, so a window timer with id 0 reports 1, though it is stored under 0.
        return id != 0 ? id : 1;
    }
    catch (...)
    {
        return 0;
    }
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) noexcept
{
    ThreadState& me = CurrentThread();
    Kernel& k = TheKernel();
    Lock lock(k.mutex);
    if (hwnd != nullptr)
    {
        Window* window = FindWindowLocked(k, hwnd);
        if (window == nullptr || window->owner.get() != &me)
            return FALSE;
    }
    // WM_TIMER is made at retrieval and not queued by the timer, so removing the entry is enough
    // to stop further ticks.
    const auto removed = std::erase_if(me.timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    return removed > 0 ? TRUE : FALSE;
}
