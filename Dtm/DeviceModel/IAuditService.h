// Audit-trail events of the device model, handed to the frame in transactions.
//
// Lives on: the DTM worker (edit sessions) and the frame's thread.
#pragma once

#include "Platform/ComDef.h"

class IAuditService
{
public:
    virtual ~IAuditService() = default;

    // True when a transaction was started.
    virtual bool StartTransaction() = 0;
    // Ends the transaction and hands its events to the frame.
    virtual void StopTransaction() = 0;
    // Records an audit-trail event with the text.
    virtual void LogStandardEvent(const _bstr_t& text) = 0;
    // An audit-trail event document (its XML text): with `cache` kept in the
    // cache until the cached events are passed on; without, passed on at once
    // when the service runs (else logged as refused).
    virtual void LogEvent(const _bstr_t& eventXml, bool cache) = 0;
    // Logs every cached event in the running transaction and clears the cache.
    virtual void CommitCachedEvents() = 0;
    // Clears the cache without logging.
    virtual void DiscardCachedEvents() = 0;
};
