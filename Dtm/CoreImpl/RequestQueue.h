// CRequestQueue: the DTM worker and its queue of requests (Request.h): the
// turns, the acceptance, the removal of queued requests with their ends,
// the release's drain and the object's discard.
//
// Rules:
// - A request is queued in its turn, behind the queued requests of its turn
//   and earlier ones, before those of later turns.
// - Accepted runs once the queue has taken a request, under the acceptance
//   lock; the worker takes that lock before it runs one, and a removal
//   takes only requests told accepted: nothing ends before its start was
//   told. Before the acceptance lock the runner's outer lock is taken (the
//   values' lock, which an acceptance may need).
// - Every request queued ends exactly once through the runner: as its
//   run answered, or as the removal that took it ends it. One the queue
//   refuses (not running, its gate closed) is refused (Queue) or stays the
//   caller's (TryQueue). Discard deletes the queued requests unrun and
//   unended (the object goes).
// - The drain (Stop): the gate closes, every request still queued runs, and
//   the worker ends; a later Start opens a new worker.
// - While a release of the communication drains the worker (Drain), a
//   request the closed queue refuses may be kept (KeepDuringDrain) and is
//   queued once the drain has ended (EndDrain).
// - Closing (the object is released) refuses nothing by itself: the callers
//   read it and stop asking.
//
// Lock: the acceptance lock (a mutex), taken inside the runner's outer lock;
// the worker queue's own locks inside it. The drain's own lock is taken
// inside the values' lock, never the reverse. Ends of removed requests run
// outside every lock of the queue.
// Lives on: the owner's thread starts, drains, discards; any thread queues
// and removes; the runner's Run and the ends of run requests are on the
// worker thread.
#pragma once

#include "Dtm/CoreImpl/Request.h"
#include "Dtm/DeviceModel/ValuesLock.h"
#include "Framework/Threading/WorkerQueue.h"
#include "Platform/Mutex.h"
#include "Platform/ThreadSafety.h"
#include "Platform/WinTypes.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

// What the queue asks of its owner: the requests' operations in the context
// they run against. None of them may let an exception out.
class IRequestRunner
{
public:
    virtual ~IRequestRunner() = default;
    // The lock taken before the acceptance's (null: none).
    virtual CValuesLock* OuterLock() = 0;
    virtual void Accepted(CRequest& request) = 0;
    virtual RequestEnd Run(CRequest& request) = 0;
    virtual void End(CRequest& request, RequestEnd end) = 0;
};

class CRequestQueue
{
public:
    explicit CRequestQueue(IRequestRunner& runner);

    // Starts the worker when it does not run.
    void Start();
    // Queues the request in its turn (true), else ends it as refused; the caller no longer owns it.
    bool Queue(std::unique_ptr<CRequest> request);
    // As Queue, but a refused request stays the caller's, not ended.
    bool TryQueue(std::unique_ptr<CRequest>& request) KR70_EXCLUDES(m_acceptLock);
    // Ends a request that was never queued (refused, or dropped by a release).
    void EndUnqueued(std::unique_ptr<CRequest> request, RequestEnd end);
    // Removes the queued requests the predicate picks and ends them; answers how many.
    std::size_t Remove(const std::function<bool(const CRequest&)>& picks, RequestEnd end) KR70_EXCLUDES(m_acceptLock);
    // A release: every queued request but those it keeps ends as dropped.
    void DropForTheRelease();
    // The object goes: the queued requests are deleted unrun and unended.
    void Discard();
    // The drain: runs every queued request and ends the worker (`pumpMessages`: serves the caller's messages).
    void Stop(bool pumpMessages);

    // The release's drain of the worker begins or stops (shutdown thread).
    void Drain(bool draining);
    // True when the request was kept for after the drain (no longer the caller's).
    bool KeepDuringDrain(std::unique_ptr<CRequest>& request);
    // Ends the drain when nothing was kept meanwhile (true), else hands the
    // kept requests over (false: queue them and ask again).
    bool EndDrain(std::vector<std::unique_ptr<CRequest>>& kept);

    bool IsRunning() const { return m_worker.IsRunning(); }
    int Count() { return m_worker.GetCount(); }
    // Whether as many requests wait as the queue takes.
    bool IsFull() { return static_cast<ULONG>(m_worker.GetCount()) >= m_maxItems.load(); }
    ULONG MaxItems() const { return m_maxItems.load(); }
    void SetMaxItems(ULONG maxItems) { m_maxItems = maxItems; }
    // The object is being released.
    void Close() { m_closing = true; }
    bool IsClosing() const { return m_closing.load(); }

private:
    // The worker's handler: runs the request and ends it.
    void Process(CRequest* pRequest) KR70_EXCLUDES(m_acceptLock);

    IRequestRunner& m_runner;
    Threading::CWorkerQueue<CRequestQueue, CRequest> m_worker;
    // Held while a request is queued and told accepted, by the worker before it
    // runs one and by a removal: nothing ends before its start was told. An
    // order between threads, not a guard of data here (the worker's queue
    // has its own lock): the functions that take it exclude it.
    Threading::CMutex m_acceptLock;
    std::atomic<ULONG> m_maxItems{20};
    std::atomic<bool> m_closing{false};
    Threading::CMutex m_drainLock;
    bool m_draining KR70_GUARDED_BY(m_drainLock) = false;
    std::vector<std::unique_ptr<CRequest>> m_keptDuringDrain KR70_GUARDED_BY(m_drainLock);
};
