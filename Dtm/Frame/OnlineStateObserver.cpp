/*
 * Turns each state change the tracker reports into a message to the frame, sent first, and a
 * notification queued for the DTM's open controls. The registrations made by Attach lead every
 * call into OnStateChanged, which picks one of two frame reports by the frame's FDT version. Both
 * reports go through the Notify template, which fetches the frame's event interface anew for the
 * calling thread. The FDT 1.2.1 report also carries a document, taken from a text prepared once
 * per process or, when a communication error must be embedded, built through the DOM.
 */
#include "Dtm/Frame/OnlineStateObserver.h"

#include "Common/Conversions.h"
#include "Dtm/Frame/DTMStateMachine.h"
#include "Dtm/Frame/IContainerServices.h"
#include "Dtm/Frame/IControlNotification.h"
#include "Dtm/Frame/IDTMStatus.h"
#include "Dtm/Frame/StateTracker.h"
#include "Framework/CatchChain.h"
#include "Framework/Logger.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"
#include "Framework/XmlTextTemplate.h"
#include "Contracts/ControlNotifications.h"
#include "Platform/Fdt.h"

namespace
{

// DTMInfo notification id of the controls.

constexpr const WCHAR* kTransitionTemplate =
    u"<FDT xmlns='x-schema:DTMStateSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' >"
    u"\t<DtmStateTransition>"
    u"\t\t<PreviousState fdt:dtmStateMachine='' />"
    u"\t\t<CurrentState fdt:dtmStateMachine='' /></DtmStateTransition></FDT>";

// The states the observer registers for, in registration order.
constexpr std::array<DTMState, 5> kObservedStates = {DTMState_Online, DTMState_CommunicationSet,
                                                     DTMState_GoingOffline, DTMState_GoingOnline,
                                                     DTMState_Configured};

// Hands the frame container's events interface (TEventsPtr, when the
// container has it) and the DTM's system tag to `call`; E_FAIL without it.
template <class TEventsPtr, class Call>
HRESULT Notify(IContainerServices* services, IDTMStatus* status, Call call)
{
    IFdtContainerPtr container = services != nullptr ? services->GetFdtContainer() : IFdtContainerPtr();
    // Assigning across interface types queries the container for TEventsPtr; no container, or one
    // without that interface, leaves events null and ends in E_FAIL.
    TEventsPtr events = container;
    // Drops the container reference before the call, so only the events interface is held while
    // the frame runs.
    container = nullptr;
    if (!events)
        return E_FAIL;
    // The frame's own HRESULT is passed back, so callers log a refused call and a missing
    // interface by the same path.
    return call(events, status != nullptr ? status->GetSystemTag() : _bstr_t(u""));
}

} // namespace

// The null pointers mark the state before Wire; the methods test for them instead of relying on
// the order of calls.
COnlineStateObserver::COnlineStateObserver()
    : m_pContainerServices(nullptr), m_pStateTracker(nullptr), m_pDtmStatus(nullptr), m_pControls(nullptr),
      m_registrationIds{}
{
}

void COnlineStateObserver::Wire(CStateTracker& stateTracker, IContainerServices& containerServices,
                                IDTMStatus& dtmStatus, IControlNotification& controls)
{
    m_pStateTracker = &stateTracker;
    m_pContainerServices = &containerServices;
    m_pDtmStatus = &dtmStatus;
    m_pControls = &controls;
}

void COnlineStateObserver::Attach()
{
    // A second registration would overwrite the ids of the first, and Detach could then no longer
    // remove those.
    if (m_pStateTracker == nullptr || IsAttached())
        return;
    // Slot i holds the id for kObservedStates[i], so the list and m_registrationIds must keep the
    // same length.
    for (std::size_t i = 0; i < kObservedStates.size(); ++i)
        m_registrationIds[i] = m_pStateTracker->RegisterStateObserver(kObservedStates[i], this);
    m_attached = true;
}

void COnlineStateObserver::Detach()
{
    if (m_pStateTracker == nullptr || !IsAttached())
        return;
    for (ULONG& id : m_registrationIds)
    {
        m_pStateTracker->UnregisterObserver(id);
        id = 0;
    }
    m_attached = false;
}

void COnlineStateObserver::OnStateChanged(DTMState oldState, DTMState newState, const _bstr_t& reason)
{
    // Setting and releasing the communication is never reported to the frame.
    if (oldState != DTMState_Configured && newState != DTMState_Configured)
    {
        // Without a status object the frame's version is unknown and the FDT 1.2 report is used.
        if (m_pDtmStatus != nullptr && m_pDtmStatus->IsFdt121())
            UseIDtmEvents2(oldState, newState, reason);
        else
            UseIDtmEvents(oldState, newState);
    }

    _bstr_t status;
    // A reason counts only on entry into CommunicationSet. Online to CommunicationSet with an
    // error document shows the controls 'Aborted'; the same change with an empty reason shows the
    // state machine's printed name.
    if (newState == DTMState_CommunicationSet && reason.length() != 0)
        status = u"<DTMInfo state='Aborted' />";
    else
        status = _bstr_t(u"<DTMInfo state='") + CDTMStateMachine::GetStateName(newState) + _bstr_t(u"' />");
    if (m_pControls != nullptr)
        m_pControls->NotifyAll(NotifyDtmInfo, status);
}

void COnlineStateObserver::UseIDtmEvents(DTMState oldState, DTMState newState)
{
    // An orderly disconnect reports offline once: Online to GoingOffline returns here without a
    // call, then GoingOffline to CommunicationSet sends VARIANT_FALSE. A connection lost directly
    // from Online sends it too. GoingOnline to CommunicationSet is silent, because the frame was
    // never told online.
    VARIANT_BOOL online;
    if (oldState == DTMState_GoingOnline && newState == DTMState_Online)
        online = VARIANT_TRUE;
    else if ((oldState == DTMState_GoingOffline || oldState == DTMState_Online) &&
             newState == DTMState_CommunicationSet)
        online = VARIANT_FALSE;
    else
        return;

    try
    {
        const HRESULT hr = Notify<IDtmEventsPtr>(m_pContainerServices, m_pDtmStatus,
                                                 [&](IDtmEventsPtr& events, const _bstr_t& systemTag)
                                                 { return events->OnOnlineStateChanged(systemTag, online); });
        if (FAILED(hr))
            GetLogger()->Log(1, GetLogSource(), KR70_POSITION(u"COnlineStateObserver::UseIDtmEvents"), u"Failed!",
                             CConversions::to_string(static_cast<int>(hr)));
    }
    KR70_CATCH_LOG(GetLogSource(), u"COnlineStateObserver::UseIDtmEvents")
}

void COnlineStateObserver::UseIDtmEvents2(DTMState oldState, DTMState newState, const _bstr_t& reason)
{
    try
    {
        // The document is made inside the callback, so it is built only once the events interface
        // is there, and a failure to build it lands in this method's catch chain.
        const auto report = [&](IDtmEvents2Ptr& events, const _bstr_t& systemTag)
        { return events->OnStateChanged(systemTag, MakeTransitionDocument(oldState, newState, reason)); };
        const HRESULT hr = Notify<IDtmEvents2Ptr>(m_pContainerServices, m_pDtmStatus, report);
        if (FAILED(hr))
            GetLogger()->Log(1, GetLogSource(), KR70_POSITION(u"COnlineStateObserver::UseIDtmEvents2"), u"Failed!",
                             CConversions::to_string(static_cast<int>(hr)));
    }
    KR70_CATCH_LOG(GetLogSource(), u"COnlineStateObserver::UseIDtmEvents2")
}

namespace
{
// The transition document through the DOM: the template loaded, the frame's
// communication error (when there is one) copied in, the states set.
_bstr_t BuildTransitionDocument(const _bstr_t& previous, const _bstr_t& current, IXMLDOMNodePtr communicationError)
{
    IXMLDOMDocument2Ptr document =
        GetXMLLoader()->LoadFromString(kTransitionTemplate, false, GetNullNamespaceManager());
    if (communicationError)
        CXMLUtilities::AppendChildAt(document, u"//DtmStateTransition", communicationError, true, false);
    CXMLUtilities::SetNodeValue(document, u"//PreviousState/@fdt:dtmStateMachine", previous);
    CXMLUtilities::SetNodeValue(document, u"//CurrentState/@fdt:dtmStateMachine", current);
    return document->Getxml();
}

// The same text without a communication error, filled into what the
// serialiser made of the template once per process (the state names are
// written as they are).
_bstr_t PlainTransitionDocument(const _bstr_t& previous, const _bstr_t& current)
{
    constexpr std::u16string_view kHole = u"KR70-HOLE";
    // Built on the first call, under the language's guard for local statics; if building throws,
    // the next call tries again. Both attributes hold the same marker, so the values passed to
    // Fill must follow the template's order, previous before current.
    static const CXmlTextTemplate plain(BuildTransitionDocument(u"KR70-HOLE", u"KR70-HOLE", nullptr), kHole);
    _bstr_t text;
    // If Fill answers false, the DOM builds the document instead, so the caller gets its text
    // either way.
    if (plain.Fill({CXmlTextTemplate::View(previous), CXmlTextTemplate::View(current)}, text))
        return text;
    return BuildTransitionDocument(previous, current, nullptr);
}
} // namespace

_bstr_t COnlineStateObserver::MakeTransitionDocument(DTMState oldState, DTMState newState, const _bstr_t& reason)
{
    // The frame's communication error, when the change came with one; a
    // reason that does not load only leaves it out.
    IXMLDOMNodePtr communicationError;
    if (reason.length() != 0)
    {
        try
        {
            IXMLDOMDocument2Ptr errorDocument = GetXMLLoader()->LoadFromString(reason, false, GetNullNamespaceManager());
            // A reason that loads but lacks this element gives a null node, which selects the
            // plain document below.
            communicationError = errorDocument->selectSingleNode(u"//fdt:CommunicationError");
        }
        KR70_CATCH_LOG(GetLogSource(), u"COnlineStateObserver::MakeTransitionDocument")
    }

    // A state outside the four named ones becomes an empty attribute; Up to CommunicationSet, for
    // example, gives an empty previous state.
    const _bstr_t previous = GetOnlineStateName(oldState);
    const _bstr_t current = GetOnlineStateName(newState);
    const _bstr_t xml = communicationError ? BuildTransitionDocument(previous, current, communicationError)
                                           : PlainTransitionDocument(previous, current);
    GetLogger()->Log(5, GetLogSource(), KR70_POSITION(u"COnlineStateObserver::MakeTransitionDocument"), xml, u"");
    return xml;
}

// These spellings go into the frame's document only; the controls get the names of
// CDTMStateMachine::GetStateName.
_bstr_t COnlineStateObserver::GetOnlineStateName(DTMState state)
{
    switch (state)
    {
    case DTMState_GoingOffline:
        return _bstr_t(u"goingOffline");
    case DTMState_Online:
        return _bstr_t(u"online");
    case DTMState_GoingOnline:
        return _bstr_t(u"goingOnline");
    case DTMState_CommunicationSet:
        return _bstr_t(u"communicationSet");
    default:
        return _bstr_t(u"");
    }
}

// Swallows every exception because it is also called while a failure is being logged, where a
// second one could escape the report and keep the controls from being notified.
_bstr_t COnlineStateObserver::GetLogSource()
{
    try
    {
        if (m_pDtmStatus != nullptr)
            return m_pDtmStatus->GetTag();
    }
    catch (...)
    {
    }
    return _bstr_t(u"");
}
