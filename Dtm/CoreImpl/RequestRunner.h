// CRequestRunner: what the request queue (RequestQueue.h) runs its requests
// with: each request runs, is told accepted and ends (each with the context
// of its kind, RequestContext.h, which it holds).
//
// Rules: no failure ends the worker: what a request's run or end lets out is
// logged (the DTM tag as source), and the request ends as done.
// A request that needs the device does not run while the communication
// counts as released (CCommunicationRelease::Released): it ends as dropped,
// unrun, as the release's own drop ends the queued ones. The frame sets the
// connect parameters up before the communication counts as set again, so
// that a request that runs sees them whole (the flag orders the two threads).
//
// Lock: none of its own; the outer lock the queue takes before a request's
// acceptance is the values' lock (the parameter registry's), so that a
// write's request takes its value and is accepted in one step.
// Lives on: the DTM worker (Run, End), the thread that queues (Accepted),
// the thread that removes requests (End).
#pragma once

#include "Dtm/CoreImpl/ModelService.h"
#include "Dtm/CoreImpl/RequestQueue.h"

class CCommunicationRelease;
class ILogSource;
class IParameters;

class CRequestRunner : public IRequestRunner
{
public:
    // `log` names the source of what a request lets out; `parameters` have
    // the values' lock; `release` tells whether the communication is released.
    CRequestRunner(ILogSource& log, CModelService<IParameters> parameters, const CCommunicationRelease& release)
        : m_log(log), m_parameters(parameters), m_release(release)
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
    const CCommunicationRelease& m_release;
};
