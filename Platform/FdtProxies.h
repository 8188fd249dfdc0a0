// Cross-apartment proxies of the FDT and framework interfaces whose calls
// must run on their owner's thread.
//
// With these proxies registered, an interface of this list fetched from the
// global interface table in another apartment than the one that registered
// it comes back as a proxy (Platform/Git.h): each call is posted to the
// owner thread and runs when that thread pumps messages; the caller waits.
//
//   frame:    IFdtContainer, IDtmEvents, IDtmEvents2, IFdtActiveX, IFdtDialog,
//             IFdtTopology, IDtmAuditTrailEvents, IDtmScanResponseEvents,
//             IDtmExplorerEvents, IFdtCommunication
//   DTM:      IFdtCommunicationEvents, IFdtCommunicationEvents2 (the
//             communication-event sink on the communication thread)
//   controls: IDtmActiveXControl (IUpdateUI, the framework's own, in
//             Contracts/FrameworkProxies.cpp)
//
// The IDispatch half of a proxy answers E_NOTIMPL, as the objects do.
// Interface pointers given as arguments pass through unwrapped (see
// Platform/Git.h): a caller hands over an interface that it fetched from the
// table itself when the callee may use it from another thread (the sink of
// IFdtCommunication::ConnectRequest, for example).
//
// The platform library registers them when it is loaded; calling
// Kr70RegisterFdtProxies again is harmless.
#pragma once

#include "Platform/Git.h"
#include "Platform/OleAuto.h"

void Kr70RegisterFdtProxies() noexcept;

// The base of the proxy of a dual interface: the IDispatch half answers
// E_NOTIMPL, as the objects' own does (nothing binds late here).
template <class I>
class Kr70DualProxy : public Kr70Proxy<I>
{
public:
    using Kr70Proxy<I>::Kr70Proxy;

    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (count != nullptr)
            *count = 0;
        return E_NOTIMPL;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info != nullptr)
            *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, tagVARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
};
