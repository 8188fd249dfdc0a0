// The 19 frame event signals against the fake frame: every signal sent from
// a thread of its own (so it reaches the frame through the frame's
// apartment), with the frame lacking the interface, failing the call,
// answering FALSE and accepting; then the signals' own rules (scan-response
// routing, status updates of upload and download, print check, audit-trail
// validation, explorer notification).
#include "FrameRelationTestSupport.h"

#include "Framework/AuditTrailEvent.h"
#include "Framework/XMLLoaderImpl.h"

#include <functional>
#include <string>

using relationtest::LogTail;
using relationtest::SampleDocument;
using relationtest::TestDtm;
using relationtest::Utf8;
using testsupport::FakeFrame;

namespace
{
// E_FAIL, 0x80004005, written as a signed 32-bit decimal. A failure entry is expected as the
// message, a line break and this number, for example "SaveRequest failed!\n-2147467259\n".
const char* const kEFailDetails = "-2147467259\n";

// One row of the table that the first test runs against each kind of frame answer.
struct SignalCase
{
    // Labels the row in test output. The part before the first space must be the exact method
    // name, because the failing case looks for it behind "CFrameSignals::" in the log.
    const char* signal;
    // Sends the signal; the result of the boolean signals, true for the others.
    std::function<bool(CDTMBaseImpl&)> send;
    // The key under which the fake frame's log both takes the prepared answer and counts the
    // calls, so it has to match the logged "Interface::Method" text exactly.
    const char* frameMethod;
    // The frame interface the signal needs (IFdtContainer: no container set).
    GUID frameInterface;
    // Logged (level 1) when the frame's method fails; null: the result is ignored.
    const char* failureMessage;
    // Boolean signals: logged (level 1) when the frame answers FALSE.
    const char* refusalEntry;
    // Set when the signal itself returns a result. Only then does the test look at what send
    // returned, as the true of the other rows comes from Void and says nothing about the frame.
    bool boolean;
};

// Wraps a signal without a result so that it fits the bool signature of SignalCase::send.
bool Void(const std::function<void()>& send)
{
    send();
    return true;
}

// Builds 21 rows for the 19 signals: the scan response and the audit-trail transaction have two
// each, since their content or argument decides which frame method is called. The row lambdas that
// use the local strings capture them by value, because they run after this function has returned.
// The inner lambdas may capture by reference, as Void runs them at once.
std::vector<SignalCase> SignalCases()
{
    // The document decides the route: this one is expected at IDtmEvents, while the "<Other/>" of
    // the next scan row is expected at IDtmScanResponseEvents.
    const _bstr_t scan = SampleDocument("TopologyScan.xml");
    // Has to be a valid audit-trail event, since SignalAuditTrailEvent drops a document that does
    // not validate and the row would then count no call.
    const _bstr_t audit = SampleDocument("AuditTrailFunctionEvent.xml");
    const _bstr_t a(u"first");
    const _bstr_t b(u"second");
    const _bstr_t invoke(u"invoke-7");
    // SignalExplorerEvent2 is expected at OnExplorerEvent4, whereas 1 and 3 keep their numbers. A
    // refused transaction logs the same first line as a failed one, but with 0 in place of the
    // HRESULT. Upload and download are sent with false, so these rows do not touch the status that
    // a successful transfer changes.
    return {
        {"SignalParameterChanged", [](CDTMBaseImpl& d) { return Void([&] { d.Signals().SignalParameterChanged(); }); },
         "IDtmEvents::OnParameterChanged", uuidof<IDtmEvents>(), "OnParameterChanged failed!", nullptr, false},
        {"SignalSaveRequest", [](CDTMBaseImpl& d) { return d.Signals().SignalSaveRequest(); }, "IFdtContainer::SaveRequest",
         uuidof<IFdtContainer>(), "SaveRequest failed!", "SaveRequest was not accepted!\n\n", true},
        {"SignalFunctionChanged", [](CDTMBaseImpl& d) { return Void([&] { d.Signals().SignalFunctionChanged(); }); },
         "IDtmEvents::OnFunctionChanged", uuidof<IDtmEvents>(), "OnFunctionChanged failed!", nullptr, false},
        {"SignalFunctionFinished",
         [=](CDTMBaseImpl& d) { return Void([&] { d.Signals().SignalFunctionFinished(invoke, true); }); },
         "IDtmEvents::OnInvokedFunctionFinished", uuidof<IDtmEvents>(), "OnInvokedFunctionFinished failed!", nullptr,
         false},
        {"SingalApplicationClosed", [=](CDTMBaseImpl& d) { return Void([&] { d.Signals().SingalApplicationClosed(invoke); }); },
         "IDtmEvents::OnApplicationClosed", uuidof<IDtmEvents>(), "OnApplicationClosed failed!", nullptr, false},
        {"SignalPreparedToRelease", [](CDTMBaseImpl& d) { return Void([&] { d.Signals().SignalPreparedToRelease(); }); },
         "IDtmEvents::OnPreparedToRelease", uuidof<IDtmEvents>(), "OnPreparedToRelease failed!", nullptr, false},
        {"SignalScanResponse (topology scan)",
         [=](CDTMBaseImpl& d) { return Void([&] { d.Signals().SignalScanResponse(invoke, scan); }); },
         "IDtmEvents::OnScanResponse", uuidof<IDtmEvents>(), "OnScanResponse failed!", nullptr, false},
        {"SignalScanResponse (other response)",
         [=](CDTMBaseImpl& d) { return Void([&] { d.Signals().SignalScanResponse(invoke, _bstr_t(u"<Other/>")); }); },
         "IDtmScanResponseEvents::OnScanResult", uuidof<IDtmScanResponseEvents>(), "OnScanResponse failed!", nullptr,
         false},
        {"SignalError", [=](CDTMBaseImpl& d) { return Void([&] { d.Signals().SignalError(a); }); }, "IDtmEvents::OnErrorMessage",
         uuidof<IDtmEvents>(), "OnErrorMessage failed!", nullptr, false},
        {"SignalOnlineStateChanged", [](CDTMBaseImpl& d) { return Void([&] { d.Signals().SignalOnlineStateChanged(true); }); },
         "IDtmEvents::OnOnlineStateChanged", uuidof<IDtmEvents>(), "OnOnlineStateChanged failed!", nullptr, false},
        {"SignalPreparedToReleaseCommunication",
         [](CDTMBaseImpl& d) { return Void([&] { d.Signals().SignalPreparedToReleaseCommunication(); }); },
         "IDtmEvents::OnPreparedToReleaseCommunication", uuidof<IDtmEvents>(),
         "OnPreparedToReleaseCommunication failed!", nullptr, false},
        {"SignalProgress", [=](CDTMBaseImpl& d) { return Void([&] { d.Signals().SignalProgress(a, 40, true); }); },
         "IDtmEvents::OnProgress", uuidof<IDtmEvents>(), "OnProgress failed!", nullptr, false},
        {"SignalUploadFinished", [=](CDTMBaseImpl& d) { return Void([&] { d.Signals().SignalUploadFinished(invoke, false); }); },
         "IDtmEvents::OnUploadFinished", uuidof<IDtmEvents>(), "OnUploadFinished failed!", nullptr, false},
        {"SignalDownloadFinished",
         [=](CDTMBaseImpl& d) { return Void([&] { d.Signals().SignalDownloadFinished(invoke, false); }); },
         "IDtmEvents::OnDownloadFinished", uuidof<IDtmEvents>(), "OnDownloadFinished failed!", nullptr, false},
        {"SignalPrint", [](CDTMBaseImpl& d) { return Void([&] { d.Signals().SignalPrint(2, false); }); }, "IDtmEvents::OnPrint",
         uuidof<IDtmEvents>(), "OnPrint failed!", nullptr, false},
        {"SignalAuditTrailTransaction (start)", [](CDTMBaseImpl& d) { return d.Signals().SignalAuditTrailTransaction(true); },
         "IDtmAuditTrailEvents::OnStartTransaction", uuidof<IDtmAuditTrailEvents>(), "OnStartTransaction failed!",
         "OnStartTransaction failed!\n0\n", true},
        {"SignalAuditTrailTransaction (end)", [](CDTMBaseImpl& d) { return d.Signals().SignalAuditTrailTransaction(false); },
         "IDtmAuditTrailEvents::OnEndTransaction", uuidof<IDtmAuditTrailEvents>(), "OnEndTransaction failed!",
         "OnEndTransaction failed!\n0\n", true},
        {"SignalAuditTrailEvent", [=](CDTMBaseImpl& d) { return Void([&] { d.Signals().SignalAuditTrailEvent(audit); }); },
         "IDtmAuditTrailEvents::OnAuditTrailEvent", uuidof<IDtmAuditTrailEvents>(), nullptr, nullptr, false},
        {"SignalExplorerEvent1", [=](CDTMBaseImpl& d) { return Void([&] { d.Signals().SignalExplorerEvent1(a, b); }); },
         "IDtmExplorerEvents::OnExplorerEvent1", uuidof<IDtmExplorerEvents>(), nullptr, nullptr, false},
        {"SignalExplorerEvent2", [=](CDTMBaseImpl& d) { return Void([&] { d.Signals().SignalExplorerEvent2(a, b); }); },
         "IDtmExplorerEvents::OnExplorerEvent4", uuidof<IDtmExplorerEvents>(), nullptr, nullptr, false},
        {"SignalExplorerEvent3", [=](CDTMBaseImpl& d) { return Void([&] { d.Signals().SignalExplorerEvent3(a, b); }); },
         "IDtmExplorerEvents::OnExplorerEvent3", uuidof<IDtmExplorerEvents>(), nullptr, nullptr, false},
    };
}

// What the frame does with the signal under test. The first test runs the whole table once for
// each value.
enum class FrameAnswer
{
    Missing, // the frame lacks the interface
    Failing, // the frame's method answers E_FAIL
    No,      // S_OK with VARIANT_FALSE
    Yes,     // S_OK with VARIANT_TRUE
};

const char* Name(FrameAnswer answer)
{
    switch (answer)
    {
    case FrameAnswer::Missing:
        return "interface missing";
    case FrameAnswer::Failing:
        return "failing HRESULT";
    case FrameAnswer::No:
        return "FALSE answer";
    case FrameAnswer::Yes:
        return "TRUE answer";
    }
    // Reached only by a value outside the enumeration; the switch covers the four named ones.
    return "";
}
} // namespace

// Runs each row against each answer, 21 times 4 combinations, and checks three things: whether the
// call reached the frame, what was logged at level 1, and what a boolean signal returned.
TEST(FrameSignals, EverySignalHandlesAMissingInterfaceAFailureAndARefusal)
{
    const std::vector<SignalCase> cases = SignalCases();
    for (FrameAnswer answer : {FrameAnswer::Missing, FrameAnswer::Failing, FrameAnswer::No, FrameAnswer::Yes})
    {
        // Each answer gets a new frame, worker and DTM, so nothing set for one answer reaches the
        // next. Locals are destroyed in reverse order, so the DTM goes before the frame it was
        // built on.
        FakeFrame frame;
        testsupport::ApartmentThread worker("worker");
        TestDtm dtm(frame);
        dtm.Environment();
        for (const SignalCase& c : cases)
        {
            SCOPED_TRACE(std::string(c.signal) + ", " + Name(answer));
            // SaveRequest goes to the container itself, so its "missing" case is a DTM whose
            // container is null, not a frame with one interface taken away.
            const bool noContainer = answer == FrameAnswer::Missing && c.frameInterface == uuidof<IFdtContainer>();
            if (answer == FrameAnswer::Missing)
            {
                if (!noContainer)
                    frame.RemoveInterface(c.frameInterface);
                // Runs on the frame's thread and after the removal, so the DTM is handed the
                // container of a frame that already lacks the interface, or null for the
                // SaveRequest row.
                dtm.OnFrame([&](CDTMBaseImpl& impl) { impl.SetContainer(noContainer ? nullptr : frame.Container()); });
            }
            else if (answer == FrameAnswer::Failing)
                frame.Log().AnswerFailure(c.frameMethod, E_FAIL);
            else if (answer == FrameAnswer::No)
                frame.Log().AnswerNo(c.frameMethod);
            else
                frame.Log().AnswerYes(c.frameMethod);

            // The frame's log keeps growing over all rows of one answer, so the calls of this
            // signal are the difference between two counts.
            const size_t callsBefore = frame.Log().Count(c.frameMethod);
            // Created right before the signal is sent, so that the counts below cover this
            // signal's entries and not those of earlier rows.
            LogTail log;
            // The signal starts on the worker and not on the frame's thread. Run hands back the
            // result, so the signal has ended before the log is read.
            const bool result = worker.Run([&] { return c.send(dtm.Impl()); });
            const std::string written = log.Text();
            const size_t calls = frame.Log().Count(c.frameMethod) - callsBefore;

            if (answer == FrameAnswer::Missing)
            {
                // A frame that lacks the interface is a normal case: no call and no level 1 entry,
                // and a boolean signal reports false.
                EXPECT_EQ(calls, 0u);
                EXPECT_EQ(log.Count("Level: 1"), 0u) << written;
                if (c.boolean)
                {
                    EXPECT_FALSE(result);
                }
                // Completes the frame again for the following rows, many of which need the same
                // interface. The container is set again as well, because the SaveRequest row left
                // it null.
                frame.RestoreInterface(c.frameInterface);
                dtm.OnFrame([&](CDTMBaseImpl& impl) { impl.SetContainer(frame.Container()); });
                // Skips the checks below, which expect exactly one call.
                continue;
            }

            // An ASSERT and not an EXPECT, because the next line dereferences the last logged
            // call.
            ASSERT_EQ(calls, 1u);
            // The call must arrive on the frame's own thread although the worker sent it.
            EXPECT_EQ(frame.Log().Last(c.frameMethod)->threadId, frame.ThreadId());
            // A failing row without a failureMessage, such as the explorer events, drops through
            // to the last branch, where no level 1 entry may appear.
            if (answer == FrameAnswer::Failing && c.failureMessage != nullptr)
            {
                EXPECT_EQ(log.Count("Level: 1"), 1u) << written;
                EXPECT_EQ(log.Count(std::string(c.failureMessage) + "\n" + kEFailDetails), 1u) << written;
                // Cuts the row name at its first space: "SignalAuditTrailTransaction (start)"
                // becomes "SignalAuditTrailTransaction". Without a space find returns npos and
                // substr keeps the whole name.
                EXPECT_EQ(
                    log.Count("CFrameSignals::" + std::string(c.signal).substr(0, std::string(c.signal).find(' '))), 1u)
                    << written;
            }
            else if (answer == FrameAnswer::No && c.refusalEntry != nullptr)
            {
                EXPECT_EQ(log.Count("Level: 1"), 1u) << written;
                EXPECT_EQ(log.Count(c.refusalEntry), 1u) << written;
            }
            else
            {
                // Covers the accepted calls, a FALSE answer to a signal without a result, and
                // failures that the signal ignores.
                EXPECT_EQ(log.Count("Level: 1"), 0u) << written;
            }
            if (c.boolean)
            {
                // A failing call therefore has to give false just like a refusal; TRUE from the
                // frame is the one way to true.
                EXPECT_EQ(result, answer == FrameAnswer::Yes);
            }
            // Takes back the failure or refusal set for this method, so that later rows on the
            // same frame do not meet it.
            frame.Log().AnswerYes(c.frameMethod);
        }
    }
}

namespace
{
// A DTM whose environment is set, signalling from a worker thread.
class SignalFixture : public ::testing::Test
{
protected:
    // Leaves the environment unset. A test calls m_dtm.Environment() itself, so that one of them
    // can signal before the system tag is known.
    SignalFixture() : m_dtm(m_frame) {}

    // Runs work on the worker thread with the DTM's implementation and returns its result. The
    // captures by reference hold because the call does not return before the work has ended.
    template <class F> auto FromWorker(F&& work)
    {
        return m_worker.Run([&] { return work(m_dtm.Impl()); });
    }

    FakeFrame m_frame;
    testsupport::ApartmentThread m_worker{"worker"};
    // Declared after m_frame because its constructor takes the frame; members are built in this
    // order and destroyed in the opposite one.
    TestDtm m_dtm;
};
} // namespace

TEST_F(SignalFixture, SignalsBeforeTheSystemTagPassANullTagAndAnEmptySecondText)
{
    // Sets the container alone, without Environment(), so the DTM can reach the frame but has no
    // system tag yet.
    m_dtm.OnFrame([&](CDTMBaseImpl& impl) { impl.SetContainer(m_frame.Container()); });
    FromWorker([](CDTMBaseImpl& impl) { impl.Signals().SignalParameterChanged(); });
    const auto call = m_frame.Log().Last("IDtmEvents::OnParameterChanged");
    ASSERT_TRUE(call);
    // The two arguments differ on purpose: the tag is a null string, while the second text is
    // empty but not null.
    EXPECT_TRUE(call->IsNull(0));
    EXPECT_FALSE(call->IsNull(1));
    EXPECT_EQ(call->Text(1), u"");
}

TEST_F(SignalFixture, ScanResponsesGoWhereTheFrameCanTakeThem)
{
    m_dtm.Environment();
    const _bstr_t scan = SampleDocument("TopologyScan.xml");
    // Compared character for character below, so the tabs, the single quotes and the space before
    // the closing bracket are part of the expected text.
    const std::u16string emptyScan =
        u"<?xml version='1.0'?>\t\t\t\t\t\t\t\t<TopologyScan xmlns='x-schema:DTMTopologyScanSchema.xml' "
        u"xmlns:dtminfo='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
        u">\t\t\t\t\t\t\t\t</TopologyScan>";

    // A topology scan needs IDtmEvents, whatever else the frame offers.
    m_frame.RemoveInterface(uuidof<IDtmEvents>());
    m_dtm.Environment();
    FromWorker([&](CDTMBaseImpl& impl) { impl.Signals().SignalScanResponse(_bstr_t(u"scan-1"), scan); });
    // OnScanResult is still on offer here, yet a topology scan must not be diverted to it.
    EXPECT_EQ(m_frame.Log().Count("IDtmScanResponseEvents::OnScanResult"), 0u);
    m_frame.RestoreInterface(uuidof<IDtmEvents>());

    // Anything else without IDtmScanResponseEvents: an FDT 1.2 frame gets the empty scan.
    m_frame.RemoveInterface(uuidof<IDtmScanResponseEvents>());
    m_dtm.Environment();
    // One response that cannot be parsed and one well-formed document of another kind: both count
    // as something other than a topology scan.
    for (const _bstr_t& response : {_bstr_t(u"not XML <"), SampleDocument("UserMessage.xml")})
        FromWorker([&](CDTMBaseImpl& impl) { impl.Signals().SignalScanResponse(_bstr_t(u"scan-2"), response); });
    const auto fallbacks = m_frame.Log().Calls("IDtmEvents::OnScanResponse");
    // Only these two responses are in the log, as "scan-1" was sent while IDtmEvents was missing.
    ASSERT_EQ(fallbacks.size(), 2u);
    for (const auto& fallback : fallbacks)
    {
        EXPECT_EQ(fallback.Text(0), u"scan-2");
        // The invoke id is kept while the content is replaced, so the frame still learns that the
        // scan it asked for has ended.
        EXPECT_EQ(fallback.Text(1), emptyScan);
    }

    // An FDT 1.2.1 frame gets nothing.
    m_dtm.OnFrame([](CDTMBaseImpl& impl) { impl.Status().SetFdtVersion(1); });
    FromWorker([&](CDTMBaseImpl& impl) { impl.Signals().SignalScanResponse(_bstr_t(u"scan-3"), _bstr_t(u"<Other/>")); });
    // The count stays at the two earlier fallbacks, so "scan-3" was dropped.
    EXPECT_EQ(m_frame.Log().Count("IDtmEvents::OnScanResponse"), 2u);
}

TEST_F(SignalFixture, SuccessfulUploadAndDownloadUpdateTheStatusEvenWithoutIDtmEvents)
{
    // With IDtmEvents gone the frame cannot be told, which shows that the status update does not
    // depend on that call.
    m_frame.RemoveInterface(uuidof<IDtmEvents>());
    m_dtm.Environment();
    for (bool upload : {true, false})
    {
        SCOPED_TRACE(upload ? "upload" : "download");
        // Both values are set again for each direction, because the upload pass ends with them at
        // false and 3 and the download pass would otherwise prove nothing.
        m_dtm.OnFrame([](CDTMBaseImpl& impl) {
            impl.Status().SetIsModifiedInDevice(true);
            impl.Status().SetDataSetState(1);
        });
        FromWorker([&](CDTMBaseImpl& impl) {
            upload ? impl.Signals().SignalUploadFinished(_bstr_t(u"job"), false)
                   : impl.Signals().SignalDownloadFinished(_bstr_t(u"job"), false);
        });
        // A transfer reported with false leaves the status as it was.
        EXPECT_TRUE(m_dtm.Impl().Status().IsModifiedInDevice());
        EXPECT_EQ(m_dtm.Impl().Status().GetDataSetState(), 1);
        FromWorker([&](CDTMBaseImpl& impl) {
            upload ? impl.Signals().SignalUploadFinished(_bstr_t(u"job"), true)
                   : impl.Signals().SignalDownloadFinished(_bstr_t(u"job"), true);
        });
        // Success clears the modified flag and takes the data set state from 1 to 3, alike for
        // both directions.
        EXPECT_FALSE(m_dtm.Impl().Status().IsModifiedInDevice());
        EXPECT_EQ(m_dtm.Impl().Status().GetDataSetState(), 3);
    }

    m_frame.RestoreInterface(uuidof<IDtmEvents>());
    m_dtm.Environment();
    FromWorker([](CDTMBaseImpl& impl) { impl.Signals().SignalUploadFinished(_bstr_t(u"job"), false); });
    const auto call = m_frame.Log().Last("IDtmEvents::OnUploadFinished");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->Text(0), u"job");
    // The false handed to the signal shows up in the frame's log as the text "0".
    EXPECT_EQ(call->Text(1), u"0");
}

TEST_F(SignalFixture, PrintSendsTheFunctionCallOnlyForAPrintableFunction)
{
    m_dtm.Environment();
    // The last argument makes the difference: function 20 is printable and 21 is not.
    m_dtm.OnFrame([](CDTMBaseImpl& impl) {
        impl.Documents().Functions().AddFunction(20, _bstr_t(u"PRINTABLE_LABEL"), 2, true);
        impl.Documents().Functions().AddFunction(21, _bstr_t(u"SILENT_LABEL"), 2, false);
    });
    LogTail log;
    FromWorker([](CDTMBaseImpl& impl) { impl.Signals().SignalPrint(21, true); });
    // The refused print ends inside the DTM: the frame gets no call, and a single level 1 entry
    // records it.
    EXPECT_EQ(m_frame.Log().Count("IDtmEvents::OnPrint"), 0u);
    EXPECT_EQ(log.Count("Level: 1"), 1u) << log.Text();

    FromWorker([](CDTMBaseImpl& impl) { impl.Signals().SignalPrint(20, true); });
    const auto call = m_frame.Log().Last("IDtmEvents::OnPrint");
    ASSERT_TRUE(call);
    // The system tag after Environment(); before it the tag is null, as the first test of this
    // fixture shows.
    EXPECT_EQ(call->Text(0), u"SYS/KR70");
    EXPECT_NE(call->Utf8(1).find("FDTFunctionCall"), std::string::npos) << call->Utf8(1);
    EXPECT_NE(call->Utf8(1).find("notSupported"), std::string::npos) << call->Utf8(1);
}

TEST_F(SignalFixture, AnAuditTrailEventThatDoesNotValidateIsNotSent)
{
    m_dtm.Environment();
    LogTail log;
    FromWorker([](CDTMBaseImpl& impl) {
        impl.Signals().SignalAuditTrailEvent(_bstr_t(u"<FDT xmlns='x-schema:DTMAuditTrailSchema.xml'><Unknown/></FDT>"));
    });
    // The root and namespace are those of an audit-trail event, but the Unknown element breaks the
    // schema, so the document is logged and held back.
    EXPECT_EQ(m_frame.Log().Count("IDtmAuditTrailEvents::OnAuditTrailEvent"), 0u);
    EXPECT_EQ(log.Count("Level: 1"), 1u) << log.Text();
}

TEST_F(SignalFixture, AnEventValidatedWhereItWasMadeReachesTheFrameAsItIsWithoutASecondValidation)
{
    m_dtm.Environment();
    Framework::CAuditTrailEvent made;
    made.InitVariableEvent(u"PV_Unit", u"bar", u"kPa");
    // Validated here, while the normal schemas are still in place. The result has a type of its
    // own, which SignalValidatedAuditTrailEvent takes in place of plain text.
    const Framework::CValidatedAuditTrailEvent event = made.GetXML();

    // From here on the schema cache refuses the document, so a second
    // validation on the way to the frame would drop it.
    const IXMLDOMSchemaCollectionPtr schemas = GetXMLLoader()->GetSchemaCache();
    GetXMLLoader()->Reset();
    ASSERT_TRUE(GetXMLLoader()->LoadSchemas(
        _bstr_t(testsupport::SourcePath("tests/Framework/Xml/Fixtures/StrictAuditTrail").c_str())));
    LogTail log;
    FromWorker([&](CDTMBaseImpl& impl) { impl.Signals().SignalValidatedAuditTrailEvent(event); });
    // The same text as a document of unknown origin is validated and refused.
    FromWorker([&](CDTMBaseImpl& impl) { impl.Signals().SignalAuditTrailEvent(event.Text()); });
    // The loader is shared, so its cache is put back before the checks; an ASSERT that fails below
    // can then no longer leave the strict schemas behind for other tests.
    GetXMLLoader()->SetSchemaCache(schemas);

    // Two events were sent and one arrived; the argument checks below show that it carries the
    // unchanged text.
    ASSERT_EQ(m_frame.Log().Count("IDtmAuditTrailEvents::OnAuditTrailEvent"), 1u);
    const auto call = m_frame.Log().Last("IDtmAuditTrailEvents::OnAuditTrailEvent");
    EXPECT_EQ(call->Text(0), u"SYS/KR70");
    EXPECT_EQ(call->Text(1), std::u16string(static_cast<const char16_t*>(event.Text())));
    // The single entry belongs to the second send, which the next line confirms by the name of the
    // signal.
    EXPECT_EQ(log.Count("Level: 1"), 1u) << log.Text();
    EXPECT_NE(log.Text().find("CFrameSignals::SignalAuditTrailEvent"), std::string::npos) << log.Text();
}

TEST_F(SignalFixture, ExplorerEventsReachTheExplorerControlOnlyWhenTheFrameHasTheExplorer)
{
    m_dtm.Environment();
    const relationtest::HostedControlRef explorer =
        relationtest::HostedControl::Open(m_dtm, _bstr_t(u"NexaExplorerUI.ExplorerView"), _bstr_t(u"explorer-1"));
    // The frame answers with a failure, and the control must get its notification all the same:
    // what counts is that the frame has the interface, not that the call succeeds.
    m_frame.Log().AnswerFailure("IDtmExplorerEvents::OnExplorerEvent1", E_FAIL);
    FromWorker([](CDTMBaseImpl& impl) { impl.Signals().SignalExplorerEvent1(_bstr_t(u"node"), _bstr_t(u"selected")); });
    // The notification is queued for the control, so the test waits for code 3 before it reads the
    // texts.
    ASSERT_TRUE(explorer->WaitFor(3));
    EXPECT_EQ(explorer->Texts(3), std::vector<std::u16string>{u"selected"});

    m_frame.RemoveInterface(uuidof<IDtmExplorerEvents>());
    FromWorker([](CDTMBaseImpl& impl) { impl.Signals().SignalExplorerEvent3(_bstr_t(u"node"), _bstr_t(u"dropped")); });
    // Anything queued after the event arrives after it; the event itself never came.
    m_dtm.Impl().GetUIManager()->Notify(_bstr_t(u"NexaExplorerUI.ExplorerView"), 4, _bstr_t(u"marker"));
    ASSERT_TRUE(explorer->WaitFor(4));
    // "selected" and "marker" make two; a delivered "dropped" would have been queued before the
    // marker and made it three.
    EXPECT_EQ(explorer->Notifications().size(), 2u);
    EXPECT_EQ(m_frame.Log().Count("IDtmExplorerEvents::OnExplorerEvent3"), 0u);
}
