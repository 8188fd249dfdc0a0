/*
 * Plays the communication channel that a DTM talks to, with a HART device behind CHartMaster. A
 * request call checks the document, answers TRUE or FALSE at once and queues a job; a message-only
 * window later runs the job on the same thread, where Work talks to the device and Deliver calls
 * the sink. The jobs, the sink and the tag belong to that home thread and have no lock, while
 * m_mutex guards the settings, the link state, the reference and the copies that the read-outs
 * return. The link goes from Closed through Connecting to Open, and back on a disconnect, an abort
 * or a failed connect.
 */
#include "HartChannel.h"

#include "ChannelDocuments.h"

#include "Platform/OleAuto.h"
#include "Platform/Threads.h"
#include "Platform/WideText.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

namespace hartchannel
{

namespace
{
// Carries the job id in wParam, as WM_TIMER carries its timer id, so WindowProc treats the two
// alike.
constexpr UINT kRunMessage = WM_APP + 0x171;
constexpr WCHAR kWindowClass[] = u"Kr70HartChannel";

// All channels share one window class; the user data of each window tells WindowProc which channel
// it serves.
void RegisterWindowClassOnce(WNDPROC procedure)
{
    static std::once_flag once;
    std::call_once(once, [procedure] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = procedure;
        windowClass.lpszClassName = kWindowClass;
        RegisterClassExW(&windowClass);
    });
}

// A null BSTR counts as an empty string in COM, so callers need not test theirs. The stored length
// is used, so null characters inside the text are kept.
std::u16string Text(BSTR text)
{
    return text == nullptr ? std::u16string() : std::u16string(text, SysStringLen(text));
}

// The caller owns the result: Deliver frees its strings after the sink call, GetSupportedProtocols
// passes its one on. Null when memory runs out.
BSTR Alloc(const std::u16string& text)
{
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// Pads with zeros but does not cut: 0x1F gives 1F with two digits and 00001F with six. `digits`
// must stay at 15 or below, because the buffer also holds the closing null.
std::string Hex(unsigned value, int digits)
{
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%0*X", digits, value);
    return buffer;
}

std::string HResult(HRESULT hr)
{
    return hr == S_OK ? "S_OK" : "0x" + Hex(static_cast<unsigned>(hr), 8);
}

// `event` is the number of an Event value, so these cases have to follow the order of that
// enumeration.
const char* EventName(bool connect121, int event)
{
    switch (event)
    {
    case 0: return connect121 ? "OnConnectResponse2" : "OnConnectResponse";
    case 1: return "OnDisconnectResponse";
    case 2: return "OnTransactionResponse";
    default: return "OnAbort";
    }
}
} // namespace

// Hands the object out once each step has worked; until then *channel stays null. The calling
// thread becomes the home thread, and as the window belongs to it, that thread has to pump
// messages or no answer is delivered.
HRESULT CHartChannel::Create(std::shared_ptr<hartsim::IHartWireDevice> device, CHartChannel** channel)
{
    if (channel == nullptr)
        return E_POINTER;
    *channel = nullptr;
    CComObject<CHartChannel>* created = nullptr;
    const HRESULT hr = CComObject<CHartChannel>::CreateInstance(&created);
    if (FAILED(hr))
        return hr;
    // CreateInstance leaves the count at zero. This reference is the one the caller receives, and
    // the Release on the failure path below destroys the object with it.
    created->AddRef();
    created->m_home = GetCurrentThreadId();
    created->m_master = std::make_unique<CHartMaster>(std::move(device), kDefaultReplyTimeout);
    CHartChannel* self = created;
    // Captures the bare pointer: the channel owns the master, and a counted reference held by it
    // would keep the channel alive for good. The hook is copied under the lock and called outside
    // it, so it may use the channel's own methods.
    created->m_master->SetTrace([self](TraceDirection direction, std::span<const std::uint8_t> frame) {
        TraceHook hook;
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            hook = self->m_trace;
        }
        if (hook)
            hook(direction, frame);
    });
    RegisterWindowClassOnce(&WindowProc);
    created->m_window =
        CreateWindowExW(0, kWindowClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (created->m_window == nullptr)
    {
        created->Release();
        return E_FAIL;
    }
    SetWindowLongPtrW(created->m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    *channel = created;
    return S_OK;
}

// The user data is cleared before the window goes, so a message handled during DestroyWindow finds
// no object to work on.
void CHartChannel::FinalRelease()
{
    if (m_window != nullptr)
    {
        // Answers still pending are dropped with the window and its timers.
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
        m_window = nullptr;
    }
    m_jobs.clear();
    if (m_sink != nullptr)
        m_sink->Release();
    m_sink = nullptr;
}

// The unlocked members rely on this rule. It is an assert, so a build with NDEBUG does not test
// it.
void CHartChannel::CheckHome() const
{
    assert(GetCurrentThreadId() == m_home && "CHartChannel is used on its home thread only");
}

// ---- Settings and read-outs ----

void CHartChannel::SetFdtVersion(FdtVersion version)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_version = version;
}

// Accept reads the setting as a request comes in, so requests already queued keep the delay they
// were given.
void CHartChannel::SetAnswer(RequestKind kind, Answer answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers[kind] = answer;
}

// Replaces whatever is left of an earlier mix-up. Work counts it down as matching commands go out.
void CHartChannel::MixUpAnswers(MixedUpAnswer mixUp)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mixUp = mixUp;
}

// Takes effect with the next job that needs working, when Work hands the value to the master.
void CHartChannel::SetReplyTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replyTimeout = timeout;
}

void CHartChannel::SetTraceHook(TraceHook hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_trace = std::move(hook);
}

void CHartChannel::SetEventHook(EventHook hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events = std::move(hook);
}

// Returns the copy that Work takes at its end, so the master itself is not touched from the
// calling thread.
WireStatistics CHartChannel::Statistics() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_statistics;
}

// Turns true as soon as the device has identified itself in Work, which can be earlier than the
// connect response reaches the sink.
bool CHartChannel::IsConnected() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_link == Link::Open;
}

std::u16string CHartChannel::CommunicationReference() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reference;
}

// A job that is being delivered is no longer counted.
std::size_t CHartChannel::PendingAnswers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending;
}

// The hook is called with the lock released: std::mutex is not recursive, so a hook that asks for
// Statistics or IsConnected would otherwise block on it.
void CHartChannel::Note(const std::string& line) const
{
    EventHook hook;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        hook = m_events;
    }
    if (hook)
        hook(line);
}

std::u16string CHartChannel::NewReference()
{
    // Unique for each connection of this channel; the shape of a GUID.
    ++m_connections;
    // With the counter at 1 this gives 4B52A7C0-0000-4000-8000-000000000001.
    return Utf8ToWide("4B52A7C0-0000-4000-8000-" + Hex(m_connections, 12));
}

// ---- Requests ----

HRESULT CHartChannel::Accept(RequestKind kind, Event event, BSTR invokeId, const std::u16string& request,
                             IFdtCommunicationEvents* sink, bool readable, const std::string& why,
                             VARIANT_BOOL* accepted)
{
    // Common end of the three request calls. *accepted comes in as FALSE and turns TRUE in one
    // place below; a refusal still returns S_OK, because the call itself worked.
    Answer answer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (const auto it = m_answers.find(kind); it != m_answers.end())
            answer = it->second;
    }
    const char* name = kind == RequestKind::Connect      ? "ConnectRequest"
                       : kind == RequestKind::Disconnect ? "DisconnectRequest"
                                                         : "TransactionRequest";
    const std::string call = std::string(name) + "(\"" + WideToUtf8(Text(invokeId)) + "\")";
    // The order of the tests matters: Refuse wins over a good document, and an unreadable document
    // is refused even when the setting is Never.
    if (answer.mode == Answer::Mode::Refuse)
    {
        Note(call + " answered FALSE (the channel is told to refuse it)");
        return S_OK;
    }
    if (!readable)
    {
        Note(call + " answered FALSE: " + why);
        return S_OK;
    }
    *accepted = VARIANT_TRUE;
    // TRUE without a job: after such a connect request the link stays at Connecting until an abort
    // ends it.
    if (answer.mode == Answer::Mode::Never)
    {
        Note(call + " answered TRUE; it is never answered (the channel is told so)");
        return S_OK;
    }
    Note(call + " answered TRUE" +
         (answer.lateBy.count() > 0 ? ", answer held " + std::to_string(answer.lateBy.count()) + " ms" : ""));
    // The job takes copies of the texts, as the BSTRs belong to the caller and need not outlive
    // the call.
    Job job;
    job.event = event;
    job.invokeId = Text(invokeId);
    job.request = request;
    job.sink = sink;
    Schedule(std::move(job), answer.lateBy);
    return S_OK;
}

// Accepted when there is a sink, the protocol is HART, the link is closed and the document reads
// well; the chain stops at the first failure. The protocol id is compared as text, so braces or
// lower-case letters make it a different one.
HRESULT CHartChannel::ConnectRequest(IFdtCommunicationEvents* sink, BSTR invokeId, BSTR protocolId, BSTR request,
                                     VARIANT_BOOL* accepted)
{
    CheckHome();
    if (accepted == nullptr)
        return E_POINTER;
    *accepted = VARIANT_FALSE;
    std::string why;
    bool readable = false;
    Link link;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        link = m_link;
    }
    // The namespace is spelled out because inside the class ConnectRequest means this method.
    std::optional<hartchannel::ConnectRequest> document;
    if (sink == nullptr)
        why = "no sink for the answers";
    else if (Text(protocolId) != kHartProtocolId)
        why = "not the HART protocol (" + WideToUtf8(Text(protocolId)) + ")";
    else if (link != Link::Closed)
        why = "a connection exists already";
    else if ((document = ReadConnectRequest(Text(request), why)))
        readable = true;
    const HRESULT hr =
        Accept(RequestKind::Connect, Event::Connect, invokeId, Text(request), sink, readable, why, accepted);
    // Accept says TRUE for readable requests alone, so `sink` and `document` are both set here.
    // The job is already queued, but it runs from the message loop, after the link state below is
    // in place.
    if (*accepted == VARIANT_TRUE)
    {
        // AddRef comes before the Release of the old sink, since both may be the same object. An
        // old sink can still be here when a failed connect has closed the link while its answer
        // waits for the device's delay.
        sink->AddRef();
        if (m_sink != nullptr)
            m_sink->Release();
        m_sink = sink;
        m_tag = document->tag;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_link = Link::Connecting;
    }
    return hr;
}

// Tests the form alone. A well-formed request with a wrong reference is accepted, and Work answers
// it with an error document.
HRESULT CHartChannel::DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted)
{
    CheckHome();
    if (accepted == nullptr)
        return E_POINTER;
    *accepted = VARIANT_FALSE;
    std::string why = "no connection to answer on";
    // Without a sink the reader is not called and the text above stays as the reason; a reader
    // that refuses puts its own there.
    const bool readable = m_sink != nullptr && ReadDisconnectRequest(Text(request), why).has_value();
    return Accept(RequestKind::Disconnect, Event::Disconnect, invokeId, Text(request), m_sink, readable, why,
                  accepted);
}

HRESULT CHartChannel::TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted)
{
    CheckHome();
    if (accepted == nullptr)
        return E_POINTER;
    *accepted = VARIANT_FALSE;
    std::string why = "no connection to answer on";
    // The document is read here for its form and again in Work for its values, because the job
    // carries the text.
    const bool readable = m_sink != nullptr && ReadDataExchangeRequest(Text(request), why).has_value();
    return Accept(RequestKind::Transaction, Event::Transaction, invokeId, Text(request), m_sink, readable, why,
                  accepted);
}

// The DTM ends the connection. This happens at once and without a job: the sink gets no call for
// it, and answers still queued are dropped.
HRESULT CHartChannel::Abort(BSTR communicationReference)
{
    CheckHome();
    const std::u16string reference = ReadAbortReference(Text(communicationReference));
    bool matches = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An empty reference stands for whichever connection exists. While the link is Connecting
        // m_reference is itself empty, so an abort that names a reference finds no match then.
        matches = m_link != Link::Closed && (reference.empty() || reference == m_reference);
    }
    if (!matches)
    {
        Note("Abort(\"" + WideToUtf8(reference) + "\"): no such connection, nothing to do");
        return S_OK;
    }
    const std::size_t dropped = m_jobs.size();
    DropJobs();
    CloseLink();
    Note("Abort(\"" + WideToUtf8(reference) + "\"): connection ended, " + std::to_string(dropped) +
         " pending answer(s) dropped");
    return S_OK;
}

// The channel's side ends the connection, and the sink hears of it through OnAbort. False means
// there was nothing to end.
bool CHartChannel::AbortConnection()
{
    CheckHome();
    std::u16string reference;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_link == Link::Closed || m_sink == nullptr)
            return false;
        reference = m_reference;
    }
    // Old answers must go before the abort job is queued, or it would be dropped with them.
    // CloseLink comes last, as it clears the sink that the job needs; the reference was copied
    // above for the same reason.
    DropJobs();
    Job job;
    job.event = Event::Abort;
    job.request = reference;
    // There is nothing to ask the device, so Run goes straight to Deliver, which passes `request`
    // on as the reference.
    job.worked = true;
    job.sink = m_sink;
    Schedule(std::move(job), {});
    CloseLink();
    return true;
}

HRESULT CHartChannel::GetSupportedProtocols(BSTR* protocols)
{
    CheckHome();
    if (protocols == nullptr)
        return E_POINTER;
    *protocols = Alloc(SupportedProtocolsDocument());
    return *protocols != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CHartChannel::SequenceBegin(BSTR, VARIANT_BOOL* result)
{
    if (result == nullptr)
        return E_POINTER;
    *result = VARIANT_FALSE; // communication sequences are not offered
    return S_OK;
}

HRESULT CHartChannel::SequenceStart(BSTR, VARIANT_BOOL* result)
{
    return SequenceBegin(nullptr, result);
}

HRESULT CHartChannel::SequenceEnd(BSTR, VARIANT_BOOL* result)
{
    return SequenceBegin(nullptr, result);
}

// ---- Jobs ----

void CHartChannel::Schedule(Job job, std::chrono::milliseconds delay)
{
    // One number serves as map key, timer id and message parameter. Each job gets a new one, so a
    // late message for a dropped job finds no entry instead of hitting another job.
    const UINT_PTR id = m_nextJob++;
    m_jobs.emplace(id, std::move(job));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending = m_jobs.size();
    }
    // No delay means a posted message, a delay means a timer, so a prompt job can overtake one
    // that is waiting. The cap of 0x7FFFFFFF ms, about 24.8 days, is the longest time SetTimer
    // takes and keeps the cast from cutting the value.
    const bool queued = delay.count() > 0
                            ? SetTimer(m_window, id, static_cast<UINT>(std::min<long long>(delay.count(), 0x7FFFFFFF)),
                                       nullptr) != 0
                            : PostMessageW(m_window, kRunMessage, id, 0) != FALSE;
    if (!queued)
    {
        m_jobs.erase(id);
        Note("an answer could not be queued on the channel's thread");
    }
}

LRESULT CALLBACK CHartChannel::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != kRunMessage && message != WM_TIMER)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    auto* self = reinterpret_cast<CHartChannel*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // A Windows timer repeats until it is killed, and a job needs one shot.
    if (message == WM_TIMER)
        KillTimer(hwnd, wParam);
    if (self != nullptr)
    {
        // The frame may release its last reference to the channel while the
        // sink is called (the call serves the thread's messages); keep the
        // object alive until the job is done, and let go of it through COM so
        // that it is destroyed if that was the last reference.
        IFdtCommunication* keep = self;
        keep->AddRef();
        self->Run(static_cast<UINT_PTR>(wParam));
        keep->Release();
    }
    return 0;
}

// A job passes here once or twice. The first pass does the work and, if the device took no time,
// delivers as well; otherwise the job is queued again and its second pass delivers.
void CHartChannel::Run(UINT_PTR id)
{
    const auto it = m_jobs.find(id);
    if (it == m_jobs.end())
        return; // dropped by an abort
    Job& job = it->second;
    if (!job.worked)
    {
        std::chrono::milliseconds delay{0};
        Work(job, delay);
        job.worked = true;
        if (delay.count() > 0)
        {
            // The answer starts when the device's delay is over.
            Job waiting = std::move(job);
            // `job` refers into the entry erased here, so it had to be moved out first. With
            // `worked` set, its next run does not ask the device again.
            m_jobs.erase(it);
            Schedule(std::move(waiting), delay);
            return;
        }
    }
    // Taken out of the map before the sink is called: the sink may call Abort, which clears
    // m_jobs, and this job has to outlive that.
    Job done = std::move(job);
    m_jobs.erase(it);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending = m_jobs.size();
    }
    Deliver(done);
}

// Does the device's side of a job and leaves the answer in job.response for Deliver. `delay` is
// set when the device was asked and otherwise stays as it came.
void CHartChannel::Work(Job& job, std::chrono::milliseconds& delay)
{
    std::u16string reference;
    Link link;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_master->SetReplyTimeout(m_replyTimeout);
        reference = m_reference;
        link = m_link;
    }
    std::string why;
    switch (job.event)
    {
    case Event::Connect: {
        const std::optional<hartchannel::ConnectRequest> request = ReadConnectRequest(job.request, why);
        // No lock is held while the master works: the trace callback set in Create takes m_mutex
        // itself and would block on it.
        const Outcome outcome = m_master->Identify(request ? request->shortAddress : 0);
        // An answer is not held beyond the reply timeout: a device delay of 900 ms with a timeout
        // of 500 ms waits 500 ms.
        delay = std::min(outcome.delay, m_master->ReplyTimeout());
        if (outcome.reply)
        {
            // Relies on the master having an identity whenever Identify gives a reply.
            const DeviceIdentity& identity = *m_master->Identity();
            reference = NewReference();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_link = Link::Open;
                m_reference = reference;
            }
            job.response = ConnectResponseDocument(reference);
            Note("command 0 at polling address " + std::to_string(identity.pollingAddress) + ": manufacturer 0x" +
                 Hex(identity.manufacturerId, 2) + ", device type 0x" + Hex(identity.deviceType, 2) +
                 ", device id 0x" + Hex(identity.deviceId, 6) + "; connected as " + WideToUtf8(reference));
        }
        else
        {
            job.response = CommunicationErrorDocument(FailureKindText(outcome.failure.kind), m_tag,
                                                      outcome.failure.descriptor);
            // The link closes now, but the sink is still needed for the answer; this flag tells
            // Deliver to let go of it.
            job.closesLink = true;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_link = Link::Closed;
            }
            Note("no connection: " + outcome.failure.descriptor);
        }
        break;
    }
    case Event::Disconnect: {
        const std::u16string asked = ReadDisconnectRequest(job.request, why).value_or(std::u16string());
        // Both the state and the text must fit. On a mismatch the link, the reference and the sink
        // stay as they are, so a stray disconnect does not end the open connection.
        if (link == Link::Open && asked == reference)
        {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_link = Link::Closed;
                m_reference.clear();
            }
            m_master->Forget();
            job.response = DisconnectResponseDocument(asked);
            job.closesLink = true;
        }
        else
        {
            job.response = DisconnectErrorDocument(asked, u"invalidCommunicationReference", m_tag,
                                                   "no open connection with this reference");
        }
        break;
    }
    case Event::Transaction: {
        const std::optional<DataExchangeRequest> request = ReadDataExchangeRequest(job.request, why);
        // An unreadable document, a link that is not open and a wrong reference get the same
        // answer. The device is not asked, and a planned mix-up is not used up.
        if (!request || link != Link::Open || request->communicationReference != reference)
        {
            job.response = CommunicationErrorDocument(u"invalidCommunicationReference", m_tag,
                                                      "no open connection with this reference");
            break;
        }
        std::uint8_t sent = request->command;
        std::uint8_t named = request->command;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // `sent` goes to the device and `named` into the response. With a count of 2, the
            // first two matching requests are changed, the second clears the setting, and the
            // third goes out as asked.
            if (m_mixUp && m_mixUp->request == request->command && m_mixUp->count > 0)
            {
                sent = m_mixUp->sent;
                named = m_mixUp->named;
                if (--m_mixUp->count == 0)
                    m_mixUp.reset();
            }
        }
        if (named != request->command || sent != request->command)
            Note("command " + std::to_string(request->command) + " mixed up: sent as command " +
                 std::to_string(sent) + ", answered as command " + std::to_string(named));
        // The data is that of the request even when another command number is sent.
        const Outcome outcome = m_master->Exchange(sent, request->data);
        delay = std::min(outcome.delay, m_master->ReplyTimeout());
        if (outcome.reply)
        {
            job.response = DataExchangeResponseDocument(named, reference, *outcome.reply);
            // The 0x80 sets bit 7, which marks a communication error in the first HART status
            // byte: a status of 0x08 is shown as 0x88.
            Note("command " + std::to_string(request->command) + ": " +
                 (outcome.reply->communicationError
                      ? "the device reports a communication error 0x" + Hex(outcome.reply->status | 0x80u, 2)
                      : "response code " + std::to_string(outcome.reply->status)) +
                 ", device status 0x" + Hex(outcome.reply->deviceStatus, 2) + ", " +
                 std::to_string(outcome.reply->data.size()) + " data bytes");
        }
        else
        {
            job.response = CommunicationErrorDocument(FailureKindText(outcome.failure.kind), m_tag,
                                                      outcome.failure.descriptor);
            Note("command " + std::to_string(request->command) + ": " +
                 WideToUtf8(std::u16string_view(FailureKindText(outcome.failure.kind))) + ", " +
                 outcome.failure.descriptor);
        }
        break;
    }
    // AbortConnection queues its job as already worked, so Run does not bring it here.
    case Event::Abort:
        break;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_statistics = m_master->Statistics();
    }
}

// Makes the sink call that a job ends in. The mutex is not held during it, so the sink may send
// its next request from inside the call.
void CHartChannel::Deliver(Job& job)
{
    IFdtCommunicationEvents* sink = job.sink.GetInterfacePtr();
    if (sink == nullptr)
        return;
    // Keep the sink for the call: the answer may end the connection.
    sink->AddRef();
    // Done before the call, so that a sink which connects again from within it does not lose its
    // new reference afterwards. The comparison spares a different sink that was taken on while
    // this answer waited.
    if (job.closesLink && m_sink == sink)
    {
        m_sink = nullptr;
        sink->Release();
    }
    FdtVersion version;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Read at delivery, so a change of version also applies to connect answers still waiting.
        version = m_version;
    }
    BSTR first = Alloc(job.event == Event::Abort ? job.request : job.invokeId);
    BSTR response = Alloc(job.response);
    HRESULT hr = E_UNEXPECTED;
    bool connect121 = false;
    switch (job.event)
    {
    case Event::Connect: {
        IFdtCommunicationEvents2* sink2 = nullptr;
        // A sink without the newer interface gets the plain OnConnectResponse even when FDT 1.2.1
        // is set. A failed connect takes the same path, with the error document as its response.
        if (version == FdtVersion::Fdt121 &&
            SUCCEEDED(sink->QueryInterface(uuidof<IFdtCommunicationEvents2>(), reinterpret_cast<void**>(&sink2))) &&
            sink2 != nullptr)
        {
            connect121 = true;
            BSTR versionDocument = Alloc(ConnectVersionDocument());
            hr = sink2->OnConnectResponse2(first, versionDocument, response);
            SysFreeString(versionDocument);
            sink2->Release();
        }
        else
        {
            hr = sink->OnConnectResponse(first, response);
        }
        break;
    }
    case Event::Disconnect: hr = sink->OnDisconnectResponse(first, response); break;
    case Event::Transaction: hr = sink->OnTransactionResponse(first, response); break;
    case Event::Abort: hr = sink->OnAbort(first); break;
    }
    // Input strings of a COM call stay with the caller, so they are freed here whatever the sink
    // answered.
    SysFreeString(first);
    SysFreeString(response);
    sink->Release();
    Note(std::string(EventName(connect121, static_cast<int>(job.event))) + "(\"" +
         WideToUtf8(job.event == Event::Abort ? job.request : job.invokeId) + "\") delivered, sink answered " +
         HResult(hr));
}

// Jobs queued by message have no timer, and for them KillTimer changes nothing. Their messages
// stay in the queue; Run finds no entry for the id and returns.
void CHartChannel::DropJobs()
{
    for (const auto& entry : m_jobs)
        KillTimer(m_window, entry.first);
    m_jobs.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending = 0;
}

// Leaves the jobs alone, so the abort job that AbortConnection has just queued survives. Reporting
// is up to the callers.
void CHartChannel::CloseLink()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_link = Link::Closed;
        m_reference.clear();
    }
    m_master->Forget();
    if (m_sink != nullptr)
        m_sink->Release();
    m_sink = nullptr;
}

} // namespace hartchannel
