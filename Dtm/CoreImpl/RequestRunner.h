// CRequestRunner: what the request queue (RequestQueue.h) runs its requests
// with: each request runs, is told accepted and ends (each with the context
// of its kind, RequestContext.h, which it holds).
//
// Rules: no failure ends the worker: what a request's run or end lets out is
// logged (the DTM tag as source), and the request ends as done.
// A request that needs the device runs only when the worker may use the
// communication (CWorkerCommunication::MayUseDevice: not released, and the
// interface of the setting now open cached by this worker); else it ends as
// dropped, unrun, as the release's own drop ends the queued ones. The check
// is made once the worker holds the request, so a request taken before the
// communication was set anew and checked after it still waits for the cache.
//
// Lock: none of its own; the outer lock the queue takes before a request's
// acceptance is the values' lock (the parameter registry's), so that a
// write's request takes its value and is accepted in one step.
// Lives on: the DTM worker (Run, End), the thread that queues (Accepted),
// the thread that removes requests (End).
#pragma once

#include "Dtm/CoreImpl/ModelService.h"
#include "Dtm/CoreImpl/RequestQueue.h"

class CWorkerCommunication;
class ILogSource;
class IParameters;

class CRequestRunner : public IRequestRunner
{
public:
    // `log` names the source of what a request lets out; `parameters` have
    // the values' lock; `communication` tells whether the device may be used.
    CRequestRunner(ILogSource& log, CModelService<IParameters> parameters, const CWorkerCommunication& communication)
        : m_log(log), m_parameters(parameters), m_communication(communication)
    {
    }
    CRequestRunner(const CRequestRunner&) = delete;
    CRequestRunner& operator=(const CRequestRunner&) = delete;

    CValuesLock* OuterLock() override;
    void Accepted(CRequest& request) override;
    RequestEnd Run(CRequest& request) override;
    void End(CRequest& request, RequestEnd end) override;

private:
    ILogSource& m_log;
    const CModelService<IParameters> m_parameters;
    const CWorkerCommunication& m_communication;
};
