// The queue through which a response to a request of the communication
// provider (or the abort of that request) travels from the communication
// thread to the one thread that waits for it.
//
// A response that arrives before anybody waits stays queued, so sending
// first and waiting afterwards never loses a fast answer. One thread waits at
// a time; a second concurrent wait answers WaitBusy at once. While disabled
// (the provider terminated) a waiting thread wakes with WaitDisabled, posts
// are refused and later waits answer WaitDisabled unless a matching record is
// still queued.
//
// Owned by the communication provider. Lives on: Post on the communication
// thread and on threads that abort or terminate; Wait on the requesting
// thread (the DTM worker); everything under the mailbox lock, which is never
// held while blocking. The wait does not pump window messages.
//
// Failure behaviour: nothing throws; the wait result and the record's
// aborted mark are the only error channel.
#pragma once

#include "Dtm/HART/PendingRequest.h"
#include "Platform/Threads.h"

#include <list>
#include <memory>

class CResponseMailbox
{
public:
    enum WaitResult : int
    {
        WaitTimeout = 0,  // the time ran out before a matching record arrived
        WaitDisabled = 1, // disabled (before or during the wait), or the wait failed
        WaitBusy = 2,     // another thread is already waiting
        WaitResponse = 3, // a matching record (response or abort) is in the template
    };

    // Enabled, empty.
    CResponseMailbox();
    ~CResponseMailbox();
    CResponseMailbox(const CResponseMailbox&) = delete;
    CResponseMailbox& operator=(const CResponseMailbox&) = delete;

    // Off wakes a waiting thread.
    void Enable(bool on);
    bool IsEnabled();
    // Takes the record over. Hands it to the waiter when it matches (the
    // waiter's template receives a copy), else queues it. False for a null
    // record or a disabled mailbox (the record is then deleted).
    bool Post(std::unique_ptr<PendingRequest> record);
    // Fills `request` with the oldest queued record that matches it, or waits
    // for one at most `milliseconds` (INFINITE: no limit).
    WaitResult Wait(PendingRequest& request, DWORD milliseconds);
    // Deletes the oldest queued record with this invoke id, if any.
    void RemoveMatching(const _bstr_t& invokeId);
    // Deletes every queued record.
    void Clear();

private:
    HANDLE m_hDisabled;  // manual reset; signalled exactly while disabled
    CRITICAL_SECTION m_lock;
    std::list<std::unique_ptr<PendingRequest>> m_queue KR70_GUARDED_BY(m_lock); // oldest first
    bool m_enabled KR70_GUARDED_BY(m_lock) = true;
    PendingRequest* m_pWaiter KR70_GUARDED_BY(m_lock) = nullptr; // the template of the waiting thread
    HANDLE m_hResponse;  // manual reset; set when a record was copied into the waiter
};
