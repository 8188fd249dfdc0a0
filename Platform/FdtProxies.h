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
//   controls: IDtmActiveXControl, IUpdateUI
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

void Kr70RegisterFdtProxies() noexcept;
