// The online control's user session end to end: the control library created
// by the class id the DTM names, hosted by the frame, bound to the real DTM
// with the simulated KR70 behind the frame's HART channel.
#include "DtmE2ESupport.h"
#include "DtmTestSupport.h"

#include "support/ControlHost.h"
#include "support/FakeFrame.h"
#include "support/HartChannelHost.h"
#include "support/TempFolder.h"
#include "support/TempRegistry.h"

#include "Platform/CommCtrl.h"
#include "Platform/Fdt.h"
#include "Platform/FrameworkInterfaces.h"
#include "Platform/WideText.h"
#include "Platform/WinInspect.h"

#include "tools/HartSimulator/SimulatedTransmitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#if !defined(KR70_ONLINE_UI_LIBRARY_PATH)
#error "KR70_ONLINE_UI_LIBRARY_PATH names the built online control library"
#endif

using namespace modtest;
using testsupport::ControlHost;
using testsupport::FakeFrame;
using testsupport::TempFolder;
using testsupport::TempRegistry;
using testsupport::ToUtf8;

namespace
{
using namespace std::chrono_literals;

constexpr char16_t kSystemTag[] = u"PT-101";
constexpr char16_t kInvokeId[] = u"invoke-online";
constexpr long kOnlineFunction = 3;
constexpr auto kPatience = 60s;

const TempFolder& AppData()
{
    static const TempFolder folder("kr70-online-control-appdata");
    static const bool chosen = ::setenv("KR70_APPDATA", folder.Path().c_str(), 1) == 0;
    (void)chosen;
    return folder;
}

class OnlineControlEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(AppData().Path().empty());
        ASSERT_NO_FATAL_FAILURE(RegisterLibraries(m_registry, m_satellite, m_library));
        ASSERT_TRUE(m_online.Loaded()) << ::dlerror();
        ASSERT_EQ(m_online.Call("DllRegisterServer"), S_OK);
        m_frame.Run([&] { m_channel = std::make_unique<testsupport::HartChannelHost>(m_frame.Thread(), m_wire); });
        m_dtm = CreateDtmOnFrame(m_frame);
        ASSERT_NE(m_dtm, nullptr);
        EXPECT_EQ(m_frame.Run([&] { return _com_ptr_t<IPersistStreamInit>(m_dtm)->InitNew(); }), S_OK);
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                      return _com_ptr_t<IDtm2>(m_dtm)->Environment2(Text(kSystemTag), m_frame.Container(),
                                                                    Text(kFdt121Version), r);
                  }),
                  VARIANT_TRUE);
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return m_dtm->InitNew(Text(kDeviceType), r); }), VARIANT_TRUE);
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return m_dtm->Config(Text(kUserInformation), r); }), VARIANT_TRUE);
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return m_dtm->SetCommunication(m_channel->Communication(), r); }),
                  VARIANT_TRUE);
        m_host = std::make_unique<ControlHost>(m_frame);
    }

    void TearDown() override
    {
        m_host.reset();
        if (m_dtm != nullptr)
            ReleaseDtm();
        m_frame.Run([&] { m_channel.reset(); });
    }

    VARIANT_BOOL OnFrame(const std::function<HRESULT(VARIANT_BOOL*)>& call) { return CallOnFrame(m_frame, call); }

    void ReleaseDtm()
    {
        const std::string state = DtmState(m_frame, m_dtm);
        if (state == "CommunicationSet" || state == "Online" || state == "GoingOnline")
        {
            const std::size_t before = m_frame.Log().Count("IDtmEvents::OnPreparedToReleaseCommunication");
            OnFrame([&](VARIANT_BOOL* r) { return m_dtm->PrepareToReleaseCommunication(r); });
            EXPECT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToReleaseCommunication", before + 1, 60s));
            OnFrame([&](VARIANT_BOOL* r) { return m_dtm->ReleaseCommunication(r); });
        }
        const std::size_t released = m_frame.Log().Count("IDtmEvents::OnPreparedToRelease");
        if (OnFrame([&](VARIANT_BOOL* r) { return m_dtm->PrepareToRelease(r); }) == VARIANT_TRUE)
        {
            EXPECT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToRelease", released + 1, 60s));
        }
        IDtm* dtm = m_dtm;
        m_dtm = nullptr;
        m_frame.Run([&] { dtm->Release(); });
    }

    // Runs `work` on the frame thread after its messages are served.
    template <class F>
    auto OnFrameIdle(F&& work)
    {
        return m_frame.Run([&] {
            Kr70PumpUntilIdle();
            return work();
        });
    }

    // Waits until the frame thread, idle, sees the condition (the DTM's
    // notifications come from its own threads); false after the patience.
    bool WaitOnFrame(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!OnFrameIdle(condition))
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    // The navigation tree: the first child of the control's splitter.
    HWND Tree(HWND control)
    {
        HWND splitter = Kr70FindWindowByClass(control, u"FdtSplitterWindow");
        return splitter != nullptr ? ::GetWindow(splitter, GW_CHILD) : nullptr;
    }

    // The normal layout is up: the tree shows its entries (it is hidden
    // while the device check runs).
    bool NormalLayoutShown(HWND control)
    {
        HWND tree = Tree(control);
        return tree != nullptr && ::IsWindowVisible(tree) && ::SendMessageW(tree, TVM_GETCOUNT, 0, 0) > 0;
    }

    // Every text shown in the control's windows, one per line.
    std::string ShownTexts(HWND control)
    {
        std::string texts;
        for (HWND window : Kr70FindWindows(control, Kr70WindowQuery{}))
            if (::IsWindowVisible(window))
                texts += ToUtf8(Kr70GetWindowText(window)) + "\n";
        return texts;
    }

    TempRegistry m_registry;
    DtmLibrary m_satellite{KR70_SATELLITE_LIBRARY_PATH};
    DtmLibrary m_library;
    DtmLibrary m_online{KR70_ONLINE_UI_LIBRARY_PATH};
    FakeFrame m_frame;
    std::shared_ptr<hartsim::SimulatedTransmitter> m_device = std::make_shared<hartsim::SimulatedTransmitter>();
    std::shared_ptr<hartsim::IHartWireDevice> m_wire = m_device;
    std::unique_ptr<testsupport::HartChannelHost> m_channel;
    IDtm* m_dtm = nullptr;
    std::unique_ptr<ControlHost> m_host;
};

// Opening: the DTM asks for the identity check and the consistent upload;
// the control shows them in its consistency view with their progress (the
// identity check from 0 to 100, then the upload from 0 rising to 100) and
// ends in the normal layout with the navigation tree and the first view.
TEST_F(OnlineControlEndToEnd, OpeningRunsTheDeviceCheckInItsViewThenShowsTheNormalLayout)
{
    Kr70StartSpy();
    const ControlHost::Opened opened =
        m_host->Open(m_dtm, kInvokeId, testsupport::FunctionCallOf(kOnlineFunction));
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
    const std::u16string success = m_frame.Run([&] {
        BSTR text = nullptr;
        _com_ptr_t<IDTMBaseServices>(m_dtm)->_GetText(Text(u"ONLINE_CONSISTENCY_SUCCESS"), &text);
        const std::u16string result = text != nullptr ? std::u16string(text) : std::u16string();
        SysFreeString(text);
        return result;
    });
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

} // namespace
