// CRequestRunner: what the request queue (RequestQueue.h) runs its requests
// with: each request runs, is told accepted and ends against the context of
// the core's parts (RequestContext.h).
//
// Rules: no failure ends the worker: what a request's run or end lets out is
// logged (the DTM tag as source), and the request ends as done.
//
// Lock: none of its own; the outer lock the queue takes before a request's
// acceptance is the values' lock (the parameter registry's), so that a
// write's request takes its value and is accepted in one step.
// Lives on: the DTM worker (Run, End), the thread that queues (Accepted),
// the thread that removes requests (End).
#pragma once

#include "Dtm/CoreImpl/RequestContext.h"
#include "Dtm/CoreImpl/RequestQueue.h"

class CRequestRunner : public IRequestRunner
{
public:
    explicit CRequestRunner(const RequestContext& context) : m_context(context) {}
    CRequestRunner(const CRequestRunner&) = delete;
    CRequestRunner& operator=(const CRequestRunner&) = delete;

    CValuesLock* OuterLock() override;
    void Accepted(CRequest& request) override;
    RequestEnd Run(CRequest& request) override;
    void End(CRequest& request, RequestEnd end) override;

private:
    RequestContext m_context;
};
