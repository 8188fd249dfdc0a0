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
// (<Kind>Request.cpp), through the contracts its own context names
// (RequestContext.h), handed to it at its construction; never through the
// core itself.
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
    virtual RequestEnd Run() = 0;
    // Once the queue took it (the caller's thread, before it can run).
    virtual void Accepted() {}
    // Ends the request; only the first call counts.
    void End(RequestEnd end)
    {
        if (!m_ended.exchange(true))
            Ended(end);
    }

    // What removals pick.
    virtual bool IsTransfer() const { return false; }
    virtual bool KeptByRelease() const { return false; }
    // Whether it sends to the device (through the worker's communication):
    // such a request does not run while the communication is released.
    virtual bool NeedsDevice() const { return false; }
    virtual bool IsWrite() const { return false; }
    // A read of this owner (any owner: null).
    virtual bool IsReadOf(const _bstr_t* /*owner*/) const { return false; }
    // A device method of that name, waiting.
    virtual bool IsMethod(const _bstr_t& /*method*/) const { return false; }

protected:
    virtual void Ended(RequestEnd /*end*/) {}

private:
    const _bstr_t m_invokeId;
    const RequestTurn m_turn;
    std::atomic<bool> m_ended{false};
};

// Upload or download of the data set (the frame's IDtmOnlineParameter).
// Accepted: pending in the transfer book, the controls hear its start (an
// upload takes the typed values then). Run: taken up unless cancelled while
// it waited, the data set's lock, the device model's transfer service, then
// its end for the frame and the controls; a cancelled one restores the data
// set and ends as cancelled. One that never ran gives back what it took.
class CTransferRequest : public CRequest
{
public:
    enum class Kind : std::uint8_t
    {
        Upload,
        Download,
    };
    CTransferRequest(Kind kind, const _bstr_t& invokeId, const TransferContext& context)
        : CRequest(RequestTurn::Transfer, invokeId), m_kind(kind), m_context(context)
    {
    }
    Kind GetKind() const { return m_kind; }
    RequestEnd Run() override;
    bool NeedsDevice() const override { return true; }
    void Accepted() override;
    bool IsTransfer() const override { return true; }

    // What it took from the edits: an upload the typed values (none when
    // nothing was typed), a download applying first the waiting batches and
    // the typed values (which it commits before its transfer). Given back
    // should it never run.
    CEditSession::Batches taken;

protected:
    void Ended(RequestEnd end) override;

private:
    // The outcome of its run.
    struct Outcome
    {
        bool locked = false;
        bool cancelled = false;
        bool failed = false;
        bool succeeded = false;
    };
    bool IsUpload() const { return m_kind == Kind::Upload; }
    // Locks the data set and runs the transfer's service.
    Outcome Perform();
    // Its end for the frame: a refused lock and a failed upload as errors,
    // the consistency service activated after an upload, the end signal.
    void Report(const Outcome& outcome);
    // The frame and the controls told the end of one cancelled or dropped
    // (`gaveBack`: values it took are the user's again).
    void EndUnfinished(RequestEnd end, bool gaveBack);

    const Kind m_kind;
    // Set by the worker when it takes it up.
    bool m_started = false;
    const TransferContext& m_context;
    // An upload: the batches that waited at its request, which it supersedes
    // when it completes (filled when it is accepted).
    CEditSession::Batches m_overtaken;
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
    CApplyRequest(RequestTurn turn, CEditSession::Batches batches, bool locked, const ApplyContext& context)
        : CRequest(turn), m_batches(std::move(batches)), m_locked(locked), m_context(context)
    {
    }
    RequestEnd Run() override;
    bool KeptByRelease() const override { return true; }

protected:
    void Ended(RequestEnd end) override;

private:
    const CEditSession::Batches m_batches;
    bool m_locked;
    const ApplyContext& m_context;
};

// A device method a control started: run by the device model's method
// runner, whose pages and end go to the caller. One that never runs
// (dropped by a release, cancelled while it waits) ends for its caller with
// the method's end all the same, so that the caller's method proxy gives
// the user interface back.
class CMethodRequest : public CRequest
{
public:
    CMethodRequest(const _bstr_t& caller, const _bstr_t& method, const MethodContext& context)
        : CRequest(RequestTurn::InTurn), m_caller(caller), m_method(method), m_context(context)
    {
    }
    RequestEnd Run() override;
    bool NeedsDevice() const override { return true; }
    bool IsMethod(const _bstr_t& method) const override { return m_method == method; }

protected:
    void Ended(RequestEnd end) override;

private:
    const _bstr_t m_caller;
    const _bstr_t m_method;
    // Whether the method runner started it (worker).
    bool m_ran = false;
    const MethodContext& m_context;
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
//
// It sends the value the user set whatever a transfer or a reply put in the
// online values meanwhile (it owns it from its request on), and the other
// values its command carries as the device holds them; a value the user set
// after it was asked for stays held against the replies and shows again
// once it is sent.
class CWriteRequest : public CRequest
{
public:
    CWriteRequest(LONG uiKind, ULONG parameterId, std::vector<BYTE> value, const WriteContext& context)
        : CRequest(RequestTurn::Urgent), uiKind(uiKind), parameterId(parameterId), value(std::move(value)),
          m_context(context)
    {
    }
    RequestEnd Run() override;
    bool NeedsDevice() const override { return true; }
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
    void Ended(RequestEnd end) override;

private:
    const WriteContext& m_context;
};

// An online read of one parameter, for an owner (empty: the controls' own).
// It was marked in the optimizer before the worker could take it; one that
// does not run gives its marks up.
class CReadRequest : public CRequest
{
public:
    CReadRequest(LONG uiKind, ULONG parameterId, const _bstr_t& owner, const ReadContext& context)
        : CRequest(RequestTurn::InTurn), uiKind(uiKind), parameterId(parameterId), m_owner(owner), m_context(context)
    {
    }
    RequestEnd Run() override;
    bool NeedsDevice() const override { return true; }
    bool IsReadOf(const _bstr_t* owner) const override { return owner == nullptr || *owner == m_owner; }
    const LONG uiKind;
    const ULONG parameterId;

protected:
    void Ended(RequestEnd end) override;

private:
    const _bstr_t m_owner;
    const ReadContext& m_context;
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
    CPrintRequest(const _bstr_t& functionCall, std::shared_ptr<Answer> answer, const PrintContext& context)
        : CRequest(RequestTurn::Transfer), m_functionCall(functionCall), m_answer(std::move(answer)),
          m_context(context)
    {
    }
    RequestEnd Run() override;

protected:
    void Ended(RequestEnd /*end*/) override { SetEvent(m_answer->done); }

private:
    const _bstr_t m_functionCall;
    const std::shared_ptr<Answer> m_answer;
    const PrintContext& m_context;
};

// A control's action that needs the worker and no device: a function's
// print, an audit entry, a user documentation, or nothing (a stop: it only
// keeps its place in the order). Its failures are dropped (a print's) or
// logged by the worker.
class CActionRequest : public CRequest
{
public:
    enum class Kind : std::uint8_t
    {
        Nothing,
        // `id` the function.
        Print,
        // `text` the event.
        AuditEntry,
        // `id` the function, `text` its documentation.
        UserDocumentation,
    };
    CActionRequest(Kind kind, const ActionContext& context, LONG id = 0, const _bstr_t& text = _bstr_t(u""))
        : CRequest(kind == Kind::Print ? RequestTurn::Urgent : RequestTurn::InTurn), m_kind(kind), m_id(id),
          m_text(text), m_context(context)
    {
    }
    RequestEnd Run() override;

private:
    const Kind m_kind;
    const LONG m_id;
    const _bstr_t m_text;
    const ActionContext& m_context;
};

// The worker's use of the frame's communication: the caching of its
// interface in the worker's apartment (before any other request, when the
// communication is set; it tells the worker's communication which setting
// it cached, from then on the device may be used), the close of the device
// connection and the release of the cached interface (a release of the
// communication queues both).
class CConnectionRequest : public CRequest
{
public:
    enum class Kind : std::uint8_t
    {
        Cache,
        Close,
        Uncache,
    };
    // `setting`: a cache's, the number CWorkerCommunication::SetAnew gave.
    CConnectionRequest(Kind kind, const ConnectionContext& context, std::uint32_t setting = 0)
        : CRequest(kind == Kind::Cache ? RequestTurn::Communication : RequestTurn::InTurn), m_kind(kind),
          m_setting(setting), m_context(context)
    {
    }
    RequestEnd Run() override;

private:
    const Kind m_kind;
    const std::uint32_t m_setting;
    const ConnectionContext& m_context;
};

// The pre-edit action of a view or the post-edit action of a parameter (a
// control's online action): the controls show its page from its acceptance
// until its end, run or not. It runs only when MayRun, against the expected
// device (else the frame is told), then makes sure of the identity; the
// controls leave the page once it ran, whatever it let out.
class CEditActionRequest : public CRequest
{
public:
    CEditActionRequest(LONG uiKind, bool preEdit, const _bstr_t& listOfControls, ULONG parameterId,
                       const EditActionContext& context)
        : CRequest(RequestTurn::InTurn), uiKind(uiKind), preEdit(preEdit), listOfControls(listOfControls),
          parameterId(parameterId), m_context(context)
    {
    }
    RequestEnd Run() override;
    bool NeedsDevice() const override { return true; }
    void Accepted() override;
    const LONG uiKind;
    const bool preEdit;
    const _bstr_t listOfControls;
    const ULONG parameterId;

protected:
    void Ended(RequestEnd end) override;

private:
    // The action itself, the expected device connected.
    void RunAction();
    // The page the controls show while it waits and runs.
    static _bstr_t BuildPage();

    const EditActionContext& m_context;
};

// The identity check a control's online action asks for (the session's
// start, every other action), with the command it sends to the expected
// device (`send`). The online control's start (`start`; the offline
// control's is none: its end tells the online control nothing) shows the
// online control's loading page until the check tells it its end: one that
// does not (it was dropped by a release or cancelled while it waited, or it
// ran with nothing to check: no communication, the identity checked
// already) ends the page itself, and the control shows its views again.
class CDeviceCheckRequest : public CRequest
{
public:
    CDeviceCheckRequest(RequestTurn turn, LONG uiKind, bool send, const _bstr_t& command,
                        const DeviceCheckContext& context, bool start = false)
        : CRequest(turn), uiKind(uiKind), send(send), start(start), command(command), m_context(context)
    {
    }
    RequestEnd Run() override;
    bool NeedsDevice() const override { return true; }
    const LONG uiKind;
    const bool send;
    const bool start;
    const _bstr_t command;

protected:
    void Ended(RequestEnd end) override;

private:
    // Whether its run told the control the check's end (worker).
    bool m_told = false;
    const DeviceCheckContext& m_context;
};
