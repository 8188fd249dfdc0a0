// The offline control end to end: KR70OfflineUI created by the class id the
// DTM names for its offline parameterization, hosted in a frame window on the
// fake frame's thread, bound to the real DTM after an upload from the
// simulated KR70, and used through the input driver as a person would.
#include "OfflineE2ESupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#if !defined(KR70_OFFLINE_UI_LIBRARY_PATH)
#error "KR70_OFFLINE_UI_LIBRARY_PATH names the built offline control library"
#endif

using namespace modtest;
using testsupport::ControlHost;
using testsupport::ToUtf8;

namespace
{
using namespace std::chrono_literals;

constexpr char16_t kInvokeId[] = u"invoke-offline";

class OfflineControlEndToEnd : public OfflineControlEndToEndTest
{
protected:
    void ClickButton(HWND control, const char16_t* text) { EXPECT_TRUE(ClickActionButton(control, text)); }

    ControlHost::Opened Open() { return OpenOffline(); }
};


// Cancel without a change: no question, the changes are discarded and the
// DTM asks the frame to close the control.
TEST_F(OfflineControlEndToEnd, CancelWithoutChangesClosesWithoutAsking)
{
    const ControlHost::Opened opened = Open();
    ASSERT_EQ(opened.initialized, VARIANT_TRUE);
    EXPECT_EQ(OnFrameIdle([&] { return ActionButtons(opened.window); }), kSessionStart);
    EXPECT_TRUE(OnFrameIdle([&] {
        const BOOL clicked = Kr70Click(ActionButton(opened.window, u"Cancel"));
        Kr70PumpUntilIdle();
        return clicked != FALSE;
    }));
    EXPECT_TRUE(m_host->WaitClosed(kInvokeId));
    EXPECT_EQ(m_frame.Log().Count("IFdtDialog::UserDialog"), 0u);
}

// While the frame uploads, every command of the control is out of reach;
// the upload's end gives them back with Apply disabled.
TEST_F(OfflineControlEndToEnd, AnUploadDisablesTheCommandsUntilItEnds)
{
    const ControlHost::Opened opened = Open();
    ASSERT_EQ(opened.initialized, VARIANT_TRUE);
    const std::size_t uploads = m_frame.Log().Count("IDtmEvents::OnUploadFinished");
    m_gate.Close();
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                  return _com_ptr_t<IDtmOnlineParameter>(m_dtm)->UploadRequest(Text(u"upload-1"), nullptr, r);
              }),
              VARIANT_TRUE);
    // The upload cannot end while the device does not answer.
    const std::vector<std::string> disabled{"Apply (disabled)", "Cancel (disabled)", "OK (disabled)"};
    EXPECT_EQ(ButtonsOnceThey(opened.window, disabled), disabled);
    m_gate.Open();
    ASSERT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnUploadFinished", uploads + 1, 120s));
    // The end of the upload is told to the control after the frame's event.
    EXPECT_EQ(ButtonsOnceThey(opened.window, kSessionStart), kSessionStart);
    EXPECT_EQ(m_host->Close(kInvokeId), VARIANT_TRUE);
}

// A typed value enables Apply; Apply hands it to the data set (the frame is
// asked to save it, the status bar reads "valid modified") and the frame's
// download writes it to the transmitter.
TEST_F(OfflineControlEndToEnd, ATypedValueEnablesApplyWhichHandsItToTheDataSet)
{
    const ControlHost::Opened opened = Open();
    ASSERT_EQ(opened.initialized, VARIANT_TRUE);
    if (!ShowView(opened.window, u"Signal conditioning"))
        GTEST_SKIP() << "a click in the navigation tree shows no view on this build";
    EXPECT_EQ(TypeInto(opened.window, u"Damping", u"3.75"), "3.750");
    EXPECT_EQ(ButtonsOnceThey(opened.window, kChanged), kChanged);

    const std::size_t saves = m_frame.Log().Count("IFdtContainer::SaveRequest");
    ClickButton(opened.window, u"Apply");
    EXPECT_EQ(OnFrameIdle([&] { return ActionButtons(opened.window); }), kSessionStart);
    EXPECT_TRUE(m_frame.Log().WaitForCalls("IFdtContainer::SaveRequest", saves + 1, 120s));
    EXPECT_TRUE(StatusBarShows(opened.window, "tip=\"ValidModified\""));

    const std::size_t downloads = m_frame.Log().Count("IDtmEvents::OnDownloadFinished");
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                  return _com_ptr_t<IDtmOnlineParameter>(m_dtm)->DownloadRequest(Text(u"download-1"), nullptr, r);
              }),
              VARIANT_TRUE);
    const auto finished = m_frame.Log().WaitForCalls("IDtmEvents::OnDownloadFinished", downloads + 1, 120s);
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue"), 3.75);
    EXPECT_EQ(ButtonsOnceThey(opened.window, kSessionStart), kSessionStart);
    EXPECT_EQ(m_host->Close(kInvokeId), VARIANT_TRUE);
}

// Cancel with a change asks the user through the frame: "No" keeps the
// control open with the change and Apply; "Yes" discards and closes.
TEST_F(OfflineControlEndToEnd, CancelWithAChangeAsksThroughTheFrameAndNoKeepsIt)
{
    const ControlHost::Opened opened = Open();
    ASSERT_EQ(opened.initialized, VARIANT_TRUE);
    if (!ShowView(opened.window, u"Signal conditioning"))
        GTEST_SKIP() << "a click in the navigation tree shows no view on this build";
    EXPECT_EQ(TypeInto(opened.window, u"Damping", u"2.5"), "2.500");
    EXPECT_EQ(ButtonsOnceThey(opened.window, kChanged), kChanged);

    m_frame.Log().SetText("IFdtDialog::UserDialog", UserMessageAnswer(u"buttonNo"));
    ClickButton(opened.window, u"Cancel");
    EXPECT_EQ(m_frame.Log().Count("IFdtDialog::UserDialog"), 1u);
    EXPECT_TRUE(m_host->IsOpen(kInvokeId));
    EXPECT_EQ(OnFrameIdle([&] { return ActionButtons(opened.window); }), kChanged);
    EXPECT_EQ(FieldText(opened.window, u"Damping"), "2.500");

    m_frame.Log().SetText("IFdtDialog::UserDialog", UserMessageAnswer(u"buttonYes"));
    ClickButton(opened.window, u"Cancel");
    EXPECT_EQ(m_frame.Log().Count("IFdtDialog::UserDialog"), 2u);
    EXPECT_TRUE(m_host->WaitClosed(kInvokeId));
}

// A frame that keeps the control open when the DTM asks it to close, by
// answering no or by failing: OK and Cancel, which ask to close, stay in
// reach and ask again; once the frame agrees, the control closes.
TEST_F(OfflineControlEndToEnd, OkAndCancelStillAskToCloseAfterTheFrameKeptTheControlOpen)
{
    const ControlHost::Opened opened = Open();
    ASSERT_EQ(opened.initialized, VARIANT_TRUE);
    testsupport::CallLog& frame = m_frame.Log();
    const char* const request = "IFdtActiveX::CloseActiveXControlRequest";
    struct Step
    {
        const char* name;
        std::function<void()> answer;
        const char16_t* button;
    };
    const Step refusals[] = {
        {"OK, the frame says no", [&] { frame.AnswerNo(request); }, u"OK"},
        {"Cancel, the frame's call fails", [&] { frame.AnswerFailure(request, E_FAIL); }, u"Cancel"},
        {"OK, the frame's call fails", [&] { frame.AnswerFailure(request, E_FAIL); }, u"OK"},
        {"Cancel, the frame says no", [&] { frame.AnswerNo(request); }, u"Cancel"},
    };
    for (const Step& step : refusals)
    {
        SCOPED_TRACE(step.name);
        step.answer();
        const std::size_t asked = frame.Count(request);
        ClickButton(opened.window, step.button);
        const auto call = frame.WaitForCalls(request, asked + 1, kControlPatience);
        ASSERT_TRUE(call.has_value());
        EXPECT_EQ(call->Text(0), kInvokeId);
        EXPECT_TRUE(m_host->IsOpen(kInvokeId));
        EXPECT_EQ(OnFrameIdle([&] { return ActionButtons(opened.window); }), kSessionStart);
    }
    EXPECT_EQ(m_host->ClosedOnRequest(), 0);

    frame.AnswerYes(request);
    ClickButton(opened.window, u"OK");
    EXPECT_TRUE(m_host->WaitClosed(kInvokeId));
    EXPECT_EQ(m_host->ClosedOnRequest(), 1);
}

} // namespace
