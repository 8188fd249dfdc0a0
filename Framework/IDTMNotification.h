// Signals from the DTM to the frame (through the frame's IDtmEvents and
// container). Implemented by the DTM's frame relation; held by every part of
// the DTM that reports to the frame. Each operation fetches the frame
// interface it needs for the calling thread, does nothing while the frame has
// not registered it, logs a failing frame call and never throws; any thread
// may call (the progress ticker calls SignalProgress from its own thread).
#pragma once

#include "Framework/AuditTrailEvent.h"
#include "Platform/ComDef.h"
#include "Platform/WinTypes.h"

class IDTMNotification
{
public:
    virtual ~IDTMNotification() = default;

    virtual void SignalParameterChanged() = 0;
    // True when the frame's container accepted the save request.
    virtual bool SignalSaveRequest() = 0;
    virtual void SignalFunctionChanged() = 0;
    virtual void SignalFunctionFinished(_bstr_t invokeId, bool success) = 0;
    virtual void SingalApplicationClosed(_bstr_t invokeId) = 0;
    virtual void SignalPreparedToRelease() = 0;
    virtual void SignalScanResponse(_bstr_t invokeId, _bstr_t responseDocument) = 0;
    virtual void SignalError(_bstr_t message) = 0;
    virtual void SignalOnlineStateChanged(bool online) = 0;
    virtual void SignalPreparedToReleaseCommunication() = 0;
    // Progress display of the frame: show false ends it.
    virtual void SignalProgress(_bstr_t title, LONG percent, bool show) = 0;
    virtual void SignalUploadFinished(_bstr_t invokeId, bool success) = 0;
    virtual void SignalDownloadFinished(_bstr_t invokeId, bool success) = 0;
    virtual void SignalPrint(LONG functionId, bool check) = 0;
    // start true opens an audit-trail transaction, false ends it.
    virtual bool SignalAuditTrailTransaction(bool start) = 0;
    // An event document of any origin: validated against the schema cache
    // before the frame gets it (one that does not validate is logged, not sent).
    virtual void SignalAuditTrailEvent(_bstr_t eventDocument) = 0;
    // An event document that was validated where it was made: the frame gets
    // it without a second validation. An implementation that does not tell
    // the two apart treats it as any other document.
    virtual void SignalValidatedAuditTrailEvent(const Framework::CValidatedAuditTrailEvent& event)
    {
        SignalAuditTrailEvent(event.Text());
    }
    virtual void SignalExplorerEvent1(_bstr_t first, _bstr_t second) = 0;
    virtual void SignalExplorerEvent2(_bstr_t first, _bstr_t second) = 0;
    virtual void SignalExplorerEvent3(_bstr_t first, _bstr_t second) = 0;
};
