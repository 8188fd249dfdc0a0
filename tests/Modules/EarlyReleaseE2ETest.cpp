// A frame that releases the communication without waiting for the end of its
// release: IDtm::PrepareToReleaseCommunication, then at once
// ReleaseCommunication and SetCommunication with a channel, in one frame turn
// or in turns of their own. The frame shows the release's progress in a
// dialog of its own that serves its messages until the test closes it, so
// the release is still at work (its progress still being reported) when the
// frame's later calls come. The release of the communication is refused in
// words (FALSE and "DTM is busy" in the DTM's log), the communication stays
// set, and once the frame hears the end it releases and sets the
// communication and the DTM talks to the transmitter again. Never TRUE to all
// three with a channel the shutdown thread then tears down. An upload asked
// meanwhile is refused the same way.
#include "OfflineE2ESupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

using namespace modtest;

namespace
{

constexpr char kPrepared[] = "IDtmEvents::OnPreparedToReleaseCommunication";

enum class Turns
{
    One,     // the three calls in one turn of the frame's thread
    Separate // each in a turn of its own, the frame's messages served between them
};

// What the frame's three calls answered.
struct Answers
{
    VARIANT_BOOL prepare = VARIANT_FALSE;
    VARIANT_BOOL release = VARIANT_TRUE;
    VARIANT_BOOL set = VARIANT_TRUE;
};

class EarlyReleaseEndToEnd : public OfflineControlEndToEndTest, public ::testing::WithParamInterface<Turns>
{
protected:
    void TearDown() override
    {
        CloseTheProgressDialog();
        OfflineControlEndToEndTest::TearDown();
        m_frame.SetProgressHandler(nullptr);
    }

    // The frame's progress dialog: the first report opens it, and it serves
    // the frame thread's messages until the test closes it. The DTM's
    // progress report does not return meanwhile, so the release cannot end.
    void ShowProgressInADialog()
    {
        m_frame.SetProgressHandler([this](LONG) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_dialogShown)
                    return;
                m_dialogShown = true;
            }
            m_changed.notify_all();
            MSG msg;
            while (!m_dialogClosed.load())
            {
                if (GetMessageW(&msg, nullptr, 0, 0) <= 0)
                {
                    PostQuitMessage(static_cast<int>(msg.wParam));
                    break;
                }
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        });
    }
    bool WaitUntilTheDialogShows()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kControlPatience, [&] { return m_dialogShown; });
    }
    void CloseTheProgressDialog()
    {
        if (!m_dialogClosed.exchange(true))
            m_frame.Thread().Post([] {}); // wakes the dialog's loop
    }

    // Each call a message of its own to the frame thread (plain runs: a
    // pumping one would take the progress report and sit in the dialog).
    Answers PrepareReleaseAndSetAtOnce(Turns turns)
    {
        Answers answers;
        if (turns == Turns::One)
        {
            m_frame.Run([&] {
                m_dtm->PrepareToReleaseCommunication(&answers.prepare);
                m_dtm->ReleaseCommunication(&answers.release);
                m_dtm->SetCommunication(m_gatedChannel->Communication(), &answers.set);
            });
            return answers;
        }
        answers.prepare = OnFrame([&](VARIANT_BOOL* r) { return m_dtm->PrepareToReleaseCommunication(r); });
        // The frame's loop takes the first progress report meanwhile.
        EXPECT_TRUE(WaitUntilTheDialogShows());
        answers.release = OnFrame([&](VARIANT_BOOL* r) { return m_dtm->ReleaseCommunication(r); });
        answers.set = m_gatedChannel->Connect(m_frame, m_dtm);
        return answers;
    }

    std::string DtmLogSince(std::size_t start)
    {
        const std::string log = ReadFile(DtmLogFile(ControlE2EAppData().Path()));
        return log.size() > start ? log.substr(start) : std::string();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_dialogShown = false;
    std::atomic<bool> m_dialogClosed{false};
};

} // namespace

TEST_P(EarlyReleaseEndToEnd, TheFrameIsRefusedUntilTheReleaseEndsAndThenTheDtmTalksAgain)
{
    // The communication is set and no connection is open: the state in
    // which the frame may release the communication.
    ASSERT_EQ(DtmState(m_frame, m_dtm), "CommunicationSet");
    const std::size_t logStart = ReadFile(DtmLogFile(ControlE2EAppData().Path())).size();
    const std::size_t prepared = m_frame.Log().Count(kPrepared);
    ShowProgressInADialog();

    const Answers answers = PrepareReleaseAndSetAtOnce(GetParam());
    EXPECT_EQ(answers.prepare, VARIANT_TRUE);
    EXPECT_EQ(answers.release, VARIANT_FALSE) << "the release of the communication was taken before its end";
    EXPECT_EQ(answers.set, VARIANT_FALSE) << "the communication was set anew under the running release";
    ASSERT_TRUE(WaitUntilTheDialogShows());
    EXPECT_EQ(m_frame.Log().Count(kPrepared), prepared) << "the release ended while its progress was on screen";
    const std::string log = DtmLogSince(logStart);
    EXPECT_NE(log.find("DTM is busy"), std::string::npos) << log;
    EXPECT_NE(log.find("OnPreparedToReleaseCommunication"), std::string::npos) << log;

    // The release ends once the dialog closes; the frame that waited for it
    // releases and sets the communication, and the DTM talks again.
    CloseTheProgressDialog();
    ASSERT_TRUE(m_frame.Log().WaitForCalls(kPrepared, prepared + 1, kControlPatience).has_value());
    EXPECT_EQ(DtmState(m_frame, m_dtm), "CommunicationSet");
    if (answers.set != VARIANT_TRUE)
    {
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return m_dtm->ReleaseCommunication(r); }), VARIANT_TRUE);
        EXPECT_EQ(DtmState(m_frame, m_dtm), "Configured");
        EXPECT_EQ(m_gatedChannel->Connect(m_frame, m_dtm), VARIANT_TRUE);
    }
    // (A DTM that took the communication set early must talk with it.)
    ASSERT_TRUE(UploadThroughFrame());
    EXPECT_EQ(m_frame.Log().Last("IDtmEvents::OnUploadFinished")->Utf8(1), "-1")
        << "the upload after the communication was set anew failed";
    // One release, one end.
    EXPECT_EQ(m_frame.Log().Count(kPrepared), prepared + 1);
}

// An upload the frame asks for once it asked for the release of the
// communication, before it set the communication anew: refused in words
// (FALSE, "DTM is busy" in the DTM's log) while the release is at work and
// after its end until the communication is set again; no end is told for it.
// The frame that sets the communication anew uploads again.
TEST_P(EarlyReleaseEndToEnd, AnUploadAskedWhileTheCommunicationIsReleasedIsRefusedUntilItIsSetAnew)
{
    ASSERT_EQ(DtmState(m_frame, m_dtm), "CommunicationSet");
    const std::size_t logStart = ReadFile(DtmLogFile(ControlE2EAppData().Path())).size();
    const std::size_t prepared = m_frame.Log().Count(kPrepared);
    const std::size_t finished = m_frame.Log().Count("IDtmEvents::OnUploadFinished");
    ShowProgressInADialog();
    const auto upload = [&](const char16_t* invokeId, VARIANT_BOOL* answer) {
        return _com_ptr_t<IDtmOnlineParameter>(m_dtm)->UploadRequest(Text(invokeId), nullptr, answer);
    };

    VARIANT_BOOL prepare = VARIANT_FALSE;
    VARIANT_BOOL early = VARIANT_TRUE;
    if (GetParam() == Turns::One)
    {
        m_frame.Run([&] {
            m_dtm->PrepareToReleaseCommunication(&prepare);
            upload(u"early", &early);
        });
    }
    else
    {
        prepare = OnFrame([&](VARIANT_BOOL* r) { return m_dtm->PrepareToReleaseCommunication(r); });
        EXPECT_TRUE(WaitUntilTheDialogShows());
        early = OnFrame([&](VARIANT_BOOL* r) { return upload(u"early", r); });
    }
    EXPECT_EQ(prepare, VARIANT_TRUE);
    EXPECT_EQ(early, VARIANT_FALSE) << "an upload was taken while the release was at work";
    ASSERT_TRUE(WaitUntilTheDialogShows());
    EXPECT_EQ(m_frame.Log().Count(kPrepared), prepared) << "the release ended while its progress was on screen";
    const std::string log = DtmLogSince(logStart);
    EXPECT_NE(log.find("DTM is busy"), std::string::npos) << log;
    EXPECT_NE(log.find("CTransfers::Request"), std::string::npos) << log;

    // The release has ended, the communication is not released yet: still no upload.
    CloseTheProgressDialog();
    ASSERT_TRUE(m_frame.Log().WaitForCalls(kPrepared, prepared + 1, kControlPatience).has_value());
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return upload(u"after-the-end", r); }), VARIANT_FALSE);
    EXPECT_EQ(m_frame.Log().Count("IDtmEvents::OnUploadFinished"), finished) << "a refused upload was told an end";

    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return m_dtm->ReleaseCommunication(r); }), VARIANT_TRUE);
    EXPECT_EQ(m_gatedChannel->Connect(m_frame, m_dtm), VARIANT_TRUE);
    ASSERT_TRUE(UploadThroughFrame());
    EXPECT_EQ(m_frame.Log().Last("IDtmEvents::OnUploadFinished")->Utf8(1), "-1")
        << "the upload after the communication was set anew failed";
    EXPECT_EQ(m_frame.Log().Count("IDtmEvents::OnUploadFinished"), finished + 1);
}

INSTANTIATE_TEST_SUITE_P(EarlyRelease, EarlyReleaseEndToEnd, ::testing::Values(Turns::One, Turns::Separate),
                         [](const ::testing::TestParamInfo<Turns>& info) {
                             return std::string(info.param == Turns::One ? "OneFrameTurn" : "SeparateFrameTurns");
                         });
