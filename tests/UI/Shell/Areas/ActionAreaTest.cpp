// The action area: buttons by id in a left and a right group, the logo at the
// left end (a bitmap file or a line of text), and clicks that become action
// events for the controller.
#include "AreasTestSupport.h"

#include "UI/Shell/Areas/ActionArea.h"
#include "UI/Shell/Core/KeyboardNavigationHook.h"

#include "Platform/WinGdi.h"
#include "Platform/WinInspect.h"
#include "tools/Pictures/BmpWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using areas_test::RecordingController;

// One input of the placement table in ButtonsArePlacedInTheirGroups. Each entry becomes one
// AddButton call in list order, and its caption comes from Label(id), which is how the test finds
// the window again.
struct Button
{
    int id;
    // Kept as an int because the exact value matters: 1 selects the left group, while the table's
    // 0, 2 and -1 all land in the right group.
    int leftAligned;
};

// Gives each test a live action area inside a popup frame, wired to a recording controller. Tests
// change the area through its public methods, then check the real child windows by caption or the
// drawing calls logged for a forced repaint.
class ActionAreaTest : public ::testing::Test
{
protected:
    // A failed ASSERT here skips the test body but not TearDown, so TearDown has to cope with a
    // frame that was never created.
    void SetUp() override
    {
        m_frame = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 800, 400, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_NE(m_frame, nullptr);
        ASSERT_NE(m_area.Create(m_frame), nullptr);
        m_area.SetEventSink(&m_controller);
        Kr70PumpUntilIdle();
    }
    // The frame may already be gone, since one test destroys it from inside a click handler.
    // Destroying the frame also destroys the area's window, and that happens before the members
    // are destructed.
    void TearDown() override
    {
        if (IsWindow(m_frame))
            DestroyWindow(m_frame);
        Kr70PumpUntilIdle();
    }
    // Makes the area `width` pixels wide (its height stays).
    void Resize(int width) { ::MoveWindow(m_area, 0, 0, width, m_area.GetHeight(), TRUE); }
    // Looks a button up by caption because the area gives its buttons no control id. Captions must
    // therefore be unique within a test; a caption that no button has yields null, which tests use
    // to prove that a button was not created.
    HWND ButtonWindow(const std::u16string& label) const
    {
        return Kr70FindWindow(m_area, Kr70WindowQuery{u"Button", true, 0, false, label, m_area});
    }
    RECT Place(const std::u16string& label) const { return Kr70GetWindowRectInParent(ButtonWindow(label)); }
    int ClientHeight() const
    {
        RECT r{};
        GetClientRect(m_area, &r);
        return r.bottom;
    }
    // The logo has a margin of 10 pixels above and below, so the height left for it is the area's
    // height less 20.
    int LogoHeight() const { return m_area.GetHeight() - 20; }
    // Builds a caption that is unique per id, for example 100 becomes "B100". The digits are
    // widened one by one because std::to_string yields narrow characters.
    static std::u16string Label(int id)
    {
        std::u16string label = u"B";
        for (const char digit : std::to_string(id))
            label += static_cast<char16_t>(digit);
        return label;
    }
    // A bitmap file of the given size whose top-left pixel is `corner`.
    std::u16string WriteBitmap(const std::string& name, int width, int height, COLORREF corner)
    {
        // Every pixel gets the same filler colour, so the corner set next is the only one that can
        // differ. Both dimensions must be at least 1, or there is no first pixel to write.
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height), 0x00336699);
        pixels[0] = corner;
        const std::string path = m_folder.File(name);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_TRUE(kr70::pictures::WriteFile(path, kr70::pictures::EncodeBmp(width, height, pixels)));
        // Widens the path character by character, which is correct only for ASCII paths.
        return std::u16string(path.begin(), path.end());
    }
    // Forces one full repaint and returns the logged drawing calls named `op`, so the size of the
    // result is the number of such calls in a single paint.
    std::vector<Kr70DrawRecord> Painted(const char* op)
    {
        // Drops the records of earlier paints, which would otherwise be counted as well.
        Kr70ClearDrawLog(m_area);
        InvalidateRect(m_area, nullptr, TRUE);
        // Sends the paint message at once instead of waiting for the message loop, so the log is
        // filled before it is read below.
        UpdateWindow(m_area);
        std::vector<Kr70DrawRecord> out;
        for (const Kr70DrawRecord& r : Kr70GetDrawLog(m_area))
        {
            if (r.op == op)
                out.push_back(r);
        }
        return out;
    }

    testsupport::TempFolder m_folder{"kr70-action-area"};
    // Declared before the area, and so destroyed after it: the area is handed a plain pointer to
    // this controller as its event sink.
    RecordingController m_controller;
    HWND m_frame = nullptr;
    CActionArea m_area;
};

TEST_F(ActionAreaTest, DialogIsAVisibleChildOfTemplateSizeWithoutControls)
{
    EXPECT_EQ(Kr70GetClassName(m_area), u"#32770");
    EXPECT_EQ(GetParent(m_area), m_frame);
    EXPECT_TRUE(IsWindowVisible(m_area));
    // The template size is in dialog units. MapDialogRect converts it to pixels with the dialog's
    // own font, so the expected size is not tied to one font.
    RECT units{0, 0, 249, 28};
    MapDialogRect(m_area, &units);
    EXPECT_EQ(m_area.GetHeight(), units.bottom);
    EXPECT_EQ(Kr70GetWindowRectInParent(m_area).right, units.right);
    EXPECT_EQ(GetWindow(m_area, GW_CHILD), nullptr);
    EXPECT_TRUE(m_area.IsVisible());
}

TEST_F(ActionAreaTest, ButtonsArePlacedInTheirGroups)
{
    struct Case
    {
        int width;
        std::vector<Button> buttons;
        std::vector<int> xs; // in the order of `buttons`
    };
    // Buttons are 100 wide with 10 between them and 10 at the edges. At width 500 the last right
    // button starts at 500 - 10 - 100 = 390 and the earlier ones at 280 and 170, so the right
    // group also reads in the order of adding. In the third row ids 1 and 3 fill the left group at
    // 10 and 120, and ids 2 and 4 the right group at 380 and 490.
    const std::vector<Case> cases{
        {500, {{1, 0}, {2, 0}, {3, 0}}, {170, 280, 390}},
        {500, {{1, 1}}, {10}},
        {600, {{1, 1}, {2, 2}, {3, 1}, {4, -1}}, {10, 380, 120, 490}},
        {300, {{100, 0}}, {190}},
    };
    for (const Case& c : cases)
    {
        // Every row starts from an empty area. The last row's button 100 stays behind on purpose,
        // as the resize check after the loop uses it: 700 - 10 - 100 = 590.
        m_area.RemoveAllButtons();
        Resize(c.width);
        for (const Button& b : c.buttons)
            ASSERT_TRUE(m_area.AddButton(b.id, Label(b.id).c_str(), b.leftAligned));
        for (std::size_t i = 0; i < c.buttons.size(); ++i)
        {
            const RECT r = Place(Label(c.buttons[i].id));
            EXPECT_EQ(r.left, c.xs[i]) << "width " << c.width << ", button " << i;
            // Centres the button vertically: 14 is half of its height of 28.
            EXPECT_EQ(r.top, ClientHeight() / 2 - 14);
            EXPECT_EQ(r.right - r.left, 100);
            EXPECT_EQ(r.bottom - r.top, 28);
        }
    }
    // Resizing places the right group again.
    Resize(700);
    EXPECT_EQ(Place(Label(100)).left, 590);
}

TEST_F(ActionAreaTest, ButtonsArePushButtonsWithTheGuiFontAndNoId)
{
    ASSERT_TRUE(m_area.AddButton(100, u"Close", 0));
    const HWND button = ButtonWindow(u"Close");
    ASSERT_NE(button, nullptr);
    // Compares the whole style word, so an extra or missing bit fails the test too.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(button, GWL_STYLE)), 0x56010000u);
    EXPECT_EQ(GetWindowLongPtrW(button, GWL_EXSTYLE), 0);
    EXPECT_EQ(GetDlgCtrlID(button), 0);
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessageW(button, WM_GETFONT, 0, 0)), GetStockObject(DEFAULT_GUI_FONT));
}

TEST_F(ActionAreaTest, ButtonOperationsFailForWrongIdsAndChangeNothing)
{
    Resize(500);
    ASSERT_TRUE(m_area.AddButton(100, u"OK", 0));
    ASSERT_TRUE(m_area.AddButton(200, u"Cancel", 0));
    // The other arguments differ from the first call, so a call that overwrote the existing button
    // would show in the caption and place checked next.
    EXPECT_FALSE(m_area.AddButton(100, u"Other", 1)) << "an id that exists";
    EXPECT_EQ(ButtonWindow(u"Other"), nullptr);
    EXPECT_EQ(Place(u"OK").left, 280) << "the first button keeps its label and place";
    EXPECT_FALSE(m_area.RemoveButton(300));
    EXPECT_FALSE(m_area.SetButtonText(u"Apply", 300));
    m_area.EnableButton(300, false); // ignored
    EXPECT_TRUE(IsWindowEnabled(ButtonWindow(u"OK")));
    EXPECT_TRUE(IsWindowEnabled(ButtonWindow(u"Cancel")));

    EXPECT_TRUE(m_area.SetButtonText(u"Done", 100));
    EXPECT_NE(ButtonWindow(u"Done"), nullptr);
    m_area.EnableButton(200, false);
    EXPECT_FALSE(IsWindowEnabled(ButtonWindow(u"Cancel")));
    EXPECT_TRUE(IsWindowEnabled(ButtonWindow(u"Done")));
    m_area.EnableAllButtons(false);
    EXPECT_FALSE(IsWindowEnabled(ButtonWindow(u"Done")));
    // Cancel was disabled on its own before. Enabling all buttons turns it on as well, so the area
    // does not restore individual states.
    m_area.EnableAllButtons(true);
    EXPECT_TRUE(IsWindowEnabled(ButtonWindow(u"Cancel")));

    // Removing a button destroys it and places the others again.
    const HWND done = ButtonWindow(u"Done");
    EXPECT_TRUE(m_area.RemoveButton(100));
    EXPECT_FALSE(IsWindow(done));
    EXPECT_EQ(Place(u"Cancel").left, 390);
    // The id is free again.
    EXPECT_TRUE(m_area.AddButton(100, u"OK", 0));
    m_area.RemoveAllButtons();
    EXPECT_EQ(GetWindow(m_area, GW_CHILD), nullptr);
    EXPECT_FALSE(m_area.RemoveButton(200));
}

TEST_F(ActionAreaTest, ClickGivesAnActionEventWithTheButtonId)
{
    ASSERT_TRUE(m_area.AddButton(100, u"OK", 0));
    ASSERT_TRUE(m_area.AddButton(300, u"Apply", 1));
    ASSERT_TRUE(Kr70Click(ButtonWindow(u"Apply")));
    ASSERT_TRUE(Kr70Click(ButtonWindow(u"OK")));
    Kr70PumpUntilIdle();
    // The order is that of the clicks, not of adding: 100 was added first but clicked second.
    EXPECT_EQ(m_controller.actions, (std::vector<LONG>{300, 100}));
    // A disabled button gives nothing.
    m_area.EnableButton(100, false);
    // The result is not asserted, because only the missing event matters here.
    Kr70Click(ButtonWindow(u"OK"));
    Kr70PumpUntilIdle();
    EXPECT_EQ(m_controller.actions.size(), 2u);
}

TEST_F(ActionAreaTest, ClickWithoutEventSinkIsIgnored)
{
    // Takes away the controller that SetUp installed. It stays alive, so its empty action list
    // shows that the click did not reach it.
    m_area.SetEventSink(nullptr);
    ASSERT_TRUE(m_area.AddButton(100, u"OK", 0));
    ASSERT_TRUE(Kr70Click(ButtonWindow(u"OK")));
    Kr70PumpUntilIdle();
    EXPECT_TRUE(m_controller.actions.empty());
}

// Covers re-entrancy: the handler runs while the area is still processing the click, so the area
// must not touch the clicked button, or its own window, after the event has been dispatched.
TEST_F(ActionAreaTest, HandlerMayReplaceTheButtonsOrCloseTheControl)
{
    ASSERT_TRUE(m_area.AddButton(100, u"OK", 0));
    ASSERT_TRUE(m_area.AddButton(200, u"Cancel", 0));
    m_controller.onEvent = [this] {
        // Destroys the very button whose click is being handled.
        m_area.RemoveAllButtons();
        m_area.AddButton(100, u"Close", 0);
    };
    ASSERT_TRUE(Kr70Click(ButtonWindow(u"Cancel")));
    Kr70PumpUntilIdle();
    EXPECT_EQ(m_controller.actions, std::vector<LONG>{200});
    EXPECT_NE(ButtonWindow(u"Close"), nullptr);
    // The edit model closes the control from inside the click.
    m_controller.onEvent = [this] { DestroyWindow(m_frame); };
    ASSERT_TRUE(Kr70Click(ButtonWindow(u"Close")));
    Kr70PumpUntilIdle();
    EXPECT_FALSE(IsWindow(m_frame));
    // The wrapper must drop its handle when the window dies with its parent, since the calls below
    // rely on seeing that there is no window.
    EXPECT_EQ(m_area.m_hWnd, nullptr);
    // Without a window nothing can be added; the rest answers as for an empty area.
    EXPECT_FALSE(m_area.AddButton(300, u"Apply", 0));
    EXPECT_FALSE(m_area.RemoveButton(100));
}

TEST_F(ActionAreaTest, PictureLogoIsScaledToTheLogoHeightAndMovesTheLeftGroup)
{
    Resize(600);
    ASSERT_TRUE(m_area.AddButton(1, u"Left", 1));
    ASSERT_TRUE(m_area.AddButton(2, u"Right", 0));
    const int h = LogoHeight();
    // The picture is twice as high as the room for it, so it is halved in both directions: 200 by
    // 2h becomes 100 by h.
    ASSERT_TRUE(m_area.SetLogoImage(WriteBitmap("tall.bmp", 200, 2 * h, RGB(1, 2, 3)).c_str()));
    // Left margin 10, the scaled width 100 and a gap of 13 put the first left button at 123.
    EXPECT_EQ(Place(u"Left").left, 100 + 13 + 10);
    EXPECT_EQ(Place(u"Right").left, 490) << "the right group does not move";
    const auto blits = Painted("TransparentBlt");
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].rect.left, 10);
    EXPECT_EQ(blits[0].rect.top, 10);
    EXPECT_EQ(blits[0].rect.right, 110);
    EXPECT_EQ(blits[0].rect.bottom, 10 + h);
    EXPECT_EQ(blits[0].color, RGB(1, 2, 3)) << "the top-left pixel's colour is left out";
    EXPECT_EQ(blits[0].flags, static_cast<UINT>(HALFTONE));
}

TEST_F(ActionAreaTest, SmallPictureIsNeverEnlargedAndAReplacedPictureIsDeleted)
{
    ASSERT_TRUE(m_area.AddButton(1, u"Left", 1));
    const int h = LogoHeight();
    ASSERT_TRUE(m_area.SetLogoImage(WriteBitmap("first.bmp", 50, h, RGB(255, 255, 255)).c_str()));
    // Counted while the first picture is loaded. Replacing it must leave the total unchanged: one
    // bitmap more, one less.
    const DWORD objects = Kr70GdiObjectCount();
    // At half the logo height the picture could be doubled to 80 pixels wide, but it keeps its 40,
    // which puts the button at 40 + 13 + 10 = 63.
    ASSERT_TRUE(m_area.SetLogoImage(WriteBitmap("small.bmp", 40, h / 2, RGB(9, 9, 9)).c_str()));
    EXPECT_EQ(Kr70GdiObjectCount(), objects) << "the first picture was deleted";
    EXPECT_EQ(Place(u"Left").left, 40 + 13 + 10);
    const auto blits = Painted("TransparentBlt");
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].rect.right - blits[0].rect.left, 40);
    EXPECT_EQ(blits[0].rect.bottom - blits[0].rect.top, h / 2);
}

TEST_F(ActionAreaTest, UnreadablePictureFailsAndKeepsTheLogo)
{
    ASSERT_TRUE(m_area.AddButton(1, u"Left", 1));
    ASSERT_TRUE(m_area.SetLogoImage(WriteBitmap("logo.bmp", 30, 10, RGB(0, 0, 0)).c_str()));
    m_folder.WriteFile("broken.bmp", "BM not really a bitmap");
    const std::string broken = m_folder.File("broken.bmp");
    // Each path fails in its own way; the second names a file that exists but holds no valid
    // bitmap.
    for (const std::u16string& path :
         {std::u16string(u"/no/such/logo.bmp"), std::u16string(broken.begin(), broken.end()), std::u16string()})
        EXPECT_FALSE(m_area.SetLogoImage(path.c_str()));
    // Still the place given by the 30 pixel wide logo loaded first, so a failed load neither
    // clears the picture nor moves the buttons.
    EXPECT_EQ(Place(u"Left").left, 30 + 13 + 10);
    EXPECT_EQ(Painted("TransparentBlt").size(), 1u);
}

TEST_F(ActionAreaTest, TextLogoIsMeasuredByTheFirstLayoutWithButtons)
{
    LOGFONTW font{};
    font.lfHeight = -8;
    font.lfWeight = 700;
    EXPECT_TRUE(m_area.SetLogoText(u"KR70", font, RGB(200, 0, 0)));
    EXPECT_TRUE(Painted("DrawText").empty()) << "nothing shows before the first button";
    ASSERT_TRUE(m_area.AddButton(1, u"Left", 1));
    // The font takes the logo height as its cell height; bold adds a pixel per character.
    const int h = LogoHeight();
    // Four characters, each 6/13 of the height rounded up, plus the bold pixel. With h = 27, for
    // instance, (162 + 12) / 13 gives 13, so a character takes 14 and the text 56.
    const int textWidth = 4 * ((6 * h + 12) / 13 + 1);
    // A text logo reserves 3 pixels more than its measured width, on top of the gap of 13 and the
    // margin of 10 that a picture gets too.
    EXPECT_EQ(Place(u"Left").left, textWidth + 3 + 13 + 10);
    const auto texts = Painted("DrawText");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, u"KR70");
    EXPECT_EQ(texts[0].color, RGB(200, 0, 0));
    EXPECT_EQ(texts[0].flags, DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(texts[0].rect.left, 10);
    EXPECT_EQ(texts[0].rect.top, 10);
    EXPECT_EQ(texts[0].rect.right, 10 + textWidth) << "the text's extent is recorded";
    EXPECT_EQ(texts[0].rect.bottom, 10 + h);
}

TEST_F(ActionAreaTest, EmptyTextLogoTakesNoRoom)
{
    ASSERT_TRUE(m_area.AddButton(1, u"Left", 1));
    EXPECT_TRUE(m_area.SetLogoText(u"", LOGFONTW{}, 0));
    // The gap of 13 goes along with the logo, so the left group starts at the plain margin.
    EXPECT_EQ(Place(u"Left").left, 10);
    EXPECT_TRUE(Painted("DrawText").empty());
}

} // namespace

namespace
{

// The action area as the control registers it: a tab pane of the keyboard
// navigation hook beside a view, so that the frame's loop needs no dialog
// handling of its own.
TEST(ActionAreaKeyboard, TabReachesTheButtonsAndReturnPressesTheFocusedOne)
{
    RecordingController controller;
    const HWND frame =
        CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
    // Like the area below, the view is marked as a control parent, so that tab navigation looks
    // for stops among its children.
    const HWND view = CreateWindowExW(WS_EX_CONTROLPARENT, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 0, 0, 600, 300,
                                      frame, nullptr, nullptr, nullptr);
    const HWND field = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 100, 20, view,
                                       nullptr, nullptr, nullptr);
    {
        // The inner scope destroys the hook and then the area before the controller, which the
        // area uses as its sink.
        CActionArea area;
        ASSERT_NE(area.Create(frame), nullptr);
        area.ModifyStyleEx(0, WS_EX_CONTROLPARENT);
        area.SetEventSink(&controller);
        ASSERT_TRUE(area.AddButton(300, u"Apply", 1));
        ASSERT_TRUE(area.AddButton(100, u"OK", 0));
        CKeyboardNavigationHook hook;
        ASSERT_TRUE(hook.AddWindow(1, view));
        ASSERT_TRUE(hook.AddWindow(2, area));
        // Looks the button up anew on each call, as the fixture's helper is not available in a
        // plain TEST.
        const auto button = [&](const char16_t* label) {
            return Kr70FindWindow(area, Kr70WindowQuery{u"Button", true, 0, false, label, area});
        };

        SetFocus(field);
        ASSERT_TRUE(Kr70Tab());
        Kr70PumpUntilIdle();
        EXPECT_EQ(GetFocus(), button(u"Apply")) << "the view's only stop hands over to the first button";
        ASSERT_TRUE(Kr70Tab());
        Kr70PumpUntilIdle();
        EXPECT_EQ(GetFocus(), button(u"OK"));
        // Return has to press the focused button, OK with id 100, and not the first one, Apply
        // with id 300.
        ASSERT_TRUE(Kr70PressKey(VK_RETURN));
        Kr70PumpUntilIdle();
        EXPECT_EQ(controller.actions, std::vector<LONG>{100});
        ASSERT_TRUE(Kr70Tab());
        Kr70PumpUntilIdle();
        EXPECT_EQ(GetFocus(), field) << "past the last button back to the view";

        // Both panes leave the hook while their windows still exist; the frame then takes them
        // down with it.
        hook.RemoveWindow(2);
        hook.RemoveWindow(1);
        DestroyWindow(frame);
        Kr70PumpUntilIdle();
    }
}

} // namespace
