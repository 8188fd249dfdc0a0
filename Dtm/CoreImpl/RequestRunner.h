// CRequestRunner: what the request queue (RequestQueue.h) runs its requests
// with: each request runs, is told accepted and ends (each with the context
// of its kind, RequestContext.h, which it holds).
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

#include "Dtm/CoreImpl/ModelService.h"
#include "Dtm/CoreImpl/RequestQueue.h"

class ILogSource;
class IParameters;

class CRequestRunner : public IRequestRunner
{
public:
    // `log` names the source of what a request lets out; `parameters` have the values' lock.
    CRequestRunner(ILogSource& log, CModelService<IParameters> parameters) : m_log(log), m_parameters(parameters) {}
    CRequestRunner(const CRequestRunner&) = delete;
    CRequestRunner& operator=(const CRequestRunner&) = delete;

    CValuesLock* OuterLock() override;
    void Accepted(CRequest& request) override;
    RequestEnd Run(CRequest& request) override;
    void End(CRequest& request, RequestEnd end) override;

private:
    ILogSource& m_log;
    const CModelService<IParameters> m_parameters;
};
