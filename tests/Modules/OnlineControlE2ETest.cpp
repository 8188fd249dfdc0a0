// The online control's user session end to end: the control library created
// by the class id the DTM names, hosted by the frame, bound to the real DTM
// with the simulated KR70 behind the frame's HART channel.
#include "ControlE2ESupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#if !defined(KR70_ONLINE_UI_LIBRARY_PATH)
#error "KR70_ONLINE_UI_LIBRARY_PATH names the built online control library"
#endif

using namespace modtest;
using testsupport::ControlHost;
using testsupport::ToUtf8;

namespace
{

class OnlineControlEndToEnd : public ControlEndToEndTest
{
protected:
    OnlineControlEndToEnd() : ControlEndToEndTest({kOnlineLibrary}) {}
};

// Opening: the DTM asks for the identity check and the consistent upload;
// the control shows them in its consistency view with their progress (the
// identity check from 0 to 100, then the upload from 0 rising to 100) and
// ends in the normal layout with the navigation tree and the first view.
TEST_F(OnlineControlEndToEnd, OpeningRunsTheDeviceCheckInItsViewThenShowsTheNormalLayout)
{
    Kr70StartSpy();
    const ControlHost::Opened opened =
        m_host->Open(m_dtm, kOnlineInvokeId, testsupport::FunctionCallOf(kOnlineFunction));
    ASSERT_EQ(opened.initialized, VARIANT_TRUE);
    HWND control = opened.window;
    HWND progress = OnFrameIdle([&] { return Kr70FindWindowByClass(control, PROGRESS_CLASSW); });
    ASSERT_NE(progress, nullptr) << "the consistency view holds a progress bar";

    const auto positionsShown = [&] {
        std::vector<WPARAM> positions;
        for (const Kr70SpiedMessage& message : Kr70SpiedMessages())
            if (message.hwnd == progress && message.message == PBM_SETPOS)
                positions.push_back(message.wParam);
        return positions;
    };
    // The check ends when the view reports the upload's success (the DTM's
    // text); the same notification restores the normal layout.
    const std::u16string success = DtmText(u"ONLINE_CONSISTENCY_SUCCESS");
    ASSERT_FALSE(success.empty());
    EXPECT_EQ(success.find(u"##"), std::u16string::npos);
    HWND statusText = OnFrameIdle([&] { return ::GetWindow(progress, GW_HWNDPREV); });
    ASSERT_TRUE(WaitOnFrame([&] { return Kr70GetWindowText(statusText) == success; }))
        << ToUtf8(OnFrameIdle([&] { return Kr70GetWindowText(statusText); }));
    Kr70StopSpy();
    EXPECT_TRUE(OnFrameIdle([&] { return NormalLayoutShown(control); }));
    EXPECT_FALSE(OnFrameIdle([&] { return ::IsWindowVisible(progress) != FALSE; }));

    // Each check starts its progress at 0 and the upload ends it at 100.
    const std::vector<WPARAM> positions = positionsShown();
    EXPECT_EQ(positions.front(), 0u);
    EXPECT_GE(std::count(positions.begin(), positions.end(), 0u), 2) << ::testing::PrintToString(positions);
    EXPECT_NE(std::find(positions.begin(), positions.end(), 100u), positions.end() - 1)
        << "the identity check ends at 100 too: " << ::testing::PrintToString(positions);

}

// Close asks the DTM, which asks the frame from a thread of its own; Close
// is out of reach meanwhile. A frame that keeps the control open, by
// answering no or by failing, gives Close back through the DTM, and the next
// click asks again; once the frame agrees, the control closes.
TEST_F(OnlineControlEndToEnd, CloseComesBackWhenTheFrameKeepsTheControlOpen)
{
    const HWND control = OpenOnlineReady();
    ASSERT_NE(control, nullptr);
    testsupport::CallLog& frame = m_frame.Log();
    const char* const request = "IFdtActiveX::CloseActiveXControlRequest";
    const auto closeEnabled = [&] {
        HWND close = ActionButton(control, u"Close");
        return close != nullptr && ::IsWindowEnabled(close) != FALSE;
    };
    ASSERT_TRUE(OnFrameIdle(closeEnabled));
    struct Refusal
    {
        const char* name;
        std::function<void()> answer;
    };
    const Refusal refusals[] = {
        {"the frame says no", [&] { frame.AnswerNo(request); }},
        {"the frame's call fails", [&] { frame.AnswerFailure(request, E_FAIL); }},
    };
    for (const Refusal& refusal : refusals)
    {
        SCOPED_TRACE(refusal.name);
        refusal.answer();
        const std::size_t asked = frame.Count(request);
        ASSERT_TRUE(ClickActionButton(control, u"Close"));
        const auto call = frame.WaitForCalls(request, asked + 1, kControlPatience);
        ASSERT_TRUE(call.has_value());
        EXPECT_EQ(call->Text(0), kOnlineInvokeId);
        EXPECT_TRUE(WaitOnFrame(closeEnabled)) << "Close stays disabled after the frame kept the control open";
        EXPECT_TRUE(m_host->IsOpen(kOnlineInvokeId));
        EXPECT_EQ(frame.Count(request), asked + 1);
    }
    EXPECT_EQ(m_host->ClosedOnRequest(), 0);

    frame.AnswerYes(request);
    ASSERT_TRUE(ClickActionButton(control, u"Close"));
    EXPECT_TRUE(m_host->WaitClosed(kOnlineInvokeId, kControlPatience));
    EXPECT_EQ(m_host->ClosedOnRequest(), 1);
}

// The text a tooltip control of the process shows for the icon window.
std::string IconToolTip(HWND icon)
{
    if (icon == nullptr)
        return "<no icon>";
    for (HWND tip : Kr70FindWindows(nullptr, Kr70WindowQuery{TOOLTIPS_CLASSW, true, 0, true, u"", nullptr}))
    {
        char16_t text[512] = {};
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = ::GetParent(icon);
        tool.uId = reinterpret_cast<UINT_PTR>(icon);
        tool.lpszText = text;
        ::SendMessageW(tip, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&tool));
        if (text[0] != 0)
            return ToUtf8(text);
    }
    return "";
}

// Two devices, each with its DTM and its online control, both controls from
// the one library. The older control builds a view while the newer is open,
// the newer closes, and a number cut short is typed into the
// older: its validator explains the refusal in the older control's own texts
// (it once took the texts of the control set up last, freed by then) and
// nothing reaches the device.
TEST_F(OnlineControlEndToEnd, ValidatorsOfTheOlderControlOutliveTheNewerControlsTexts)
{
    const HWND older = OpenOnlineReady();
    ASSERT_NE(older, nullptr);

    auto secondDevice = std::make_shared<hartsim::SimulatedTransmitter>();
    std::unique_ptr<testsupport::HartChannelHost> secondChannel;
    m_frame.Run([&] { secondChannel = std::make_unique<testsupport::HartChannelHost>(m_frame.Thread(), secondDevice); });
    IDtm* secondDtm = BringUpDtm(u"PT-102", secondChannel.get());
    ASSERT_NE(secondDtm, nullptr);
    const std::u16string newerInvokeId = u"invoke-online-2";
    const ControlHost::Opened newer =
        m_host->Open(secondDtm, newerInvokeId, testsupport::FunctionCallOf(kOnlineFunction));
    m_frame.Thread().Flush();
    EXPECT_EQ(newer.initialized, VARIANT_TRUE);
    EXPECT_TRUE(newer.window != nullptr && WaitForDeviceCheck(newer.window));

    // The older control's validators are made now, with the newer one open.
    ASSERT_TRUE(m_device->SetNumber("pressureDampingValue", 2.25));
    ASSERT_TRUE(ShowView(older, u"Process variables"));
    ASSERT_TRUE(WaitOnFrame([&] { return ToUtf8(Kr70GetWindowText(FieldOf(older, u"Damping"))) == "2.250"; }))
        << "the view reads the damping";
    EXPECT_EQ(m_host->Close(newerInvokeId), VARIANT_TRUE);
    EXPECT_FALSE(m_host->IsOpen(newerInvokeId));

    // A number cut short (the key filter lets it through; the range check refuses it).
    OnFrameIdle([&] {
        TypeIntoField(FieldOf(older, u"Damping"), u"1e", VK_RETURN);
        return 0;
    });
    // The refusal's message, the tooltip of the field's state icon, is the
    // older control's text.
    EXPECT_EQ(OnFrameIdle([&] { return IconToolTip(RowOf(older, u"Damping").icon); }),
              "Input is not a valid floating number");
    EXPECT_EQ(m_device->GetNumber("pressureDampingValue"), 2.25) << "nothing is written";

    m_frame.Run([&] { secondChannel.reset(); });
    ReleaseDtm(secondDtm);
}

// A whole layout description with a control the factories refuse (a group
// type that is no number) and a view whose own attribute is bad: the control
// opens as with a sound one, the device check runs and the normal layout
// shows the first view; only the refused parts are left out, each logged:
// view 7 is not made, and view 8 is made without its refused control but
// with its sound caption, beside the other views.
TEST_F(OnlineControlEndToEnd, ABadAttributeInTheLayoutDescriptionLeavesOutOnlyWhatItSpoils)
{
    Tap()->EditLayoutDescription([](std::u16string& layout) {
        const std::size_t end = layout.find(u"</ApplicationArea>");
        if (end != std::u16string::npos)
            layout.insert(end, u"<GenericView viewId='7' autoSizeLables='maybe'/>"
                               u"<GenericView viewId='8'><FdtStaticTextControl label='x' groupType='x'/>"
                               u"<FdtCaptionControl label='y'/></GenericView>");
    });
    Kr70ClearWindowLog();
    const ControlHost::Opened opened = OpenOnline(ControlHost::InitOrder::WindowFirst, Tap()->Unknown());
    ASSERT_EQ(opened.initialized, VARIANT_TRUE);
    ASSERT_EQ(Tap()->Count("_GetLayoutDescription"), 1u);
    EXPECT_NE(Tap()->Calls("_GetLayoutDescription").front().answer.find(u"autoSizeLables='maybe'"),
              std::u16string::npos);
    ASSERT_TRUE(WaitForDeviceCheck(opened.window)) << "the device check ran";
    EXPECT_TRUE(OnFrameIdle([&] { return NormalLayoutShown(opened.window); }));
    EXPECT_NE(OnFrameIdle([&] { return ShownView(opened.window); }), nullptr) << "the first view is shown";
    const std::vector<std::string> log = Kr70WindowLogEntries();
    const auto logged = [&](const char* text) {
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& entry) { return entry.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(logged("CLayoutDescriptionParser: view 7 is not made"));
    EXPECT_TRUE(logged("CLayoutDescriptionParser: view 8: a FdtStaticTextControl is left out"));

    // View 8 holds its caption (hidden until the view is shown), in a view
    // window beside the first view's; the refused static text has no window.
    const auto captionBesideTheViews = OnFrameIdle([&] {
        HWND caption = Kr70FindWindowByText(opened.window, u"y");
        HWND firstView = ShownView(opened.window);
        return caption != nullptr && firstView != nullptr && ::GetParent(caption) != firstView &&
               ::GetParent(::GetParent(caption)) == ::GetParent(firstView);
    });
    EXPECT_TRUE(captionBesideTheViews) << "view 8 is made with its caption";
    EXPECT_EQ(OnFrameIdle([&] { return Kr70FindWindowByText(opened.window, u"x"); }), nullptr);
}


// The frame releases the communication while the online control is open,
// waiting for the release's end as the FDT order asks, and sets it again.
// The DTM checks the device anew at the next online action: a click on
// "Process variables" starts the check, which the control shows in its
// consistency view and ends in the normal layout at the first view. Then the
// tree selects the entry of the view shown, and a click on "Process
// variables" shows its view with the device's value, the check done.
TEST_F(OnlineControlEndToEnd, AfterTheCommunicationIsSetAgainTheTreeSelectsTheViewShown)
{
    const HWND control = OpenOnlineReady();
    ASSERT_NE(control, nullptr);
    const std::u16string first = u"KR70 online parameters";
    const std::u16string entry = u"Process variables";
    ASSERT_EQ(OnFrameIdle([&] { return testframe::SelectedTreeEntry(control); }), first);

    testsupport::CallLog& frame = m_frame.Log();
    const char* const prepared = "IDtmEvents::OnPreparedToReleaseCommunication";
    const std::size_t releases = frame.Count(prepared);
    ASSERT_EQ(OnFrame([&](VARIANT_BOOL* r) { return m_dtm->PrepareToReleaseCommunication(r); }), VARIANT_TRUE);
    ASSERT_TRUE(frame.WaitForCalls(prepared, releases + 1, kControlPatience).has_value());
    ASSERT_EQ(OnFrame([&](VARIANT_BOOL* r) { return m_dtm->ReleaseCommunication(r); }), VARIANT_TRUE);
    ASSERT_EQ(OnFrame([&](VARIANT_BOOL* r) { return m_dtm->SetCommunication(m_channel->Communication(), r); }),
              VARIANT_TRUE);
    ASSERT_TRUE(IdentityCheckNeeded());
    // The device changed while the communication was away.
    ASSERT_TRUE(m_device->SetNumber("pressureDampingValue", 3.5));

    // The consistent upload's end: the frame's progress taken down.
    const auto checksEnded = [&] {
        const std::vector<testsupport::RecordedCall> calls = frame.Calls("IDtmEvents::OnProgress");
        return std::count_if(calls.begin(), calls.end(),
                             [](const testsupport::RecordedCall& call) { return call.Utf8(3) == "0"; });
    };
    const auto normalLayout = [&] {
        HWND progress = Kr70FindWindowByClass(control, PROGRESS_CLASSW);
        return NormalLayoutShown(control) && (progress == nullptr || !::IsWindowVisible(progress));
    };
    // The entry selected in the tree names the view shown (its caption).
    const auto selectedIsShown = [&] {
        HWND shown = ShownView(control);
        HWND caption = Kr70FindWindowByText(shown, testframe::SelectedTreeEntry(control).c_str());
        return caption != nullptr && ::IsWindowVisible(caption) != FALSE;
    };
    const auto checks = checksEnded();
    ASSERT_TRUE(OnFrameIdle([&] { return ClickTreeEntry(control, entry); }));
    ASSERT_TRUE(WaitOnFrame([&] { return checksEnded() > checks && normalLayout(); }))
        << "the click did not check the device; shown:\n" << OnFrameIdle([&] { return ShownTexts(control); });
    EXPECT_FALSE(IdentityCheckNeeded());
    EXPECT_EQ(OnFrameIdle([&] { return testframe::SelectedTreeEntry(control); }), first);
    EXPECT_TRUE(OnFrameIdle(selectedIsShown)) << OnFrameIdle([&] { return ShownTexts(control); });

    // The check is done: the view comes at a click, with the device's value.
    ASSERT_TRUE(OnFrameIdle([&] { return ClickTreeEntry(control, entry); }));
    EXPECT_TRUE(WaitOnFrame([&] {
        return normalLayout() && selectedIsShown() && testframe::SelectedTreeEntry(control) == entry &&
               testsupport::ToUtf8(Kr70GetWindowText(FieldOf(control, u"Damping"))) == "3.500";
    })) << "shown:\n" << OnFrameIdle([&] { return ShownTexts(control); });
    EXPECT_EQ(checksEnded(), checks + 1) << "the device was checked again";
    EXPECT_FALSE(IdentityCheckNeeded());
}

} // namespace
