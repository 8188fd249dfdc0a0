// libFuzzer target: the frame's HART channel (tools/HartChannel) on arbitrary
// request documents, with the simulated KR70 at the far end of the wire.
//
// The channel lives on this thread (a single-threaded apartment) with a sink
// of the DTM's kind; it is connected once at the start. Each input is one
// request: its first byte chooses which (mostly a transaction; also a
// disconnect, an abort or a connect after an abort), the rest is the document
// as UTF-8, in
// which every "@REF@" stands for the open connection's reference, so that
// inputs reach the wire. The thread's queue is then served until every answer
// is delivered. Checks: every request answers S_OK; an accepted request is
// answered exactly once; every answer is well-formed XML with the FDT root,
// and for a transaction either a data-exchange response or the communication-
// error document; the channel stays usable (a lost connection is made again,
// at polling address 0, where the transmitter is put back).
#include "tools/HartChannel/ChannelDocuments.h"
#include "tools/HartChannel/HartChannel.h"
#include "tools/HartSimulator/SimulatedTransmitter.h"

#include "Platform/Apartment.h"
#include "Platform/ComDef.h"
#include "Platform/Messages.h"
#include "Platform/MsXml.h"
#include "Platform/ObjBase.h"
#include "Platform/OleAuto.h"
#include "Platform/WideText.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
[[noreturn]] void Finding(const std::string& what, const std::u16string& document = {})
{
    std::fprintf(stderr, "kr70fuzz: %s\n%s\n", what.c_str(), WideToUtf8(document).c_str());
    std::abort();
}

// The DTM's side: records the answers in order.
class Sink final : public IDispatchImpl<IFdtCommunicationEvents>
{
public:
    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (iid != uuidof<IUnknown>() && iid != uuidof<IDispatch>() && iid != uuidof<IFdtCommunicationEvents>())
            return E_NOINTERFACE;
        AddRef();
        *ppv = static_cast<IFdtCommunicationEvents*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; } // static lifetime
    HRESULT OnAbort(BSTR) override { return Note(u"abort", nullptr); }
    HRESULT OnConnectResponse(BSTR, BSTR response) override { return Note(u"connect", response); }
    HRESULT OnDisconnectResponse(BSTR, BSTR response) override { return Note(u"disconnect", response); }
    HRESULT OnTransactionResponse(BSTR, BSTR response) override { return Note(u"transaction", response); }

    struct Answer
    {
        std::u16string kind;
        std::u16string document;
    };
    std::vector<Answer> answers;
    std::atomic<ULONG> refs{1};

private:
    HRESULT Note(const char16_t* kind, BSTR response)
    {
        answers.push_back({kind, response ? std::u16string(response, SysStringLen(response)) : std::u16string()});
        return S_OK;
    }
};

struct Rig
{
    std::shared_ptr<hartsim::SimulatedTransmitter> device = std::make_shared<hartsim::SimulatedTransmitter>();
    hartchannel::CHartChannel* channel = nullptr;
    Sink sink;
    IXMLDOMDocument2Ptr parser;
};

Rig& TheRig()
{
    // Never destroyed: the process ends without tearing the apartment down.
    static Rig* rig = [] {
        CoInitialize(nullptr);
        auto* created = new Rig;
        if (FAILED(hartchannel::CHartChannel::Create(created->device, &created->channel)))
            Finding("the channel cannot be created");
        if (FAILED(CoCreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_INPROC_SERVER, uuidof<IXMLDOMDocument2>(),
                                    reinterpret_cast<void**>(&created->parser))))
            Finding("no XML parser");
        return created;
    }();
    return *rig;
}

void Serve(Rig& rig)
{
    MSG msg{};
    for (int rounds = 0; rounds < 1000; ++rounds)
    {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        if (rig.channel->PendingAnswers() == 0 && !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE))
            return;
    }
    Finding("answers still pending after 1000 rounds");
}

void Connect(Rig& rig)
{
    VARIANT_BOOL accepted = VARIANT_FALSE;
    const std::u16string request =
        u"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
        u"<ConnectRequest fdt:tag='PT-101'><ShortAddress shortAddress='0'/></ConnectRequest></FDT>";
    rig.channel->ConnectRequest(&rig.sink, _bstr_t(u"connect"), _bstr_t(hartchannel::kHartProtocolId),
                                _bstr_t(request.c_str()), &accepted);
    rig.sink.answers.clear();
    Serve(rig);
    if (!rig.channel->IsConnected())
        Finding("the simulated transmitter cannot be connected", rig.sink.answers.empty() ? u"" : rig.sink.answers[0].document);
    rig.sink.answers.clear();
}

void CheckAnswer(Rig& rig, const Sink::Answer& answer)
{
    if (answer.kind == u"abort")
        return;
    if (rig.parser->loadXML(_bstr_t(answer.document.c_str())) != VARIANT_TRUE)
        Finding("an answer is no well-formed XML", answer.document);
    IXMLDOMElementPtr root = rig.parser->GetdocumentElement();
    if (!root || WideToUtf8(static_cast<const WCHAR*>(root->GetbaseName())) != "FDT")
        Finding("an answer has no FDT root", answer.document);
    if (answer.kind == u"transaction" && !rig.parser->selectSingleNode(u"//Status/@deviceStatus") &&
        !rig.parser->selectSingleNode(u"//fdt:CommunicationError/@communicationError"))
        Finding("a transaction answer is neither a response with a status nor a communication error", answer.document);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Rig& rig = TheRig();
    // The simulated transmitter keeps what earlier inputs wrote; faults are
    // never injected here, so it always answers a sound request.
    if (!rig.channel->IsConnected())
    {
        // An earlier input may have given the transmitter another polling
        // address (command 6) before its connection ended: the connection is
        // made again at address 0, so the device is put back there first.
        const std::uint8_t home = 0;
        if (rig.device->PollingAddress() != home && !rig.device->SetBytes("polling_address", {&home, 1}))
            Finding("the simulated transmitter's polling address cannot be set back to 0");
        Connect(rig);
    }
    if (size == 0)
        return 0;
    const std::uint8_t choice = data[0] % 8;
    std::u16string document = Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    const std::u16string reference = rig.channel->CommunicationReference();
    for (std::size_t at = document.find(u"@REF@"); at != std::u16string::npos; at = document.find(u"@REF@", at))
    {
        document.replace(at, 5, reference);
        at += reference.size();
    }

    const _bstr_t text(document.c_str());
    VARIANT_BOOL accepted = VARIANT_FALSE;
    HRESULT hr = S_OK;
    const char* request = "TransactionRequest";
    if (choice < 5)
    {
        hr = rig.channel->TransactionRequest(_bstr_t(u"t"), text, &accepted);
    }
    else if (choice == 5)
    {
        request = "DisconnectRequest";
        hr = rig.channel->DisconnectRequest(_bstr_t(u"d"), text, &accepted);
    }
    else if (choice == 6)
    {
        request = "Abort";
        hr = rig.channel->Abort(text);
    }
    else
    {
        // The open connection ends first, so that the document is read.
        rig.channel->Abort(_bstr_t(reference.c_str()));
        request = "ConnectRequest";
        hr = rig.channel->ConnectRequest(&rig.sink, _bstr_t(u"c"), _bstr_t(hartchannel::kHartProtocolId), text,
                                         &accepted);
    }
    if (hr != S_OK)
        Finding(std::string(request) + " did not answer S_OK", document);
    Serve(rig);
    const std::size_t expected = accepted == VARIANT_TRUE ? 1 : 0;
    if (rig.sink.answers.size() != expected)
        Finding(std::string(request) + ": " + std::to_string(rig.sink.answers.size()) + " answers, expected " +
                    std::to_string(expected),
                document);
    for (const Sink::Answer& answer : rig.sink.answers)
        CheckAnswer(rig, answer);
    rig.sink.answers.clear();
    return 0;
}
