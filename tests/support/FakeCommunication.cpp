/*
 * Plays the communication side of a DTM connection in tests: a COM object on the home thread
 * records each request in the call log, answers it as the log is told, and keeps the event sink of
 * the last accepted connect. An accepted request with a responder is answered by an event posted
 * to that sink, and a test can post events itself. The object and its owner share the sink, the
 * responders and the connect version under one mutex, which is released before a responder or the
 * sink is called. Events need an accepted connect first, since it supplies the sink.
 */
#include "support/FakeCommunication.h"

#include "support/SingleInterfaceObject.h"

#include "Platform/AtlCom.h"
#include "Platform/OleAuto.h"

#include <atomic>

namespace testsupport
{

namespace
{
BSTR AllocText(const std::u16string& text)
{
    // The explicit length keeps embedded null characters, and an empty text becomes an empty BSTR,
    // not a null one.
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// Posts one event to the sink; the event runs on the home thread.
bool PostEvent(ApartmentThread& home, const std::shared_ptr<CallLog>& log, _com_ptr_t<IFdtCommunicationEvents> sink,
               std::string method, std::u16string first, std::optional<std::u16string> second,
               std::optional<std::u16string> third = std::nullopt)
{
    // No connect has been accepted yet, or it passed a null sink: nothing is posted or logged.
    if (!sink)
        return false;
    // True means only that the event was queued; the sink's own result appears in the log.
    return home.Post([log, sink, method = std::move(method), first = std::move(first), second = std::move(second),
                      third = std::move(third)] {
        BSTR a = AllocText(first);
        BSTR b = second ? AllocText(*second) : nullptr;
        BSTR c = third ? AllocText(*third) : nullptr;
        // Stays in the log when the method name matches no branch below.
        HRESULT hr = E_UNEXPECTED;
        IFdtCommunicationEvents* events = sink.GetInterfacePtr();
        if (method == "OnConnectResponse2")
        {
            // The FDT 1.2.1 connect response goes to the sink's second interface.
            IFdtCommunicationEvents2* events2 = nullptr;
            // A sink without the second interface gets no event at all: there is no fall back to
            // OnConnectResponse, and the failing HRESULT is logged.
            hr = events->QueryInterface(uuidof<IFdtCommunicationEvents2>(), reinterpret_cast<void**>(&events2));
            if (SUCCEEDED(hr) && events2 != nullptr)
            {
                hr = events2->OnConnectResponse2(a, b, c);
                events2->Release();
            }
        }
        else if (method == "OnAbort")
            hr = events->OnAbort(a);
        else if (method == "OnConnectResponse")
            hr = events->OnConnectResponse(a, b);
        else if (method == "OnDisconnectResponse")
            hr = events->OnDisconnectResponse(a, b);
        else if (method == "OnTransactionResponse")
            hr = events->OnTransactionResponse(a, b);
        // The caller owns BSTR in-arguments, so they are freed here after the call; SysFreeString
        // accepts the null ones.
        SysFreeString(a);
        SysFreeString(b);
        SysFreeString(c);
        std::vector<std::optional<std::u16string>> arguments{first};
        if (second)
            arguments.push_back(second);
        if (third)
            arguments.push_back(third);
        // The sink's HRESULT comes last, so its index varies: 1 for OnAbort, 2 for
        // OnConnectResponse, 3 for OnConnectResponse2. It is signed decimal: S_OK is "0",
        // E_UNEXPECTED "-2147418113".
        arguments.push_back(ArgNumber(hr));
        // Recorded after the sink has returned, so a test that waits for this entry knows the
        // handler is done.
        log->Record({"IFdtCommunicationEvents::" + method, std::move(arguments), GetCurrentThreadId()});
    });
}

// Takes the bare request name; the empty text for any other name makes SendResponse refuse.
std::string EventOf(const std::string& method)
{
    if (method == "ConnectRequest")
        return "OnConnectResponse";
    if (method == "DisconnectRequest")
        return "OnDisconnectResponse";
    if (method == "TransactionRequest")
        return "OnTransactionResponse";
    return {};
}
} // namespace

// Lives on: the home thread.
class FakeCommunicationObject final : public SingleInterfaceObject<IFdtCommunication>
{
public:
    // Shares ownership of the log and the state, so a client's leftover reference can outlive the
    // FakeCommunication; the home thread is only referenced and must live longer.
    FakeCommunicationObject(ApartmentThread& home, std::shared_ptr<CallLog> log,
                            std::shared_ptr<FakeCommunication::Shared> shared)
        : m_home(home), m_log(std::move(log)), m_shared(std::move(shared))
    {
    }

    HRESULT Abort(BSTR reference) override
    {
        Record("Abort", {ArgText(reference)});
        return m_log->AnswerPlain("IFdtCommunication::Abort");
    }
    HRESULT ConnectRequest(IFdtCommunicationEvents* sink, BSTR invokeId, BSTR protocolId, BSTR request,
                           VARIANT_BOOL* accepted) override
    {
        Record("ConnectRequest", {ArgInterface(sink), ArgText(invokeId), ArgText(protocolId), ArgText(request)});
        const HRESULT hr = m_log->AnswerBool("IFdtCommunication::ConnectRequest", accepted);
        // A null `accepted` gives E_POINTER above, so it is dereferenced only after success. A
        // refused connect leaves the earlier sink in place.
        if (SUCCEEDED(hr) && *accepted == VARIANT_TRUE)
        {
            {
                // The inner scope ends the lock before Respond, which takes the same non-recursive
                // mutex.
                std::lock_guard<std::mutex> lock(m_shared->mutex);
                m_shared->sink = sink;
            }
            Respond("ConnectRequest", invokeId, request);
        }
        return hr;
    }
    HRESULT DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted) override
    {
        return Request("DisconnectRequest", invokeId, request, accepted);
    }
    HRESULT TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* accepted) override
    {
        return Request("TransactionRequest", invokeId, request, accepted);
    }
    HRESULT GetSupportedProtocols(BSTR* protocols) override
    {
        Record("GetSupportedProtocols", {});
        return m_log->AnswerText("IFdtCommunication::GetSupportedProtocols", protocols);
    }
    HRESULT SequenceBegin(BSTR reference, VARIANT_BOOL* result) override
    {
        Record("SequenceBegin", {ArgText(reference)});
        return m_log->AnswerBool("IFdtCommunication::SequenceBegin", result);
    }
    HRESULT SequenceStart(BSTR reference, VARIANT_BOOL* result) override
    {
        Record("SequenceStart", {ArgText(reference)});
        return m_log->AnswerBool("IFdtCommunication::SequenceStart", result);
    }
    HRESULT SequenceEnd(BSTR reference, VARIANT_BOOL* result) override
    {
        Record("SequenceEnd", {ArgText(reference)});
        return m_log->AnswerBool("IFdtCommunication::SequenceEnd", result);
    }

private:
    void Record(const std::string& method, std::vector<std::optional<std::u16string>> arguments)
    {
        m_log->Record({"IFdtCommunication::" + method, std::move(arguments), GetCurrentThreadId()});
    }
    // Logs first, so a refused or failing request is recorded too; only an accepted one can lead
    // to an event.
    HRESULT Request(const std::string& method, BSTR invokeId, BSTR request, VARIANT_BOOL* accepted)
    {
        Record(method, {ArgText(invokeId), ArgText(request)});
        const HRESULT hr = m_log->AnswerBool("IFdtCommunication::" + method, accepted);
        if (SUCCEEDED(hr) && *accepted == VARIANT_TRUE)
            Respond(method, invokeId, request);
        return hr;
    }
    void Respond(const std::string& method, BSTR invokeId, BSTR request)
    {
        // Copied under the lock and used after it, so a responder may itself call SetResponder or
        // SendResponse without deadlock.
        FakeCommunication::Responder responder;
        _com_ptr_t<IFdtCommunicationEvents> sink;
        std::optional<std::u16string> version;
        {
            std::lock_guard<std::mutex> lock(m_shared->mutex);
            const auto it = m_shared->responders.find(method);
            if (it == m_shared->responders.end())
                return;
            responder = it->second;
            sink = m_shared->sink;
            if (method == "ConnectRequest")
                version = m_shared->connectVersion;
        }
        // Runs inside the request call, with a null request passed as the empty text. A responder
        // returning nothing leaves the request unanswered, for a later SendResponse.
        const std::optional<std::u16string> response = responder(ArgText(request).value_or(std::u16string()));
        if (!response)
            return;
        const std::u16string id = ArgText(invokeId).value_or(std::u16string());
        if (version)
            PostEvent(m_home, m_log, sink, "OnConnectResponse2", id, *version, *response);
        else
            PostEvent(m_home, m_log, sink, EventOf(method), id, *response);
    }

    ApartmentThread& m_home;
    std::shared_ptr<CallLog> m_log;
    std::shared_ptr<FakeCommunication::Shared> m_shared;
};

FakeCommunication::FakeCommunication(ApartmentThread& home)
    : m_home(home), m_log(std::make_shared<CallLog>()), m_shared(std::make_shared<Shared>())
{
    m_home.Run([this] { m_object = new FakeCommunicationObject(m_home, m_log, m_shared); });
}

FakeCommunication::~FakeCommunication()
{
    // Emptying the shared state drops the reference to the sink and whatever the responders
    // captured; an object still held by a client then posts no more events.
    auto cleanup = [this] {
        GitRevoke(m_cookie);
        m_cookie = 0;
        {
            std::lock_guard<std::mutex> lock(m_shared->mutex);
            m_shared->sink = nullptr;
            m_shared->responders.clear();
        }
        if (m_object != nullptr)
            static_cast<IFdtCommunication*>(m_object)->Release();
        m_object = nullptr;
    };
    // The cleanup belongs to the home thread and is skipped once that thread has stopped.
    if (m_home.IsRunning())
        m_home.Run(cleanup);
}

// Borrowed: no reference is added for the caller.
IFdtCommunication* FakeCommunication::Communication() const
{
    return static_cast<IFdtCommunication*>(m_object);
}

DWORD FakeCommunication::Cookie()
{
    // Registered on first use, in the object's own apartment. Holding the lock throughout keeps
    // two callers from registering twice; 0 means not registered yet.
    std::lock_guard<std::mutex> lock(m_cookieMutex);
    if (m_cookie == 0)
        m_cookie = m_home.Run([this] { return GitRegister(Communication(), uuidof<IFdtCommunication>()); });
    return m_cookie;
}

void FakeCommunication::SetResponse(const std::string& method, std::u16string response)
{
    SetResponder(method, [response = std::move(response)](const std::u16string&) { return response; });
}

// The key is the bare name ("ConnectRequest"), unlike the qualified names of the log. A second
// responder for a method replaces the first.
void FakeCommunication::SetResponder(const std::string& method, Responder responder)
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->responders[method] = std::move(responder);
}

// Needs no pending request and does not check the invoke id. The connect version is not consulted:
// "ConnectRequest" sends OnConnectResponse even when one is set.
bool FakeCommunication::SendResponse(const std::string& method, const std::u16string& invokeId,
                                     const std::u16string& response)
{
    const std::string event = EventOf(method);
    if (event.empty())
        return false;
    _com_ptr_t<IFdtCommunicationEvents> sink;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        sink = m_shared->sink;
    }
    return PostEvent(m_home, m_log, sink, event, invokeId, response);
}

// Affects later automatic connect answers; nullopt returns them to OnConnectResponse.
void FakeCommunication::SetConnectVersion(std::optional<std::u16string> versionDocument)
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->connectVersion = std::move(versionDocument);
}

bool FakeCommunication::SendAbort(const std::u16string& communicationReference)
{
    _com_ptr_t<IFdtCommunicationEvents> sink;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        sink = m_shared->sink;
    }
    return PostEvent(m_home, m_log, sink, "OnAbort", communicationReference, std::nullopt);
}

// Stays true after a disconnect or an abort, as neither clears the sink.
bool FakeCommunication::HasSink() const
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return static_cast<bool>(m_shared->sink);
}

} // namespace testsupport
