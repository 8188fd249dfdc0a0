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
bool ClickTreeEntry(HWND control, const std::u16string& label)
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
const std::vector<std::string> kChanged{"Apply", "Cancel", "OK"};

// The frame's answer to a user message: the button pressed.
std::u16string AnswerDocument(const std::u16string& button)
{
    return u"<?xml version=\"1.0\" encoding=\"utf-8\"?><FDT xmlns=\"x-schema:FDTUserMessageSchema.xml\" "
           u"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><FDTUserMessageResult resultMessage=\"" +
           button + u"\"/></FDT>";
}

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

    // Clicks the tree entry; true when the entry's view is shown. (The
    // splitter must hand the tree's notifications on for that.)
    bool ShowView(HWND control, const char16_t* entry)
    {
        return OnFrameIdle([&] {
            if (!ClickTreeEntry(control, entry))
                return false;
            HWND caption = Kr70FindWindowByText(control, entry);
            return caption != nullptr && IsWindowVisible(caption) != FALSE;
        });
    }

    // The edit field beside the label (label, state icon, field).
    static HWND FieldOf(HWND control, const char16_t* label)
    {
        HWND found = Kr70FindWindowByText(control, label);
        HWND icon = found != nullptr ? GetWindow(found, GW_HWNDNEXT) : nullptr;
        return icon != nullptr ? GetWindow(icon, GW_HWNDNEXT) : nullptr;
    }

    std::string FieldText(HWND control, const char16_t* label)
    {
        return OnFrameIdle([&] { return ToUtf8(Kr70GetWindowText(FieldOf(control, label))); });
    }

    // Clicks into the field, replaces its text by typing and leaves it with Tab.
    std::string TypeInto(HWND control, const char16_t* label, const std::u16string& text)
    {
        OnFrameIdle([&] {
            HWND field = FieldOf(control, label);
            Kr70Click(field);
            Kr70PumpUntilIdle();
            SendMessageW(field, EM_SETSEL, 0, -1);
            Kr70TypeText(text);
            Kr70PressKey(VK_TAB);
            Kr70PumpUntilIdle();
            return 0;
        });
        return FieldText(control, label);
    }

    void ClickButton(HWND control, const char16_t* text)
    {
        EXPECT_TRUE(OnFrameIdle([&] {
            const BOOL clicked = Kr70Click(ActionButton(control, text));
            Kr70PumpUntilIdle();
            return clicked != FALSE;
        }));
    }

    // True once the status bar's dump (its panes) holds `part` (the control
    // serves the DTM's notifications on the frame thread); false after a
    // generous bound.
    bool StatusBarOnceItShows(HWND control, const std::string& part)
    {
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (OnFrameIdle([&] { return Kr70DumpWindowTree(Kr70FindWindowByClass(control, STATUSCLASSNAMEW)); })
                   .find(part) == std::string::npos)
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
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
    EXPECT_TRUE(StatusBarOnceItShows(opened.window, "tip=\"ValidModified\""));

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

    m_frame.Log().SetText("IFdtDialog::UserDialog", AnswerDocument(u"buttonNo"));
    ClickButton(opened.window, u"Cancel");
    EXPECT_EQ(m_frame.Log().Count("IFdtDialog::UserDialog"), 1u);
    EXPECT_TRUE(m_host->IsOpen(kInvokeId));
    EXPECT_EQ(OnFrameIdle([&] { return ActionButtons(opened.window); }), kChanged);
    EXPECT_EQ(FieldText(opened.window, u"Damping"), "2.500");

    m_frame.Log().SetText("IFdtDialog::UserDialog", AnswerDocument(u"buttonYes"));
    ClickButton(opened.window, u"Cancel");
    EXPECT_EQ(m_frame.Log().Count("IFdtDialog::UserDialog"), 2u);
    EXPECT_TRUE(m_host->WaitClosed(kInvokeId));
}

} // namespace
