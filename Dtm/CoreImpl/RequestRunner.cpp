#include "Dtm/CoreImpl/RequestRunner.h"

#include "Dtm/Frame/ILogSource.h"
#include "Dtm/CoreImpl/Request.h"
#include "Dtm/CoreImpl/WorkerCommunication.h"
#include "Dtm/DeviceModel/IParameters.h"
#include "Framework/CatchChain.h"

CValuesLock* CRequestRunner::OuterLock()
{
    IParameters* parameters = m_parameters.Get();
    return parameters != nullptr ? parameters->ValuesLock() : nullptr;
}

void CRequestRunner::Accepted(CRequest& request)
{
    request.Accepted();
}

RequestEnd CRequestRunner::Run(CRequest& request)
{
    // No failure ends the worker: what a request lets out is logged, the
    // request ends as done.
    RequestEnd end = RequestEnd::Done;
    try
    {
        // Released (the provider is, or is being, stopped; the frame may be
        // setting the connect parameters up anew), or the interface of the
        // communication set last not cached yet: nothing is sent.
        if (request.NeedsDevice() && !m_communication.MayUseDevice())
            return RequestEnd::Dropped;
        end = request.Run();
    }
    KR70_CATCH_LOG(m_log.LogSource(), u"CRequestRunner::Run")
    return end;
}

void CRequestRunner::End(CRequest& request, RequestEnd end)
{
    try
    {
        request.End(end);
    }
    KR70_CATCH_LOG(m_log.LogSource(), u"CRequestRunner::End")
}
