// The communication provider and the HART access object on real threads,
// against the frame's communication channel (a scripted fake): the road of a
// connect, an exchange and a disconnect, the DTM and connection states, the
// frame's refusals, aborts, termination and lost answers.
#include "CommunicationTestSupport.h"

#include "Framework/Threading/LingeringThreads.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"
#include "Platform/Clock.h"
#include "support/LogCapture.h"
#include "support/SchemaCache.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace
{
using namespace hartsupport;
using namespace std::chrono_literals;
using testsupport::Utf16;

// The waits bounded by it end as soon as the awaited event comes, so its size costs time only when
// something fails to happen. The negative checks use a short 50ms wait instead.
constexpr DWORD kGenerous = 60000; // real-time bound of the test's own waits

// Parses the document and returns the value of the node the XPath query finds. A query for an
// attribute that was not sent gives an empty text, which the tests use to show its absence, as for
// the system tag of a connect without a version.
std::u16string Attribute(const std::u16string& document, const WCHAR* query)
{
    IXMLDOMDocument2Ptr loaded = GetXMLLoader()->LoadFromString(_bstr_t(document.c_str()), false);
    return Utf16(CXMLUtilities::GetNodeValue(loaded, query, false));
}

// The objects under test and their surroundings (frame, worker, channel, status, provider, access)
// come from CommunicationFixture. Operations that block until an answer run on the worker, because
// the channel delivers its answers on the frame's thread. An operation's outcome has code 0 when
// it succeeds, otherwise the code and description of its error.
class CommunicationProviderTest : public ::testing::Test, public CommunicationFixture
{
protected:
    // The channel answers connect, exchange and disconnect requests.
    void AnswerEverything(const std::u16string& reference = kReference)
    {
        // The reference is put into the response documents as XML text, so a caller whose
        // reference holds markup characters passes it already escaped. Setting the three responses
        // again also replaces a responder that withholds an answer, which is how a test returns to
        // normal traffic after a lost one.
        channel->SetResponse("ConnectRequest", ConnectResponse(reference));
        channel->SetResponse("DisconnectRequest", DisconnectResponse(reference));
        channel->SetResponse("TransactionRequest", DataExchangeResponse(u"FE1A2B", 0, 0));
    }
    // Brings the fixture to DTMState_Online. A fatal assertion in here ends this helper alone: the
    // calling test records the failure and runs on.
    void Connect()
    {
        ASSERT_EQ(0, OnWorker([&] { access.ConnectStored(); }).code);
        ASSERT_EQ(DTMState_Online, status.GetState());
    }
    // Returned as int so that it compares with the plain numbers in the tables below, where 2
    // stands in the rows that end without a connection and 1 in those that keep it.
    int ConnectionState() { return provider->GetConnectionState(); }
    std::u16string Reference() { return Utf16(provider->GetCommunicationReference()); }
};

// Follows one connection through its whole life. The change list of status is cleared between
// connect and exchange, so each comparison of states covers just the steps since then.
TEST_F(CommunicationProviderTest, ConnectExchangeAndDisconnectFollowTheStateTable)
{
    Initialize();
    AnswerEverything();
    EXPECT_EQ(ICommunicationProvider::ConnectionDisconnected, ConnectionState());

    Connect();
    EXPECT_EQ((std::vector<DTMState>{DTMState_GoingOnline, DTMState_Online}), status.States());
    EXPECT_EQ(ICommunicationProvider::ConnectionOnline, ConnectionState());
    EXPECT_EQ(kReference, Reference());
    // The inner check is on the answer of IsConnected, the outer one on the call having ended
    // without an error on the worker.
    EXPECT_TRUE(OnWorker([&] { EXPECT_TRUE(access.IsConnected()); }).code == 0);
    const auto connect = channel->Log().Last("IFdtCommunication::ConnectRequest");
    ASSERT_TRUE(connect.has_value());
    EXPECT_EQ(u"object", connect->Text(0)); // the sink
    // The arguments of the logged call are read by position: 0 is the sink, 1 the invoke id, 2
    // this protocol id and 3 the request document. The same GUID names the folder from which
    // WriteSchemasOfVersion reads the HART communication schema.
    EXPECT_EQ(u"036D1498-387B-11D4-86E1-00E0987270B9", connect->Text(2));
    EXPECT_EQ(u"PT-101", Attribute(connect->Text(3), u"//@fdt:tag"));
    EXPECT_EQ(u"0", Attribute(connect->Text(3), u"//@shortAddress"));
    // 32 hexadecimal digits and 4 hyphens make 36 characters; with braces it would be 38, so this
    // also fixes the form without them.
    EXPECT_EQ(36u, connect->Text(1).size()); // a GUID text
    EXPECT_NE(worker.ThreadId(), 0u);
    // The channel records a delivered event after the sink has returned, so
    // the record may still be on its way when the connect is done.
    const auto delivered = channel->Log().WaitForCall("IFdtCommunicationEvents::OnConnectResponse");
    ASSERT_TRUE(delivered.has_value());
    EXPECT_EQ(frame.ThreadId(), delivered->threadId);

    DataExchangeStatus exchangeStatus;
    _bstr_t reply;
    // Drops GoingOnline and Online of the connect. The list must then stay empty over the
    // exchange, and later holds the two states of the disconnect and nothing else.
    status.ClearChanges();
    ASSERT_EQ(0, OnWorker([&] { reply = access.DataExchange(3, exchangeStatus, u""); }).code);
    EXPECT_EQ(u"FE1A2B", Utf16(reply));
    EXPECT_EQ(DataExchangeStatus::CommandResponse, exchangeStatus.kind);
    EXPECT_EQ(0, exchangeStatus.value);
    const std::u16string request = LastRequest("TransactionRequest");
    EXPECT_EQ(u"3", Attribute(request, u"//@commandNumber"));
    EXPECT_EQ(kReference, Attribute(request, u"//@communicationReference"));
    EXPECT_TRUE(status.Changes().empty()); // an exchange never moves the states
    // A request with data carries it; each request has an invoke id of its own.
    const std::u16string firstId = LastInvokeId("TransactionRequest");
    // The second exchange differs from the first in command number and data, and its id is
    // compared with the one saved before it, since LastInvokeId gives that of the latest request.
    ASSERT_EQ(0, OnWorker([&] { reply = access.DataExchange(6, exchangeStatus, u"0A"); }).code);
    EXPECT_EQ(u"0A", Attribute(LastRequest("TransactionRequest"), u"//@byteArray"));
    EXPECT_NE(firstId, LastInvokeId("TransactionRequest"));

    ASSERT_EQ(0, OnWorker([&] { access.Disconnect(); }).code);
    EXPECT_EQ((std::vector<DTMState>{DTMState_GoingOffline, DTMState_CommunicationSet}), status.States());
    EXPECT_EQ(ICommunicationProvider::ConnectionDisconnected, ConnectionState());
    EXPECT_EQ(u"", Reference());
    EXPECT_EQ(kReference, Attribute(LastRequest("DisconnectRequest"), u"//@communicationReference"));
    // Nothing is left pending.
    EXPECT_EQ(nullptr, provider->TakePendingRequest(_bstr_t(LastInvokeId("DisconnectRequest").c_str()), false));
}

// Each of the three requests is tried twice, once with the frame answering FALSE and once with its
// call failing. Both must leave the states as they were before the operation: a failed connect
// ends in CommunicationSet, a failed exchange or disconnect stays Online.
TEST_F(CommunicationProviderTest, TheFrameRefusingOrFailingARequestRollsTheStatesBack)
{
    const struct
    {
        const char* name;
        std::string method;
        HRESULT failure; // S_OK: the frame answers FALSE
        WORD code;
        // Empty when the frame answered FALSE (code 567). When the call itself failed (code 549)
        // it is the HRESULT as a signed decimal: E_FAIL is 0x80004005, which is 2147500037
        // unsigned and, less 4294967296, -2147467259.
        std::u16string description;
        DTMState state;
        int connection;
    } rows[] = {
        {"connect answered FALSE", "ConnectRequest", S_OK, 567, u"", DTMState_CommunicationSet, 2},
        {"connect failing", "ConnectRequest", E_FAIL, 549, u"-2147467259", DTMState_CommunicationSet, 2},
        {"exchange answered FALSE", "TransactionRequest", S_OK, 567, u"", DTMState_Online, 1},
        {"exchange failing", "TransactionRequest", E_FAIL, 549, u"-2147467259", DTMState_Online, 1},
        {"disconnect answered FALSE", "DisconnectRequest", S_OK, 567, u"", DTMState_Online, 1},
        {"disconnect failing", "DisconnectRequest", E_FAIL, 549, u"-2147467259", DTMState_Online, 1},
    };
    Initialize();
    AnswerEverything();
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Rows start disconnected, because the end of the loop body closes a connection that is
        // still up. Exchange and disconnect therefore need a connect first, made before the
        // refusal is set.
        if (row.method != "ConnectRequest")
        {
            Connect();
        }
        status.ClearChanges();
        // The log of the fake also scripts its answers, under the full name of interface and
        // method. The setting lasts beyond one call, hence the AnswerYes after the checks.
        if (row.failure == S_OK)
            channel->Log().AnswerNo("IFdtCommunication::" + row.method);
        else
            channel->Log().AnswerFailure("IFdtCommunication::" + row.method, row.failure);

        DataExchangeStatus ignored;
        const Outcome outcome = OnWorker([&] {
            if (row.method == "ConnectRequest")
                access.ConnectStored();
            else if (row.method == "TransactionRequest")
                access.DataExchange(0, ignored, u"");
            else
                access.Disconnect();
        });
        EXPECT_EQ(row.code, outcome.code);
        EXPECT_EQ(row.description, outcome.description);
        EXPECT_EQ(row.state, status.GetState());
        EXPECT_EQ(row.connection, ConnectionState());
        // A request the frame did not take must not stay registered. The fake logs refused calls
        // too, so the invoke id of the failed request can still be read from it.
        EXPECT_EQ(nullptr, provider->TakePendingRequest(_bstr_t(LastInvokeId(row.method).c_str()), false));

        // Has to come before the disconnect that follows: in the rows about DisconnectRequest the
        // refusal would otherwise hit that one as well and leave the next row connected.
        channel->Log().AnswerYes("IFdtCommunication::" + row.method);
        if (status.GetState() == DTMState_Online)
        {
            ASSERT_EQ(0, OnWorker([&] { access.Disconnect(); }).code);
        }
    }
}

TEST_F(CommunicationProviderTest, ConnectResponsesOfFdt12AndFdt121FramesSetTheParentVersion)
{
    // The connect parameters carry version 1.2.1.0 and the frame's schema
    // gives connect requests the same: the system tag goes out; the frame's
    // answer then bounds the version of the requests that follow.
    class VersionedAccess : public CHartAccessSynchron
    {
    public:
        // A fixed version in place of the one read from the schema cache, so this test needs no
        // schemas loaded. How the real method reads it is tested by HartAccessSchemaVersion at the
        // end.
        SchemaVersion ReadSchemaVersion() override { return SchemaVersion(1, 2, 1, 0); }
    };
    const struct
    {
        const char* name;
        // Also chooses the interface the channel answers through: without a document
        // OnConnectResponse, with one OnConnectResponse2.
        std::optional<std::u16string> versionDocument;
        SchemaVersion parent;
        SchemaVersion effective;
    } rows[] = {
        {"FDT 1.2: no version document", std::nullopt, SchemaVersion(), SchemaVersion()},
        {"FDT 1.2.1 frame of version 1.2.1.0", VersionDocument(1, 2, 1, 0), SchemaVersion(1, 2, 1, 0),
         SchemaVersion(1, 2, 1, 0)},
        {"FDT 1.2.1 frame reporting 1.2.0.0", VersionDocument(1, 2, 0, 0), SchemaVersion(1, 2, 0, 0),
         SchemaVersion(1, 2, 0, 0)},
        {"a newer frame does not raise the version", VersionDocument(2, 0, 0, 0), SchemaVersion(2, 0, 0, 0),
         SchemaVersion(1, 2, 1, 0)},
    };
    Initialize();
    AnswerEverything();
    VersionedAccess versioned;
    // This access object works on the fixture's provider, so the parent version is read from that
    // provider and the effective one from the access object.
    versioned.SetCommunicationProvider(provider.get());
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        channel->SetConnectVersion(row.versionDocument);
        // The log keeps the calls of earlier rows, so the delivery is recognised by its count. The
        // second row finds 0 calls of OnConnectResponse2 and waits for 1, the third finds 1 and
        // waits for 2. Waiting in each row also keeps a late record from being counted in the next
        // one.
        const std::size_t before = channel->Log().Count(row.versionDocument
                                                            ? "IFdtCommunicationEvents::OnConnectResponse2"
                                                            : "IFdtCommunicationEvents::OnConnectResponse");
        ASSERT_EQ(0, OnWorker([&] {
                         versioned.Connect(u"PT-101", 2, u"Plant/PT-101", SchemaVersion(1, 2, 1, 0));
                     }).code);
        EXPECT_EQ(u"Plant/PT-101", Attribute(LastRequest("ConnectRequest"), u"//@fdt:systemTag"));
        // The channel answered through the interface of its FDT version.
        EXPECT_TRUE(channel->Log()
                        .WaitForCalls(row.versionDocument ? "IFdtCommunicationEvents::OnConnectResponse2"
                                                          : "IFdtCommunicationEvents::OnConnectResponse",
                                      before + 1)
                        .has_value());
        EXPECT_EQ(0, provider->GetParentFdtVersion().Compare(row.parent));
        EXPECT_EQ(0, versioned.GetEffectiveSchemaVersion().Compare(row.effective));
        ASSERT_EQ(0, OnWorker([&] { versioned.Disconnect(); }).code);
    }
    // Parameters without a version never send the system tag.
    channel->SetConnectVersion(VersionDocument(1, 2, 1, 0));
    ASSERT_EQ(0, OnWorker([&] { versioned.Connect(u"PT-101", 2, u"Plant/PT-101", SchemaVersion()); }).code);
    EXPECT_EQ(u"", Attribute(LastRequest("ConnectRequest"), u"//@fdt:systemTag"));
    EXPECT_EQ(0, versioned.GetEffectiveSchemaVersion().Compare(SchemaVersion()));
}


TEST_F(CommunicationProviderTest, AConnectResponseWithAnUnreadableVersionDocumentFailsTheConnect)
{
    // Left pending, the connect would wait for an answer that has come.
    Initialize();
    AnswerEverything();
    testsupport::LogCapture log;
    // The first document is cut off and does not parse. The second is well-formed but has a minor
    // number that is no number: the 9 characters of minor='2' are replaced in place. Should
    // VersionDocument write the attribute another way, find gives npos and replace throws, so the
    // case cannot silently turn into a valid document.
    for (const std::u16string& document :
         {std::u16string(u"<FDT><ParentVersion>"), VersionDocument(1, 2, 1, 0).replace(
                                                        VersionDocument(1, 2, 1, 0).find(u"minor='2'"), 9, u"minor='x'")})
    {
        channel->SetConnectVersion(document);
        const Outcome outcome = OnWorker([&] { access.ConnectStored(); });
        // The same code as for a connect answered without a usable reference: the answer came, but
        // the connect could not be completed with it.
        EXPECT_EQ(578, outcome.code);
        EXPECT_EQ(DTMState_CommunicationSet, status.GetState());
        EXPECT_EQ(ICommunicationProvider::ConnectionDisconnected, ConnectionState());
        EXPECT_EQ(u"", Reference());
    }
    // At least one error entry for each of the two documents, as the capture spans both passes of
    // the loop.
    EXPECT_GE(log.ErrorEntries(), 2);
}

// An abort is matched by its communication reference. A foreign reference must leave the waiting
// exchange alone, the held one must end it without the frame answering the request.
TEST_F(CommunicationProviderTest, TheFramesAbortOfTheHeldConnectionEndsAWaitingExchange)
{
    Initialize();
    AnswerEverything();
    Connect();
    // A responder without a value makes the channel accept the request and never answer it, so the
    // exchange stays in its wait until something else ends it.
    channel->SetResponder("TransactionRequest", [](const std::u16string&) { return std::nullopt; });
    status.ClearChanges();
    DataExchangeStatus ignored;
    auto exchange = OnWorkerLater([&] { access.DataExchange(0, ignored, u""); });
    ASSERT_TRUE(channel->Log().WaitForCall("IFdtCommunication::TransactionRequest").has_value());

    // An abort of another connection changes nothing.
    ASSERT_TRUE(channel->SendAbort(u"another-reference"));
    // SendAbort hands the event to the channel's thread. Flushing that thread and then waiting for
    // the logged OnAbort makes sure the foreign abort has been through the sink before the check
    // that the exchange still waits; otherwise that check could pass simply by coming too early.
    channel->Home().Flush();
    ASSERT_TRUE(channel->Log().WaitForCall("IFdtCommunicationEvents::OnAbort").has_value());
    EXPECT_EQ(std::future_status::timeout, exchange.wait_for(50ms));
    EXPECT_EQ(DTMState_Online, status.GetState());

    ASSERT_TRUE(channel->SendAbort(kReference));
    ASSERT_EQ(std::future_status::ready, exchange.wait_for(std::chrono::milliseconds(kGenerous)));
    const Outcome outcome = exchange.get();
    // 568 is the code of a wait that ended without an answer, and its description is the result of
    // the wait as a number. The tests here meet "0" at the time limit, "1" when disabled by
    // Terminate and "3" when aborted.
    EXPECT_EQ(568, outcome.code);
    EXPECT_EQ(u"3", outcome.description); // aborted
    // One change and no GoingOffline before it: an abort takes the DTM straight from Online to
    // CommunicationSet. The reason document given along names the error and the device tag.
    const std::vector<StateChange> changes = status.Changes();
    ASSERT_EQ(1u, changes.size());
    EXPECT_EQ(DTMState_CommunicationSet, changes[0].state);
    EXPECT_EQ(u"abort", Attribute(changes[0].reason, u"//@communicationError"));
    EXPECT_EQ(u"PT-101", Attribute(changes[0].reason, u"//@tag"));
    // An abort by the frame leaves ConnectionAborted, whereas an abort or a Terminate from the
    // DTM's side ends in ConnectionDisconnected.
    EXPECT_EQ(ICommunicationProvider::ConnectionAborted, ConnectionState());
    EXPECT_EQ(u"", Reference());
    // The frame's abort must not be answered with an abort of our own.
    EXPECT_EQ(0u, channel->Log().Count("IFdtCommunication::Abort"));
}

// Terminate is called on the frame's thread while the worker sits in a wait. What the waiter gets
// depends on whether a reference is held: without one the wait is disabled, with one the
// connection is aborted and the frame is told.
TEST_F(CommunicationProviderTest, TerminateEndsAPendingWaitAtOnce)
{
    // While a connect waits (no reference yet): the wait ends disabled and
    // nothing goes to the frame.
    Initialize();
    AnswerEverything();
    channel->SetResponder("ConnectRequest", [](const std::u16string&) { return std::nullopt; });
    auto connect = OnWorkerLater([&] { access.ConnectStored(); });
    ASSERT_TRUE(channel->Log().WaitForCall("IFdtCommunication::ConnectRequest").has_value());
    frame.Run([&] { provider->Terminate(); });
    ASSERT_EQ(std::future_status::ready, connect.wait_for(std::chrono::milliseconds(kGenerous)));
    Outcome outcome = connect.get();
    EXPECT_EQ(568, outcome.code);
    EXPECT_EQ(u"1", outcome.description);
    EXPECT_EQ(0u, channel->Log().Count("IFdtCommunication::Abort"));
    EXPECT_FALSE(provider->IsInitialized());
    frame.Run([&] { provider->Terminate(); }); // again: nothing

    // Initialized again (the thread is reused), connected under a reference
    // that needs escaping, terminated while an exchange waits: the exchange
    // ends aborted and exactly one abort document names the reference.
    Initialize();
    // Puts the DTM state back by hand, so that the second connect starts from CommunicationSet
    // whatever the interrupted one left behind.
    status.SetState(DTMState_CommunicationSet, false, _bstr_t(u""));
    // Holds the five characters XML reserves. The channel's answer carries them escaped, the
    // provider must hold them plain, and both the exchange request and the abort document must
    // escape them again, so that reading either back gives this same text.
    const std::u16string odd = u"ref'with\"odd&<chars>";
    AnswerEverything(u"ref&apos;with&quot;odd&amp;&lt;chars&gt;");
    Connect();
    EXPECT_EQ(odd, Reference());
    channel->SetResponder("TransactionRequest", [](const std::u16string&) { return std::nullopt; });
    DataExchangeStatus ignored;
    auto exchange = OnWorkerLater([&] { access.DataExchange(0, ignored, u""); });
    ASSERT_TRUE(channel->Log().WaitForCall("IFdtCommunication::TransactionRequest").has_value());
    EXPECT_EQ(odd, Attribute(LastRequest("TransactionRequest"), u"//@communicationReference"));
    // The log shows that the request has gone out, not that the worker has reached its wait.
    // Without this line Terminate could run in between and the test would not cover a pending
    // wait.
    ASSERT_TRUE(Kr70ManualClock::WaitForTimedWaiters(1)); // the exchange waits for its answer
    frame.Run([&] { provider->Terminate(); });
    ASSERT_EQ(std::future_status::ready, exchange.wait_for(std::chrono::milliseconds(kGenerous)));
    outcome = exchange.get();
    EXPECT_EQ(568, outcome.code);
    EXPECT_EQ(u"3", outcome.description);
    const auto aborts = channel->Log().Calls("IFdtCommunication::Abort");
    ASSERT_EQ(1u, aborts.size());
    EXPECT_EQ(odd, Attribute(aborts[0].Text(0), u"/FDT/Abort/@communicationReference"));
    EXPECT_EQ(DTMState_CommunicationSet, status.GetState());
    EXPECT_EQ(ICommunicationProvider::ConnectionDisconnected, ConnectionState());
}

// Runs on a manual clock, so limits of 30 and 60 seconds pass at once and can be checked to the
// millisecond. A connect that times out falls back to CommunicationSet; a timed-out exchange or
// disconnect keeps the connection.
TEST_F(CommunicationProviderTest, ALostAnswerEndsTheWaitAtItsTimeLimit)
{
    const struct
    {
        const char* name;
        std::string method;
        // In milliseconds of the manual clock, counted from the moment the wait begins.
        DWORD limit;
        DTMState state; // after the time-out
        int connection;
    } rows[] = {
        {"connect", "ConnectRequest", 60000, DTMState_CommunicationSet, 2},
        {"data exchange", "TransactionRequest", 30000, DTMState_Online, 1},
        {"disconnect", "DisconnectRequest", 30000, DTMState_Online, 1},
    };
    Initialize();
    // The clock runs on through the rows. The connect waits from 5000 and must end at 65000, not
    // at 64999; the exchange then waits from 65000 until 95000 and the disconnect from 95000 until
    // 125000.
    Kr70ManualClock clock(5000);
    Kr70SetClock(&clock);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        AnswerEverything();
        // The first row leaves the DTM online through the connect at the end of the loop body, so
        // this connects only if that did not hold.
        if (row.method != "ConnectRequest" && status.GetState() != DTMState_Online)
        {
            Connect();
        }
        channel->SetResponder(row.method, [](const std::u16string&) { return std::nullopt; });
        DataExchangeStatus ignored;
        auto pending = OnWorkerLater([&] {
            if (row.method == "ConnectRequest")
                access.ConnectStored();
            else if (row.method == "TransactionRequest")
                access.DataExchange(0, ignored, u"");
            else
                access.Disconnect();
        });
        ASSERT_TRUE(channel->Log().WaitForCall("IFdtCommunication::" + row.method).has_value());
        // The worker has to be inside its timed wait before the clock moves. If it began to wait
        // after the first Advance, its limit would count from the later time and the last
        // millisecond would not end it.
        ASSERT_TRUE(Kr70ManualClock::WaitForTimedWaiters(1));
        clock.Advance(row.limit - 1);
        // One millisecond short of the limit the operation must still be waiting. The 50ms are
        // real time, which the manual clock does not see.
        EXPECT_EQ(std::future_status::timeout, pending.wait_for(50ms));
        clock.Advance(1);
        ASSERT_EQ(std::future_status::ready, pending.wait_for(std::chrono::milliseconds(kGenerous)));
        const Outcome outcome = pending.get();
        EXPECT_EQ(568, outcome.code);
        EXPECT_EQ(u"0", outcome.description);
        EXPECT_EQ(row.state, status.GetState());
        EXPECT_EQ(row.connection, ConnectionState());

        // The late answer finds no request and disturbs nothing that follows.
        const std::u16string lateId = LastInvokeId(row.method);
        // Each late answer would leave a trace if it were taken: a different reference for the
        // connect, other bytes than FE1A2B for the exchange, and for the disconnect the end of the
        // connection that the next exchange uses.
        const std::u16string late = row.method == "ConnectRequest"    ? ConnectResponse(u"late-reference")
                                    : row.method == "DisconnectRequest" ? DisconnectResponse(kReference)
                                                                        : DataExchangeResponse(u"BAD0", 0, 0);
        ASSERT_TRUE(channel->SendResponse(row.method, lateId, late));
        // Lets the late answer run through the channel's thread before new requests are made, so
        // that it really arrives ahead of them.
        channel->Home().Flush();
        AnswerEverything();
        if (status.GetState() != DTMState_Online)
        {
            Connect();
        }
        _bstr_t reply;
        ASSERT_EQ(0, OnWorker([&] { reply = access.DataExchange(0, ignored, u""); }).code);
        EXPECT_EQ(u"FE1A2B", Utf16(reply));
        EXPECT_EQ(kReference, Reference());
    }
    // Takes the local clock out of use before it goes out of scope.
    Kr70SetClock(nullptr);
}

// Here the frame accepts the request and the error comes in its answer, unlike the refusals above.
// The DTM has by then entered GoingOffline and must return to Online with its reference kept.
TEST_F(CommunicationProviderTest, ADisconnectAnsweredWithAnErrorKeepsTheConnection)
{
    Initialize();
    AnswerEverything();
    Connect();
    channel->SetResponse("DisconnectRequest", DisconnectErrorResponse(kReference));
    status.ClearChanges();
    const Outcome outcome = OnWorker([&] { access.Disconnect(); });
    EXPECT_EQ(563, outcome.code);
    // The description carries the frame's error, recognised by the name of the error element, so
    // the exact wording is left open.
    EXPECT_NE(std::u16string::npos, outcome.description.find(u"CommunicationError"));
    EXPECT_EQ((std::vector<DTMState>{DTMState_GoingOffline, DTMState_Online}), status.States());
    EXPECT_EQ(ICommunicationProvider::ConnectionOnline, ConnectionState());
    EXPECT_EQ(kReference, Reference());
}

// Calls the provider directly, since its own checks are the subject. Each refusal has its own code
// and must leave no pending request behind.
TEST_F(CommunicationProviderTest, ProviderRequestsRefusedBeforeTheFrameIsCalled)
{
    // Not initialized yet.
    EXPECT_EQ(528, OnWorker([&] { provider->ConnectRequest(u"id", u"p", u"<r/>"); }).code);
    EXPECT_EQ(528, OnWorker([&] { provider->GetSupportedProtocols(); }).code);
    EXPECT_EQ(528, OnWorker([&] { provider->SequenceBegin(); }).code);

    Initialize();
    AnswerEverything();
    // No connection: exchange and disconnect are refused (546).
    EXPECT_EQ(546, OnWorker([&] { provider->TransactionRequest(u"t", u"<r/>", false); }).code);
    EXPECT_EQ(546, OnWorker([&] { provider->DisconnectRequest(u"d", u"<r/>"); }).code);
    Connect();
    // Taken after the good connect, so that an unchanged count shows the second connect was
    // stopped before it reached the frame.
    const std::size_t connects = channel->Log().Count("IFdtCommunication::ConnectRequest");
    status.ClearChanges();
    EXPECT_EQ(2402, OnWorker([&] { provider->ConnectRequest(u"second", u"p", u"<r/>"); }).code);
    EXPECT_EQ(nullptr, provider->TakePendingRequest(u"second", false));
    EXPECT_TRUE(status.Changes().empty());
    EXPECT_EQ(connects, channel->Log().Count("IFdtCommunication::ConnectRequest"));

    // Sequences are not supported; the supported protocols pass unchanged.
    for (const auto& sequence : {std::function<void()>([&] { provider->SequenceBegin(); }),
                                 std::function<void()>([&] { provider->SequenceStart(); }),
                                 std::function<void()>([&] { provider->SequenceEnd(); })})
        EXPECT_EQ(531, OnWorker(sequence).code);
    // Scripts the text the fake's method returns; the provider must hand it through as it is.
    channel->Log().SetText("IFdtCommunication::GetSupportedProtocols", u"<FDT>protocols</FDT>");
    _bstr_t protocols;
    ASSERT_EQ(0, OnWorker([&] { protocols = provider->GetSupportedProtocols(); }).code);
    EXPECT_EQ(u"<FDT>protocols</FDT>", Utf16(protocols));

    // Without the frame's channel: 542.
    status.SetChannelCookie(0);
    // The connection still stands, so this is not the 546 from above: the refusal comes from the
    // missing channel alone.
    EXPECT_EQ(542, OnWorker([&] { provider->TransactionRequest(u"t", u"<r/>", false); }).code);
    EXPECT_EQ(nullptr, provider->TakePendingRequest(u"t", false));
}

// A kept request stays registered after an answer, so that one invoke id can receive several.
// Answers that arrive before somebody waits are held and handed out in the order they came.
TEST_F(CommunicationProviderTest, AKeptTransactionDeliversEveryAnswerUnderItsInvokeId)
{
    Initialize();
    AnswerEverything();
    Connect();
    channel->SetResponse("TransactionRequest", DataExchangeResponse(u"01", 0, 0));
    // The last argument asks to keep the request. The call returns without waiting; the channel
    // answers it with 01, and the two responses sent below follow under the same id.
    ASSERT_EQ(0, OnWorker([&] { provider->TransactionRequest(u"kept", u"<r/>", true); }).code);
    ASSERT_TRUE(channel->SendResponse("TransactionRequest", u"kept", DataExchangeResponse(u"02", 0, 0)));
    ASSERT_TRUE(channel->SendResponse("TransactionRequest", u"kept", DataExchangeResponse(u"03", 0, 0)));
    for (const char16_t* expected : {u"01", u"02", u"03"})
    {
        PendingRequest answer;
        // Each wait takes one answer, so three waits use up 01, 02 and 03 and a fourth would find
        // none.
        ASSERT_EQ(ICommunicationProvider::WaitResponse, provider->WaitForResponse(u"kept", answer, kGenerous));
        EXPECT_EQ(expected, Attribute(Utf16(answer.GetResponse()), u"//@byteArray"));
    }
    // Taking the answers does not end the registration; ResetRequests does.
    EXPECT_TRUE(provider->IsKeptRequest(u"kept"));
    provider->ResetRequests();
    EXPECT_FALSE(provider->IsKeptRequest(u"kept"));
}

TEST_F(CommunicationProviderTest, ASinkThatCouldNotBeRegisteredNeverReachesTheFrame)
{
    class NoSinkProvider : public CCommunicationProvider
    {
    protected:
        // A null sink plays the registration that failed. The connect must then stop with 548
        // before the frame is called, as the frame would have nowhere to send its answer.
        IFdtCommunicationEventsPtr FetchSink() override { return nullptr; }
    };
    // Replaces the fixture's provider before Initialize. The access object still points to the old
    // one, which this line destroys, so it must be given the new one before its next use.
    provider = std::make_unique<NoSinkProvider>();
    access.SetCommunicationProvider(provider.get());
    Initialize();
    AnswerEverything();
    const Outcome outcome = OnWorker([&] { access.ConnectStored(); });
    EXPECT_EQ(548, outcome.code);
    EXPECT_EQ(0u, channel->Log().Count("IFdtCommunication::ConnectRequest"));
    EXPECT_EQ(DTMState_CommunicationSet, status.GetState());
    EXPECT_EQ(ICommunicationProvider::ConnectionDisconnected, ConnectionState());
}

// Uses a bare access object without the fixture. The operations that need a provider end with 528,
// while Abort ends without an error and leaves a log entry.
TEST(HartAccess, WithoutAProviderOperationsFailAndAbortOnlyLogs)
{
    CHartAccessSynchron access;
    DataExchangeStatus ignored;
    const std::pair<const char*, std::function<void()>> rows[] = {
        {"IsConnected", [&] { access.IsConnected(); }},
        {"ObtainOwnership", [&] { access.ObtainOwnership(10); }},
        {"ReleaseOwnership", [&] { access.ReleaseOwnership(); }},
        {"Connect", [&] { access.ConnectStored(); }},
        {"Disconnect", [&] { access.Disconnect(); }},
        {"DataExchange", [&] { access.DataExchange(0, ignored, u""); }},
    };
    for (const auto& row : rows)
        EXPECT_EQ(528, Try(row.second).code) << row.first;
    // Started after the rows, so that the one entry counted belongs to Abort.
    testsupport::LogCapture log;
    EXPECT_EQ(0, Try([&] { access.Abort(); }).code);
    EXPECT_EQ(1, log.ErrorEntries());
    EXPECT_TRUE(log.Contains("CHartAccessSynchron::Abort"));
}

// Ownership belongs to a thread and is counted: the worker takes it twice and has to release it
// twice before the frame's thread can have it.
TEST_F(CommunicationProviderTest, OwnershipIsExclusiveBetweenThreadsAndReentrantWithinOne)
{
    Initialize();
    ASSERT_EQ(0, OnWorker([&] {
                     EXPECT_TRUE(access.ObtainOwnership(0));
                     EXPECT_TRUE(access.ObtainOwnership(0)); // the same thread again
                 }).code);
    // A limit of 0 asks without waiting, so the frame's thread gets false at once instead of
    // blocking on the worker's ownership.
    EXPECT_FALSE(frame.Run([&] { return access.ObtainOwnership(0); }));
    ASSERT_EQ(0, OnWorker([&] {
                     access.ReleaseOwnership();
                     access.ReleaseOwnership();
                 }).code);
    EXPECT_TRUE(frame.Run([&] {
        // Taken and released within one call on the frame's thread, because ownership is bound to
        // the thread that obtained it.
        const bool taken = access.ObtainOwnership(kGenerous);
        access.ReleaseOwnership();
        return taken;
    }));
}

// An answer to the connect may arrive and still give no reference to work with. The connect then
// has to fail and go back, as later requests would have no connection to name. The last row shows
// that a reference under the other prefix is accepted.
TEST_F(CommunicationProviderTest, AConnectAnsweredWithoutAUsableReferenceEndsDisconnected)
{
    const struct
    {
        const char* name;
        std::u16string response;
        std::u16string reference; // empty: none usable
        // 526 where the answer cannot be parsed, 578 where it parses but yields no usable
        // reference, 0 where the connect succeeds.
        WORD code;                // of the failed connect
    } rows[] = {
        {"empty reference", ConnectResponse(u""), u"", 578},
        {"null reference", ConnectResponse(u"00000000-0000-0000-0000-000000000000"), u"", 578},
        {"no reference attribute",
         u"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml'><ConnectResponse/></FDT>", u"", 578},
        {"not XML", u"<FDT><ConnectResponse", u"", 526},
        {"reference only under the fftypes prefix",
         u"<FDT xmlns='x-schema:FDTHARTCommunicationSchema.xml' xmlns:fftypes='x-schema:FDTDataTypesSchema.xml'>"
         u"<ConnectResponse fftypes:communicationReference='r-7'/></FDT>",
         u"r-7", 0},
    };
    Initialize();
    AnswerEverything();
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        channel->SetResponse("ConnectRequest", row.response);
        status.ClearChanges();
        const Outcome outcome = OnWorker([&] { access.ConnectStored(); });
        EXPECT_EQ(row.reference, Reference());
        if (row.reference.empty())
        {
            // The connect completes (its waiter is not left hanging) but fails.
            EXPECT_EQ(row.code, outcome.code);
            EXPECT_EQ((std::vector<DTMState>{DTMState_GoingOnline, DTMState_CommunicationSet}), status.States());
            EXPECT_EQ(ICommunicationProvider::ConnectionDisconnected, ConnectionState());
        }
        else
        {
            EXPECT_EQ(0, outcome.code);
            EXPECT_EQ(ICommunicationProvider::ConnectionOnline, ConnectionState());
            // Closes the one connection that came about, so that the test ends with the provider
            // disconnected.
            ASSERT_EQ(0, OnWorker([&] { access.Disconnect(); }).code);
        }
    }
}

// The abort comes from the DTM's side: the frame is told the reference, the connection ends as
// disconnected, and a request still open is completed so that its waiter does not hang.
TEST_F(CommunicationProviderTest, AnAbortOfTheDtmEndsPendingRequestsAndTheConnection)
{
    Initialize();
    AnswerEverything();
    Connect();
    // A kept request still registered (and not answered) is delivered aborted.
    channel->SetResponder("TransactionRequest", [](const std::u16string&) { return std::nullopt; });
    // Registered as kept and left unanswered, so it is still open when the abort comes, with
    // nobody waiting for it yet.
    ASSERT_EQ(0, OnWorker([&] { provider->TransactionRequest(u"kept", u"<r/>", true); }).code);
    status.ClearChanges();
    ASSERT_EQ(0, OnWorker([&] { access.Abort(); }).code);
    const auto abort = channel->Log().Last("IFdtCommunication::Abort");
    ASSERT_TRUE(abort.has_value());
    EXPECT_EQ(kReference, Attribute(abort->Text(0), u"//Abort/@communicationReference"));
    EXPECT_EQ((std::vector<DTMState>{DTMState_CommunicationSet}), status.States());
    EXPECT_EQ(ICommunicationProvider::ConnectionDisconnected, ConnectionState());
    EXPECT_EQ(u"", Reference());
    PendingRequest answer;
    // A limit of 0 suffices because the abort has already completed the request. The wait reports
    // a response as usual, and IsAborted tells it from a real answer.
    ASSERT_EQ(ICommunicationProvider::WaitResponse, provider->WaitForResponse(u"kept", answer, 0));
    EXPECT_TRUE(answer.IsAborted());
    // The abort also ends the registration, which an ordinary answer to a kept request does not.
    EXPECT_FALSE(provider->IsKeptRequest(u"kept"));
}

TEST_F(CommunicationProviderTest, TheFramesCallsAfterTheProviderIsGoneReachNothing)
{
    // The frame still holds the sink when the DTM lets its provider go: the
    // destruction does not wait for the frame, and later events find the
    // sink detached (or its apartment closed) instead of a destroyed provider.
    Initialize();
    AnswerEverything();
    Connect();
    const auto started = std::chrono::steady_clock::now();
    // The access object lets go first, as it holds a plain pointer to the provider destroyed on
    // the next line.
    access.SetCommunicationProvider(nullptr);
    provider.reset();
    // The time for the frame to release the sink is given to the communication thread, not to the
    // destructor, which must therefore return sooner than that bound.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(CCommunicationProvider::kSinkReleaseMilliseconds));
    ASSERT_TRUE(channel->HasSink());
    ASSERT_TRUE(channel->SendAbort(kReference));
    ASSERT_TRUE(channel->SendResponse("TransactionRequest", u"late", DataExchangeResponse(u"01", 0, 0)));
    // The response is sent after the abort, so waiting for its delivery gives both events the time
    // to arrive before the state is checked.
    ASSERT_TRUE(channel->Log().WaitForCalls("IFdtCommunicationEvents::OnTransactionResponse", 1).has_value());
    // Nobody has moved the state since the connect. Had the abort reached the provider, it would
    // be CommunicationSet.
    EXPECT_EQ(DTMState_Online, status.GetState());
}

// The communication thread outlives its provider while the frame still
// holds the sink (a bounded while, for the frame's release of it): until it
// has ended it counts as a running thread of the library, whose
// DllCanUnloadNow then answers S_FALSE, so that no frame unloads the library
// under it.
TEST_F(CommunicationProviderTest, TheCommunicationThreadKeepsTheLibraryInUseUntilItHasEnded)
{
    // Polls until no lingering thread runs or the bound is over. The count is read once more after
    // the loop, so that a thread ending right at the deadline still counts as ended.
    auto waitForNoneRunning = [] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerous);
        while (Threading::RunningLingeringThreads() != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        return Threading::RunningLingeringThreads() == 0;
    };
    // The count covers the whole process and earlier tests may have left a thread that is still
    // ending. Without this wait the exact count of 1 below would not hold.
    ASSERT_TRUE(waitForNoneRunning()) << "a thread of an earlier test still runs";
    Initialize();
    AnswerEverything();
    Connect();
    access.SetCommunicationProvider(nullptr);
    provider.reset();
    ASSERT_TRUE(channel->HasSink());
    EXPECT_EQ(1u, Threading::RunningLingeringThreads());
    // The frame lets go of the sink: the thread ends.
    status.SetChannelCookie(0);
    // The cookie was cleared on the line before, so that status no longer leads to the channel;
    // destroying the channel then releases the sink it held.
    channel.reset();
    EXPECT_TRUE(waitForNoneRunning());
}

} // namespace

namespace
{

// Read in binary, so line ends stay as they are in the file. A file that cannot be opened gives an
// empty text, which the search in WriteSchemasOfVersion then reports for the HART schema.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A schema folder with the shipped data types and HART communication schemas
// whose FDT element carries a schemaVersion attribute defaulted to `version`.
void WriteSchemasOfVersion(const testsupport::TempFolder& folder, const std::string& version)
{
    const std::string shipped = testsupport::SourcePath("tools/schemas/FDT1.2.1");
    folder.WriteFile("FDTDataTypesSchema.xml", ReadText(shipped + "/FDTDataTypesSchema.xml"));
    std::string hart =
        ReadText(shipped + "/036D1498-387B-11D4-86E1-00E0987270B9/FDTHARTCommunicationSchema.xml");
    // Must match the shipped line to the character, with its indentation and line end, because the
    // insertions are placed by its position and length.
    const std::string element = "  <ElementType name=\"FDT\" content=\"eltOnly\" order=\"one\" model=\"closed\">\n";
    const std::size_t at = hart.find(element);
    ASSERT_NE(at, std::string::npos) << "the shipped HART schema has no FDT element";
    // The later position is filled first: inserting at the front would shift the text and make at
    // + element.size() point into the wrong place. The result has the AttributeType declared ahead
    // of the ElementType whose first child refers to it.
    hart.insert(at + element.size(), "    <attribute type=\"schemaVersion\"/>\n");
    hart.insert(at, "  <AttributeType name=\"schemaVersion\" dt:type=\"string\" default=\"" + version + "\"/>\n");
    folder.WriteFile("FDTHARTCommunicationSchema.xml", hart);
}

} // namespace

// The schema version a connect request gets from the frame's schema cache
// (the default of the FDT element's schemaVersion in the HART communication
// schema) is read once for each request text and cache: the same cache gives
// the same version again, another cache its own, and without a cache no
// validation gives one.
TEST(HartAccessSchemaVersion, TheVersionReadFromTheSchemaCacheFollowsTheCache)
{
    const testsupport::TempFolder newer("kr70-schemas-1.2.1.0");
    const testsupport::TempFolder older("kr70-schemas-1.2.0.0");
    ASSERT_FALSE(newer.Path().empty());
    ASSERT_FALSE(older.Path().empty());
    ASSERT_NO_FATAL_FAILURE(WriteSchemasOfVersion(newer, "1.2.1.0"));
    ASSERT_NO_FATAL_FAILURE(WriteSchemasOfVersion(older, "1.2.0.0"));
    // Resets the loader first, so that nothing of the previous folder remains when the chosen one
    // is loaded. The two temporary folders live until the end of the test.
    const auto useSchemas = [&](const char* version) {
        GetXMLLoader()->Reset();
        const std::string folder = (std::string(version) == "1.2.1.0" ? newer : older).Path().string();
        ASSERT_TRUE(GetXMLLoader()->LoadSchemas(_bstr_t(folder.c_str()))) << folder;
    };
    // One object serves all rows, so a version it remembers from an earlier cache would show up as
    // a wrong result in the next row.
    CHartAccessSynchron access;
    const struct
    {
        const char* schemas;
        SchemaVersion expected;
    } rows[] = {
        {"1.2.1.0", SchemaVersion(1, 2, 1, 0)},
        {"1.2.0.0", SchemaVersion(1, 2, 0, 0)},
        {"1.2.1.0", SchemaVersion(1, 2, 1, 0)},
    };
    for (const auto& row : rows)
    {
        useSchemas(row.schemas);
        // The second pass reads again with the cache unchanged and must give the same version as
        // the first.
        for (int connect = 0; connect < 2; ++connect)
            EXPECT_EQ(0, access.ReadSchemaVersion().Compare(row.expected)) << row.schemas << ", connect " << connect;
    }
    // Leaves the loader without schemas, which makes the last case, where the default version is
    // expected, and also keeps these folders from reaching later tests through the shared loader.
    GetXMLLoader()->Reset();
    EXPECT_EQ(0, access.ReadSchemaVersion().Compare(SchemaVersion()));
}
