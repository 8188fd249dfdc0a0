// The HART built-ins of a method: send and send_command under the method's
// masks (abort, repeat, command 48 on more status), their failures as seen by
// the body, and the response-status page.
#include "MethodTestSupport.h"

#include "DeviceModel/Methods/HARTBuiltInComBase.h"

#include <gtest/gtest.h>

using namespace methodtest;
using paramtest::Text;

namespace
{

// The tables below pass kind as a bare number: 1 for a reply that carries a response code, 0 for a
// communication error. The meaning of value therefore depends on kind, while deviceStatus stands
// apart from both.
DataExchangeStatus Reply(BYTE deviceStatus, int kind, BYTE value)
{
    DataExchangeStatus status;
    status.deviceStatus = deviceStatus;
    status.kind = kind;
    status.value = value;
    return status;
}

// Kept outside the fixture because RecordPause is installed as a plain function and has no test
// object to write to. The list outlives a test, so SetUp empties it.
std::vector<DWORD> g_pauses;
void RecordPause(DWORD milliseconds)
{
    g_pauses.push_back(milliseconds);
}

// What one call of a sending built-in gave the body.
struct Outcome
{
    // Stays -1 when the built-in throws, so an aborted call can be told from one that returned 0.
    LONG result = -1;
    LONG abortCode = 0; // 0: no abort
    std::string message;
    // 0xEE marks bytes the built-in did not write. Calls that abort, and variants that pass no
    // status bytes, are expected to leave all three untouched.
    CHARTBuiltInLibrary::StatusBytes status{0xEE, 0xEE, 0xEE};
};

// Runs one scripted method whose body calls a sending built-in. Run chooses the variant and the
// command, the body leaves its result in m_outcome, and Run returns that once the method has
// ended.
class HartBuiltInsTest : public MethodTest
{
protected:
    void SetUp() override
    {
        MethodTest::SetUp();
        g_pauses.clear();
        CHARTBuiltInComBase::SetRetryPause(&RecordPause);
        // The body reads the members each time it runs, not when it is added, so a test can change
        // m_prepare, m_variant or m_command between runs of the same method.
        m_method = &Add(20100, u"action", [this](ScriptMethod& m) {
            m_outcome = Outcome();
            // The masks belong to the method and survive a run. Resetting them before m_prepare
            // gives each run the same start and still keeps what m_prepare changes.
            if (m_resetMasks)
                m.GetHARTMasks()->ResetMasks();
            if (m_prepare)
                m_prepare(m);
            try
            {
                if (m_variant == Variant::SendWithStatus)
                    m_outcome.result = m.Library().send(CCommandIdentifier(m_command, 0), &m_outcome.status);
                else if (m_variant == Variant::SendWithoutStatus)
                    m_outcome.result = m.Library().send(CCommandIdentifier(m_command, 0), nullptr);
                else
                    m_outcome.result = m.Library().send_command(CCommandIdentifier(m_command, 0));
            }
            catch (const CBuiltInAbortException& abort)
            {
                m_outcome.abortCode = abort.GetStatusCode();
                m_outcome.message = paramtest::Utf8(abort.GetMessage());
                // Rethrown so that the abort takes its normal course after being recorded: the
                // tests also expect an abort page and the run of a registered abort method.
                throw;
            }
        });
    }
    void TearDown() override
    {
        CHARTBuiltInComBase::SetRetryPause(nullptr);
        MethodTest::TearDown();
    }
    enum class Variant
    {
        SendWithStatus,
        SendWithoutStatus,
        SendCommand,
    };
    Outcome Run(Variant variant, ULONG command = 37)
    {
        m_variant = variant;
        m_command = command;
        auto run = Start(u"action", u"");
        m_abortPages.clear();
        // An abort puts up a page that has to be answered before the method can end. m_outcome is
        // read only after that.
        EXPECT_TRUE(EndsAnsweringPages(run, &m_abortPages));
        return m_outcome;
    }

    ScriptMethod* m_method = nullptr;
    bool m_resetMasks = true;
    std::function<void(ScriptMethod&)> m_prepare;
    Variant m_variant = Variant::SendWithStatus;
    ULONG m_command = 37;
    Outcome m_outcome;
    // The pages that told why the method was aborted.
    std::vector<std::string> m_abortPages;
};

} // namespace

TEST_F(HartBuiltInsTest, ANewMethodHasTheDefaultMasksAndAClearedPairStaysClearedForLaterRuns)
{
    // Without the reset in the body, the runs below show what the masks carry over from one to the
    // next.
    m_resetMasks = false;
    CHARTBuiltInMasks& masks = *m_method->GetHARTMasks();
    EXPECT_EQ(0x50, masks.m_responseCodeAbortMask);
    EXPECT_EQ(0x80, masks.m_deviceStatusAbortMask);
    EXPECT_EQ(0xFF, masks.m_communicationErrorAbortMask);
    EXPECT_EQ(0xFF, masks.m_communicationErrorRetryMask);
    EXPECT_EQ(0x00, masks.m_responseCodeRetryMask);
    EXPECT_EQ(3u, masks.m_retryLimit);

    // Response code 16 is 0x10, and 0x10 & 0x50 is not zero, so the default abort mask ends the
    // first run with abort code 5.
    m_hart->Reply(37, Reply(0, DataExchangeStatus::CommandResponse, 16));
    EXPECT_EQ(5, Run(Variant::SendWithStatus).abortCode);
    m_prepare = [](ScriptMethod& m) { m.GetHARTMasks()->IgnoreAllResponseCodes(); };
    EXPECT_EQ(0, Run(Variant::SendWithStatus).abortCode);
    m_prepare = nullptr;
    Outcome later = Run(Variant::SendWithStatus);
    EXPECT_EQ(0, later.abortCode) << "nothing resets the masks between runs";
    EXPECT_EQ(16, later.status[0]);
}

TEST_F(HartBuiltInsTest, TheMasksDecideBetweenAbortAndAnswerAndCommand48IsReadOnMoreStatus)
{
    struct Row
    {
        const char* name;
        DataExchangeStatus reply;
        Variant variant;
        std::function<void(ScriptMethod&)> prepare;
        LONG abortCode;
        // The commands in the order sent. "raw48" is the extra read of command 48 that follows a
        // reply with 0x10 in its device status.
        std::vector<std::string> executed;
        CHARTBuiltInLibrary::StatusBytes status;
    };
    // Leaves the communication error masks alone, which is why the "communication error" row still
    // aborts with it: 0x10 & 0xFF is not zero.
    auto ignoreAll = [](ScriptMethod& m) {
        m.GetHARTMasks()->IgnoreAllResponseCodes();
        m.GetHARTMasks()->IgnoreAllDeviceStatus();
    };
    // Code 64 is 0x40 and hits the abort mask 0x50, while code 3 misses it and reaches the body.
    // On success the first two status bytes hold the response code and the third the device
    // status. Command 48 is read for send with status bytes and for send_command, but not for send
    // without them.
    const std::vector<Row> rows = {
        {"success", Reply(0, 1, 0), Variant::SendWithStatus, nullptr, 0, {"37"}, {0, 0, 0}},
        {"unmasked code", Reply(0x04, 1, 3), Variant::SendWithStatus, nullptr, 0, {"37"}, {3, 3, 0x04}},
        {"code 64", Reply(0, 1, 64), Variant::SendWithStatus, nullptr, 5, {"37"}, {0xEE, 0xEE, 0xEE}},
        {"code 64 ignored", Reply(0, 1, 64), Variant::SendWithStatus, ignoreAll, 0, {"37"}, {64, 64, 0}},
        {"device status 0x80", Reply(0x80, 1, 0), Variant::SendWithStatus, nullptr, 5, {"37"}, {0xEE, 0xEE, 0xEE}},
        {"device status 0x80 ignored", Reply(0x80, 1, 0), Variant::SendWithStatus, ignoreAll, 0, {"37"},
         {0, 0, 0x80}},
        {"communication error", Reply(0, 0, 0x10), Variant::SendWithStatus, ignoreAll, 5, {"37"}, {0xEE, 0xEE, 0xEE}},
        {"more status, send", Reply(0x10, 1, 0), Variant::SendWithStatus, nullptr, 0, {"37", "raw48"}, {0, 0, 0x10}},
        {"more status, send without bytes", Reply(0x10, 1, 0), Variant::SendWithoutStatus, nullptr, 0, {"37"},
         {0xEE, 0xEE, 0xEE}},
        {"more status, send_command", Reply(0x10, 1, 0), Variant::SendCommand, nullptr, 0, {"37", "raw48"},
         {0xEE, 0xEE, 0xEE}},
    };
    std::size_t executed = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Drops the replies and the command history of the previous row, since the list of
        // executed commands is compared as a whole.
        m_hart->Reset();
        m_hart->Reply(37, row.reply);
        m_prepare = row.prepare;
        const Outcome outcome = Run(row.variant);
        EXPECT_EQ(row.abortCode, outcome.abortCode);
        EXPECT_EQ(row.abortCode == 0 ? 0 : -1, outcome.result);
        EXPECT_EQ(row.executed, m_hart->Executed());
        EXPECT_EQ(row.status, outcome.status);
        // An abort is shown on a page that names the command.
        ASSERT_EQ(row.abortCode != 0 ? 1u : 0u, m_abortPages.size());
        if (row.abortCode != 0)
        {
            EXPECT_NE(std::string::npos, At(m_abortPages[0], u"//ControlData/@label").find("37"));
        }
        executed += m_hart->Executed().size();
    }
    EXPECT_GT(executed, 0u);
}

TEST_F(HartBuiltInsTest, TheAdditionalStatusOfCommand48AbortsUnlessItsPairIsCleared)
{
    m_hart->Reply(37, Reply(0x10, 1, 0));
    // Command 37 itself passes, as its device status 0x10 misses the abort mask 0x80. It only
    // causes the read of the additional status, and the 0x80 in this second reply is what aborts.
    m_hart->Reply(1048, Reply(0x80, 1, 0));
    EXPECT_EQ(5, Run(Variant::SendCommand).abortCode);
    m_prepare = [](ScriptMethod& m) { m.GetHARTMasks()->IgnoreAllAdditionalStatusDeviceStatus(); };
    EXPECT_EQ(0, Run(Variant::SendCommand).abortCode);
}

TEST_F(HartBuiltInsTest, ARetryMaskRepeatsTheCommandAfter200MsAtMostThreeTimesAndSaysSo)
{
    m_hart->Reply(37, Reply(0, 1, 0x20));
    m_prepare = [](ScriptMethod& m) {
        m.GetHARTMasks()->IgnoreAllResponseCodes();
        // Set after the call that clears the response code masks, so that call cannot wipe it.
        m.GetHARTMasks()->m_responseCodeRetryMask = 0x20;
    };
    const Outcome outcome = Run(Variant::SendWithStatus);
    EXPECT_EQ(5, outcome.abortCode);
    EXPECT_EQ("HART command 37 failed (The number of retries is 3, it is exceeded).", outcome.message)
        << "the reason reaches the body";
    // One first send and three repeats make four. The single reply set above answers all of them.
    EXPECT_EQ((std::vector<std::string>{"37", "37", "37", "37"}), m_hart->Executed());
    // There are as many pauses as sends: the pause also follows the fourth reply, before the
    // exceeded limit aborts the method.
    EXPECT_EQ((std::vector<DWORD>{200, 200, 200, 200}), g_pauses);

    m_hart->Reset();
    g_pauses.clear();
    m_hart->Reply(37, Reply(0, 1, 0x20));
    // Replies to the same command are handed out in order, so the first send gets 0x20 and the
    // repeat gets 0.
    m_hart->Reply(37, Reply(0, 1, 0));
    const Outcome second = Run(Variant::SendWithStatus);
    EXPECT_EQ(0, second.abortCode) << "the repetition's reply is the outcome";
    EXPECT_EQ(0, second.status[0]);
    EXPECT_EQ((std::vector<std::string>{"37", "37"}), m_hart->Executed());
}

TEST_F(HartBuiltInsTest, AFailedExchangeAndAWrongProtocolAbortTheMethodWithTheirReason)
{
    m_hart->Fail(37);
    ScriptMethod& abortMethod = Add(20101, u"return_to_normal", nullptr);
    m_prepare = [&](ScriptMethod& m) { m.AddAbortMethod(&abortMethod); };
    const Outcome failed = Run(Variant::SendWithStatus);
    EXPECT_EQ(5, failed.abortCode);
    // The expected reason is built from the framework's own message 536, so the test does not
    // depend on its wording.
    EXPECT_EQ("HART command 37 failed (" +
                  paramtest::Utf8(CBaseException(_bstr_t(u""), 536, _bstr_t(u"")).GetMessage()) + ").",
              failed.message)
        << "the command and the framework text of the failure";
    EXPECT_EQ(1, abortMethod.runs);

    // Implements only the general communication interface, with no HART service behind it, so
    // send_command has nothing to send through.
    class NotHart : public ICommunication
    {
    public:
        void ReadParameter(ULONG) override {}
        void WriteParameter(ULONG, bool) override {}
        void HandleCommunicationRequest(const CommunicationRequest&) override {}
        ICommunicationOptimizer* GetCommunicationOptimizer() override { return nullptr; }
        void SetOperations(IOperations*) override {}
    } notHart;
    CHARTMethodEnvironment environment(m_interfaces.get(), &m_registry, &notHart, &m_services, nullptr);
    // This body keeps the abort to itself, unlike the fixture's, because the method is executed
    // directly and nobody answers pages here.
    ScriptMethod method(&environment, 1, u"other", u"", [&](ScriptMethod& m) {
        try
        {
            m.Library().send_command(CCommandIdentifier(37, 0));
        }
        catch (const CBuiltInAbortException& abort)
        {
            m_outcome.abortCode = abort.GetStatusCode();
            m_outcome.message = paramtest::Utf8(abort.GetMessage());
        }
    });
    method.Execute(_bstr_t(u""), nullptr);
    EXPECT_EQ(1, m_outcome.abortCode);
    EXPECT_EQ("Wrong communication protocol selected", m_outcome.message);
}

TEST_F(HartBuiltInsTest, TheResponseStatusPageDescribesTheCodeOfTheCommand)
{
    struct Row
    {
        ULONG command;
        BYTE code;
        std::string text;
    };
    const std::string prefix = Text(u"DISPLAY_RESPONSE_STATUS") + ": ";
    const Row rows[] = {
        {6, 7, prefix + Text(u"in_write_protect_mode")},
        {6, 64, prefix + "64"}, // a code the command does not define
        {99, 3, prefix + "3"},  // a command the table does not hold
    };
    // Counts on across the rows, because AnswerPage is given the running number of the page and
    // not its place within one run.
    std::size_t pages = 0;
    // A label without a text of its own appears in the caption with "##" in front.
    m_method->SetLabel(_bstr_t(u"no_such_title"));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        m_prepare = [&](ScriptMethod& m) {
            m.Library().display_response_status(row.command, row.code);
            // Leaves the body before it reaches the sending built-in, so the run shows the status
            // page and sends no command.
            throw std::runtime_error("page done");
        };
        // Started directly and not through Run, because the test needs the content of the page and
        // answers it with "ok" itself.
        auto run = Start(u"action", u"");
        const std::string page = AnswerPage(++pages, "ok");
        ASSERT_TRUE(Ends(run));
        EXPECT_EQ(row.text, At(page, u"//ControlData/@label"));
        EXPECT_EQ("##no_such_title", At(page, u"//FdtCaptionControl/@label"));
        EXPECT_EQ((std::vector<std::string>{"FdtCaptionControl", "FdtStaticTextControl", "FdtButtonControl"}),
                  Controls(page));
    }
}
