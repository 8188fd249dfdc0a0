// The audit service: transactions and events reaching the frame's audit-trail
// interface, the cache of a pending edit, the failures that are logged and
// swallowed, and the cache shared between the frame's thread and the worker.
#include "ServiceTestSupport.h"

#include "DeviceModel/Services/AuditService.h"

#include <thread>

using namespace paramtest;
using namespace servicetest;

namespace
{

const char* const kNotStarted = "Fail to log audit trail event: service not started yet.";
const char* const kCommitFailed =
    "Fail to commit cached audit trail event: service not started yet. They are discarded.";

class AuditServiceTest : public ParameterTest
{
protected:
    AuditServiceTest() : m_audit(&m_services, &m_frame) {}
    _bstr_t Event(int number) { return _bstr_t(("<event n='" + std::to_string(number) + "'/>").c_str()); }
    size_t Logged(const char* message) { return m_log.WithMessage(message).size(); }

    RecordingNotification m_frame;
    CAuditService m_audit;
};

} // namespace

TEST_F(AuditServiceTest, CachedEventsReachTheFrameInTheirOrderInsideTheTransaction)
{
    m_audit.SetServiceStarted();
    m_audit.LogEvent(Event(1), true);
    m_audit.LogEvent(Event(2), true);
    m_audit.LogEvent(Event(3), true);
    EXPECT_TRUE(m_frame.Audit().empty()); // caching sends nothing

    ASSERT_TRUE(m_audit.StartTransaction());
    m_audit.LogStandardEvent(Event(4));
    m_audit.CommitCachedEvents();
    m_audit.CommitCachedEvents(); // the cache is empty now: nothing more, nothing logged
    ASSERT_TRUE(m_audit.StopTransaction());

    EXPECT_EQ((std::vector<std::string>{"start", "event:<event n='4'/>", "event:<event n='1'/>",
                                        "event:<event n='2'/>", "event:<event n='3'/>", "stop"}),
              m_frame.Audit());
    EXPECT_EQ(std::vector<std::string>{}, Errors(m_log));
}

TEST_F(AuditServiceTest, EventsOutsideATransactionOrBeforeTheStartAreLoggedAndDropped)
{
    // Not started: no transaction is asked for, events are dropped with the event as details.
    EXPECT_FALSE(m_audit.StartTransaction());
    m_audit.LogEvent(Event(1), false);
    m_audit.LogStandardEvent(Event(2));
    EXPECT_TRUE(m_frame.Audit().empty());
    ASSERT_EQ(2u, Logged(kNotStarted));
    EXPECT_EQ("<event n='1'/>", m_log.WithMessage(kNotStarted)[0].details);

    // Started without a transaction: refused with the "not started" text of the transaction.
    m_audit.SetServiceStarted();
    m_audit.LogEvent(Event(3), false);
    m_audit.LogStandardEvent(Event(4));
    EXPECT_TRUE(m_frame.Audit().empty());
    ASSERT_EQ(1u, Logged("Fail to log audit event."));
    ASSERT_EQ(1u, Logged("Fail to log standard audit event."));
    EXPECT_NE(std::string::npos,
              m_log.WithMessage("Fail to log audit event.")[0].details.find(Text(u"AUDIT_TRAIL_NOT_STARTED")));
}

TEST_F(AuditServiceTest, ACommitThatCannotSendDiscardsTheWholeCacheWithOneLogLine)
{
    struct Row
    {
        const char* name;
        bool started;
        bool transaction;
    } rows[] = {{"service not started", false, false}, {"no transaction", true, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        RecordingLogger log;
        RecordingNotification frame;
        CAuditService audit(&m_services, &frame);
        audit.LogEvent(Event(1), true); // caching works even before the start
        audit.LogEvent(Event(2), true);
        if (row.started)
            audit.SetServiceStarted();
        audit.CommitCachedEvents();
        EXPECT_EQ(1u, log.WithMessage(kCommitFailed).size());
        EXPECT_TRUE(frame.Events().empty());

        // Nothing is left for a later, valid commit.
        audit.SetServiceStarted();
        ASSERT_TRUE(audit.StartTransaction());
        audit.CommitCachedEvents();
        EXPECT_TRUE(frame.Events().empty());
    }
}

TEST_F(AuditServiceTest, DiscardDropsTheCacheAndResetKeepsTransactionAndCache)
{
    m_audit.SetServiceStarted();
    m_audit.LogEvent(Event(1), true);
    m_audit.DiscardCachedEvents();
    ASSERT_TRUE(m_audit.StartTransaction());
    m_audit.LogEvent(Event(2), true);
    m_audit.ResetServiceStarted();
    EXPECT_FALSE(m_audit.IsServiceStarted());
    m_audit.SetServiceStarted();
    m_audit.CommitCachedEvents(); // the transaction survived the reset
    EXPECT_EQ((std::vector<std::string>{"<event n='2'/>"}), m_frame.Events());
    EXPECT_EQ(std::vector<std::string>{}, Errors(m_log));
}

TEST_F(AuditServiceTest, TheFrameRefusingATransactionGivesFalseAndKeepsTheFlag)
{
    m_audit.SetServiceStarted();
    m_frame.acceptStart = false; // also a frame without an audit-trail interface
    EXPECT_FALSE(m_audit.StartTransaction());
    m_audit.LogStandardEvent(Event(1));
    EXPECT_TRUE(m_frame.Events().empty());

    m_frame.acceptStart = true;
    m_frame.acceptStop = false;
    ASSERT_TRUE(m_audit.StartTransaction());
    EXPECT_FALSE(m_audit.StopTransaction());
    m_audit.LogStandardEvent(Event(2)); // the transaction is still open
    EXPECT_EQ((std::vector<std::string>{"<event n='2'/>"}), m_frame.Events());
}

// Value-change events are cached on the frame's thread while the worker
// commits: every event reaches the frame exactly once, none is lost.
TEST_F(AuditServiceTest, EventsCachedOnOneThreadWhileAnotherCommitsAreAllSentOnce)
{
    m_audit.SetServiceStarted();
    ASSERT_TRUE(m_audit.StartTransaction());
    const int count = 2000;
    std::thread frameThread([&] {
        for (int i = 0; i < count; ++i)
            m_audit.LogEvent(Event(i), true);
    });
    for (int round = 0; round < 200; ++round)
        m_audit.CommitCachedEvents();
    frameThread.join();
    m_audit.CommitCachedEvents();

    const std::vector<std::string> events = m_frame.Events();
    ASSERT_EQ(static_cast<size_t>(count), events.size());
    for (int i = 0; i < count; ++i)
        EXPECT_EQ("<event n='" + std::to_string(i) + "'/>", events[i]);
}
