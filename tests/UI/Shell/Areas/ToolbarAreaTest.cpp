// The toolbar area as a person and the edit models use it: buttons of each
// kind, clicks that become action events with the check state, tooltips
// (the button's text, or the disabled text) shown by hovering, and texts
// too long for the string pool or the tooltip.
#include "AreasTestDoubles.h"

#include "Platform/CommCtrl.h"
#include "Platform/WinInspect.h"
#include "UI/Contracts/SharedIcons.h"
#include "UI/Shell/Areas/ToolbarArea.h"
#include "support/TempFolder.h"
#include "tools/Pictures/BmpWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using areas_test::HostWindow;
using areas_test::ManualClockScope;
using areas_test::FakeController;
using uitest::FakeTextResource;

constexpr int kNavigationIcon = 20;

class ToolbarAreaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CSharedIcons::Acquire();
        ASSERT_NE(CSharedIcons::GetIcon(kNavigationIcon), nullptr) << "the icon library lies beside the test";
        ASSERT_NE(host.CreateTopLevel(400, 300), nullptr);
        host.toolbar = &toolbar;
        ASSERT_NE(toolbar.Create(host), nullptr);
        // Placed as the core places it: the full width below the identification band.
        toolbar.MoveWindow(0, 69, 400, toolbar.GetHeight());
        toolbar.SetEventSink(&controller);
        toolbar.SetTextResource(&texts);
        texts.texts[27] = u"This button is currently disabled!";
    }
    void TearDown() override
    {
        host.DestroyWindow();
        CSharedIcons::Release();
    }

    // The online model's two buttons.
    void AddOnlineButtons()
    {
        toolbar.AddIconButton(10, CSharedIcons::GetIcon(kNavigationIcon), ToolbarCheckButtonChecked,
                              u"Show navigation tree");
        toolbar.AddIconButton(11, CSharedIcons::GetIcon(kNavigationIcon), ToolbarPushButton, u"Print");
    }

    // Hovers over the button until its tooltip shows, and answers the text shown.
    std::u16string HoverText(int command)
    {
        Kr70MouseMove(toolbar, POINT{390, 20}); // off every button: the last tip goes
        Kr70PumpUntilIdle();
        EXPECT_TRUE(Kr70HoverToolbarButton(toolbar, command));
        Kr70PumpUntilIdle();
        EXPECT_TRUE(Kr70AdvanceClock(KR70_TOOLTIP_INITIAL_DELAY));
        Kr70ToolTipState tip{};
        EXPECT_TRUE(Kr70GetToolTipState(toolbar.GetToolTips(), &tip));
        EXPECT_TRUE(tip.shown);
        return tip.shownText;
    }

    Kr70ToolbarButtonState Button(int command)
    {
        for (const Kr70ToolbarButtonState& button : Kr70GetToolbarButtons(toolbar))
        {
            if (button.command == command && (button.style & BTNS_SEP) == 0)
                return button;
        }
        ADD_FAILURE() << "no button " << command;
        return {};
    }

    ManualClockScope clock;
    HostWindow host;
    FakeController controller;
    FakeTextResource texts;
    CToolbarArea toolbar;
};

TEST_F(ToolbarAreaTest, TheToolbarIsAChildWithTooltipsAndItsImageList)
{
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongPtrW(toolbar, GWL_STYLE)), 0x56000100u);
    EXPECT_EQ(::GetDlgCtrlID(toolbar), 0);
    EXPECT_EQ(::GetParent(toolbar), host.m_hWnd);
    EXPECT_EQ(toolbar.GetHeight(), KR70_TOOLBAR_HEIGHT);
    EXPECT_NE(toolbar.GetToolTips(), nullptr);
    const auto images = reinterpret_cast<HIMAGELIST>(::SendMessageW(toolbar, TB_GETIMAGELIST, 0, 0));
    ASSERT_NE(images, nullptr);
    int cx = 0;
    int cy = 0;
    EXPECT_TRUE(ImageList_GetIconSize(images, &cx, &cy));
    EXPECT_EQ(cx, 16);
    EXPECT_EQ(cy, 15);
    EXPECT_TRUE(toolbar.IsVisible());
    toolbar.SetVisible(false);
    EXPECT_FALSE(toolbar.IsVisible());
}

TEST_F(ToolbarAreaTest, EachKindGivesItsStyleAndState)
{
    const struct
    {
        int kind;
        BYTE style;
        BYTE state;
    } cases[] = {
        {0, BTNS_CHECK, TBSTATE_ENABLED | TBSTATE_CHECKED},
        {1, BTNS_CHECK, TBSTATE_ENABLED},
        {2, BTNS_BUTTON, TBSTATE_ENABLED},
        {3, BTNS_BUTTON, 0},
        {-1, BTNS_BUTTON, 0},
    };
    int command = 100;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        toolbar.AddIconButton(command, CSharedIcons::GetIcon(kNavigationIcon), c.kind,
                              _bstr_t(("Kind " + std::to_string(c.kind)).c_str()));
        const Kr70ToolbarButtonState button = Button(command);
        EXPECT_EQ(button.style, c.style);
        EXPECT_EQ(button.state, c.state);
        EXPECT_EQ(button.tip, std::u16string(u"Kind ") + (c.kind < 0 ? u"-1" : std::u16string(1, u'0' + c.kind)));
        ++command;
    }
    // One image a button, each the icon given.
    const auto images = Kr70GetImageListImages(
        reinterpret_cast<HIMAGELIST>(::SendMessageW(toolbar, TB_GETIMAGELIST, 0, 0)));
    ASSERT_EQ(images.size(), 5u);
    EXPECT_EQ(images[4].iconId, kNavigationIcon);
    EXPECT_EQ(Button(104).image, 4);
}

TEST_F(ToolbarAreaTest, ClicksBecomeActionEventsWithTheCheckStateAfterTheClick)
{
    AddOnlineButtons();
    const struct
    {
        int command;
        std::pair<LONG, int> action;
    } clicks[] = {
        {10, {10, 1}}, // the checked navigation button is released
        {10, {10, 0}}, // and pressed again
        {11, {11, 2}}, // a push button
    };
    for (const auto& click : clicks)
    {
        ASSERT_TRUE(Kr70ClickToolbarButton(toolbar, click.command));
        Kr70PumpUntilIdle();
        ASSERT_FALSE(controller.actions.empty());
        EXPECT_EQ(controller.actions.back(), click.action);
    }
    EXPECT_EQ(controller.actions.size(), 3u);

    // A disabled button takes no click; without a sink a click goes nowhere.
    toolbar.EnableButton(11, false);
    Kr70ClickToolbarButton(toolbar, 11);
    Kr70PumpUntilIdle();
    toolbar.SetEventSink(nullptr);
    ASSERT_TRUE(Kr70ClickToolbarButton(toolbar, 10));
    Kr70PumpUntilIdle();
    EXPECT_EQ(controller.actions.size(), 3u);
}

TEST_F(ToolbarAreaTest, HoveringShowsTheButtonsTextOrTheDisabledText)
{
    AddOnlineButtons();
    EXPECT_EQ(HoverText(11), u"Print");
    EXPECT_EQ(host.tipRequests.back(), 11u);

    toolbar.EnableButton(11, false);
    EXPECT_EQ(HoverText(11), u"This button is currently disabled!");
    texts.texts[27] = u"Diese Schaltfl\u00E4che ist zurzeit deaktiviert!";
    EXPECT_EQ(HoverText(11), u"Diese Schaltfl\u00E4che ist zurzeit deaktiviert!");

    toolbar.EnableButton(11, true);
    EXPECT_EQ(HoverText(11), u"Print");
    EXPECT_EQ(HoverText(10), u"Show navigation tree");
}

TEST_F(ToolbarAreaTest, LongTextsAreBoundedInThePoolAndCutInTheTooltip)
{
    // The pool keeps at most 253 characters of a text; the tooltip shows at most 79.
    const std::size_t lengths[] = {79, 80, 253, 254, 300, 2000};
    int command = 200;
    for (std::size_t length : lengths)
    {
        SCOPED_TRACE(length);
        std::u16string text(length, u'x');
        text[0] = static_cast<char16_t>(u'A' + (command - 200)); // tell the buttons' texts apart
        toolbar.AddIconButton(command, CSharedIcons::GetIcon(kNavigationIcon), ToolbarPushButton,
                              _bstr_t(text.c_str()));
        EXPECT_EQ(Button(command).tip, text.substr(0, std::min<std::size_t>(length, 253)));

        NMTTDISPINFOW info{};
        std::fill(std::begin(info.szText), std::end(info.szText), u'?');
        ASSERT_TRUE(toolbar.GetToolTipText(command, &info));
        EXPECT_EQ(std::u16string(info.szText), text.substr(0, std::min<std::size_t>(length, 79)));
        ++command;
    }
    // Every button still has its own text: no text ran into the next one's.
    EXPECT_EQ(Button(205).tip.substr(0, 1), u"F");
    EXPECT_EQ(HoverText(205), u"F" + std::u16string(78, u'x'));
}

TEST_F(ToolbarAreaTest, ATextThatCannotBeReadLeavesTheRecordAsItWas)
{
    // A button without text has no string of its own in the pool.
    toolbar.AddIconButton(30, CSharedIcons::GetIcon(kNavigationIcon), ToolbarPushButton, _bstr_t());
    NMTTDISPINFOW info{};
    info.szText[0] = u'k';
    EXPECT_FALSE(toolbar.GetToolTipText(30, &info));
    EXPECT_EQ(info.szText[0], u'k');
    EXPECT_FALSE(toolbar.GetToolTipText(30, nullptr));
}

TEST_F(ToolbarAreaTest, ButtonsAreRemovedEnabledAndSeparated)
{
    AddOnlineButtons();
    toolbar.AddSeparator();
    toolbar.AddIconButton(12, CSharedIcons::GetIcon(kNavigationIcon), ToolbarCheckButtonUnchecked, u"Extra");
    toolbar.EnableButton(12, false);
    toolbar.RemoveButton(10);
    toolbar.RemoveButton(77); // unknown: nothing
    toolbar.AddIconButton(13, nullptr, ToolbarPushButton, u"No icon"); // no icon: no button

    Kr70ControlDump dump{};
    ASSERT_TRUE(Kr70DumpCommonControl(toolbar, &dump));
    EXPECT_EQ(dump.words, u"buttons=3");
    EXPECT_EQ(dump.lines, (std::vector<std::u16string>{u"* #11 image=1 tip=\"Print\"", u"* separator",
                                                        u"* #12 image=2 check disabled tip=\"Extra\""}));
}

TEST_F(ToolbarAreaTest, BitmapFilesBecomeButtonsAndMissingOnesAddNothing)
{
    testsupport::TempFolder folder{"kr70-toolbar"};
    const std::vector<std::uint32_t> pixels(16 * 15, 0x00FFFFFF);
    const std::vector<std::uint8_t> bytes = kr70::pictures::EncodeBmp(16, 15, pixels);
    const std::string file =
        folder.WriteFile("print.bmp", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
            .string();
    const DWORD gdiObjects = Kr70GdiObjectCount();

    toolbar.AddFileButton(40, _bstr_t(file.c_str()), ToolbarPushButton, u"From a file");
    toolbar.AddFileButton(41, _bstr_t(folder.File("missing.bmp").c_str()), ToolbarPushButton, u"Missing");
    // Tests run without a library module: a resource button has no module to load from.
    toolbar.AddResourceButton(42, 202, ToolbarPushButton, u"From a resource");

    const auto buttons = Kr70GetToolbarButtons(toolbar);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].command, 40);
    EXPECT_EQ(buttons[0].tip, u"From a file");
    const auto images = Kr70GetImageListImages(
        reinterpret_cast<HIMAGELIST>(::SendMessageW(toolbar, TB_GETIMAGELIST, 0, 0)));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].iconId, -1);
    // The loaded bitmap is not kept: the image list holds its own image.
    EXPECT_EQ(Kr70GdiObjectCount(), gdiObjects);
}

TEST(ToolbarAreaWithoutWindow, OperationsDoNothing)
{
    CToolbarArea toolbar;
    toolbar.AddIconButton(1, nullptr, ToolbarPushButton, u"x");
    toolbar.AddFileButton(1, u"missing.bmp", ToolbarPushButton, u"x");
    toolbar.AddSeparator();
    toolbar.RemoveButton(1);
    toolbar.EnableButton(1, true);
    NMTTDISPINFOW info{};
    EXPECT_FALSE(toolbar.GetToolTipText(1, &info));
    EXPECT_EQ(toolbar.GetHeight(), 0);
}

} // namespace
