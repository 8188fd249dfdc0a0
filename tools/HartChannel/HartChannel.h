// The frame's HART communication channel: the IFdtCommunication that a frame
// hands to a DTM with IDtm::SetCommunication, with a HART field device at the
// far end of the wire (IHartWireDevice: the simulated transmitter, or a
// scripted device of a test).
//
// As a frame's channel it accepts or refuses each request at once and answers
// later through the sink given with the connect request, posted to its home
// thread after the request returned:
// - connect: command 0 in a short frame to the polling address of the request
//   finds the device and gives its long address; the answer is a connect
//   response with a fresh communication reference (FDT 1.2.1 form: with the
//   parent's version document, through IFdtCommunicationEvents2 when the sink
//   has it; FDT 1.2 form: IFdtCommunicationEvents), or the communication-error
//   document when no device answers readably;
// - transaction: the command and data go to the device in a long frame; the
//   reply becomes the data-exchange response (command response or the device's
//   communication status, field-device status, data); a missing or broken
//   reply becomes the communication-error document;
// - disconnect: the disconnect response; abort (from the DTM): the connection
//   ends at once and answers still pending are dropped, nothing is sent back.
// A request whose document cannot be read, for another protocol than HART,
// without a sink, or a connect while a connection exists, is refused (FALSE).
// A transaction or disconnect naming another reference than the open
// connection's is answered with an "invalidCommunicationReference" error.
//
// For tests it can be told to refuse a kind of request, to accept and never
// answer it, or to answer it late; to mix answers up as a faulty channel
// does (a transaction answered with the reply to another command); and to end
// the connection on its own (the abort notification). A trace hook sees every frame on the wire, an
// event hook a line for each thing the channel does.
//
// Lives on: its home thread, the thread that created it (a single-threaded
// apartment with a message loop: the frame's thread); the IFdtCommunication
// methods and AbortConnection run there (other threads go through the global
// interface table's proxies). The settings and the read-outs may be used
// from any thread. The device is called on the home thread only.
// Failure behaviour: nothing the DTM or the device sends makes it throw or
// crash; refusals and errors are answered as described above.
#pragma once

#include "HartMaster.h"

#include "Platform/AtlCom.h"
#include "Platform/ComDef.h"
#include "Platform/Fdt.h"
#include "Platform/Messages.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace hartchannel
{

// Which FDT form the connect response takes.
enum class FdtVersion
{
    Fdt12,  // OnConnectResponse
    Fdt121, // OnConnectResponse2 with the version document (when the sink has it)
};

enum class RequestKind
{
    Connect,
    Disconnect,
    Transaction,
};

// How the channel answers one kind of request.
struct Answer
{
    enum class Mode
    {
        Respond, // accept and answer (after `lateBy`)
        Refuse,  // answer FALSE
        Never,   // accept and never answer
    };
    Mode mode = Mode::Respond;
    // Respond: the channel holds the request this long before it goes to the
    // device and is answered.
    std::chrono::milliseconds lateBy{0};

    static Answer Respond(std::chrono::milliseconds lateBy = {}) { return {Mode::Respond, lateBy}; }
    static Answer Refuse() { return {Mode::Refuse, {}}; }
    static Answer Never() { return {Mode::Never, {}}; }
};

// A faulty channel's answers: the next `count` transactions of command
// `request` go to the device as command `sent` (with the request's data), and
// the response names command `named` (the reply to another request, or one
// labelled with another command).
struct MixedUpAnswer
{
    std::uint8_t request = 0;
    std::uint8_t sent = 0;
    std::uint8_t named = 0;
    int count = 1;
};

// One line for each thing the channel does (request accepted or refused and
// why, what the wire gave, which event went to the sink and its answer).
using EventHook = std::function<void(const std::string&)>;

// How long the master waits for the start of a reply by default; a device
// answers within this time.
inline constexpr std::chrono::milliseconds kDefaultReplyTimeout{256};

class CHartChannel : public CComObjectRootEx<CComSingleThreadModel>, public IDispatchImpl<IFdtCommunication>
{
public:
    BEGIN_COM_MAP(CHartChannel)
    COM_INTERFACE_ENTRY(IFdtCommunication)
    COM_INTERFACE_ENTRY2(IDispatch, IFdtCommunication)
    END_COM_MAP()

    // Creates the channel on the calling thread (its home) with one reference
    // for the caller. The calling thread must be a single-threaded apartment.
    static HRESULT Create(std::shared_ptr<hartsim::IHartWireDevice> device, CHartChannel** channel);

    void FinalRelease();

    // ---- Settings (any thread) ----
    void SetFdtVersion(FdtVersion version);
    void SetAnswer(RequestKind kind, Answer answer);
    void SetReplyTimeout(std::chrono::milliseconds timeout);
    // Replaces the mix-up not yet used up.
    void MixUpAnswers(MixedUpAnswer mixUp);
    void SetTraceHook(TraceHook hook);
    void SetEventHook(EventHook hook);

    // ---- Read-outs (any thread) ----
    WireStatistics Statistics() const;
    bool IsConnected() const;
    std::u16string CommunicationReference() const; // empty without a connection
    // Requests accepted and not answered yet (late, under way or waiting for
    // the device's delay; never-answered ones do not count).
    std::size_t PendingAnswers() const;

    // ---- The frame's own abort (home thread) ----
    // Ends the connection (or the connect under way): drops the pending
    // answers and sends the abort notification with the reference to the
    // sink, posted. False when there is no connection to abort.
    bool AbortConnection();

    // ---- IFdtCommunication (home thread) ----
    HRESULT Abort(BSTR communicationReference) override;
    HRESULT ConnectRequest(IFdtCommunicationEvents* sink, BSTR invokeId, BSTR protocolId, BSTR request,
                           VARIANT_BOOL* accepted) override;
    HRESULT DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted) override;
    HRESULT TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted) override;
    HRESULT GetSupportedProtocols(BSTR* protocols) override;
    HRESULT SequenceBegin(BSTR communicationReference, VARIANT_BOOL* result) override;
    HRESULT SequenceStart(BSTR communicationReference, VARIANT_BOOL* result) override;
    HRESULT SequenceEnd(BSTR communicationReference, VARIANT_BOOL* result) override;

private:
    enum class Link
    {
        Closed,
        Connecting,
        Open,
    };
    enum class Event
    {
        Connect,
        Disconnect,
        Transaction,
        Abort,
    };
    // An accepted request on its way: first it waits (late answer), then it
    // is worked off on the wire, then its answer waits for the device's delay
    // and is delivered.
    struct Job
    {
        Event event = Event::Transaction;
        std::u16string invokeId;
        std::u16string request; // the request document, or the reference of an abort
        bool worked = false;
        std::u16string response; // once worked
        bool closesLink = false; // delivering it ends the connection's hold on the sink
        _com_ptr_t<IFdtCommunicationEvents> sink; // where the answer goes
    };

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void CheckHome() const;
    // Accepts or refuses a request after the channel's answer setting and
    // schedules its answer to `sink`.
    HRESULT Accept(RequestKind kind, Event event, BSTR invokeId, const std::u16string& request,
                   IFdtCommunicationEvents* sink, bool readable, const std::string& why, VARIANT_BOOL* accepted);
    void Schedule(Job job, std::chrono::milliseconds delay);
    void Run(UINT_PTR id);
    void Work(Job& job, std::chrono::milliseconds& delay);
    void Deliver(Job& job);
    void DropJobs();
    void CloseLink();
    void Note(const std::string& line) const;
    std::u16string NewReference();

    DWORD m_home = 0;
    HWND m_window = nullptr;
    std::unique_ptr<CHartMaster> m_master;
    std::map<UINT_PTR, Job> m_jobs; // home thread
    UINT_PTR m_nextJob = 1;

    // Home thread: the connection.
    IFdtCommunicationEvents* m_sink = nullptr; // one reference while a connection is wanted
    std::u16string m_tag;                      // of the connect request, for error documents
    unsigned m_connections = 0;

    // Shared with the other threads.
    mutable std::mutex m_mutex;
    FdtVersion m_version = FdtVersion::Fdt121;
    std::map<RequestKind, Answer> m_answers;
    EventHook m_events;
    TraceHook m_trace;
    std::chrono::milliseconds m_replyTimeout = kDefaultReplyTimeout;
    std::optional<MixedUpAnswer> m_mixUp;
    WireStatistics m_statistics;
    Link m_link = Link::Closed;
    std::u16string m_reference;
    std::size_t m_pending = 0;
};

} // namespace hartchannel
