/*
 * Holds the transitions that decide whether a method's page gets an answer, the cancel or "ok"; a
 * call that does not fit the current state leaves that state as it is.
 */
#include "MethodRunState.h"

namespace testframe
{

const char* CMethodRunState::Name(State state)
{
    switch (state)
    {
    case State::Answering: return "answering";
    case State::CancelPending: return "cancel pending";
    case State::Cancelled: return "cancelled";
    case State::Ended: return "ended";
    }
    return "unknown";
}

void CMethodRunState::CancelFor(const std::string& reason)
{
    // The reason is replaced in every state, the state changes only from Answering.
    m_cancelReason = reason;
    if (m_state == State::Answering)
        m_state = State::CancelPending;
}

void CMethodRunState::CancelMade()
{
    if (m_state == State::CancelPending)
        m_state = State::Cancelled;
}

bool CMethodRunState::PageCame(const std::string& caption)
{
    if (m_pages++ == 0)
        m_methodCaption = caption;
    // Worked out anew for each page: before the cancel, a page with the first caption clears it
    // again.
    m_abortMethodRuns = m_state == State::Cancelled || caption != m_methodCaption;
    return m_abortMethodRuns;
}

void CMethodRunState::InterruptCame(const std::string& name)
{
    if (InterruptNoticed() || m_state == State::Ended)
        return;
    m_interruptName = name;
    if (m_abortMethodRuns || m_state == State::Cancelled)
    {
        // Nothing else to cancel: the abort method's pages get "ok".
        m_state = State::Cancelled;
        m_interruptOnlyWaited = true;
    }
    else
        CancelFor(name);
}

} // namespace testframe
