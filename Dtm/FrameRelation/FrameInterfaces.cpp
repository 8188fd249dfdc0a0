// CFrameInterfaces: the frame's interfaces in the global interface table.
#include "Dtm/FrameRelation/FrameInterfaces.h"

#include "Framework/GIT.h"

// Keeps the frame's interfaces as cookies in the global interface table and hands out a fresh
// pointer on request. SetContainer and SetCommunication revoke the old entries before they
// register new ones through the table, and the getters share Fetch, which turns cookie 0 into a
// null pointer. RevokeAll and the destructor empty both groups.
CFrameInterfaces::~CFrameInterfaces()
{
    try
    {
        RevokeAll();
    }
    catch (...)
    {
        // A destructor lets nothing escape; the table keeps what it could not revoke.
    }
}

void CFrameInterfaces::Revoke(std::atomic<DWORD>& cookie)
{
    // Zeroing and reading are one step, so an entry is revoked once: with cookie 7 the first call
    // gets 7 and revokes it, a second gets 0 and leaves the table alone.
    const DWORD old = cookie.exchange(0);
    if (old != 0)
        GetGIT().RevokeInterface(old);
}

// Overwrites the cookie without revoking it, so it must be 0 on entry; SetContainer sees to that.
template <class I> void CFrameInterfaces::RegisterFrom(IFdtContainer* container, std::atomic<DWORD>& cookie)
{
    I* frameInterface = nullptr;
    const HRESULT hr = container->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(&frameInterface));
    if (hr == E_NOINTERFACE)
        return;
    if (FAILED(hr))
        _com_issue_error(hr);
    if (frameInterface == nullptr)
        return;
    _com_ptr_t<I> held;
    // Takes over the reference QueryInterface added, without adding another; it is released at the
    // end of the scope, after the table has registered the interface.
    held.Attach(frameInterface);
    cookie.store(GetGIT().RegisterInterface(held, uuidof<I>()));
}

template <class I> _com_ptr_t<I> CFrameInterfaces::Fetch(const std::atomic<DWORD>& cookie)
{
    _com_ptr_t<I> result;
    // Read once, so that the test for 0 and the lookup use the same value even if another thread
    // revokes in between.
    const DWORD value = cookie.load();
    if (value == 0)
        return result;
    I* frameInterface = nullptr;
    GetGIT().GetInterface(&frameInterface, value);
    if (frameInterface != nullptr)
        result.Attach(frameInterface);
    return result;
}

void CFrameInterfaces::SetContainer(IFdtContainer* container)
{
    Revoke(m_dtmEventsCookie);
    Revoke(m_dtmEvents2Cookie);
    Revoke(m_containerCookie);
    Revoke(m_scanResponseEventsCookie);
    Revoke(m_auditTrailEventsCookie);
    if (container == nullptr)
        return;

    RegisterFrom<IDtmScanResponseEvents>(container, m_scanResponseEventsCookie);
    RegisterFrom<IDtmEvents>(container, m_dtmEventsCookie);
    RegisterFrom<IDtmEvents2>(container, m_dtmEvents2Cookie);
    RegisterFrom<IDtmAuditTrailEvents>(container, m_auditTrailEventsCookie);
    // Registered last: if a step above throws, GetFdtContainer still answers null, while
    // interfaces registered before the failure stay until the next revoke.
    m_containerCookie.store(GetGIT().RegisterInterface(container, uuidof<IFdtContainer>()));
}

void CFrameInterfaces::SetCommunication(IFdtCommunication* communication)
{
    // Revoking comes first even for null, which makes SetCommunication(nullptr) the way to
    // withdraw the communication.
    Revoke(m_communicationCookie);
    if (communication != nullptr)
        m_communicationCookie.store(GetGIT().RegisterInterface(communication, uuidof<IFdtCommunication>()));
}

void CFrameInterfaces::RevokeAll()
{
    SetContainer(nullptr);
    Revoke(m_communicationCookie);
}

IFdtCommunicationPtr CFrameInterfaces::GetFdtCommunication() { return Fetch<IFdtCommunication>(m_communicationCookie); }
IFdtContainerPtr CFrameInterfaces::GetFdtContainer() { return Fetch<IFdtContainer>(m_containerCookie); }
IDtmEventsPtr CFrameInterfaces::GetDtmEvents() { return Fetch<IDtmEvents>(m_dtmEventsCookie); }
IDtmEvents2Ptr CFrameInterfaces::GetDtmEvents2() { return Fetch<IDtmEvents2>(m_dtmEvents2Cookie); }
IDtmScanResponseEventsPtr CFrameInterfaces::GetScanResponseEvents()
{
    return Fetch<IDtmScanResponseEvents>(m_scanResponseEventsCookie);
}
IDtmAuditTrailEventsPtr CFrameInterfaces::GetDtmAuditTrailEvents()
{
    return Fetch<IDtmAuditTrailEvents>(m_auditTrailEventsCookie);
}
