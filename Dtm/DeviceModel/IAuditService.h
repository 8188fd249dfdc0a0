// Audit-trail entries of the device model, carried to the frame inside
// transactions. An entry is an FDT audit-trail event document as text.
//
// Lives on: the DTM worker (transfers, edit-session actions, commits) and the
// frame's thread (the import of a parameter document).
//
// Failure behaviour: no operation throws; failures are logged and the event
// is dropped (the transaction operations answer false).
#pragma once

#include "Framework/AuditTrailEvent.h"
#include "Platform/ComDef.h"


class IAuditService
{
public:
    virtual ~IAuditService() = default;

    virtual void SetServiceStarted() = 0;
    virtual void ResetServiceStarted() = 0;
    virtual bool IsServiceStarted() = 0;
    // True when the frame opened a transaction.
    virtual bool StartTransaction() = 0;
    // True when the frame closed the transaction.
    virtual bool StopTransaction() = 0;
    // Sends a value-change event, validated where it was made (it reaches
    // the frame without a second validation).
    virtual void LogEvent(const Framework::CValidatedAuditTrailEvent& event) = 0;
    // Sends the event (validated before the frame gets it).
    virtual void LogStandardEvent(const _bstr_t& event) = 0;
};
