// libFuzzer target: the frame's answers on the HART road, arbitrary text in
// place of each:
//   selector 0  a data-exchange response, read by the HART access object's
//               exchange (status and reply data) and by the response reader;
//   selector 1  an FDT 1.2 connect response, handled by the communication
//               provider for a pending connect;
//   selector 2  an FDT 1.2.1 connect response: version document and response
//               (split at the first NUL byte);
//   selector 3  a disconnect response and a transaction response.
// The first byte chooses (modulo 4); the rest is the text in UTF-8.
//
// Checks (a violation aborts with "kr70fuzz: HartReply: <what>"): nothing
// but the framework exception leaves the exchange; an exchange that succeeds
// reports a status kind of 0 or 1 and the reply data the reader finds; every
// answer to a pending request reaches the waiting side (none stays pending,
// none is lost); the provider is online exactly when it holds a
// communication reference; no handler lets an exception out.
#include "Dtm/CommunicationProvider.h"
#include "Dtm/HART/HartAccessSynchron.h"
#include "Dtm/HART/HartXMLExtractor.h"
#include "Framework/BaseException.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
[[noreturn]] void Violated(const char* what)
{
    std::fprintf(stderr, "kr70fuzz: HartReply: %s\n", what);
    std::abort();
}

// A provider that answers every request with the fuzzer's text at once.
class ScriptedProvider : public ICommunicationProvider
{
public:
    _bstr_t response{u""};

    void Initialize(IDTMStatus*, IFdtInterfaceAccess*) override {}
    void Terminate() override {}
    bool IsInitialized() override { return true; }
    bool IsOnline() override { return true; }
    int GetConnectionState() override { return ConnectionOnline; }
    _bstr_t GetCommunicationReference() override { return _bstr_t(u"ref-1"); }
    SchemaVersion GetParentFdtVersion() override { return SchemaVersion(); }
    bool ObtainOwnership(DWORD) override { return true; }
    void ReleaseOwnership() override {}
    void ConnectRequest(const _bstr_t&, const _bstr_t&, const _bstr_t&) override {}
    void DisconnectRequest(const _bstr_t&, const _bstr_t&) override {}
    void TransactionRequest(const _bstr_t&, const _bstr_t&, bool) override {}
    void Abort(const _bstr_t&) override {}
    _bstr_t GetSupportedProtocols() override { return _bstr_t(u""); }
    void SequenceBegin() override {}
    void SequenceStart() override {}
    void SequenceEnd() override {}
    int WaitForResponse(const _bstr_t& invokeId, PendingRequest& request, DWORD) override
    {
        request.SetInvokeId(invokeId);
        request.SetResponse(response);
        return WaitResponse;
    }
    void ResetRequests() override {}
    void StartOptimization() override {}
    void StopOptimization() override {}
};

_bstr_t Text(const std::string& utf8)
{
    try
    {
        return _bstr_t(utf8.c_str());
    }
    catch (...)
    {
        return _bstr_t(u"");
    }
}

void Exchange(const _bstr_t& response)
{
    static ScriptedProvider provider;
    static CHartAccessSynchron access;
    access.SetCommunicationProvider(&provider);
    provider.response = response;
    DataExchangeStatus status;
    _bstr_t reply;
    bool succeeded = false;
    try
    {
        reply = access.DataExchange(3, status, _bstr_t(u"0A"));
        succeeded = true;
    }
    catch (const CBaseException&)
    {
    }
    catch (...)
    {
        Violated("the exchange let another exception than the framework's out");
    }
    if (!succeeded)
        return;
    if (status.kind != DataExchangeStatus::CommunicationStatus && status.kind != DataExchangeStatus::CommandResponse)
        Violated("status kind outside 0 and 1");
    CHartXMLExtractor reader;
    reader.LoadXML(response);
    if (reader.GetByteArray() != reply)
        Violated("the reply data differs from what the reader finds");
}

// The provider's answer for a pending request must reach the waiting side.
void Deliver(CCommunicationProvider& provider, const _bstr_t& invokeId)
{
    PendingRequest answer;
    if (provider.WaitForResponse(invokeId, answer, 0) != ICommunicationProvider::WaitResponse)
        Violated("an answer to a pending request did not reach the waiting side");
    if (provider.TakePendingRequest(invokeId, false) != nullptr)
        Violated("an answered request stayed pending");
    const bool online = provider.GetConnectionState() == ICommunicationProvider::ConnectionOnline;
    if (online != (provider.GetCommunicationReference().length() != 0))
        Violated("online without a reference, or a reference while not online");
}

void Answers(int selector, const std::string& text)
{
    static CCommunicationProvider provider;
    provider.ResetRequests();
    const _bstr_t id(u"invoke-1");
    try
    {
        switch (selector)
        {
        case 1:
            provider.RegisterPendingRequest(PendingRequest::Connect, id, false);
            provider.OnConnectResponse(id, Text(text));
            Deliver(provider, id);
            break;
        case 2:
        {
            const std::size_t split = text.find('\0');
            const std::string version = split == std::string::npos ? text : text.substr(0, split);
            const std::string response = split == std::string::npos ? std::string() : text.substr(split + 1);
            provider.RegisterPendingRequest(PendingRequest::Connect, id, false);
            provider.OnConnectResponse2(id, Text(version), Text(response));
            Deliver(provider, id);
            break;
        }
        default:
            provider.RegisterPendingRequest(PendingRequest::Disconnect, id, false);
            provider.OnDisconnectResponse(id, Text(text));
            Deliver(provider, id);
            provider.RegisterPendingRequest(PendingRequest::Transaction, id, false);
            provider.OnTransactionResponse(id, Text(text));
            Deliver(provider, id);
            break;
        }
    }
    catch (...)
    {
        Violated("a response handler let an exception out");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int selector = data[0] % 4;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (selector == 0)
    {
        // The text ends at an embedded NUL, as a BSTR read as C text does.
        Exchange(Text(text));
    }
    else
    {
        Answers(selector, text);
    }
    return 0;
}
