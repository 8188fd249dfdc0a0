// The requests of the DTM worker (the request queue of CDTMCoreImpl). Each
// request the frame or a control makes is decoded once, at the COM entry
// point, into a request of its kind that owns its data and its invoke id; the
// worker runs it with the one handler of its kind.
//
// Order: the queue is kept in turns, and within a turn in the order asked:
//   1. Communication  the caching of the frame's communication interface
//   2. Transfer       uploads, downloads, the commit of a download's "apply
//                     first" (just before its download), the frame's
//                     documentation request
//   3. Urgent         online writes, the session start, a function's print
//   4. InTurn         Applies, reads, methods, every other action, and the
//                     release's closing of the connection
// So transfers go ahead of edits and run in the order asked, and a download
// applying first commits before any later request.
//
// Ends: every request ends exactly once (End): Done when its handler ran,
// Refused when the queue did not take it, Cancelled by its own invoke id
// (waiting or running; a waiting method by its name), Dropped by a release
// (or by removal of queued reads and writes). Its end gives back what it owned (the Apply's values to the
// working copy, a write's held value, a read's marks) and tells the frame
// and the controls what they wait for. Accepted() runs once the queue has
// taken it, before the worker can run it: only then is anybody told that it
// started.
//
// Each kind carries out its own work, in a source file of its own
// (<Kind>Request.cpp), through the parts of the DTM core that the context
// hands it (RequestContext.h), never through the core itself.
//
// Lives on: built on the frame's thread (or the shutdown thread), run and
// ended on the worker, or ended where it is removed.
#pragma once

#include "Dtm/CoreImpl/EditSession.h"
#include "Dtm/CoreImpl/RequestContext.h"
#include "Platform/ComDef.h"
#include "Platform/Threads.h"
#include "Platform/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class IParameter;

enum class RequestEnd
{
    Done,
    Refused,
    Cancelled,
    Dropped,
};

enum class RequestTurn : std::uint8_t
{
    Communication = 0,
    Transfer = 1,
    Urgent = 2,
    InTurn = 3,
};

class CRequest
{
public:
    // Without an invoke id the request holds none (null, equal to an empty one).
    explicit CRequest(RequestTurn turn, const _bstr_t& invokeId = _bstr_t()) : m_invokeId(invokeId), m_turn(turn) {}
    virtual ~CRequest() = default;

    RequestTurn Turn() const { return m_turn; }
    const _bstr_t& InvokeId() const { return m_invokeId; }

    // Worker: carries the request out; answers Done or Cancelled (a write
    // that could not be sent: Refused).
    virtual RequestEnd Run(RequestContext& context) = 0;
    // Once the queue took it (the caller's thread, before it can run).
    virtual void Accepted(RequestContext& /*context*/) {}
    // Ends the request; only the first call counts.
    void End(RequestContext& context, RequestEnd end)
    {
        if (!m_ended.exchange(true))
            Ended(context, end);
    }

    // What removals pick.
    virtual bool IsTransfer() const { return false; }
    virtual bool KeptByRelease() const { return false; }
    virtual bool IsWrite() const { return false; }
    // A read of this owner (any owner: null).
    virtual bool IsReadOf(const _bstr_t* /*owner*/) const { return false; }
    // A device method of that name, waiting.
    virtual bool IsMethod(const _bstr_t& /*method*/) const { return false; }

protected:
    virtual void Ended(RequestContext& /*context*/, RequestEnd /*end*/) {}

private:
    const _bstr_t m_invokeId;
    const RequestTurn m_turn;
    std::atomic<bool> m_ended{false};
};

// Upload or download of the data set (the frame's IDtmOnlineParameter).
class CTransferRequest : public CRequest
{
public:
    enum class Kind : std::uint8_t
    {
        Upload,
        Download,
    };
    CTransferRequest(Kind kind, const _bstr_t& invokeId) : CRequest(RequestTurn::Transfer, invokeId), m_kind(kind) {}
    Kind GetKind() const { return m_kind; }
    RequestEnd Run(RequestContext& context) override;
    void Accepted(RequestContext& context) override;
    bool IsTransfer() const override { return true; }

private:
    // Declared before the batches, so that the two small members sit in the
    // room after the request's own (a waiting upload's record: 72 bytes).
    const Kind m_kind;

public:
    // Set by the worker when it takes it up.
    bool started = false;
    // An upload: the batches that waited at its request, which it supersedes
    // when it completes (filled when it is accepted).
    CEditSession::Batches overtaken;
    // What it took from the edits: an upload the typed values (none when
    // nothing was typed), a download applying first the waiting batches and
    // the typed values (which it commits before its transfer). Given back
    // should it never run.
    CEditSession::Batches taken;

protected:
    void Ended(RequestContext& context, RequestEnd end) override;
};

// An offline Apply: the batches it commits, in their order. It holds a lock
// of the data set from its click (`locked`: taken then, while the control
// that made it holds one) until its end, so that its commit is saved also
// when the control has closed meanwhile; one that holds none takes it before
// its commit. Refused the lock, it commits nothing: its values go back to
// the working copy, unapplied.
class CApplyRequest : public CRequest
{
public:
    CApplyRequest(RequestTurn turn, CEditSession::Batches batches, bool locked)
        : CRequest(turn), m_batches(std::move(batches)), m_locked(locked)
    {
    }
    RequestEnd Run(RequestContext& context) override;
    bool KeptByRelease() const override { return true; }

protected:
    void Ended(RequestContext& context, RequestEnd end) override;

private:
    const CEditSession::Batches m_batches;
    bool m_locked;
};

// A device method a control started: run by the device model's method
// runner, whose pages and end go to the caller. One that never runs
// (dropped by a release, cancelled while it waits) ends for its caller with
// the method's end all the same, so that the caller's method proxy gives
// the user interface back.
class CMethodRequest : public CRequest
{
public:
    CMethodRequest(const _bstr_t& caller, const _bstr_t& method)
        : CRequest(RequestTurn::InTurn), m_caller(caller), m_method(method)
    {
    }
    RequestEnd Run(RequestContext& context) override;
    bool IsMethod(const _bstr_t& method) const override { return m_method == method; }

protected:
    void Ended(RequestContext& context, RequestEnd end) override;

private:
    const _bstr_t m_caller;
    const _bstr_t m_method;
    // Whether the method runner started it (worker).
    bool m_ran = false;
};

// An online write: the parameter and the value the user set. The value
// before, for its audit event, is the device's when it runs, as the last
// reply told it. It ends once, in words: written (Done, the device took
// it), or not written: refused (the queue did not take it, the device was
// not ready or refused it), cancelled, or dropped (the release of the
// communication drops the waiting writes: the release stays bounded, and
// the frame hears each one). One not written is told to the frame as an
// error naming the parameter and the value, and the online value shows the
// device's again (the controls hear the change); so is one whose control
// has closed.
class CWriteRequest : public CRequest
{
public:
    CWriteRequest(LONG uiKind, ULONG parameterId, std::vector<BYTE> value)
        : CRequest(RequestTurn::Urgent), uiKind(uiKind), parameterId(parameterId), value(std::move(value))
    {
    }
    RequestEnd Run(RequestContext& context) override;
    bool IsWrite() const override { return true; }
    // The frame's words for a write that did not reach the device (`end`;
    // Done: the device refused it, for the device's `reason` when not
    // empty), naming the parameter (null: its id) and the value; under the
    // values' lock (the value's text is read through the parameter, whose
    // value is as it was afterwards).
    _bstr_t NotWrittenText(IParameter* parameter, RequestEnd end, const _bstr_t& reason) const;
    const LONG uiKind;
    const ULONG parameterId;
    const std::vector<BYTE> value;

protected:
    void Ended(RequestContext& context, RequestEnd end) override;
};

// An online read of one parameter, for an owner (empty: the controls' own).
class CReadRequest : public CRequest
{
public:
    CReadRequest(LONG uiKind, ULONG parameterId, const _bstr_t& owner)
        : CRequest(RequestTurn::InTurn), uiKind(uiKind), parameterId(parameterId), m_owner(owner)
    {
    }
    RequestEnd Run(RequestContext& context) override;
    bool IsReadOf(const _bstr_t* owner) const override { return owner == nullptr || *owner == m_owner; }
    const LONG uiKind;
    const ULONG parameterId;

protected:
    void Ended(RequestContext& context, RequestEnd end) override;

private:
    const _bstr_t m_owner;
};

// The frame's documentation request: the function call it prints, and the
// answer that the frame's thread waits for and shares with it. Its end, of
// whatever kind, sets the answer's event; the answer's text stays empty
// unless this request printed one.
class CPrintRequest : public CRequest
{
public:
    struct Answer
    {
        Answer() : done(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
        Answer(const Answer&) = delete;
        ~Answer() { CloseHandle(done); }
        const HANDLE done;
        _bstr_t text{u""};
    };
    CPrintRequest(const _bstr_t& functionCall, std::shared_ptr<Answer> answer)
        : CRequest(RequestTurn::Transfer), m_functionCall(functionCall), m_answer(std::move(answer))
    {
    }
    RequestEnd Run(RequestContext& context) override;

protected:
    void Ended(RequestContext& /*context*/, RequestEnd /*end*/) override { SetEvent(m_answer->done); }

private:
    const _bstr_t m_functionCall;
    const std::shared_ptr<Answer> m_answer;
};

// Every other request: its decoded work (bound at its decoding to what it
// uses), what its acceptance tells, and what tells the end of one that never ran.
class CActionRequest : public CRequest
{
public:
    using Work = std::function<void()>;
    CActionRequest(RequestTurn turn, Work work, Work accepted = {}, Work unrun = {})
        : CRequest(turn), m_work(std::move(work)), m_accepted(std::move(accepted)), m_unrun(std::move(unrun))
    {
    }
    RequestEnd Run(RequestContext& /*context*/) override
    {
        m_work();
        return RequestEnd::Done;
    }
    void Accepted(RequestContext& /*context*/) override
    {
        if (m_accepted)
            m_accepted();
    }

protected:
    void Ended(RequestContext& /*context*/, RequestEnd end) override
    {
        if (end != RequestEnd::Done && end != RequestEnd::Refused && m_unrun)
            m_unrun();
    }

private:
    const Work m_work;
    const Work m_accepted;
    const Work m_unrun;
};

// The pre-edit action of a view or the post-edit action of a parameter (a
// control's online action): the controls show its page from its acceptance
// until its end, run or not.
class CEditActionRequest : public CRequest
{
public:
    CEditActionRequest(LONG uiKind, bool preEdit, const _bstr_t& listOfControls, ULONG parameterId)
        : CRequest(RequestTurn::InTurn), uiKind(uiKind), preEdit(preEdit), listOfControls(listOfControls),
          parameterId(parameterId)
    {
    }
    RequestEnd Run(RequestContext& context) override;
    void Accepted(RequestContext& context) override;
    const LONG uiKind;
    const bool preEdit;
    const _bstr_t listOfControls;
    const ULONG parameterId;

protected:
    void Ended(RequestContext& context, RequestEnd end) override;
};

// The identity check a control's online action asks for (the session's
// start, every other action), with the command it sends to the expected
// device (`send`). The session's start (`start`) shows the online control's
// loading page until the check tells it its end: one that does not (it was
// dropped by a release or cancelled while it waited, or it ran with nothing
// to check: no communication, the identity checked already) ends the page
// itself, and the control shows its views again.
class CDeviceCheckRequest : public CRequest
{
public:
    CDeviceCheckRequest(RequestTurn turn, LONG uiKind, bool send, const _bstr_t& command, bool start = false)
        : CRequest(turn), uiKind(uiKind), send(send), start(start), command(command)
    {
    }
    RequestEnd Run(RequestContext& context) override;
    const LONG uiKind;
    const bool send;
    const bool start;
    const _bstr_t command;

protected:
    void Ended(RequestContext& context, RequestEnd end) override;

private:
    // Whether its run told the control the check's end (worker).
    bool m_told = false;
};
