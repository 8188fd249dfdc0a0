// The tooltip relay: one hook for all controls of the library, held as long
// as any control that installed it lives, relaying the mouse messages meant
// for windows below a registered view to that view's tooltip control.
#include "AreasTestDoubles.h"

#include "Platform/CommCtrl.h"
#include "Platform/WinInspect.h"
#include "UI/Shell/Areas/ToolTipManager.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

using areas_test::HostWindow;

class ToolTipManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(CToolTipManager::IsHookInstalled());
        ASSERT_NE(host.CreateTopLevel(400, 300), nullptr);
        view = MakeChild(host, 1, RECT{0, 0, 300, 200});
        field = MakeChild(view, 2, RECT{10, 10, 110, 30});
        otherView = MakeChild(host, 3, RECT{0, 200, 300, 300});
        otherField = MakeChild(otherView, 4, RECT{10, 10, 110, 30});
        tip = MakeToolTip();
        otherTip = MakeToolTip();
    }
    void TearDown() override
    {
        for (const void* user : {&firstControl, &secondControl, &thirdControl})
            CToolTipManager::UninstallHook(user);
        EXPECT_FALSE(CToolTipManager::IsHookInstalled());
        host.DestroyWindow();
        ::DestroyWindow(tip);
        ::DestroyWindow(otherTip);
    }

    static HWND MakeChild(HWND parent, int id, RECT rect)
    {
        return ::CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, rect.left, rect.top,
                                 rect.right - rect.left, rect.bottom - rect.top, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    }
    HWND MakeToolTip() const
    {
        return ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, host, nullptr, nullptr, nullptr);
    }
    // The messages relayed to a tooltip control since the test began, as (window, message).
    static std::vector<std::pair<HWND, UINT>> Relayed(HWND toolTip)
    {
        Kr70ToolTipState state{};
        EXPECT_TRUE(Kr70GetToolTipState(toolTip, &state));
        std::vector<std::pair<HWND, UINT>> relayed;
        for (const MSG& msg : state.relayed)
            relayed.emplace_back(msg.hwnd, msg.message);
        return relayed;
    }

    // Stand-ins for the control objects that install the hook.
    const int firstControl = 0;
    const int secondControl = 0;
    const int thirdControl = 0;
    HostWindow host;
    HWND view = nullptr;
    HWND field = nullptr;
    HWND otherView = nullptr;
    HWND otherField = nullptr;
    HWND tip = nullptr;
    HWND otherTip = nullptr;
};

TEST_F(ToolTipManagerTest, TheHookStaysUntilTheLastControlThatInstalledItIsGone)
{
    EXPECT_TRUE(CToolTipManager::InstallHook(&firstControl));
    EXPECT_TRUE(CToolTipManager::InstallHook(&secondControl));
    EXPECT_EQ(CToolTipManager::GetInstallCount(), 2);

    // A control whose Init never came (it never installed) is destroyed: the others keep
    // their hook. So does a second installation by one control.
    CToolTipManager::UninstallHook(&thirdControl);
    EXPECT_TRUE(CToolTipManager::InstallHook(&firstControl));
    EXPECT_EQ(CToolTipManager::GetInstallCount(), 2);
    EXPECT_TRUE(CToolTipManager::RegisterToolTip(view, tip));

    CToolTipManager::UninstallHook(&firstControl);
    EXPECT_TRUE(CToolTipManager::IsHookInstalled());
    ASSERT_TRUE(Kr70MouseMove(field, POINT{5, 5}));
    Kr70PumpUntilIdle();
    EXPECT_EQ(Relayed(tip), (std::vector<std::pair<HWND, UINT>>{{field, WM_MOUSEMOVE}}));

    // The last one takes the hook and the registry with it.
    CToolTipManager::UninstallHook(&secondControl);
    EXPECT_FALSE(CToolTipManager::IsHookInstalled());
    EXPECT_EQ(CToolTipManager::GetInstallCount(), 0);
    EXPECT_FALSE(CToolTipManager::UnregisterToolTip(tip));
    ASSERT_TRUE(Kr70MouseMove(field, POINT{6, 5}));
    Kr70PumpUntilIdle();
    EXPECT_EQ(Relayed(tip).size(), 1u);
}

TEST_F(ToolTipManagerTest, MouseMessagesBelowARegisteredViewReachItsTooltip)
{
    ASSERT_TRUE(CToolTipManager::InstallHook(&firstControl));
    ASSERT_TRUE(CToolTipManager::RegisterToolTip(view, tip));
    ASSERT_TRUE(CToolTipManager::RegisterToolTip(otherView, otherTip));

    ASSERT_TRUE(Kr70Click(field));                  // down and up on a window below the view
    ASSERT_TRUE(Kr70MouseMove(view, POINT{200, 150})); // the view itself: not relayed
    ASSERT_TRUE(Kr70Click(otherField, Kr70MouseButton::Right));
    ASSERT_TRUE(Kr70MouseMove(host, POINT{350, 10})); // outside every view
    ::SetFocus(field);
    ASSERT_TRUE(Kr70PressKey('A')); // no mouse message
    Kr70PumpUntilIdle();

    const auto relayed = Relayed(tip);
    ASSERT_FALSE(relayed.empty());
    for (const auto& [window, message] : relayed)
    {
        EXPECT_EQ(window, field);
        EXPECT_GE(message, static_cast<UINT>(WM_MOUSEMOVE));
        EXPECT_LE(message, static_cast<UINT>(WM_XBUTTONDBLCLK));
    }
    EXPECT_NE(std::find(relayed.begin(), relayed.end(), std::pair<HWND, UINT>{field, WM_LBUTTONUP}), relayed.end());
    const auto otherRelayed = Relayed(otherTip);
    ASSERT_FALSE(otherRelayed.empty());
    EXPECT_EQ(otherRelayed.back(), (std::pair<HWND, UINT>{otherField, WM_RBUTTONUP}));
    for (const auto& [window, message] : otherRelayed)
        EXPECT_EQ(window, otherField);

    // Unregistered, the view's tooltip hears nothing more.
    EXPECT_TRUE(CToolTipManager::UnregisterToolTip(tip));
    EXPECT_FALSE(CToolTipManager::UnregisterToolTip(tip));
    const std::size_t before = Relayed(tip).size();
    ASSERT_TRUE(Kr70MouseMove(field, POINT{3, 3}));
    Kr70PumpUntilIdle();
    EXPECT_EQ(Relayed(tip).size(), before);
}

TEST_F(ToolTipManagerTest, ATooltipRegisteredTwiceKeepsItsFirstWindow)
{
    ASSERT_TRUE(CToolTipManager::InstallHook(&firstControl));
    EXPECT_TRUE(CToolTipManager::RegisterToolTip(view, tip));
    EXPECT_FALSE(CToolTipManager::RegisterToolTip(otherView, tip));
    ASSERT_TRUE(Kr70MouseMove(otherField, POINT{1, 1}));
    ASSERT_TRUE(Kr70MouseMove(field, POINT{1, 1}));
    Kr70PumpUntilIdle();
    EXPECT_EQ(Relayed(tip), (std::vector<std::pair<HWND, UINT>>{{field, WM_MOUSEMOVE}}));
}

TEST_F(ToolTipManagerTest, AnotherThreadCannotTouchTheHookOfTheFirst)
{
    ASSERT_TRUE(CToolTipManager::InstallHook(&firstControl));
    const std::size_t logged = Kr70WindowLogCount();
    bool installed = true;
    bool registered = true;
    std::thread other([&] {
        installed = CToolTipManager::InstallHook(&secondControl);
        registered = CToolTipManager::RegisterToolTip(view, tip);
        CToolTipManager::UninstallHook(&firstControl);
    });
    other.join();
    EXPECT_FALSE(installed);
    EXPECT_FALSE(registered);
    EXPECT_TRUE(CToolTipManager::IsHookInstalled());
    EXPECT_EQ(CToolTipManager::GetInstallCount(), 1);
    EXPECT_GT(Kr70WindowLogCount(), logged);
}

} // namespace
