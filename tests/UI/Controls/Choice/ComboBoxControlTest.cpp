// The combo box control: choices from the factory and from the control data,
// user picks through the input driver, and the flags of the control data.
#include "UI/Controls/EditControlsFixture.h"

#include "UI/Controls/Choice/FdtComboBoxControl.h"

#include <memory>

namespace
{

using namespace edit_controls_test;

// Runs a combo box control in a real host view and checks its data in both directions. Update
// takes a ControlData element and sets the list selection, the state, the icon tooltip and the
// window flags; a pick through the input driver ends as an event recorded by the controller. Make
// supplies a control with the tags 7, 6 and 12 at indexes 0, 1 and 2, so a tag is never equal to
// its own index. After each pick the tests pump the message queue before they look at the result.
class ComboBoxControlTest : public EditControlsTest
{
protected:
    // Create comes before SetChoices, so the choices have to reach a list window that already
    // exists. The control id 9, the tag Unit and the view id 7 are what a raised event must carry
    // back.
    std::unique_ptr<CFdtComboBoxControl> Make()
    {
        auto control = std::make_unique<CFdtComboBoxControl>(9, &view, &controller, true);
        control->Create();
        control->SetTag(_bstr_t(u"Unit"));
        control->SetViewId(7);
        CChoiceCollection choices;
        choices.Add(CChoice(_bstr_t(u"bar"), _bstr_t(u"7"), 0));
        choices.Add(CChoice(_bstr_t(u"psi"), _bstr_t(u"6"), 0));
        choices.Add(CChoice(_bstr_t(u"kPa"), _bstr_t(u"12"), 0));
        control->SetChoices(choices);
        return control;
    }
    // CB_GETCURSEL answers CB_ERR, which is -1, when no entry is selected.
    static int Selection(HWND list) { return static_cast<int>(::SendMessageW(list, CB_GETCURSEL, 0, 0)); }
    static std::vector<std::u16string> Items(HWND list)
    {
        std::vector<std::u16string> items;
        const int count = static_cast<int>(::SendMessageW(list, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i)
        {
            // CB_GETLBTEXT is not told the buffer size, so an entry may have at most 63 characters
            // plus the terminator. Longer test captions need a larger buffer.
            WCHAR buffer[64] = {};
            ::SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
            items.emplace_back(buffer);
        }
        return items;
    }
    // Counts how often this list was emptied, which the tests take as one rebuild each. Messages
    // to other windows are skipped, and the count covers everything spied so far.
    static int Resets(HWND list)
    {
        int count = 0;
        for (const Kr70SpiedMessage& m : Kr70SpiedMessages())
            count += m.hwnd == list && m.message == CB_RESETCONTENT ? 1 : 0;
        return count;
    }
};

TEST_F(ComboBoxControlTest, UserPickRaisesOneEventWithTheChoiceAndTheControlDataSelectNone)
{
    auto control = Make();
    HWND list = control->GetListWindow();
    EXPECT_EQ(control->GetControlType(), _bstr_t(u"FdtComboBoxControl"));
    EXPECT_EQ(Kr70GetWindowRectInParent(list).left, 186);
    EXPECT_EQ(Kr70GetWindowRectInParent(control->GetUnitWindow()).right, 396);
    // The value is a tag, not an index: 6 belongs to psi at index 1.
    control->Update(Element(u"<ControlData value='6'/>"));
    EXPECT_EQ(Selection(list), 1);
    EXPECT_TRUE(controller.events.empty()) << "the program's selection raises nothing";

    ASSERT_TRUE(Kr70PickComboItem(list, 2));
    Kr70PumpUntilIdle();
    ASSERT_EQ(controller.events.size(), 1u);
    const Recorded& event = controller.events[0];
    // The two 7s are unrelated: one is the event type, the other the view id set in Make.
    EXPECT_EQ(event.type, 7);
    EXPECT_EQ(event.viewId, 7);
    EXPECT_EQ(event.controlId, 9);
    EXPECT_EQ(event.tag, u"Unit");
    EXPECT_EQ(event.value, u"12");
    EXPECT_EQ(event.index, 2);
    // The event carries index 2 while the collection still holds 1 from the last control data.
    EXPECT_EQ(control->GetChoices().GetSelectedIndex(), 1) << "a pick leaves the collection's selection";
}

TEST_F(ComboBoxControlTest, UnknownValueShowsNoEntryAndALaterPickIsStillSent)
{
    auto control = Make();
    HWND list = control->GetListWindow();
    control->Update(Element(u"<ControlData value='6'/>"));
    // The first update selected index 1, so the -1 that follows shows that an unknown tag drops an
    // existing selection from both the list and the collection.
    control->Update(Element(u"<ControlData value='99'/>"));
    EXPECT_EQ(Selection(list), -1);
    EXPECT_EQ(control->GetChoices().GetSelectedIndex(), -1);
    // Control data without a value does not fall back to the first entry.
    control->Update(Element(u"<ControlData/>"));
    EXPECT_EQ(Selection(list), -1);
    ASSERT_TRUE(Kr70PickComboItem(list, 0));
    Kr70PumpUntilIdle();
    ASSERT_EQ(controller.events.size(), 1u);
    EXPECT_EQ(controller.events[0].value, u"7");
}

TEST_F(ComboBoxControlTest, ChoiceListOfTheControlDataReplacesTheListOnlyWhenItDiffers)
{
    auto control = Make();
    HWND list = control->GetListWindow();
    // The spy starts after Make, so messages sent while the list was first filled are not counted.
    Kr70StartSpy();
    control->Update(Element(u"<ControlData value='7'><ChoiceCollection><Choice caption='bar' tag='7'/>"
                            u"<Choice caption='psi' tag='6'/><Choice caption='kPa' tag='12'/></ChoiceCollection>"
                            u"</ControlData>"));
    // Captions and tags match the present list in the same order, so the list must not be emptied
    // and refilled.
    EXPECT_EQ(Resets(list), 0);
    // Only the order differs here, and that is enough for a rebuild. Tag 7 moves from index 0 to
    // 1, so the selection has to be looked up in the new list.
    control->Update(Element(u"<ControlData value='7'><ChoiceCollection><Choice caption='psi' tag='6'/>"
                            u"<Choice caption='bar' tag='7'/><Choice caption='kPa' tag='12'/></ChoiceCollection>"
                            u"</ControlData>"));
    Kr70StopSpy();
    EXPECT_EQ(Resets(list), 1);
    EXPECT_EQ(Items(list), (std::vector<std::u16string>{u"psi", u"bar", u"kPa"}));
    EXPECT_EQ(Selection(list), 1);
}

TEST_F(ComboBoxControlTest, ControlDataFlags)
{
    struct Case
    {
        const char* name;
        std::u16string xml;
        int selection;
        // As the rows show, 0 is normal, 1 modified, 2 semantic error, 3 refreshing and 4 not
        // available.
        int state;
        bool visible;
        bool enabled;
        std::u16string iconTooltip;
    };
    // The numbered texts make the text id visible in the tooltip: 28 for not available, 29 for
    // refreshing and 30 for modified. A semantic error shows its own text instead.
    CNumberedTexts texts;
    controller.textResource = &texts;
    // The semantic error row also sets modified and still expects state 2, which fixes the
    // precedence of the two.
    const Case cases[] = {
        {"normal", u"<ControlData value='7' unit='mbar' label='Unit'/>", 0, 0, true, true, u""},
        // Not available clears the entry, but the value in the same element selects again.
        {"not available", u"<ControlData available='0' value='12'/>", 2, 4, true, true, u"text 28"},
        {"not available without value", u"<ControlData available='0'/>", -1, 4, true, true, u"text 28"},
        {"refreshing", u"<ControlData value='7' refreshing='1'/>", 0, 3, true, true, u"text 29"},
        {"semantic error", u"<ControlData value='7' semanticError='wrong' modified='1'/>", 0, 2, true, true,
         u"wrong"},
        {"modified", u"<ControlData value='7' modified='1'/>", 0, 1, true, true, u"text 30"},
        {"disabled", u"<ControlData value='7' enabled='false'/>", 0, 0, true, false, u""},
        {"hidden", u"<ControlData value='7' visible='false'/>", 0, 0, false, true, u""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh control for each row keeps the state and flags of one row out of the next.
        auto control = Make();
        control->Update(Element(c.xml));
        HWND list = control->GetListWindow();
        EXPECT_EQ(Selection(list), c.selection);
        EXPECT_EQ(control->GetState(), c.state);
        for (HWND window : {list, control->GetLabelWindow(), control->GetUnitWindow(), control->GetIconWindow()})
            EXPECT_EQ(::IsWindowVisible(window) != FALSE, c.visible);
        EXPECT_EQ(::IsWindowEnabled(list) != FALSE, c.enabled);
        EXPECT_EQ(view.TooltipOf(control->GetIconWindow()), c.iconTooltip);
        // An empty text could also mean a tooltip that was added empty, so its presence is checked
        // separately.
        EXPECT_EQ(view.HasTooltip(control->GetIconWindow()), !c.iconTooltip.empty());
    }
}

TEST_F(ComboBoxControlTest, BadFlagTextLeavesUpdateAndUnblocksEvents)
{
    auto control = Make();
    // The text 'no' is not accepted as a flag and throws. By then the value has selected index 1,
    // but the modified state has not been set, so a failing Update leaves its earlier steps in
    // place.
    EXPECT_ANY_THROW(control->Update(Element(u"<ControlData value='6' enabled='no' modified='1'/>")));
    EXPECT_EQ(Selection(control->GetListWindow()), 1);
    EXPECT_EQ(control->GetState(), 0);
    // Events are held back during Update. This pick shows that the exception path released them
    // too, since otherwise the control would stay silent from then on.
    ASSERT_TRUE(Kr70PickComboItem(control->GetListWindow(), 0));
    Kr70PumpUntilIdle();
    EXPECT_EQ(controller.events.size(), 1u);
}

TEST_F(ComboBoxControlTest, RefusedPickShowsTheMessageAndIconTooltipsCanBeOff)
{
    auto control = Make();
    // The handler refuses by setting an error on the event, which the control turns into state 2
    // and an icon tooltip.
    controller.onEvent = [](CUIEventBase& event) { event.SetError(_bstr_t(u"not now")); };
    ASSERT_TRUE(Kr70PickComboItem(control->GetListWindow(), 1));
    Kr70PumpUntilIdle();
    EXPECT_EQ(control->GetState(), 2);
    EXPECT_EQ(view.TooltipOf(control->GetIconWindow()), u"not now");
    EXPECT_EQ(Selection(control->GetListWindow()), 1) << "the user's pick stays shown";

    // Icon tooltips off: the modified state shows without a tooltip.
    CNumberedTexts texts;
    controller.textResource = &texts;
    CFdtComboBoxControl plain(4, &view, &controller, false);
    plain.Create();
    plain.Update(Element(u"<ControlData modified='1'/>"));
    EXPECT_EQ(plain.GetState(), 1);
    EXPECT_FALSE(view.HasTooltip(plain.GetIconWindow()));
    controller.textResource = nullptr;
}

TEST_F(ComboBoxControlTest, OpeningTheListSizesItToSevenRows)
{
    auto control = Make();
    HWND list = control->GetListWindow();
    // With -1, CB_GETITEMHEIGHT gives the height of the selection field, not of a list row. A
    // height of 20, for example, makes the expected height of the opened control 140.
    const LRESULT itemHeight = ::SendMessageW(list, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
    ASSERT_TRUE(Kr70Click(list));
    Kr70PumpUntilIdle();
    const RECT rect = Kr70GetWindowRectInParent(list);
    EXPECT_EQ(rect.bottom - rect.top, static_cast<LONG>(itemHeight * 7));
    EXPECT_EQ(rect.right - rect.left, 150);
}

TEST_F(ComboBoxControlTest, HandlerMayDeleteTheControlDuringThePick)
{
    auto control = Make();
    // The control is destroyed while its own notification is still being handled. The error is set
    // first, so the control has a refusal to show and must notice that it no longer exists before
    // touching its members.
    controller.onEvent = [&control](CUIEventBase& event) {
        event.SetError(_bstr_t(u"rebuilt"));
        control.reset();
    };
    ASSERT_TRUE(Kr70PickComboItem(control->GetListWindow(), 2));
    Kr70PumpUntilIdle();
    EXPECT_EQ(control, nullptr);
    EXPECT_EQ(controller.events.size(), 1u);
}

} // namespace
