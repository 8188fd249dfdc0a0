// The communication provider and the HART access object against the frame's
// HART channel with the simulated KR70 transmitter at the far end of the
// wire: the whole road of a HART exchange on real threads, in both FDT
// forms of the channel, and the channel refusing, aborting, staying silent.
#include "CommunicationTestSupport.h"

#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"
#include "support/HartChannelHost.h"
#include "support/TestFiles.h"
#include "tools/HartSimulator/SimulatedTransmitter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
using namespace hartsupport;
using hartchannel::Answer;
using hartchannel::FdtVersion;
using hartchannel::RequestKind;
using testsupport::Utf16;

constexpr auto kGenerous = std::chrono::seconds(60);

class HartChannelEndToEnd : public ::testing::Test
{
protected:
    HartChannelEndToEnd()
        : transmitter(std::make_shared<hartsim::SimulatedTransmitter>()),
          host(std::make_unique<testsupport::HartChannelHost>(frame, transmitter)),
          provider(std::make_unique<CCommunicationProvider>())
    {
        // The transmitter answers at once; the channel's wait for it must
        // not depend on how busy the machine is.
        host->Channel().SetReplyTimeout(std::chrono::seconds(30));
        status.SetChannelCookie(host->Cookie());
        access.SetCommunicationProvider(provider.get());
        access.SetConnectParametersNoVersion(u"PT-101", 0, u"");
        frame.Run([&] { provider->Initialize(&status, nullptr); });
    }
    ~HartChannelEndToEnd() override
    {
        status.SetChannelCookie(0);
        host.reset();
        provider.reset();
    }

    Outcome OnWorker(const std::function<void()>& action) { return worker.Run([&] { return Try(action); }); }
    std::future<Outcome> OnWorkerLater(std::function<void()> action)
    {
        return std::async(std::launch::async, [this, action = std::move(action)] { return OnWorker(action); });
    }
    hartchannel::CHartChannel& Channel() { return host->Channel(); }
    // The channel's abort notification has reached the sink.
    bool AbortDelivered() { return host->WaitForEvent({"OnAbort(", "delivered"}); }
    // The channel has taken the request of the kind ("ConnectRequest",
    // "TransactionRequest") that it is told never to answer: the request is
    // registered with the provider, whose caller now waits for its answer.
    bool NeverAnsweredRequestTaken(std::string_view kind)
    {
        return host->WaitForEvent({kind, "answered TRUE; it is never answered"});
    }
    Outcome Exchange(BYTE command, DataExchangeStatus& exchangeStatus, _bstr_t& reply)
    {
        return OnWorker([&] { reply = access.DataExchange(command, exchangeStatus, u""); });
    }

    testsupport::ApartmentThread frame{"frame"};
    testsupport::ApartmentThread worker{"worker"};
    std::shared_ptr<hartsim::SimulatedTransmitter> transmitter;
    std::unique_ptr<testsupport::HartChannelHost> host;
    FrameStatus status;
    std::unique_ptr<CCommunicationProvider> provider;
    CHartAccessSynchron access;
};

TEST_F(HartChannelEndToEnd, ConnectReadAndDisconnectInBothFdtForms)
{
    const struct
    {
        const char* name;
        FdtVersion form;
        SchemaVersion parent;
    } rows[] = {
        {"FDT 1.2 channel", FdtVersion::Fdt12, SchemaVersion()},
        {"FDT 1.2.1 channel", FdtVersion::Fdt121, SchemaVersion(1, 2, 1, 0)},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Channel().SetFdtVersion(row.form);
        status.ClearChanges();
        ASSERT_EQ(0, OnWorker([&] { access.ConnectStored(); }).code);
        EXPECT_EQ((std::vector<DTMState>{DTMState_GoingOnline, DTMState_Online}), status.States());
        EXPECT_EQ(Channel().CommunicationReference(), Utf16(provider->GetCommunicationReference()));
        EXPECT_EQ(0, provider->GetParentFdtVersion().Compare(row.parent));

        // Command 0: the identity, answered by the transmitter.
        DataExchangeStatus exchangeStatus;
        exchangeStatus.kind = DataExchangeStatus::CommunicationStatus;
        _bstr_t reply;
        ASSERT_EQ(0, Exchange(0, exchangeStatus, reply).code);
        EXPECT_EQ(DataExchangeStatus::CommandResponse, exchangeStatus.kind);
        EXPECT_EQ(0, exchangeStatus.value);
        const std::u16string identity = Utf16(reply);
        ASSERT_GE(identity.size(), 24u);
        EXPECT_EQ(u"FE", identity.substr(0, 2));
        // Command 1: the primary variable, unit code and four bytes.
        ASSERT_EQ(0, Exchange(1, exchangeStatus, reply).code);
        EXPECT_EQ(10u, Utf16(reply).size());

        status.ClearChanges();
        ASSERT_EQ(0, OnWorker([&] { access.Disconnect(); }).code);
        EXPECT_EQ((std::vector<DTMState>{DTMState_GoingOffline, DTMState_CommunicationSet}), status.States());
        EXPECT_FALSE(Channel().IsConnected());
        EXPECT_EQ(u"", Utf16(provider->GetCommunicationReference()));
    }
}

TEST_F(HartChannelEndToEnd, NoDeviceAtTheAddressOrARefusalFailTheConnect)
{
    // Nobody answers at polling address 5: the channel answers with its
    // communication-error document.
    access.SetConnectParametersNoVersion(u"PT-101", 5, u"");
    Channel().SetReplyTimeout(hartchannel::kDefaultReplyTimeout);
    Outcome outcome = OnWorker([&] { access.ConnectStored(); });
    Channel().SetReplyTimeout(std::chrono::seconds(30));
    EXPECT_EQ(563, outcome.code);
    EXPECT_NE(std::u16string::npos, outcome.description.find(u"CommunicationError"));
    EXPECT_EQ(DTMState_CommunicationSet, status.GetState());
    EXPECT_EQ(ICommunicationProvider::ConnectionDisconnected, provider->GetConnectionState());

    access.SetConnectParametersNoVersion(u"PT-101", 0, u"");
    Channel().SetAnswer(RequestKind::Connect, Answer::Refuse());
    outcome = OnWorker([&] { access.ConnectStored(); });
    EXPECT_EQ(567, outcome.code);
    EXPECT_EQ(DTMState_CommunicationSet, status.GetState());

    Channel().SetAnswer(RequestKind::Connect, Answer::Respond());
    EXPECT_EQ(0, OnWorker([&] { access.ConnectStored(); }).code);
    EXPECT_EQ(DTMState_Online, status.GetState());
    EXPECT_EQ(0, OnWorker([&] { access.Disconnect(); }).code);
}

TEST_F(HartChannelEndToEnd, TheChannelsAbortEndsAWaitingExchange)
{
    ASSERT_EQ(0, OnWorker([&] { access.ConnectStored(); }).code);
    Channel().SetAnswer(RequestKind::Transaction, Answer::Never());
    DataExchangeStatus exchangeStatus;
    auto exchange = OnWorkerLater([&] { access.DataExchange(0, exchangeStatus, u""); });
    ASSERT_TRUE(NeverAnsweredRequestTaken("TransactionRequest")); // the exchange waits for its answer
    ASSERT_TRUE(frame.Run([&] { return Channel().AbortConnection(); }));
    ASSERT_TRUE(AbortDelivered()); // to the terminated provider, which ignores it
    ASSERT_EQ(std::future_status::ready, exchange.wait_for(kGenerous));
    const Outcome outcome = exchange.get();
    EXPECT_EQ(568, outcome.code);
    EXPECT_EQ(u"3", outcome.description);
    EXPECT_EQ(DTMState_CommunicationSet, status.GetState());
    EXPECT_EQ(ICommunicationProvider::ConnectionAborted, provider->GetConnectionState());
    ASSERT_FALSE(status.Changes().empty());
    EXPECT_NE(std::u16string::npos, status.Changes().back().reason.find(u"abort"));
}

TEST_F(HartChannelEndToEnd, ASilentChannelEndsTheExchangeAtItsTimeLimit)
{
    CHartAccessSynchron::ResponseTimeouts limits;
    limits.dataExchange = 200;
    access.SetResponseTimeouts(limits);
    ASSERT_EQ(0, OnWorker([&] { access.ConnectStored(); }).code);
    Channel().SetAnswer(RequestKind::Transaction, Answer::Never());
    DataExchangeStatus exchangeStatus;
    _bstr_t reply;
    const Outcome outcome = Exchange(0, exchangeStatus, reply);
    EXPECT_EQ(568, outcome.code);
    EXPECT_EQ(u"0", outcome.description);
    EXPECT_EQ(DTMState_Online, status.GetState());

    // The connection still works; a generous limit again, so that a slow
    // machine does not turn the answer into a time-out.
    access.SetResponseTimeouts(CHartAccessSynchron::ResponseTimeouts{});
    Channel().SetAnswer(RequestKind::Transaction, Answer::Respond());
    ASSERT_EQ(0, Exchange(0, exchangeStatus, reply).code);
    EXPECT_EQ(u"FE", Utf16(reply).substr(0, 2));
    EXPECT_EQ(0, OnWorker([&] { access.Disconnect(); }).code);
}

TEST_F(HartChannelEndToEnd, TerminateEndsTheWaitsAndTheConnection)
{
    // A connect that the channel never answers.
    Channel().SetAnswer(RequestKind::Connect, Answer::Never());
    auto connect = OnWorkerLater([&] { access.ConnectStored(); });
    ASSERT_TRUE(NeverAnsweredRequestTaken("ConnectRequest"));
    frame.Run([&] { provider->Terminate(); });
    ASSERT_EQ(std::future_status::ready, connect.wait_for(kGenerous));
    EXPECT_EQ(u"1", connect.get().description);

    // The connect stays under way at the channel (nothing told it otherwise:
    // there was no reference to abort), and this channel refuses a second
    // one; its own abort ends it.
    ASSERT_TRUE(frame.Run([&] { return Channel().AbortConnection(); }));
    ASSERT_TRUE(AbortDelivered()); // to the terminated provider, which ignores it

    // Initialized again, connected, an exchange waiting: termination aborts
    // the connection at the channel.
    frame.Run([&] { provider->Initialize(&status, nullptr); });
    status.SetState(DTMState_CommunicationSet, false, _bstr_t(u""));
    Channel().SetAnswer(RequestKind::Connect, Answer::Respond());
    ASSERT_EQ(0, OnWorker([&] { access.ConnectStored(); }).code);
    ASSERT_TRUE(Channel().IsConnected());
    Channel().SetAnswer(RequestKind::Transaction, Answer::Never());
    DataExchangeStatus exchangeStatus;
    auto exchange = OnWorkerLater([&] { access.DataExchange(0, exchangeStatus, u""); });
    ASSERT_TRUE(NeverAnsweredRequestTaken("TransactionRequest"));
    // Termination clears what is queued for a request whose caller has not
    // begun to wait yet (that exchange ends as "1", disabled), so the worker
    // must sit in its wait; the provider offers no sign of that besides the
    // worker's timed wait itself.
    ASSERT_TRUE(Kr70ManualClock::WaitForTimedWaitOf(worker.ThreadId()));
    frame.Run([&] { provider->Terminate(); });
    ASSERT_EQ(std::future_status::ready, exchange.wait_for(kGenerous));
    const Outcome outcome = exchange.get();
    EXPECT_EQ(568, outcome.code);
    EXPECT_EQ(u"3", outcome.description);
    frame.Run([] {}); // the channel has handled the abort
    EXPECT_FALSE(Channel().IsConnected());
    EXPECT_EQ(DTMState_CommunicationSet, status.GetState());
}

} // namespace
