// A queue plus the thread that works it off: items run one at a time, in list
// order, on the queue's own thread, through a member operation of the owner.
// The DTM core runs its device requests on one (Dtm/CoreImpl/Request.h), the
// user-interface manager its control notifications on another.
//
// Lives on: the owner's thread starts and stops it; any thread may queue;
// the handler runs on the worker thread, outside both locks. Lock order: the
// state lock before the queue lock, never the reverse. The queue lock guards
// the items, the state lock the gate (checked by Clang, Platform/ThreadSafety.h).
//
// Failure behaviour: Start throws std::runtime_error when no thread can be
// created; a refused enqueue answers false and the item stays the caller's;
// the handler must not let an exception escape (nothing here catches it).
//
// Memory: a queued item costs the queue one pointer in a block of pointers,
// no list node of its own, so that a long backlog of small items stays small.
#pragma once

#include "Framework/Threading/AutoLock.h"
#include "Framework/Threading/MessagePump.h"
#include "Framework/Threading/PredicateBase.h"
#include "Framework/Threading/StartThread.h"

#include "Platform/Apartment.h"
#include "Platform/OleAuto.h"
#include "Platform/Threads.h"

#include <atomic>
#include <deque>
#include <functional>
#include <list>
#include <stdexcept>

namespace Threading
{

template <class TOwner, class TItem>
class CWorkerQueue
{
public:
    // ownsItems: the queue deletes every item after its handler ran and every
    // item it removes. initializeCom 1: the worker thread enters a
    // single-threaded apartment of its own.
    CWorkerQueue(bool ownsItems, LONG initializeCom) : m_bOwnsItems(ownsItems), m_initializeCom(initializeCom)
    {
        InitializeCriticalSection(&m_queueLock);
        InitializeCriticalSection(&m_stateLock);
        m_hStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_hItems = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_hPause = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        m_hResume = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        m_hPaused = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }

    // The owner stops the queue before it goes. Should the thread still run
    // here, the queued items are discarded without running (the owner may be
    // half destroyed already) and the thread is ended before the events it
    // waits on are closed.
    virtual ~CWorkerQueue()
    {
        if (IsRunning() && m_threadId.load() != GetCurrentThreadId())
        {
            DiscardAll();
            Stop(false);
        }
        CloseHandle(m_hPaused);
        CloseHandle(m_hResume);
        CloseHandle(m_hPause);
        CloseHandle(m_hItems);
        CloseHandle(m_hStop);
        DeleteCriticalSection(&m_stateLock);
        DeleteCriticalSection(&m_queueLock);
    }

    CWorkerQueue(const CWorkerQueue&) = delete;
    CWorkerQueue& operator=(const CWorkerQueue&) = delete;

    // Starts the worker thread with this owner and handler and opens the gate;
    // does nothing while a thread runs (the arguments are then ignored).
    template <class TResult>
    void Start(TOwner* pOwner, TResult (TOwner::*pHandler)(TItem*))
    {
        CAutoLock lock(&m_stateLock);
        if (IsRunning())
            return;
        m_pOwner = pOwner;
        m_handler = [pHandler](TOwner* pTarget, TItem* pItem) { (pTarget->*pHandler)(pItem); };
        const ThreadStartResult started = StartThread(this, &CWorkerQueue::ThreadProc);
        if (started.hThread == nullptr || started.hThread == INVALID_HANDLE_VALUE)
            throw std::runtime_error("CWorkerQueue: Thread creation failed!");
        m_threadId = started.threadId;
        m_hThread = started.hThread;
        m_bAccepting = true;
        m_bPaused = false;
        m_pauses = 0;
    }

    // Queues the item before all others; false (item not taken) while the
    // queue does not run or its gate is closed.
    bool EnqueueFront(TItem* pItem) { return Enqueue(pItem, true); }
    // Queues the item after all others; false as EnqueueFront.
    bool EnqueueBack(TItem* pItem) { return Enqueue(pItem, false); }

    // Queues the item after all others unless `replaces` accepts a queued
    // item: the new item then takes the place of the first one accepted,
    // which is deleted, and the others keep their order. A queue that does
    // not own its items only appends. The predicate runs under the queue
    // lock and must not call the queue. False as EnqueueBack.
    bool EnqueueBackOrReplace(TItem* pItem, CPredicateBase<TItem>& replaces)
    {
        return Enqueue(pItem, false, &replaces);
    }

    // Queues the item before the first queued item that `before` accepts,
    // or after all others; the predicate runs under the queue lock. False as
    // EnqueueBack.
    bool EnqueueBefore(TItem* pItem, CPredicateBase<TItem>& before)
    {
        CAutoLock stateLock(&m_stateLock);
        if (!IsRunning() || !m_bAccepting)
            return false;
        CAutoLock queueLock(&m_queueLock);
        auto at = m_items.begin();
        while (at != m_items.end() && !before(*at))
            ++at;
        m_items.insert(at, pItem);
        // The items event is set only outside the queue lock.
        const bool first = m_items.size() == 1;
        queueLock.Unlock();
        if (first)
            SignalFirst();
        return true;
    }

    // Unlinks every queued item the predicate accepts and hands them over
    // in their order (the caller owns them now); the others keep their order.
    std::list<TItem*> TakeIf(CPredicateBase<TItem>& predicate)
    {
        CAutoLock lock(&m_queueLock);
        std::list<TItem*> taken;
        for (auto it = m_items.begin(); it != m_items.end();)
        {
            if (predicate(*it))
            {
                taken.push_back(*it);
                it = m_items.erase(it);
            }
            else
            {
                ++it;
            }
        }
        return taken;
    }

    // The front item, unlinked and handed over, or null (empty list, or no thread).
    virtual TItem* Dequeue()
    {
        if (!IsRunning())
            return nullptr;
        CAutoLock lock(&m_queueLock);
        TItem* pItem = nullptr;
        if (!m_items.empty())
        {
            pItem = m_items.front();
            m_items.pop_front();
        }
        if (m_items.empty())
            ResetEvent(m_hItems);
        return pItem;
    }

    // Removes (and, in a queue that owns its items, deletes) every queued item
    // the predicate accepts; the others keep their order. Returns the number
    // removed. A queue that does not own its items removes nothing. The item
    // being handled at the moment is not in the list and is not affected.
    int RemoveIf(CPredicateBase<TItem>& predicate)
    {
        CAutoLock lock(&m_queueLock);
        if (!m_bOwnsItems)
            return 0;
        int removed = 0;
        for (auto it = m_items.begin(); it != m_items.end();)
        {
            if (predicate(*it))
            {
                delete *it;
                it = m_items.erase(it);
                ++removed;
            }
            else
            {
                ++it;
            }
        }
        return removed;
    }

    // Closes the gate, lets the worker handle every item still queued and
    // waits for the thread's end without time limit, serving the calling
    // thread's messages meanwhile when `pumpMessages` is set. Never call it on
    // the worker thread itself. The ended thread's handle and handler are
    // forgotten under the state lock, so that a Start from another thread
    // either sees the old thread still running (and does nothing) or starts
    // a fresh one with its own handler.
    void Stop(bool pumpMessages)
    {
        CAutoLock lock(&m_stateLock);
        if (!IsRunning() || !m_bAccepting)
            return;
        m_bAccepting = false;
        m_pauses = 0;
        HANDLE hThread = m_hThread.load();
        lock.Unlock();
        ResetEvent(m_hPause);
        SetEvent(m_hResume);
        SetEvent(m_hItems);
        SetEvent(m_hStop);
        if (pumpMessages)
            WaitWithMessagePump(1, &hThread, FALSE, INFINITE);
        else
            WaitForSingleObject(hThread, INFINITE);
        CAutoLock ended(&m_stateLock);
        ResetEvent(m_hStop);
        CloseHandle(hThread);
        m_hThread = INVALID_HANDLE_VALUE;
        m_threadId = 0;
        m_handler = nullptr;
    }

    // Number of queued items.
    int GetCount()
    {
        CAutoLock lock(&m_queueLock);
        return static_cast<int>(m_items.size());
    }

    bool IsRunning() const
    {
        const HANDLE hThread = m_hThread.load();
        return hThread != nullptr && hThread != INVALID_HANDLE_VALUE;
    }

    // Holds the worker before its next item; IsPaused tells whether it waits
    // there, WaitUntilPaused waits for that. Pauses nest: the worker runs on
    // only once every Pause has had its Resume (a pause asked while the
    // caller's wait for its own serves messages, and a message handler
    // pauses and resumes, must not end the outer pause). A Resume without a
    // pause does nothing.
    void Pause()
    {
        CAutoLock lock(&m_stateLock);
        if (m_pauses++ != 0)
            return;
        ResetEvent(m_hResume);
        SetEvent(m_hPause);
    }
    void Resume()
    {
        CAutoLock lock(&m_stateLock);
        if (m_pauses == 0 || --m_pauses != 0)
            return;
        ResetEvent(m_hPause);
        SetEvent(m_hResume);
    }
    // True while the worker sits in a pause.
    bool IsPaused()
    {
        CAutoLock lock(&m_stateLock);
        return m_bPaused.load();
    }
    // After Pause (any thread but the worker): waits until the worker sits in
    // its pause, at most `milliseconds`, serving the calling thread's
    // messages meanwhile (the worker may be delivering to an object of this
    // thread). Woken by the worker as it parks, never by polling: a clock
    // that stands still (the fuzz harness's) cannot keep the caller waiting.
    // True when the worker is paused (or parks before its next item: a
    // pause asked right after a Resume may see the signal of the pause
    // before, which the worker only clears once it runs on, straight into
    // the new pause).
    bool WaitUntilPaused(DWORD milliseconds)
    {
        return IsPaused() || WaitWithMessagePump(1, &m_hPaused, FALSE, milliseconds) == WAIT_OBJECT_0;
    }

private:
    bool Enqueue(TItem* pItem, bool atFront, CPredicateBase<TItem>* replaces = nullptr)
    {
        CAutoLock stateLock(&m_stateLock);
        if (!IsRunning() || !m_bAccepting)
            return false;
        CAutoLock queueLock(&m_queueLock);
        if (replaces != nullptr && m_bOwnsItems)
        {
            for (TItem*& queued : m_items)
            {
                if ((*replaces)(queued))
                {
                    delete queued;
                    queued = pItem;
                    return true;
                }
            }
        }
        if (atFront)
            m_items.push_front(pItem);
        else
            m_items.push_back(pItem);
        // The items event is set only outside the queue lock.
        const bool first = m_items.size() == 1;
        queueLock.Unlock();
        if (first)
            SignalFirst();
        return true;
    }

    // After the first item went in, outside the queue lock (the state lock
    // held): sets the items event and releases a pending or running pause
    // (every nested one with it).
    void SignalFirst() KR70_REQUIRES(m_stateLock)
    {
        m_pauses = 0;
        ResetEvent(m_hPause);
        SetEvent(m_hResume);
        SetEvent(m_hItems);
    }

    void DiscardAll()
    {
        CAutoLock lock(&m_queueLock);
        for (TItem* pItem : m_items)
            if (m_bOwnsItems)
                delete pItem;
        m_items.clear();
    }

    // The worker thread: a signalled pause wins over items, items win over
    // stop, so a stop lets every queued item run first.
    unsigned int ThreadProc()
    {
        if (m_initializeCom == 1)
            CoInitialize(nullptr);
        const HANDLE events[3] = {m_hPause, m_hItems, m_hStop};
        for (;;)
        {
            const DWORD result = WaitForMultipleObjects(3, events, FALSE, INFINITE);
            if (result == WAIT_OBJECT_0)
            {
                m_bPaused = true;
                SetEvent(m_hPaused);
                WaitForSingleObject(m_hResume, INFINITE);
                m_bPaused = false;
                ResetEvent(m_hPaused);
            }
            else if (result == WAIT_OBJECT_0 + 1)
            {
                TItem* pItem = Dequeue();
                if (pItem != nullptr)
                {
                    m_handler(m_pOwner, pItem);
                    if (m_bOwnsItems)
                        delete pItem;
                }
            }
            else if (result == WAIT_OBJECT_0 + 2 || result == WAIT_FAILED)
            {
                // A failed wait cannot recover (the events are gone); ending
                // is better than spinning on it.
                break;
            }
        }
        if (m_initializeCom != 0)
            CoUninitialize();
        return 0;
    }

    CRITICAL_SECTION m_queueLock;
    CRITICAL_SECTION m_stateLock;
    std::deque<TItem*> m_items KR70_GUARDED_BY(m_queueLock);
    // Set under the state lock before the worker starts and cleared after it
    // ended: the worker reads them without a lock.
    TOwner* m_pOwner = nullptr;
    std::function<void(TOwner*, TItem*)> m_handler;
    // Read without a lock by IsRunning and Dequeue, hence atomic.
    std::atomic<HANDLE> m_hThread{INVALID_HANDLE_VALUE};
    std::atomic<DWORD> m_threadId{0};
    HANDLE m_hStop = nullptr;
    HANDLE m_hItems = nullptr;
    HANDLE m_hPause = nullptr;
    HANDLE m_hResume = nullptr;
    HANDLE m_hPaused = nullptr; // set while the worker sits in a pause
    bool m_bAccepting KR70_GUARDED_BY(m_stateLock) = false;
    // Pauses asked and not yet resumed.
    unsigned int m_pauses KR70_GUARDED_BY(m_stateLock) = 0;
    const bool m_bOwnsItems;
    // Written by the worker without a lock, read under the state lock.
    std::atomic<bool> m_bPaused{false};
    const LONG m_initializeCom;
};

} // namespace Threading
