/*
 * Runs one connection step per request, chosen by its kind, against the provider, the HART access
 * or the worker's communication state.
 */
#include "Dtm/CoreImpl/Request.h"

#include "Dtm/CoreImpl/OnlineActions.h"
#include "Dtm/CoreImpl/WorkerCommunication.h"
#include "Dtm/HART/ICommunicationProvider.h"

RequestEnd CConnectionRequest::Run()
{
    switch (m_kind)
    {
    case Kind::Cache:
        if (m_context.provider != nullptr)
            m_context.provider->StartOptimization();
        // Comes last: when StartOptimization throws, this request does not report its setting as
        // cached.
        m_context.communication.Cached(m_setting);
        break;
    case Kind::Close:
        COnlineActions::CloseConnection(m_context.hartAccess);
        break;
    case Kind::Uncache:
        if (m_context.provider != nullptr)
            m_context.provider->StopOptimization();
        break;
    }
    return RequestEnd::Done;
}
