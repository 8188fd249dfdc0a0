#include "Platform/FdtProxies.h"

#include "Platform/Fdt.h"
#include "Platform/Git.h"

namespace
{
// ---- Frame -------------------------------------------------------------------------------------

class FdtContainerProxy final : public Kr70DualProxy<IFdtContainer>
{
public:
    using Kr70DualProxy::Kr70DualProxy;
    // s and r are forwarded as the plain pointers the caller passed. That works because the caller
    // waits for the owner thread: its string and the variable behind r outlive the call. A call
    // that returned early would leave both dangling.
    HRESULT SaveRequest(BSTR s, VARIANT_BOOL* r) override { return Call(&IFdtContainer::SaveRequest, s, r); }
    // Has the same signature as UnlockDataSet, so swapping the two member pointers would still
    // compile and would unlock where a lock was asked for.
    HRESULT LockDataSet(BSTR s, VARIANT_BOOL* r) override { return Call(&IFdtContainer::LockDataSet, s, r); }
    HRESULT UnlockDataSet(BSTR s, VARIANT_BOOL* r) override { return Call(&IFdtContainer::UnlockDataSet, s, r); }
    // The string written through p belongs to the caller under the usual COM rule, which frees it
    // with SysFreeString; nothing is kept here.
    HRESULT GetXMLSchemaPath(BSTR* p) override { return Call(&IFdtContainer::GetXMLSchemaPath, p); }
};

class DtmEventsProxy final : public Kr70DualProxy<IDtmEvents>
{
public:
    using Kr70DualProxy::Kr70DualProxy;
    // Events have no result besides the HRESULT, yet they are not fire and forget: the sender
    // stays blocked until the owner thread has pumped and run the handler.
    HRESULT OnParameterChanged(BSTR s, BSTR p) override { return Call(&IDtmEvents::OnParameterChanged, s, p); }
    HRESULT OnErrorMessage(BSTR s, BSTR m) override { return Call(&IDtmEvents::OnErrorMessage, s, m); }
    // p and v travel by value. VARIANT_BOOL is a 16-bit type whose true is -1, not 1, and it goes
    // on without conversion to bool.
    HRESULT OnProgress(BSTR s, BSTR t, LONG p, VARIANT_BOOL v) override
    {
        return Call(&IDtmEvents::OnProgress, s, t, p, v);
    }
    HRESULT OnUploadFinished(BSTR i, VARIANT_BOOL v) override { return Call(&IDtmEvents::OnUploadFinished, i, v); }
    HRESULT OnDownloadFinished(BSTR i, VARIANT_BOOL v) override { return Call(&IDtmEvents::OnDownloadFinished, i, v); }
    HRESULT OnApplicationClosed(BSTR i) override { return Call(&IDtmEvents::OnApplicationClosed, i); }
    HRESULT OnFunctionChanged(BSTR s) override { return Call(&IDtmEvents::OnFunctionChanged, s); }
    // Both strings have the same type, so the compiler cannot notice if s and c change places;
    // keep the order of the interface.
    HRESULT OnChannelFunctionChanged(BSTR s, BSTR c) override
    {
        return Call(&IDtmEvents::OnChannelFunctionChanged, s, c);
    }
    HRESULT OnPrint(BSTR s, BSTR f) override { return Call(&IDtmEvents::OnPrint, s, f); }
    HRESULT OnNavigation(BSTR s, BSTR n) override { return Call(&IDtmEvents::OnNavigation, s, n); }
    HRESULT OnOnlineStateChanged(BSTR s, VARIANT_BOOL o) override
    {
        return Call(&IDtmEvents::OnOnlineStateChanged, s, o);
    }
    HRESULT OnPreparedToRelease(BSTR s) override { return Call(&IDtmEvents::OnPreparedToRelease, s); }
    HRESULT OnPreparedToReleaseCommunication(BSTR s) override
    {
        return Call(&IDtmEvents::OnPreparedToReleaseCommunication, s);
    }
    HRESULT OnInvokedFunctionFinished(BSTR i, VARIANT_BOOL v) override
    {
        return Call(&IDtmEvents::OnInvokedFunctionFinished, i, v);
    }
    HRESULT OnScanResponse(BSTR i, BSTR r) override { return Call(&IDtmEvents::OnScanResponse, i, r); }
};

class DtmEvents2Proxy final : public Kr70DualProxy<IDtmEvents2>
{
public:
    using Kr70DualProxy::Kr70DualProxy;
    // IDtmEvents2 is an interface of its own, so it needs its own class and its own registration
    // beside the IDtmEvents pair.
    HRESULT OnStateChanged(BSTR s, BSTR t) override { return Call(&IDtmEvents2::OnStateChanged, s, t); }
};

class DtmAuditTrailEventsProxy final : public Kr70DualProxy<IDtmAuditTrailEvents>
{
public:
    using Kr70DualProxy::Kr70DualProxy;
    // As each call waits for its handler, a start, its events and the end sent from one thread
    // reach the owner in that order.
    HRESULT OnStartTransaction(BSTR s, VARIANT_BOOL* r) override
    {
        return Call(&IDtmAuditTrailEvents::OnStartTransaction, s, r);
    }
    HRESULT OnAuditTrailEvent(BSTR s, BSTR e) override { return Call(&IDtmAuditTrailEvents::OnAuditTrailEvent, s, e); }
    HRESULT OnEndTransaction(BSTR s, VARIANT_BOOL* r) override
    {
        return Call(&IDtmAuditTrailEvents::OnEndTransaction, s, r);
    }
};

class DtmScanResponseEventsProxy final : public Kr70DualProxy<IDtmScanResponseEvents>
{
public:
    using Kr70DualProxy::Kr70DualProxy;
    HRESULT OnScanResult(BSTR i, BSTR r) override { return Call(&IDtmScanResponseEvents::OnScanResult, i, r); }
};

class DtmExplorerEventsProxy final : public Kr70DualProxy<IDtmExplorerEvents>
{
public:
    using Kr70DualProxy::Kr70DualProxy;
    // The four overrides differ only in the number in the member pointer. Naming OnExplorerEvent1
    // in the body of OnExplorerEvent2 would compile and deliver the wrong event.
    HRESULT OnExplorerEvent1(BSTR a, BSTR b) override { return Call(&IDtmExplorerEvents::OnExplorerEvent1, a, b); }
    HRESULT OnExplorerEvent2(BSTR a, BSTR b) override { return Call(&IDtmExplorerEvents::OnExplorerEvent2, a, b); }
    HRESULT OnExplorerEvent3(BSTR a, BSTR b) override { return Call(&IDtmExplorerEvents::OnExplorerEvent3, a, b); }
    HRESULT OnExplorerEvent4(BSTR a, BSTR b) override { return Call(&IDtmExplorerEvents::OnExplorerEvent4, a, b); }
};

class FdtDialogProxy final : public Kr70DualProxy<IFdtDialog>
{
public:
    using Kr70DualProxy::Kr70DualProxy;
    // The caller is held until the owner thread has written the answer to a, however long that
    // takes.
    HRESULT UserDialog(BSTR s, BSTR m, BSTR* a) override { return Call(&IFdtDialog::UserDialog, s, m, a); }
};

class FdtActiveXProxy final : public Kr70DualProxy<IFdtActiveX>
{
public:
    using Kr70DualProxy::Kr70DualProxy;
    // Two results come back: the HRESULT, and the answer in r. Under COM convention r counts only
    // when the HRESULT reports success.
    HRESULT OpenActiveXControlRequest(BSTR s, BSTR f, VARIANT_BOOL* r) override
    {
        return Call(&IFdtActiveX::OpenActiveXControlRequest, s, f, r);
    }
    HRESULT CloseActiveXControlRequest(BSTR i, VARIANT_BOOL* r) override
    {
        return Call(&IFdtActiveX::CloseActiveXControlRequest, i, r);
    }
};

class FdtTopologyProxy final : public Kr70DualProxy<IFdtTopology>
{
public:
    using Kr70DualProxy::Kr70DualProxy;
    HRESULT GetParentNodes(BSTR s, BSTR* t) override { return Call(&IFdtTopology::GetParentNodes, s, t); }
    HRESULT GetChildNodes(BSTR s, BSTR c, BSTR* t) override { return Call(&IFdtTopology::GetChildNodes, s, c, t); }
    // Delivers a string through r, whereas DeleteChild and MoveChild deliver a VARIANT_BOOL.
    HRESULT CreateChild(BSTR ch, BSTR c, BSTR* r) override { return Call(&IFdtTopology::CreateChild, ch, c, r); }
    HRESULT DeleteChild(BSTR ch, BSTR c, VARIANT_BOOL* r) override
    {
        return Call(&IFdtTopology::DeleteChild, ch, c, r);
    }
    // Only the address of the caller's pointer goes on; this override puts no proxy around the
    // interface written to d.
    HRESULT GetDtmForSystemTag(BSTR s, IUnknown** d) override { return Call(&IFdtTopology::GetDtmForSystemTag, s, d); }
    HRESULT GetDtmInfoList(BSTR* l) override { return Call(&IFdtTopology::GetDtmInfoList, l); }
    HRESULT MoveChild(BSTR ch, BSTR f, BSTR t, VARIANT_BOOL* r) override
    {
        return Call(&IFdtTopology::MoveChild, ch, f, t, r);
    }
    // Takes the tag again rather than the pointer from GetDtmForSystemTag, so no interface crosses
    // threads here.
    HRESULT ReleaseDtmForSystemTag(BSTR s, VARIANT_BOOL* r) override
    {
        return Call(&IFdtTopology::ReleaseDtmForSystemTag, s, r);
    }
};

class FdtCommunicationProxy final : public Kr70DualProxy<IFdtCommunication>
{
public:
    using Kr70DualProxy::Kr70DualProxy;
    HRESULT Abort(BSTR c) override { return Call(&IFdtCommunication::Abort, c); }
    // When sink came from the table in line with the header's rule, the owner's later
    // OnConnectResponse goes through FdtCommunicationEventsProxy back to the sink's own thread.
    HRESULT ConnectRequest(IFdtCommunicationEvents* sink, BSTR i, BSTR p, BSTR q, VARIANT_BOOL* r) override
    {
        return Call(&IFdtCommunication::ConnectRequest, sink, i, p, q, r);
    }
    HRESULT DisconnectRequest(BSTR i, BSTR q, VARIANT_BOOL* r) override
    {
        return Call(&IFdtCommunication::DisconnectRequest, i, q, r);
    }
    HRESULT TransactionRequest(BSTR i, BSTR q, VARIANT_BOOL* r) override
    {
        return Call(&IFdtCommunication::TransactionRequest, i, q, r);
    }
    HRESULT GetSupportedProtocols(BSTR* p) override { return Call(&IFdtCommunication::GetSupportedProtocols, p); }
    // SequenceBegin, SequenceStart and SequenceEnd share one signature; check each body against
    // its name when editing.
    HRESULT SequenceBegin(BSTR c, VARIANT_BOOL* r) override { return Call(&IFdtCommunication::SequenceBegin, c, r); }
    HRESULT SequenceStart(BSTR c, VARIANT_BOOL* r) override { return Call(&IFdtCommunication::SequenceStart, c, r); }
    HRESULT SequenceEnd(BSTR c, VARIANT_BOOL* r) override { return Call(&IFdtCommunication::SequenceEnd, c, r); }
};

// ---- DTM: the communication-event sink ---------------------------------------------------------

class FdtCommunicationEventsProxy final : public Kr70DualProxy<IFdtCommunicationEvents>
{
public:
    using Kr70DualProxy::Kr70DualProxy;
    // Carries calls the opposite way to FdtCommunicationProxy: the communication side is the
    // caller, and the sink's thread runs the handler.
    HRESULT OnAbort(BSTR c) override { return Call(&IFdtCommunicationEvents::OnAbort, c); }
    HRESULT OnConnectResponse(BSTR i, BSTR r) override { return Call(&IFdtCommunicationEvents::OnConnectResponse, i, r); }
    HRESULT OnDisconnectResponse(BSTR i, BSTR r) override
    {
        return Call(&IFdtCommunicationEvents::OnDisconnectResponse, i, r);
    }
    HRESULT OnTransactionResponse(BSTR i, BSTR r) override
    {
        return Call(&IFdtCommunicationEvents::OnTransactionResponse, i, r);
    }
};

class FdtCommunicationEvents2Proxy final : public Kr70DualProxy<IFdtCommunicationEvents2>
{
public:
    using Kr70DualProxy::Kr70DualProxy;
    HRESULT OnConnectResponse2(BSTR i, BSTR v, BSTR r) override
    {
        return Call(&IFdtCommunicationEvents2::OnConnectResponse2, i, v, r);
    }
};

// ---- Controls ------------------------------------------------------------------------------------

class DtmActiveXControlProxy final : public Kr70DualProxy<IDtmActiveXControl>
{
public:
    using Kr70DualProxy::Kr70DualProxy;
    // d is passed on as it is, so it must already be usable from the control's thread.
    HRESULT Init(BSTR i, BSTR f, IUnknown* d, VARIANT_BOOL* r) override
    {
        return Call(&IDtmActiveXControl::Init, i, f, d, r);
    }
    HRESULT PrepareToRelease(VARIANT_BOOL* r) override { return Call(&IDtmActiveXControl::PrepareToRelease, r); }
};

// Runs when the platform library is loaded, before any apartment can fetch
// from the table.
__attribute__((constructor)) void RegisterAtLoad() noexcept
{
    // Load-time constructors of different source files run in no fixed order, so registration must
    // not rely on another file's globals being initialised. Both functions are noexcept: an
    // escaping exception would end the process during loading.
    Kr70RegisterFdtProxies();
}
} // namespace

// A new proxy class takes effect only once it has a line here.
void Kr70RegisterFdtProxies() noexcept
{
    Kr70RegisterProxy<IFdtContainer, FdtContainerProxy>();
    Kr70RegisterProxy<IDtmEvents, DtmEventsProxy>();
    Kr70RegisterProxy<IDtmEvents2, DtmEvents2Proxy>();
    Kr70RegisterProxy<IDtmAuditTrailEvents, DtmAuditTrailEventsProxy>();
    Kr70RegisterProxy<IDtmScanResponseEvents, DtmScanResponseEventsProxy>();
    Kr70RegisterProxy<IDtmExplorerEvents, DtmExplorerEventsProxy>();
    Kr70RegisterProxy<IFdtDialog, FdtDialogProxy>();
    Kr70RegisterProxy<IFdtActiveX, FdtActiveXProxy>();
    Kr70RegisterProxy<IFdtTopology, FdtTopologyProxy>();
    Kr70RegisterProxy<IFdtCommunication, FdtCommunicationProxy>();
    Kr70RegisterProxy<IFdtCommunicationEvents, FdtCommunicationEventsProxy>();
    Kr70RegisterProxy<IFdtCommunicationEvents2, FdtCommunicationEvents2Proxy>();
    Kr70RegisterProxy<IDtmActiveXControl, DtmActiveXControlProxy>();
}
