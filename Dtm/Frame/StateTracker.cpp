/*
 * Keeps observer registrations in a map keyed by id and turns a state change into calls on those
 * whose condition fits. Both registration forms end in Register, which fills the map that
 * NotifyObservers searches. The map and the last notified state share one critical section,
 * created by the constructor.
 */
#include "Dtm/Frame/StateTracker.h"

#include "Dtm/Frame/IStateObserver.h"
#include "Framework/CatchChain.h"
#include "Framework/IdGenerator.h"
#include "Framework/Threading/AutoLock.h"

#include <vector>

using Threading::CAutoLock;

CStateTracker::CStateTracker(DTMState initialState) : m_lastNotifiedState(initialState)
{
    InitializeCriticalSection(&m_lock);
}

CStateTracker::~CStateTracker()
{
    // Clear takes the critical section, so it must run before the section is deleted.
    Clear();
    DeleteCriticalSection(&m_lock);
}

ULONG CStateTracker::RegisterTransitionObserver(DTMState from, DTMState to, IStateObserver* observer)
{
    return Register(true, from, to, observer);
}

ULONG CStateTracker::RegisterStateObserver(DTMState to, IStateObserver* observer)
{
    // DTMState_Up only fills the from field here: with byTransition false, NotifyObservers does
    // not compare it.
    return Register(false, DTMState_Up, to, observer);
}

ULONG CStateTracker::Register(bool byTransition, DTMState from, DTMState to, IStateObserver* observer)
{
    auto registration = std::make_unique<StateRegistration>(StateRegistration{byTransition, from, to, observer});
    const ULONG id = CIdGenerator().GetId();
    CAutoLock lock(&m_lock);
    m_registrations[id] = std::move(registration);
    return id;
}

void CStateTracker::UnregisterObserver(ULONG registrationId)
{
    CAutoLock lock(&m_lock);
    m_registrations.erase(registrationId);
}

void CStateTracker::Clear()
{
    CAutoLock lock(&m_lock);
    m_registrations.clear();
}

void CStateTracker::NotifyObservers(DTMState newState, const _bstr_t& reason)
{
    // Old state and matching observers are taken in one step under the lock;
    // the observers run after it is left.
    std::vector<IStateObserver*> observers;
    DTMState oldState;
    {
        CAutoLock lock(&m_lock);
        oldState = m_lastNotifiedState;
        // An observer registered twice with matching conditions is collected, and so called,
        // twice.
        for (const auto& [id, registration] : m_registrations)
        {
            const bool fromMatches = !registration->byTransition || registration->from == oldState;
            if (fromMatches && registration->to == newState && registration->observer != nullptr)
                observers.push_back(registration->observer);
        }
        // Stored before the observers run, so a state change made from inside a callback is
        // reported with this state as its old one.
        m_lastNotifiedState = newState;
    }

    for (IStateObserver* observer : observers)
    {
        try
        {
            observer->OnStateChanged(oldState, newState, reason);
        }
        KR70_CATCH_LOG(_bstr_t(u""), u"CStateTracker::NotifyObservers")
    }
}
