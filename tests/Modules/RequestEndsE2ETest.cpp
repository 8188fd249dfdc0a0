// Every request the frame or a control makes of the DTM ends exactly once,
// and what it owned is never lost: KR70OfflineUI on the real DTM with the
// simulated KR70 behind the gated channel, the DTM's worker held on a read of
// the device while the requests queue behind it. Each test names what the
// user and the frame see at the end: the end of every transfer the DTM
// accepted (once, with its result; none for a refused one), the values a
// dropped or refused request took back in the working copy the control reads
// and counted as unapplied, the control's buttons, the transmitter's value,
// and an audit trail of whole transactions (each started once and ended once,
// none nested, none empty) naming each change with the value before it.
#include "Contracts/UiKinds.h"
#include "OfflineE2ESupport.h"
#include "support/FakeControl.h"

#include "Contracts/ControlNotifications.h"
#include "Contracts/EditSessionActions.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#if !defined(KR70_OFFLINE_UI_LIBRARY_PATH)
#error "KR70_OFFLINE_UI_LIBRARY_PATH names the built offline control library"
#endif

using namespace modtest;
using testsupport::ToUtf8;

namespace
{

// The damping's and the polling address's parameter ids.
constexpr LONG kDampingId = 21;
constexpr LONG kPollingAddressId = 1;
// The HART command that reads the damping (with the range and the other output settings).
constexpr std::uint8_t kDampingReadCommand = 15;
// The damping the data set and the transmitter hold after the opening upload.
constexpr double kDataSetDamping = 1.5;

constexpr char kUploadEnd[] = "IDtmEvents::OnUploadFinished";
constexpr char kDownloadEnd[] = "IDtmEvents::OnDownloadFinished";

// One change of the damping as the frame's audit trail names it.
struct Change
{
    std::string from;
    std::string to;
    bool operator==(const Change& other) const { return from == other.from && to == other.to; }
};

void PrintTo(const Change& change, std::ostream* out)
{
    *out << change.from << " -> " << change.to;
}

std::string Take(BSTR text)
{
    std::string taken = text != nullptr ? ToUtf8(std::u16string(text)) : std::string();
    SysFreeString(text);
    return taken;
}

enum class Transfer
{
    Upload,
    Download
};

void PrintTo(Transfer transfer, std::ostream* out)
{
    *out << (transfer == Transfer::Upload ? "Upload" : "Download");
}

class RequestEndsEndToEnd : public OfflineControlEndToEndTest
{
protected:
    explicit RequestEndsEndToEnd(unsigned libraries = kOfflineLibrary) : OfflineControlEndToEndTest(libraries) {}

    // The frame asks a transfer; a download that finds unapplied values asks
    // the user first, who answers `answer`. True when the DTM accepted it.
    bool Ask(Transfer transfer, const char16_t* invokeId, const char16_t* answer = u"buttonOk")
    {
        m_frame.Log().SetText("IFdtDialog::UserDialog", UserMessageAnswer(answer));
        const bool accepted = transfer == Transfer::Upload ? RequestUpload(invokeId) : RequestDownload(invokeId);
        (accepted ? m_accepted : m_refused).push_back({transfer, invokeId});
        return accepted;
    }

    VARIANT_BOOL Cancel(const char16_t* invokeId)
    {
        return OnFrame([&](VARIANT_BOOL* r) {
            return _com_ptr_t<IDtmOnlineParameter>(m_dtm)->CancelAction(Text(invokeId), r);
        });
    }

    // The results of the ends the frame received for that transfer ("-1"
    // done, "0" not), in their order.
    std::vector<std::string> Ends(Transfer transfer, const std::u16string& invokeId)
    {
        std::vector<std::string> results;
        for (const auto& call : m_frame.Log().Calls(transfer == Transfer::Upload ? kUploadEnd : kDownloadEnd))
            if (call.Utf8(0) == ToUtf8(invokeId))
                results.push_back(call.Utf8(1));
        return results;
    }

    // The invoke ids of the download ends the frame received, in their order.
    std::vector<std::string> DownloadEndOrder()
    {
        std::vector<std::string> ids;
        for (const auto& call : m_frame.Log().Calls(kDownloadEnd))
            ids.push_back(call.Utf8(0));
        return ids;
    }

    // Waits until the frame has received the end of that transfer.
    bool EndArrives(Transfer transfer, const std::u16string& invokeId)
    {
        return WaitOnFrame([&] { return !Ends(transfer, invokeId).empty(); });
    }

    // The frame's download at the end: the user answers the question about
    // unapplied values with OK. True when the DTM asked it. Waits for the
    // download's own end.
    bool FinalDownloadAsked()
    {
        const std::size_t questions = m_frame.Log().Count("IFdtDialog::UserDialog");
        EXPECT_TRUE(Ask(Transfer::Download, u"download-final"));
        EXPECT_TRUE(EndArrives(Transfer::Download, u"download-final"));
        return m_frame.Log().Count("IFdtDialog::UserDialog") > questions;
    }

    // The frame prepares the release of the communication.
    void PrepareTheRelease()
    {
        m_prepared = m_frame.Log().Count("IDtmEvents::OnPreparedToReleaseCommunication");
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return m_dtm->PrepareToReleaseCommunication(r); }), VARIANT_TRUE);
    }

    // A release in the frame's order (prepared, then released) and the
    // communication set again; queued behind the caching of the channel on
    // the worker, the checkpoint says that has run.
    void ReleaseInTheFramesOrderAndSetAgain()
    {
        PrepareTheRelease();
        ASSERT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToReleaseCommunication", m_prepared + 1,
                                               kControlPatience));
        ReleaseAndReconnect();
        ASSERT_TRUE(Checkpoint());
        ASSERT_EQ(DtmState(m_frame, m_dtm), "CommunicationSet");
    }

    // The DTM's log: its size now, and what was written after a size taken before.
    static std::size_t DtmLogSize() { return ReadFile(DtmLogFile(ControlE2EAppData().Path())).size(); }
    static std::string DtmLogSince(std::size_t start)
    {
        return ReadFile(DtmLogFile(ControlE2EAppData().Path())).substr(start);
    }

    // After a release, with the communication set anew: an upload through the
    // frame runs and ends with success.
    void AnUploadSucceedsOnTheCommunicationSetAnew()
    {
        ASSERT_TRUE(UploadThroughFrame());
        EXPECT_EQ(m_frame.Log().Last("IDtmEvents::OnUploadFinished")->Utf8(1), "-1")
            << "the upload after the communication was set anew failed";
    }

    // The gate opens, the DTM says it is prepared, the frame releases the
    // communication and sets it again.
    void FinishTheReleaseAndReconnect()
    {
        m_gate.Open();
        ASSERT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToReleaseCommunication", m_prepared + 1,
                                               kControlPatience));
        ReleaseAndReconnect();
    }

    // The value of a parameter in the working copy the offline control reads.
    std::string WorkingCopy(LONG parameterId)
    {
        const std::u16string list =
            u"<ListOfControls id=\"1\"><Control tag=\"" + testsupport::ToUtf16(std::to_string(parameterId)) +
            u"\"/></ListOfControls>";
        const std::string data = m_frame.Run([&] {
            BSTR text = nullptr;
            _com_ptr_t<IParameterAccess>(m_dtm)->_GetControlsViewData(kUiKindOffline, Text(list.c_str()), &text);
            return Take(text);
        });
        std::smatch match;
        const std::regex pattern("tag=\"" + std::to_string(parameterId) + "\"[^>]*?value=\"([^\"]*)\"");
        return std::regex_search(data, match, pattern) ? match[1].str() : "<none>";
    }
    std::optional<double> DampingInTheWorkingCopy()
    {
        const std::string text = WorkingCopy(kDampingId);
        try
        {
            return std::stod(text);
        }
        catch (...)
        {
            return std::nullopt;
        }
    }

    // A value typed, as a control hands it to the DTM (online: the online
    // control's call, whose write is asked apart).
    void SetValue(LONG uiKind, LONG parameterId, const char16_t* value)
    {
        BSTR error = nullptr;
        EXPECT_EQ(OnFrameIdle([&] {
                      return _com_ptr_t<IParameterAccess>(m_dtm)->_SetParameterValue(uiKind, parameterId, Text(value),
                                                                                      &error);
                  }),
                  S_OK);
        EXPECT_EQ(Take(error), "");
    }
    VARIANT_BOOL WriteOnline(LONG parameterId)
    {
        const std::u16string id = testsupport::ToUtf16(std::to_string(parameterId));
        return OnFrame([&](VARIANT_BOOL* r) {
            return _com_ptr_t<IParameterAccess>(m_dtm)->_ManageEditSession(kUiKindOnline, EditActionWrite,
                                                                            Text(id.c_str()), r);
        });
    }
    // The offline control's own calls, for when its buttons are out of reach.
    VARIANT_BOOL EditOffline(LONG action)
    {
        return OnFrame([&](VARIANT_BOOL* r) {
            return _com_ptr_t<IParameterAccess>(m_dtm)->_ManageEditSession(kUiKindOffline, action, Text(u""), r);
        });
    }

    // The damping's changes the frame's audit trail names, in their order.
    std::vector<Change> DampingChanges()
    {
        std::vector<Change> changes;
        const std::regex from("<ChangedFrom><AuditTrailVariable fdt:display=\"([^\"]*)\"");
        const std::regex to("<ChangedTo><AuditTrailVariable fdt:display=\"([^\"]*)\"");
        for (const auto& call : m_frame.Log().Calls("IDtmAuditTrailEvents::OnAuditTrailEvent"))
        {
            const std::string event = call.Utf8(1);
            if (event.find("fdt:name=\"pressureDampingValue\"") == std::string::npos)
                continue;
            std::smatch before;
            std::smatch after;
            std::regex_search(event, before, from);
            std::regex_search(event, after, to);
            changes.push_back({before.empty() ? "" : before[1].str(), after.empty() ? "" : after[1].str()});
        }
        return changes;
    }

    // Every transfer the DTM accepted ended once for the frame; none it
    // refused did.
    void ExpectEveryTransferEndedOnce()
    {
        for (const auto& [transfer, id] : m_accepted)
            EXPECT_EQ(Ends(transfer, id).size(), 1u) << ToUtf8(id) << " accepted";
        for (const auto& [transfer, id] : m_refused)
            EXPECT_EQ(Ends(transfer, id).size(), 0u) << ToUtf8(id) << " refused";
    }

    // On a failure, what the frame received of the transfers and the audit
    // trail, in its order.
    void PrintTheFramesEvents()
    {
        std::string events;
        for (const auto& call : m_frame.Log().Calls())
        {
            if (call.method.find("Finished") == std::string::npos &&
                call.method.find("AuditTrail") == std::string::npos &&
                call.method.find("UserDialog") == std::string::npos)
                continue;
            std::string detail = call.Utf8(call.method.find("OnAuditTrailEvent") != std::string::npos ? 1 : 0);
            std::smatch match;
            if (std::regex_search(detail, match, std::regex("<Comment>([^<]*)</Comment>|fdt:display=\"([^\"]*)\"")))
                detail = match[0].str();
            events += "  " + call.method + " " + detail.substr(0, 120) + "\n";
        }
        std::printf("the frame received:\n%s", events.c_str());
    }

    void TearDown() override
    {
        if (!HasFatalFailure())
        {
            ExpectWholeTransactions();
            ExpectEveryTransferEndedOnce();
        }
        if (HasFailure())
            PrintTheFramesEvents();
        OfflineControlEndToEndTest::TearDown();
    }

    std::vector<std::pair<Transfer, std::u16string>> m_accepted;
    std::vector<std::pair<Transfer, std::u16string>> m_refused;
    std::size_t m_prepared = 0;
};

// A download whose "apply first" the user confirmed waits behind the busy
// worker when the frame releases the communication: the release drops it, the
// frame hears its end (not done), the value it took is back in the working
// copy as unapplied (also one the user had applied, whose Apply waited when
// the download took it: the control's Apply is in reach again), and the next
// download asks again and writes it.
class DroppedApplyFirstEndToEnd : public RequestEndsEndToEnd, public ::testing::WithParamInterface<bool>
{
};

TEST_P(DroppedApplyFirstEndToEnd, TheReleaseGivesItsValuesBackUnapplied)
{
    const bool appliedBefore = GetParam();
    HWND control = OpenAtTheDamping();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(HoldTheWorkerOnAnOnlineRead());
    EXPECT_EQ(TypeInto(control, u"Damping", u"6.5"), "6.500");
    if (appliedBefore)
    {
        EXPECT_TRUE(ClickActionButton(control, u"Apply"));
        EXPECT_EQ(Buttons(control), kSessionStart);
    }
    ASSERT_TRUE(Ask(Transfer::Download, u"download-dropped"));
    PrepareTheRelease();
    // The release drops it (on its own thread) while the worker is still held.
    ASSERT_TRUE(EndArrives(Transfer::Download, u"download-dropped")) << "the release did not end the download";
    ASSERT_NO_FATAL_FAILURE(FinishTheReleaseAndReconnect());

    EXPECT_EQ(DampingInTheWorkingCopy(), 6.5);
    EXPECT_EQ(ButtonsOnceThey(control, kChanged), kChanged);
    EXPECT_EQ(FieldText(control, u"Damping"), "6.500");
    EXPECT_TRUE(FinalDownloadAsked()) << "the confirmed value was not unapplied any more";
    EXPECT_EQ(Ends(Transfer::Download, u"download-dropped"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), 6.5);
    EXPECT_EQ(DampingChanges(), (std::vector<Change>{{"1.500", "6.500"}}));
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

INSTANTIATE_TEST_SUITE_P(RequestEnds, DroppedApplyFirstEndToEnd, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ValueAppliedBefore" : "ValueTyped");
                         });

// Two downloads, each applying first what was typed before it, wait behind
// the busy worker: they run, commit and end in the order asked, so the data
// set and the transmitter end at the value typed last.
TEST_F(RequestEndsEndToEnd, TwoApplyFirstDownloadsCommitAndEndInTheOrderAsked)
{
    HWND control = OpenAtTheDamping();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(HoldTheWorkerOnAnOnlineRead());
    EXPECT_EQ(TypeInto(control, u"Damping", u"6.5"), "6.500");
    ASSERT_TRUE(Ask(Transfer::Download, u"download-1"));
    // The control's commands are out of reach while the download waits; its
    // field hands the value typed to the DTM as before.
    SetValue(kUiKindOffline, kDampingId, u"7");
    ASSERT_TRUE(Ask(Transfer::Download, u"download-2"));
    m_gate.Open();
    ASSERT_TRUE(m_frame.Log().WaitForCalls(kDownloadEnd, 2, kControlPatience));

    EXPECT_EQ(DownloadEndOrder(), (std::vector<std::string>{"download-1", "download-2"}));
    EXPECT_EQ(Ends(Transfer::Download, u"download-1"), (std::vector<std::string>{"-1"}));
    EXPECT_EQ(Ends(Transfer::Download, u"download-2"), (std::vector<std::string>{"-1"}));
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), 7.0);
    EXPECT_EQ(DampingChanges(), (std::vector<Change>{{"1.500", "6.500"}, {"6.500", "7.000"}}));
    EXPECT_EQ(DampingInTheWorkingCopy(), 7.0);
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

// The frame cancels each of two uploads by its own invoke id, the first
// waiting or running, the second waiting: both end for the frame as not done
// and the data set keeps what it held, with the Apply that waited before
// them committed.
struct TwoUploads
{
    const char* name;
    // The first upload runs (held on its first exchange) when the second is
    // asked; else both wait behind the busy worker, after an Apply.
    bool firstRunning;
    double committed;
    std::vector<Change> audited;
};

void PrintTo(const TwoUploads& c, std::ostream* out)
{
    *out << c.name;
}

class TwoUploadsEndToEnd : public RequestEndsEndToEnd, public ::testing::WithParamInterface<TwoUploads>
{
};

TEST_P(TwoUploadsEndToEnd, EachCancelEndsTheUploadOfItsOwnInvokeId)
{
    const TwoUploads& c = GetParam();
    HWND control = OpenAtTheDamping();
    ASSERT_NE(control, nullptr);
    if (c.firstRunning)
    {
        m_gate.Close();
        ASSERT_TRUE(Ask(Transfer::Upload, u"upload-1"));
        ASSERT_TRUE(m_gate.WaitUntilHeld(kControlPatience));
    }
    else
    {
        ASSERT_TRUE(HoldTheWorkerOnAnOnlineRead());
        EXPECT_EQ(TypeInto(control, u"Damping", u"6.5"), "6.500");
        EXPECT_TRUE(ClickActionButton(control, u"Apply"));
        ASSERT_TRUE(Ask(Transfer::Upload, u"upload-1"));
    }
    ASSERT_TRUE(Ask(Transfer::Upload, u"upload-2"));
    // The device holds another value: an upload that ran to its end would
    // bring it into the data set.
    EXPECT_TRUE(m_device->SetNumber("pressureDampingValue", 7.5));
    EXPECT_EQ(Cancel(u"upload-1"), VARIANT_TRUE);
    EXPECT_EQ(Cancel(u"upload-2"), VARIANT_TRUE);
    m_gate.Open();
    EXPECT_TRUE(EndArrives(Transfer::Upload, u"upload-1"));
    // A download asked now ends after both uploads.
    FinalDownloadAsked();
    EXPECT_EQ(Ends(Transfer::Upload, u"upload-1"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(Ends(Transfer::Upload, u"upload-2"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(ButtonsOnceThey(control, kSessionStart), kSessionStart);
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), c.committed);
    EXPECT_EQ(DampingChanges(), c.audited);
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

const TwoUploads kTwoUploads[] = {
    {"BothWaitingAfterAnApply", false, 6.5, {{"1.500", "6.500"}}},
    {"FirstRunning", true, kDataSetDamping, {}},
};

INSTANTIATE_TEST_SUITE_P(RequestEnds, TwoUploadsEndToEnd, ::testing::ValuesIn(kTwoUploads),
                         [](const ::testing::TestParamInfo<TwoUploads>& info) { return std::string(info.param.name); });

// A second transfer under the invoke id of one accepted and not ended (the
// first waiting behind a busy worker, or running) is refused at once: the
// frame's cancel by that id and the end it hears name the first alone, which
// ends once, and the control's buttons come back after it.
struct SameInvokeId
{
    const char* name;
    bool firstRunning;
    Transfer second;
};

void PrintTo(const SameInvokeId& c, std::ostream* out)
{
    *out << c.name;
}

class SameInvokeIdEndToEnd : public RequestEndsEndToEnd, public ::testing::WithParamInterface<SameInvokeId>
{
};

TEST_P(SameInvokeIdEndToEnd, TheSecondIsRefusedAndTheFirstEndsOnce)
{
    const SameInvokeId& c = GetParam();
    HWND control = OpenAtTheDamping();
    ASSERT_NE(control, nullptr);
    if (c.firstRunning)
    {
        m_gate.Close();
    }
    else
    {
        ASSERT_TRUE(HoldTheWorkerOnAnOnlineRead());
    }
    ASSERT_TRUE(Ask(Transfer::Upload, u"same-id"));
    if (c.firstRunning)
    {
        ASSERT_TRUE(m_gate.WaitUntilHeld(kControlPatience));
    }
    ASSERT_FALSE(Ask(c.second, u"same-id")) << "a second transfer under a pending invoke id was accepted";
    // Counted here: the ends of its id are the first's.
    m_refused.pop_back();
    EXPECT_EQ(Cancel(u"same-id"), VARIANT_TRUE);
    m_gate.Open();
    EXPECT_TRUE(EndArrives(Transfer::Upload, u"same-id"));
    FinalDownloadAsked();
    EXPECT_EQ(Ends(Transfer::Upload, u"same-id"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(Ends(Transfer::Download, u"same-id"), (std::vector<std::string>{}));
    EXPECT_EQ(ButtonsOnceThey(control, kSessionStart), kSessionStart);
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

const SameInvokeId kSameInvokeIds[] = {
    {"FirstWaitingSecondADownload", false, Transfer::Download},
    {"FirstRunningSecondAnUpload", true, Transfer::Upload},
};

INSTANTIATE_TEST_SUITE_P(RequestEnds, SameInvokeIdEndToEnd, ::testing::ValuesIn(kSameInvokeIds),
                         [](const ::testing::TestParamInfo<SameInvokeId>& info) { return std::string(info.param.name); });

// An online write asked while the worker is busy, then a transfer that
// changes the device's damping: the transfer goes first, and the write still
// sends the value the user typed for it, audited from the value the device
// held when the write ran (the transfer's), never from the one shown when
// the user typed.
class WriteBeforeATransferEndToEnd : public RequestEndsEndToEnd,
                                     public ::testing::WithParamInterface<Transfer>
{
};

TEST_P(WriteBeforeATransferEndToEnd, TheWriteSendsItsOwnValueAfterTheTransfer)
{
    const Transfer transfer = GetParam();
    const std::u16string id = transfer == Transfer::Upload ? u"upload-after-the-write" : u"download-after-the-write";
    HWND control = OpenAtTheDamping();
    ASSERT_NE(control, nullptr);
    // The upload brings the device's 7.5 (set at the device itself); the
    // download applies 6.5 first and writes it.
    if (transfer == Transfer::Upload)
    {
        EXPECT_TRUE(m_device->SetNumber("pressureDampingValue", 7.5));
    }
    ASSERT_TRUE(HoldTheWorkerOnAnOnlineRead());
    SetValue(kUiKindOnline, kDampingId, u"4");
    EXPECT_EQ(WriteOnline(kDampingId), VARIANT_TRUE);
    if (transfer == Transfer::Download)
        SetValue(kUiKindOffline, kDampingId, u"6.5");
    ASSERT_TRUE(Ask(transfer, id.c_str()));
    m_gate.Open();
    ASSERT_TRUE(EndArrives(transfer, id));
    ASSERT_TRUE(Checkpoint());

    EXPECT_EQ(Ends(transfer, id), (std::vector<std::string>{"-1"}));
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), 4.0);
    // An upload brings the device's 7.5 first; a download writes 6.5 first.
    std::vector<Change> expected;
    if (transfer == Transfer::Upload)
        expected.push_back(Change{"7.500", "4.000"});
    else
        expected = {Change{"1.500", "6.500"}, Change{"6.500", "4.000"}};
    EXPECT_EQ(DampingChanges(), expected);
    ExpectWholeTransactions();
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

INSTANTIATE_TEST_SUITE_P(RequestEnds, WriteBeforeATransferEndToEnd,
                         ::testing::Values(Transfer::Download,
                                           Transfer::Upload),
                         [](const ::testing::TestParamInfo<Transfer>& info) {
                             return std::string(info.param == Transfer::Upload ? "Upload"
                                                                                                     : "Download");
                         });

// A transfer the DTM refuses (its queue closed by the release of the
// communication) or accepts and then drops with the release: a refused one
// is never told started and leaves the typed values as they were; a dropped
// one ends for the frame as not done and gives back the values it took. The
// control's commands come back, with Apply as the values ask, and the next
// download asks about them and writes them.
struct Interrupted
{
    const char* name;
    Transfer transfer;
    bool typed;   // the damping typed (6.5) before the transfer is asked
    bool refused; // asked while the queue is closed; else dropped by the release
};

void PrintTo(const Interrupted& c, std::ostream* out)
{
    *out << c.name;
}

class InterruptedTransferEndToEnd : public RequestEndsEndToEnd, public ::testing::WithParamInterface<Interrupted>
{
};

TEST_P(InterruptedTransferEndToEnd, TheControlGetsItsCommandsAndTheValuesBack)
{
    const Interrupted& c = GetParam();
    const std::u16string id = u"interrupted";
    HWND control = OpenAtTheDamping();
    ASSERT_NE(control, nullptr);
    if (c.typed)
    {
        EXPECT_EQ(TypeInto(control, u"Damping", u"6.5"), "6.500");
    }
    ASSERT_TRUE(HoldTheWorkerOnAnOnlineRead());
    if (c.refused)
    {
        PrepareTheRelease();
        ASSERT_TRUE(QueueClosedOnceItRefusesAWrite());
        EXPECT_FALSE(Ask(c.transfer, id.c_str()));
    }
    else
    {
        EXPECT_TRUE(Ask(c.transfer, id.c_str()));
        PrepareTheRelease();
        // The release drops it (on its own thread) while the worker is still held.
        ASSERT_TRUE(EndArrives(c.transfer, id)) << "the release did not end the transfer";
    }
    ASSERT_NO_FATAL_FAILURE(FinishTheReleaseAndReconnect());

    const std::vector<std::string>& buttons = c.typed ? kChanged : kSessionStart;
    EXPECT_EQ(ButtonsOnceThey(control, buttons), buttons);
    EXPECT_EQ(FieldText(control, u"Damping"), c.typed ? "6.500" : "1.500");
    EXPECT_EQ(DampingInTheWorkingCopy(), c.typed ? 6.5 : kDataSetDamping);
    EXPECT_EQ(FinalDownloadAsked(), c.typed);
    if (!c.refused)
    {
        EXPECT_EQ(Ends(c.transfer, id), (std::vector<std::string>{"0"}));
    }
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), c.typed ? 6.5 : kDataSetDamping);
    EXPECT_EQ(DampingChanges(), (c.typed ? std::vector<Change>{{"1.500", "6.500"}} : std::vector<Change>{}));
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

const Interrupted kInterrupted[] = {
    {"RefusedUpload", Transfer::Upload, true, true},
    {"RefusedDownload", Transfer::Download, true, true},
    {"DroppedDownload", Transfer::Download, false, false},
    {"DroppedUploadThatTookTypedValues", Transfer::Upload, true, false},
};

INSTANTIATE_TEST_SUITE_P(RequestEnds, InterruptedTransferEndToEnd, ::testing::ValuesIn(kInterrupted),
                         [](const ::testing::TestParamInfo<Interrupted>& info) { return std::string(info.param.name); });

// Smaller losses, each a short session of its own.
class SmallerLossesEndToEnd;

struct Loss
{
    const char* name;
    void (SmallerLossesEndToEnd::*session)(HWND control);
};

void PrintTo(const Loss& loss, std::ostream* out)
{
    *out << loss.name;
}

class SmallerLossesEndToEnd : public RequestEndsEndToEnd, public ::testing::WithParamInterface<Loss>
{
protected:
    void SetQueueLimit(const char16_t* limit)
    {
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* done) {
                      return _com_ptr_t<IDTMBaseServices>(m_dtm)->_SetItem(Text(u"MaxNumberOfWorkerQueueItems"),
                                                                            _variant_t(limit), done);
                  }),
                  VARIANT_TRUE);
    }

public:
    // The user typed an online value and its write was cancelled before it
    // ran; after an upload has brought the device's new value, a write back
    // to the value from before the cancel changes the device and is audited
    // from the device's value.
    void CancelledOnlineWriteLeavesNoValueBefore(HWND /*control*/)
    {
        ASSERT_TRUE(HoldTheWorkerOnAnOnlineRead());
        SetValue(kUiKindOnline, kDampingId, u"4");
        EXPECT_EQ(WriteOnline(kDampingId), VARIANT_TRUE);
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                      return _com_ptr_t<IParameterAccess>(m_dtm)->_CancelQueuedWrites(nullptr, VARIANT_TRUE, r);
                  }),
                  VARIANT_TRUE);
        m_gate.Open();
        EXPECT_TRUE(m_device->SetNumber("pressureDampingValue", 7.5));
        ASSERT_TRUE(Ask(Transfer::Upload, u"upload-after-the-cancel"));
        ASSERT_TRUE(EndArrives(Transfer::Upload, u"upload-after-the-cancel"));
        SetValue(kUiKindOnline, kDampingId, u"1.5");
        EXPECT_EQ(WriteOnline(kDampingId), VARIANT_TRUE);
        ASSERT_TRUE(Checkpoint());
        EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), 1.5);
        EXPECT_EQ(DampingChanges(), (std::vector<Change>{{"7.500", "1.500"}}));
    }

    // Cancel, confirmed, while the DTM's queue takes no request: the discard
    // needs no worker, so the control closes and the typed value is gone.
    void DiscardWhileTheQueueIsFull(HWND control)
    {
        EXPECT_EQ(TypeInto(control, u"Damping", u"6.5"), "6.500");
        SetQueueLimit(u"0");
        const std::size_t messages = m_frame.Log().Count("IFdtDialog::UserDialog");
        m_frame.Log().SetText("IFdtDialog::UserDialog", UserMessageAnswer(u"buttonYes"));
        EXPECT_TRUE(ClickActionButton(control, u"Cancel"));
        EXPECT_TRUE(m_host->WaitClosed(kOfflineInvokeId));
        EXPECT_EQ(m_frame.Log().Count("IFdtDialog::UserDialog"), messages + 1) << "more than the question";
        EXPECT_EQ(DampingInTheWorkingCopy(), kDataSetDamping);
        SetQueueLimit(u"20");
        EXPECT_FALSE(FinalDownloadAsked());
        EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), kDataSetDamping);
        EXPECT_EQ(DampingChanges(), (std::vector<Change>{}));
    }

    // A polling address typed and not applied stays in the working copy,
    // unapplied, when the frame hands the DTM its parameter document.
    void TypedPollingAddressSurvivesTheFramesParameterDocument(HWND /*control*/)
    {
        SetValue(kUiKindOffline, kPollingAddressId, u"3");
        ASSERT_EQ(WorkingCopy(kPollingAddressId), "3");
        ASSERT_NO_FATAL_FAILURE(HandTheFramesParameterDocument());
        EXPECT_EQ(WorkingCopy(kPollingAddressId), "3");
        // Still unapplied: a download asks about it (answered Cancel: refused).
        const std::size_t questions = m_frame.Log().Count("IFdtDialog::UserDialog");
        const bool accepted = Ask(Transfer::Download, u"download-asking", u"buttonCancel");
        EXPECT_FALSE(accepted);
        if (accepted)
        {
            EXPECT_TRUE(EndArrives(Transfer::Download, u"download-asking"));
        }
        EXPECT_EQ(m_frame.Log().Count("IFdtDialog::UserDialog"), questions + 1);
        EXPECT_EQ(EditOffline(EditActionDiscard), VARIANT_TRUE);
    }

    // While a download that applies first waits, the values it took are
    // still shown in the working copy, also when the data set takes the
    // frame's parameter document meanwhile; it then writes them.
    void ApplyFirstValuesStayShownWhileTheDownloadWaits(HWND control)
    {
        ASSERT_TRUE(HoldTheWorkerOnAnOnlineRead());
        EXPECT_EQ(TypeInto(control, u"Damping", u"6.5"), "6.500");
        ASSERT_TRUE(Ask(Transfer::Download, u"download-waiting"));
        EXPECT_EQ(DampingInTheWorkingCopy(), 6.5);
        ASSERT_NO_FATAL_FAILURE(HandTheFramesParameterDocument());
        EXPECT_EQ(DampingInTheWorkingCopy(), 6.5);
        m_gate.Open();
        ASSERT_TRUE(EndArrives(Transfer::Download, u"download-waiting"));
        EXPECT_EQ(DampingInTheWorkingCopy(), 6.5);
        EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), 6.5);
        EXPECT_EQ(DampingChanges(), (std::vector<Change>{{"1.500", "6.500"}}));
    }

    // An Apply of a value typed back to the data set's changes nothing: no
    // audit-trail transaction is sent for it (every transaction the frame
    // receives holds an event).
    void ApplyThatChangesNothingSendsNoTransaction(HWND control)
    {
        EXPECT_EQ(TypeInto(control, u"Damping", u"6.5"), "6.500");
        EXPECT_EQ(TypeInto(control, u"Damping", u"1.5"), "1.500");
        EXPECT_TRUE(ClickActionButton(control, u"Apply"));
        FinalDownloadAsked();
        EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), kDataSetDamping);
        EXPECT_EQ(DampingChanges(), (std::vector<Change>{}));
        EXPECT_EQ(m_frame.Log().Count("IDtmAuditTrailEvents::OnStartTransaction"), 1u) << "the download's alone";
    }
};

TEST_P(SmallerLossesEndToEnd, NothingTheUserTypedOrSawIsLost)
{
    HWND control = OpenAtTheDamping();
    ASSERT_NE(control, nullptr);
    ASSERT_NO_FATAL_FAILURE((this->*GetParam().session)(control));
    if (m_host->IsOpen(kOfflineInvokeId))
    {
        EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
    }
}

const Loss kLosses[] = {
    {"CancelledOnlineWriteLeavesNoValueBefore", &SmallerLossesEndToEnd::CancelledOnlineWriteLeavesNoValueBefore},
    {"DiscardWhileTheQueueIsFull", &SmallerLossesEndToEnd::DiscardWhileTheQueueIsFull},
    {"TypedPollingAddressSurvivesTheFramesParameterDocument",
     &SmallerLossesEndToEnd::TypedPollingAddressSurvivesTheFramesParameterDocument},
    {"ApplyFirstValuesStayShownWhileTheDownloadWaits",
     &SmallerLossesEndToEnd::ApplyFirstValuesStayShownWhileTheDownloadWaits},
    {"ApplyThatChangesNothingSendsNoTransaction", &SmallerLossesEndToEnd::ApplyThatChangesNothingSendsNoTransaction},
};

INSTANTIATE_TEST_SUITE_P(RequestEnds, SmallerLossesEndToEnd, ::testing::ValuesIn(kLosses),
                         [](const ::testing::TestParamInfo<Loss>& info) { return std::string(info.param.name); });

// ---- What the offline control shows is what the DTM holds ----------------------------------------

class ControlSeesTheDtmEndToEnd : public RequestEndsEndToEnd
{
protected:
    explicit ControlSeesTheDtmEndToEnd(unsigned libraries = kOfflineLibrary) : RequestEndsEndToEnd(libraries) {}

    // The frame opens the offline control; the control, once it shows a view.
    HWND OpenTheControl()
    {
        const testsupport::ControlHost::Opened opened = OpenOffline();
        EXPECT_EQ(opened.initialized, VARIANT_TRUE);
        if (opened.initialized != VARIANT_TRUE || !WaitOnFrame([&] { return ShownView(opened.window) != nullptr; }))
            return nullptr;
        return opened.window;
    }

    // True once the control shows a view other than `before` (it made its
    // views anew for an end it heard).
    bool ViewsMadeAnew(HWND control, HWND before)
    {
        return WaitOnFrame([&] {
            HWND now = ShownView(control);
            return now != nullptr && now != before;
        });
    }

    // The damping as the control's field shows it, once it reads `expected`
    // (or as it is after a short patience).
    std::string DampingShownOnceIt(HWND control, const std::string& expected)
    {
        WaitOnFrame([&] {
            ClickTreeEntry(control, u"Signal conditioning");
            HWND field = FieldOf(control, u"Damping");
            return field != nullptr && Kr70GetWindowText(field) == testsupport::ToUtf16(expected);
        }, kControlPatience);
        ShowView(control, u"Signal conditioning");
        return FieldText(control, u"Damping");
    }
};

// A control opened while a download waits, the frame then asking an upload
// and cancelling the download: the control pairs the download's end with
// the download (its buttons stay out of reach while the upload waits), and
// once the upload has run it shows the device's value with nothing to apply.
TEST_F(ControlSeesTheDtmEndToEnd, AControlOpenedWhileATransferWaitsTakesNoEndForAnother)
{
    HWND first = OpenAtTheDamping();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
    EXPECT_TRUE(m_device->SetNumber("pressureDampingValue", 7.5));
    ASSERT_TRUE(HoldTheWorkerOnAnOnlineRead());
    ASSERT_TRUE(Ask(Transfer::Download, u"dl-1"));
    HWND control = OpenTheControl();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(ButtonsOnceThey(control, kAllDisabled), kAllDisabled) << "the download waits";
    ASSERT_TRUE(Ask(Transfer::Upload, u"up-2"));
    const HWND before = OnFrameIdle([&] { return ShownView(control); });
    EXPECT_EQ(Cancel(u"dl-1"), VARIANT_TRUE);
    ASSERT_TRUE(EndArrives(Transfer::Download, u"dl-1"));
    ASSERT_TRUE(ViewsMadeAnew(control, before)) << "the control did not take the download's end as its own";
    EXPECT_EQ(Buttons(control), kAllDisabled) << "the upload still waits";
    ASSERT_TRUE(ShowView(control, u"Signal conditioning"));
    EXPECT_EQ(TypeInto(control, u"Damping", u"6.5"), "6.500");
    EXPECT_EQ(Buttons(control), kAllDisabled) << "the upload still waits";

    m_gate.Open();
    ASSERT_TRUE(EndArrives(Transfer::Upload, u"up-2"));
    EXPECT_EQ(ButtonsOnceThey(control, kSessionStart), kSessionStart);
    EXPECT_EQ(DampingShownOnceIt(control, "7.500"), "7.500");
    EXPECT_EQ(DampingInTheWorkingCopy(), 7.5);
    EXPECT_EQ(Ends(Transfer::Upload, u"up-2"), (std::vector<std::string>{"-1"}));
    EXPECT_EQ(DampingChanges(), (std::vector<Change>{}));
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

// Values given back while no control is open: the user pressed OK while the
// worker was busy (the Apply waits), a download took them to apply first,
// and the frame cancelled the download while it waited or the release of
// the communication dropped it. The next control opened shows them unapplied:
// Apply in reach, and its Cancel asks before it drops them; answered No,
// the user applies them and the data set takes them.
class GivenBackWhileClosedEndToEnd : public ControlSeesTheDtmEndToEnd, public ::testing::WithParamInterface<bool>
{
};

TEST_P(GivenBackWhileClosedEndToEnd, TheNextControlShowsThemUnapplied)
{
    const bool release = GetParam();
    HWND control = OpenAtTheDamping();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(HoldTheWorkerOnAnOnlineRead());
    EXPECT_EQ(TypeInto(control, u"Damping", u"6.5"), "6.500");
    EXPECT_TRUE(ClickActionButton(control, u"OK"));
    ASSERT_TRUE(m_host->WaitClosed(kOfflineInvokeId));
    const std::size_t questions = m_frame.Log().Count("IFdtDialog::UserDialog");
    ASSERT_TRUE(Ask(Transfer::Download, u"download-apply-first"));
    EXPECT_EQ(m_frame.Log().Count("IFdtDialog::UserDialog"), questions + 1) << "the download did not ask";
    if (release)
    {
        PrepareTheRelease();
        ASSERT_TRUE(EndArrives(Transfer::Download, u"download-apply-first"));
        ASSERT_NO_FATAL_FAILURE(FinishTheReleaseAndReconnect());
    }
    else
    {
        EXPECT_EQ(Cancel(u"download-apply-first"), VARIANT_TRUE);
        ASSERT_TRUE(EndArrives(Transfer::Download, u"download-apply-first"));
        m_gate.Open();
    }
    ASSERT_TRUE(Checkpoint());
    EXPECT_EQ(DampingInTheWorkingCopy(), 6.5);

    control = OpenTheControl();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(ButtonsOnceThey(control, kChanged), kChanged);
    EXPECT_EQ(DampingShownOnceIt(control, "6.500"), "6.500");
    const std::size_t asked = m_frame.Log().Count("IFdtDialog::UserDialog");
    m_frame.Log().SetText("IFdtDialog::UserDialog", UserMessageAnswer(u"buttonNo"));
    EXPECT_TRUE(ClickActionButton(control, u"Cancel"));
    EXPECT_EQ(m_frame.Log().Count("IFdtDialog::UserDialog"), asked + 1) << "Cancel did not ask";
    EXPECT_TRUE(m_host->IsOpen(kOfflineInvokeId));
    EXPECT_TRUE(ClickActionButton(control, u"Apply"));
    ASSERT_TRUE(Checkpoint());
    EXPECT_EQ(DampingChanges(), (std::vector<Change>{{"1.500", "6.500"}}));
    EXPECT_EQ(Ends(Transfer::Download, u"download-apply-first"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(ButtonsOnceThey(control, kSessionStart), kSessionStart);
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

INSTANTIATE_TEST_SUITE_P(RequestEnds, GivenBackWhileClosedEndToEnd, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "TheReleaseDropsTheDownload" : "TheFrameCancelsTheDownload");
                         });

// A method the online control starts while the worker is busy, dropped by
// the release of the communication: it ends for the control that started
// it, whose method proxy gives the user interface back, so that the control
// closes.
class DroppedMethodEndToEnd : public ControlSeesTheDtmEndToEnd
{
protected:
    DroppedMethodEndToEnd() : ControlSeesTheDtmEndToEnd(kOfflineLibrary | kOnlineLibrary) {}
};

TEST_F(DroppedMethodEndToEnd, AMethodDroppedByTheReleaseEndsForItsControl)
{
    HWND online = OpenOnlineReady();
    ASSERT_NE(online, nullptr);
    ASSERT_TRUE(OnFrameIdle([&] { return ClickTreeEntry(online, DtmText(u"menu_span_zero_butons_Label")); }));
    HWND view = nullptr;
    ASSERT_TRUE(WaitOnFrame([&] { return (view = ShownView(online)) != nullptr &&
                                         Kr70FindWindowByText(view, DtmText(u"menu_zero_Label").c_str()) != nullptr; }));
    const auto closeInReach = [&] {
        HWND close = ActionButton(online, u"Close");
        return close != nullptr && ::IsWindowEnabled(close) != FALSE;
    };
    ASSERT_TRUE(OnFrameIdle(closeInReach));
    ASSERT_TRUE(HoldTheWorkerOnAnOnlineRead());
    ASSERT_TRUE(OnFrameIdle([&] {
        HWND button = Kr70FindWindowByText(view, DtmText(u"menu_zero_Label").c_str());
        const BOOL clicked = button != nullptr ? Kr70Click(button) : FALSE;
        Kr70PumpUntilIdle();
        return clicked != FALSE;
    }));
    // The method waits behind the read: the proxy holds the interface.
    EXPECT_FALSE(OnFrameIdle(closeInReach));
    PrepareTheRelease();
    EXPECT_TRUE(WaitOnFrame(closeInReach, kControlPatience)) << "the dropped method did not end for its control";
    ASSERT_NO_FATAL_FAILURE(FinishTheReleaseAndReconnect());
    EXPECT_EQ(m_host->Close(kOnlineInvokeId), VARIANT_TRUE);
    EXPECT_FALSE(m_host->IsOpen(kOnlineInvokeId)) << "the control could not close";
}

// The user presses OK while the worker is busy: the control closes and gives
// its lock of the data set back while the Apply waits. The Apply held a lock
// from its click, so its commit is saved (the frame asked to save after the
// commit's audit event) also when the frame refuses every lock from the
// control's close on. An Apply that holds no lock (another instance of the
// data set locked it before the click, as the frame tells the DTM) and is
// refused one when it would commit commits nothing: the value stays
// unapplied in the working copy and the next control opened shows it.
// An upload that cannot take the data set's lock reads nothing: the values
// it took from the working copy at its request (here given back to it while
// no control was open) are the user's again, and the next control shows them.
TEST_F(ControlSeesTheDtmEndToEnd, AnUploadRefusedTheLockGivesTheTakenValuesBack)
{
    const _com_ptr_t<IFdtEvents> events(m_dtm);
    HWND control = OpenAtTheDamping();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(HoldTheWorkerOnAnOnlineRead());
    EXPECT_EQ(TypeInto(control, u"Damping", u"6.5"), "6.500");
    EXPECT_TRUE(ClickActionButton(control, u"OK"));
    ASSERT_TRUE(m_host->WaitClosed(kOfflineInvokeId));
    ASSERT_TRUE(Ask(Transfer::Download, u"download-apply-first"));
    EXPECT_EQ(Cancel(u"download-apply-first"), VARIANT_TRUE);
    ASSERT_TRUE(EndArrives(Transfer::Download, u"download-apply-first"));
    ASSERT_TRUE(Ask(Transfer::Upload, u"upload-locked"));
    // Another instance of the data set holds its lock.
    EXPECT_EQ(m_frame.Run([&] { return events->OnLockDataSet(Text(kControlSystemTag), Text(u"")); }), S_OK);
    m_gate.Open();
    ASSERT_TRUE(EndArrives(Transfer::Upload, u"upload-locked"));
    ASSERT_TRUE(Checkpoint());
    EXPECT_EQ(Ends(Transfer::Upload, u"upload-locked"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(DampingChanges(), (std::vector<Change>{}));
    EXPECT_EQ(DampingInTheWorkingCopy(), 6.5);
    EXPECT_EQ(m_frame.Run([&] {
                  VARIANT_BOOL unlocked = VARIANT_FALSE;
                  return events->OnUnlockDataSet(Text(kControlSystemTag), Text(u""), &unlocked);
              }),
              S_OK);
    control = OpenTheControl();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(ButtonsOnceThey(control, kChanged), kChanged);
    EXPECT_TRUE(ClickActionButton(control, u"Apply"));
    ASSERT_TRUE(Checkpoint());
    EXPECT_EQ(DampingChanges(), (std::vector<Change>{{"1.500", "6.500"}}));
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

class ApplyAfterTheCloseEndToEnd : public ControlSeesTheDtmEndToEnd, public ::testing::WithParamInterface<bool>
{
};

TEST_P(ApplyAfterTheCloseEndToEnd, TheCommitIsSavedOrTheValueStaysUnapplied)
{
    const bool lockedElsewhere = GetParam();
    const _com_ptr_t<IFdtEvents> events(m_dtm);
    HWND control = OpenAtTheDamping();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(HoldTheWorkerOnAnOnlineRead());
    EXPECT_EQ(TypeInto(control, u"Damping", u"6.5"), "6.500");
    if (lockedElsewhere)
    {
        EXPECT_EQ(m_frame.Run([&] { return events->OnLockDataSet(Text(kControlSystemTag), Text(u"")); }), S_OK);
    }
    EXPECT_TRUE(ClickActionButton(control, u"OK"));
    ASSERT_TRUE(m_host->WaitClosed(kOfflineInvokeId));
    m_frame.Log().AnswerNo("IFdtContainer::LockDataSet");
    m_frame.Log().Clear();
    m_gate.Open();
    ASSERT_TRUE(Checkpoint());
    if (!lockedElsewhere)
    {
        EXPECT_EQ(DampingChanges(), (std::vector<Change>{{"1.500", "6.500"}}));
        bool audited = false;
        bool savedAfter = false;
        for (const auto& call : m_frame.Log().Calls())
        {
            audited = audited || call.method == "IDtmAuditTrailEvents::OnAuditTrailEvent";
            savedAfter = savedAfter || (audited && call.method == "IFdtContainer::SaveRequest");
        }
        EXPECT_TRUE(savedAfter) << "no save asked after the commit";
        EXPECT_EQ(m_frame.Log().Count("IFdtContainer::UnlockDataSet"), 1u) << "the Apply's lock went back once";
        EXPECT_EQ(DampingInTheWorkingCopy(), 6.5);
        return;
    }
    EXPECT_EQ(DampingChanges(), (std::vector<Change>{}));
    EXPECT_EQ(DampingInTheWorkingCopy(), 6.5);
    m_frame.Log().AnswerYes("IFdtContainer::LockDataSet");
    EXPECT_EQ(m_frame.Run([&] {
                  VARIANT_BOOL unlocked = VARIANT_FALSE;
                  return events->OnUnlockDataSet(Text(kControlSystemTag), Text(u""), &unlocked);
              }),
              S_OK);
    control = OpenTheControl();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(ButtonsOnceThey(control, kChanged), kChanged);
    EXPECT_EQ(DampingShownOnceIt(control, "6.500"), "6.500");
    EXPECT_TRUE(FinalDownloadAsked()) << "the value was not unapplied any more";
    EXPECT_EQ(DampingChanges(), (std::vector<Change>{{"1.500", "6.500"}}));
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

INSTANTIATE_TEST_SUITE_P(RequestEnds, ApplyAfterTheCloseEndToEnd, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "LockedElsewhereAtTheClick" : "LockHeldFromTheClick");
                         });


// ---- The online side: a write the user confirmed reaches the device or is told not written ----

class OnlineRequestEndsEndToEnd : public ControlSeesTheDtmEndToEnd
{
protected:
    OnlineRequestEndsEndToEnd() : ControlSeesTheDtmEndToEnd(kOfflineLibrary | kOnlineLibrary) {}

    // With the worker held, the user sets `written` and asks for its write,
    // then sets `set` and does not write it; the worker goes on, and the
    // write has run once this returns.
    void WriteOneThenSetAnotherBehindTheWorker(const char16_t* written, const char16_t* set)
    {
        ASSERT_TRUE(HoldTheWorkerOnAnOnlineRead());
        SetValue(kUiKindOnline, kDampingId, written);
        EXPECT_EQ(WriteOnline(kDampingId), VARIANT_TRUE);
        SetValue(kUiKindOnline, kDampingId, set);
        m_gate.Open();
        ASSERT_TRUE(Checkpoint());
    }

    // The errors the frame heard, in their order.
    std::vector<std::string> FrameErrors()
    {
        std::vector<std::string> errors;
        for (const auto& call : m_frame.Log().Calls("IDtmEvents::OnErrorMessage"))
            errors.push_back(call.Utf8(1));
        return errors;
    }

    // True once the frame heard an error naming the damping and `value`.
    bool DampingNotWrittenTold(const std::string& value)
    {
        return WaitOnFrame([&] {
            for (const std::string& error : FrameErrors())
                if (error.find("Damping") != std::string::npos && error.find("'" + value + "'") != std::string::npos &&
                    error.find("not written") != std::string::npos)
                    return true;
            return false;
        }, kControlPatience);
    }

    // The changes of a parameter the frame's audit trail names.
    std::vector<Change> ChangesOf(const std::string& name)
    {
        std::vector<Change> changes;
        const std::regex from("<ChangedFrom><AuditTrailVariable fdt:display=\"([^\"]*)\"");
        const std::regex to("<ChangedTo><AuditTrailVariable fdt:display=\"([^\"]*)\"");
        for (const auto& call : m_frame.Log().Calls("IDtmAuditTrailEvents::OnAuditTrailEvent"))
        {
            const std::string event = call.Utf8(1);
            if (event.find("fdt:name=\"" + name + "\"") == std::string::npos)
                continue;
            std::smatch before;
            std::smatch after;
            std::regex_search(event, before, from);
            std::regex_search(event, after, to);
            changes.push_back({before.empty() ? "" : before[1].str(), after.empty() ? "" : after[1].str()});
        }
        return changes;
    }

    // A control's online read of the damping (as a view's reload asks it); the DTM's answer.
    VARIANT_BOOL ReadOnlineDamping()
    {
        return OnFrame([&](VARIANT_BOOL* r) {
            return _com_ptr_t<IParameterAccess>(m_dtm)->_ManageEditSession(kUiKindOnline, EditActionRead, Text(u"21"),
                                                                           r);
        });
    }

    // The damping's online value as the DTM holds it for the online control.
    std::string OnlineDampingHeld()
    {
        const std::u16string list = u"<ListOfControls id=\"1\"><Control tag=\"21\"/></ListOfControls>";
        const std::string data = m_frame.Run([&] {
            BSTR text = nullptr;
            _com_ptr_t<IParameterAccess>(m_dtm)->_GetControlsViewData(kUiKindOnline, Text(list.c_str()), &text);
            return Take(text);
        });
        std::smatch match;
        static const std::regex value("tag=\"21\"[^>]*?value=\"([^\"]*)\"");
        return std::regex_search(data, match, value) ? match[1].str() : "<none>";
    }

    // The online control's damping field, as a person reads it, once it reads `expected`.
    std::string OnlineDampingOnceIt(HWND control, const std::string& expected)
    {
        std::string shown;
        WaitOnFrame([&] { return (shown = ToUtf8(Kr70GetWindowText(FieldOf(control, u"Damping")))) == expected; },
                    kControlPatience);
        return shown;
    }
};

// The device's damping changes at the device itself (a handheld on the loop)
// while an online read of it is on the wire; the user sets 2.5 and writes it
// while the read runs, or once it has come back. The read's reply is what
// the device held when the write ran: the audit event is 3.0 -> 2.5, never
// from the 1.5 the DTM knew before the read.
class WriteAfterAReadEndToEnd : public OnlineRequestEndsEndToEnd, public ::testing::WithParamInterface<bool>
{
};

TEST_P(WriteAfterAReadEndToEnd, TheWriteIsAuditedFromTheValueTheReadBrought)
{
    const bool typedWhileTheReadRuns = GetParam();
    ASSERT_NE(OpenAtTheDamping(), nullptr);
    ASSERT_TRUE(HoldTheWorkerOnAnOnlineRead());
    EXPECT_TRUE(m_device->SetNumber("pressureDampingValue", 3.0));
    if (!typedWhileTheReadRuns)
    {
        m_gate.Open();
        ASSERT_TRUE(Checkpoint());
    }
    SetValue(kUiKindOnline, kDampingId, u"2.5");
    EXPECT_EQ(WriteOnline(kDampingId), VARIANT_TRUE);
    m_gate.Open();
    ASSERT_TRUE(Checkpoint());
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), 2.5);
    EXPECT_EQ(DampingChanges(), (std::vector<Change>{{"3.000", "2.500"}}));
    EXPECT_EQ(FrameErrors(), std::vector<std::string>{});
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

INSTANTIATE_TEST_SUITE_P(RequestEnds, WriteAfterAReadEndToEnd, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "TypedWhileTheReadRuns" : "TypedAfterTheRead");
                         });

// A control reads the damping twice, and the device's damping changes to 7
// at the device itself between the two requests. A read that waits in the
// queue is asked once: the second request joins it, and its reply comes
// after the change. A read whose reply is on its way back (the device
// answered 1.5 before the change) cannot answer the second request: that
// one goes to the device too. Either way the DTM then holds the device's 7.
struct ReadAskedAgainCase
{
    const char* name;
    // What holds the worker when the damping is first asked for: a read of
    // the descriptor (another command) at the wire, or the damping's own read.
    const char16_t* heldRead;
    GatedWire::Hold hold;
    std::size_t dampingReadsSent;
};

class ReadAskedAgainEndToEnd : public OnlineRequestEndsEndToEnd, public ::testing::WithParamInterface<ReadAskedAgainCase>
{
};

TEST_P(ReadAskedAgainEndToEnd, TheDtmHoldsWhatTheDeviceHeldAfterTheSecondRequest)
{
    const ReadAskedAgainCase& c = GetParam();
    ASSERT_NE(OpenAtTheDamping(), nullptr);
    // The first online request checks the device's identity: done before.
    ASSERT_EQ(ReadOnlineDamping(), VARIANT_TRUE);
    ASSERT_TRUE(Checkpoint());
    m_device->ClearHistory();
    ASSERT_TRUE(HoldTheWorkerOnAnOnlineReadOf(c.heldRead, c.hold));
    if (std::u16string(c.heldRead) != u"21")
    {
        EXPECT_EQ(ReadOnlineDamping(), VARIANT_TRUE);
    }
    EXPECT_TRUE(m_device->SetNumber("pressureDampingValue", 7.0));
    EXPECT_EQ(ReadOnlineDamping(), VARIANT_TRUE);
    m_gate.Open();
    ASSERT_TRUE(Checkpoint());
    EXPECT_EQ(OnlineDampingHeld().substr(0, 3), "7.0");
    std::size_t dampingReads = 0;
    for (const hartsim::RequestFrame& request : m_device->ReceivedRequests())
        dampingReads += request.command == kDampingReadCommand ? 1 : 0;
    EXPECT_EQ(dampingReads, c.dampingReadsSent);
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

INSTANTIATE_TEST_SUITE_P(RequestEnds, ReadAskedAgainEndToEnd,
                         ::testing::Values(ReadAskedAgainCase{"WhileTheFirstWaits", u"31", GatedWire::Hold::Request, 1},
                                           ReadAskedAgainCase{"WhileTheFirstsReplyIsOnItsWay", u"21",
                                                              GatedWire::Hold::Reply, 2}),
                         [](const ::testing::TestParamInfo<ReadAskedAgainCase>& info) {
                             return std::string(info.param.name);
                         });

// Both sides at once: the offline user's 6.5 goes with an apply-first
// download, which writes the damping and then fails (the device refuses
// the range values); the online write of 2.5 asked before the download ran
// goes after it. The device held the download's 6.5 when the write ran: the
// write's event is 6.5 -> 2.5, and the online value the DTM shows meanwhile
// is the device's.
TEST_F(OnlineRequestEndsEndToEnd, AWriteAfterAFailedDownloadIsAuditedFromWhatTheDownloadWrote)
{
    ASSERT_NE(OpenAtTheDamping(), nullptr);
    ASSERT_TRUE(HoldTheWorkerOnAnOnlineRead());
    SetValue(kUiKindOnline, kDampingId, u"2.5");
    EXPECT_EQ(WriteOnline(kDampingId), VARIANT_TRUE);
    SetValue(kUiKindOffline, kDampingId, u"6.5");
    ASSERT_TRUE(m_device->InjectFault({hartsim::FaultKind::ResponseCode, 35, 1, 7}));
    ASSERT_TRUE(Ask(Transfer::Download, u"download-fails-later"));
    m_gate.Open();
    ASSERT_TRUE(EndArrives(Transfer::Download, u"download-fails-later"));
    ASSERT_TRUE(Checkpoint());
    EXPECT_EQ(Ends(Transfer::Download, u"download-fails-later"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), 2.5);
    EXPECT_EQ(DampingChanges(), (std::vector<Change>{{"1.500", "6.500"}, {"6.500", "2.500"}}));
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

// A failed download's written values are the device's for the DTM: the online
// value read as the online control reads it shows the download's 6.5 at
// once, before any read of the device.
TEST_F(OnlineRequestEndsEndToEnd, AFailedDownloadsWrittenValuesAreTheDevicesForTheOnlineSide)
{
    ASSERT_NE(OpenAtTheDamping(), nullptr);
    SetValue(kUiKindOffline, kDampingId, u"6.5");
    ASSERT_TRUE(m_device->InjectFault({hartsim::FaultKind::ResponseCode, 35, 1, 7}));
    ASSERT_TRUE(Ask(Transfer::Download, u"download-fails-later"));
    ASSERT_TRUE(EndArrives(Transfer::Download, u"download-fails-later"));
    ASSERT_TRUE(Checkpoint());
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), 6.5);
    const std::u16string list = u"<ListOfControls id=\"1\"><Control tag=\"21\"/></ListOfControls>";
    const std::string data = m_frame.Run([&] {
        BSTR text = nullptr;
        _com_ptr_t<IParameterAccess>(m_dtm)->_GetControlsViewData(kUiKindOnline, Text(list.c_str()), &text);
        return Take(text);
    });
    EXPECT_NE(data.find("value=\"6.5"), std::string::npos) << data;
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

// The frame opens the online control while an upload runs: its device check
// waits, and the control shows "Preparing to read the online data...". The
// frame releases the communication, which drops the check: the control's
// loading page ends, and its normal views come back while the upload still
// holds the worker.
TEST_F(OnlineRequestEndsEndToEnd, ADeviceCheckDroppedByTheReleaseEndsTheLoadingPage)
{
    ASSERT_NE(OpenAtTheDamping(), nullptr);
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
    ASSERT_TRUE(IdentityCheckNeeded());
    m_gate.Close();
    ASSERT_TRUE(Ask(Transfer::Upload, u"upload-running"));
    ASSERT_TRUE(m_gate.WaitUntilHeld(kControlPatience));
    const testsupport::ControlHost::Opened opened = OpenOnline();
    ASSERT_EQ(opened.initialized, VARIANT_TRUE);
    ASSERT_NE(opened.window, nullptr);
    const std::u16string loading = DtmText(u"ONLINE_CONSISTENCY_LOADING");
    EXPECT_TRUE(WaitOnFrame([&] { return Kr70FindWindowByText(opened.window, loading.c_str()) != nullptr; },
                            kControlPatience))
        << OnFrameIdle([&] { return ShownTexts(opened.window); });
    EXPECT_FALSE(OnFrameIdle([&] { return NormalLayoutShown(opened.window); }));
    PrepareTheRelease();
    EXPECT_TRUE(WaitOnFrame([&] { return NormalLayoutShown(opened.window); }, kControlPatience))
        << "the dropped device check did not end for its control; shown:\n"
        << OnFrameIdle([&] { return ShownTexts(opened.window); });
    ASSERT_NO_FATAL_FAILURE(FinishTheReleaseAndReconnect());
    ASSERT_TRUE(EndArrives(Transfer::Upload, u"upload-running"));
    EXPECT_EQ(m_host->Close(kOnlineInvokeId), VARIANT_TRUE);
}

// The frame opens the offline control while the worker is busy: its start
// waits for the worker and, an offline control's, checks nothing. Its end is
// none of the online control's, which shows no loading page: the online
// read of the damping a control asked before it (the device holds 3 by now)
// still runs once the worker is free and brings the device's 3; it is not
// cancelled as the reads of an online control that shows a view anew.
TEST_F(OnlineRequestEndsEndToEnd, TheOfflineControlsStartLeavesTheOnlineControlsReadsToRun)
{
    ASSERT_NE(OpenAtTheDamping(), nullptr);
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
    const testsupport::ControlHost::Opened opened = OpenOnline();
    ASSERT_EQ(opened.initialized, VARIANT_TRUE);
    ASSERT_NE(opened.window, nullptr);
    ASSERT_TRUE(WaitOnFrame([&] { return NormalLayoutShown(opened.window); }));
    ASSERT_TRUE(Checkpoint());
    // A control that hears what the DTM tells every control, in its order.
    testsupport::FakeControl listener{"listener"};
    ASSERT_NO_FATAL_FAILURE(
        RegisterControlFromItsThread(m_frame, m_dtm, listener, u"KR70Listener.UICtrl", u"invoke-listener"));
    const auto readOnline = [&](const char16_t* parameterId) {
        return OnFrame([&](VARIANT_BOOL* r) {
            return _com_ptr_t<IParameterAccess>(m_dtm)->_ManageEditSession(kUiKindOnline, EditActionRead,
                                                                           Text(parameterId), r);
        });
    };

    // The worker held at the wire by a read of the descriptor; a read of the
    // message (another command) and the damping's wait behind it.
    m_gate.Close();
    ASSERT_EQ(readOnline(u"31"), VARIANT_TRUE);
    ASSERT_TRUE(m_gate.WaitUntilHeld(kControlPatience));
    ASSERT_EQ(readOnline(u"30"), VARIANT_TRUE);
    ASSERT_EQ(ReadOnlineDamping(), VARIANT_TRUE);
    ASSERT_TRUE(m_device->SetNumber("pressureDampingValue", 3.0));
    const testsupport::ControlHost::Opened offline = OpenOffline();
    ASSERT_EQ(offline.initialized, VARIANT_TRUE);
    // The descriptor's read ends, the offline control's start runs (before
    // the reads that wait in turn), and the message's read is held.
    m_gate.PassHeld();
    ASSERT_TRUE(m_gate.WaitUntilHeld(kControlPatience));
    // The controls hear the DTM's notifications one after another: once the
    // listener hears the message's read at the wire (after the descriptor's
    // response), the online control has handled whatever the start's end
    // told it.
    const auto heardTheMessagesRead = [&] {
        bool descriptorAnswered = false;
        for (const testsupport::FakeControl::Notification& n : listener.Notifications())
        {
            const std::string text = ToUtf8(n.text);
            if (n.id == NotifyResponseCode && text.find("commandNumber=\"13\"") != std::string::npos)
                descriptorAnswered = true;
            else if (descriptorAnswered && n.id == 1 && text.find("isCommunicating='1'") != std::string::npos)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(WaitOnFrame(heardTheMessagesRead, kControlPatience)) << "the listener did not hear the message's read";
    m_gate.Open();
    ASSERT_TRUE(Checkpoint());
    EXPECT_EQ(OnlineDampingHeld(), "3.000") << "the online read of the damping did not run";

    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                  return _com_ptr_t<IDTMBaseServices>(m_dtm)->_UnregisterActiveXControl(Text(u"invoke-listener"),
                                                                                       VARIANT_FALSE, r);
              }),
              VARIANT_TRUE);
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
    EXPECT_EQ(m_host->Close(kOnlineInvokeId), VARIANT_TRUE);
}

// The release has ended; before the frame releases the communication and
// sets it anew, a control asks for an online read of the damping (a view's
// reload; the device holds 3 by now). The read is taken and ends unrun: the
// stopped provider is not asked to connect (no failed read in the DTM's
// log), nothing reaches the wire (shut meanwhile; the worker goes on with
// what follows the read), and the DTM still holds the 1.5 it knew. Once the
// communication is set anew, a read brings the device's 3.
TEST_F(OnlineRequestEndsEndToEnd, AReadAskedOnceTheReleaseEndedEndsUnrun)
{
    ASSERT_NE(OpenAtTheDamping(), nullptr);
    // A first read checks the identity: a read taken later goes to the device at once.
    ASSERT_EQ(ReadOnlineDamping(), VARIANT_TRUE);
    ASSERT_TRUE(Checkpoint());
    ASSERT_FALSE(IdentityCheckNeeded());
    ASSERT_TRUE(m_device->SetNumber("pressureDampingValue", 3.0));
    PrepareTheRelease();
    ASSERT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToReleaseCommunication", m_prepared + 1,
                                           kControlPatience));

    m_gate.Close();
    const std::size_t logStart = DtmLogSize();
    EXPECT_EQ(ReadOnlineDamping(), VARIANT_TRUE);
    // Queued behind the read on the same worker: it ran, so the read has ended.
    ASSERT_TRUE(Checkpoint()) << "the read asked while the communication was released went to the wire";
    EXPECT_EQ(OnlineDampingHeld(), "1.500");
    const std::string log = DtmLogSince(logStart);
    EXPECT_EQ(log.find("CHartAccessSynchron::Connect"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error reading"), std::string::npos) << log;
    m_gate.Open();

    ASSERT_NO_FATAL_FAILURE(ReleaseAndReconnect());
    EXPECT_EQ(ReadOnlineDamping(), VARIANT_TRUE);
    ASSERT_TRUE(Checkpoint());
    EXPECT_EQ(OnlineDampingHeld(), "3.000");
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

// A frame that releases the communication without having asked for its
// release first (no PrepareToReleaseCommunication; the communication set,
// no connection open), then a control asks for an online read of the damping
// (the device holds 3 by now): in one turn of the frame's thread, or each in
// a turn of its own (the worker has cached the channel before). The release
// answers TRUE and the DTM is Configured; the read is refused or taken and
// ends unrun:
// nothing reaches the wire (shut meanwhile), the stopped provider is never
// asked (no "Class is not initialized", no connect, no failed read in the
// DTM's log), the DTM still holds the 1.5 it knew, and the frame hears no
// prepared-to-release it did not ask for. Once the frame sets the
// communication anew, a read brings the device's 3 and an upload succeeds.
enum class FrameTurns
{
    One,
    Separate
};

class ReleaseWithoutPreparationEndToEnd : public OnlineRequestEndsEndToEnd,
                                          public ::testing::WithParamInterface<FrameTurns>
{
};

TEST_P(ReleaseWithoutPreparationEndToEnd, AReadAfterItEndsUnrunAndTheCommunicationSetAnewWorks)
{
    ASSERT_NE(OpenAtTheDamping(), nullptr);
    // The upload left the connection open (Online), where the frame may not
    // release the communication: a release in the frame's order closes it.
    ASSERT_NO_FATAL_FAILURE(ReleaseInTheFramesOrderAndSetAgain());
    ASSERT_TRUE(m_device->SetNumber("pressureDampingValue", 3.0));
    const std::size_t prepared = m_frame.Log().Count("IDtmEvents::OnPreparedToReleaseCommunication");
    const std::size_t logStart = DtmLogSize();

    m_gate.Close();
    VARIANT_BOOL released = VARIANT_FALSE;
    VARIANT_BOOL read = VARIANT_FALSE;
    if (GetParam() == FrameTurns::One)
    {
        m_frame.Run([&] {
            m_dtm->ReleaseCommunication(&released);
            _com_ptr_t<IParameterAccess>(m_dtm)->_ManageEditSession(kUiKindOnline, EditActionRead, Text(u"21"),
                                                                    &read);
        });
    }
    else
    {
        released = OnFrame([&](VARIANT_BOOL* r) { return m_dtm->ReleaseCommunication(r); });
        read = ReadOnlineDamping();
    }
    EXPECT_EQ(released, VARIANT_TRUE);
    EXPECT_EQ(DtmState(m_frame, m_dtm), "Configured");
    // A read taken has ended once the checkpoint queued behind it ran.
    if (read == VARIANT_TRUE)
    {
        ASSERT_TRUE(Checkpoint()) << "the read asked after the release went to the wire";
    }
    EXPECT_EQ(OnlineDampingHeld(), "1.500");
    const std::string log = DtmLogSince(logStart);
    EXPECT_EQ(log.find("Class is not initialized"), std::string::npos) << log;
    EXPECT_EQ(log.find("CHartAccessSynchron::Connect"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error reading"), std::string::npos) << log;
    EXPECT_EQ(m_frame.Log().Count("IDtmEvents::OnPreparedToReleaseCommunication"), prepared)
        << "the frame heard the end of a preparation it never asked for";
    m_gate.Open();

    EXPECT_EQ(m_gatedChannel->Connect(m_frame, m_dtm), VARIANT_TRUE);
    EXPECT_EQ(ReadOnlineDamping(), VARIANT_TRUE);
    ASSERT_TRUE(Checkpoint());
    EXPECT_EQ(OnlineDampingHeld(), "3.000");
    ASSERT_NO_FATAL_FAILURE(AnUploadSucceedsOnTheCommunicationSetAnew());
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

// A release without its preparation while the worker is busy: in one turn
// of the frame's thread the frame asks for two uploads and releases the
// communication. The first upload holds the worker (its lock of the data set
// waits for the frame's thread); the second waits behind it. The release answers TRUE once
// the first has run to its end with the communication it started with and
// the second has ended dropped, unrun: each upload's end is told once, and
// nothing tries the released communication (no failed connect in the DTM's
// log).
TEST_F(OnlineRequestEndsEndToEnd, AReleaseWithoutPreparationEndsTheUploadsAskedBeforeItOnceUntried)
{
    ASSERT_NE(OpenAtTheDamping(), nullptr);
    ASSERT_NO_FATAL_FAILURE(ReleaseInTheFramesOrderAndSetAgain());
    const std::size_t logStart = DtmLogSize();

    VARIANT_BOOL first = VARIANT_FALSE;
    VARIANT_BOOL second = VARIANT_FALSE;
    VARIANT_BOOL released = VARIANT_FALSE;
    m_frame.Run([&] {
        const _com_ptr_t<IDtmOnlineParameter> transfers(m_dtm);
        transfers->UploadRequest(Text(u"upload-first"), nullptr, &first);
        transfers->UploadRequest(Text(u"upload-second"), nullptr, &second);
        m_dtm->ReleaseCommunication(&released);
    });
    EXPECT_EQ(first, VARIANT_TRUE);
    EXPECT_EQ(second, VARIANT_TRUE);
    EXPECT_EQ(released, VARIANT_TRUE);
    ASSERT_TRUE(EndArrives(Transfer::Upload, u"upload-first"));
    ASSERT_TRUE(EndArrives(Transfer::Upload, u"upload-second"));
    ASSERT_TRUE(Checkpoint());
    EXPECT_EQ(Ends(Transfer::Upload, u"upload-first").size(), 1U);
    EXPECT_EQ(Ends(Transfer::Upload, u"upload-second"), (std::vector<std::string>{"0"}));
    const std::string log = DtmLogSince(logStart);
    EXPECT_EQ(log.find("Class is not initialized"), std::string::npos) << log;
    EXPECT_EQ(log.find("ConnectRequest"), std::string::npos) << log;
    EXPECT_EQ(log.find("CHartAccessSynchron::Connect"), std::string::npos) << log;

    EXPECT_EQ(m_gatedChannel->Connect(m_frame, m_dtm), VARIANT_TRUE);
    ASSERT_NO_FATAL_FAILURE(AnUploadSucceedsOnTheCommunicationSetAnew());
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

// A release without its preparation while the worker needs the frame's
// thread: the frame asks for two uploads; serving the first one's start of
// its audit transaction (the worker runs it, past its look at the
// communication), the frame posts its release of the communication to its
// own thread, so that it runs before the worker's next call (the upload's
// first audit event) is served. The release serves the thread's messages
// while it waits for the worker: that event is answered there, and the frame
// acts on its own from within it, as from any message it serves meanwhile:
// it releases the communication again, prepares its release, asks for
// another upload, and a control asks for an online read. The release
// answers TRUE within the patience (no thread waits for one that waits for
// it); what the frame asked meanwhile is refused (a release at work, the
// communication released) or ends once; each upload's end is told once,
// nothing tries the released communication, and the frame hears a
// prepared-to-release only for a preparation it was answered TRUE. Once the
// frame sets the communication anew, an upload succeeds.
TEST_F(OnlineRequestEndsEndToEnd, AReleaseWithoutPreparationServesTheFramesCallsWhileTheWorkerNeedsTheFrame)
{
    ASSERT_NE(OpenAtTheDamping(), nullptr);
    ASSERT_NO_FATAL_FAILURE(ReleaseInTheFramesOrderAndSetAgain());
    const std::size_t logStart = DtmLogSize();
    const std::size_t preparedBefore = m_frame.Log().Count("IDtmEvents::OnPreparedToReleaseCommunication");

    // What the frame's thread did and saw; shared, should the release never answer.
    struct Turn
    {
        bool armed = false;
        bool releasing = false;
        bool servedDuringTheRelease = false;
        VARIANT_BOOL released = VARIANT_FALSE;
        VARIANT_BOOL releasedAgain = VARIANT_TRUE;
        VARIANT_BOOL prepared = VARIANT_FALSE;
        VARIANT_BOOL upload = VARIANT_FALSE;
        VARIANT_BOOL read = VARIANT_FALSE;
        VARIANT_BOOL setAnew = VARIANT_FALSE;
        std::promise<void> answered;
    };
    const auto turn = std::make_shared<Turn>();
    // Borrowed: the fixture holds the object, and the handler, which the test's
    // thread replaces, must not count references of the frame thread's object.
    IDtm* const dtm = m_dtm;
    testsupport::ApartmentThread& frameThread = m_frame.Thread();
    GatedChannel* const channel = m_gatedChannel.get();
    testsupport::FakeFrame* const frame = &m_frame;
    m_frame.SetCallHandler([turn, dtm, &frameThread, channel, frame](const std::string& method) {
        if (turn->armed && method == "IDtmAuditTrailEvents::OnStartTransaction")
        {
            turn->armed = false;
            frameThread.Post([turn, dtm, channel, frame] {
                turn->releasing = true;
                dtm->ReleaseCommunication(&turn->released);
                turn->releasing = false;
                // Released: the frame sets the communication anew at once.
                if (turn->released == VARIANT_TRUE)
                    turn->setAnew = channel->Connect(*frame, dtm);
                turn->answered.set_value();
            });
        }
        else if (turn->releasing && !turn->servedDuringTheRelease && method == "IDtmAuditTrailEvents::OnAuditTrailEvent")
        {
            turn->servedDuringTheRelease = true;
            dtm->ReleaseCommunication(&turn->releasedAgain);
            dtm->PrepareToReleaseCommunication(&turn->prepared);
            _com_ptr_t<IDtmOnlineParameter>(dtm)->UploadRequest(Text(u"upload-during"), nullptr, &turn->upload);
            _com_ptr_t<IParameterAccess>(dtm)->_ManageEditSession(kUiKindOnline, EditActionRead, Text(u"21"),
                                                                  &turn->read);
        }
    });
    std::future<void> answered = turn->answered.get_future();
    // In one turn: the worker's first call into the frame waits for its end.
    VARIANT_BOOL first = VARIANT_FALSE;
    VARIANT_BOOL second = VARIANT_FALSE;
    m_frame.Run([&] {
        turn->armed = true;
        const _com_ptr_t<IDtmOnlineParameter> transfers(m_dtm);
        transfers->UploadRequest(Text(u"upload-first"), nullptr, &first);
        transfers->UploadRequest(Text(u"upload-second"), nullptr, &second);
    });
    ASSERT_EQ(first, VARIANT_TRUE);
    ASSERT_EQ(second, VARIANT_TRUE);
    ASSERT_EQ(answered.wait_for(kControlPatience), std::future_status::ready)
        << "the release without preparation never answered: it waits for a worker that waits for the frame";
    m_frame.SetCallHandler({});
    EXPECT_EQ(turn->released, VARIANT_TRUE);
    EXPECT_TRUE(turn->servedDuringTheRelease) << "the worker's audit event was not served during the release";
    EXPECT_EQ(turn->releasedAgain, VARIANT_FALSE) << "a second release was served while the first was at work";
    EXPECT_EQ(turn->setAnew, VARIANT_TRUE);

    ASSERT_TRUE(EndArrives(Transfer::Upload, u"upload-first"));
    ASSERT_TRUE(EndArrives(Transfer::Upload, u"upload-second"));
    if (turn->upload == VARIANT_TRUE)
    {
        ASSERT_TRUE(EndArrives(Transfer::Upload, u"upload-during"));
    }
    // A preparation answered TRUE is told its end once.
    if (turn->prepared == VARIANT_TRUE)
    {
        EXPECT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToReleaseCommunication", preparedBefore + 1,
                                               kControlPatience));
    }
    m_frame.Thread().Flush();
    EXPECT_EQ(Ends(Transfer::Upload, u"upload-first").size(), 1U);
    EXPECT_EQ(Ends(Transfer::Upload, u"upload-second"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(Ends(Transfer::Upload, u"upload-during").size(), turn->upload == VARIANT_TRUE ? 1U : 0U);
    EXPECT_EQ(m_frame.Log().Count("IDtmEvents::OnPreparedToReleaseCommunication"),
              preparedBefore + (turn->prepared == VARIANT_TRUE ? 1U : 0U));
    std::string log = DtmLogSince(logStart);
    EXPECT_EQ(log.find("Class is not initialized"), std::string::npos) << log;
    EXPECT_EQ(log.find("ConnectRequest"), std::string::npos) << log;
    EXPECT_EQ(log.find("CHartAccessSynchron::Connect"), std::string::npos) << log;

    ASSERT_NO_FATAL_FAILURE(AnUploadSucceedsOnTheCommunicationSetAnew());
    log = DtmLogSince(logStart);
    EXPECT_EQ(log.find("Class is not initialized"), std::string::npos) << log;
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

INSTANTIATE_TEST_SUITE_P(RequestEnds, ReleaseWithoutPreparationEndToEnd,
                         ::testing::Values(FrameTurns::One, FrameTurns::Separate),
                         [](const ::testing::TestParamInfo<FrameTurns>& info) {
                             return std::string(info.param == FrameTurns::One ? "OneFrameTurn" : "SeparateFrameTurns");
                         });

// The user types 2.5 into the online control's damping (Enter) while the
// worker is busy; the frame then closes the control (or leaves it open) and
// releases the communication, which drops the waiting write. The device keeps
// 1.5 and no change is audited; the frame hears an error naming the damping
// and 2.5; a control still open shows the device's 1.5 again.
class DroppedOnlineWriteEndToEnd : public OnlineRequestEndsEndToEnd, public ::testing::WithParamInterface<bool>
{
};

TEST_P(DroppedOnlineWriteEndToEnd, TheFrameHearsItWasNotWritten)
{
    const bool closed = GetParam();
    ASSERT_NE(OpenAtTheDamping(), nullptr);
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
    // After the upload the device check is the identity check alone.
    const testsupport::ControlHost::Opened opened = OpenOnline();
    ASSERT_EQ(opened.initialized, VARIANT_TRUE);
    HWND online = opened.window;
    ASSERT_NE(online, nullptr);
    ASSERT_TRUE(WaitOnFrame([&] { return NormalLayoutShown(online); }));
    ASSERT_TRUE(ShowView(online, u"Process variables"));
    ASSERT_EQ(OnlineDampingOnceIt(online, "1.500"), "1.500");
    // The view's data show the damping read-only; it takes input once the
    // device's value has come back for it, which the control may hear late.
    ASSERT_TRUE(WaitOnFrame([&] { return FieldTakesInput(FieldOf(online, u"Damping")); }, kControlPatience))
        << "the damping field never took input";
    ASSERT_TRUE(Checkpoint());
    ASSERT_TRUE(HoldTheWorkerOnAnOnlineRead());
    const std::size_t auditBefore = DampingChanges().size();
    ASSERT_TRUE(OnFrameIdle([&] { return TypeIntoField(FieldOf(online, u"Damping"), u"2.5", VK_RETURN); }))
        << "the damping field took no typing";
    ASSERT_EQ(OnlineDampingHeld(), "2.500") << "the DTM does not hold the typed damping";
    if (closed)
    {
        EXPECT_EQ(m_host->Close(kOnlineInvokeId), VARIANT_TRUE);
        online = nullptr;
    }
    PrepareTheRelease();
    EXPECT_TRUE(DampingNotWrittenTold("2.500") || DampingNotWrittenTold("2.5"))
        << ::testing::PrintToString(FrameErrors());
    ASSERT_NO_FATAL_FAILURE(FinishTheReleaseAndReconnect());
    ASSERT_TRUE(Checkpoint());
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), 1.5);
    EXPECT_EQ(DampingChanges().size(), auditBefore);
    if (online != nullptr)
    {
        EXPECT_EQ(OnlineDampingOnceIt(online, "1.500"), "1.500");
        EXPECT_EQ(m_host->Close(kOnlineInvokeId), VARIANT_TRUE);
    }
}

INSTANTIATE_TEST_SUITE_P(RequestEnds, DroppedOnlineWriteEndToEnd, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ControlClosedFirst" : "ControlStillOpen");
                         });

// The lower and upper range values travel in one command. Through the DTM's
// parameter access, as any control may call it: a lower range of 10 set and
// not written, then the upper range written. The device gets the upper range
// and keeps its lower range; the audit trail names the upper range alone,
// from the device's value; the online value of the lower range stays the
// user's 10, waiting for its own write, which then sends it.
TEST_F(OnlineRequestEndsEndToEnd, AWriteSendsTheOtherRangeValueAsTheDeviceHoldsIt)
{
    ASSERT_NE(OpenAtTheDamping(), nullptr);
    const double lower = m_device->GetNumber("lowerRange_value").value_or(-1);
    const double upper = m_device->GetNumber("upperRange_value").value_or(-1);
    ASSERT_NE(lower, 10.0);
    ASSERT_NE(upper, 200.0);
    SetValue(kUiKindOnline, 35, u"10");
    SetValue(kUiKindOnline, 34, u"200");
    EXPECT_EQ(WriteOnline(34), VARIANT_TRUE);
    ASSERT_TRUE(Checkpoint());
    EXPECT_EQ(m_device->GetNumber("upperRange_value").value_or(0), 200.0);
    EXPECT_EQ(m_device->GetNumber("lowerRange_value").value_or(0), lower) << "the unconfirmed lower range was sent";
    EXPECT_EQ(ChangesOf("lowerRange_value"), std::vector<Change>{});
    ASSERT_EQ(ChangesOf("upperRange_value").size(), 1u);
    EXPECT_EQ(ChangesOf("upperRange_value")[0].to, "200.000");
    // Its own write sends it, audited from the device's value.
    EXPECT_EQ(WriteOnline(35), VARIANT_TRUE);
    ASSERT_TRUE(Checkpoint());
    EXPECT_EQ(m_device->GetNumber("lowerRange_value").value_or(0), 10.0);
    EXPECT_EQ(m_device->GetNumber("upperRange_value").value_or(0), 200.0);
    ASSERT_EQ(ChangesOf("lowerRange_value").size(), 1u);
    EXPECT_EQ(ChangesOf("lowerRange_value")[0].to, "10.000");
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

// A write the device refuses leaves the device's value as the device told
// it: the device holds 1.5 and is write protected, the worker is busy; the
// user sets 2.5 and writes it, then sets 4 and does not write it yet. The
// 2.5 write is refused (the frame hears it) and the device keeps 1.5. Once
// the protection is off, the 4 is written: audited 1.500 -> 4.000, never
// from the 2.5 the device refused.
TEST_F(OnlineRequestEndsEndToEnd, ARefusedWriteLeavesTheDevicesValueForTheNextWrite)
{
    ASSERT_NE(OpenAtTheDamping(), nullptr);
    m_device->SetWriteProtected(true);
    ASSERT_NO_FATAL_FAILURE(WriteOneThenSetAnotherBehindTheWorker(u"2.5", u"4"));
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), 1.5);
    EXPECT_TRUE(DampingNotWrittenTold("2.500")) << ::testing::PrintToString(FrameErrors());
    EXPECT_EQ(OnlineDampingHeld(), "4.000") << "the value the user set and did not write";
    m_device->SetWriteProtected(false);
    EXPECT_EQ(WriteOnline(kDampingId), VARIANT_TRUE);
    ASSERT_TRUE(Checkpoint());
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), 4.0);
    EXPECT_EQ(DampingChanges(), (std::vector<Change>{{"1.500", "4.000"}}));
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

// A device that holds the damping in steps of 0.5 s takes the nearest step
// for a value between two and says so with a warning: the device holds 1.5,
// the worker is busy; the user sets 2.6 and writes it, then sets 4 and does
// not write it yet. The device takes 2.5, and that is what the audit trail
// names. The 4, written later, is audited from the 2.5 the device took,
// never from the 2.6 sent.
TEST_F(OnlineRequestEndsEndToEnd, AValueTheDeviceTookAsItsNearestStepIsAuditedAndTheNextWriteIsFromIt)
{
    ASSERT_NE(OpenAtTheDamping(), nullptr);
    m_device->SetDampingStep(0.5f);
    ASSERT_NO_FATAL_FAILURE(WriteOneThenSetAnotherBehindTheWorker(u"2.6", u"4"));
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), 2.5);
    EXPECT_EQ(OnlineDampingHeld(), "4.000") << "the value the user set and did not write";
    EXPECT_EQ(WriteOnline(kDampingId), VARIANT_TRUE);
    ASSERT_TRUE(Checkpoint());
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), 4.0);
    EXPECT_EQ(DampingChanges(), (std::vector<Change>{{"1.500", "2.500"}, {"2.500", "4.000"}}));
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

// A value the user set and has not written stays what the DTM shows through
// the device's replies: the user sets 2.5, the device's damping becomes 3.0
// at the device itself, and an online read of it or a completed upload
// brings the 3.0. The online value shown stays the user's 2.5 (the upload's
// data set holds the device's 3.0); its write then sends the 2.5 that shows,
// audited from the 3.0 the device held.
class ValueSetAndNotWrittenEndToEnd : public OnlineRequestEndsEndToEnd, public ::testing::WithParamInterface<bool>
{
};

TEST_P(ValueSetAndNotWrittenEndToEnd, ItShowsAndIsSentAsTheUserSetIt)
{
    const bool upload = GetParam();
    ASSERT_NE(OpenAtTheDamping(), nullptr);
    SetValue(kUiKindOnline, kDampingId, u"2.5");
    EXPECT_TRUE(m_device->SetNumber("pressureDampingValue", 3.0));
    if (upload)
    {
        ASSERT_TRUE(Ask(Transfer::Upload, u"upload-meanwhile"));
        ASSERT_TRUE(EndArrives(Transfer::Upload, u"upload-meanwhile"));
        EXPECT_EQ(Ends(Transfer::Upload, u"upload-meanwhile"), (std::vector<std::string>{"-1"}));
        EXPECT_EQ(DampingInTheWorkingCopy().value_or(0), 3.0) << "the upload's data set";
    }
    else
    {
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                      return _com_ptr_t<IParameterAccess>(m_dtm)->_ManageEditSession(kUiKindOnline, EditActionRead,
                                                                                      Text(u"21"), r);
                  }),
                  VARIANT_TRUE);
    }
    ASSERT_TRUE(Checkpoint());
    EXPECT_EQ(OnlineDampingHeld(), "2.500") << "the value the user set and did not write";
    EXPECT_EQ(WriteOnline(kDampingId), VARIANT_TRUE);
    ASSERT_TRUE(Checkpoint());
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), 2.5);
    EXPECT_EQ(OnlineDampingHeld(), "2.500");
    EXPECT_EQ(DampingChanges(), (std::vector<Change>{{"3.000", "2.500"}}));
    EXPECT_EQ(FrameErrors(), std::vector<std::string>{});
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

INSTANTIATE_TEST_SUITE_P(RequestEnds, ValueSetAndNotWrittenEndToEnd, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ThroughAnUpload" : "ThroughARead");
                         });

// A value set after a write that the release of the communication drops
// waits for its own write: the user sets 2.5 and writes it behind the busy
// worker, then sets 4 (or 2.5 again) without writing it; the release drops
// the write (the frame hears it). The damping becomes 3.0 at the device and
// a read brings it: the value set still shows, and its write sends it,
// audited from the 3.0.
class ValueSetAfterADroppedWriteEndToEnd : public OnlineRequestEndsEndToEnd,
                                           public ::testing::WithParamInterface<const char16_t*>
{
};

TEST_P(ValueSetAfterADroppedWriteEndToEnd, ItStillShowsAndIsWhatItsWriteSends)
{
    const std::string later = ToUtf8(std::u16string(GetParam()));
    ASSERT_NE(OpenAtTheDamping(), nullptr);
    ASSERT_TRUE(HoldTheWorkerOnAnOnlineRead());
    SetValue(kUiKindOnline, kDampingId, u"2.5");
    EXPECT_EQ(WriteOnline(kDampingId), VARIANT_TRUE);
    SetValue(kUiKindOnline, kDampingId, GetParam());
    PrepareTheRelease();
    EXPECT_TRUE(DampingNotWrittenTold("2.500")) << ::testing::PrintToString(FrameErrors());
    ASSERT_NO_FATAL_FAILURE(FinishTheReleaseAndReconnect());
    EXPECT_TRUE(m_device->SetNumber("pressureDampingValue", 3.0));
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                  return _com_ptr_t<IParameterAccess>(m_dtm)->_ManageEditSession(kUiKindOnline, EditActionRead,
                                                                                  Text(u"21"), r);
              }),
              VARIANT_TRUE);
    ASSERT_TRUE(Checkpoint());
    const std::string shown = later == "4" ? "4.000" : "2.500";
    EXPECT_EQ(OnlineDampingHeld(), shown) << "the value the user set and did not write";
    EXPECT_EQ(WriteOnline(kDampingId), VARIANT_TRUE);
    ASSERT_TRUE(Checkpoint());
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), std::stod(later));
    EXPECT_EQ(DampingChanges(), (std::vector<Change>{{"3.000", shown}}));
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

INSTANTIATE_TEST_SUITE_P(RequestEnds, ValueSetAfterADroppedWriteEndToEnd, ::testing::Values(u"4", u"2.5"),
                         [](const ::testing::TestParamInfo<const char16_t*>& info) {
                             return std::string(info.param[0] == u'4' ? "AnotherValue" : "TheSameValue");
                         });

// One refusal, one error for the frame: a write the device refuses (write
// protected, busy beyond the retries, or an error response code) reaches the
// frame as a single error that names the parameter, the value and the
// device's reason; the device keeps its value and the DTM shows it again.
struct Refusal
{
    const char* name;
    hartsim::InjectedFault fault; // command 0: the device is write protected instead
    const char* reason;           // what the error says of the device's reason
};

void PrintTo(const Refusal& refusal, std::ostream* out)
{
    *out << refusal.name;
}

class OneRefusalOneErrorEndToEnd : public OnlineRequestEndsEndToEnd, public ::testing::WithParamInterface<Refusal>
{
};

TEST_P(OneRefusalOneErrorEndToEnd, TheFrameHearsOneErrorWithTheValueAndTheReason)
{
    const Refusal& refusal = GetParam();
    ASSERT_NE(OpenAtTheDamping(), nullptr);
    if (refusal.fault.command == 0)
        m_device->SetWriteProtected(true);
    else
        ASSERT_TRUE(m_device->InjectFault(refusal.fault));
    const std::size_t logStart = DtmLogSize();
    SetValue(kUiKindOnline, kDampingId, u"2.5");
    EXPECT_EQ(WriteOnline(kDampingId), VARIANT_TRUE);
    ASSERT_TRUE(Checkpoint());
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue").value_or(0), 1.5);
    EXPECT_EQ(OnlineDampingHeld(), "1.500");
    // The log keeps its entries of the failure.
    const std::string log = DtmLogSince(logStart);
    EXPECT_NE(log.find("Error writing parameter"), std::string::npos) << log;
    const std::vector<std::string> errors = FrameErrors();
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_NE(errors[0].find("'Damping'"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("'2.500'"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("not written"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(refusal.reason), std::string::npos) << errors[0];
    EXPECT_EQ(DampingChanges(), std::vector<Change>{});
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
}

INSTANTIATE_TEST_SUITE_P(
    RequestEnds, OneRefusalOneErrorEndToEnd,
    ::testing::Values(Refusal{"WriteProtected", {hartsim::FaultKind::ResponseCode, 0}, "response code 7."},
                      // Busy at the first send and at each of its retries.
                      Refusal{"Busy", {hartsim::FaultKind::Busy, 34, 12}, "The device is busy."},
                      Refusal{"ResponseCode", {hartsim::FaultKind::ResponseCode, 34, 1, 3}, "response code 3."}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

} // namespace
