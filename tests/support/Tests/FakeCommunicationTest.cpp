// The fake communication channel answers requests asynchronously through
// the sink given with the connect request.
#include "support/CommunicationSinkBase.h"
#include "support/FakeCommunication.h"
#include "support/FakeFrame.h"

#include "Platform/AtlCom.h"
#include "Platform/ComDef.h"
#include "Platform/OleAuto.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace testsupport;

namespace
{
// A communication-event sink living on the thread that creates it.
class RecordingSink final : public CommunicationSinkBase
{
public:
    explicit RecordingSink(CallLog& log) : m_log(log) {}
    HRESULT OnAbort(BSTR reference) override { return Record("OnAbort", reference, nullptr); }
    HRESULT OnConnectResponse(BSTR id, BSTR response) override { return Record("OnConnectResponse", id, response); }
    HRESULT OnDisconnectResponse(BSTR id, BSTR response) override
    {
        return Record("OnDisconnectResponse", id, response);
    }
    HRESULT OnTransactionResponse(BSTR id, BSTR response) override
    {
        return Record("OnTransactionResponse", id, response);
    }

private:
    // Logs the call under "sink::" with the id of the thread it runs on, which lets a test tell
    // where the sink was reached. The S_OK is what the fake channel sees as the result of its
    // delivery.
    HRESULT Record(const char* method, BSTR a, BSTR b)
    {
        m_log.Record({std::string("sink::") + method, {ArgText(a), ArgText(b)}, GetCurrentThreadId()});
        return S_OK;
    }
    // Only a reference, so the log must outlive the sink.
    CallLog& m_log;
};

// Three threads take part: the worker sends the requests, the frame thread runs the channel, and
// the provider thread owns the sink. The test follows a request from the first to the second and
// its response on to the third, and checks the thread id at both ends.
TEST(FakeCommunication, ResponsesReachTheSinkOnItsOwnThreadAfterTheRequestReturned)
{
    FakeFrame frame;
    FakeCommunication communication(frame.Thread());
    ApartmentThread provider("communication thread");
    ApartmentThread worker("dtm worker");
    CallLog sinkLog;

    communication.SetResponse("ConnectRequest", u"<ConnectResponse/>");
    communication.SetResponder("TransactionRequest", [](const std::u16string& request) {
        return std::optional<std::u16string>(u"reply to " + request);
    });

    // The sink lives on the communication thread; the worker passes the
    // proxy it fetched from the table, as the communication provider does.
    DWORD sinkCookie = provider.Run([&] {
        auto* sink = new RecordingSink(sinkLog);
        // Registering inside provider.Run ties the sink to that thread's apartment, so calls
        // through the cookie end up there.
        const DWORD cookie = GitRegister(static_cast<IFdtCommunicationEvents*>(sink), uuidof<IFdtCommunicationEvents>());
        // Gives up the maker's reference; the table's own keeps the sink alive until GitRevoke.
        sink->Release();
        return cookie;
    });
    ASSERT_NE(0u, sinkCookie);

    worker.Run([&] {
        // The worker must fetch its own pointer by cookie; the raw pointer would run the sink's
        // methods on the worker's thread.
        IFdtCommunicationEventsPtr sink = GitFetch<IFdtCommunicationEvents>(sinkCookie);
        IFdtCommunicationPtr channel = communication.Get();
        ASSERT_TRUE(sink);
        ASSERT_TRUE(channel);
        VARIANT_BOOL accepted = VARIANT_FALSE;
        EXPECT_EQ(S_OK, channel->ConnectRequest(sink, _bstr_t(u"{c1}"), _bstr_t(u"036D1498-387B-11D4-86E1-00E0987270B9"),
                                                _bstr_t(u"<ConnectRequest/>"), &accepted));
        EXPECT_EQ(VARIANT_TRUE, accepted);
        EXPECT_EQ(S_OK, channel->TransactionRequest(_bstr_t(u"{t1}"), _bstr_t(u"<Data/>"), &accepted));
    });

    // The response comes after ConnectRequest has returned, so the test waits for the call instead
    // of looking into the log at once.
    const auto connected = sinkLog.WaitForCall("sink::OnConnectResponse");
    ASSERT_TRUE(connected);
    EXPECT_EQ(u"{c1}", connected->Text(0));
    EXPECT_EQ(u"<ConnectResponse/>", connected->Text(1));
    EXPECT_EQ(provider.ThreadId(), connected->threadId);
    const auto transaction = sinkLog.WaitForCall("sink::OnTransactionResponse");
    ASSERT_TRUE(transaction);
    // The responder set above got the request text "<Data/>" and put "reply to " in front of it.
    EXPECT_EQ(u"reply to <Data/>", transaction->Text(1));

    const auto request = communication.Log().Last("IFdtCommunication::ConnectRequest");
    ASSERT_TRUE(request);
    // The worker made this call, yet it ran on the frame's thread, the one the channel was created
    // with.
    EXPECT_EQ(frame.ThreadId(), request->threadId);
    // An interface argument is logged as the word "object", since it has no text of its own.
    EXPECT_EQ(u"object", request->Text(0));
    EXPECT_EQ(u"036D1498-387B-11D4-86E1-00E0987270B9", request->Text(2));
    const auto delivered = communication.Log().WaitForCall("IFdtCommunicationEvents::OnTransactionResponse");
    ASSERT_TRUE(delivered);
    // S_OK as a decimal number, returned by RecordingSink::Record.
    EXPECT_EQ(u"0", delivered->Text(2)) << "the sink's HRESULT";

    // Manual abort to the same sink.
    ASSERT_TRUE(communication.SendAbort(u"<Abort/>"));
    EXPECT_TRUE(sinkLog.WaitForCall("sink::OnAbort"));

    // Revoked on the thread that registered the sink, and only after the last wait, as the abort
    // above still needs it.
    provider.Run([&] { GitRevoke(sinkCookie); });
}

// A refusal is a successful call (S_OK) that answers VARIANT_FALSE. The test checks that no
// response follows it, even when one is prepared.
TEST(FakeCommunication, RefusedRequestsSendNoResponse)
{
    FakeFrame frame;
    FakeCommunication communication(frame.Thread());
    // With a response prepared, its absence later can only come from the refusal.
    communication.SetResponse("DisconnectRequest", u"<DisconnectResponse/>");
    communication.Log().AnswerNo("IFdtCommunication::DisconnectRequest");
    communication.Log().SetText("IFdtCommunication::GetSupportedProtocols", u"<Protocols/>");

    frame.Run([&] {
        // Starts as the opposite of the expected answer, so the call itself must have written
        // VARIANT_FALSE.
        VARIANT_BOOL accepted = VARIANT_TRUE;
        EXPECT_EQ(S_OK, communication.Communication()->DisconnectRequest(_bstr_t(u"{d}"), _bstr_t(u"<x/>"), &accepted));
        EXPECT_EQ(VARIANT_FALSE, accepted);
        BSTR protocols = nullptr;
        EXPECT_EQ(S_OK, communication.Communication()->GetSupportedProtocols(&protocols));
        EXPECT_EQ(u"<Protocols/>", std::u16string(protocols, SysStringLen(protocols)));
        SysFreeString(protocols);
    });
    // Without this step the count of zero below could be read before a late response had its turn.
    frame.Thread().Flush();
    EXPECT_FALSE(communication.HasSink());
    EXPECT_EQ(0u, communication.Log().Count("IFdtCommunicationEvents::OnDisconnectResponse"));
    EXPECT_FALSE(communication.SendAbort(u"<Abort/>")) << "no sink without an accepted connect request";
}
} // namespace
