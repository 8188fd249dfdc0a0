// The option control: one radio button per choice, clicks through the input
// driver, the control data's value and flags.
#include "UI/Controls/EditControlsFixture.h"

#include "UI/Controls/Choice/FdtOptionControl.h"

#include <memory>

namespace
{

using namespace edit_controls_test;

// Checks an option control through the radio buttons it creates. Make sets three choices before
// Create, with the tags 0, 1 and 2 equal to their indexes; the tests then send ControlData through
// Update or click a button, and read the check marks back from the windows. Events arrive at the
// recording controller, whose handler can refuse a click or even delete the control.
class OptionControlTest : public EditControlsTest
{
protected:
    std::unique_ptr<CFdtOptionControl> Make(IUIController* owner)
    {
        auto control = std::make_unique<CFdtOptionControl>(31, &view, owner, false);
        CChoiceCollection choices;
        choices.Add(CChoice(_bstr_t(u"Off"), _bstr_t(u"0"), 0));
        choices.Add(CChoice(_bstr_t(u"On"), _bstr_t(u"1"), 0));
        choices.Add(CChoice(_bstr_t(u"Auto"), _bstr_t(u"2"), 0));
        control->SetChoices(choices);
        control->Create();
        control->SetTag(_bstr_t(u"Mode"));
        control->SetViewId(7);
        return control;
    }
    // Asks the windows themselves for their check marks, so a result shows what the user sees and
    // not what the control has stored.
    std::vector<bool> Checks(const CFdtOptionControl& control)
    {
        std::vector<bool> checks;
        for (int i = 0; i < control.GetButtonCount(); ++i)
            checks.push_back(::SendMessageW(control.GetButtonWindow(i), BM_GETCHECK, 0, 0) == BST_CHECKED);
        return checks;
    }
    // A failing ASSERT_TRUE leaves only this helper, not the calling test, which then goes on to
    // its own checks.
    void Click(HWND button)
    {
        ASSERT_TRUE(Kr70Click(button));
        Kr70PumpUntilIdle();
    }
};

TEST_F(OptionControlTest, ButtonsFollowTheChoicesAndAClickRaisesOneEvent)
{
    auto control = Make(&controller);
    ASSERT_EQ(control->GetButtonCount(), 3);
    EXPECT_EQ(control->GetControlType(), _bstr_t(u"FdtOptionControl"));
    EXPECT_EQ(Kr70GetWindowText(control->GetButtonWindow(2)), u"Auto");
    EXPECT_EQ(Kr70GetWindowRectInParent(control->GetButtonWindow(1)).top, 26);
    EXPECT_EQ(Checks(*control), (std::vector<bool>{true, false, false})) << "the first choice when none is selected";

    control->Update(Element(u"<ControlData value='1'/>"));
    EXPECT_EQ(Checks(*control), (std::vector<bool>{false, true, false}));
    Click(control->GetButtonWindow(2));
    Click(control->GetButtonWindow(2)); // already selected: no second event
    ASSERT_EQ(controller.events.size(), 1u);
    EXPECT_EQ(controller.events[0].type, 13);
    EXPECT_EQ(Checks(*control), (std::vector<bool>{false, false, true})) << "the group unchecks the others";
    EXPECT_EQ(control->GetSelectedChoice().GetTag(), _bstr_t(u"2"));

    control->Update(Element(u"<ControlData/>"));
    EXPECT_EQ(Checks(*control), (std::vector<bool>{true, false, false})) << "no value checks the first button";
    // A missing value and an unknown one differ: without a value the first button is checked,
    // while 9 matches no tag and leaves every button unchecked.
    control->Update(Element(u"<ControlData value='9'/>"));
    EXPECT_EQ(Checks(*control), (std::vector<bool>{false, false, false}));
}

TEST_F(OptionControlTest, StatesAndRefusal)
{
    struct Case
    {
        const char* name;
        std::u16string xml;
        int state;
        bool enabled;
    };
    // The rows for not available and semantic error also set modified and still expect 4 and 2, so
    // both outrank state 1. Refreshing keeps state 0 here, whereas the combo box reports 3.
    const Case cases[] = {
        {"not available", u"<ControlData value='0' available='0' modified='1'/>", 4, true},
        {"refreshing is not shown", u"<ControlData value='0' refreshing='1'/>", 0, true},
        {"semantic error", u"<ControlData value='0' semanticError='no' modified='1'/>", 2, true},
        {"modified", u"<ControlData value='0' modified='1'/>", 1, true},
        {"disabled", u"<ControlData value='0' enabled='0'/>", 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto control = Make(&controller);
        control->Update(Element(c.xml));
        EXPECT_EQ(control->GetState(), c.state);
        EXPECT_EQ(::IsWindowEnabled(control->GetButtonWindow(0)) != FALSE, c.enabled);
    }

    auto control = Make(&controller);
    control->Update(Element(u"<ControlData value='0'/>"));
    // Installed after Update, so the refusal applies to the click alone. A refused click gives the
    // same state 2 as a semantic error.
    controller.onEvent = [](CUIEventBase& event) { event.SetError(_bstr_t(u"locked")); };
    Click(control->GetButtonWindow(1));
    EXPECT_EQ(control->GetState(), 2);
    EXPECT_EQ(view.TooltipOf(control->GetIconWindow()), u"locked");
    EXPECT_EQ(Checks(*control), (std::vector<bool>{false, true, false})) << "the clicked button stays checked";
}

TEST_F(OptionControlTest, HandlerMayDeleteTheControlDuringTheClick)
{
    auto control = Make(&controller);
    // The clicked button's window goes away along with the control during the dispatch. Click does
    // not use the handle again after that and only pumps the queue.
    controller.onEvent = [&control](CUIEventBase&) { control.reset(); };
    Click(control->GetButtonWindow(1));
    EXPECT_EQ(control, nullptr);
    EXPECT_EQ(controller.events.size(), 1u);
}

} // namespace
