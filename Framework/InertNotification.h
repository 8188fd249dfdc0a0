// CInertNotification: the DTM's signals to the frame (IDTMNotification) as
// a DTM without a frame answers them: nothing reaches a frame, the save
// request and the audit-trail transaction answer false. The detached frame
// relation gives these answers; a stand-in derives from it and overrides
// what it records. Header-only.
// Lock: none (no state). Lives on: any thread.
#pragma once

#include "Framework/IDTMNotification.h"

class CInertNotification : public IDTMNotification
{
public:
    void SignalParameterChanged() override {}
    bool SignalSaveRequest() override { return false; }
    void SignalFunctionChanged() override {}
    void SignalFunctionFinished(_bstr_t, bool) override {}
    void SingalApplicationClosed(_bstr_t) override {}
    void SignalPreparedToRelease() override {}
    void SignalScanResponse(_bstr_t, _bstr_t) override {}
    void SignalError(_bstr_t) override {}
    void SignalOnlineStateChanged(bool) override {}
    void SignalPreparedToReleaseCommunication() override {}
    void SignalProgress(_bstr_t, LONG, bool) override {}
    void SignalUploadFinished(_bstr_t, bool) override {}
    void SignalDownloadFinished(_bstr_t, bool) override {}
    void SignalPrint(LONG, bool) override {}
    bool SignalAuditTrailTransaction(bool) override { return false; }
    void SignalAuditTrailEvent(_bstr_t) override {}
    void SignalExplorerEvent1(_bstr_t, _bstr_t) override {}
    void SignalExplorerEvent2(_bstr_t, _bstr_t) override {}
    void SignalExplorerEvent3(_bstr_t, _bstr_t) override {}
};
