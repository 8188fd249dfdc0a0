// CFrameInterfaces: the frame's FDT interfaces of one DTM object, kept for
// every thread that needs them (IFdtInterfaceAccess). The DTM object
// (CDTMBase) owns it from its construction to its destruction and hands it
// to its frame relation, which registers the container's interfaces
// (SetContainer) and the communication (SetCommunication) while the frame is
// attached, and revokes them all when it ends (RevokeAll, from Terminate).
//
// The interfaces are never held as pointers: each lives in the process's
// global interface table under a cookie (0 = not available), so that every
// thread fetches a proxy for its own apartment. Whether the frame is attached
// is the cookies' state: before the frame gave its container and after the
// relation ended every getter answers null, as a DTM without frame relation
// answers; no other state is kept.
//
// Lock: none. The cookies are atomics. Registering and revoking happen on
// the frame's thread (the environment calls, the communication's set-up and
// release, Terminate); the getters run on any thread (the DTM worker, the
// communication provider's thread, the shutdown and progress-ticker threads,
// the UI manager's thread). A getter that read a cookie just revoked gets
// null from the table.
//
// Failure behaviour: SetContainer raises the COM error of a failing
// interface query other than E_NOINTERFACE (_com_issue_error) and lets the
// table's failures pass; the getters never throw for a missing interface.
// The destructor revokes what is still registered.
#pragma once

#include "Dtm/Frame/IFdtInterfaceAccess.h"
#include "Platform/ComDef.h"
#include "Platform/Fdt.h"
#include "Platform/WinTypes.h"

#include <atomic>

class CFrameInterfaces final : public IFdtInterfaceAccess
{
public:
    // Every cookie 0.
    CFrameInterfaces() = default;
    // Revokes every cookie still registered.
    ~CFrameInterfaces() override;

    CFrameInterfaces(const CFrameInterfaces&) = delete;
    CFrameInterfaces& operator=(const CFrameInterfaces&) = delete;

    // Revokes the interfaces of the previous container (not the
    // communication); with a container registers its IDtmScanResponseEvents,
    // IDtmEvents, IDtmEvents2 and IDtmAuditTrailEvents (those it answers) and
    // the container itself.
    void SetContainer(IFdtContainer* container);
    // Revokes the registered communication; registers the new one (null: none).
    void SetCommunication(IFdtCommunication* communication);
    // The frame relation ends: every cookie revoked, the container's and the
    // communication's.
    void RevokeAll();

    // ---- IFdtInterfaceAccess (null while not registered) ----
    IFdtCommunicationPtr GetFdtCommunication() override;
    IFdtContainerPtr GetFdtContainer() override;
    IDtmEventsPtr GetDtmEvents() override;
    IDtmEvents2Ptr GetDtmEvents2() override;
    IDtmScanResponseEventsPtr GetScanResponseEvents() override;
    IDtmAuditTrailEventsPtr GetDtmAuditTrailEvents() override;

private:
    // Fetches the interface registered under the cookie for the calling apartment.
    template <class I> static _com_ptr_t<I> Fetch(const std::atomic<DWORD>& cookie);
    // Registers the container's interface `I` (when it answers it) under `cookie`.
    template <class I> static void RegisterFrom(IFdtContainer* container, std::atomic<DWORD>& cookie);
    static void Revoke(std::atomic<DWORD>& cookie);

    std::atomic<DWORD> m_dtmEventsCookie{0};
    std::atomic<DWORD> m_dtmEvents2Cookie{0};
    std::atomic<DWORD> m_containerCookie{0};
    std::atomic<DWORD> m_communicationCookie{0};
    std::atomic<DWORD> m_scanResponseEventsCookie{0};
    std::atomic<DWORD> m_auditTrailEventsCookie{0};
};
