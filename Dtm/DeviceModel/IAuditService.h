// Audit-trail entries of the device model, carried to the frame inside
// transactions. An entry is an FDT audit-trail event document as text; entries
// of a pending edit can be cached and later committed (sent in their order) or
// discarded.
//
// Lives on: the frame's thread (cached value-change events of the user
// interface) and the DTM worker (transfers, edit-session actions, commits).
//
// Failure behaviour: no operation throws; failures are logged and the event
// is dropped (the transaction operations answer false).
#pragma once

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
    // Sends the event, or caches it when cache is true.
    virtual void LogEvent(const _bstr_t& event, bool cache) = 0;
    // Sends the event.
    virtual void LogStandardEvent(const _bstr_t& event) = 0;
    // Sends the cached events in their order and empties the cache.
    virtual void CommitCachedEvents() = 0;
    // Empties the cache without sending.
    virtual void DiscardCachedEvents() = 0;
};
