// The DTM's own time per HART transaction, beside the time the same exchange
// takes on the wire.
//
// One iteration is one IHARTCommunication::ExecuteCommand of the HART
// communication service over the real HART access: request assembly from the
// parameter memory, the FDT data-exchange request document, the frame's
// answer document read back (status and reply data), the reply extracted into
// the memory, the device status stored and the controls' notifications
// queued. The frame side is a stand-in that answers at once: it reads the
// command and data from the request document, lets the simulated KR70 carry
// the command out (no framing) and writes the response document; that work
// is counted in too, so the DTM figure is an upper bound.
//
// Counters: wire_ms is the exchange's time at 1200 bit/s, 11 bits a byte,
// five preambles each way, long frames (request: preambles, delimiter, five
// address bytes, command, byte count, data, checksum; reply: the same plus
// two status bytes); dtm_per_wire_percent is the DTM's time as a percentage
// of it.
#include "DeviceModel/Hart/CommandAssembler.h"
#include "DeviceModel/Hart/CommandSelection.h"
#include "DeviceModel/Parameters/CommonServices.h"
#include "DeviceModel/Hart/HARTCommunicationService.h"
#include "DeviceModel/Hart/BaseLibraryInterfaces.h"
#include "DeviceModel/Parameters/Parameters.h"
#include "DeviceModel/Hart/StandardHartParameterInitializer.h"
#include "DeviceModel/Parameters/VirtualMemory.h"
#include "Common/Conversions.h"
#include "Dtm/HART/HartAccessSynchron.h"
#include "Dtm/HART/ICommunicationProvider.h"
#include "Dtm/Frame/IControlNotification.h"
#include "Framework/BaseException.h"
#include "support/HartStandIn.h"
#include "tools/HartSimulator/SimulatedTransmitter.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
using namespace testsupport;

std::string Narrow(const _bstr_t& text)
{
    std::string out;
    for (const char16_t* p = text; p != nullptr && *p != 0; ++p)
        out.push_back(static_cast<char>(*p));
    return out;
}

std::string Attribute(const std::string& document, const std::string& name)
{
    const size_t at = document.find(name + "=");
    if (at == std::string::npos)
        return {};
    const size_t begin = at + name.size() + 2;
    return document.substr(begin, document.find(document[begin - 1], begin) - begin);
}

// The frame's channel with the simulated KR70 behind it, answering at once.
class InlineFrame : public ICommunicationProvider
{
public:
    void StartOptimization() override {}
    void StopOptimization() override {}
    void Initialize(IDTMStatus*, IFdtInterfaceAccess*) override {}
    void Terminate() override {}
    bool IsInitialized() override { return true; }
    bool IsOnline() override { return true; }
    int GetConnectionState() override { return ConnectionOnline; }
    _bstr_t GetCommunicationReference() override { return _bstr_t(u"bench-reference"); }
    SchemaVersion GetParentFdtVersion() override { return SchemaVersion(); }
    bool ObtainOwnership(DWORD) override { return true; }
    void ReleaseOwnership() override {}
    void ConnectRequest(const _bstr_t&, const _bstr_t&, const _bstr_t&) override {}
    void DisconnectRequest(const _bstr_t&, const _bstr_t&) override {}
    void TransactionRequest(const _bstr_t&, const _bstr_t& request, bool) override
    {
        const std::string document = Narrow(request);
        const auto command = static_cast<std::uint8_t>(std::stoi(Attribute(document, "commandNumber")));
        const std::string hex = Attribute(document, "byteArray");
        std::vector<std::uint8_t> data;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            data.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        const hartsim::CommandResult result = device.Execute(command, data);
        requestBytes = data.size();
        replyBytes = result.data.size();
        std::u16string response =
            u"<?xml version='1.0'?><FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
            u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DataExchangeResponse communicationReference='bench-reference'>";
        if (!result.data.empty())
            response += u"<fdt:CommunicationData byteArray='" +
                        std::u16string(static_cast<const char16_t*>(CConversions::to_hex_string(
                            result.data.data(), static_cast<UINT>(result.data.size())))) +
                        u"'/>";
        response += u"<Status deviceStatus='" + Digits(result.deviceStatus) + u"'><CommandResponse value='" +
                    Digits(result.responseCode) + u"'/></Status></DataExchangeResponse></FDT>";
        m_response = _bstr_t(response.c_str());
    }
    void Abort(const _bstr_t&) override {}
    _bstr_t GetSupportedProtocols() override { return _bstr_t(u""); }
    void SequenceBegin() override {}
    void SequenceStart() override {}
    void SequenceEnd() override {}
    int WaitForResponse(const _bstr_t&, PendingRequest& request, DWORD) override
    {
        request.SetResponse(m_response);
        return WaitResponse;
    }
    void ResetRequests() override {}

    hartsim::SimulatedTransmitter device;
    size_t requestBytes = 0;
    size_t replyBytes = 0;

private:
    static std::u16string Digits(unsigned value)
    {
        const std::string text = std::to_string(value);
        return std::u16string(text.begin(), text.end());
    }
    _bstr_t m_response;
};

class CountingControls : public IControlNotification
{
public:
    void NotifyAll(LONG, const _bstr_t& text) override { last = text; ++count; }
    void Notify(_bstr_t, LONG id, const _bstr_t& text) override { NotifyAll(id, text); }
    _bstr_t last;
    size_t count = 0;
};

struct Setup
{
    Setup()
        : offline(nullptr, &common, _bstr_t(u"OfflineParameters"), false),
          online(nullptr, &common, _bstr_t(u"OnlineParameters"), true),
          service(&registry, &common, &controls, nullptr, nullptr)
    {
        CHARTParameterInitializer<StandInDictionary>(&online, &common, nullptr).Initialize();
        CHARTParameterInitializer<StandInDictionary>(&offline, &common, nullptr).Initialize();
        registry.RegisterMemory(&offline, 1);
        registry.RegisterMemory(&online, 2);
        registry.SelectMemoryById(2);
        AddStandInCommands(*service.GetCommandAssembler(), *service.GetCommandSelector());
        access.SetCommunicationProvider(&frame);
        CHartBaseLibraryInterfaces interfaces(nullptr, nullptr, _bstr_t(u""), nullptr, nullptr, nullptr, &access);
        service.SetBaseLibraryInterfaces(&interfaces);
    }

    CCommonServices common;
    CVirtualMemory offline;
    CVirtualMemory online;
    CParameters registry;
    CountingControls controls;
    InlineFrame frame;
    CHartAccessSynchron access;
    CHARTCommunicationService service;
};

void ExecuteCommand(benchmark::State& state)
{
    Setup setup;
    const CCommandIdentifier identifier(static_cast<ULONG>(state.range(0)), 0);
    for (auto _ : state)
    {
        const DataExchangeStatus status = setup.service.ExecuteCommand(identifier);
        benchmark::DoNotOptimize(status);
    }
    const double requestFrame = 5 + 1 + 5 + 1 + 1 + setup.frame.requestBytes + 1;
    const double replyFrame = 5 + 1 + 5 + 1 + 1 + 2 + setup.frame.replyBytes + 1;
    const double wireSeconds = (requestFrame + replyFrame) * 11.0 / 1200.0;
    state.counters["wire_ms"] = wireSeconds * 1000.0;
    state.counters["dtm_per_wire_percent"] =
        benchmark::Counter(wireSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
    state.counters["request_bytes"] = static_cast<double>(setup.frame.requestBytes);
    state.counters["reply_bytes"] = static_cast<double>(setup.frame.replyBytes);
}

} // namespace

// 0 identity (masked bits), 1 unit and float, 15 range information (17
// bytes), 34 float write, 141 bit-packed write, 48 additional status.
BENCHMARK(ExecuteCommand)->Arg(0)->Arg(1)->Arg(15)->Arg(34)->Arg(141)->Arg(48)->Unit(benchmark::kMicrosecond);
