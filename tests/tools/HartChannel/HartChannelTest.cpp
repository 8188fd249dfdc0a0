// The frame's HART channel end to end, as a DTM meets it: requests from the
// DTM's worker thread through the global interface table's proxy, answers on
// the DTM's communication thread through its sink, a scripted field device at
// the far end of the wire. Every document the channel sends is checked the
// way the DTM reads it and against the frame's FDT schemas (both sets).
#include "ScriptedDevice.h"

#include "support/SelfDeletingReferences.h"
#include "tools/HartSimulator/SimulatedTransmitter.h"

#include "support/ApartmentThread.h"
#include "support/CallLog.h"
#include "support/CommunicationSinkBase.h"
#include "support/GitAccess.h"
#include "support/HartChannelHost.h"
#include "support/TestFiles.h"

#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"

#include "Platform/AtlCom.h"
#include "Platform/MsXml.h"
#include "Platform/ObjBase.h"
#include "Platform/OleAuto.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace testsupport;
using namespace hartchanneltest;
using hartchannel::Answer;
using hartchannel::FdtVersion;
using hartchannel::RequestKind;
using hartchannel::TraceDirection;

namespace
{
// The protocol identifier that Connect passes by default. The channel refuses a connect that names
// another one, and the protocol list must report this same text as its bus category.
constexpr char16_t kHart[] = u"036D1498-387B-11D4-86E1-00E0987270B9";

// ---- Request documents as the DTM's HART document builder writes them ----

std::u16string ConnectDocument(int shortAddress, const std::u16string& tag = u"PT-101",
                               const std::u16string& systemTag = u"")
{
    // The system tag attribute is written only when a tag is given, because a request that carries
    // it is not checked against the FDT 1.2 schemas. The default tag PT-101 matters too: the fault
    // tests expect to find it again in the error documents.
    return u"<?xml version='1.0'?><FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
           u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t<ConnectRequest fdt:tag='" +
           tag + u"'" + (systemTag.empty() ? u"" : u" fdt:systemTag='" + systemTag + u"'") +
           u">\t\t<ShortAddress shortAddress='" + ToUtf16(std::to_string(shortAddress)) +
           u"'/>\t</ConnectRequest></FDT>";
}

// The data go into the document unchecked, which lets the refusal test pass an odd number of
// digits, non-hex characters or too many bytes. Without data the CommunicationData element is left
// out altogether instead of being written with an empty array.
std::u16string TransactionDocument(int command, const std::u16string& reference, const std::u16string& data = u"")
{
    return u"<?xml version='1.0'?><FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
           u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t<DataExchangeRequest commandNumber='" +
           ToUtf16(std::to_string(command)) + u"' communicationReference='" + reference + u"'>" +
           (data.empty() ? u"" : u"<fdt:CommunicationData byteArray='" + data + u"'/>") +
           u"</DataExchangeRequest></FDT>";
}

std::u16string DisconnectDocument(const std::u16string& reference)
{
    return u"<?xml version='1.0'?><FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
           u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\t<DisconnectRequest communicationReference='" +
           reference + u"'/></FDT>";
}

// The reference may be empty: a connect that has not been answered yet has no reference, and such
// an abort still ends it.
std::u16string AbortDocument(const std::u16string& reference)
{
    return u"<?xml version='1.0' ?><FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' "
           u"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><Abort communicationReference='" +
           reference + u"' /></FDT>";
}

// ---- Reading the answers as the DTM does ----

IXMLDOMDocument2Ptr Load(const std::u16string& xml)
{
    // Each query parses the text afresh, so no selection property set on one document can
    // influence another. The checks here are EXPECT and not ASSERT because ASSERT returns without
    // a value and so cannot be used in a function that has a result.
    IXMLDOMDocument2Ptr document;
    EXPECT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_INPROC_SERVER,
                                           uuidof<IXMLDOMDocument2>(), reinterpret_cast<void**>(&document))));
    EXPECT_EQ(VARIANT_TRUE, document->loadXML(_bstr_t(xml.c_str()))) << ToUtf8(xml);
    return document;
}

// The value the query selects ("" when nothing matches), with the DTM's
// default selection rules.
std::string Value(const std::u16string& xml, const char16_t* query)
{
    // A missing node and a node with empty text both give "", and with several matches the first
    // one counts. Where the presence of a node itself matters, the tests ask Has instead.
    IXMLDOMNodePtr node = Load(xml)->selectSingleNode(query);
    return node ? Utf8(node->Gettext()) : std::string();
}

// Answers for elements that have no text of their own, such as CommandResponse, which keeps its
// number in a value attribute.
bool Has(const std::u16string& xml, const char16_t* query)
{
    return static_cast<bool>(Load(xml)->selectSingleNode(query));
}

// The frame's schema sets.
class Schemas
{
public:
    // Loading the sets is separate from checking, so a test makes one Schemas object and uses it
    // for all its rows.
    Schemas()
    {
        EXPECT_TRUE(m_fdt121.LoadSchemas(_bstr_t(SourcePath("tools/schemas/FDT1.2.1").c_str())));
        EXPECT_TRUE(m_fdt12.LoadSchemas(_bstr_t(SourcePath("tools/schemas/FDT1.2").c_str())));
    }
    // Valid against both sets (FDT 1.2 only when `fdt12` is true).
    void ExpectValid(const std::u16string& xml, bool fdt12 = true)
    {
        // The FDT 1.2 check is switched off for documents with content from FDT 1.2.1: a connect
        // request with a system tag and the version document of OnConnectResponse2. Everything
        // else has to satisfy both sets.
        EXPECT_TRUE(m_fdt121.IsValid(u"FDT 1.2.1", _bstr_t(xml.c_str()), true))
            << ToUtf8(xml) << "\n" << Utf8(m_fdt121.GetLastError());
        if (fdt12)
        {
            EXPECT_TRUE(m_fdt12.IsValid(u"FDT 1.2", _bstr_t(xml.c_str()), true))
                << ToUtf8(xml) << "\n" << Utf8(m_fdt12.GetLastError());
        }
    }

private:
    CXMLLoaderImpl m_fdt121;
    CXMLLoaderImpl m_fdt12;
};

std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    return hartsim::ToHex(bytes);
}

// ---- The DTM's side: its communication-event sink ----

enum class SinkKind
{
    Fdt12,  // IFdtCommunicationEvents only
    Fdt121, // also IFdtCommunicationEvents2
};

// Plays the DTM's sink and writes each call into the log with its arguments and thread. The class
// implements both event interfaces in either kind; what makes it an FDT 1.2 sink is that
// QueryInterface denies the second one. The object lives by its reference count, while the log is
// only borrowed and has to outlive it.
class RecordingSink final : public IDispatchImpl<IFdtCommunicationEvents>,
                            public IDispatchImpl<IFdtCommunicationEvents2>
{
public:
    RecordingSink(CallLog& log, SinkKind kind) : m_log(log), m_kind(kind) {}
    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        // The two bases each bring their own IUnknown and IDispatch, so both are answered through
        // the first base. That gives the object one identity, as COM demands, whichever interface
        // a caller starts from. The output was set to null beforehand, so a refused query leaves
        // no stale pointer behind.
        if (iid == uuidof<IUnknown>() || iid == uuidof<IDispatch>() || iid == uuidof<IFdtCommunicationEvents>())
            *ppv = static_cast<IFdtCommunicationEvents*>(this);
        else if (iid == uuidof<IFdtCommunicationEvents2>() && m_kind == SinkKind::Fdt121)
            *ppv = static_cast<IFdtCommunicationEvents2*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return m_refs.Add(); }
    ULONG Release() override { return m_refs.Release([this] { delete this; }); }
    HRESULT OnAbort(BSTR reference) override { return Record("OnAbort", {ArgText(reference)}); }
    HRESULT OnConnectResponse(BSTR id, BSTR response) override
    {
        return Record("OnConnectResponse", {ArgText(id), ArgText(response)});
    }
    HRESULT OnDisconnectResponse(BSTR id, BSTR response) override
    {
        return Record("OnDisconnectResponse", {ArgText(id), ArgText(response)});
    }
    HRESULT OnTransactionResponse(BSTR id, BSTR response) override
    {
        return Record("OnTransactionResponse", {ArgText(id), ArgText(response)});
    }
    HRESULT OnConnectResponse2(BSTR id, BSTR version, BSTR response) override
    {
        // The version goes last, although it comes second in the call. That keeps the response at
        // index 1 for both forms of the connect answer, which AwaitConnectResponse relies on; the
        // version is then at index 2.
        return Record("OnConnectResponse2", {ArgText(id), ArgText(response), ArgText(version)});
    }

private:
    HRESULT Record(const char* method, std::vector<std::optional<std::u16string>> arguments)
    {
        // The thread id is taken inside the call itself, so a test can compare it with the
        // communication thread and see where the answer was delivered.
        m_log.Record({method, std::move(arguments), GetCurrentThreadId()});
        return S_OK;
    }
    CallLog& m_log;
    SinkKind m_kind;
    CSelfDeletingReferences m_refs;
};

// A frame thread with the channel and the device, the DTM's communication
// thread with its sink and the DTM's worker that makes the requests.
class ChannelRig
{
public:
    // Without a wire of its own the rig connects the channel to the scripted device. When a wire
    // is passed, the scripted device still exists but is not connected, so its reply data and
    // request list say nothing about the exchange. The host is built from the frame thread and the
    // device and therefore relies on both being declared before it.
    explicit ChannelRig(SinkKind sinkKind = SinkKind::Fdt121, std::uint8_t pollingAddress = 0,
                        std::shared_ptr<hartsim::IHartWireDevice> wire = nullptr)
        : device(std::make_shared<ScriptedDevice>(pollingAddress)), host(frame, wire ? wire : device)
    {
        // The four bytes after the unit are a big-endian float: 42 48 00 00 has exponent 132 - 127
        // = 5 and mantissa 1.5625, and 32 x 1.5625 = 50.0. Tests that read command 1 expect these
        // bytes as 0C42480000.
        device->SetReplyData(1, {0x0C, 0x42, 0x48, 0x00, 0x00}); // kPa, 50.0
        device->SetReplyData(48, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
        // The sink is created on the communication thread so that it belongs to that apartment and
        // calls from other threads are carried over to it. Other threads get the cookie, not the
        // pointer. After registration the table holds its own reference, so the local one is given
        // up and revoking the cookie later lets the sink go.
        sinkCookie = communication.Run([&] {
            auto* sink = new RecordingSink(sinkLog, sinkKind);
            const DWORD cookie = GitRegister(static_cast<IFdtCommunicationEvents*>(sink),
                                             uuidof<IFdtCommunicationEvents>());
            sink->Release();
            return cookie;
        });
    }
    ~ChannelRig()
    {
        // This runs before any member is destroyed, so the communication thread is still there to
        // revoke the cookie and the log is still there for the sink.
        communication.Run([&] { GitRevoke(sinkCookie); });
    }

    // The requests, from the worker through proxies; each answers whether the
    // channel accepted it.
    bool Connect(const std::u16string& invokeId, const std::u16string& document, const std::u16string& protocol = kHart)
    {
        // The sink is fetched from the table on the worker, which gives a pointer that is valid in
        // the worker's apartment; the raw pointer of the communication thread must not be used
        // here. A refusal comes back in the flag while the call itself still returns S_OK. The
        // flag starts as FALSE, so an output that was not written counts as a refusal.
        return worker.Run([&] {
            IFdtCommunicationEventsPtr sink = GitFetch<IFdtCommunicationEvents>(sinkCookie);
            VARIANT_BOOL accepted = VARIANT_FALSE;
            EXPECT_EQ(S_OK, host.Get()->ConnectRequest(sink, _bstr_t(invokeId.c_str()), _bstr_t(protocol.c_str()),
                                                       _bstr_t(document.c_str()), &accepted));
            return accepted == VARIANT_TRUE;
        });
    }
    bool Transaction(const std::u16string& invokeId, const std::u16string& document)
    {
        return worker.Run([&] {
            VARIANT_BOOL accepted = VARIANT_FALSE;
            EXPECT_EQ(S_OK, host.Get()->TransactionRequest(_bstr_t(invokeId.c_str()), _bstr_t(document.c_str()),
                                                           &accepted));
            return accepted == VARIANT_TRUE;
        });
    }
    bool Disconnect(const std::u16string& invokeId, const std::u16string& document)
    {
        return worker.Run([&] {
            VARIANT_BOOL accepted = VARIANT_FALSE;
            EXPECT_EQ(S_OK, host.Get()->DisconnectRequest(_bstr_t(invokeId.c_str()), _bstr_t(document.c_str()),
                                                          &accepted));
            return accepted == VARIANT_TRUE;
        });
    }
    // Takes plain text because an abort may also be a bare reference. There is no accepted flag
    // here; the effect shows in the channel's state afterwards.
    void Abort(const std::u16string& text)
    {
        worker.Run([&] { EXPECT_EQ(S_OK, host.Get()->Abort(_bstr_t(text.c_str()))); });
    }

    // The connect response's document (either form); "" when none came.
    std::u16string AwaitConnectResponse(std::size_t count = 1)
    {
        // Polls at least 10 ms apart for up to 2000 rounds, so it gives up after 20 seconds or a
        // little more.
        for (int i = 0; i < 2000; ++i)
        {
            const auto calls = sinkLog.Calls();
            // Both forms of the connect answer share one count, in the order they arrived. The log
            // keeps older calls, so after a second connect a test has to ask for count 2; count 1
            // would give the first answer again.
            std::size_t seen = 0;
            for (const auto& call : calls)
                if (call.method == "OnConnectResponse" || call.method == "OnConnectResponse2")
                    if (++seen == count)
                        return call.Text(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "no connect response";
        return {};
    }
    // Connects at the device's polling address and answers the reference.
    std::u16string ConnectAndWait(int shortAddress = 0)
    {
        // Reads the first connect answer in the log and therefore suits a rig that has not
        // received one yet. A later connect in the same rig needs AwaitConnectResponse with a
        // higher count. If the connect fails, the result is an empty string.
        EXPECT_TRUE(Connect(u"connect-1", ConnectDocument(shortAddress)));
        const std::u16string response = AwaitConnectResponse();
        return ToUtf16(Value(response, u"//@communicationReference"));
    }
    // The response to the `count`-th transaction.
    std::u16string AwaitTransactionResponse(std::size_t count = 1)
    {
        // The count covers all transaction answers since the rig was made, which is why tests that
        // loop over rows keep a running number. With count 3 the entry at index 2 is read, so
        // later answers in the log do no harm.
        const auto call = sinkLog.WaitForCalls("OnTransactionResponse", count);
        if (!call)
        {
            ADD_FAILURE() << "no transaction response " << count;
            return {};
        }
        return sinkLog.Calls("OnTransactionResponse").at(count - 1).Text(1);
    }
    // Lets everything the frame thread has queued so far run.
    void Settle()
    {
        // Work that runs in the first flush can queue more work on the frame thread, and the
        // second flush reaches that. The communication thread comes last because calls to the sink
        // end there. Tests use this before they claim that nothing was sent.
        frame.Flush();
        frame.Flush();
        communication.Flush();
    }

    // The order of these members matters. They are destroyed from the bottom up, so the host goes
    // before the device and the threads, and the frame thread that it was built with goes last.
    ApartmentThread frame{"frame"};
    ApartmentThread communication{"communication"};
    ApartmentThread worker{"dtm worker"};
    std::shared_ptr<ScriptedDevice> device;
    HartChannelHost host;
    CallLog sinkLog;
    DWORD sinkCookie = 0;
};

} // namespace

// Connect finds the device with command 0 in a short frame at the polling
// address, learns the long address and talks to it in long frames; the
// answers come on the DTM's communication thread, never inside the request.
TEST(HartChannel, ConnectsShortThenExchangesLongAndDisconnects)
{
    ChannelRig rig(SinkKind::Fdt121, 3);
    Schemas schemas;

    // The connect request runs on the frame thread; its answer waits until
    // the request has returned and the frame thread serves its queue.
    const bool accepted = rig.frame.Run([&] {
        // This request is made on the frame thread, so the sink is fetched again for this
        // apartment and the channel is called directly through Communication(), without the proxy
        // that the worker uses.
        IFdtCommunicationEventsPtr sink = GitFetch<IFdtCommunicationEvents>(rig.sinkCookie);
        VARIANT_BOOL result = VARIANT_FALSE;
        EXPECT_EQ(S_OK, rig.host.Communication()->ConnectRequest(sink, _bstr_t(u"c-1"), _bstr_t(kHart),
                                                                 _bstr_t(ConnectDocument(3).c_str()), &result));
        // The frame thread is still occupied by this very block, so nothing posted to its queue
        // can have run. A frame on the wire or a call in the log at this point could only come
        // from inside the request.
        EXPECT_TRUE(rig.device->Requests().empty()) << "the wire is used after the request returned";
        EXPECT_EQ(0u, rig.sinkLog.Calls().size());
        return result == VARIANT_TRUE;
    });
    ASSERT_TRUE(accepted);
    const std::u16string connected = rig.AwaitConnectResponse();
    const auto connectCall = rig.sinkLog.Last("OnConnectResponse2");
    ASSERT_TRUE(connectCall);
    EXPECT_EQ(u"c-1", connectCall->Text(0));
    EXPECT_EQ(rig.communication.ThreadId(), connectCall->threadId);
    schemas.ExpectValid(connected);
    const std::u16string reference = ToUtf16(Value(connected, u"//@communicationReference"));
    // The length is that of 32 hex digits and 4 hyphens, without braces.
    EXPECT_EQ(36u, reference.size()) << "a GUID-shaped reference";
    EXPECT_TRUE(rig.host.Channel().IsConnected());
    EXPECT_EQ(reference, rig.host.Channel().CommunicationReference());

    // Command 0 to polling address 3, primary master: 02 83 00 00, checksum 81.
    ASSERT_EQ(1u, rig.device->Requests().size());
    // The address byte is 0x80 | 3 = 83. The checksum is the exclusive or of all bytes after the
    // preambles: 02 ^ 83 ^ 00 ^ 00 = 81.
    EXPECT_EQ("FF FF FF FF FF 02 83 00 00 81", Hex(rig.device->Requests()[0]));

    // Command 1 to the long address BC 7D 01 23 45 (0x80 | (0xBC & 0x3F) = 0xBC).
    ASSERT_TRUE(rig.Transaction(u"t-1", TransactionDocument(1, reference)));
    const std::u16string reply = rig.AwaitTransactionResponse();
    EXPECT_EQ(rig.communication.ThreadId(), rig.sinkLog.Last("OnTransactionResponse")->threadId);
    ASSERT_EQ(2u, rig.device->Requests().size());
    // The checksum again runs from the delimiter on: 82 ^ BC ^ 7D ^ 01 ^ 23 ^ 45 gives 24, and
    // with command 01 and byte count 00 the result is 25.
    EXPECT_EQ("FF FF FF FF FF 82 BC 7D 01 23 45 01 00 25", Hex(rig.device->Requests()[1]));
    schemas.ExpectValid(reply);
    EXPECT_EQ("0C42480000", Value(reply, u"//@byteArray"));
    EXPECT_EQ("0", Value(reply, u"//Status/@deviceStatus"));
    EXPECT_TRUE(Has(reply, u"//Status/CommandResponse"));
    // The wildcard would also match a CommunicationStatus element, so the check before it is what
    // makes this value a command response.
    EXPECT_EQ("0", Value(reply, u"//Status/*/@value"));
    EXPECT_EQ("1", Value(reply, u"//DataExchangeResponse/@commandNumber"));
    EXPECT_FALSE(IsCommunicationError(_bstr_t(reply.c_str())));

    // Request data go into the frame after the byte count.
    ASSERT_TRUE(rig.Transaction(u"t-2", TransactionDocument(6, reference, u"0a")));
    rig.AwaitTransactionResponse(2);
    // The lower-case digits 0a of the document become the byte 0A. From 24 after the address the
    // checksum goes on with 06, 01 and 0A: 24 ^ 06 ^ 01 ^ 0A = 29.
    EXPECT_EQ("FF FF FF FF FF 82 BC 7D 01 23 45 06 01 0A 29", Hex(rig.device->Requests()[2]));

    ASSERT_TRUE(rig.Disconnect(u"d-1", DisconnectDocument(reference)));
    const auto disconnected = rig.sinkLog.WaitForCall("OnDisconnectResponse");
    ASSERT_TRUE(disconnected);
    EXPECT_EQ(u"d-1", disconnected->Text(0));
    schemas.ExpectValid(disconnected->Text(1));
    EXPECT_EQ(ToUtf8(reference), Value(disconnected->Text(1), u"//@communicationReference"));
    EXPECT_EQ("", Value(disconnected->Text(1), u"//@communicationError"));
    EXPECT_FALSE(rig.host.Channel().IsConnected());
    EXPECT_EQ(3u, rig.device->Requests().size()) << "a disconnect sends nothing on the wire";

    // A new connection gets a new reference.
    ASSERT_TRUE(rig.Connect(u"c-2", ConnectDocument(3)));
    // Count 2 is needed because the answer to the first connect is still in the log; the default
    // would return the old reference and the comparison below would fail.
    const std::u16string again = ToUtf16(Value(rig.AwaitConnectResponse(2), u"//@communicationReference"));
    EXPECT_FALSE(again.empty());
    EXPECT_NE(reference, again);
}

// FDT 1.2.1: OnConnectResponse2 with the parent's version document when the
// sink has IFdtCommunicationEvents2; FDT 1.2 (or a sink without it):
// OnConnectResponse. The system tag of an FDT 1.2.1 request is accepted.
TEST(HartChannel, ConnectResponseTakesTheFormOfTheFrameVersion)
{
    struct Row
    {
        const char* name;
        FdtVersion channel;
        SinkKind sink;
        bool systemTag;
        const char* expected;
    };
    // OnConnectResponse2 needs both sides to be FDT 1.2.1. The second and third rows each take one
    // side back to FDT 1.2 and expect the older form, so neither condition can be dropped
    // unnoticed.
    const Row rows[] = {
        {"FDT 1.2.1 channel and sink", FdtVersion::Fdt121, SinkKind::Fdt121, true, "OnConnectResponse2"},
        {"FDT 1.2.1 channel, FDT 1.2 sink", FdtVersion::Fdt121, SinkKind::Fdt12, false, "OnConnectResponse"},
        {"FDT 1.2 channel, FDT 1.2.1 sink", FdtVersion::Fdt12, SinkKind::Fdt121, false, "OnConnectResponse"},
    };
    Schemas schemas;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ChannelRig rig(row.sink);
        // The version has to be set before the connect, because the connect answer is what depends
        // on it.
        rig.host.Channel().SetFdtVersion(row.channel);
        const std::u16string request =
            ConnectDocument(0, u"PT-101", row.systemTag ? u"{6F3A1C20-0001-4C1D-9B7A-000000000001}" : u"");
        schemas.ExpectValid(request, !row.systemTag);
        ASSERT_TRUE(rig.Connect(u"c", request));
        const std::u16string response = rig.AwaitConnectResponse();
        // The answer has already arrived; this gives a surplus second one, such as the other form
        // of the same answer, the chance to show up before the calls are counted.
        rig.Settle();
        ASSERT_EQ(1u, rig.sinkLog.Calls().size());
        const RecordedCall call = rig.sinkLog.Calls()[0];
        EXPECT_EQ(row.expected, call.method);
        schemas.ExpectValid(response);
        EXPECT_FALSE(Value(response, u"//@communicationReference").empty());
        if (call.method == "OnConnectResponse2")
        {
            const std::u16string version = call.Text(2);
            schemas.ExpectValid(version, false);
            IXMLDOMDocument2Ptr document = Load(version);
            // The query below uses a prefix that belongs to the test, so it is bound to its
            // namespace on this document first. Value and Has set no such property, which is why
            // this document is loaded and queried by hand.
            document->setProperty(u"SelectionNamespaces", _variant_t(u"xmlns:fdtvers='x-schema:DTMInformationSchema.xml'"));
            IXMLDOMElementPtr element = document->selectSingleNode(u"//fdtvers:FDTVersion");
            ASSERT_TRUE(element);
            EXPECT_EQ("1.2.1.0", Utf8(_bstr_t(element->getAttribute(u"major"))) + "." +
                                     Utf8(_bstr_t(element->getAttribute(u"minor"))) + "." +
                                     Utf8(_bstr_t(element->getAttribute(u"release"))) + "." +
                                     Utf8(_bstr_t(element->getAttribute(u"build"))));
        }
    }
}

// Every fault the device can show, through the channel: the document the DTM
// receives for a transaction.
TEST(HartChannel, DeviceFaultsReachTheDtmAsDocuments)
{
    // A row is read in one of two ways. With an error set, only the error and the descriptor
    // count, so the four fields between them may be null. With a null error, those four are
    // compared and the descriptor is ignored.
    struct Row
    {
        const char* name;
        Step step;
        const char16_t* error;  // communicationError of the error document; null: a data-exchange response
        const char* status;     // CommandResponse or CommunicationStatus
        const char* value;      // its value
        const char* deviceStatus;
        const char* data;       // byteArray ("" none)
        const char* descriptor; // part of the error's descriptor
    };
    using namespace std::chrono_literals;
    // The documents give numbers in decimal, so the status bytes 0x10 and 0x80 are expected as 16
    // and 128. Busy and a communication error come without data, while a response code of 7 or a
    // set status bit leaves the measured bytes in place.
    const Row rows[] = {
        {"sound reply", {}, nullptr, "CommandResponse", "0", "0", "0C42480000", nullptr},
        {"busy", {Fault::Busy}, nullptr, "CommandResponse", "32", "0", "", nullptr},
        {"response code and more status", {Fault::Status, 7, 0x10}, nullptr, "CommandResponse", "7", "16",
         "0C42480000", nullptr},
        {"malfunction", {Fault::Status, 0, 0x80}, nullptr, "CommandResponse", "0", "128", "0C42480000", nullptr},
        {"communication error seen by the device", {Fault::CommError}, nullptr, "CommunicationStatus", "8", "0", "",
         nullptr},
        {"answer within the reply time", {Fault::Delay, 0, 0, 40ms}, nullptr, "CommandResponse", "0", "0",
         "0C42480000", nullptr},
        {"silence", {Fault::Silence}, u"timeout", nullptr, nullptr, nullptr, nullptr, "no answer"},
        {"answer after the reply time", {Fault::Delay, 0, 0, 5000ms}, u"timeout", nullptr, nullptr, nullptr, nullptr,
         "no answer within"},
        {"reply cut short", {Fault::CutShort}, u"timeout", nullptr, nullptr, nullptr, nullptr, "cut short"},
        {"wrong checksum", {Fault::WrongChecksum}, u"unknownError", nullptr, nullptr, nullptr, nullptr, "checksum"},
        {"garbage", {Fault::Garbage}, u"unknownError", nullptr, nullptr, nullptr, nullptr, "unreadable"},
        {"reply for another command", {Fault::OtherCommand}, u"unknownError", nullptr, nullptr, nullptr, nullptr,
         "answer for command 2"},
        {"reply from another device", {Fault::OtherAddress}, u"unknownError", nullptr, nullptr, nullptr, nullptr,
         "another address"},
    };
    Schemas schemas;
    ChannelRig rig;
    // Long enough for any test machine; the 5 s row is past it.
    rig.host.Channel().SetReplyTimeout(std::chrono::milliseconds(2000));
    // The connection is made before any fault is scripted, since the connect's command 0 would
    // otherwise use up the first step.
    const std::u16string reference = rig.ConnectAndWait();
    std::size_t count = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        rig.device->Script({row.step});
        ASSERT_TRUE(rig.Transaction(u"t", TransactionDocument(1, reference)));
        const std::u16string response = rig.AwaitTransactionResponse(++count);
        schemas.ExpectValid(response);
        const _bstr_t text(response.c_str());
        if (row.error != nullptr)
        {
            EXPECT_TRUE(IsCommunicationError(text)) << ToUtf8(response);
            EXPECT_EQ(ToUtf8(row.error), Value(response, u"//fdt:CommunicationError/@communicationError"));
            // The transaction document has no tag, so the channel must have kept the one from the
            // connect request, here the default PT-101.
            EXPECT_EQ("PT-101", Value(response, u"//fdt:CommunicationError/@tag"));
            // Only a part of the descriptor is compared, enough to tell faults apart that share an
            // error, such as silence, a late answer and a reply cut short, which are all timeouts.
            EXPECT_NE(std::string::npos, Value(response, u"//fdt:CommunicationError/@descriptor").find(row.descriptor))
                << ToUtf8(response);
            continue;
        }
        EXPECT_FALSE(IsCommunicationError(text)) << ToUtf8(response);
        EXPECT_TRUE(Has(response, (std::u16string(u"//Status/") + ToUtf16(row.status)).c_str())) << ToUtf8(response);
        EXPECT_EQ(row.value, Value(response, u"//Status/*/@value"));
        EXPECT_EQ(row.deviceStatus, Value(response, u"//Status/@deviceStatus"));
        EXPECT_EQ(row.data, Value(response, u"//@byteArray"));
    }
    EXPECT_TRUE(rig.host.Channel().IsConnected()) << "faults of single answers keep the connection";
}

// A connect that finds no device answers with the communication-error
// document; the channel takes the next connect.
TEST(HartChannel, ConnectWithoutADeviceAnswersACommunicationError)
{
    struct Row
    {
        const char* name;
        int shortAddress;
        std::vector<Step> steps;
        const char* error;
        std::size_t frames; // request frames sent
    };
    // Address 5 goes out in one frame that the device at address 0 does not answer. Four busy
    // steps cover the first request and its three repeats, hence 4 frames. A short frame has room
    // for addresses 0 to 15, so 16 fails before anything is sent.
    const Row rows[] = {
        {"nobody at the polling address", 5, {}, "noConnection", 1},
        {"device silent", 0, {Step{Fault::Silence}}, "noConnection", 1},
        {"device busy, also when asked again three times", 0, std::vector<Step>(4, Step{Fault::Busy}),
         "busy", 4},
        {"garbled identity", 0, {Step{Fault::WrongChecksum}}, "unknownError", 1},
        {"communication error", 0, {Step{Fault::CommError}}, "noConnection", 1},
        {"polling address beyond a short frame", 16, {}, "noConnection", 0},
    };
    Schemas schemas;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Every row gets a rig of its own, so that frame counts, the log and the connection state
        // start from nothing.
        ChannelRig rig;
        // The faults are meant for the connect's own command 0 and have to be in place before the
        // request.
        rig.device->Script(row.steps);
        ASSERT_TRUE(rig.Connect(u"c", ConnectDocument(row.shortAddress)));
        const std::u16string response = rig.AwaitConnectResponse();
        schemas.ExpectValid(response);
        EXPECT_TRUE(IsCommunicationError(_bstr_t(response.c_str()))) << ToUtf8(response);
        EXPECT_EQ(row.error, Value(response, u"//fdt:CommunicationError/@communicationError"));
        EXPECT_EQ("", Value(response, u"//@communicationReference"));
        // Counted before the second connect below, which puts frames of its own on the wire.
        EXPECT_EQ(row.frames, rig.device->Requests().size());
        EXPECT_FALSE(rig.host.Channel().IsConnected());

        // In each row the failed connect has used up the scripted steps, so the device answers
        // normally now. The address is 0, where the device does listen.
        ASSERT_TRUE(rig.Connect(u"c2", ConnectDocument(0))) << "a failed connect leaves the channel free";
        EXPECT_FALSE(Value(rig.AwaitConnectResponse(2), u"//@communicationReference").empty());
    }
}

// A device that answers the connect's command 0 with busy is asked again,
// as a master does: the connect succeeds once it answers.
TEST(HartChannel, ConnectAsksABusyDeviceAgain)
{
    // One busy answer and three are the ends of the range in which a connect can still succeed. A
    // fourth, as in the test before, uses up the last repeat and ends in an error.
    for (std::size_t busy : {1u, 3u})
    {
        SCOPED_TRACE(std::to_string(busy) + " x busy");
        ChannelRig rig;
        rig.device->Script(std::vector<Step>(busy, Step{Fault::Busy}));
        ASSERT_TRUE(rig.Connect(u"c", ConnectDocument(0)));
        const std::u16string response = rig.AwaitConnectResponse();
        EXPECT_FALSE(IsCommunicationError(_bstr_t(response.c_str()))) << ToUtf8(response);
        EXPECT_FALSE(Value(response, u"//@communicationReference").empty()) << ToUtf8(response);
        // Each busy answer costs one extra frame: with three of them the fourth frame brings the
        // identity.
        EXPECT_EQ(busy + 1, rig.device->Requests().size());
        EXPECT_TRUE(rig.host.Channel().IsConnected());
    }
}

// Requests the channel answers FALSE: told to refuse, documents it cannot
// read, another protocol, no sink, a second connect; nothing is sent back.
TEST(HartChannel, RefusedRequestsAnswerFalseAndNothingElse)
{
    // The first half runs without a connection, so each refusal has its own reason and not merely
    // that a connection exists already. The refusals must also leave nothing behind, which the
    // successful connect in the middle shows.
    ChannelRig rig;
    rig.host.Channel().SetAnswer(RequestKind::Connect, Answer::Refuse());
    EXPECT_FALSE(rig.Connect(u"c", ConnectDocument(0)));
    // Back to normal answers, so that the refusals that follow are due to the requests themselves
    // and not to this setting.
    rig.host.Channel().SetAnswer(RequestKind::Connect, Answer::Respond());
    EXPECT_FALSE(rig.Connect(u"c", ConnectDocument(0), u"8B5F6C1E-0000-0000-0000-000000000000")) << "not HART";
    // In turn: text that is no XML, a document without a request, a request without its content,
    // and a request that is complete except that its elements lack the HART namespace.
    for (const char16_t* document :
         {u"not xml", u"<FDT/>", u"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml'><ConnectRequest/></FDT>",
          u"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><ConnectRequest fdt:tag='a'><ShortAddress "
          u"shortAddress='0'/></ConnectRequest></FDT>"})
        EXPECT_FALSE(rig.Connect(u"c", document)) << ToUtf8(document);
    const bool noSink = rig.worker.Run([&] {
        // Starts as TRUE, unlike in the Connect helper, so the test passes only if the channel
        // really writes FALSE.
        VARIANT_BOOL accepted = VARIANT_TRUE;
        EXPECT_EQ(S_OK, rig.host.Get()->ConnectRequest(nullptr, _bstr_t(u"c"), _bstr_t(kHart),
                                                       _bstr_t(ConnectDocument(0).c_str()), &accepted));
        return accepted == VARIANT_TRUE;
    });
    EXPECT_FALSE(noSink);
    EXPECT_FALSE(rig.Transaction(u"t", TransactionDocument(1, u"x"))) << "no connection to answer on";
    // An answer would travel through the frame thread's queue, so the empty logs prove something
    // only after the queues have been served.
    rig.Settle();
    EXPECT_TRUE(rig.sinkLog.Calls().empty());
    EXPECT_TRUE(rig.device->Requests().empty());

    const std::u16string reference = rig.ConnectAndWait();
    EXPECT_FALSE(rig.Connect(u"c", ConnectDocument(0))) << "a connection exists already";

    // Where a document names a reference it is the valid one, so its other flaw must cause the
    // refusal. The numbers sit at the edges: 256 and -1 just miss the range of a command byte, and
    // 512 digits make 256 bytes, one more than a byte count can express. The others lack a
    // reference, have an odd or invalid digit, hold a second request or a foreign child element,
    // or take the command from an external entity.
    const std::u16string unreadable[] = {
        u"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml'><DataExchangeRequest commandNumber='256' "
        u"communicationReference='" + reference + u"'/></FDT>",
        u"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml'><DataExchangeRequest commandNumber='-1' "
        u"communicationReference='" + reference + u"'/></FDT>",
        u"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml'><DataExchangeRequest commandNumber='1'/></FDT>",
        TransactionDocument(1, reference, u"0A1"),
        TransactionDocument(1, reference, u"0G"),
        TransactionDocument(1, reference, std::u16string(512, u'A')),
        u"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml'><DataExchangeRequest commandNumber='1' "
        u"communicationReference='" + reference + u"'/><Abort communicationReference=''/></FDT>",
        u"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml'><DataExchangeRequest commandNumber='1' "
        u"communicationReference='" + reference + u"'><Status deviceStatus='0'/></DataExchangeRequest></FDT>",
        u"<?xml version='1.0'?><!DOCTYPE FDT [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><FDT "
        u"xmlns='x-schema:FDTHARTCommunicationSchema.xml'><DataExchangeRequest commandNumber='&e;' "
        u"communicationReference='" + reference + u"'/></FDT>",
    };
    for (const std::u16string& document : unreadable)
        EXPECT_FALSE(rig.Transaction(u"t", document)) << ToUtf8(document);
    EXPECT_FALSE(rig.Disconnect(u"d", u"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml'><DisconnectRequest/></FDT>"));

    // These two documents are sound and carry the right reference, so here the setting alone
    // causes the refusal. The connection must survive it, also in the case of the disconnect.
    rig.host.Channel().SetAnswer(RequestKind::Transaction, Answer::Refuse());
    EXPECT_FALSE(rig.Transaction(u"t", TransactionDocument(1, reference)));
    rig.host.Channel().SetAnswer(RequestKind::Disconnect, Answer::Refuse());
    EXPECT_FALSE(rig.Disconnect(u"d", DisconnectDocument(reference)));
    rig.Settle();
    EXPECT_EQ(1u, rig.sinkLog.Calls().size()) << "only the connect response";
    EXPECT_EQ(1u, rig.device->Requests().size()) << "only command 0";
    EXPECT_TRUE(rig.host.Channel().IsConnected());
}

// A transaction or disconnect for another reference than the open
// connection's is answered with an error, and the connection stays.
TEST(HartChannel, RequestsForAnotherReferenceAreAnsweredWithAnError)
{
    Schemas schemas;
    ChannelRig rig;
    const std::u16string reference = rig.ConnectAndWait();
    // The channel accepts this request although its reference is wrong; the error follows in the
    // response. That differs from an unreadable document, which is turned down at once and gets no
    // response.
    ASSERT_TRUE(rig.Transaction(u"t", TransactionDocument(1, u"00000000-0000-0000-0000-000000000000")));
    const std::u16string response = rig.AwaitTransactionResponse();
    schemas.ExpectValid(response);
    EXPECT_EQ("invalidCommunicationReference", Value(response, u"//fdt:CommunicationError/@communicationError"));

    ASSERT_TRUE(rig.Disconnect(u"d", DisconnectDocument(u"other")));
    const auto disconnect = rig.sinkLog.WaitForCall("OnDisconnectResponse");
    ASSERT_TRUE(disconnect);
    schemas.ExpectValid(disconnect->Text(1));
    EXPECT_EQ("invalidCommunicationReference", Value(disconnect->Text(1), u"//@communicationError"));
    EXPECT_TRUE(rig.host.Channel().IsConnected());
    // The one frame is the connect's command 0, so the transaction with the wrong reference was
    // answered without using the wire.
    EXPECT_EQ(1u, rig.device->Requests().size());
}

// A faulty channel's mixed-up answers (for the DTM's tests): the transaction
// reaches the device as another command, or its answer names another, for as
// many transactions as told; then the channel answers soundly again.
TEST(HartChannel, MixedUpAnswersSendOrNameAnotherCommandAsOftenAsTold)
{
    ChannelRig rig;
    // Different bytes for the two commands let the answer show which command the device really
    // served, whatever number the document names.
    rig.device->SetReplyData(1, {0x01});
    rig.device->SetReplyData(2, {0x02});
    const std::u16string reference = rig.ConnectAndWait();
    // The command byte of a long request frame: after 5 preambles, the delimiter and 5 address bytes.
    const auto sentCommand = [&](std::size_t request) { return rig.device->Requests().at(request).at(11); };

    // One transaction for command 1 goes to the device as command 2, and its answer also names
    // command 2. The data byte 02 confirms that the device served the other command.
    rig.host.Channel().MixUpAnswers({1, 2, 2, 1});
    ASSERT_TRUE(rig.Transaction(u"t-1", TransactionDocument(1, reference)));
    std::u16string response = rig.AwaitTransactionResponse(1);
    EXPECT_EQ(2, sentCommand(1));
    EXPECT_EQ("2", Value(response, u"//DataExchangeResponse/@commandNumber"));
    EXPECT_EQ("02", Value(response, u"//@byteArray"));

    // This time command 1 reaches the device unchanged, but the answer names 48, and that for two
    // transactions. Transactions 2 and 3 therefore report 48, and transaction 4 reports 1 again;
    // the data byte is 01 in all three.
    rig.host.Channel().MixUpAnswers({1, 1, 48, 2});
    for (std::size_t n = 2; n <= 4; ++n)
    {
        SCOPED_TRACE(n);
        ASSERT_TRUE(rig.Transaction(u"t-" + ToUtf16(std::to_string(n)), TransactionDocument(1, reference)));
        response = rig.AwaitTransactionResponse(n);
        EXPECT_EQ(1, sentCommand(n));
        EXPECT_EQ(n < 4 ? "48" : "1", Value(response, u"//DataExchangeResponse/@commandNumber"));
        EXPECT_EQ("01", Value(response, u"//@byteArray"));
    }
}

// Told to never answer, the channel accepts and stays silent; the DTM's abort
// frees it for a new connection.
TEST(HartChannel, NeverAnsweredRequestsStaySilentUntilAborted)
{
    ChannelRig rig;
    rig.host.Channel().SetAnswer(RequestKind::Connect, Answer::Never());
    ASSERT_TRUE(rig.Connect(u"c", ConnectDocument(0)));
    rig.Settle();
    EXPECT_TRUE(rig.sinkLog.Calls().empty());
    // A request that will not be answered is not counted as pending. The count covers answers that
    // are held back and still to come, as the test of late answers shows.
    EXPECT_EQ(0u, rig.host.Channel().PendingAnswers());
    EXPECT_FALSE(rig.Connect(u"c", ConnectDocument(0))) << "the first connect is still under way";
    // No connect answer came, so there is no reference to name. The empty one is enough to end the
    // connect that is under way.
    rig.Abort(AbortDocument(u""));
    rig.host.Channel().SetAnswer(RequestKind::Connect, Answer::Respond());
    const std::u16string reference = rig.ConnectAndWait();
    ASSERT_FALSE(reference.empty());

    rig.host.Channel().SetAnswer(RequestKind::Transaction, Answer::Never());
    rig.host.Channel().SetAnswer(RequestKind::Disconnect, Answer::Never());
    ASSERT_TRUE(rig.Transaction(u"t", TransactionDocument(1, reference)));
    ASSERT_TRUE(rig.Disconnect(u"d", DisconnectDocument(reference)));
    rig.Settle();
    EXPECT_EQ(1u, rig.sinkLog.Calls().size());
    EXPECT_EQ(1u, rig.device->Requests().size()) << "a request never answered does not reach the wire";
    // The disconnect was accepted but not carried out: without an answer the connection stays
    // open.
    EXPECT_TRUE(rig.host.Channel().IsConnected());
}

// A late answer comes after the time it is held, not before.
TEST(HartChannel, LateAnswersComeAfterTheirDelay)
{
    ChannelRig rig;
    const std::u16string reference = rig.ConnectAndWait();
    // Set after the connect, so that only the transaction is held back and the connect is answered
    // at normal speed.
    rig.host.Channel().SetAnswer(RequestKind::Transaction, Answer::Respond(std::chrono::milliseconds(300)));
    // Taken before the request is made. The measured time then includes the whole delay, and the
    // lower bound holds however slow the machine is. There is no upper bound, since that would
    // depend on the load.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(rig.Transaction(u"late", TransactionDocument(1, reference)));
    EXPECT_EQ(1u, rig.host.Channel().PendingAnswers());
    const std::u16string response = rig.AwaitTransactionResponse();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ("0C42480000", Value(response, u"//@byteArray"));
    EXPECT_EQ(0u, rig.host.Channel().PendingAnswers());
}

// The DTM aborts while a transaction is under way: the connection ends at
// once, the answer is dropped, nothing is sent back. An abort for another
// reference changes nothing. The DTM's abort comes with or without the
// namespace, or as a bare reference.
TEST(HartChannel, AbortDuringATransactionDropsItsAnswer)
{
    // Each form is a function of the reference, because the same form is used twice in a row:
    // first with a foreign reference, then with the real one.
    const struct
    {
        const char* name;
        std::u16string (*abort)(const std::u16string& reference);
    } forms[] = {
        {"HART abort document", [](const std::u16string& r) { return AbortDocument(r); }},
        {"without namespace",
         [](const std::u16string& r) {
             return u"<?xml version='1.0' ?><FDT>\t<Abort communicationReference='" + r + u"' /></FDT>";
         }},
        {"bare reference", [](const std::u16string& r) { return r; }},
    };
    for (const auto& form : forms)
    {
        SCOPED_TRACE(form.name);
        ChannelRig rig;
        const std::u16string reference = rig.ConnectAndWait();
        // Held far longer than the test runs: only the abort can end it.
        rig.host.Channel().SetAnswer(RequestKind::Transaction, Answer::Respond(std::chrono::minutes(10)));
        ASSERT_TRUE(rig.Transaction(u"t", TransactionDocument(1, reference)));
        ASSERT_EQ(1u, rig.host.Channel().PendingAnswers());

        // The same form with another reference must be understood and still change nothing.
        // Without this step a channel that ends its connection on any abort text would pass.
        rig.Abort(form.abort(u"4B52A7C0-0000-4000-8000-FFFFFFFFFFFF"));
        EXPECT_TRUE(rig.host.Channel().IsConnected()) << "another connection's abort";
        EXPECT_EQ(1u, rig.host.Channel().PendingAnswers());

        rig.Abort(form.abort(reference));
        EXPECT_FALSE(rig.host.Channel().IsConnected());
        EXPECT_EQ(0u, rig.host.Channel().PendingAnswers());
        rig.Settle();
        EXPECT_EQ(1u, rig.sinkLog.Calls().size()) << "no transaction response, no abort notification";
        // Still just the connect's frame: a transaction whose answer is held back has not reached
        // the device when the abort drops it.
        EXPECT_EQ(1u, rig.device->Requests().size());

        // Ends the ten-minute hold, so that the check at the end of the row can get a prompt
        // answer.
        rig.host.Channel().SetAnswer(RequestKind::Transaction, Answer::Respond());
        ASSERT_TRUE(rig.Connect(u"again", ConnectDocument(0)));
        const std::u16string next = ToUtf16(Value(rig.AwaitConnectResponse(2), u"//@communicationReference"));
        EXPECT_NE(reference, next);
        // Two outcomes are fine: the channel refuses the request, and then the second half is not
        // evaluated and nothing is waited for, or it accepts it and answers with an error. The
        // count of 1 is right here because the aborted transaction left no answer in the log.
        EXPECT_FALSE(rig.Transaction(u"t", TransactionDocument(1, reference)) &&
                     Value(rig.AwaitTransactionResponse(), u"//@communicationError").empty())
            << "the old reference is dead";
    }
}

// The frame ends the connection on its own: the abort notification with the
// reference, pending answers dropped.
TEST(HartChannel, TheFramesOwnAbortNotifiesTheSink)
{
    ChannelRig rig;
    EXPECT_FALSE(rig.host.AbortConnection()) << "nothing to abort";
    const std::u16string reference = rig.ConnectAndWait();
    // The long hold keeps the transaction pending, so that the abort has an answer to drop.
    rig.host.Channel().SetAnswer(RequestKind::Transaction, Answer::Respond(std::chrono::minutes(10)));
    ASSERT_TRUE(rig.Transaction(u"t", TransactionDocument(1, reference)));
    EXPECT_TRUE(rig.host.AbortConnection());
    const auto abort = rig.sinkLog.WaitForCall("OnAbort");
    ASSERT_TRUE(abort);
    EXPECT_EQ(reference, abort->Text(0));
    // The notification has to take the same way as the answers and arrive on the communication
    // thread, although the frame starts it.
    EXPECT_EQ(rig.communication.ThreadId(), abort->threadId);
    EXPECT_FALSE(rig.host.Channel().IsConnected());
    EXPECT_EQ(0u, rig.host.Channel().PendingAnswers());
    rig.Settle();
    EXPECT_EQ(0u, rig.sinkLog.Count("OnTransactionResponse"));
}

// The trace sees every frame as on the wire; the statistics count them and
// give their wire time at 1200 bit/s, 11 bits a byte.
TEST(HartChannel, TraceAndStatisticsFollowTheWire)
{
    ChannelRig rig;
    const std::u16string reference = rig.ConnectAndWait();
    // The first transaction gets a normal reply, the second none. The steps are set after the
    // connect so that its command 0 does not use them.
    rig.device->Script({{}, {Fault::Silence}});
    ASSERT_TRUE(rig.Transaction(u"t1", TransactionDocument(48, reference)));
    // Sent without waiting for the first answer: the channel accepts a transaction while another
    // is under way, and the frames below must still appear in order.
    ASSERT_TRUE(rig.Transaction(u"t2", TransactionDocument(48, reference)));
    rig.AwaitTransactionResponse(2);

    const std::vector<TracedFrame> frames = rig.host.Frames();
    ASSERT_EQ(5u, frames.size()) << "3 requests, 2 replies (the last one was silent)";
    const TraceDirection directions[] = {TraceDirection::Request, TraceDirection::Reply, TraceDirection::Request,
                                         TraceDirection::Reply, TraceDirection::Request};
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        EXPECT_EQ(directions[i], frames[i].direction) << i;
        bytes += frames[i].bytes.size();
    }
    EXPECT_EQ(rig.device->Requests()[0], frames[0].bytes);
    // Command 0 reply: 5 preambles, 06 80 00, byte count 14, status 00 00, 12 data bytes, checksum.
    EXPECT_EQ(5u + 3 + 1 + 2 + 12 + 1, frames[1].bytes.size());
    // The last byte, the checksum, is cut off before comparing. The byte count 0E is 14, which
    // covers 2 status and 12 data bytes. The long address in the later frames comes from these
    // data: BC 7D after the FE, and the closing 01 23 45.
    EXPECT_EQ("FF FF FF FF FF 06 80 00 0E 00 00 FE BC 7D 05 05 01 02 0A 00 01 23 45",
              Hex(std::vector<std::uint8_t>(frames[1].bytes.begin(), frames[1].bytes.end() - 1)));

    const hartchannel::WireStatistics statistics = rig.host.Channel().Statistics();
    // The exchange that got no reply counts as well; it adds its request bytes and no reply bytes.
    EXPECT_EQ(3u, statistics.exchanges);
    EXPECT_EQ(bytes, statistics.requestBytes + statistics.replyBytes);
    // For the connect alone that would be 10 + 24 = 34 bytes, 374 bits and about 0.31 s.
    EXPECT_DOUBLE_EQ(static_cast<double>(bytes) * 11.0 / 1200.0, statistics.WireSeconds());
}

// The device asks for more preambles with command 0: the master sends them.
TEST(HartChannel, LongFramesCarryThePreamblesTheDeviceAsksFor)
{
    // The parts are put together by hand because ChannelRig makes its scripted device without a
    // number of preambles, here the 8.
    ApartmentThread frame("frame");
    auto device = std::make_shared<ScriptedDevice>(0, 8);
    HartChannelHost host(frame, device);
    ApartmentThread communication("communication");
    CallLog log;
    const DWORD cookie = communication.Run([&] {
        // An FDT 1.2 sink gets the plain OnConnectResponse, which is the name waited for below.
        auto* sink = new RecordingSink(log, SinkKind::Fdt12);
        const DWORD registered = GitRegister(static_cast<IFdtCommunicationEvents*>(sink), uuidof<IFdtCommunicationEvents>());
        sink->Release();
        return registered;
    });
    frame.Run([&] {
        // The flag is not checked here, because a refused request would show in the wait for its
        // answer.
        VARIANT_BOOL accepted = VARIANT_FALSE;
        IFdtCommunicationEventsPtr sink = GitFetch<IFdtCommunicationEvents>(cookie);
        host.Communication()->ConnectRequest(sink, _bstr_t(u"c"), _bstr_t(kHart), _bstr_t(ConnectDocument(0).c_str()),
                                             &accepted);
    });
    const auto connected = log.WaitForCall("OnConnectResponse");
    ASSERT_TRUE(connected);
    const std::u16string reference = ToUtf16(Value(connected->Text(1), u"//@communicationReference"));
    frame.Run([&] {
        VARIANT_BOOL accepted = VARIANT_FALSE;
        host.Communication()->TransactionRequest(_bstr_t(u"t"), _bstr_t(TransactionDocument(48, reference).c_str()),
                                                 &accepted);
    });
    ASSERT_TRUE(log.WaitForCall("OnTransactionResponse"));
    const std::vector<std::vector<std::uint8_t>> requests = device->Requests();
    ASSERT_EQ(2u, requests.size());
    // The connect still uses 5 preambles, since the master learns the device's wish from the reply
    // to this very frame. Six bytes take in the delimiter 02 as well.
    EXPECT_EQ("FF FF FF FF FF 02", Hex(std::vector<std::uint8_t>(requests[0].begin(), requests[0].begin() + 6)));
    // Eight preambles and the delimiter make 9 bytes. Including the delimiter shows that there are
    // exactly 8 and not more.
    EXPECT_EQ("FF FF FF FF FF FF FF FF 82", Hex(std::vector<std::uint8_t>(requests[1].begin(), requests[1].begin() + 9)));
    communication.Run([&] { GitRevoke(cookie); });
}

// The protocol list names HART as supported; sequences are not offered.
TEST(HartChannel, SupportedProtocolsAndSequences)
{
    Schemas schemas;
    ApartmentThread frame("frame");
    HartChannelHost host(frame, std::make_shared<ScriptedDevice>());
    frame.Run([&] {
        BSTR protocols = nullptr;
        ASSERT_EQ(S_OK, host.Communication()->GetSupportedProtocols(&protocols));
        // The text is copied with its stated length before the string is freed. The caller owns a
        // string returned this way and has to free it.
        const std::u16string text(protocols, SysStringLen(protocols));
        SysFreeString(protocols);
        schemas.ExpectValid(text);
        EXPECT_EQ(ToUtf8(kHart), Value(text, u"//fdt:BusCategory/@busCategory"));
        for (auto method : {&IFdtCommunication::SequenceBegin, &IFdtCommunication::SequenceStart,
                            &IFdtCommunication::SequenceEnd})
        {
            // Starts as TRUE so that the FALSE must come from the call. Each of the three sequence
            // methods succeeds and reports the refusal in its result, just like a refused request.
            VARIANT_BOOL result = VARIANT_TRUE;
            EXPECT_EQ(S_OK, (host.Communication()->*method)(_bstr_t(u"r"), &result));
            EXPECT_EQ(VARIANT_FALSE, result);
        }
        VARIANT_BOOL* none = nullptr;
        // The missing output pointer is reported as a failed call, since without it there is
        // nowhere to put a FALSE. The document is not readable either, but the pointer decides the
        // result.
        EXPECT_EQ(E_POINTER, host.Communication()->TransactionRequest(_bstr_t(u"t"), _bstr_t(u"x"), none));
    });
}

// The simulated transmitter's own fault injection, through the channel: the
// document the DTM receives for a read of the primary variable (command 1).
TEST(HartChannel, SimulatedTransmitterFaultsReachTheDtmAsDocuments)
{
    using hartsim::FaultKind;
    struct Row
    {
        const char* name;
        hartsim::InjectedFault fault;
        const char16_t* error; // communicationError; "" any; null: a data-exchange response
        int responseCode;      // CommandResponse value
        std::uint8_t statusBits; // device-status bits that must be set
        std::size_t dataBytes;
    };
    // A fault is injected for each row, so the faultless case is written as a delay of 0. Busy and
    // response code 16 come without data, whereas the status bits leave the 5 data bytes in place.
    const Row rows[] = {
        {"no fault", {FaultKind::Delay, 1, 1, 0}, nullptr, 0, 0, 5},
        {"busy", {FaultKind::Busy, 1}, nullptr, 32, 0, 0},
        {"response code", {FaultKind::ResponseCode, 1, 1, 16}, nullptr, 16, 0, 0},
        {"more status available", {FaultKind::DeviceStatus, 1, 1, 0x10}, nullptr, 0, 0x10, 5},
        {"malfunction", {FaultKind::DeviceStatus, 1, 1, 0x80}, nullptr, 0, 0x80, 5},
        {"late within the reply time", {FaultKind::Delay, 1, 1, 40}, nullptr, 0, 0, 5},
        {"request lost", {FaultKind::NoAnswer, 1}, u"timeout", 0, 0, 0},
        {"reply lost", {FaultKind::LostReply, 1}, u"timeout", 0, 0, 0},
        {"late past the reply time", {FaultKind::Delay, 1, 1, 5000}, u"timeout", 0, 0, 0},
        {"reply cut short", {FaultKind::CutShort, 1, 1, 0}, u"timeout", 0, 0, 0},
        {"wrong checksum", {FaultKind::BadChecksum, 1}, u"unknownError", 0, 0, 0},
        {"garbage", {FaultKind::Garbage, 1, 1, 7}, u"", 0, 0, 0},
    };
    Schemas schemas;
    // The test keeps its own reference so that it can inject faults while the channel is using the
    // transmitter as its device.
    auto transmitter = std::make_shared<hartsim::SimulatedTransmitter>();
    ChannelRig rig(SinkKind::Fdt121, 0, transmitter);
    rig.host.Channel().SetReplyTimeout(std::chrono::milliseconds(2000));
    const std::u16string reference = rig.ConnectAndWait();
    ASSERT_FALSE(reference.empty());
    std::size_t count = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(transmitter->InjectFault(row.fault));
        ASSERT_TRUE(rig.Transaction(u"t", TransactionDocument(1, reference)));
        const std::u16string response = rig.AwaitTransactionResponse(++count);
        schemas.ExpectValid(response);
        if (row.error != nullptr)
        {
            EXPECT_TRUE(IsCommunicationError(_bstr_t(response.c_str()))) << ToUtf8(response);
            // An empty error text means that the reply has to end in some communication error, but
            // not in a particular one.
            if (*row.error != u'\0')
            {
                EXPECT_EQ(ToUtf8(row.error), Value(response, u"//fdt:CommunicationError/@communicationError"));
            }
            continue;
        }
        EXPECT_TRUE(Has(response, u"//Status/CommandResponse")) << ToUtf8(response);
        EXPECT_EQ(std::to_string(row.responseCode), Value(response, u"//Status/*/@value"));
        const int deviceStatus = std::stoi(Value(response, u"//Status/@deviceStatus"));
        // The transmitter may set further bits of its own, so only the wanted ones are compared:
        // with 0x10 wanted, a status of 80 (0x50) passes because 0x50 & 0x10 is 0x10. A row with 0
        // accepts any status.
        EXPECT_EQ(row.statusBits, deviceStatus & row.statusBits);
        // Two hex digits stand for one byte, so 5 bytes make 10 characters. A response without
        // data gives an empty text and length 0.
        EXPECT_EQ(row.dataBytes * 2, Value(response, u"//@byteArray").size());
        // The fault must have been used up by this transaction; a leftover one would hit the next
        // row.
        EXPECT_EQ(0u, transmitter->PendingFaults());
    }
}

// A frame that lets go of its channel while the channel is answering (the
// sink's call serves the frame thread's messages, so the frame's release can
// run inside it): the channel goes once the answer is delivered, with its
// device and its hooks.
TEST(HartChannel, ReleasedWhileAnsweringItGoesWhenTheAnswerIsDelivered)
{
    // Releases the channel it is given from inside the connect answer, on
    // the channel's own thread.
    class ReleasingSink final : public CommunicationSinkBase
    {
    public:
        HRESULT OnConnectResponse(BSTR, BSTR) override
        {
            // Gives up the reference that was handed to the sink, in the middle of the channel's
            // own call. Clearing the pointer afterwards keeps a further call from releasing it
            // twice.
            if (channel != nullptr)
                channel->Release();
            channel = nullptr;
            return S_OK;
        }

        // A plain pointer that carries one reference. Nothing here adds a reference, so the
        // release in the connect answer must happen exactly once.
        IFdtCommunication* channel = nullptr;
    };

    ApartmentThread frame("frame");
    auto device = std::make_shared<ScriptedDevice>(0);
    // Watches the device without keeping it alive. The channel holds the device, so when this
    // expires the channel has let go of it.
    std::weak_ptr<ScriptedDevice> deviceLeft = device;
    frame.Run([&] {
        hartchannel::CHartChannel* created = nullptr;
        // Moving the pointer leaves no strong reference in the test. With a copy the weak pointer
        // could not expire, and the wait below would run to its end.
        ASSERT_TRUE(SUCCEEDED(hartchannel::CHartChannel::Create(std::move(device), &created)));
        auto* sink = new ReleasingSink;
        sink->channel = created; // the frame's only reference, handed over
        VARIANT_BOOL accepted = VARIANT_FALSE;
        // The pointer is used once more after the reference has been handed over. That works
        // because the answer, and with it the release, comes after the request has returned and
        // this block has given the frame thread back.
        IFdtCommunication* channel = created;
        EXPECT_EQ(S_OK, channel->ConnectRequest(sink, _bstr_t(u"connect-1"), _bstr_t(kHart),
                                                _bstr_t(ConnectDocument(0).c_str()), &accepted));
        EXPECT_EQ(VARIANT_TRUE, accepted);
        // From here on the sink lives by the reference that the channel took for the connection,
        // so it goes together with the channel.
        sink->Release();
    });
    // The answer is posted to the frame thread; wait until it was delivered
    // and the channel is gone.
    bool gone = false;
    // Waits at least 60 seconds in steps of 10 ms before giving up, but ends with the first round
    // that finds the device gone.
    for (int i = 0; i < 6000 && !gone; ++i)
    {
        // The question is put on the frame thread, where the answer is delivered and the channel
        // is destroyed, so the test does not look from outside while that is going on.
        gone = frame.Run([&] { return deviceLeft.expired(); });
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "the channel outlived its last reference";
}
