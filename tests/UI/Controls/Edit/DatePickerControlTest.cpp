// The date picker control: "YYYY-MM-DD" in and out, commits on close-up, Enter
// and focus loss, driven through the input driver; today's date in UTC on the
// platform's manual clock.
#include "UI/Controls/EditControlsFixture.h"

#include "UI/Controls/Edit/FdtDatePickerControl.h"
#include "support/DateTexts.h"

#include "Platform/WideText.h"

#include <memory>

namespace
{

using namespace edit_controls_test;

// Drives a live date picker with simulated clicks, keys and focus moves, and checks both what the
// picker shows and which dates reach the recording controller. A test usually builds a control
// with Make, feeds it control data through Update, acts through PickInCalendar, Press, Focus or
// Leave, and then reads controller.events, the state or the icon tooltip. An Update sets the
// committed date against which later picks are compared, so its place in a test decides how many
// events follow. The fixture's manual clock supplies today's date wherever a text gives none.
class DatePickerControlTest : public EditControlsTest
{
protected:
    void SetUp() override
    {
        EditControlsTest::SetUp();
        Kr70SetClock(&clock);
    }
    // The platform holds a raw pointer to the clock member, so it is taken back here, before the
    // fixture and the clock are destroyed. The base teardown still runs with the manual clock
    // installed.
    void TearDown() override
    {
        EditControlsTest::TearDown();
        Kr70SetClock(nullptr);
    }
    // Create comes before Update so that the picker window exists when the value arrives. The
    // value is pasted into the XML as it stands, so it must not contain quotes or markup. The ids
    // 21 and 7 and the tag reappear in the recorded events.
    std::unique_ptr<CFdtDatePickerControl> Make(const std::u16string& value = u"2009-03-07")
    {
        auto control = std::make_unique<CFdtDatePickerControl>(21, &view, &controller, true);
        control->Create();
        control->SetTag(_bstr_t(u"Date"));
        control->SetViewId(7);
        control->Update(Element(u"<ControlData value='" + value + u"'/>"));
        return control;
    }
    // Asks the picker window itself for its date instead of the control, so a test sees what the
    // user sees.
    static std::u16string Shown(const CFdtDatePickerControl& control)
    {
        SYSTEMTIME date{};
        ::SendMessageW(control.GetPickerWindow(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date));
        return Text(CFdtDatePickerControl::FormatDate(date));
    }
    // Opens the calendar, moves by `days` (arrow keys) and closes it with a click.
    void PickInCalendar(const CFdtDatePickerControl& control, int days)
    {
        // A failed ASSERT in this helper leaves only the helper; the calling test goes on.
        ASSERT_TRUE(Kr70Click(control.GetPickerWindow()));
        Kr70PumpUntilIdle();
        // The sign picks the key and the size the number of presses: -2 presses Left twice, and 0
        // opens and closes the calendar without moving.
        for (int i = 0; i < (days < 0 ? -days : days); ++i)
            Press(days < 0 ? VK_LEFT : VK_RIGHT);
        // This click may commit, and a handler may then destroy the control, so nothing after it
        // touches the control reference.
        ASSERT_TRUE(Kr70Click(control.GetPickerWindow()));
        Kr70PumpUntilIdle();
    }

    Kr70ManualClock clock{1000};
};

TEST_F(DatePickerControlTest, ChoosingADateInTheCalendarSendsItOnce)
{
    auto control = Make();
    EXPECT_EQ(Shown(*control), u"2009-03-07");
    EXPECT_EQ(control->GetControlType(), _bstr_t(u"FdtDatePickerControl"));
    EXPECT_EQ(Kr70GetWindowRectInParent(control->GetPickerWindow()).left, 186);
    EXPECT_EQ(Kr70GetWindowRectInParent(control->GetPickerWindow()).bottom, 28);
    PickInCalendar(*control, 1);
    ASSERT_EQ(controller.events.size(), 1u);
    const Recorded& event = controller.events[0];
    EXPECT_EQ(event.type, 11);
    EXPECT_EQ(event.value, u"2009-03-08");
    EXPECT_EQ(event.tag, u"Date");
    EXPECT_EQ(event.controlId, 21);
    EXPECT_EQ(event.viewId, 7);
    EXPECT_TRUE(event.valid);
}

TEST_F(DatePickerControlTest, TheCommittedDateChosenAgainSendsNothing)
{
    auto control = Make();
    // The first pick goes from 2009-03-07 to 2009-03-09 and is sent. The second returns to
    // 2009-03-07, which is still the committed date because sending alone does not move it; only
    // an Update does.
    PickInCalendar(*control, 2);
    PickInCalendar(*control, -2);
    ASSERT_EQ(controller.events.size(), 1u) << "only the first pick differs from the committed date";
    controller.events.clear();
    // Now 2009-03-09 is the committed date, so closing the calendar on it sends nothing.
    control->Update(Element(u"<ControlData value='2009-03-09'/>"));
    PickInCalendar(*control, 0);
    EXPECT_TRUE(controller.events.empty());
}

// Arrow keys change the day without sending; Enter's release or the focus leaving sends
// it, and every leaving until the next Update sends it again.
TEST_F(DatePickerControlTest, KeyboardChangesAreSentOnEnterAndOnEachFocusLoss)
{
    auto control = Make();
    Focus(control->GetPickerWindow());
    Press(VK_UP);
    Press(VK_UP);
    EXPECT_TRUE(controller.events.empty());
    EXPECT_EQ(Shown(*control), u"2009-03-09");
    Press(VK_RETURN);
    ASSERT_EQ(controller.events.size(), 1u);
    EXPECT_EQ(controller.events[0].value, u"2009-03-09");
    // The count goes from 1 for Enter to 2 for this leaving and 3 for the next one, although the
    // date stays the same in between.
    Leave();
    Focus(control->GetPickerWindow());
    Leave();
    EXPECT_EQ(controller.events.size(), 3u);
    // The Update confirms the date that was sent, so the next leaving has nothing to send and the
    // count stays at 3.
    control->Update(Element(u"<ControlData value='2009-03-09'/>"));
    Focus(control->GetPickerWindow());
    Leave();
    EXPECT_EQ(controller.events.size(), 3u);
}

TEST_F(DatePickerControlTest, ParseDateTable)
{
    // 2026-12-31 23:30 UTC: near midnight the UTC date may differ from the local one.
    clock.SetUtcMilliseconds(1798759800000ULL);
    struct Case
    {
        std::u16string text;
        std::u16string date;
    };
    // Text after the day is ignored and single-digit months and days are accepted. A text without
    // year, month and day in that order, separated by hyphens, gives the clock's date, 2026-12-31.
    const Case cases[] = {
        {u"2009-03-07", u"2009-03-07"},
        {u"2009-03-07T10:00", u"2009-03-07"},
        {u"2009-3-7", u"2009-03-07"},
        {u"1999-12-31", u"1999-12-31"},
        {u"2009-03", u"2026-12-31"},
        {u"", u"2026-12-31"},
        {u"07.03.2009", u"2026-12-31"},
        {u"20090307", u"2026-12-31"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(CFdtDatePickerControl::FormatDate(CFdtDatePickerControl::ParseDate(_bstr_t(c.text.c_str())))),
                  c.date)
            << std::string(c.text.begin(), c.text.end());
}

// The same texts as the date parameter reads (blanks, signs, widths); a text
// it refuses leaves today's date.
TEST_F(DatePickerControlTest, DateTextsReadAsTheDateParameterReadsThem)
{
    clock.SetUtcMilliseconds(1798759800000ULL); // 2026-12-31 23:30 UTC
    for (const testsupport::DateTextCase& row : testsupport::kDateTexts)
    {
        SCOPED_TRACE(WideToUtf8(row.text));
        // A null date in the shared table marks a text that is refused, for which the clock's day
        // is expected.
        EXPECT_EQ(Text(CFdtDatePickerControl::FormatDate(CFdtDatePickerControl::ParseDate(_bstr_t(row.text)))),
                  row.date != nullptr ? row.date : u"2026-12-31");
    }
}

TEST_F(DatePickerControlTest, EmptyValueShowsTodayInUtcAndARefusedDateKeepsThePicker)
{
    clock.SetUtcMilliseconds(1798759800000ULL); // 2026-12-31 23:30 UTC
    auto control = Make(u"");
    EXPECT_EQ(Shown(*control), u"2026-12-31");
    control->Update(Element(u"<ControlData value='2009-13-01'/>"));
    EXPECT_EQ(Shown(*control), u"2026-12-31") << "month 13 is refused by the picker";
    control->Update(Element(u"<ControlData/>"));
    EXPECT_EQ(Shown(*control), u"2026-12-31");
    EXPECT_TRUE(controller.events.empty()) << "an Update never sends";
    EXPECT_FALSE(control->IsChanged());
}

TEST_F(DatePickerControlTest, RefusedDatesAreNotSentAndRefusedEventsShowTheMessage)
{
    auto control = Make();
    // The raw pointer is kept only to read lastType, which has to happen before the Update at the
    // end clears the validator.
    auto* validator = new CRefusingValidator(u"2009-03-08");
    control->SetValidator(validator);
    PickInCalendar(*control, 1);
    EXPECT_TRUE(controller.events.empty());
    EXPECT_EQ(control->GetState(), 2);
    EXPECT_EQ(view.TooltipOf(control->GetIconWindow()), u"refused 2009-03-08");
    EXPECT_EQ(validator->lastType, VT_BSTR);

    controller.onEvent = [](CUIEventBase& event) { event.SetError(_bstr_t(u"read only")); };
    // The picker still shows the refused 2009-03-08, so one more day gives 2009-03-09. The
    // validator lets that through, and this time the controller's handler refuses it, after the
    // event has been recorded.
    PickInCalendar(*control, 1);
    ASSERT_EQ(controller.events.size(), 1u);
    EXPECT_EQ(controller.events[0].value, u"2009-03-09");
    EXPECT_EQ(control->GetState(), 2);
    EXPECT_EQ(view.TooltipOf(control->GetIconWindow()), u"read only");
    control->Update(Element(u"<ControlData value='2009-03-07'/>"));
    EXPECT_EQ(control->GetState(), 0) << "the update cleared the error and the validator";
}

TEST_F(DatePickerControlTest, ControlDataFlagsAndEnabledState)
{
    CNumberedTexts texts;
    controller.textResource = &texts;
    struct Case
    {
        const char* name;
        std::u16string xml;
        int state;
        bool enabled;
        std::u16string iconTooltip;
    };
    // Each row is applied to a fresh control. In the second row both flags are set and state 4
    // wins over the modified state 1.
    const Case cases[] = {
        {"normal", u"<ControlData value='2009-03-07' label='Date'/>", 0, true, u""},
        {"not available", u"<ControlData available='0' modified='1'/>", 4, true, u"text 28"},
        {"refreshing is not read", u"<ControlData refreshing='1'/>", 0, true, u""},
        {"semantic error", u"<ControlData semanticError='bad date'/>", 2, true, u"bad date"},
        {"modified", u"<ControlData modified='1'/>", 1, true, u"text 30"},
        {"disabled", u"<ControlData enabled='0'/>", 0, false, u""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto control = Make();
        control->Update(Element(c.xml));
        EXPECT_EQ(control->GetState(), c.state);
        EXPECT_EQ(::IsWindowEnabled(control->GetPickerWindow()) != FALSE, c.enabled);
        EXPECT_EQ(view.TooltipOf(control->GetIconWindow()), c.iconTooltip);
    }
    // The text resource is a local object, so the controller lets go of it before the test ends.
    controller.textResource = nullptr;

    auto control = Make();
    ::EnableWindow(control->GetPickerWindow(), FALSE);
    // The window is switched off by hand and the flag tells the control that the layout did it;
    // enabled='1' in the data must not override that.
    control->SetDisabledByLayout(true);
    control->Update(Element(u"<ControlData enabled='1'/>"));
    EXPECT_FALSE(::IsWindowEnabled(control->GetPickerWindow())) << "disabled by the layout for good";
    EXPECT_ANY_THROW(control->Update(Element(u"<ControlData enabled='maybe'/>")));

    auto observer = Make();
    controller.editingAllowed = false;
    observer->UpdateEnabledState();
    EXPECT_FALSE(::IsWindowEnabled(observer->GetPickerWindow()));
    controller.editingAllowed = true;
}

// A date changed before the picker is disabled (the user level changing takes the
// focus with it) is never sent, nor later once the picker is enabled again.
TEST_F(DatePickerControlTest, DateChangedBeforeThePickerIsDisabledIsNotSent)
{
    auto control = Make();
    Focus(control->GetPickerWindow());
    // Leaves 2009-03-08 in the picker as an unsent change.
    Press(VK_UP);
    controller.editingAllowed = false;
    control->UpdateEnabledState();
    Kr70PumpUntilIdle();
    EXPECT_FALSE(::IsWindowEnabled(control->GetPickerWindow()));
    Leave();
    EXPECT_TRUE(controller.events.empty()) << "a disabled picker sends nothing";

    controller.editingAllowed = true;
    control->UpdateEnabledState();
    Focus(control->GetPickerWindow());
    Leave();
    EXPECT_TRUE(controller.events.empty()) << "the dropped change stays dropped";
    Focus(control->GetPickerWindow());
    // One press gives 2009-03-09, not 2009-03-08: the dropped change was never sent, but the
    // picker went on showing it.
    Press(VK_UP);
    Leave();
    ASSERT_EQ(controller.events.size(), 1u);
    EXPECT_EQ(controller.events[0].value, u"2009-03-09");
}

TEST_F(DatePickerControlTest, HandlerMayDeleteTheControlDuringTheCommit)
{
    for (bool byFocusLoss : {false, true})
    {
        auto control = Make();
        // The handler destroys the control while its commit is still running, so the control must
        // not touch its own members once the event returns. The error is set first so that there
        // is also a refusal waiting to be shown on the deleted control.
        controller.onEvent = [&control](CUIEventBase& event) {
            event.SetError(_bstr_t(u"rebuilt"));
            control.reset();
        };
        if (byFocusLoss)
        {
            Focus(control->GetPickerWindow());
            Press(VK_UP);
            Leave();
        }
        else
            PickInCalendar(*control, 1);
        EXPECT_EQ(control, nullptr);
        EXPECT_EQ(controller.events.size(), 1u);
        controller.events.clear();
        // The handler refers to this round's local control, so it is removed before that variable
        // goes out of scope.
        controller.onEvent = nullptr;
    }
}


// Enter closes the open calendar (which commits); the release of that same key must not
// send the date a second time. A later Enter still does.
TEST_F(DatePickerControlTest, ConfirmingTheCalendarWithEnterSendsTheDateOnce)
{
    auto control = Make();
    ASSERT_TRUE(Kr70Click(control->GetPickerWindow()));
    Kr70PumpUntilIdle();
    Press(VK_RIGHT);
    Press(VK_RETURN);
    ASSERT_EQ(controller.events.size(), 1u);
    EXPECT_EQ(controller.events[0].value, u"2009-03-08");
    // No Update has come since the calendar closed, so the committed date is still 2009-03-07 and
    // this Enter sends 2009-03-08 again.
    Press(VK_RETURN);
    EXPECT_EQ(controller.events.size(), 2u);
}

} // namespace
