// The process-wide wrapper of the COM global interface table. The DTM keeps
// the frame's interfaces, its communication-event sink and the registered
// user-interface controls as cookies here and fetches them on whichever thread
// needs them; an interface fetched in another apartment comes back as a proxy
// whose calls run on the registering apartment's thread.
//
// Lives on: any thread. The table itself is safe for every apartment; the
// on-demand creation of the table is guarded and the registration count is
// atomic.
//
// Failure behaviour: RegisterInterface throws CBaseException 548 when the
// table refuses the interface and _com_error(E_POINTER) when no table can be
// created; GetInterface answers null for cookie 0, a revoked or unknown
// cookie, or no table; RevokeInterface ignores every failure.
#pragma once

#include "Platform/Git.h"
#include "Platform/Mutex.h"
#include "Platform/Unknwn.h"
#include "Platform/WinTypes.h"

#include <atomic>
#include <mutex>

class CGIT
{
public:
    CGIT();
    virtual ~CGIT();

    CGIT(const CGIT&) = delete;
    CGIT& operator=(const CGIT&) = delete;

    static CGIT& GetInstance();

    // A cookie for `pUnknown` under interface `riid`.
    DWORD RegisterInterface(IUnknown* pUnknown, REFIID riid);
    // The interface for the calling apartment with a reference of its own, or null.
    void GetInterface(void** ppInterface, DWORD cookie, REFIID riid);
    void RevokeInterface(DWORD cookie);

    // Typed fetch: GetInterface(&pEvents, cookie).
    template <class I>
    void GetInterface(I** ppInterface, DWORD cookie)
    {
        GetInterface(reinterpret_cast<void**>(ppInterface), cookie, uuidof<I>());
    }

    // Successful registrations minus successful revocations.
    LONG GetRegistrationCount() const { return m_registrations.load(); }

private:
    // The table, created on first need when the construction could not make
    // it (no COM on the loading thread); null when it still cannot be made.
    IGlobalInterfaceTable* Table() KR70_EXCLUDES(m_creation);

    // Serializes the late creation of the table; guards no member (the
    // table's pointer is atomic, read without it).
    Threading::CMutex m_creation;
    std::atomic<IGlobalInterfaceTable*> m_pTable{nullptr};
    std::atomic<LONG> m_registrations{0};
};

// The accessor the rest of the DTM uses: CGIT::GetInstance.
CGIT& GetGIT();
