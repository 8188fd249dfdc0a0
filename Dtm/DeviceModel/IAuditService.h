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

#include <cstdint>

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
    // A mark of the events cached so far: it grows with every cached event.
    // Without a cache of marks, 0.
    virtual std::uint64_t GetCacheMark() { return 0; }
    // Sends, in their order, the cached events cached before `mark` was taken
    // and removes them from the cache; the later ones wait for the next commit
    // or discard. Without a cache of marks, every cached event.
    virtual void CommitCachedEventsBefore(std::uint64_t /*mark*/) { CommitCachedEvents(); }
    // Removes, unsent, the cached events cached before `mark` was taken; the
    // later ones stay. Without a cache of marks, every cached event.
    virtual void DiscardCachedEventsBefore(std::uint64_t /*mark*/) { DiscardCachedEvents(); }
    // Removes, unsent, the cached events cached since `mark` was taken; the
    // earlier ones stay, and the events cached next take the marks from
    // `mark` on. Without a cache of marks, every cached event.
    virtual void DiscardCachedEventsSince(std::uint64_t /*mark*/) { DiscardCachedEvents(); }
};
