// libFuzzer target: the frame's answers on the HART road, arbitrary text in
// place of each:
//   selector 0  a data-exchange response, read by the HART access object's
//               exchange (status and reply data) and by the response reader;
//   selector 1  an FDT 1.2 connect response, handled by the communication
//               provider for a pending connect;
//   selector 2  an FDT 1.2.1 connect response: version document and response
//               (split at the first NUL byte);
//   selector 3  a disconnect response and a transaction response;
//   selector 4  a data-exchange response as the answer to a command of the
//               device model's HART communication service (the stand-in
//               command table of the tests): status, device status, busy
//               retry, more-status read and response analysis, and the
//               reply data extracted into the parameter memory;
//   selector 5  reply data bytes straight into the reply extraction of a
//               stand-in command (the second byte chooses the command).
// The first byte chooses (modulo 6); the rest is the text in UTF-8 (for
// selector 5 the bytes themselves).
//
// Checks (a violation aborts with "kr70fuzz: HartReply: <what>"): nothing
// but the framework exception leaves the exchange; an exchange that succeeds
// reports a status kind of 0 or 1 and the reply data the reader finds; every
// answer to a pending request reaches the waiting side (none stays pending,
// none is lost); the provider is online exactly when it holds a
// communication reference; no handler lets an exception out; the HART
// service lets only the framework exception out, ends its communicating
// state and stores the device status of every answer it accepted; reply
// extraction lets only the framework's and standard exceptions out.
#include "Dtm/HART/CommunicationProvider.h"
#include "Dtm/HART/HartAccessSynchron.h"
#include "Dtm/HART/HartXMLExtractor.h"
#include "DeviceModel/Hart/BaseLibraryInterfaces.h"
#include "DeviceModel/Hart/CommandAssembler.h"
#include "DeviceModel/Hart/CommandSelection.h"
#include "DeviceModel/Parameters/CommonServices.h"
#include "DeviceModel/Hart/HARTCommunicationService.h"
#include "DeviceModel/Parameters/Parameters.h"
#include "DeviceModel/Hart/StandardHartParameterInitializer.h"
#include "DeviceModel/Parameters/VirtualMemory.h"
#include "Common/Conversions.h"
#include "Dtm/DeviceModel/IVirtualMemory.h"
#include "Dtm/DeviceModel/IParameter.h"
#include "Framework/BaseException.h"
#include "support/HartStandIn.h"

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

// The device model with the stand-in description, its HART service over an
// access object whose provider answers with the fuzzer's document.
struct DeviceModel
{
    DeviceModel()
        : online(nullptr, &common, _bstr_t(u"OnlineParameters"), true),
          service(&registry, &common, nullptr, nullptr, nullptr)
    {
        CHARTParameterInitializer<testsupport::StandInDictionary>(&online, &common, nullptr).Initialize();
        registry.RegisterMemory(&online, 2);
        registry.SelectMemoryById(2);
        testsupport::AddStandInCommands(*service.GetCommandAssembler(), *service.GetCommandSelector());
        access.SetCommunicationProvider(&provider);
        CHartBaseLibraryInterfaces interfaces(nullptr, nullptr, _bstr_t(u""), nullptr, nullptr, nullptr, &access);
        service.SetBaseLibraryInterfaces(&interfaces);
        service.SetSleeper([](DWORD) {});
    }
    CCommonServices common;
    CVirtualMemory online;
    CParameters registry;
    ScriptedProvider provider;
    CHartAccessSynchron access;
    CHARTCommunicationService service;
};

constexpr ULONG kCommands[] = {0, 1, 15, 34, 13, 18, 141, 142, 48};

DeviceModel& Model()
{
    static DeviceModel model;
    return model;
}

void Command(const _bstr_t& response, std::uint8_t choice)
{
    DeviceModel& model = Model();
    model.provider.response = response;
    const CCommandIdentifier identifier(kCommands[choice % (sizeof(kCommands) / sizeof(kCommands[0]))], 0);
    try
    {
        const DataExchangeStatus status = model.service.ExecuteCommand(identifier);
        if (status.kind != DataExchangeStatus::CommunicationStatus && status.kind != DataExchangeStatus::CommandResponse)
            Violated("service status kind outside 0 and 1");
        const BYTE stored = *model.online.GetParameter(0)->GetData();
        // A nested command-48 read may have stored a later status; compare only when none ran.
        if ((status.deviceStatus & 0x10) == 0 && stored != status.deviceStatus)
            Violated("the device status of an accepted answer was not stored");
    }
    catch (const CBaseException&)
    {
    }
    catch (...)
    {
        Violated("the HART service let another exception than the framework's out");
    }
    if (model.service.IsCommunicating())
        Violated("the HART service stayed communicating");
}

void Extract(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    DeviceModel& model = Model();
    const CCommandIdentifier identifier(kCommands[data[0] % (sizeof(kCommands) / sizeof(kCommands[0]))], 0);
    try
    {
        const _bstr_t reply = CConversions::to_hex_string(data + 1, static_cast<UINT>(size - 1));
        model.service.GetCommandAssembler()->ExtractReply(identifier, reply);
    }
    catch (const CBaseException&)
    {
    }
    catch (const std::exception&)
    {
    }
    catch (...)
    {
        Violated("reply extraction let an unknown exception out");
    }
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
    const int selector = data[0] % 6;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (selector == 5)
    {
        Extract(data + 1, size - 1);
    }
    else if (selector == 4)
    {
        Command(Text(text), static_cast<std::uint8_t>(data[0] / 6));
    }
    else if (selector == 0)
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
