// The online-state observer and the user dialog against the fake frame
// application: the frame lives on its own thread, the DTM reaches it through
// the global interface table, the connection states change on a thread of
// the communication provider's kind, and every frame call runs on the frame
// thread.
#include "Dtm/Frame/DTMStateMachine.h"
#include "Dtm/Frame/OnlineStateObserver.h"
#include "Dtm/Frame/UserDialog.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"
#include "FrameTestSupport.h"
#include "RecordingFrame.h"
#include "support/FakeFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace frametest;
using testsupport::ApartmentThread;
using testsupport::FakeFrame;
using testsupport::ToUtf8;

namespace
{
// The frame relation's view of the fake frame: the container fetched for
// the calling thread, the user dialog through the frame's IFdtDialog.
class FrameServices : public FakeContainerServices
{
public:
    explicit FrameServices(FakeFrame& frame) : m_frame(frame) {}
    // The container is asked for on every call, so the pointer belongs to the calling thread; one
    // kept in a member would stay tied to the thread that stored it.
    IFdtContainerPtr GetFdtContainer() override { return m_frame.Get<IFdtContainer>(); }
    _bstr_t UserDialog(_bstr_t userMessage) override
    {
        // The assignment queries the container for IFdtDialog; the pointer stays null when there
        // is no container or it lacks that interface.
        IFdtDialogPtr dialog = GetFdtContainer();
        BSTR answer = nullptr;
        // A missing dialog and a failed call both end as an empty answer; CUserDialog makes
        // MessageResult_nobutton of it, as the last test shows for the failed call.
        if (!dialog || FAILED(dialog->UserDialog(_bstr_t(u"Node/PT-101"), userMessage, &answer)))
            return _bstr_t(u"");
        // With false the _bstr_t takes over the frame's BSTR and frees it later; a copy here would
        // leak the answer.
        return _bstr_t(answer, false);
    }

private:
    FakeFrame& m_frame;
};

class FrameE2ETest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        observer.Wire(*machine.GetStateTracker(), services, status, controls);
        observer.Attach();
    }
    // Runs before the fixture's members are destroyed, so the observer is off the state machine
    // while both still exist.
    void TearDown() override { observer.Detach(); }

    // IDtm set-up calls arrive on the frame thread.
    void SetUpOnFrameThread()
    {
        frame.Run([&] {
            for (DTMState state : {DTMState_NewCreated, DTMState_NewEnabled, DTMState_Running, DTMState_Configured,
                                   DTMState_CommunicationSet})
                machine.SetState(state, false, _bstr_t(u""));
        });
    }
    // The communication provider's connect, disconnect and abort handling.
    void OnCommunicationThread(DTMState state, const _bstr_t& reason = _bstr_t(u""))
    {
        // Run waits for the lambda and can return its result, so state and reason may be captured
        // by reference and a test may read the frame's log right after.
        communication.Run([&] { machine.SetState(state, false, reason); });
    }

    // Members are destroyed in reverse order: the observer goes before the machine, status and
    // services it was wired to, and the frame, which services refers to, goes last.
    FakeFrame frame;
    ApartmentThread communication{"communication"};
    FrameServices services{frame};
    FakeStatus status;
    RecordingControls controls;
    CDTMStateMachine machine;
    COnlineStateObserver observer;
};
} // namespace

TEST_F(FrameE2ETest, Fdt121FrameReceivesTheTransitionDocumentsOnItsOwnThread)
{
    SchemaCacheScope schemas("FDT1.2.1");
    status.fdt121 = true;
    SetUpOnFrameThread();
    OnCommunicationThread(DTMState_GoingOnline);
    OnCommunicationThread(DTMState_Online);
    // Going from Online straight to CommunicationSet, without GoingOffline, is the abort; its
    // reason is the document whose error must turn up in the third report.
    OnCommunicationThread(DTMState_CommunicationSet, SampleDocument("CommunicationError.xml"));
    frame.Run([&] { machine.SetState(DTMState_Configured, false, _bstr_t(u"")); });

    const auto reports = frame.Log().Calls("IDtmEvents2::OnStateChanged");
    // Nine state changes give three reports: the five set-up steps and the final return to
    // Configured are not reported to the frame.
    ASSERT_EQ(reports.size(), 3u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"communicationSet", "goingOnline"}, {"goingOnline", "online"}, {"online", "communicationSet"}};
    for (size_t i = 0; i < reports.size(); ++i)
    {
        EXPECT_EQ(reports[i].threadId, frame.ThreadId());
        EXPECT_EQ(reports[i].Utf8(0), "Node/PT-101");
        const _bstr_t document(reports[i].Text(1).c_str());
        EXPECT_NO_THROW(GetXMLLoader()->Validate(_bstr_t(u"test"), document, true));
        IXMLDOMDocument2Ptr dom = GetXMLLoader()->LoadFromString(document, false);
        EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(dom, u"//PreviousState/@fdt:dtmStateMachine", true)),
                  expected[i].first);
        EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(dom, u"//CurrentState/@fdt:dtmStateMachine", true)),
                  expected[i].second);
    }
    IXMLDOMDocument2Ptr aborted = GetXMLLoader()->LoadFromString(_bstr_t(reports[2].Text(1).c_str()), false);
    EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(aborted, u"//fdt:CommunicationError/@descriptor", true)),
              "No answer from the device");
    EXPECT_EQ(frame.Log().Count("IDtmEvents::OnOnlineStateChanged"), 0u);
    // Guards the unsigned size() - 2 below. The last two texts are those of the abort and of the
    // return to Configured.
    ASSERT_GE(controls.notifications.size(), 3u);
    EXPECT_EQ(controls.notifications[controls.notifications.size() - 2].second, "<DTMInfo state='Aborted' />");
    EXPECT_EQ(controls.notifications.back().second, "<DTMInfo state='Configured' />");
}

TEST_F(FrameE2ETest, Fdt12FrameReceivesOnlineAndOfflineOnItsOwnThread)
{
    SetUpOnFrameThread();
    OnCommunicationThread(DTMState_GoingOnline);
    OnCommunicationThread(DTMState_Online);
    OnCommunicationThread(DTMState_GoingOffline);
    OnCommunicationThread(DTMState_CommunicationSet);

    const auto reports = frame.Log().Calls("IDtmEvents::OnOnlineStateChanged");
    // Four changes give two events: reaching Online reports VARIANT_TRUE, logged as -1, and
    // reaching CommunicationSet reports 0. The GoingOnline and GoingOffline steps in between are
    // silent.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].Utf8(1), "-1");
    EXPECT_EQ(reports[1].Utf8(1), "0");
    for (const auto& report : reports)
    {
        EXPECT_EQ(report.threadId, frame.ThreadId());
        EXPECT_EQ(report.Utf8(0), "Node/PT-101");
    }
    EXPECT_EQ(frame.Log().Count("IDtmEvents2::OnStateChanged"), 0u);
}

TEST_F(FrameE2ETest, FrameWithoutIDtmEvents2IsLoggedPerTransitionWithoutFallBack)
{
    status.fdt121 = true;
    frame.RemoveInterface(uuidof<IDtmEvents2>());
    SetUpOnFrameThread();
    // Opened after the set-up, so that the text counted below comes from the two online
    // transitions alone.
    LogTail log;
    OnCommunicationThread(DTMState_GoingOnline);
    OnCommunicationThread(DTMState_Online);

    const std::string text = log.Text();
    size_t failures = 0;
    // Counts the log entries that carry E_FAIL (0x80004005) as a signed decimal. Each search
    // starts one character after the last hit; two transitions must give two entries.
    for (size_t at = text.find("Failed!\n-2147467259"); at != std::string::npos;
         at = text.find("Failed!\n-2147467259", at + 1))
        ++failures;
    EXPECT_EQ(failures, 2u) << text;
    EXPECT_EQ(frame.Log().Count("IDtmEvents::OnOnlineStateChanged"), 0u);
    EXPECT_EQ(controls.notifications.back().second, "<DTMInfo state='Online' />");
}

TEST_F(FrameE2ETest, UserDialogThroughTheFramesDialog)
{
    SchemaCacheScope schemas("FDT1.2.1");
    // The answer has to be scripted before the dialog is shown, because the frame returns it from
    // within the call.
    frame.Log().SetText("IFdtDialog::UserDialog",
                        testsupport::ToUtf16(ReadFile(SourcePath("tests/data/fdt/UserMessageResult.xml"))));
    const EMessageResult pressed = communication.Run([&] {
        CUserDialog dialog(&services);
        return dialog.ShowDialog(MessageType_messageQuestion, _bstr_t(u"Download"), _bstr_t(u"Apply 'all' <changes>?"),
                                 MessageButtons_buttonsOkCancel, MessageDefault_buttonCancel);
    });
    // The default button was Cancel, so Ok can only have come from the frame's answer document.
    EXPECT_EQ(pressed, MessageResult_buttonOk);

    const auto call = frame.Log().Last("IFdtDialog::UserDialog");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->threadId, frame.ThreadId());
    // The text is compared after parsing, which shows that its quotes and angle brackets were
    // escaped in the document and come back unchanged.
    IXMLDOMDocument2Ptr sent = GetXMLLoader()->LoadFromString(_bstr_t(call->Text(1).c_str()), true);
    EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(sent, u"//TextLine/@fdt:string", true)), "Apply 'all' <changes>?");

    // The frame fails the dialog: no button.
    frame.Log().AnswerFailure("IFdtDialog::UserDialog", E_FAIL);
    // Ok is the default button this time, yet the result is no button: a failed dialog must not
    // count as the default having been pressed.
    EXPECT_EQ(communication.Run([&] {
                  CUserDialog dialog(&services);
                  return dialog.ShowDialog(MessageType_messageQuestion, _bstr_t(u"t"), _bstr_t(u"x"),
                                           MessageButtons_buttonsOkCancel, MessageDefault_buttonOk);
              }),
              MessageResult_nobutton);
}
