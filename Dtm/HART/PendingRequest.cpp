/*
 * Fills, clears and compares the record that carries one request's answer; SetResponse and
 * MarkAborted each overwrite what the other stored, so the later call decides.
 */
#include "Dtm/HART/PendingRequest.h"

PendingRequest::PendingRequest() = default;

PendingRequest::PendingRequest(Kind kind, const _bstr_t& invokeId, bool keep)
    : m_invokeId(invokeId.length() == 0 ? _bstr_t(u"") : invokeId), m_kind(kind), m_keep(keep)
{
}

void PendingRequest::Reset()
{
    *this = PendingRequest();
}

void PendingRequest::SetResponse(const _bstr_t& response)
{
    m_response = response.length() == 0 ? _bstr_t(u"") : response;
    m_aborted = false;
}

void PendingRequest::MarkAborted()
{
    m_response = u"";
    m_aborted = true;
}

bool PendingRequest::Matches(const PendingRequest& wanted) const
{
    // Only an empty wanted id matches everything; an empty id in this record does not.
    if (wanted.m_invokeId.length() == 0)
        return true;
    return wanted.m_invokeId == m_invokeId;
}
