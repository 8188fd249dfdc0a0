// Shared by the end-to-end tests of the control libraries: the libraries
// registered beside the DTM library in the test's registry, the fake frame
// with its HART channel to a simulated KR70, the real DTM created by ProgID
// and brought up as a frame does (InitNew, Environment2, InitNew with the
// device type, Config, SetCommunication), and the frame's control host.
//
// A program derives its fixture from ControlEndToEndTest and names the
// control libraries it loads:
//
//     class MyTest : public modtest::ControlEndToEndTest
//     {
//     protected:
//         MyTest() : ControlEndToEndTest({modtest::kOnlineLibrary}) {}
//     };
//
// The program defines KR70_ONLINE_UI_LIBRARY_PATH and/or
// KR70_OFFLINE_UI_LIBRARY_PATH for the libraries it names (see
// tests/Modules/CMakeLists.txt). A derived fixture may put something between
// the frame's channel and the transmitter by replacing m_wire in its
// constructor (m_device stays the simulated transmitter).
//
// The free helpers below work on windows and must run on the frame thread
// (inside m_frame.Run or OnFrameIdle); the fixture's members may be called
// from the test's thread. Header-only.
#pragma once

#include "DtmCallRecorder.h"
#include "DtmE2ESupport.h"
#include "DtmTestSupport.h"
#include "ProcessAppData.h"

#include "support/ControlHost.h"
#include "support/FakeFrame.h"
#include "support/HartChannelHost.h"
#include "support/TempFolder.h"
#include "support/TempRegistry.h"

#include "Platform/AtlCom.h"
#include "Platform/CommCtrl.h"
#include "Platform/Fdt.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/WideText.h"
#include "Platform/WinInspect.h"

#include "tools/HartSimulator/SimulatedTransmitter.h"
#include "tools/TestFrame/ControlInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace modtest
{

inline constexpr char16_t kControlSystemTag[] = u"PT-101";
inline constexpr char16_t kOnlineInvokeId[] = u"invoke-online";
inline constexpr char16_t kOfflineInvokeId[] = u"invoke-offline";
inline constexpr long kOfflineFunction = 2; // the DTM's offline parameterization
inline constexpr long kOnlineFunction = 3;  // the DTM's online parameterization
// The patience of every wait for an event of another thread.
inline constexpr std::chrono::seconds kControlPatience{60};

// The AppData folder of the test program (the DTM's log and settings); one
// per process, chosen before the first DTM is created.
inline const testsupport::TempFolder& ControlE2EAppData()
{
    return ProcessAppData();
}

// ---------------------------------------------------------------------------
// Window helpers (frame thread).

// The tree and input helpers of the test frame: NavigationTree,
// TreeItemText, TreeNext, FindTreeItem, ClickTreeItem, ClickTreeEntry,
// FieldTakesInput, TypeIntoField (clicks into the field, replaces its text
// by typing and ends with a key: VK_RETURN, VK_TAB, or 0 for none).
using testframe::ClickTreeEntry;
using testframe::ClickTreeItem;
using testframe::FieldTakesInput;
using testframe::FindTreeItem;
using testframe::NavigationTree;
using testframe::TreeItemText;
using testframe::TreeNext;
using testframe::TypeIntoField;

// The normal layout is up: the tree shows its entries (it is hidden while
// the device check runs).
inline bool NormalLayoutShown(HWND control)
{
    HWND tree = NavigationTree(control);
    return tree != nullptr && ::IsWindowVisible(tree) && ::SendMessageW(tree, TVM_GETCOUNT, 0, 0) > 0;
}

// The view shown in the splitter's right pane (the visible pane that is not
// the tree); null when none is.
inline HWND ShownView(HWND control)
{
    HWND splitter = Kr70FindWindowByClass(control, u"FdtSplitterWindow");
    HWND tree = NavigationTree(control);
    if (splitter == nullptr)
        return nullptr;
    for (HWND child = ::GetWindow(splitter, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT))
        if (child != tree && ::IsWindowVisible(child))
            return child;
    return nullptr;
}

// One entry of the navigation tree: its depth (0 for the roots) and text.
struct TreeEntry
{
    int depth = 0;
    std::u16string text;
    HTREEITEM item = nullptr;
    bool operator==(const TreeEntry& other) const { return depth == other.depth && text == other.text; }
};

// Every entry of the tree, depth first, as a person reads it expanded.
inline std::vector<TreeEntry> TreeEntries(HWND tree)
{
    std::vector<TreeEntry> entries;
    const std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM item, int depth) {
        for (; item != nullptr; item = TreeNext(tree, item, TVGN_NEXT))
        {
            entries.push_back(TreeEntry{depth, TreeItemText(tree, item), item});
            walk(TreeNext(tree, item, TVGN_CHILD), depth + 1);
        }
    };
    walk(TreeNext(tree, nullptr, TVGN_ROOT), 0);
    return entries;
}

// Every text shown in the control's visible windows, one per line.
inline std::string ShownTexts(HWND control)
{
    std::string texts;
    for (HWND window : Kr70FindWindows(control, Kr70WindowQuery{}))
        if (::IsWindowVisible(window))
            texts += testsupport::ToUtf8(Kr70GetWindowText(window)) + "\n";
    return texts;
}

// The visible window showing `label` (a control's label in a view); null
// when there is none.
inline HWND FindLabel(HWND root, const std::u16string& label)
{
    for (HWND window : Kr70FindWindows(root, Kr70WindowQuery{}))
        if (::IsWindowVisible(window) && Kr70GetWindowText(window) == label)
            return window;
    return nullptr;
}

// The windows of a parameter control's row, as the control makes them:
// label, state icon, the value window, the unit (absent ones are null).
struct ControlRow
{
    HWND label = nullptr;
    HWND icon = nullptr;
    HWND field = nullptr;
    HWND unit = nullptr;
};

inline ControlRow RowOf(HWND root, const std::u16string& label)
{
    ControlRow row;
    row.label = FindLabel(root, label);
    row.icon = row.label != nullptr ? ::GetWindow(row.label, GW_HWNDNEXT) : nullptr;
    row.field = row.icon != nullptr ? ::GetWindow(row.icon, GW_HWNDNEXT) : nullptr;
    row.unit = row.field != nullptr ? ::GetWindow(row.field, GW_HWNDNEXT) : nullptr;
    return row;
}

// The value window beside the label (label, state icon, value window).
inline HWND FieldOf(HWND root, const std::u16string& label)
{
    return RowOf(root, label).field;
}

// The action area: the dialog child of the control that is not the
// identification area (which holds the name line, id 108).
inline HWND ActionArea(HWND control)
{
    for (HWND child = ::GetWindow(control, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT))
        if (Kr70GetClassName(child) == u"#32770" && Kr70FindWindowById(child, 108) == nullptr)
            return child;
    return nullptr;
}

// The action area's buttons as a person reads them: "text" or "text (disabled)", sorted.
inline std::vector<std::string> ActionButtons(HWND control)
{
    std::vector<std::string> texts;
    if (HWND area = ActionArea(control))
        for (HWND button : Kr70FindWindows(area, Kr70WindowQuery{u"Button", true, 0, true, u"", nullptr}))
            texts.push_back(testsupport::ToUtf8(Kr70GetWindowText(button)) + (::IsWindowEnabled(button) ? "" : " (disabled)"));
    std::sort(texts.begin(), texts.end());
    return texts;
}

inline HWND ActionButton(HWND control, const char16_t* text)
{
    HWND area = ActionArea(control);
    return area != nullptr ? Kr70FindWindowByText(area, text) : nullptr;
}

// The libraries a fixture loads and registers.
enum ControlLibrary : unsigned
{
    kOnlineLibrary = 1,
    kOfflineLibrary = 2,
};

struct ControlE2ESetup
{
    unsigned libraries = kOnlineLibrary;
    // SetCommunication with the frame's HART channel (the device reachable).
    bool communication = true;
};

// Runs `work` on the frame thread after its messages are served.
template <class F>
auto OnFrameIdle(testsupport::FakeFrame& frame, F&& work)
{
    return frame.Run([&] {
        Kr70PumpUntilIdle();
        return work();
    });
}

// Waits until the frame thread, idle, sees the condition (the DTM's
// notifications come from its own threads); false after the patience.
inline bool WaitOnFrame(testsupport::FakeFrame& frame, const std::function<bool()>& condition,
                        std::chrono::milliseconds patience = kControlPatience)
{
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!OnFrameIdle(frame, condition))
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// ---------------------------------------------------------------------------
// The fixture.
class ControlEndToEndTest : public ::testing::Test
{
protected:
    explicit ControlEndToEndTest(ControlE2ESetup setup) : m_setup(setup)
    {
#if defined(KR70_ONLINE_UI_LIBRARY_PATH)
        if ((setup.libraries & kOnlineLibrary) != 0)
            m_online = std::make_unique<DtmLibrary>(KR70_ONLINE_UI_LIBRARY_PATH);
#endif
#if defined(KR70_OFFLINE_UI_LIBRARY_PATH)
        if ((setup.libraries & kOfflineLibrary) != 0)
            m_offline = std::make_unique<DtmLibrary>(KR70_OFFLINE_UI_LIBRARY_PATH);
#endif
    }

    void SetUp() override
    {
        ASSERT_FALSE(ControlE2EAppData().Path().empty());
        ASSERT_NO_FATAL_FAILURE(RegisterLibraries(m_registry, m_satellite, m_library));
        for (const auto& [wanted, library] : {std::pair{kOnlineLibrary, m_online.get()}, std::pair{kOfflineLibrary, m_offline.get()}})
        {
            if ((m_setup.libraries & wanted) == 0)
                continue;
            ASSERT_NE(library, nullptr) << "the program names no path for control library " << wanted;
            ASSERT_TRUE(library->Loaded()) << ::dlerror();
            ASSERT_EQ(library->Call("DllRegisterServer"), S_OK);
        }
        m_frame.Run([&] { m_channel = std::make_unique<testsupport::HartChannelHost>(m_frame.Thread(), m_wire); });
        m_dtm = BringUpDtm(kControlSystemTag, m_setup.communication ? m_channel.get() : nullptr);
        ASSERT_NE(m_dtm, nullptr);
        m_host = std::make_unique<testsupport::ControlHost>(m_frame);
    }

    void TearDown() override
    {
        m_host.reset();
        if (m_tap != nullptr)
        {
            m_frame.Run([&] { m_tap->Release(); });
            m_tap = nullptr;
        }
        if (m_dtm != nullptr)
            ReleaseDtm();
        m_frame.Run([&] { m_channel.reset(); });
    }

    // A DTM created by ProgID on the frame thread and brought up as a frame
    // does (InitNew, Environment2 with `systemTag`, InitNew with the device
    // type, Config, and SetCommunication with `channel` unless it is null);
    // null when it cannot be created (failures recorded).
    IDtm* BringUpDtm(const char16_t* systemTag, testsupport::HartChannelHost* channel)
    {
        IDtm* dtm = CreateDtmOnFrame(m_frame);
        EXPECT_NE(dtm, nullptr);
        if (dtm == nullptr)
            return nullptr;
        EXPECT_EQ(m_frame.Run([&] { return _com_ptr_t<IPersistStreamInit>(dtm)->InitNew(); }), S_OK);
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                      return _com_ptr_t<IDtm2>(dtm)->Environment2(Text(systemTag), m_frame.Container(),
                                                                  Text(kFdt121Version), r);
                  }),
                  VARIANT_TRUE);
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return dtm->InitNew(Text(kDeviceType), r); }), VARIANT_TRUE);
        EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return dtm->Config(Text(kUserInformation), r); }), VARIANT_TRUE);
        if (channel != nullptr)
        {
            EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) { return dtm->SetCommunication(channel->Communication(), r); }),
                      VARIANT_TRUE);
        }
        return dtm;
    }

    // A call with a VARIANT_BOOL answer on the frame thread.
    VARIANT_BOOL OnFrame(const std::function<HRESULT(VARIANT_BOOL*)>& call) { return CallOnFrame(m_frame, call); }

    // Runs `work` on the frame thread after its messages are served.
    template <class F>
    auto OnFrameIdle(F&& work)
    {
        return modtest::OnFrameIdle(m_frame, std::forward<F>(work));
    }

    // Waits until the frame thread, idle, sees the condition (the DTM's
    // notifications come from its own threads); false after the patience.
    bool WaitOnFrame(const std::function<bool()>& condition, std::chrono::milliseconds patience = kControlPatience)
    {
        return modtest::WaitOnFrame(m_frame, condition, patience);
    }

    // The frame releases the fixture's DTM in the FDT order.
    void ReleaseDtm()
    {
        IDtm* dtm = m_dtm;
        m_dtm = nullptr;
        ReleaseDtm(dtm);
    }

    // The frame releases a DTM in the FDT order, dropping its reference.
    void ReleaseDtm(IDtm* dtm)
    {
        const std::string state = DtmState(m_frame, dtm);
        if (state == "CommunicationSet" || state == "Online" || state == "GoingOnline")
        {
            const std::size_t before = m_frame.Log().Count("IDtmEvents::OnPreparedToReleaseCommunication");
            OnFrame([&](VARIANT_BOOL* r) { return dtm->PrepareToReleaseCommunication(r); });
            EXPECT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToReleaseCommunication", before + 1,
                                                   kControlPatience));
            OnFrame([&](VARIANT_BOOL* r) { return dtm->ReleaseCommunication(r); });
        }
        const std::size_t released = m_frame.Log().Count("IDtmEvents::OnPreparedToRelease");
        if (OnFrame([&](VARIANT_BOOL* r) { return dtm->PrepareToRelease(r); }) == VARIANT_TRUE)
        {
            EXPECT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToRelease", released + 1, kControlPatience));
        }
        m_frame.Run([&] { dtm->Release(); });
    }

    // The DTM's text of `id` in its language (IDTMBaseServices::_GetText).
    std::u16string DtmText(const char16_t* id)
    {
        return m_frame.Run([&] {
            BSTR text = nullptr;
            _com_ptr_t<IDTMBaseServices>(m_dtm)->_GetText(Text(id), &text);
            return Take(text);
        });
    }

    // The frame uploads the device's data set; true once the DTM reports
    // the upload finished (success or not: see the frame's log).
    bool UploadThroughFrame()
    {
        const std::size_t before = m_frame.Log().Count("IDtmEvents::OnUploadFinished");
        if (!RequestUploadThroughFrame())
            return false;
        return m_frame.Log().WaitForCalls("IDtmEvents::OnUploadFinished", before + 1, kControlPatience).has_value();
    }

    // The frame asks the DTM for an upload (a new invoke id each time); true
    // when the DTM accepted it, without waiting for its end.
    bool RequestUploadThroughFrame()
    {
        const std::u16string invokeId = u"upload-" + Utf8ToWide(std::to_string(++m_uploads));
        return OnFrame([&](VARIANT_BOOL* r) {
                   return _com_ptr_t<IDtmOnlineParameter>(m_dtm)->UploadRequest(Text(invokeId.c_str()), nullptr, r);
               }) == VARIANT_TRUE;
    }

    // Opens the control of the function in the host; the control's own
    // posted layout is served before this returns.
    // `dtm` is what the control gets as its DTM (the DTM itself when null;
    // Tap() to see the control's calls).
    testsupport::ControlHost::Opened Open(const char16_t* invokeId, long function,
                                          testsupport::ControlHost::InitOrder order =
                                              testsupport::ControlHost::InitOrder::WindowFirst,
                                          IUnknown* dtm = nullptr)
    {
        testsupport::ControlHost::Opened opened = m_host->Open(dtm != nullptr ? dtm : static_cast<IUnknown*>(m_dtm),
                                                               invokeId, testsupport::FunctionCallOf(function), order);
        m_frame.Thread().Flush();
        return opened;
    }

    testsupport::ControlHost::Opened OpenOnline(testsupport::ControlHost::InitOrder order =
                                                    testsupport::ControlHost::InitOrder::WindowFirst,
                                                IUnknown* dtm = nullptr)
    {
        return Open(kOnlineInvokeId, kOnlineFunction, order, dtm);
    }

    testsupport::ControlHost::Opened OpenOffline(IUnknown* dtm = nullptr)
    {
        return Open(kOfflineInvokeId, kOfflineFunction, testsupport::ControlHost::InitOrder::WindowFirst, dtm);
    }

    // The fixture's call recorder in front of the DTM (made at the first
    // call; released after the host at the end of the test).
    DtmCallRecorder* Tap()
    {
        if (m_tap == nullptr)
            m_tap = m_frame.Run([&] { return DtmCallRecorder::Create(m_dtm); });
        return m_tap;
    }

    // True while the DTM still wants the identity check of the device (the
    // online control's opening runs it).
    bool IdentityCheckNeeded()
    {
        return m_frame.Run([&] {
            _variant_t needed;
            _com_ptr_t<IDTMBaseServices>(m_dtm)->_GetItem(Text(u"IsIdentityCheckNeeded"), &needed);
            return needed.vt == VT_EMPTY || _bstr_t(needed) != _bstr_t(u"0");
        });
    }

    // The device check that opening the online control starts ends when the
    // consistency view reports the upload's success; the same notification
    // has restored the normal layout by then.
    bool WaitForDeviceCheck(HWND control)
    {
        const std::u16string success = DtmText(u"ONLINE_CONSISTENCY_SUCCESS");
        return WaitOnFrame([&] {
            HWND progress = Kr70FindWindowByClass(control, PROGRESS_CLASSW);
            return progress != nullptr && Kr70GetWindowText(::GetWindow(progress, GW_HWNDPREV)) == success;
        });
    }

    // Opens the online control and waits until it shows its normal layout:
    // the tree with its entries, no device check under way (the check, when
    // the DTM wants one, hides the tree from the opening on). Null on failure
    // (with a test failure recorded).
    HWND OpenOnlineReady(IUnknown* dtm = nullptr)
    {
        const bool checkNeeded = IdentityCheckNeeded();
        const testsupport::ControlHost::Opened opened =
            OpenOnline(testsupport::ControlHost::InitOrder::WindowFirst, dtm);
        EXPECT_EQ(opened.initialized, VARIANT_TRUE);
        if (opened.initialized != VARIANT_TRUE || opened.window == nullptr)
            return nullptr;
        // The device check hides the tree only once it has begun: wait for
        // its end first, or the layout before it would count as the normal one.
        if (checkNeeded && !WaitForDeviceCheck(opened.window))
        {
            ADD_FAILURE() << "the device check did not end";
            return nullptr;
        }
        if (!WaitOnFrame([&] {
                HWND progress = Kr70FindWindowByClass(opened.window, PROGRESS_CLASSW);
                return NormalLayoutShown(opened.window) && (progress == nullptr || !::IsWindowVisible(progress));
            }))
        {
            ADD_FAILURE() << "the normal layout did not come; shown:\n"
                          << OnFrameIdle([&] { return ShownTexts(opened.window); });
            return nullptr;
        }
        return opened.window;
    }

    // Clicks the tree entry; true once a view showing the entry's caption is shown.
    bool ShowView(HWND control, const std::u16string& entry)
    {
        if (!OnFrameIdle([&] { return ClickTreeEntry(control, entry); }))
            return false;
        return WaitOnFrame([&] {
            HWND caption = Kr70FindWindowByText(control, entry.c_str());
            return caption != nullptr && ::IsWindowVisible(caption) != FALSE;
        });
    }

    // The text of the value window beside `label`.
    std::string FieldText(HWND control, const std::u16string& label)
    {
        return OnFrameIdle([&] { return testsupport::ToUtf8(Kr70GetWindowText(FieldOf(control, label))); });
    }

    // Types `text` into the value window beside `label`, ends with `end`,
    // and returns what the field shows then.
    std::string TypeInto(HWND control, const std::u16string& label, const std::u16string& text, int end = VK_TAB)
    {
        OnFrameIdle([&] {
            TypeIntoField(FieldOf(control, label), text, end);
            return 0;
        });
        return FieldText(control, label);
    }

    // The text of a pane of the status bar.
    std::u16string StatusPaneText(HWND control, int pane)
    {
        return OnFrameIdle([&] {
            HWND bar = Kr70FindWindowByClass(control, STATUSCLASSNAMEW);
            char16_t text[256] = {};
            if (bar != nullptr)
                ::SendMessageW(bar, SB_GETTEXTW, pane, reinterpret_cast<LPARAM>(text));
            return std::u16string(text);
        });
    }

    // Clicks the action area's button with that text.
    bool ClickActionButton(HWND control, const char16_t* text)
    {
        return OnFrameIdle([&] {
            const BOOL clicked = Kr70Click(ActionButton(control, text));
            Kr70PumpUntilIdle();
            return clicked != FALSE;
        });
    }

    DtmLibrary& OnlineLibrary() { return *m_online; }
    DtmLibrary& OfflineLibrary() { return *m_offline; }

    ControlE2ESetup m_setup;
    testsupport::TempRegistry m_registry;
    DtmLibrary m_satellite{KR70_SATELLITE_LIBRARY_PATH};
    DtmLibrary m_library;
    std::unique_ptr<DtmLibrary> m_online;
    std::unique_ptr<DtmLibrary> m_offline;
    testsupport::FakeFrame m_frame;
    std::shared_ptr<hartsim::SimulatedTransmitter> m_device = std::make_shared<hartsim::SimulatedTransmitter>();
    // What the frame's channel talks to; m_device unless a derived fixture's
    // constructor puts something in between.
    std::shared_ptr<hartsim::IHartWireDevice> m_wire = m_device;
    std::unique_ptr<testsupport::HartChannelHost> m_channel;
    IDtm* m_dtm = nullptr;
    std::unique_ptr<testsupport::ControlHost> m_host;
    int m_uploads = 0;
    DtmCallRecorder* m_tap = nullptr;
};

} // namespace modtest
