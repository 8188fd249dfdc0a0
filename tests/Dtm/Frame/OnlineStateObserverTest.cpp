// The online-state observer against a recording frame: what FDT 1.2 and
// FDT 1.2.1 frames and the DTM's controls hear along the communication life
// cycle, and what a missing or failing frame, or an odd abort reason, does.
#include "Dtm/Frame/DTMStateMachine.h"
#include "Dtm/Frame/OnlineStateObserver.h"
#include "Dtm/Frame/StateTracker.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"
#include "FrameTestSupport.h"
#include "RecordingFrame.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace frametest;

namespace
{
// A state machine with the observer registered, a recording frame behind
// the container services, and the recording controls.
class OnlineStateObserverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Create also hands back a plain pointer to the same object. The reference is held by
        // services.container, so frame stays valid only as long as that is not replaced.
        services.container = RecordingFrame::Create(&frame);
        observer.Wire(*machine.GetStateTracker(), services, status, controls);
        observer.Attach();
    }
    void TearDown() override { observer.Detach(); }

    // Up to Configured (the frame's IDtm set-up calls).
    void Configure()
    {
        // The states are passed in order, but the controls are told only of Configured; the FDT
        // 1.2.1 test checks that this leaves exactly one notification.
        for (DTMState state : {DTMState_NewCreated, DTMState_NewEnabled, DTMState_Running, DTMState_Configured})
            machine.SetState(state, false, _bstr_t(u""));
    }
    void Move(DTMState state, const _bstr_t& reason = _bstr_t(u"")) { machine.SetState(state, false, reason); }

    std::vector<std::string> ControlTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& [id, text] : controls.notifications)
        {
            // Every notification must carry the id 1. The check sits here so that each test that
            // reads the texts makes it too, and a wrong id fails the test without cutting the list
            // short.
            EXPECT_EQ(id, 1);
            texts.push_back(text);
        }
        return texts;
    }

    CDTMStateMachine machine;
    // Not a counted reference; see SetUp for what keeps the object alive.
    RecordingFrame* frame = nullptr;
    FakeContainerServices services;
    FakeStatus status;
    RecordingControls controls;
    COnlineStateObserver observer;
};

// What one transition document says.
struct Transition
{
    std::string previous;
    std::string current;
    std::string communicationError; // its communicationError attribute; empty when none is copied
};

// Takes the document apart for comparison. The state attributes are read with true as the last
// argument, the error attribute with false, since most transitions carry no error element and must
// then give an empty string.
Transition ReadTransition(const std::string& document)
{
    IXMLDOMDocument2Ptr dom = GetXMLLoader()->LoadFromString(_bstr_t(document.c_str()), false);
    // The unprefixed elements belong to the DTM state schema, while the attributes and the copied
    // error element use the fdt prefix of the data types schema.
    EXPECT_EQ(Utf8(dom->GetdocumentElement()->GetnamespaceURI()), "x-schema:DTMStateSchema.xml");
    Transition transition;
    transition.previous = Utf8(CXMLUtilities::GetNodeValue(dom, u"/FDT/DtmStateTransition/PreviousState/@fdt:dtmStateMachine", true));
    transition.current = Utf8(CXMLUtilities::GetNodeValue(dom, u"/FDT/DtmStateTransition/CurrentState/@fdt:dtmStateMachine", true));
    transition.communicationError =
        Utf8(CXMLUtilities::GetNodeValue(dom, u"/FDT/DtmStateTransition/fdt:CommunicationError/@communicationError", false));
    return transition;
}

// One row drives both frame versions: the same change is made in each test, and an empty optional
// means that this kind of frame must hear nothing of it.
struct Step
{
    DTMState to;
    const char* reason;                   // sample document name of the abort reason, or null
    std::optional<Transition> fdt121;     // the transition document of an FDT 1.2.1 frame
    std::optional<VARIANT_BOOL> fdt12;    // OnOnlineStateChanged of an FDT 1.2 frame
    const char* control;                  // the DTMInfo text the controls receive
};

// From Configured: set the communication, connect, disconnect, a failed
// connect, connect again, an abort by the frame, release the communication.
const std::vector<Step> kLifeCycle = {
    {DTMState_CommunicationSet, nullptr, std::nullopt, std::nullopt, "<DTMInfo state='CommunicationSet' />"},
    {DTMState_GoingOnline, nullptr, Transition{"communicationSet", "goingOnline", ""}, std::nullopt,
     "<DTMInfo state='GoingOnline' />"},
    {DTMState_Online, nullptr, Transition{"goingOnline", "online", ""}, VARIANT_TRUE, "<DTMInfo state='Online' />"},
    {DTMState_GoingOffline, nullptr, Transition{"online", "goingOffline", ""}, std::nullopt,
     "<DTMInfo state='GoingOffline' />"},
    {DTMState_CommunicationSet, nullptr, Transition{"goingOffline", "communicationSet", ""}, VARIANT_FALSE,
     "<DTMInfo state='CommunicationSet' />"},
    {DTMState_GoingOnline, nullptr, Transition{"communicationSet", "goingOnline", ""}, std::nullopt,
     "<DTMInfo state='GoingOnline' />"},
    {DTMState_CommunicationSet, nullptr, Transition{"goingOnline", "communicationSet", ""}, std::nullopt,
     "<DTMInfo state='CommunicationSet' />"},
    {DTMState_GoingOnline, nullptr, Transition{"communicationSet", "goingOnline", ""}, std::nullopt,
     "<DTMInfo state='GoingOnline' />"},
    {DTMState_Online, nullptr, Transition{"goingOnline", "online", ""}, VARIANT_TRUE, "<DTMInfo state='Online' />"},
    {DTMState_CommunicationSet, "CommunicationError.xml", Transition{"online", "communicationSet", "timeout"},
     VARIANT_FALSE, "<DTMInfo state='Aborted' />"},
    {DTMState_Configured, nullptr, std::nullopt, std::nullopt, "<DTMInfo state='Configured' />"},
};
} // namespace

TEST_F(OnlineStateObserverTest, Fdt121FrameGetsAValidTransitionDocumentPerOnlineChange)
{
    SchemaCacheScope schemas("FDT1.2.1");
    status.fdt121 = true;
    Configure();
    EXPECT_EQ(ControlTexts(), (std::vector<std::string>{"<DTMInfo state='Configured' />"}));
    controls.notifications.clear();

    for (const Step& step : kLifeCycle)
    {
        SCOPED_TRACE(Utf8(CDTMStateMachine::GetStateName(step.to)));
        // The count is taken before the move, so an unexpected report is noticed as well as a
        // missing one.
        const size_t before = frame->transitionReports.size();
        Move(step.to, step.reason ? SampleDocument(step.reason) : _bstr_t(u""));
        // An ASSERT, because the code below reads the last report: without a new one it would
        // compare a stale entry or call back() on an empty vector.
        ASSERT_EQ(frame->transitionReports.size(), before + (step.fdt121 ? 1u : 0u));
        // Checked before the skip below, as the controls are told of every step, including those
        // the frame does not hear.
        EXPECT_EQ(ControlTexts().back(), step.control);
        if (!step.fdt121)
            continue;
        const RecordingFrame::TransitionReport& report = frame->transitionReports.back();
        EXPECT_EQ(report.systemTag, "Node/PT-101");
        EXPECT_NO_THROW(GetXMLLoader()->Validate(_bstr_t(u"test"), _bstr_t(report.document.c_str()), true))
            << report.document;
        const Transition transition = ReadTransition(report.document);
        EXPECT_EQ(transition.previous, step.fdt121->previous);
        EXPECT_EQ(transition.current, step.fdt121->current);
        EXPECT_EQ(transition.communicationError, step.fdt121->communicationError);
    }
    EXPECT_TRUE(frame->onlineReports.empty()); // no fall-back to the FDT 1.2 event
    // One notification per step, eleven in all, although only nine of the steps reach the frame.
    EXPECT_EQ(controls.notifications.size(), kLifeCycle.size());
}

TEST_F(OnlineStateObserverTest, Fdt12FrameHearsOnlyOnlineAndOffline)
{
    Configure();
    controls.notifications.clear();
    for (const Step& step : kLifeCycle)
    {
        SCOPED_TRACE(Utf8(CDTMStateMachine::GetStateName(step.to)));
        const size_t before = frame->onlineReports.size();
        Move(step.to, step.reason ? SampleDocument(step.reason) : _bstr_t(u""));
        // Four of the eleven steps reach this frame: twice Online, then the end of the disconnect
        // and the abort. The failed connect, GoingOnline back to CommunicationSet, is silent
        // because the DTM was never online.
        ASSERT_EQ(frame->onlineReports.size(), before + (step.fdt12 ? 1u : 0u));
        EXPECT_EQ(ControlTexts().back(), step.control);
        if (step.fdt12)
        {
            EXPECT_EQ(frame->onlineReports.back().online, *step.fdt12);
            EXPECT_EQ(frame->onlineReports.back().systemTag, "Node/PT-101");
        }
    }
    EXPECT_TRUE(frame->transitionReports.empty());
}

TEST_F(OnlineStateObserverTest, MissingOrFailingFrameIsLoggedAndTheControlsAreStillTold)
{
    // One way for the frame call to go wrong. The details are the expected HRESULT as the log
    // writes it, a signed decimal: E_ACCESSDENIED, 0x80070005, appears as -2147024891.
    struct Case
    {
        const char* name;
        bool fdt121;
        bool offerEvents;
        bool offerEvents2;
        bool container;
        HRESULT frameResult;
        const char* details;
    };
    // A missing interface and a missing container are both logged as E_FAIL, -2147467259; when the
    // frame itself fails the call, its own result is logged instead.
    const std::vector<Case> cases = {
        {"1.2.1 frame without IDtmEvents2", true, true, false, true, S_OK, "-2147467259"},
        {"1.2 frame without IDtmEvents", false, false, true, true, S_OK, "-2147467259"},
        {"no container", true, true, true, false, S_OK, "-2147467259"},
        {"1.2.1 frame fails the call", true, true, true, true, static_cast<HRESULT>(0x80040241), "-2147220927"},
        {"1.2 frame fails the call", false, true, true, true, E_ACCESSDENIED, "-2147024891"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CDTMStateMachine lifeCycle;
        RecordingFrame* caseFrame = nullptr;
        FakeContainerServices caseServices;
        // The local pointer holds the frame object in every case. In the "no container" case it is
        // the only reference, and without it caseFrame would dangle when the switches are set
        // below.
        IFdtContainerPtr container = RecordingFrame::Create(&caseFrame);
        if (c.container)
            caseServices.container = container;
        caseFrame->offerEvents = c.offerEvents;
        caseFrame->offerEvents2 = c.offerEvents2;
        caseFrame->eventResult = c.frameResult;
        FakeStatus caseStatus;
        caseStatus.fdt121 = c.fdt121;
        RecordingControls caseControls;
        COnlineStateObserver caseObserver;
        // Each case has its own machine, status and observer, so nothing is left over from the
        // case before; the fixture's objects take no part.
        caseObserver.Wire(*lifeCycle.GetStateTracker(), caseServices, caseStatus, caseControls);
        caseObserver.Attach();
        for (DTMState state : {DTMState_NewCreated, DTMState_NewEnabled, DTMState_Running, DTMState_Configured,
                               DTMState_CommunicationSet})
            lifeCycle.SetState(state, false, _bstr_t(u""));

        caseControls.notifications.clear();
        // Opened after the walk to CommunicationSet, so that only the two online transitions can
        // add entries.
        LogTail log;
        lifeCycle.SetState(DTMState_GoingOnline, false, _bstr_t(u""));
        lifeCycle.SetState(DTMState_Online, false, _bstr_t(u""));
        // TearDown detaches only the fixture's observer; this one must be taken off before the
        // case's objects go out of scope.
        caseObserver.Detach();

        const std::string text = log.Text();
        // The blank and bracket end the method name, so a search for UseIDtmEvents does not also
        // hit UseIDtmEvents2.
        const std::string method =
            c.fdt121 ? "COnlineStateObserver::UseIDtmEvents2 (" : "COnlineStateObserver::UseIDtmEvents (";
        // FDT 1.2.1 reports both transitions, FDT 1.2 only the one to Online.
        size_t failures = 0;
        for (size_t at = text.find(method); at != std::string::npos; at = text.find(method, at + 1))
            ++failures;
        EXPECT_EQ(failures, c.fdt121 ? 2u : 1u) << text;
        EXPECT_NE(text.find("Level: 1, PT-101"), std::string::npos) << text;
        EXPECT_NE(text.find("Failed!\n"), std::string::npos) << text;
        // The newline pins the end of the number, so a longer one that begins with the same digits
        // does not match.
        EXPECT_NE(text.find(std::string(c.details) + "\n"), std::string::npos) << text;
        if (c.fdt121)
        {
            EXPECT_TRUE(caseFrame->onlineReports.empty()); // no fall-back to IDtmEvents
        }
        // The frame's failure must not stop the controls from being told: both changes arrive,
        // GoingOnline and then Online.
        EXPECT_EQ(caseControls.notifications.size(), 2u);
        EXPECT_EQ(caseControls.notifications.back().second, "<DTMInfo state='Online' />");
    }
}

TEST_F(OnlineStateObserverTest, AbortReasonsThatAreNoCommunicationErrorLeaveTheDocumentPlain)
{
    SchemaCacheScope schemas("FDT1.2.1");
    status.fdt121 = true;
    struct Case
    {
        const char* name;
        const char* reason;
        bool logged; // a level-1 entry of MakeTransitionDocument
    };
    const std::vector<Case> cases = {
        {"not XML", "connection lost <", true},
        {"XML without an error element", "<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:Other/></FDT>", false},
        {"error element under another prefix",
         "<FDT xmlns:x='x-schema:FDTDataTypesSchema.xml'><x:CommunicationError communicationError='abort' tag='t'/></FDT>",
         false},
        {"error element without the prefix", "<FDT><CommunicationError communicationError='abort' tag='t'/></FDT>", false},
    };
    Configure();
    Move(DTMState_CommunicationSet);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every case goes online again first. The abort below ends in CommunicationSet, which is
        // where the next case starts.
        Move(DTMState_GoingOnline);
        Move(DTMState_Online);
        // Opened once online, so that an entry found below belongs to this case's abort.
        LogTail log;
        Move(DTMState_CommunicationSet, _bstr_t(c.reason));
        const std::string document = frame->transitionReports.back().document;
        // Dropping the unusable reason must still leave a document that the schema accepts.
        EXPECT_NO_THROW(GetXMLLoader()->Validate(_bstr_t(u"test"), _bstr_t(document.c_str()), true)) << document;
        const Transition transition = ReadTransition(document);
        EXPECT_EQ(transition.previous, "online");
        EXPECT_EQ(transition.current, "communicationSet");
        // Searching the plain text for the bare name finds the element under any prefix or none,
        // which a prefixed XPath query would miss.
        EXPECT_EQ(document.find("CommunicationError"), std::string::npos) << document;
        // Only the text that does not parse is logged. The other three reasons load as XML and
        // merely have no fdt:CommunicationError, which is no failure.
        EXPECT_EQ(log.Text().find("COnlineStateObserver::MakeTransitionDocument (") != std::string::npos &&
                      log.Text().find("Level: 1") != std::string::npos,
                  c.logged)
            << log.Text();
        EXPECT_EQ(ControlTexts().back(), "<DTMInfo state='Aborted' />");
    }
}

TEST_F(OnlineStateObserverTest, CopiedCommunicationErrorKeepsQuotesAndBracketsAsData)
{
    status.fdt121 = true;
    Configure();
    for (DTMState state : {DTMState_CommunicationSet, DTMState_GoingOnline, DTMState_Online})
        Move(state);
    // Holds the characters that XML has to escape, and a name in braces that has to pass through
    // as plain text and not be replaced.
    const std::string descriptor = "it's <broken> & \"{ERROR_TEXT_526}\"";
    const _bstr_t error = CreateCommunicationErrorDocument(CommunicationError_abort, _bstr_t(u"PT'101<"),
                                                           _bstr_t(u"7"), _bstr_t(descriptor.c_str()));
    Move(DTMState_CommunicationSet, error);

    IXMLDOMDocument2Ptr dom =
        GetXMLLoader()->LoadFromString(_bstr_t(frame->transitionReports.back().document.c_str()), false);
    // The values are compared after parsing, so they match only if escaping and reading back
    // cancel out exactly.
    EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(dom, u"//fdt:CommunicationError/@descriptor", true)), descriptor);
    EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(dom, u"//fdt:CommunicationError/@tag", true)), "PT'101<");
    EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(dom, u"//fdt:CommunicationError/@errorCode", true)), "7");
    // Three elements: the previous state, the current state and a single copy of the error.
    EXPECT_EQ(dom->selectNodes(u"/FDT/DtmStateTransition/*")->Getlength(), 3);
}

TEST_F(OnlineStateObserverTest, StatesWithoutAnOnlineNameGiveAnEmptyAttribute)
{
    // Runs from -1 up to and including DTMStateCount, so values at both outer edges are tried and
    // must give an empty name rather than fail.
    for (LONG state = -1; state <= DTMStateCount; ++state)
    {
        // These numbers fix the values of the four named states. The range is not contiguous: 9
        // lies between two of them and has no online name.
        const std::string expected = state == 6   ? "goingOffline"
                                     : state == 7  ? "online"
                                     : state == 8  ? "goingOnline"
                                     : state == 10 ? "communicationSet"
                                                   : "";
        EXPECT_EQ(Utf8(COnlineStateObserver::GetOnlineStateName(static_cast<DTMState>(state))), expected) << state;
    }
    // Possible only when state changes interleave: Running as the state left.
    const Transition transition =
        ReadTransition(Utf8(observer.MakeTransitionDocument(DTMState_Running, DTMState_Online, _bstr_t(u""))));
    EXPECT_EQ(transition.previous, "");
    EXPECT_EQ(transition.current, "online");
}

// Without a communication error the text comes from a template cut once per
// process; a reason that loads without one takes the DOM: both give the
// same text for every pair of states.
TEST_F(OnlineStateObserverTest, TheDocumentWithoutAnErrorIsTheTextTheDomWrites)
{
    // Not empty and well-formed, but without a communication error: this sends the call through
    // the DOM, while the empty reason below uses the template.
    const _bstr_t noError(u"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:Other/></FDT>");
    for (LONG previous = -1; previous <= DTMStateCount; ++previous)
    {
        // Each state is paired with each other and with itself, so nameless states on either side,
        // and on both at once, are covered.
        for (LONG current = -1; current <= DTMStateCount; ++current)
        {
            const DTMState from = static_cast<DTMState>(previous), to = static_cast<DTMState>(current);
            const std::string filled = Utf8(observer.MakeTransitionDocument(from, to, _bstr_t(u"")));
            // Compares the exact text, so a difference in quoting, white space or attribute order
            // fails too.
            EXPECT_EQ(filled, Utf8(observer.MakeTransitionDocument(from, to, noError))) << previous << " " << current;
            // Equal texts could both be wrong, for instance with the states swapped; reading one
            // of them back rules that out.
            const Transition transition = ReadTransition(filled);
            EXPECT_EQ(transition.previous, Utf8(COnlineStateObserver::GetOnlineStateName(from)));
            EXPECT_EQ(transition.current, Utf8(COnlineStateObserver::GetOnlineStateName(to)));
        }
    }
}

TEST_F(OnlineStateObserverTest, DetachedNothingIsReportedAndAttachedAgainEachChangeOnce)
{
    status.fdt121 = true;
    Configure();
    observer.Detach();
    EXPECT_FALSE(observer.IsAttached());
    // Configure ran while the observer was attached and left a notification, which would spoil the
    // empty check below.
    controls.notifications.clear();
    // The machine moves on without the observer, so that it is in Online when the observer is
    // attached again.
    Move(DTMState_CommunicationSet);
    Move(DTMState_GoingOnline);
    Move(DTMState_Online);
    EXPECT_TRUE(controls.notifications.empty());
    EXPECT_TRUE(frame->transitionReports.empty());
    observer.Detach(); // a second time changes nothing

    // Attaching twice registers once: each change is told once.
    observer.Attach();
    observer.Attach();
    EXPECT_TRUE(observer.IsAttached());
    Move(DTMState_GoingOffline);
    // A single text also shows that the changes made while detached are not delivered afterwards.
    EXPECT_EQ(ControlTexts(), std::vector<std::string>{"<DTMInfo state='GoingOffline' />"});
    // The frame as well hears the change once, despite the two Attach calls.
    EXPECT_EQ(frame->transitionReports.size(), 1u);
}
