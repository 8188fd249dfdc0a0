// The offline control's Apply among the frame's transfers, end to end:
// KR70OfflineUI on the real DTM with the simulated KR70 behind the gated
// channel. Each case is a session as a user and a frame interleave it (the
// damping typed and applied while the DTM's worker is busy or free, an
// upload completed or cancelled, a download, the release of the
// communication, Cancel); at its end the frame's download writes the data
// set to the transmitter, and the audit trail must name exactly the damping
// values that reached the data set, once each, in their order, in
// transactions that never overlap. Beside the sessions: an Apply asked while
// the release of the communication drains the worker, the audit of online
// writes, and the data set's state after a download's "apply first".
#include "Contracts/UiKinds.h"
#include "OfflineE2ESupport.h"

#include "Contracts/EditSessionActions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#if !defined(KR70_OFFLINE_UI_LIBRARY_PATH)
#error "KR70_OFFLINE_UI_LIBRARY_PATH names the built offline control library"
#endif

using namespace modtest;

namespace
{

// The damping the data set holds after the session's opening upload, and
// the one the transmitter holds when a later upload reads it.
constexpr double kDataSetDamping = 1.5;
constexpr double kDeviceDamping = 7.5;
// The damping's parameter id.
constexpr LONG kDampingId = 21;

// One step of a session.
struct Step
{
    enum Kind
    {
        // The DTM's worker is held on a read of the device until Settle (or a
        // release of the communication) opens the gate: what follows queues.
        HoldWorker,
        // The DTM's worker runs a device method that waits for the answer to
        // its first page: what follows queues until the release of the
        // communication cancels the method, after it has flushed the queue.
        HoldWorkerOnAMethod,
        // The user types the damping.
        Type,
        // The user presses Apply; the control shows it as done.
        Apply,
        // The frame asks an upload (it waits behind a held worker).
        Upload,
        // The frame asks an upload and it runs: held on its first exchange
        // with the device, so that the user may type during it.
        UploadRunning,
        // The frame cancels the last upload.
        CancelUpload,
        // The frame asks a download while the data set has unapplied values:
        // the user answers the DTM's question with OK (apply them first).
        DownloadApplyingFirst,
        // The frame asks a download while the data set has unapplied values:
        // the user answers Cancel and the DTM refuses the download.
        DownloadRefused,
        // The frame releases the communication (the gate opens) and sets it
        // again once the DTM is prepared.
        ReleaseCommunication,
        // The user presses Cancel and confirms: the control closes.
        Cancel,
        // The gate opens; the DTM works off what waits and the control takes
        // the commands back.
        Settle,
        // While a transfer keeps the control's commands out of reach: the
        // calls the control makes, made directly (the damping set, Apply,
        // Cancel).
        TypeThroughTheDtm,
        ApplyThroughTheDtm,
        DiscardThroughTheDtm,
        // The frame hands the DTM its parameter document (with the bus
        // information that sets the device's polling address).
        ParameterDocument,
    };
    Kind kind;
    const char16_t* value = u"";
    // Type: the field typed into, on the view that shows it.
    const char16_t* field = u"Damping";
    const char16_t* view = u"Signal conditioning";
};

struct Session
{
    const char* name;
    std::vector<Step> steps;
    // The damping in the data set at the end (written by the final download).
    double committed;
    // The damping values the audit trail names as changed to.
    std::vector<std::string> audited;
    // The descriptor the transmitter holds at the end, when the case says.
    const char* descriptor = nullptr;
};

Step Type(const char16_t* value)
{
    return Step{Step::Type, value};
}

Step TypeDescriptor(const char16_t* value)
{
    return Step{Step::Type, value, u"Descriptor", u"Device information"};
}

std::string TrailingSpacesTrimmed(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The case's name in the test's name and messages.
void PrintTo(const Session& session, std::ostream* out)
{
    *out << session.name;
}

const Step kHold{Step::HoldWorker};
const Step kHoldOnAMethod{Step::HoldWorkerOnAMethod};
const Step kApply{Step::Apply};
const Step kUpload{Step::Upload};
const Step kUploadRunning{Step::UploadRunning};
const Step kCancelUpload{Step::CancelUpload};
const Step kDownloadApplyingFirst{Step::DownloadApplyingFirst};
const Step kDownloadRefused{Step::DownloadRefused};
const Step kRelease{Step::ReleaseCommunication};
const Step kCancel{Step::Cancel};
const Step kSettle{Step::Settle};
const Step kApplyThroughTheDtm{Step::ApplyThroughTheDtm};
const Step kDiscardThroughTheDtm{Step::DiscardThroughTheDtm};
const Step kParameterDocument{Step::ParameterDocument};

Step TypeThroughTheDtm(const char16_t* value)
{
    return Step{Step::TypeThroughTheDtm, value};
}

const Session kSessions[] = {
    // An upload the frame asks while an Apply waits goes first and refills
    // the data set from the device: the Apply then commits nothing of its
    // own, and nothing of it is audited.
    {"ApplyOvertakenByACompletedUpload", {kHold, Type(u"6.5"), kApply, kUpload, kSettle}, kDeviceDamping, {}},
    // A cancelled upload leaves the data set as it was: the Apply after it
    // commits its value.
    {"ApplyOvertakenByACancelledUpload",
     {kHold, Type(u"6.5"), kApply, kUpload, kCancelUpload, kSettle},
     6.5,
     {"6.500"}},
    {"ApplyAfterAnOvertakingUpload",
     {kHold, Type(u"6.5"), kApply, kUpload, kSettle, Type(u"3"), kApply, kSettle},
     3.0,
     {"3.000"}},
    {"ApplyAfterAnOvertakingCancelledUpload",
     {kHold, Type(u"6.5"), kApply, kUpload, kCancelUpload, kSettle, Type(u"3"), kApply, kSettle},
     3.0,
     {"6.500", "3.000"}},
    // A value typed while an upload runs goes with the upload's end, and so
    // does its audit event.
    {"ValueTypedDuringACancelledUploadThenApply",
     {kUploadRunning, kCancelUpload, Type(u"9"), kSettle, Type(u"3"), kApply, kSettle},
     3.0,
     {"3.000"}},
    {"ValueTypedDuringACompletedUploadThenApply",
     {kUploadRunning, Type(u"9"), kSettle, Type(u"3"), kApply, kSettle},
     3.0,
     {"3.000"}},
    // The frame's parameter document sets the polling address in the data
    // set and commits nothing the user typed: a value discarded after it
    // never reaches the data set, one applied after it is audited.
    {"ValueTypedThenTheFramesParameterDocumentThenCancel",
     {Type(u"6.5"), kParameterDocument, kCancel},
     kDataSetDamping,
     {}},
    {"ValueTypedThenTheFramesParameterDocumentThenApply",
     {Type(u"6.5"), kParameterDocument, kApply, kSettle},
     6.5,
     {"6.500"}},
    // The release of the communication carries out the Applies that wait.
    {"ApplyWaitingAtTheReleaseOfTheCommunication", {kHoldOnAMethod, Type(u"6.5"), kApply, kRelease}, 6.5, {"6.500"}},
    {"ValueTypedAfterTheWaitingApplyThenReleaseAndCancel",
     {kHoldOnAMethod, Type(u"6.5"), kApply, Type(u"7"), kRelease, kCancel},
     6.5,
     {"6.500"}},
    // After the release, an Apply of the same DTM still takes only what was
    // typed before it.
    {"ApplyAfterTheReleaseTakesOnlyWhatWasTypedBeforeIt",
     {kHoldOnAMethod, Type(u"6.5"), kApply, kRelease, kHold, Type(u"7"), kApply, Type(u"8"), kCancel, kSettle},
     7.0,
     {"6.500", "7.000"}},
    {"ValueTypedAfterTheWaitingApplyThenCancel",
     {kHold, Type(u"6.5"), kApply, Type(u"8"), kCancel, kSettle},
     6.5,
     {"6.500"}},
    // The download's question about unapplied values while an Apply waits.
    {"DownloadRefusedWhileAnApplyWaits", {kHold, Type(u"6.5"), kApply, kDownloadRefused, kSettle}, 6.5, {"6.500"}},
    {"DownloadApplyingFirstWhileAnApplyWaits",
     {kHold, Type(u"6.5"), kApply, kDownloadApplyingFirst, kSettle},
     6.5,
     {"6.500"}},
    // The download's OK commits the unapplied values into the data set: they
    // are audited then, once, whatever discards the working copy later.
    {"DownloadApplyingFirstThenCancel", {Type(u"6.5"), kDownloadApplyingFirst, kSettle, kCancel}, 6.5, {"6.500"}},
    // The download applies the waiting Apply's values and the working
    // copy's as one commit: the data set goes from 1.5 to 7 once.
    {"ValueTypedAfterTheWaitingApplyThenDownloadApplyingFirstAndCancel",
     {kHold, Type(u"6.5"), kApply, Type(u"7"), kDownloadApplyingFirst, kSettle, kCancel},
     7.0,
     {"7.000"}},
    // An upload asked next goes first and supersedes the waiting Apply; the
    // download then applies what it took from the working copy.
    {"ValueTypedAfterTheWaitingApplyThenDownloadApplyingFirstAndAnUpload",
     {kHold, Type(u"6.5"), kApply, Type(u"7"), kDownloadApplyingFirst, kUpload, kSettle, kCancel},
     7.0,
     {"7.000"}},

    // A value typed after an Apply and discarded with Cancel stays
    // discarded when the release of the communication carries out the Apply.
    {"DiscardedValueStaysDiscardedAfterTheRelease",
     {kHoldOnAMethod, Type(u"6.5"), kApply, Type(u"7"), kCancel, kRelease},
     6.5,
     {"6.500"}},
    // A cancelled upload between two Applies leaves each its own values:
    // the second commits the damping and keeps the first's descriptor.
    {"SecondApplyKeepsTheFirstsValuesAfterACancelledUpload",
     {kHold, TypeDescriptor(u"APPLIEDA"), kApply, kUpload, kCancelUpload, TypeThroughTheDtm(u"3"),
      kApplyThroughTheDtm, kSettle},
     3.0,
     {"3.000"},
     "APPLIEDA"},
    // A value typed while a download that applies first waits, then
    // discarded, reaches neither the data set nor the audit trail.
    {"ValueTypedDuringAnApplyFirstDownloadThenCancelStaysDiscarded",
     {kHold, Type(u"6.5"), kApply, kDownloadApplyingFirst, TypeThroughTheDtm(u"8"), kDiscardThroughTheDtm, kSettle},
     6.5,
     {"6.500"}},
    // A download that applies first while an upload runs: its commit runs on
    // the worker after the upload's transaction (which ends with its own
    // event) and before its transfer; the value the user confirmed reaches
    // the device.
    {"ApplyFirstDuringARunningUploadNeitherNestsNorLosesTheValue",
     {kUploadRunning, Type(u"6.5"), kDownloadApplyingFirst, kSettle},
     6.5,
     {"6.500"}},
    // The audit trail names what the commit changed: the last of two values
    // typed before one Apply, nothing for a value typed back.
    {"TwoValuesTypedThenOneApplyAreOneChange", {Type(u"6.5"), Type(u"7"), kApply, kSettle}, 7.0, {"7.000"}},
    {"ValueTypedBackThenApplyIsNoChange", {Type(u"6.5"), Type(u"1.5"), kApply, kSettle}, 1.5, {}},
    // The apply-first commit audits the data set's change, not the values
    // it never held.
    {"ApplyFirstAuditsOnlyTheValueTheDataSetTakes",
     {kHold, Type(u"6.5"), kApply, Type(u"7"), kDownloadApplyingFirst, kSettle},
     7.0,
     {"7.000"}},
};

class OfflineEditsEndToEnd : public OfflineControlEndToEndTest
{
protected:
    int m_invokes = 0;
    std::u16string m_lastUpload;

    std::u16string NextInvokeId(const char* kind)
    {
        return testsupport::ToUtf16(std::string(kind) + "-" + std::to_string(++m_invokes));
    }

    // Waits until the DTM has told the frame the end of every download it
    // accepted and carried out every request asked so far: a checkpoint asked
    // now runs after them (a commit that changes nothing sends no
    // transaction, so the transactions are no sign of it).
    bool TransactionsEnded()
    {
        return (m_downloads == 0 ||
                m_frame.Log().WaitForCalls("IDtmEvents::OnDownloadFinished", m_downloads, kControlPatience).has_value()) &&
               Checkpoint();
    }
    std::size_t m_downloads = 0;

    void Run(HWND control, const Step& step)
    {
        switch (step.kind)
        {
        case Step::HoldWorker:
            ASSERT_TRUE(HoldTheWorkerOnAnOnlineRead());
            break;
        case Step::HoldWorkerOnAMethod:
            ASSERT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                          return _com_ptr_t<IMethodInteraction>(m_dtm)->_StartMethod(Text(u"KR70OnlineUI.UICtrl"),
                                                                                   Text(u"menu_zero"), r);
                      }),
                      VARIANT_TRUE);
            break;
        case Step::Type:
            if (std::u16string(step.view) != u"Signal conditioning")
            {
                ASSERT_TRUE(ShowView(control, step.view));
            }
            TypeInto(control, step.field, step.value);
            if (std::u16string(step.view) != u"Signal conditioning")
            {
                ASSERT_TRUE(ShowView(control, u"Signal conditioning"));
            }
            break;
        case Step::Apply:
            EXPECT_TRUE(ClickActionButton(control, u"Apply"));
            EXPECT_EQ(Buttons(control), kSessionStart);
            break;
        case Step::Upload:
            m_lastUpload = NextInvokeId("upload");
            ASSERT_TRUE(RequestUpload(m_lastUpload.c_str()));
            break;
        case Step::UploadRunning:
            m_gate.Close();
            m_lastUpload = NextInvokeId("upload");
            ASSERT_TRUE(RequestUpload(m_lastUpload.c_str()));
            ASSERT_TRUE(m_gate.WaitUntilHeld(kControlPatience));
            EXPECT_EQ(ButtonsOnceThey(control, kAllDisabled), kAllDisabled);
            break;
        case Step::CancelUpload:
            ASSERT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                          return _com_ptr_t<IDtmOnlineParameter>(m_dtm)->CancelAction(Text(m_lastUpload.c_str()), r);
                      }),
                      VARIANT_TRUE);
            break;
        case Step::DownloadApplyingFirst:
        case Step::DownloadRefused:
        {
            const bool ok = step.kind == Step::DownloadApplyingFirst;
            const std::size_t questions = m_frame.Log().Count("IFdtDialog::UserDialog");
            m_frame.Log().SetText("IFdtDialog::UserDialog", UserMessageAnswer(ok ? u"buttonOk" : u"buttonCancel"));
            EXPECT_EQ(RequestDownload(NextInvokeId("download").c_str()), ok);
            EXPECT_EQ(m_frame.Log().Count("IFdtDialog::UserDialog"), questions + 1);
            if (ok)
                ++m_downloads;
            break;
        }
        case Step::ReleaseCommunication:
        {
            const std::size_t prepared = m_frame.Log().Count("IDtmEvents::OnPreparedToReleaseCommunication");
            EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return m_dtm->PrepareToReleaseCommunication(r); }), VARIANT_TRUE);
            m_gate.Open();
            ASSERT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToReleaseCommunication", prepared + 1,
                                                   kControlPatience));
            // What waited ran before the worker ended (the data set and the
            // audit trail at the end show an Apply dropped).
            EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return m_dtm->ReleaseCommunication(r); }), VARIANT_TRUE);
            EXPECT_EQ(m_gatedChannel->Connect(m_frame, m_dtm), VARIANT_TRUE);
            break;
        }
        case Step::Cancel:
            m_frame.Log().SetText("IFdtDialog::UserDialog", UserMessageAnswer(u"buttonYes"));
            EXPECT_TRUE(ClickActionButton(control, u"Cancel"));
            EXPECT_TRUE(m_host->WaitClosed(kOfflineInvokeId));
            break;
        case Step::TypeThroughTheDtm:
        {
            BSTR error = nullptr;
            EXPECT_EQ(OnFrameIdle([&] {
                          return _com_ptr_t<IParameterAccess>(m_dtm)->_SetParameterValue(1, kDampingId,
                                                                                         Text(step.value), &error);
                      }),
                      S_OK);
            EXPECT_EQ(testsupport::ToUtf8(error != nullptr ? std::u16string(error) : std::u16string()), "");
            SysFreeString(error);
            break;
        }
        case Step::ApplyThroughTheDtm:
        case Step::DiscardThroughTheDtm:
        {
            const LONG action = step.kind == Step::ApplyThroughTheDtm ? EditActionApply : EditActionDiscard;
            EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                          return _com_ptr_t<IParameterAccess>(m_dtm)->_ManageEditSession(1, action, Text(u""), r);
                      }),
                      VARIANT_TRUE);
            break;
        }
        case Step::ParameterDocument:
            ASSERT_NO_FATAL_FAILURE(HandTheFramesParameterDocument());
            break;
        case Step::Settle:
            m_gate.Open();
            ASSERT_TRUE(TransactionsEnded());
            if (m_host->IsOpen(kOfflineInvokeId))
            {
                EXPECT_TRUE(WaitOnFrame([&] { return ActionButtons(control) != kAllDisabled; }));
            }
            break;
        }
    }

    // The audit trail is made of whole transactions, and every transfer
    // that the trail shows started shows its end.
    void ExpectTheAuditTrailWellFormed()
    {
        ExpectWholeTransactions();
        int transfers = 0;
        for (const auto& call : m_frame.Log().Calls("IDtmAuditTrailEvents::OnAuditTrailEvent"))
        {
            const std::string event = call.Utf8(1);
            if (event.find("load started.") != std::string::npos)
                ++transfers;
            else if (event.find("load finished") != std::string::npos ||
                     event.find("load aborted.") != std::string::npos || event.find("Error during") != std::string::npos)
                --transfers;
        }
        EXPECT_EQ(transfers, 0) << "a transfer's end is missing from the audit trail";
    }

    // The user sets the online damping value (the DTM takes it: S_OK and no
    // error text), and asks it written; on the frame's thread, where the DTM
    // lives (its interfaces are asked for, used and released there only).
    void SetOnlineDamping(const char16_t* value)
    {
        EXPECT_EQ(OnFrameIdle([&] {
                      BSTR error = nullptr;
                      const HRESULT hr =
                          _com_ptr_t<IParameterAccess>(m_dtm)->_SetParameterValue(kUiKindOnline, 21, Text(value), &error);
                      const bool refused = error != nullptr && SysStringLen(error) != 0;
                      SysFreeString(error);
                      return refused ? E_FAIL : hr;
                  }),
                  S_OK)
            << testsupport::ToUtf8(value);
    }
    void WriteOnlineDamping()
    {
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                      return _com_ptr_t<IParameterAccess>(m_dtm)->_ManageEditSession(kUiKindOnline, EditActionWrite,
                                                                                      Text(u"21"), r);
                  }),
                  VARIANT_TRUE);
    }

    // The online damping value the DTM shows a control (-1 when none).
    double OnlineDampingShown()
    {
        const std::string data = testsupport::ToUtf8(OnFrameIdle([&] {
            BSTR text = nullptr;
            _com_ptr_t<IParameterAccess>(m_dtm)->_GetControlsViewData(
                kUiKindOnline, Text(u"<ListOfControls id=\"1\"><Control tag=\"21\"/></ListOfControls>"), &text);
            const std::u16string value = text != nullptr ? std::u16string(text) : std::u16string();
            SysFreeString(text);
            return value;
        }));
        std::smatch match;
        return std::regex_search(data, match, std::regex("tag=\"21\"[^>]*?value=\"([^\"]*)\"")) ? std::stod(match[1].str())
                                                                                             : -1.0;
    }

    // The damping values the transmitter received in its write command (34),
    // in their order.
    std::vector<double> DampingWritesReceived()
    {
        std::vector<double> written;
        for (const hartsim::RequestFrame& request : m_device->ReceivedRequests())
        {
            if (request.command != 34 || request.data.size() != 4)
                continue;
            const std::uint32_t bits = (std::uint32_t{request.data[0]} << 24) | (std::uint32_t{request.data[1]} << 16) |
                                       (std::uint32_t{request.data[2]} << 8) | std::uint32_t{request.data[3]};
            written.push_back(static_cast<double>(std::bit_cast<float>(bits)));
        }
        return written;
    }

    // The damping's audited changes as "from->to", the texts shown.
    std::vector<std::string> DampingChangesFromTo()
    {
        const auto display = [](const std::string& event, const std::string& element) {
            const std::string start = "<" + element + "><AuditTrailVariable fdt:display=\"";
            const std::size_t at = event.find(start);
            if (at == std::string::npos)
                return std::string("?");
            return event.substr(at + start.size(), event.find('"', at + start.size()) - at - start.size());
        };
        std::vector<std::string> changes;
        for (const auto& call : m_frame.Log().Calls("IDtmAuditTrailEvents::OnAuditTrailEvent"))
        {
            const std::string event = call.Utf8(1);
            if (event.find("fdt:name=\"pressureDampingValue\"") != std::string::npos &&
                event.find("<ChangedTo>") != std::string::npos)
                changes.push_back(display(event, "ChangedFrom") + "->" + display(event, "ChangedTo"));
        }
        return changes;
    }

    // The control at the damping, as the data set holds it after the upload;
    // the transmitter holds another value by then.
    HWND OpenAtTheDamping()
    {
        HWND control = OfflineControlEndToEndTest::OpenAtTheDamping();
        if (control != nullptr)
        {
            EXPECT_TRUE(m_device->SetNumber("pressureDampingValue", kDeviceDamping));
        }
        return control;
    }
};

class OfflineApplyEndToEnd : public OfflineEditsEndToEnd, public ::testing::WithParamInterface<Session>
{
};

TEST_P(OfflineApplyEndToEnd, TheAuditTrailNamesTheValuesCommittedToTheDataSet)
{
    const Session& session = GetParam();
    HWND control = OpenAtTheDamping();
    ASSERT_NE(control, nullptr);

    for (const Step& step : session.steps)
    {
        SCOPED_TRACE(static_cast<int>(&step - session.steps.data()));
        ASSERT_NO_FATAL_FAILURE(Run(control, step));
    }
    m_gate.Open();
    ASSERT_TRUE(TransactionsEnded());

    // The download writes the data set once nothing is left unapplied; the
    // values the control showed as applied are all in it.
    ASSERT_TRUE(m_device->SetNumber("pressureDampingValue", kDataSetDamping - 1.0));
    ASSERT_NO_FATAL_FAILURE(DownloadOnceNothingIsUnapplied(u"download-final"));
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), session.committed);
    EXPECT_EQ(DampingChangesAudited(), session.audited);
    if (session.descriptor != nullptr)
    {
        EXPECT_EQ(TrailingSpacesTrimmed(m_device->GetText("descriptor").value_or("")), session.descriptor);
    }
    ExpectTheAuditTrailWellFormed();
    if (m_host->IsOpen(kOfflineInvokeId))
    {
        EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, OfflineApplyEndToEnd, ::testing::ValuesIn(kSessions),
                         [](const ::testing::TestParamInfo<Session>& info) { return std::string(info.param.name); });

// The release of the communication drains the worker (here held on a read
// of the device) with its queue closed: an Apply asked then is carried out
// after the drain, not shown as done and dropped. A request the closed queue
// cannot take at all is answered FALSE.
TEST_F(OfflineEditsEndToEnd, ApplyAskedWhileTheReleaseDrainsTheWorkerIsCarriedOut)
{
    HWND control = OpenAtTheDamping();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(HoldTheWorkerOnAnOnlineRead());
    TypeInto(control, u"Damping", u"6.5");
    const std::size_t prepared = m_frame.Log().Count("IDtmEvents::OnPreparedToReleaseCommunication");
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return m_dtm->PrepareToReleaseCommunication(r); }), VARIANT_TRUE);
    ASSERT_TRUE(QueueClosedOnceItRefusesAWrite()) << "the DTM answers TRUE for a request its closed queue refused";
    EXPECT_TRUE(ClickActionButton(control, u"Apply"));
    EXPECT_EQ(Buttons(control), kSessionStart);
    m_gate.Open();
    ASSERT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToReleaseCommunication", prepared + 1,
                                           kControlPatience));
    ASSERT_TRUE(m_frame.Log().WaitForCalls("IDtmAuditTrailEvents::OnEndTransaction", 1, kControlPatience))
        << "the Apply was dropped";
    ReleaseAndReconnect();

    ASSERT_TRUE(m_device->SetNumber("pressureDampingValue", kDataSetDamping - 1.0));
    ASSERT_NO_FATAL_FAILURE(DownloadOnceNothingIsUnapplied(u"download-final"));
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), 6.5);
    EXPECT_EQ(DampingChangesAudited(), (std::vector<std::string>{"6.500"}));
    ExpectTheAuditTrailWellFormed();
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

// An online value the device accepted is audited in the transaction of its
// write, whatever follows (here an upload asked at once); one the user
// typed back before its write is no change; after a download the online
// values are the data set's, which the device then holds.
TEST_F(OfflineEditsEndToEnd, OnlineWriteIsAuditedInItsOwnTransactionBeforeAnUpload)
{
    HWND control = OpenAtTheDamping();
    ASSERT_NE(control, nullptr);
    SetOnlineDamping(u"4");
    WriteOnlineDamping();
    ASSERT_TRUE(WaitOnFrame([&] { return m_device->GetNumber("pressureDampingValue").value_or(0) == 4.0; }));
    ASSERT_TRUE(RequestUpload(u"upload-after-the-write"));
    ASSERT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnUploadFinished", 1, kControlPatience));
    // Typed and typed back: the write sends the device's own value.
    SetOnlineDamping(u"5");
    SetOnlineDamping(u"4");
    WriteOnlineDamping();
    ASSERT_TRUE(RequestUpload(u"upload-after-the-second-write"));
    ASSERT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnUploadFinished", 2, kControlPatience));
    // A download gives the device the data set's 4 again: writing 6 twice,
    // before and after it, changes the device twice.
    SetOnlineDamping(u"6");
    WriteOnlineDamping();
    ASSERT_TRUE(WaitOnFrame([&] { return m_device->GetNumber("pressureDampingValue").value_or(0) == 6.0; }));
    ASSERT_TRUE(RequestDownload(u"download-between-the-writes"));
    ASSERT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnDownloadFinished", 1, kControlPatience));
    ASSERT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), 4.0);
    SetOnlineDamping(u"6");
    WriteOnlineDamping();
    ASSERT_TRUE(WaitOnFrame([&] { return m_device->GetNumber("pressureDampingValue").value_or(0) == 6.0; }));
    ASSERT_TRUE(RequestUpload(u"upload-after-the-last-write"));
    ASSERT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnUploadFinished", 3, kControlPatience));
    EXPECT_EQ(DampingChangesAudited(), (std::vector<std::string>{"4.000", "6.000", "6.000"}));
    ExpectTheAuditTrailWellFormed();
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

// An online write sends the value it was asked with, whatever the user sets
// while it is on its way: here the user sets 6 while the first write (of 4)
// waits on the wire for the identity check it runs itself, after it took its
// value. The device receives 4 and then 6, and the audit trail names each
// change from the device's value before it.
TEST_F(OfflineEditsEndToEnd, AnOnlineWriteSendsItsOwnValueWhateverTheUserSetsMeanwhile)
{
    HWND control = OpenAtTheDamping();
    ASSERT_NE(control, nullptr);
    // A new connection: the next request that needs the device checks its
    // identity first, on the wire.
    const std::size_t prepared = m_frame.Log().Count("IDtmEvents::OnPreparedToReleaseCommunication");
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return m_dtm->PrepareToReleaseCommunication(r); }), VARIANT_TRUE);
    ASSERT_TRUE(
        m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToReleaseCommunication", prepared + 1, kControlPatience));
    ReleaseAndReconnect();
    m_device->ClearHistory();
    // The damping as the DTM last knew it from the device.
    char before[32];
    std::snprintf(before, sizeof before, "%.3f", OnlineDampingShown());
    SetOnlineDamping(u"4");
    m_gate.Close();
    WriteOnlineDamping();
    // The write has taken its value and waits on its identity check.
    ASSERT_TRUE(m_gate.WaitUntilHeld(kControlPatience));
    SetOnlineDamping(u"6");
    WriteOnlineDamping();
    m_gate.Open();
    // Both writes done and their transactions ended.
    ASSERT_TRUE(Checkpoint());
    EXPECT_EQ(DampingWritesReceived(), (std::vector<double>{4.0, 6.0}));
    EXPECT_EQ(DampingChangesFromTo(), (std::vector<std::string>{std::string(before) + "->4.000", "4.000->6.000"}));
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), 6.0);
    ASSERT_TRUE(WaitOnFrame([&] { return OnlineDampingShown() == 6.0; }));
    ExpectTheAuditTrailWellFormed();
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

// An online write that is never sent (here removed from the queue while the
// worker is held on a read of the device) shows the device's value again at
// once, not the value the user set, and lets the device's replies show theirs.
TEST_F(OfflineEditsEndToEnd, AnOnlineWriteNeverSentShowsTheDevicesValueAgainAtOnce)
{
    HWND control = OpenAtTheDamping();
    ASSERT_NE(control, nullptr);
    const auto setAndWrite = [&](const char16_t* value) {
        SetOnlineDamping(value);
        WriteOnlineDamping();
    };
    const auto shown = [&] { return OnlineDampingShown(); };
    // The device holds 4, and the online value shows it.
    setAndWrite(u"4");
    ASSERT_TRUE(WaitOnFrame([&] { return m_device->GetNumber("pressureDampingValue").value_or(0) == 4.0; }));
    ASSERT_TRUE(HoldTheWorkerOnAnOnlineRead());
    setAndWrite(u"7");
    EXPECT_EQ(shown(), 7.0);
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                  return _com_ptr_t<IParameterAccess>(m_dtm)->_CancelQueuedWrites(nullptr, VARIANT_TRUE, r);
              }),
              VARIANT_TRUE);
    // The worker is still held: no read of the device has shown its value yet.
    EXPECT_EQ(shown(), 4.0);
    m_gate.Open();
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

// A value the user sets while an earlier write of the same parameter waits
// (held here behind a read of the device) is the user's: that write sends
// its own value, the user's value is shown again after it and its own write
// sends it.
TEST_F(OfflineEditsEndToEnd, AValueSetWhileAnEarlierWriteWaitsIsTheOneItsOwnWriteSends)
{
    HWND control = OpenAtTheDamping();
    ASSERT_NE(control, nullptr);
    const auto shown = [&] { return OnlineDampingShown(); };
    ASSERT_TRUE(HoldTheWorkerOnAnOnlineRead());
    SetOnlineDamping(u"4");
    WriteOnlineDamping();
    SetOnlineDamping(u"6");
    m_gate.Open();
    // Everything queued before it has run: the read, then the write of 4.
    ASSERT_TRUE(Checkpoint());
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), 4.0);
    EXPECT_EQ(shown(), 6.0);
    WriteOnlineDamping();
    ASSERT_TRUE(Checkpoint());
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), 6.0);
    EXPECT_EQ(shown(), 6.0);
    EXPECT_EQ(DampingChangesAudited(), (std::vector<std::string>{"4.000", "6.000"}));
    ExpectTheAuditTrailWellFormed();
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

// A download's "apply first" commits into the data set as an Apply does: the
// data set is modified and the frame is asked to save it, also when the
// download itself is then cancelled.
TEST_F(OfflineEditsEndToEnd, ApplyFirstMarksTheDataSetModifiedAsAnApplyDoes)
{
    HWND control = OpenAtTheDamping();
    ASSERT_NE(control, nullptr);
    TypeInto(control, u"Damping", u"6.5");
    const std::size_t saves = m_frame.Log().Count("IFdtContainer::SaveRequest");
    m_gate.Close();
    m_frame.Log().SetText("IFdtDialog::UserDialog", UserMessageAnswer(u"buttonOk"));
    ASSERT_TRUE(RequestDownload(u"download-applying-first"));
    ASSERT_TRUE(m_gate.WaitUntilHeld(kControlPatience));
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                  return _com_ptr_t<IDtmOnlineParameter>(m_dtm)->CancelAction(Text(u"download-applying-first"), r);
              }),
              VARIANT_TRUE);
    m_gate.Open();
    ASSERT_TRUE(m_frame.Log().WaitForCalls("IDtmAuditTrailEvents::OnEndTransaction", 2, kControlPatience));
    EXPECT_TRUE(m_frame.Log().WaitForCalls("IFdtContainer::SaveRequest", saves + 1, kControlPatience));
    EXPECT_TRUE(StatusBarShows(control, "tip=\"ValidModified\""));
    EXPECT_EQ(DampingChangesAudited(), (std::vector<std::string>{"6.500"}));
    ExpectTheAuditTrailWellFormed();
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

} // namespace
