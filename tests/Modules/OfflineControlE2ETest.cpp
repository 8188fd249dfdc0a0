// The offline control end to end: KR70OfflineUI created by the class id the
// DTM names for its offline parameterization, hosted in a frame window on the
// fake frame's thread, bound to the real DTM after an upload from the
// simulated KR70, and used through the input driver as a person would.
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
#include <condition_variable>
#include <mutex>
#include <optional>
#include <span>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#if !defined(KR70_OFFLINE_UI_LIBRARY_PATH)
#error "KR70_OFFLINE_UI_LIBRARY_PATH names the built offline control library"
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
constexpr char16_t kInvokeId[] = u"invoke-offline";
constexpr long kOfflineFunction = 2;

const TempFolder& AppData()
{
    static const TempFolder folder("kr70-offline-control-appdata");
    static const bool chosen = ::setenv("KR70_APPDATA", folder.Path().c_str(), 1) == 0;
    (void)chosen;
    return folder;
}

// The simulated transmitter behind a gate: while the gate is closed every
// exchange waits (on the DTM's worker) until it is opened again.
class GatedWire : public hartsim::IHartWireDevice
{
public:
    explicit GatedWire(std::shared_ptr<hartsim::IHartWireDevice> device) : m_device(std::move(device)) {}
    std::optional<hartsim::WireReply> Exchange(std::span<const std::uint8_t> request) override
    {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_open; });
        }
        return m_device->Exchange(request);
    }
    void Close()
    {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void Open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    std::shared_ptr<hartsim::IHartWireDevice> m_device;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
};

// The tree item whose text is `label`, searched depth first from `item`.
HTREEITEM FindTreeItem(HWND tree, HTREEITEM item, const std::u16string& label)
{
    for (; item != nullptr;
         item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item))))
    {
        char16_t text[128] = {};
        TVITEMW data{};
        data.mask = TVIF_TEXT;
        data.hItem = item;
        data.pszText = text;
        data.cchTextMax = 128;
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
        if (label == text)
            return item;
        HTREEITEM child =
            reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
        if (HTREEITEM found = FindTreeItem(tree, child, label))
            return found;
    }
    return nullptr;
}

// Clicks the navigation tree's entry `label` (frame thread); false when it is not there.
[[maybe_unused]] bool ClickTreeEntry(HWND control, const std::u16string& label)
{
    HWND splitter = Kr70FindWindowByClass(control, u"FdtSplitterWindow");
    HWND tree = splitter != nullptr ? GetWindow(splitter, GW_CHILD) : nullptr;
    if (tree == nullptr)
        return false;
    HTREEITEM root = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    HTREEITEM item = FindTreeItem(tree, root, label);
    if (item == nullptr)
        return false;
    RECT rect{};
    *reinterpret_cast<HTREEITEM*>(&rect) = item;
    if (SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect)) == 0)
        return false;
    const BOOL clicked = Kr70ClickAt(tree, POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
    Kr70PumpUntilIdle();
    return clicked != FALSE;
}

// The action area's buttons as a person reads them: "text" or "text (disabled)".
std::vector<std::string> ActionButtons(HWND control)
{
    std::vector<std::string> texts;
    for (HWND child = GetWindow(control, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    {
        if (Kr70GetClassName(child) != u"#32770" || Kr70FindWindowById(child, 108) != nullptr)
            continue;
        for (HWND button : Kr70FindWindows(child, Kr70WindowQuery{u"Button", true, 0, true, u"", nullptr}))
            texts.push_back(ToUtf8(Kr70GetWindowText(button)) + (IsWindowEnabled(button) ? "" : " (disabled)"));
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

HWND ActionButton(HWND control, const char16_t* text)
{
    for (HWND child = GetWindow(control, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        if (Kr70GetClassName(child) == u"#32770" && Kr70FindWindowById(child, 108) == nullptr)
            if (HWND button = Kr70FindWindowByText(child, text))
                return button;
    return nullptr;
}

const std::vector<std::string> kSessionStart{"Apply (disabled)", "Cancel", "OK"};

class OfflineControlEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(AppData().Path().empty());
        ASSERT_NO_FATAL_FAILURE(RegisterLibraries(m_registry, m_satellite, m_library));
        ASSERT_TRUE(m_offline.Loaded()) << ::dlerror();
        ASSERT_EQ(m_offline.Call("DllRegisterServer"), S_OK);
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
        m_gate->Open();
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

    // The action area's buttons once they read `expected` (the control serves
    // the DTM's notifications on the frame thread), or as they are after a
    // generous bound.
    std::vector<std::string> ButtonsOnceThey(HWND control, const std::vector<std::string>& expected)
    {
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        std::vector<std::string> buttons;
        while ((buttons = OnFrameIdle([&] { return ActionButtons(control); })) != expected &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        return buttons;
    }

    ControlHost::Opened Open()
    {
        ControlHost::Opened opened = m_host->Open(m_dtm, kInvokeId, testsupport::FunctionCallOf(kOfflineFunction));
        m_frame.Thread().Flush();
        return opened;
    }

    TempRegistry m_registry;
    DtmLibrary m_satellite{KR70_SATELLITE_LIBRARY_PATH};
    DtmLibrary m_library;
    DtmLibrary m_offline{KR70_OFFLINE_UI_LIBRARY_PATH};
    FakeFrame m_frame;
    std::shared_ptr<hartsim::SimulatedTransmitter> m_device = std::make_shared<hartsim::SimulatedTransmitter>();
    std::shared_ptr<GatedWire> m_gate = std::make_shared<GatedWire>(m_device);
    std::shared_ptr<hartsim::IHartWireDevice> m_wire = m_gate;
    std::unique_ptr<testsupport::HartChannelHost> m_channel;
    IDtm* m_dtm = nullptr;
    std::unique_ptr<ControlHost> m_host;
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
    m_gate->Close();
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                  return _com_ptr_t<IDtmOnlineParameter>(m_dtm)->UploadRequest(Text(u"upload-1"), nullptr, r);
              }),
              VARIANT_TRUE);
    // The upload cannot end while the device does not answer.
    const std::vector<std::string> disabled{"Apply (disabled)", "Cancel (disabled)", "OK (disabled)"};
    EXPECT_EQ(ButtonsOnceThey(opened.window, disabled), disabled);
    m_gate->Open();
    ASSERT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnUploadFinished", uploads + 1, 120s));
    // The end of the upload is told to the control after the frame's event.
    EXPECT_EQ(ButtonsOnceThey(opened.window, kSessionStart), kSessionStart);
    EXPECT_EQ(m_host->Close(kInvokeId), VARIANT_TRUE);
}

} // namespace
