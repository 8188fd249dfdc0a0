// One outstanding or answered request to the frame's communication channel:
// what the communication provider registers under an invoke id when it sends
// a connect, disconnect or transaction request, what its response mailbox
// carries from the communication thread to the waiting thread, and the
// template that a waiting thread hands in to be filled.
//
// A plain record copied by value. A blank record (default construction or
// Reset) has empty texts, aborted false, kind Any and keep false.
//
// Lives on: whichever thread holds it; the provider's request table and the
// mailbox guard the records they own with their own locks.
#pragma once

#include "Platform/ComDef.h"

class PendingRequest
{
public:
    enum Kind : int
    {
        Connect = 0,
        Disconnect = 1,
        Transaction = 2,
        Any = 3, // a blank record and a wait template
    };

    PendingRequest();
    PendingRequest(Kind kind, const _bstr_t& invokeId, bool keep);

    void Reset();
    // Stores the response and clears the aborted mark.
    void SetResponse(const _bstr_t& response);
    // Empties the response and sets the aborted mark.
    void MarkAborted();
    bool IsAborted() const { return m_aborted; }
    _bstr_t GetResponse() const { return m_response; }
    bool IsKept() const { return m_keep; }
    _bstr_t GetInvokeId() const { return m_invokeId; }
    void SetInvokeId(const _bstr_t& invokeId) { m_invokeId = invokeId; }
    Kind GetKind() const { return m_kind; }
    void SetKind(Kind kind) { m_kind = kind; }

    // Whether this record (a response) answers `wanted` (a waiter or a wait
    // template): always when wanted's invoke id is empty, otherwise when both
    // invoke ids are the same text (case-sensitive).
    bool Matches(const PendingRequest& wanted) const;

private:
    _bstr_t m_response{u""};
    _bstr_t m_invokeId{u""};
    bool m_aborted = false;
    Kind m_kind = Any;
    bool m_keep = false;
};
