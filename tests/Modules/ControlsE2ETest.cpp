// Both control libraries end to end: registered beside the DTM library in the
// test's registry, created by the class id the DTM names for its functions,
// hosted in a frame window on the fake frame's thread with the real DTM and
// the simulated KR70 behind the frame's HART channel.
#include "ControlE2ESupport.h"

#include "Platform/WinReg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#if !defined(KR70_ONLINE_UI_LIBRARY_PATH) || !defined(KR70_OFFLINE_UI_LIBRARY_PATH)
#error "KR70_ONLINE_UI_LIBRARY_PATH and KR70_OFFLINE_UI_LIBRARY_PATH name the built control libraries"
#endif

using namespace modtest;
using testsupport::ControlHost;
using testsupport::ToUtf8;

namespace
{
using namespace std::chrono_literals;

bool KeyExists(const std::u16string& key)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

// A text of the registry under HKEY_CLASSES_ROOT; "<missing>" when absent.
std::string RegistryText(const std::u16string& key, const char16_t* value = nullptr)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return "<missing>";
    char16_t buffer[1024] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    const LSTATUS status =
        RegQueryValueExW(handle, value, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(handle);
    return status == ERROR_SUCCESS ? ToUtf8(buffer) : "<missing>";
}

std::u16string ClassIdText(const char16_t* progId)
{
    CLSID clsid{};
    if (CLSIDFromProgID(progId, &clsid) != S_OK)
        return u"";
    OLECHAR text[64] = {};
    StringFromGUID2(clsid, text, 64);
    return text;
}

// The areas of a control window, found as a person sees them (frame thread).
struct Areas
{
    HWND identification = nullptr; // the dialog with the name line (id 108)
    HWND toolbar = nullptr;        // the child showing toolbar buttons
    HWND splitter = nullptr;
    HWND tree = nullptr; // the splitter's left pane
    HWND actionArea = nullptr; // the dialog with the control's buttons
    HWND status = nullptr;
};

Areas FindAreas(HWND control)
{
    Areas areas;
    if (HWND line = Kr70FindWindowById(control, 108))
        areas.identification = GetParent(line);
    areas.splitter = Kr70FindWindowByClass(control, u"FdtSplitterWindow");
    areas.tree = areas.splitter != nullptr ? GetWindow(areas.splitter, GW_CHILD) : nullptr;
    areas.status = Kr70FindWindowByClass(control, STATUSCLASSNAMEW);
    for (HWND child = GetWindow(control, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    {
        if (Kr70DescribeWindow(child).find("buttons=") != std::string::npos)
            areas.toolbar = child;
        else if (child != areas.identification && Kr70GetClassName(child) == u"#32770")
            areas.actionArea = child;
    }
    return areas;
}

class ControlsEndToEnd : public ControlEndToEndTest
{
protected:
    ControlsEndToEnd() : ControlEndToEndTest({kOnlineLibrary | kOfflineLibrary}) {}
};

// Registration writes both libraries' scripts, and the DTM finds the class
// ids of the controls it names as its functions through them.
TEST_F(ControlsEndToEnd, TheDtmNamesBothControlsByTheClassIdsTheLibrariesRegistered)
{
    struct Library
    {
        const char16_t* progId;
        const char16_t* module;
        long function;
        const DtmLibrary* library;
    };
    for (const Library& lib : {Library{u"KR70OnlineUI.UICtrl", u"KR70OnlineUI", kOnlineFunction, m_online.get()},
                               Library{u"KR70OfflineUI.UICtrl", u"KR70OfflineUI", kOfflineFunction, m_offline.get()}})
    {
        SCOPED_TRACE(ToUtf8(lib.progId));
        const std::u16string clsid = ClassIdText(lib.progId);
        ASSERT_FALSE(clsid.empty());
        const std::u16string versioned = std::u16string(lib.progId) + u".1";
        EXPECT_EQ(ClassIdText(versioned.c_str()), clsid);
        EXPECT_EQ(RegistryText(std::u16string(lib.progId) + u"\\CurVer"), ToUtf8(versioned));
        const std::u16string classKey = u"CLSID\\" + clsid;
        EXPECT_EQ(RegistryText(classKey), ToUtf8(lib.progId) + " Class");
        EXPECT_EQ(RegistryText(classKey + u"\\ProgID"), ToUtf8(versioned));
        EXPECT_EQ(RegistryText(classKey + u"\\VersionIndependentProgID"), ToUtf8(lib.progId));
        EXPECT_EQ(RegistryText(classKey + u"\\InprocServer32", u"ThreadingModel"), "Apartment");
        EXPECT_NE(RegistryText(classKey + u"\\InprocServer32").find(ToUtf8(lib.module) + ".so"), std::string::npos);
        EXPECT_TRUE(KeyExists(classKey + u"\\Control"));
        EXPECT_TRUE(KeyExists(classKey + u"\\Programmable"));
        EXPECT_EQ(RegistryText(classKey + u"\\MiscStatus\\1"), "131473");
        EXPECT_EQ(RegistryText(classKey + u"\\Version"), "1.0");
        const std::string appId = RegistryText(classKey, u"AppID");
        EXPECT_EQ(RegistryText(u"AppID\\" + Utf8ToWide(appId)), ToUtf8(lib.module));
        EXPECT_EQ(RegistryText(std::u16string(u"AppID\\") + lib.module + u".DLL", u"AppID"), appId);
        EXPECT_TRUE(KeyExists(u"TypeLib\\" + Utf8ToWide(RegistryText(classKey + u"\\TypeLib"))));

        const std::u16string named = m_frame.Run([&] {
            BSTR text = nullptr;
            _com_ptr_t<IDtmActiveXInformation>(m_dtm)->GetActiveXGuid(
                Text(testsupport::FunctionCallOf(lib.function).c_str()), &text);
            return Take(text);
        });
        EXPECT_EQ(u"{" + named + u"}", clsid);
    }
    // Unregistration removes the classes and ProgIDs and the application ids'
    // entries; the folder "AppID" itself stays.
    const std::u16string onlineClass = ClassIdText(u"KR70OnlineUI.UICtrl");
    EXPECT_EQ(OnlineLibrary().Call("DllUnregisterServer"), S_OK);
    EXPECT_FALSE(KeyExists(u"KR70OnlineUI.UICtrl"));
    EXPECT_FALSE(KeyExists(u"KR70OnlineUI.UICtrl.1"));
    EXPECT_FALSE(KeyExists(u"CLSID\\" + onlineClass));
    EXPECT_FALSE(KeyExists(u"AppID\\KR70OnlineUI.DLL"));
    EXPECT_TRUE(KeyExists(u"AppID"));
    EXPECT_TRUE(KeyExists(u"KR70OfflineUI.UICtrl"));
    EXPECT_EQ(OnlineLibrary().Call("DllRegisterServer"), S_OK);
    EXPECT_EQ(ClassIdText(u"KR70OnlineUI.UICtrl"), onlineClass);

    // The two libraries are separate identities; only the four entry points are exported.
    EXPECT_NE(ClassIdText(u"KR70OnlineUI.UICtrl"), ClassIdText(u"KR70OfflineUI.UICtrl"));
    for (const DtmLibrary* library : {m_online.get(), m_offline.get()})
    {
        for (const char* entry : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"})
            EXPECT_TRUE(library->Exports(entry)) << entry;
        EXPECT_FALSE(library->Exports("_ZN15CFdtActiveXImpl4InitEPDsS0_P8IUnknownPs"));
    }
}

// The online control opens in the frame window: Init registers it with the
// DTM, which asks the frame to lock its data set; the areas stand from top to
// bottom: identification, toolbar, splitter (tree left), action area, status bar.
TEST_F(ControlsEndToEnd, TheOnlineControlOpensRegistersAndLaysOutItsAreas)
{
    for (ControlHost::InitOrder order : {ControlHost::InitOrder::WindowFirst, ControlHost::InitOrder::InitFirst})
    {
        SCOPED_TRACE(order == ControlHost::InitOrder::InitFirst ? "Init first" : "window first");
        const std::size_t locks = m_frame.Log().Count("IFdtContainer::LockDataSet");
        // Only the first opening finds the device unchecked.
        const bool checkNeeded = IdentityCheckNeeded();
        const ControlHost::Opened opened = OpenOnline(order);
        ASSERT_EQ(opened.created, S_OK);
        EXPECT_EQ(opened.initHResult, S_OK);
        EXPECT_EQ(opened.initialized, VARIANT_TRUE);
        EXPECT_EQ(m_frame.Log().Count("IFdtContainer::LockDataSet"), locks + 1);
        HWND control = opened.window;
        ASSERT_NE(control, nullptr);

        const auto rects = OnFrameIdle([&] {
            const Areas areas = FindAreas(control);
            std::vector<RECT> r;
            r.push_back(Kr70GetWindowRectInParent(control));
            for (HWND area : {areas.identification, areas.toolbar, areas.splitter, areas.actionArea, areas.status})
                r.push_back(area != nullptr ? Kr70GetWindowRectInParent(area) : RECT{-1, -1, -1, -1});
            return r;
        });
        const RECT whole = rects[0], identification = rects[1], toolbar = rects[2], splitter = rects[3],
                   action = rects[4], status = rects[5];
        EXPECT_EQ(whole.right - whole.left, 800);
        EXPECT_EQ(identification.top, 0);
        EXPECT_GT(identification.bottom, 0);
        EXPECT_EQ(toolbar.top, identification.bottom);
        EXPECT_EQ(splitter.top, toolbar.bottom);
        EXPECT_GT(splitter.bottom, splitter.top + 100);
        EXPECT_EQ(action.top, splitter.bottom);
        EXPECT_EQ(status.top, action.bottom);
        EXPECT_EQ(status.bottom, whole.bottom - whole.top);
        for (const RECT& area : {identification, toolbar, splitter, action, status})
            EXPECT_EQ(area.right - area.left, 800);
        // The navigation tree is the splitter's left pane and holds the layout's entries.
        const LRESULT entries = OnFrameIdle([&] {
            const Areas areas = FindAreas(control);
            return areas.tree != nullptr ? SendMessageW(areas.tree, TVM_GETCOUNT, 0, 0) : -1;
        });
        EXPECT_GT(entries, 0);
        // The online model gives the tree a quarter of the width (once the
        // device check has given the layout back).
        if (checkNeeded)
        {
            ASSERT_TRUE(WaitForDeviceCheck(control));
        }
        EXPECT_EQ(OnFrameIdle([&] { return Kr70GetWindowRectInParent(FindAreas(control).tree).right; }), 200);

        EXPECT_EQ(m_host->Close(kOnlineInvokeId), VARIANT_TRUE);
    }
}

// What the control shows of the DTM: the status panes its state, the
// identification line its translated name, the Close button the language's text.
TEST_F(ControlsEndToEnd, TheControlShowsTheDtmsStateNameAndTranslatedTexts)
{
    const ControlHost::Opened opened = OpenOnline();
    ASSERT_EQ(opened.initialized, VARIANT_TRUE);
    HWND control = opened.window;
    // Opening runs the device check, which connects the DTM: once it ended
    // the first pane names the state the DTM is in.
    ASSERT_TRUE(WaitForDeviceCheck(control));
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::string pane;
    while ((pane = ToUtf8(StatusPaneText(control, 0))) != "Connected" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(pane, "Connected");
    EXPECT_EQ(ToUtf8(StatusPaneText(control, 2)), "Device"); // the online control works on the device
    // The identification lines: the DTM's translated name, its device category and manufacturer.
    for (int line : {108, 110, 109})
    {
        const std::u16string text = OnFrameIdle([&] { return Kr70GetWindowText(Kr70FindWindowById(control, line)); });
        EXPECT_FALSE(text.empty()) << line;
        EXPECT_EQ(text.find(u"##"), std::u16string::npos) << ToUtf8(text);
    }
    const std::vector<std::u16string> buttons = OnFrameIdle([&] {
        std::vector<std::u16string> texts;
        for (HWND button : Kr70FindWindows(FindAreas(control).actionArea, Kr70WindowQuery{u"Button", true, 0, true, u"", nullptr}))
            texts.push_back(Kr70GetWindowText(button));
        return texts;
    });
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(ToUtf8(buttons[0]), "Close");
    // The toolbar's tooltips are asked of the control window, which answers
    // them from the toolbar: the print button's text in the DTM's language.
    const std::u16string tip = OnFrameIdle([&] {
        NMTTDISPINFOW info{};
        info.hdr.hwndFrom = FindAreas(control).toolbar;
        info.hdr.idFrom = 11;
        info.hdr.code = TTN_GETDISPINFOW;
        SendMessageW(control, WM_NOTIFY, 11, reinterpret_cast<LPARAM>(&info));
        return std::u16string(info.lpszText != nullptr && info.lpszText != info.szText ? info.lpszText : info.szText);
    });
    EXPECT_EQ(ToUtf8(tip), "Print");
}

// The frame uploads: the DTM's notifications reach the control on the frame's
// thread (the notification thread's calls served while that thread pumps) and
// the status bar follows the connection.
TEST_F(ControlsEndToEnd, TheDtmsNotificationsReachTheControlWhileTheFrameUploads)
{
    const ControlHost::Opened opened = OpenOnline();
    ASSERT_EQ(opened.initialized, VARIANT_TRUE);
    const std::size_t before = m_frame.Log().Count("IDtmEvents::OnUploadFinished");
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                  return _com_ptr_t<IDtmOnlineParameter>(m_dtm)->UploadRequest(Text(u"upload-1"), nullptr, r);
              }),
              VARIANT_TRUE);
    ASSERT_TRUE(m_frame.Log().WaitForCalls("IDtmEvents::OnUploadFinished", before + 1, 60s));
    // Connected by the upload: the connection pane shows it once the
    // notification has been served on the frame's thread.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::string pane;
    while ((pane = ToUtf8(StatusPaneText(opened.window, 0))) != "Connected" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(pane, "Connected");
}

// Tab and Shift+Tab, typed through the frame thread's queue, move the focus
// between the panes: the navigation tree, the view and the action area.
TEST_F(ControlsEndToEnd, TabAndShiftTabCycleThePanes)
{
    const ControlHost::Opened opened = OpenOnline();
    ASSERT_EQ(opened.initialized, VARIANT_TRUE);
    HWND control = opened.window;
    const auto focusAfter = [&](bool shift) {
        return m_frame.Run([&] {
            Kr70Tab(shift);
            Kr70PumpUntilIdle();
            return GetFocus();
        });
    };
    HWND tree = OnFrameIdle([&] { return FindAreas(control).tree; });
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(WaitForDeviceCheck(control)) << "the device check did not end";
    // The person clicks into the tree, where the cycle starts.
    EXPECT_TRUE(m_frame.Run([&] {
        const BOOL clicked = Kr70Click(tree);
        Kr70PumpUntilIdle();
        return clicked;
    }));
    EXPECT_EQ(OnFrameIdle([&] { return GetFocus(); }), tree) << "the tree has the focus after the click";
    std::vector<HWND> forward;
    for (int i = 0; i < 3; ++i)
        forward.push_back(focusAfter(false));
    EXPECT_NE(forward[0], tree);
    EXPECT_NE(forward[1], tree);
    EXPECT_NE(forward[0], forward[1]);
    EXPECT_EQ(forward[2], tree) << "three panes, back at the tree";
    EXPECT_EQ(focusAfter(true), forward[1]);
    EXPECT_EQ(focusAfter(true), forward[0]);
}

// Navigation: a click on another entry of the tree shows that entry's view
// in the splitter's right pane (the view the DTM describes for it).
TEST_F(ControlsEndToEnd, AClickInTheNavigationTreeShowsThatEntrysView)
{
    const ControlHost::Opened opened = OpenOnline();
    ASSERT_EQ(opened.initialized, VARIANT_TRUE);
    HWND control = opened.window;
    ASSERT_TRUE(WaitForDeviceCheck(control)) << "the device check did not end";
    const auto shownView = [&] {
        return OnFrameIdle([&] {
            const Areas areas = FindAreas(control);
            for (HWND child = GetWindow(areas.splitter, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
                if (child != areas.tree && IsWindowVisible(child))
                    return child;
            return HWND{};
        });
    };
    HWND first = shownView();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(m_frame.Run([&] {
        HWND tree = FindAreas(control).tree;
        return ClickTreeItem(tree, TreeNext(tree, TreeNext(tree, nullptr, TVGN_ROOT), TVGN_CHILD));
    }));
    HWND second = shownView();
    EXPECT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_FALSE(m_frame.Run([&] { return IsWindowVisible(first); }));
}

// Close: the button asks the DTM, the DTM asks the frame, the frame closes the
// control: unregistered, the data set unlocked, the window gone, the library
// free to unload.
TEST_F(ControlsEndToEnd, TheCloseButtonClosesTheControlThroughTheDtmAndTheFrame)
{
    const ControlHost::Opened opened = OpenOnline();
    ASSERT_EQ(opened.initialized, VARIANT_TRUE);
    const std::size_t unlocks = m_frame.Log().Count("IFdtContainer::UnlockDataSet");
    EXPECT_EQ(OnlineLibrary().Call("DllCanUnloadNow"), S_FALSE);
    EXPECT_TRUE(m_frame.Run([&] {
        const BOOL clicked = Kr70Click(Kr70FindWindow(FindAreas(opened.window).actionArea,
                                                      Kr70WindowQuery{u"Button", true, 0, false, u"Close", nullptr}));
        Kr70PumpUntilIdle();
        return clicked;
    }));
    ASSERT_TRUE(m_host->WaitClosed(kOnlineInvokeId, 60s));
    const auto request = m_frame.Log().Last("IFdtActiveX::CloseActiveXControlRequest");
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->Text(0), kOnlineInvokeId);
    EXPECT_EQ(m_host->ClosedOnRequest(), 1);
    EXPECT_TRUE(m_frame.Log().WaitForCalls("IFdtContainer::UnlockDataSet", unlocks + 1, 60s));
    EXPECT_FALSE(m_frame.Run([&] { return IsWindow(opened.window); }));
    EXPECT_EQ(OnlineLibrary().Call("DllCanUnloadNow"), S_OK);
}

// The DTM released while its notifications are still on their way to the
// open control (an upload running): the release ends in bounded time, and
// the control is closed (on the DTM's request or by the frame after it)
// without harm.
TEST_F(ControlsEndToEnd, ReleasingTheDtmWhileNotificationsAreUnderWayEndsInBoundedTime)
{
    const ControlHost::Opened opened = OpenOnline();
    ASSERT_EQ(opened.initialized, VARIANT_TRUE);
    EXPECT_EQ(OnFrame([&](VARIANT_BOOL* r) {
                  return _com_ptr_t<IDtmOnlineParameter>(m_dtm)->UploadRequest(Text(u"upload-2"), nullptr, r);
              }),
              VARIANT_TRUE);
    const auto start = std::chrono::steady_clock::now();
    ReleaseDtm();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 120s);
    if (m_host->IsOpen(kOnlineInvokeId))
    {
        EXPECT_EQ(m_host->Close(kOnlineInvokeId), VARIANT_TRUE);
    }
    EXPECT_FALSE(m_host->IsOpen(kOnlineInvokeId));
}

// Print: the toolbar's print button makes the DTM ask the frame to print the
// control's function; online the request goes out after the click's dispatch
// (the control's own message 0x9020), offline directly. The offline control
// leaves message 0x9020 to the default handling.
TEST_F(ControlsEndToEnd, ThePrintButtonAsksTheFrameToPrintTheControlsFunction)
{
    struct Case
    {
        const char16_t* invokeId;
        long function;
        LRESULT printMessageResult;
    };
    for (const Case& c : {Case{kOnlineInvokeId, kOnlineFunction, 1}, Case{kOfflineInvokeId, kOfflineFunction, 0}})
    {
        SCOPED_TRACE(ToUtf8(c.invokeId));
        const ControlHost::Opened opened = m_host->Open(m_dtm, c.invokeId, testsupport::FunctionCallOf(c.function));
        ASSERT_EQ(opened.initialized, VARIANT_TRUE);
        if (c.printMessageResult == 1) // the online control checks the device first
        {
            ASSERT_TRUE(WaitForDeviceCheck(opened.window)) << "the device check did not end";
        }
        const std::size_t prints = m_frame.Log().Count("IDtmEvents::OnPrint");
        EXPECT_TRUE(m_frame.Run([&] {
            HWND toolbar = FindAreas(opened.window).toolbar;
            RECT button{};
            const LRESULT index = SendMessageW(toolbar, TB_COMMANDTOINDEX, 11, 0); // the print button
            SendMessageW(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&button));
            const BOOL clicked = Kr70ClickAt(toolbar, POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2});
            Kr70PumpUntilIdle();
            return clicked;
        }));
        const auto printed = m_frame.Log().WaitForCalls("IDtmEvents::OnPrint", prints + 1, 60s);
        ASSERT_TRUE(printed.has_value());
        EXPECT_TRUE(std::regex_search(ToUtf8(printed->Text(1)),
                                      std::regex("functionId=[\"']" + std::to_string(c.function) + "[\"']")))
            << ToUtf8(printed->Text(1));
        const std::size_t before = m_frame.Log().Count("IDtmEvents::OnPrint");
        EXPECT_EQ(m_frame.Run([&] { return SendMessageW(opened.window, 0x9020, 0, 0); }), c.printMessageResult);
        if (c.printMessageResult == 0)
        {
            m_frame.Thread().Flush();
            EXPECT_EQ(m_frame.Log().Count("IDtmEvents::OnPrint"), before);
        }
        EXPECT_EQ(m_host->Close(c.invokeId), VARIANT_TRUE);
    }
}

// The offline library is created the same way under its own ProgID and class id.
TEST_F(ControlsEndToEnd, TheOfflineControlOpensUnderItsOwnIdentity)
{
    const ControlHost::Opened opened =
        m_host->Open(m_dtm, kOfflineInvokeId, testsupport::FunctionCallOf(kOfflineFunction));
    ASSERT_EQ(opened.created, S_OK);
    EXPECT_EQ(opened.initialized, VARIANT_TRUE);
    HWND control = opened.window;
    ASSERT_NE(control, nullptr);
    const std::vector<std::string> buttons = OnFrameIdle([&] {
        std::vector<std::string> texts;
        for (HWND button : Kr70FindWindows(FindAreas(control).actionArea, Kr70WindowQuery{u"Button", true, 0, true, u"", nullptr}))
            texts.push_back(ToUtf8(Kr70GetWindowText(button)) + (IsWindowEnabled(button) ? "" : " (disabled)"));
        std::sort(texts.begin(), texts.end());
        return texts;
    });
    EXPECT_EQ(buttons, (std::vector<std::string>{"Apply (disabled)", "Cancel", "OK"}));
    EXPECT_EQ(OnlineLibrary().Call("DllCanUnloadNow"), S_OK);
    EXPECT_EQ(OfflineLibrary().Call("DllCanUnloadNow"), S_FALSE);
    EXPECT_EQ(m_host->Close(kOfflineInvokeId), VARIANT_TRUE);
    EXPECT_EQ(OfflineLibrary().Call("DllCanUnloadNow"), S_OK);
}

} // namespace
