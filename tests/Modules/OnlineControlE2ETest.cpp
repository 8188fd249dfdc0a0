// The online control's user session end to end: the control library created
// by the class id the DTM names, hosted by the frame, bound to the real DTM
// with the simulated KR70 behind the frame's HART channel.
#include "ControlE2ESupport.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A whole layout description with a control the factories refuse (a group
// type that is no number) and a view whose own attribute is bad: the control
// opens as with a sound one, the device check runs and the normal layout
// shows the first view; only the refused parts are left out, each logged.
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
}

} // namespace
