// The audit service: transactions and events reaching the frame's audit-trail
// interface, and the failures that are logged and swallowed.
#include "ServiceTestSupport.h"

#include "DeviceModel/Services/AuditService.h"
#include "Framework/AuditTrailEvent.h"

using namespace paramtest;
using namespace servicetest;

namespace
{

const char* const kNotStarted = "Fail to log audit trail event: service not started yet.";

class AuditServiceTest : public ParameterTest
{
protected:
    AuditServiceTest() : m_audit(&m_services, &m_frame) {}
    // A text sent as a standard event.
    _bstr_t Event(int number) { return _bstr_t(("<event n='" + std::to_string(number) + "'/>").c_str()); }
    // A value-change event as the device model makes it (validated where it is made).
    static Framework::CValidatedAuditTrailEvent ValueEvent(int number)
    {
        Framework::CAuditTrailEvent event;
        event.InitFunctionEvent(_bstr_t(("function " + std::to_string(number)).c_str()));
        return event.GetXML();
    }
    static std::string DocumentOf(const Framework::CValidatedAuditTrailEvent& event) { return Utf8(event.Text()); }
    size_t Logged(const char* message) { return m_log.WithMessage(message).size(); }

    RecordingNotification m_frame;
    CAuditService m_audit;
};

} // namespace

TEST_F(AuditServiceTest, EventsReachTheFrameInTheirOrderInsideTheTransaction)
{
    m_audit.SetServiceStarted();
    ASSERT_TRUE(m_audit.StartTransaction());
    m_audit.LogEvent(ValueEvent(1));
    m_audit.LogStandardEvent(Event(2));
    m_audit.LogEvent(ValueEvent(3));
    ASSERT_TRUE(m_audit.StopTransaction());

    // Value-change events were validated where they were made: the frame
    // relation sends them as they are; a standard event is validated there.
    EXPECT_EQ((std::vector<std::string>{"start", "validated:" + DocumentOf(ValueEvent(1)), "event:<event n='2'/>",
                                        "validated:" + DocumentOf(ValueEvent(3)), "stop"}),
              m_frame.Audit());
    EXPECT_EQ(std::vector<std::string>{}, Errors(m_log));
}

TEST_F(AuditServiceTest, EventsOutsideATransactionOrBeforeTheStartAreLoggedAndDropped)
{
    // Not started: no transaction is asked for, events are dropped with the event as details.
    EXPECT_FALSE(m_audit.StartTransaction());
    m_audit.LogEvent(ValueEvent(1));
    m_audit.LogStandardEvent(Event(2));
    EXPECT_TRUE(m_frame.Audit().empty());
    ASSERT_EQ(2u, Logged(kNotStarted));
    EXPECT_EQ(DocumentOf(ValueEvent(1)), m_log.WithMessage(kNotStarted)[0].details);
    EXPECT_EQ("<event n='2'/>", m_log.WithMessage(kNotStarted)[1].details);

    // Started without a transaction: refused with the "not started" text of the transaction.
    m_audit.SetServiceStarted();
    m_audit.LogEvent(ValueEvent(3));
    m_audit.LogStandardEvent(Event(4));
    EXPECT_TRUE(m_frame.Audit().empty());
    ASSERT_EQ(1u, Logged("Fail to log audit event."));
    ASSERT_EQ(1u, Logged("Fail to log standard audit event."));
    EXPECT_NE(std::string::npos,
              m_log.WithMessage("Fail to log audit event.")[0].details.find(Text(u"AUDIT_TRAIL_NOT_STARTED")));
}

TEST_F(AuditServiceTest, AResetOfTheServiceKeepsTheOpenTransaction)
{
    m_audit.SetServiceStarted();
    ASSERT_TRUE(m_audit.StartTransaction());
    m_audit.ResetServiceStarted();
    EXPECT_FALSE(m_audit.IsServiceStarted());
    m_audit.SetServiceStarted();
    m_audit.LogEvent(ValueEvent(2)); // the transaction survived the reset
    EXPECT_EQ((std::vector<std::string>{DocumentOf(ValueEvent(2))}), m_frame.Events());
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
