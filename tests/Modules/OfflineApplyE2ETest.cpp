// The offline control's Apply among the frame's transfers, end to end:
// KR70OfflineUI on the real DTM with the simulated KR70 behind the gated
// channel. Each case is a session as a user and a frame interleave it (the
// damping typed and applied while the DTM's worker is busy or free, an
// upload completed or cancelled, a download, the release of the
// communication, Cancel); at its end the frame's download writes the data
// set to the transmitter, and the audit trail must name exactly the damping
// values that reached the data set, once each, in their order.
#include "OfflineE2ESupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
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
    };
    Kind kind;
    const char16_t* value = u"";
};

struct Session
{
    const char* name;
    std::vector<Step> steps;
    // The damping in the data set at the end (written by the final download).
    double committed;
    // The damping values the audit trail names as changed to.
    std::vector<std::string> audited;
};

Step Type(const char16_t* value)
{
    return Step{Step::Type, value};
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
    {"ValueTypedAfterTheWaitingApplyThenDownloadApplyingFirstAndCancel",
     {kHold, Type(u"6.5"), kApply, Type(u"7"), kDownloadApplyingFirst, kSettle, kCancel},
     7.0,
     {"6.500", "7.000"}},
    // An upload asked next refills the data set from the device: the values
    // were in the data set before, and stay audited.
    {"ValueTypedAfterTheWaitingApplyThenDownloadApplyingFirstAndAnUpload",
     {kHold, Type(u"6.5"), kApply, Type(u"7"), kDownloadApplyingFirst, kUpload, kSettle, kCancel},
     kDeviceDamping,
     {"6.500", "7.000"}},
};

class OfflineApplyEndToEnd : public OfflineControlEndToEndTest, public ::testing::WithParamInterface<Session>
{
protected:
    // The frame's audit-trail transactions that the steps so far end in: one
    // per Apply and upload, two per download that applies first.
    std::size_t m_transactions = 0;
    int m_invokes = 0;
    std::u16string m_lastUpload;

    std::u16string NextInvokeId(const char* kind)
    {
        return testsupport::ToUtf16(std::string(kind) + "-" + std::to_string(++m_invokes));
    }

    // Waits until the DTM has ended the transactions of the steps so far.
    bool TransactionsEnded()
    {
        return m_frame.Log()
            .WaitForCalls("IDtmAuditTrailEvents::OnEndTransaction", m_transactions, kControlPatience)
            .has_value();
    }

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
            TypeInto(control, u"Damping", step.value);
            break;
        case Step::Apply:
            EXPECT_TRUE(ClickActionButton(control, u"Apply"));
            EXPECT_EQ(Buttons(control), kSessionStart);
            ++m_transactions;
            break;
        case Step::Upload:
            m_lastUpload = NextInvokeId("upload");
            ASSERT_TRUE(RequestUpload(m_lastUpload.c_str()));
            ++m_transactions;
            break;
        case Step::UploadRunning:
            m_gate.Close();
            m_lastUpload = NextInvokeId("upload");
            ASSERT_TRUE(RequestUpload(m_lastUpload.c_str()));
            ASSERT_TRUE(m_gate.WaitUntilHeld(kControlPatience));
            EXPECT_EQ(ButtonsOnceThey(control, kAllDisabled), kAllDisabled);
            ++m_transactions;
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
            // An accepted download: the transaction of the values it
            // applied first, then its own.
            if (ok)
                m_transactions += 2;
            break;
        }
        case Step::ReleaseCommunication:
        {
            const std::size_t prepared = m_frame.Log().Count("IDtmEvents::OnPreparedToReleaseCommunication");
            EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return m_dtm->PrepareToReleaseCommunication(r); }), VARIANT_TRUE);
            m_gate.Open();
            ASSERT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToReleaseCommunication", prepared + 1,
                                                   kControlPatience));
            // What waited ran before the worker ended, and so before the DTM
            // said it was prepared.
            const std::size_t ended = m_frame.Log().Count("IDtmAuditTrailEvents::OnEndTransaction");
            EXPECT_EQ(ended, m_transactions) << "an Apply that waited was dropped";
            m_transactions = ended;
            EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return m_dtm->ReleaseCommunication(r); }), VARIANT_TRUE);
            EXPECT_EQ(m_gatedChannel->Connect(m_frame, m_dtm), VARIANT_TRUE);
            break;
        }
        case Step::Cancel:
            m_frame.Log().SetText("IFdtDialog::UserDialog", UserMessageAnswer(u"buttonYes"));
            EXPECT_TRUE(ClickActionButton(control, u"Cancel"));
            EXPECT_TRUE(m_host->WaitClosed(kOfflineInvokeId));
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
};

TEST_P(OfflineApplyEndToEnd, TheAuditTrailNamesTheValuesCommittedToTheDataSet)
{
    const Session& session = GetParam();
    HWND control = OpenThenUpload();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(ShowView(control, u"Signal conditioning"));
    ASSERT_EQ(FieldText(control, u"Damping"), "1.500");
    ASSERT_TRUE(m_device->SetNumber("pressureDampingValue", kDeviceDamping));
    m_frame.Log().Clear();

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
    if (m_host->IsOpen(kOfflineInvokeId))
    {
        EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, OfflineApplyEndToEnd, ::testing::ValuesIn(kSessions),
                         [](const ::testing::TestParamInfo<Session>& info) { return std::string(info.param.name); });

} // namespace
