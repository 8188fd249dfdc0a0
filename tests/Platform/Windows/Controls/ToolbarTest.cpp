// The toolbar: buttons, strings and states by message, clicks through the
// queue, and its own tooltip asking the parent for the text of a button.
#include "ControlsFixture.h"

#include "Platform/WinResource.h"

namespace
{

using namespace controls_test;

// Each test starts with an empty toolbar that has its own tooltip. Most fill it with BuildSample,
// act by message, posted click or mouse move, and then compare the toolbar's answers with what the
// parent received.
class ToolbarTest : public ControlsTest
{
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        toolbar = CreateControl(TOOLBARCLASSNAMEW, TBSTYLE_TOOLTIPS, 0);
        // Win32 expects this message before any button is added.
        SendMessageW(toolbar, TB_BUTTONSTRUCTSIZE, 20, 0); // the older record size some callers give
    }

    // The text goes into the toolbar's string table and its index into dwData, while iString stays
    // -1. The image index equals the command, which makes the dump easy to match. A failed ASSERT
    // leaves only this helper, not the calling test.
    void Add(int command, BYTE style, BYTE state, const char16_t* text)
    {
        const LRESULT index = SendMessageW(toolbar, TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(text));
        ASSERT_GE(index, 0);
        TBBUTTON button{};
        button.iBitmap = command;
        button.idCommand = command;
        button.fsState = state;
        button.fsStyle = style;
        button.dwData = static_cast<DWORD_PTR>(index);
        button.iString = -1;
        ASSERT_TRUE(SendMessageW(toolbar, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button)));
    }
    // Goes from command to index first, because TB_GETITEMRECT takes an index. The point is in the
    // toolbar's client coordinates, as mouse messages need it.
    POINT Centre(int command)
    {
        const LRESULT index = SendMessageW(toolbar, TB_COMMANDTOINDEX, static_cast<WPARAM>(command), 0);
        RECT rect{};
        EXPECT_TRUE(SendMessageW(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect)));
        return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }
    bool Checked(int command) { return SendMessageW(toolbar, TB_ISBUTTONCHECKED, static_cast<WPARAM>(command), 0) != 0; }

    // Check button 10 (checked), separator, push button 11, disabled push button 12.
    void BuildSample()
    {
        // TB_ADDSTRINGW reads a list that ends with an empty string, so the explicit \0 and the
        // literal's own terminator are both needed.
        Add(10, BTNS_CHECK, TBSTATE_ENABLED | TBSTATE_CHECKED, u"Show navigation\0");
        // The separator has no string, but it does take an index: command 11 lands at 2, not 1.
        TBBUTTON separator{};
        separator.iBitmap = -1;
        separator.fsStyle = BTNS_SEP;
        separator.iString = -1;
        SendMessageW(toolbar, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&separator));
        Add(11, BTNS_BUTTON, TBSTATE_ENABLED, u"Print\0");
        // A state of 0 lacks TBSTATE_ENABLED, which is all that makes this button disabled.
        Add(12, BTNS_BUTTON, 0, u"Disabled\0");
    }

    HWND toolbar = nullptr;
};

TEST_F(ToolbarTest, ButtonsAndStringsAreKeptAsAdded)
{
    BuildSample();
    EXPECT_EQ(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0), 4);
    struct Case
    {
        int command;
        LRESULT index;
    };
    for (const Case& test : {Case{10, 0}, Case{11, 2}, Case{12, 3}, Case{99, -1}})
        EXPECT_EQ(SendMessageW(toolbar, TB_COMMANDTOINDEX, static_cast<WPARAM>(test.command), 0), test.index);

    TBBUTTON button{};
    ASSERT_TRUE(SendMessageW(toolbar, TB_GETBUTTON, 2, reinterpret_cast<LPARAM>(&button)));
    EXPECT_EQ(button.idCommand, 11);
    // The string index of "Print": the separator added no string, so this second text has index 1
    // although its button has index 2.
    EXPECT_EQ(button.dwData, 1u);
    EXPECT_FALSE(SendMessageW(toolbar, TB_GETBUTTON, 4, reinterpret_cast<LPARAM>(&button)));

    // Strings come back cut to the buffer; an unknown index answers -1.
    WCHAR text[6] = {};
    // The high word of wParam is the string index and the low word the buffer size with
    // terminator. "Print" just fits into 6; "Show navigation" is cut to "Show " with its trailing
    // space.
    EXPECT_EQ(SendMessageW(toolbar, TB_GETSTRINGW, (1u << 16) | 6u, reinterpret_cast<LPARAM>(text)), 5);
    EXPECT_EQ(std::u16string(text), u"Print");
    EXPECT_EQ(SendMessageW(toolbar, TB_GETSTRINGW, (0u << 16) | 6u, reinterpret_cast<LPARAM>(text)), 5);
    EXPECT_EQ(std::u16string(text), u"Show ");
    EXPECT_EQ(SendMessageW(toolbar, TB_GETSTRINGW, (9u << 16) | 6u, reinterpret_cast<LPARAM>(text)), -1);
    // Several strings at once: the index of the first.
    EXPECT_EQ(SendMessageW(toolbar, TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(u"x\0y\0")), 3);

    // States by command id.
    EXPECT_TRUE(Checked(10));
    EXPECT_FALSE(SendMessageW(toolbar, TB_ISBUTTONENABLED, 12, 0));
    // The state messages take the command id, not the index, so 99 fails as an unknown command.
    EXPECT_TRUE(SendMessageW(toolbar, TB_ENABLEBUTTON, 12, TRUE));
    EXPECT_TRUE(SendMessageW(toolbar, TB_ISBUTTONENABLED, 12, 0));
    EXPECT_FALSE(SendMessageW(toolbar, TB_ENABLEBUTTON, 99, TRUE));
    EXPECT_TRUE(SendMessageW(toolbar, TB_CHECKBUTTON, 10, FALSE));
    EXPECT_FALSE(Checked(10));

    // Deleting shifts the following buttons; the tooltip's tools follow.
    EXPECT_TRUE(SendMessageW(toolbar, TB_DELETEBUTTON, 0, 0));
    // With the check button gone the separator is at 0 and Print at 1. Three buttons are left, so
    // index 3 is refused next.
    EXPECT_EQ(SendMessageW(toolbar, TB_COMMANDTOINDEX, 11, 0), 1);
    EXPECT_FALSE(SendMessageW(toolbar, TB_DELETEBUTTON, 3, 0));
    Kr70ToolTipState tip{};
    ASSERT_TRUE(Kr70GetToolTipState(Kr70GetToolbarToolTip(toolbar), &tip));
    // The separator gets no tool, so only commands 11 and 12 remain. Their ids are the commands,
    // and the callback flag means that the text is asked for when needed.
    ASSERT_EQ(tip.tools.size(), 2u);
    EXPECT_EQ(tip.tools[0].id, 11u);
    EXPECT_TRUE(tip.tools[0].callback);
}

// A parent that reads the check state inside its command handler must already see the new value,
// so the state is sampled there and not after the click.
TEST_F(ToolbarTest, AClickTogglesACheckButtonBeforeTheCommandReachesTheParent)
{
    BuildSample();
    std::vector<bool> checkedAtCommand;
    parent->onCommand = [&](WPARAM wParam, LPARAM) {
        checkedAtCommand.push_back(Checked(static_cast<int>(wParam & 0xFFFF)));
    };

    // Button 10 starts checked, so its two clicks are seen as false and then true; 11 is a push
    // button and reads false. The click on the disabled 12 is delivered but sends no command,
    // which leaves three.
    for (int command : {10, 10, 11, 12}) // 12 is disabled: nothing
    {
        ASSERT_TRUE(Kr70ClickToolbarButton(toolbar, command));
        PumpUntilIdle();
    }
    EXPECT_FALSE(Kr70ClickToolbarButton(toolbar, 99));
    ASSERT_EQ(parent->received.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(parent->received[i].message, kWmCommand);
        // The high word of wParam, 0 for a click.
        EXPECT_EQ(parent->received[i].code, 0u);
        EXPECT_EQ(parent->received[i].from, toolbar);
    }
    EXPECT_EQ(parent->received[0].id, 10u);
    EXPECT_EQ(parent->received[2].id, 11u);
    EXPECT_EQ(checkedAtCommand, (std::vector<bool>{false, true, false}));

    // Pressed on one button, released on another: no click.
    parent->received.clear();
    // Posted by hand because the helper presses and releases on the same button. wParam 1 marks
    // the left button as held during the press.
    PostMessageW(toolbar, kWmLButtonDown, 1, PointParam(Centre(10)));
    PostMessageW(toolbar, kWmLButtonUp, 0, PointParam(Centre(11)));
    PumpUntilIdle();
    EXPECT_TRUE(parent->received.empty());
    // Two earlier toggles brought it back to checked, and the abandoned press must not toggle it
    // again.
    EXPECT_TRUE(Checked(10));
    EXPECT_EQ(Kr70GetToolbarButtons(toolbar)[0].state, TBSTATE_ENABLED | TBSTATE_CHECKED); // no longer pressed
}

TEST_F(ToolbarTest, HoveringAsksTheParentForTheTipOfTheButtonAfterTheDelay)
{
    BuildSample();
    HWND tip = Kr70GetToolbarToolTip(toolbar);
    ASSERT_NE(tip, nullptr);
    parent->onNotify = [](NMHDR& header) -> LRESULT {
        if (header.code == TTN_GETDISPINFOW)
        {
            // NMTTDISPINFOW begins with the NMHDR, so the header can be viewed as the full record
            // once the code has been checked.
            auto& info = reinterpret_cast<NMTTDISPINFOW&>(header);
            // Turns the command into one digit: 11 gives '0' + 1, hence "Tip of 1". This holds for
            // commands 10 to 19.
            const std::u16string text = u"Tip of " + std::u16string(1, static_cast<char16_t>(u'0' + header.idFrom - 10));
            std::copy(text.begin(), text.end(), info.szText);
            info.szText[text.size()] = 0;
        }
        return 0;
    };

    ASSERT_TRUE(Kr70HoverToolbarButton(toolbar, 11));
    PumpUntilIdle();
    EXPECT_TRUE(parent->received.empty()); // not before the delay
    clock.Advance(KR70_TOOLTIP_INITIAL_DELAY);
    PumpUntilIdle();
    // The text is requested first and the tip shown second, and neither happens before the delay
    // has run out.
    ASSERT_EQ(parent->Codes(), (std::vector<UINT>{TTN_GETDISPINFOW, TTN_SHOW}));
    EXPECT_EQ(parent->received[0].id, 11u);
    EXPECT_EQ(parent->received[0].from, tip);
    Kr70ToolTipState state{};
    ASSERT_TRUE(Kr70GetToolTipState(tip, &state));
    EXPECT_TRUE(state.shown);
    EXPECT_EQ(state.shownText, u"Tip of 1");

    // Moving within the button keeps the tip; moving off every button hides it.
    parent->received.clear();
    // Two pixels beside the centre is still the same button, so no new request and no TTN_POP may
    // reach the parent.
    MoveMouse(toolbar, POINT{Centre(11).x + 2, Centre(11).y});
    EXPECT_TRUE(parent->received.empty());
    MoveMouse(toolbar, POINT{300, 10});
    EXPECT_EQ(parent->Codes(), std::vector<UINT>{TTN_POP});
    ASSERT_TRUE(Kr70GetToolTipState(tip, &state));
    EXPECT_FALSE(state.shown);
    EXPECT_FALSE(state.relayed.empty());
    // The toolbar passes its own mouse messages on to the tooltip, so the last one recorded names
    // the toolbar as its window.
    EXPECT_EQ(state.relayed.back().hwnd, toolbar);
}

TEST_F(ToolbarTest, ImageListAndDumpShowTheButtons)
{
    HIMAGELIST images = ImageList_Create(16, 15, ILC_COLOR32 | ILC_MASK, 4, 4);
    // The answer is the previous image list, null for a new toolbar.
    EXPECT_EQ(SendMessageW(toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images)), 0);
    EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageW(toolbar, TB_GETIMAGELIST, 0, 0)), images);
    BuildSample();
    Kr70ControlDump dump;
    ASSERT_TRUE(Kr70DumpCommonControl(toolbar, &dump));
    EXPECT_EQ(dump.words, u"buttons=4");
    // The image numbers are just the iBitmap values set in Add; no image was put into the list.
    // The tip texts come from the string table through dwData.
    EXPECT_EQ(dump.lines, (std::vector<std::u16string>{
                              u"* #10 image=10 check checked tip=\"Show navigation\"",
                              u"* separator",
                              u"* #11 image=11 tip=\"Print\"",
                              u"* #12 image=12 disabled tip=\"Disabled\"",
                          }));
    // The toolbar still refers to the list, so it is destroyed first and the test then frees the
    // list it created.
    DestroyWindow(toolbar);
    ImageList_Destroy(images);
}

} // namespace
