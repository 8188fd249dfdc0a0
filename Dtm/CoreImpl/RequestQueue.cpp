/*
 * Takes requests from several threads, orders them by turn and hands each to the runner on one
 * worker thread. Ownership travels as a unique_ptr up to the worker queue, which holds raw
 * pointers, and a removal wraps them again. The acceptance lock ties queueing, removal and running
 * together, while the drain's list is a separate store under its own lock.
 */
#include "Dtm/CoreImpl/RequestQueue.h"

#include "Framework/Threading/AutoLock.h"
#include "Framework/Threading/PredicateBase.h"

#include <list>

namespace
{
class CPicks : public Threading::CPredicateBase<CRequest>
{
public:
    explicit CPicks(std::function<bool(const CRequest&)> picks) : m_picks(std::move(picks)) {}
    bool operator()(CRequest* pRequest) override { return pRequest != nullptr && m_picks(*pRequest); }

private:
    std::function<bool(const CRequest&)> m_picks;
};
} // namespace

CRequestQueue::CRequestQueue(IRequestRunner& runner) : m_runner(runner), m_worker(true, 1)
{
}

void CRequestQueue::Start()
{
    if (!m_worker.IsRunning())
        m_worker.Start(this, &CRequestQueue::Process);
}

bool CRequestQueue::TryQueue(std::unique_ptr<CRequest>& request)
{
    // In its turn: before the first queued request of a later turn.
    const RequestTurn turn = request->Turn();
    // Strictly greater, so equal turns stay in the order asked: a Transfer (1) passes a queued
    // Urgent (2) but stays behind another Transfer.
    CPicks later([turn](const CRequest& queued) { return queued.Turn() > turn; });
    // The outer lock before the acceptance's: an acceptance may need it.
    CValuesGuard outer(m_runner.OuterLock());
    Threading::CMutexLock accept(m_acceptLock);
    if (!m_worker.EnqueueBefore(request.get(), later))
        return false;
    // Ownership is given up only after the queue took the pointer, so a refusal leaves the
    // caller's unique_ptr intact. The worker may already hold the request, but it waits in Process
    // for the acceptance lock, so the reference stays valid during this call.
    m_runner.Accepted(*request.release());
    return true;
}

bool CRequestQueue::Queue(std::unique_ptr<CRequest> request)
{
    if (TryQueue(request))
        return true;
    m_runner.End(*request, RequestEnd::Refused);
    return false;
}

void CRequestQueue::EndUnqueued(std::unique_ptr<CRequest> request, RequestEnd end)
{
    m_runner.End(*request, end);
}

std::size_t CRequestQueue::Remove(const std::function<bool(const CRequest&)>& picks, RequestEnd end)
{
    CPicks predicate(picks);
    std::list<CRequest*> removed;
    {
        // Only what was told accepted: until then a request is its caller's.
        Threading::CMutexLock accept(m_acceptLock);
        removed = m_worker.TakeIf(predicate);
    }
    // Ended outside the queue's lock: an end may call the frame.
    for (CRequest* pRequest : removed)
    {
        // Deletes the request once its end has been told.
        std::unique_ptr<CRequest> owned(pRequest);
        m_runner.End(*owned, end);
    }
    return removed.size();
}

void CRequestQueue::DropForTheRelease()
{
    Remove([](const CRequest& queued) { return !queued.KeptByRelease(); }, RequestEnd::Dropped);
}

void CRequestQueue::Discard()
{
    CPicks all([](const CRequest&) { return true; });
    for (CRequest* pRequest : m_worker.TakeIf(all))
        delete pRequest;
}

void CRequestQueue::Stop(bool pumpMessages)
{
    m_worker.Stop(pumpMessages);
}

void CRequestQueue::Process(CRequest* pRequest)
{
    if (pRequest == nullptr)
        return;
    {
        // Its acceptance has been told before it runs.
        Threading::CMutexLock accept(m_acceptLock);
    }
    m_runner.End(*pRequest, m_runner.Run(*pRequest));
}

void CRequestQueue::Drain(bool draining)
{
    Threading::CMutexLock guard(m_drainLock);
    m_draining = draining;
}

bool CRequestQueue::KeepDuringDrain(std::unique_ptr<CRequest>& request)
{
    Threading::CMutexLock guard(m_drainLock);
    if (!m_draining)
        return false;
    m_keptDuringDrain.push_back(std::move(request));
    return true;
}

bool CRequestQueue::EndDrain(std::vector<std::unique_ptr<CRequest>>& kept)
{
    Threading::CMutexLock guard(m_drainLock);
    // The caller must pass an empty vector, since its contents would be swapped into the kept
    // list. With two requests kept, the first call hands over both and answers false; a second
    // with nothing new answers true.
    kept.swap(m_keptDuringDrain);
    m_draining = !kept.empty();
    return !m_draining;
}
