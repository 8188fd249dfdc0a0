// The IP address control: the address from the control data, typing through
// the input driver, and the one event when the user leaves the input.
#include "UI/Controls/EditControlsFixture.h"

#include "UI/Controls/Edit/FdtIPAddressControl.h"

#include <memory>
#include <string>

namespace
{

using namespace edit_controls_test;

// Types into the four fields of a live IP address input and checks the address it shows and the
// events it raises. Tests create the control with Make, give it an address through Update, find
// the inner edit windows with Fields, and then focus, type and leave. The input counts as one
// unit: focus moving among its fields is silent, and only Leave can produce an event, provided the
// user changed something. The recording controller and view come from the base fixture.
class IPAddressControlTest : public EditControlsTest
{
protected:
    // No Update happens here, so each test supplies its own starting address.
    std::unique_ptr<CFdtIPAddressControl> Make()
    {
        auto control = std::make_unique<CFdtIPAddressControl>(50, &view, &controller, false);
        control->Create();
        control->SetTag(_bstr_t(u"Address"));
        control->SetViewId(7);
        return control;
    }
    // The fields are child edit windows of the input. The tests rely on them coming back in
    // address order, with index 0 for the first number and index 3 for the last.
    static std::vector<HWND> Fields(const CFdtIPAddressControl& control)
    {
        Kr70WindowQuery query;
        query.className = u"Edit";
        query.parent = control.GetInputWindow();
        return Kr70FindWindows(control.GetInputWindow(), query);
    }
};

TEST_F(IPAddressControlTest, ValueTable)
{
    struct Case
    {
        std::u16string value;
        std::u16string shown;
    };
    const Case cases[] = {
        {u"192.168.0.1", u"192.168.0.1"}, {u"10.0.0.300", u"0.0.0.0"}, {u"10.0.0", u"0.0.0.0"},
        {u"10..0.1", u"0.0.0.0"},         {u"1.2.3.4.5", u"0.0.0.0"},   {u"a.b.c.d", u"0.0.0.0"},
    };
    auto control = Make();
    EXPECT_EQ(control->GetControlType(), _bstr_t(u"FdtIPAddressControl"));
    for (const Case& c : cases)
    {
        control->Update(Element(u"<ControlData value='" + c.value + u"'/>"));
        EXPECT_EQ(Text(control->GetAddressText()), c.shown) << std::string(c.value.begin(), c.value.end());
    }
    control->Update(Element(u"<ControlData/>"));
    EXPECT_EQ(Text(control->GetAddressText()), u"0.0.0.0");
    EXPECT_TRUE(controller.events.empty()) << "an Update never raises an event";
}

// Moving between the four fields sends nothing; leaving the input after a change sends
// the dotted text once.
TEST_F(IPAddressControlTest, LeavingTheInputAfterAChangeSendsOneEvent)
{
    auto control = Make();
    control->Update(Element(u"<ControlData value='192.168.0.1'/>"));
    const std::vector<HWND> fields = Fields(*control);
    ASSERT_EQ(fields.size(), 4u);
    // The whole field is selected next, so the first typed digit replaces the old 192 instead of
    // being added to it.
    Focus(fields[0]);
    ::SendMessageW(fields[0], EM_SETSEL, 0, -1);
    // The driver sends keys to the focus at the time of typing: one field at a time.
    for (const char16_t* piece : {u"10.", u"0.", u"0.", u"1x"})
        Type(piece);
    EXPECT_TRUE(controller.events.empty());
    EXPECT_EQ(Text(control->GetAddressText()), u"10.0.0.1");
    Focus(fields[1]);
    EXPECT_TRUE(controller.events.empty());
    Leave();
    ASSERT_EQ(controller.events.size(), 1u);
    EXPECT_EQ(controller.events[0].type, 2);
    EXPECT_EQ(controller.events[0].value, u"10.0.0.1");
    EXPECT_EQ(controller.events[0].tag, u"Address");
    EXPECT_TRUE(controller.events[0].valid);
    // Unlike the date picker, this control does not send again on a second leaving, even though no
    // Update has confirmed the address.
    Focus(fields[3]);
    Leave();
    EXPECT_EQ(controller.events.size(), 1u) << "unchanged since it was sent";
}

// A value the input cannot show, or shows written otherwise, is what the device holds:
// tabbing through the input without changing it sends nothing (not 0.0.0.0).
TEST_F(IPAddressControlTest, TabbingThroughAnAddressItCannotShowSendsNothing)
{
    // The rows are a number out of range, an IPv6 address, an empty value, and a valid address
    // with leading zeros that the input writes differently. Comparing shown text with the received
    // value would mistake each of them for a user's change.
    for (const char16_t* value : {u"10.0.0.300", u"fe80::1", u"", u"010.000.000.001"})
    {
        SCOPED_TRACE(std::string(value, value + std::char_traits<char16_t>::length(value)));
        auto control = Make();
        control->Update(Element(std::u16string(u"<ControlData value='") + value + u"'/>"));
        const std::vector<HWND> fields = Fields(*control);
        ASSERT_EQ(fields.size(), 4u);
        for (HWND field : fields)
            Focus(field);
        Leave();
        EXPECT_TRUE(controller.events.empty());

        Focus(fields[3]);
        ::SendMessageW(fields[3], EM_SETSEL, 0, -1);
        Type(u"7");
        Leave();
        ASSERT_EQ(controller.events.size(), 1u) << "a change of the user's is sent";
        // Only the ending is compared, because the first three numbers depend on what the input
        // showed for that row.
        EXPECT_EQ(controller.events[0].value.substr(controller.events[0].value.size() - 2), u".7");
        // The recorder outlives the control of this round, so it is emptied for the next row's
        // count.
        controller.events.clear();
    }
}

// An address changed before the input is disabled (the user level changing takes the
// focus with it) is never sent, nor later once the input is enabled again.
TEST_F(IPAddressControlTest, AddressChangedBeforeTheInputIsDisabledIsNotSent)
{
    auto control = Make();
    control->Update(Element(u"<ControlData value='1.2.3.4'/>"));
    Focus(Fields(*control)[3]);
    ::SendMessageW(Fields(*control)[3], EM_SETSEL, 0, -1);
    Type(u"9");
    controller.editingAllowed = false;
    control->UpdateEnabledState();
    Kr70PumpUntilIdle();
    EXPECT_FALSE(::IsWindowEnabled(control->GetInputWindow()));
    Leave();
    EXPECT_TRUE(controller.events.empty()) << "a disabled input sends nothing";

    controller.editingAllowed = true;
    control->UpdateEnabledState();
    Focus(Fields(*control)[3]);
    Leave();
    EXPECT_TRUE(controller.events.empty()) << "the dropped change stays dropped";
    Focus(Fields(*control)[3]);
    ::SendMessageW(Fields(*control)[3], EM_SETSEL, 0, -1);
    // Replaces the last number once more, which makes a new change that is sent as 1.2.3.7.
    Type(u"7");
    Leave();
    ASSERT_EQ(controller.events.size(), 1u);
    EXPECT_EQ(controller.events[0].value, u"1.2.3.7");
}

TEST_F(IPAddressControlTest, FlagsAndRefusal)
{
    auto control = Make();
    // Here refreshing is read and gives state 3, whereas the date picker ignores it.
    control->Update(Element(u"<ControlData value='1.2.3.4' visible='0' refreshing='1'/>"));
    EXPECT_EQ(control->GetState(), 3);
    for (HWND window : {control->GetInputWindow(), control->GetLabelWindow(), control->GetIconWindow()})
        EXPECT_FALSE(::IsWindowVisible(window));
    EXPECT_EQ(control->GetSize().cx, 336) << "hidden windows still count";
    control->Update(Element(u"<ControlData value='1.2.3.4' enabled='0'/>"));
    EXPECT_FALSE(::IsWindowEnabled(control->GetInputWindow()));
    EXPECT_ANY_THROW(control->Update(Element(u"<ControlData visible='no'/>")));

    // Starts again from plain data, so the input is enabled and visible before the user types.
    control->Update(Element(u"<ControlData value='1.2.3.4'/>"));
    controller.onEvent = [](CUIEventBase& event) { event.SetError(_bstr_t(u"in use")); };
    Focus(Fields(*control)[3]);
    // Any edit will do here: the address only has to change so that leaving raises the event that
    // the handler refuses.
    Type(u"\b5");
    Leave();
    EXPECT_EQ(control->GetState(), 2);
    EXPECT_EQ(view.TooltipOf(control->GetIconWindow()), u"in use");
}

TEST_F(IPAddressControlTest, HandlerMayDeleteTheControlWhenTheInputIsLeft)
{
    auto control = Make();
    control->Update(Element(u"<ControlData value='1.2.3.4'/>"));
    // Destroys the control from inside its own focus-loss handling, so the control must not use
    // its members after raising the event.
    controller.onEvent = [&control](CUIEventBase&) { control.reset(); };
    Focus(Fields(*control)[3]);
    Type(u"\b9");
    Leave();
    EXPECT_EQ(control, nullptr);
    // Tearing down the windows during the event must not raise a second one.
    EXPECT_EQ(controller.events.size(), 1u);
}

} // namespace
