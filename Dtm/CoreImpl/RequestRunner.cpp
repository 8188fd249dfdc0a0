#include "Dtm/CoreImpl/RequestRunner.h"

#include "Dtm/CoreImpl/DtmServices.h"
#include "Dtm/CoreImpl/OnlineWrites.h"
#include "Dtm/CoreImpl/Request.h"

CValuesLock* CRequestRunner::OuterLock()
{
    return m_context.writes.ValuesLock();
}

void CRequestRunner::Accepted(CRequest& request)
{
    request.Accepted(m_context);
}

RequestEnd CRequestRunner::Run(CRequest& request)
{
    // No failure ends the worker: what a request lets out is logged, the
    // request ends as done.
    RequestEnd end = RequestEnd::Done;
    m_context.dtm.Contained(u"CRequestRunner::Run", [&] { end = request.Run(m_context); });
    return end;
}

void CRequestRunner::End(CRequest& request, RequestEnd end)
{
    m_context.dtm.Contained(u"CRequestRunner::End", [&] { request.End(m_context, end); });
}
