/*
 * Turns the frame's COM event calls into calls on two plain handler pointers, with the BSTR
 * arguments wrapped as _bstr_t. Attach must run before an event can reach a handler. The pointers
 * are neither owned nor locked, so attaching, detaching and the events belong on one thread. The
 * shared flag stays in place after Detach, because the frame may hold the sink longer than its
 * provider lives.
 */
#include "Dtm/HART/CommunicationEventsProxy.h"

namespace
{
// COM treats a null BSTR as an empty string, so it becomes an empty _bstr_t here and the handlers
// receive no null text.
_bstr_t Text(BSTR text)
{
    return text == nullptr ? _bstr_t(u"") : _bstr_t(static_cast<const WCHAR*>(text));
}
} // namespace

CCommunicationEventsProxy::~CCommunicationEventsProxy()
{
    // The flag pointer is null when Attach never ran.
    if (m_destroyed)
        m_destroyed->store(true);
}

void CCommunicationEventsProxy::Attach(_IFdtCommunicationEvents* events, _IFdtCommunicationEvents2* events2,
                                       std::shared_ptr<std::atomic<bool>> destroyed)
{
    m_pEvents = events;
    m_pEvents2 = events2;
    m_destroyed = std::move(destroyed);
}

void CCommunicationEventsProxy::Detach()
{
    m_pEvents = nullptr;
    m_pEvents2 = nullptr;
}

// The provider's handlers catch and log their own failures; the guards here
// only keep an unexpected one from unwinding into the caller's COM layer.
HRESULT CCommunicationEventsProxy::OnAbort(BSTR communicationReference)
{
    try
    {
        if (m_pEvents != nullptr)
            m_pEvents->OnAbort(Text(communicationReference));
    }
    catch (...)
    {
    }
    return S_OK;
}

HRESULT CCommunicationEventsProxy::OnConnectResponse(BSTR invokeId, BSTR response)
{
    try
    {
        if (m_pEvents != nullptr)
            m_pEvents->OnConnectResponse(Text(invokeId), Text(response));
    }
    catch (...)
    {
    }
    return S_OK;
}

HRESULT CCommunicationEventsProxy::OnDisconnectResponse(BSTR invokeId, BSTR response)
{
    try
    {
        if (m_pEvents != nullptr)
            m_pEvents->OnDisconnectResponse(Text(invokeId), Text(response));
    }
    catch (...)
    {
    }
    return S_OK;
}

HRESULT CCommunicationEventsProxy::OnTransactionResponse(BSTR invokeId, BSTR response)
{
    try
    {
        if (m_pEvents != nullptr)
            m_pEvents->OnTransactionResponse(Text(invokeId), Text(response));
    }
    catch (...)
    {
    }
    return S_OK;
}

HRESULT CCommunicationEventsProxy::OnConnectResponse2(BSTR invokeId, BSTR versionDocument, BSTR response)
{
    try
    {
        if (m_pEvents2 != nullptr)
            m_pEvents2->OnConnectResponse2(Text(invokeId), Text(versionDocument), Text(response));
    }
    catch (...)
    {
    }
    return S_OK;
}
