// The text and packed-ASCII controls, driven like a user through the window
// system's input driver: typed keys, Enter, focus loss; their control data.
#include "UI/Controls/EditControlsFixture.h"

#include "UI/Controls/Edit/FdtNumericControl.h"
#include "UI/Controls/Edit/FdtPackedAsciiControl.h"
#include "UI/Controls/Edit/FdtTextControl.h"

#include <functional>
#include <memory>
#include <stdexcept>

namespace
{

using namespace edit_controls_test;

// Gives the text control tests a factory on top of the shared fixture, whose view and controller
// also serve the numeric tests. A test builds a control, drives it by typed keys and control data,
// then reads the windows and the events the controller recorded.
class TextControlTest : public EditControlsTest
{
protected:
    // Builds a ready control of the asked kind; T defaults to the plain text control, and the
    // packed-ASCII and numeric ones are named explicitly. The caller owns the result, while the
    // control holds the addresses of the fixture's view and controller, so it must not outlive the
    // fixture.
    template <class T = CFdtTextControl>
    std::unique_ptr<T> Make(int id = 5)
    {
        auto control = std::make_unique<T>(id, &view, &controller, true);
        control->Create();
        control->SetTag(_bstr_t(u"PV"));
        // The tag and this view id come back in the recorded event, where
        // TypedValueIsSentOnceByEnterOrFocusLoss expects "PV" and 7.
        control->SetViewId(7);
        return control;
    }
};

// Pins the pixel layout: label 160 wide, icon 16, edit 150 and unit 70, with a gap of 10 before
// the edit and before the unit. A change to one width shifts the windows to its right and the
// total size.
TEST_F(TextControlTest, BuildsTheRowOfFourWindowsAtTheDefaultGeometry)
{
    auto control = Make();
    EXPECT_EQ(control->GetControlType(), _bstr_t(u"FdtTextControl"));
    struct Row
    {
        HWND window;
        // Edges in the order left, top, right, bottom, relative to the parent window, so right is
        // left plus width: 186 + 150 = 336 for the edit.
        RECT rect;
    } rows[] = {
        {control->GetLabelWindow(), {0, 0, 160, 32}},
        {control->GetIconWindow(), {160, 0, 176, 16}},
        {control->GetEditWindow(), {186, 0, 336, 24}},
        {control->GetUnitWindow(), {346, 0, 416, 24}},
    };
    for (const Row& row : rows)
    {
        const RECT rect = Kr70GetWindowRectInParent(row.window);
        EXPECT_EQ(rect.left, row.rect.left);
        EXPECT_EQ(rect.top, row.rect.top);
        EXPECT_EQ(rect.right, row.rect.right);
        EXPECT_EQ(rect.bottom, row.rect.bottom);
    }
    // The size is the box around the four windows: the unit's right edge, 416, and the height of
    // the label, the tallest window at 32.
    const SIZE size = control->GetSize();
    EXPECT_EQ(size.cx, 416);
    EXPECT_EQ(size.cy, 32);
    control->MoveTo(20, 48);
    const POINT corner = control->GetPosition();
    EXPECT_EQ(corner.x, 20);
    EXPECT_EQ(corner.y, 48);
    // Moving the control carries its windows along: the edit stood at left 186, and 186 + 20 =
    // 206.
    EXPECT_EQ(Kr70GetWindowRectInParent(control->GetEditWindow()).left, 206);
    EXPECT_EQ(Kr70GetWindowRectInParent(control->GetEditWindow()).top, 48);
}

// A typed value is committed once, by Enter or by the focus leaving; nothing follows.
TEST_F(TextControlTest, TypedValueIsSentOnceByEnterOrFocusLoss)
{
    // The two ways a user finishes an entry. Both must produce the same single event, so one loop
    // body checks them.
    enum class Commit
    {
        Enter,
        FocusLoss,
    };
    for (Commit how : {Commit::Enter, Commit::FocusLoss})
    {
        // The controller is shared by both rounds; without clearing, the second round would count
        // the first round's event too.
        controller.events.clear();
        auto control = Make(11);
        control->Update(Element(u"<ControlData tag='PV' value='1.5'/>"));
        Focus(control->GetEditWindow());
        // Puts the caret behind the "1.5" from the control data, so that typing 25 appends and
        // gives "1.525".
        Press(VK_END);
        Type(u"25");
        EXPECT_TRUE(controller.events.empty()) << "typing alone sends nothing";
        if (how == Commit::Enter)
            Press(VK_RETURN);
        // In the focus loss round this is the commit itself. In the Enter round the entry is
        // already sent, and leaving must not send it a second time.
        Leave();
        // A second visit without typing: entering and leaving an unchanged field must add no
        // event.
        Focus(control->GetEditWindow());
        Leave();
        ASSERT_EQ(controller.events.size(), 1u);
        const Recorded& event = controller.events[0];
        EXPECT_EQ(event.type, 2);
        EXPECT_EQ(event.viewId, 7);
        EXPECT_EQ(event.controlId, 11);
        EXPECT_EQ(event.tag, u"PV");
        EXPECT_EQ(event.value, u"1.525");
        EXPECT_TRUE(event.valid);
    }
}

// The value arrives while the field has the focus, the case in which a programmatic text change
// could be mistaken for typing. Neither commit path, Enter or focus loss, may then report it.
TEST_F(TextControlTest, ValueSetByTheControlDataIsNeverSentBack)
{
    auto control = Make();
    Focus(control->GetEditWindow());
    control->Update(Element(u"<ControlData value='from DTM'/>"));
    Press(VK_RETURN);
    Leave();
    EXPECT_TRUE(controller.events.empty());
    EXPECT_EQ(Kr70GetWindowText(control->GetEditWindow()), u"from DTM");
}

// A null controller is a permitted state: Enter and the focus loss both run their commit with
// nobody to receive it, and the control must neither crash nor show an error.
TEST_F(TextControlTest, WithoutControllerNothingIsSentAndTheTextStays)
{
    CFdtTextControl control(3, &view, nullptr, false);
    control.Create();
    Focus(control.GetEditWindow());
    // The "\r" acts as the Enter key; it commits and leaves no character in the text.
    Type(u"abc\r");
    Leave();
    EXPECT_EQ(Kr70GetWindowText(control.GetEditWindow()), u"abc");
    EXPECT_EQ(control.GetState(), 0);
}

// The validator judges while the user types; an invalid text is still sent, marked invalid.
TEST_F(TextControlTest, ValidatorShowsWhileTypingAndMarksTheEvent)
{
    auto control = Make();
    auto* validator = new CRefusingValidator(u"bad");
    control->SetValidator(validator);
    Focus(control->GetEditWindow());
    Type(u"bad");
    EXPECT_EQ(control->GetState(), 2);
    EXPECT_EQ(view.TooltipOf(control->GetIconWindow()), u"refused bad");
    // Backspace leaves "ba", which the validator accepts, so both the error state and the icon's
    // tooltip must go without any commit.
    Type(u"\b");
    EXPECT_EQ(control->GetState(), 0);
    EXPECT_FALSE(view.HasTooltip(control->GetIconWindow()));
    // The d restores "bad" and Enter commits it. The earlier "bad" was not committed, so exactly
    // one event is expected, with its valid flag false.
    Type(u"d\r");
    ASSERT_EQ(controller.events.size(), 1u);
    EXPECT_EQ(controller.events[0].value, u"bad");
    EXPECT_FALSE(controller.events[0].valid);
}

// The edit model's refusal shows as the error until control data without it arrive.
TEST_F(TextControlTest, RefusedEventShowsItsMessageUntilTheNextControlData)
{
    auto control = Make();
    // The handler refuses by writing an error into the event object; the control picks the message
    // up from there once the handler has returned.
    controller.onEvent = [](CUIEventBase& event) { event.SetError(_bstr_t(u"out of range")); };
    Focus(control->GetEditWindow());
    Type(u"9\r");
    EXPECT_EQ(control->GetState(), 2);
    EXPECT_EQ(view.TooltipOf(control->GetIconWindow()), u"out of range");
    EXPECT_EQ(Kr70GetWindowText(control->GetEditWindow()), u"9") << "the user's text stays";
    // This data carries no semantic error, which is what clears the refusal: state 2 goes back to
    // 0 and the tooltip is removed.
    control->Update(Element(u"<ControlData value='1'/>"));
    EXPECT_EQ(control->GetState(), 0);
    EXPECT_FALSE(view.HasTooltip(control->GetIconWindow()));
}

// A handler may destroy the view and delete the control while the commit runs: the
// control touches nothing of itself afterwards (AddressSanitizer checks it).
TEST_F(TextControlTest, HandlerMayDeleteTheControlDuringTheCommit)
{
    // VK_RETURN commits by Enter; 0 is no key and stands for the commit by focus loss.
    for (int key : {VK_RETURN, 0})
    {
        auto control = Make();
        // The error is set before the reset, so on return the event holds a message that a control
        // would normally display, although that control is gone. The lambda refers to the loop's
        // local pointer and is therefore valid for this round alone.
        controller.onEvent = [&control](CUIEventBase& event) {
            event.SetError(_bstr_t(u"rebuilt"));
            control.reset();
        };
        Focus(control->GetEditWindow());
        Type(u"42");
        if (key == VK_RETURN)
            Press(VK_RETURN);
        else
            Leave();
        EXPECT_EQ(control, nullptr);
        EXPECT_EQ(controller.events.size(), 1u);
        // Lets messages still queued around the destroyed windows run now, while the round's
        // handler and objects exist, instead of during the next round.
        Kr70PumpUntilIdle();
        controller.events.clear();
        // Drops the handler before the pointer it captured by reference goes out of scope.
        controller.onEvent = nullptr;
    }
}

// An exception of the event's handler stops at the control's window and is logged; the
// control goes on working.
TEST_F(TextControlTest, ExceptionOfTheHandlerStopsAtTheControlsWindow)
{
    auto control = Make();
    controller.onEvent = [](CUIEventBase&) { throw std::runtime_error("Input format is not valid"); };
    // Empties the log so that the count of one below refers to this test's exception alone.
    Kr70ClearWindowLog();
    Focus(control->GetEditWindow());
    Type(u"1\r");
    // The event is recorded although its handler throws, so this count shows that the commit
    // reached the controller.
    ASSERT_EQ(controller.events.size(), 1u);
    const std::vector<std::string> log = Kr70WindowLogEntries();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("parameter control stopped an exception"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("Input format is not valid"), std::string::npos) << log[0];
    // With the throwing handler gone, the field still holds "1"; typing 2 makes "12", and the
    // focus loss sends it as the second event.
    controller.onEvent = nullptr;
    Type(u"2");
    Leave();
    ASSERT_EQ(controller.events.size(), 2u);
    EXPECT_EQ(controller.events[1].value, u"12");
}

// Runs one Update per row on a fresh control and checks text, state, visibility, read-only style
// and text limit together, so a flag that disturbs another property shows up as well.
TEST_F(TextControlTest, ControlDataTable)
{
    struct Case
    {
        const char* name;
        std::u16string xml;
        std::u16string shown;
        // As the rows show: 0 is plain, 1 modified, 2 a semantic error, 3 refreshing, 4 not
        // available. When flags meet, 4 wins over 3 and 1, and both 3 and 2 win over 1. The mere
        // presence of semanticError counts, even when it is empty.
        int state;
        bool visible;
        // Disabling through enabled='0' makes the edit read-only but leaves it visible.
        bool readOnly;
        int limit; // EM_GETLIMITTEXT after the update
    };
    // The limit expected wherever no positive stringLength is given, which includes the lengths 0
    // and -1.
    const int lifted = static_cast<int>(KR70_EDIT_DEFAULT_LIMIT);
    const Case cases[] = {
        {"value and unit", u"<ControlData value='12.5' unit='bar' label='Pressure'/>", u"12.5", 0, true, false, lifted},
        {"not available wins", u"<ControlData value='1' available='0' modified='1' refreshing='1'/>", u"1", 4, true,
         false, lifted},
        {"only 0 makes unavailable", u"<ControlData value='1' available='false'/>", u"1", 0, true, false, lifted},
        {"refreshing", u"<ControlData value='1' refreshing='1' modified='1'/>", u"1", 3, true, false, lifted},
        {"empty semantic error", u"<ControlData value='1' semanticError='' modified='1'/>", u"1", 2, true, false,
         lifted},
        {"modified only for 1", u"<ControlData value='1' modified='true'/>", u"1", 0, true, false, lifted},
        {"modified", u"<ControlData value='1' modified='1'/>", u"1", 1, true, false, lifted},
        {"disabled", u"<ControlData value='1' enabled='0'/>", u"1", 0, true, true, lifted},
        {"invisible", u"<ControlData value='1' visible='0'/>", u"1", 0, false, false, lifted},
        {"string length cuts", u"<ControlData value='abcde' stringLength='3'/>", u"abc", 0, true, false, 3},
        // A length of 0 lifts the edit's limit and empties the text (kept as the DTM relies on it).
        {"string length 0", u"<ControlData value='abcde' stringLength='0'/>", u"", 0, true, false, lifted},
        {"string length -1 keeps", u"<ControlData value='abcde' stringLength='-1'/>", u"abcde", 0, true, false, lifted},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new control for each row, since state, limit and visibility would otherwise carry over
        // from the row before.
        auto control = Make();
        control->Update(Element(c.xml));
        HWND edit = control->GetEditWindow();
        EXPECT_EQ(Kr70GetWindowText(edit), c.shown);
        EXPECT_EQ(control->GetState(), c.state);
        // The four windows show and hide as one. IsWindowVisible also looks at the parents, so the
        // visible rows depend on the fixture's view being shown.
        for (HWND window : {edit, control->GetLabelWindow(), control->GetUnitWindow(), control->GetIconWindow()})
            EXPECT_EQ(::IsWindowVisible(window) != FALSE, c.visible);
        EXPECT_EQ((::GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY) != 0, c.readOnly);
        EXPECT_EQ(static_cast<int>(::SendMessageW(edit, EM_GETLIMITTEXT, 0, 0)), c.limit);
    }
}

// An attribute that is absent and one that is empty mean different things: the second update has
// no value and keeps "7", while its empty tooltip removes the old one. The numeric control differs
// here, as an absent value empties its field.
TEST_F(TextControlTest, UpdateAppliesLabelUnitTooltipAndKeepsTextWithoutValue)
{
    auto control = Make();
    control->Update(Element(u"<ControlData value='7' unit='mA' label='Current' tooltip='loop current'/>"));
    EXPECT_EQ(Kr70GetWindowText(control->GetUnitWindow()), u"mA");
    EXPECT_EQ(Kr70GetWindowText(control->GetLabelWindow()), u"Current");
    EXPECT_EQ(view.TooltipOf(control->GetEditWindow()), u"loop current");
    control->Update(Element(u"<ControlData tooltip=''/>"));
    EXPECT_EQ(Kr70GetWindowText(control->GetEditWindow()), u"7");
    EXPECT_FALSE(view.HasTooltip(control->GetEditWindow()));
}

// A positive stringLength acts twice: it cuts the value that arrives with it and then stays as the
// edit's limit for typing.
TEST_F(TextControlTest, StringLengthCutsPutsTheCaretAfterAndLimitsTyping)
{
    auto control = Make();
    control->Update(Element(u"<ControlData value='abcde' stringLength='3'/>"));
    HWND edit = control->GetEditWindow();
    // Starts at a position the three-character text cannot have, so a query that filled in nothing
    // would fail the checks.
    DWORD start = 99;
    DWORD end = 99;
    ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // Equal start and end mean a caret without a selection; 3 is the position behind "abc".
    EXPECT_EQ(start, 3u);
    EXPECT_EQ(end, 3u);
    Focus(edit);
    Press(VK_HOME);
    // Removing the a leaves "bc", two of three characters. Typing xyz then has room for one: x
    // goes in at the front, y and z are refused, giving "xbc".
    Press(VK_DELETE);
    Type(u"xyz");
    EXPECT_EQ(Kr70GetWindowText(edit), u"xbc");
}

// A conversion error leaves Update at its step; the updating flag is released, so the
// user's next entry is sent.
TEST_F(TextControlTest, BadFlagTextEndsUpdateAndReleasesTheUpdatingFlag)
{
    // The bad text 'yes' stands in enabled. Value and unit are applied before that step and
    // modified after it, so the checks below also fix the order in which Update works.
    auto control = Make();
    EXPECT_ANY_THROW(control->Update(Element(u"<ControlData value='5' unit='bar' enabled='yes' modified='1'/>")));
    EXPECT_EQ(Kr70GetWindowText(control->GetEditWindow()), u"5");
    EXPECT_EQ(Kr70GetWindowText(control->GetUnitWindow()), u"bar") << "steps before the error took effect";
    EXPECT_EQ(control->GetState(), 0) << "modified (after the error) was not applied";
    // A second failure, at another attribute, must release the flag too; otherwise the entry typed
    // next would count as the control's own change and not be sent.
    EXPECT_ANY_THROW(control->Update(Element(u"<ControlData stringLength='x'/>")));
    Focus(control->GetEditWindow());
    Type(u"6\r");
    EXPECT_EQ(controller.events.size(), 1u);
}

// Read-only by the layout or by the user level: selectable, not changeable, nothing sent.
TEST_F(TextControlTest, ReadOnlyTextCannotBeChanged)
{
    // Both sources of read-only must give the same result to the user, so they share the key
    // sequence below.
    for (bool byLayout : {true, false})
    {
        SCOPED_TRACE(byLayout ? "by layout" : "by user level");
        auto control = Make();
        control->Update(Element(u"<ControlData value='fixed'/>"));
        if (byLayout)
        {
            ::SendMessageW(control->GetEditWindow(), EM_SETREADONLY, TRUE, 0);
            // The layout's decision outranks the control data: the update that follows says
            // enabled='1', and the field must still refuse changes.
            control->SetDisabledByLayout(true);
            control->Update(Element(u"<ControlData value='fixed' enabled='1'/>"));
        }
        else
        {
            // The user level is played by the controller's flag; UpdateEnabledState then brings
            // the existing control in line with it.
            controller.editingAllowed = false;
            control->UpdateEnabledState();
        }
        Focus(control->GetEditWindow());
        // Covers typing and Enter; Delete and the focus loss follow, as each could change the text
        // or trigger a commit by its own path.
        Type(u"x\r");
        Press(VK_DELETE);
        Leave();
        EXPECT_EQ(Kr70GetWindowText(control->GetEditWindow()), u"fixed");
        EXPECT_TRUE(controller.events.empty());
        // The flag belongs to the shared controller, so it is restored before another round builds
        // its control.
        controller.editingAllowed = true;
    }
}

// Text typed before the field turns read-only (the user level changes, or control data
// without a value disable it) is never sent: not on the focus loss, nor after the field
// allows editing again. Each text kind, the numeric one included.
TEST_F(TextControlTest, TextTypedBeforeTheFieldTurnsReadOnlyIsNotSent)
{
    enum class ReadOnlyBy
    {
        UserLevel,
        ControlData,
    };
    struct Case
    {
        const char* name;
        // A factory instead of a finished control, so each row gets a fresh one. The result is
        // held as the base type CFdtTextControl and deleted through it, which requires a virtual
        // destructor there.
        std::function<std::unique_ptr<CFdtTextControl>()> make;
        ReadOnlyBy by;
    };
    const auto text = [this] { return std::unique_ptr<CFdtTextControl>(Make<CFdtTextControl>()); };
    const auto packed = [this] { return std::unique_ptr<CFdtTextControl>(Make<CFdtPackedAsciiControl>()); };
    // Without a value type the numeric control refuses every key, so it needs one before typing.
    // EUInt8 fits the digits used here: even 1, 2 and 3 together make 123, below the maximum.
    const auto numeric = [this] {
        std::unique_ptr<CFdtTextControl> control(Make<CFdtNumericControl>());
        control->Update(Element(u"<ControlData value='1' valueType='EUInt8'/>"));
        return control;
    };
    // The numeric kind appears with the user level alone; control data without a value would empty
    // its field besides disabling it.
    const Case cases[] = {
        {"text, user level", text, ReadOnlyBy::UserLevel},
        {"text, control data", text, ReadOnlyBy::ControlData},
        {"packed ASCII, user level", packed, ReadOnlyBy::UserLevel},
        {"packed ASCII, control data", packed, ReadOnlyBy::ControlData},
        {"numeric, user level", numeric, ReadOnlyBy::UserLevel},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        controller.events.clear();
        std::unique_ptr<CFdtTextControl> control = c.make();
        Focus(control->GetEditWindow());
        Press(VK_END);
        // This is the pending change: it is typed while the field is editable and not yet
        // committed when the field turns read-only.
        Type(u"2");
        if (c.by == ReadOnlyBy::UserLevel)
        {
            controller.editingAllowed = false;
            control->UpdateEnabledState();
        }
        else
            control->Update(Element(u"<ControlData enabled='0'/>"));
        Leave();
        EXPECT_TRUE(controller.events.empty()) << "a read-only field sends nothing";

        if (c.by == ReadOnlyBy::UserLevel)
        {
            controller.editingAllowed = true;
            control->UpdateEnabledState();
        }
        else
            control->Update(Element(u"<ControlData enabled='1'/>"));
        // Editing is allowed again, yet this visit types nothing. An event here would mean that
        // the earlier change had merely been held back, not dropped.
        Focus(control->GetEditWindow());
        Leave();
        EXPECT_TRUE(controller.events.empty()) << "the dropped change stays dropped";
        Focus(control->GetEditWindow());
        Press(VK_END);
        Type(u"3");
        Leave();
        EXPECT_EQ(controller.events.size(), 1u) << "a change typed while editable is sent";
        // The EXPECT above does not stop the test, and back() on an empty vector is undefined.
        if (!controller.events.empty())
        {
            // Compares with the text in the field rather than a fixed string, as the kinds start
            // from different contents.
            EXPECT_EQ(controller.events.back().value, Text(CFdtControlBase::GetWindowText(control->GetEditWindow())));
        }
    }
}

// A value that arrives while the user's typed text waits to be sent (a read's
// reply, a view reloaded) leaves that text as typed: Enter sends what the
// field shows, and the next value shows again. A value that comes with the
// field turned read-only drops the typed text: it shows and nothing is sent.
// Each text kind, the numeric one included.
TEST_F(TextControlTest, AValueArrivingWhileTypedTextWaitsLeavesItToBeSent)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<CFdtTextControl>()> make;
        // Keys as typed, next to the text expected in the field and in the event; they differ for
        // packed ASCII, which turns "abc" into "ABC".
        const char16_t* typed;
        const char16_t* sent;
    };
    const auto text = [this] { return std::unique_ptr<CFdtTextControl>(Make<CFdtTextControl>()); };
    const auto packed = [this] { return std::unique_ptr<CFdtTextControl>(Make<CFdtPackedAsciiControl>()); };
    // EFloat, because the integer types refuse the point in "2.5".
    const auto numeric = [this] {
        std::unique_ptr<CFdtTextControl> control(Make<CFdtNumericControl>());
        control->Update(Element(u"<ControlData value='1' valueType='EFloat'/>"));
        return control;
    };
    const Case cases[] = {
        {"text", text, u"abc", u"abc"},
        {"packed ASCII", packed, u"abc", u"ABC"},
        {"numeric", numeric, u"2.5", u"2.5"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        controller.events.clear();
        std::unique_ptr<CFdtTextControl> control = c.make();
        control->Update(Element(u"<ControlData value='7'/>"));
        HWND edit = control->GetEditWindow();
        Focus(edit);
        Press(VK_END);
        // Removes the 7, so the field holds nothing but the typed text and can be compared with it
        // directly.
        Press(VK_BACK);
        Type(c.typed);
        // One update is split here: its value 8 gives way to the waiting text, while its unit is
        // applied at once.
        control->Update(Element(u"<ControlData value='8' unit='s'/>"));
        EXPECT_EQ(Kr70GetWindowText(edit), c.sent) << "the typed text stays";
        EXPECT_EQ(Kr70GetWindowText(control->GetUnitWindow()), u"s") << "the rest of the data applies";
        Press(VK_RETURN);
        ASSERT_EQ(controller.events.size(), 1u);
        EXPECT_EQ(controller.events[0].value, c.sent);
        // Enter ended the waiting, so this value is no longer held off. An update that kept
        // skipping values after the commit would leave the old text standing.
        control->Update(Element(u"<ControlData value='9'/>"));
        EXPECT_EQ(Kr70GetWindowText(edit), u"9") << "once sent, the next value shows";

        // Turned read-only with the value: the typed text goes.
        Type(u"1");
        // Here the arriving value wins over the waiting "1": a read-only field could not send that
        // text any more, so keeping it would show a value that reaches nobody.
        control->Update(Element(u"<ControlData value='6' enabled='0'/>"));
        EXPECT_EQ(Kr70GetWindowText(edit), u"6");
        Leave();
        // The count is still the one event from the Enter above.
        EXPECT_EQ(controller.events.size(), 1u) << "a dropped change is not sent";
    }
}

// The view hidden with the focus in the field (the control shows another view
// on its own): the typed text is dropped, not sent then nor by a later Enter,
// and the next value shows.
TEST_F(TextControlTest, TypedTextIsDroppedWhenItsViewIsHidden)
{
    auto control = Make();
    control->Update(Element(u"<ControlData value='7'/>"));
    Focus(control->GetEditWindow());
    Press(VK_END);
    Type(u"5");
    ::ShowWindow(view.m_hWnd, SW_HIDE);
    // Hiding the window can move the focus, and with it comes the focus loss that normally
    // commits; the messages are run to the end before the check.
    Kr70PumpUntilIdle();
    EXPECT_TRUE(controller.events.empty()) << "sent when its view was hidden";
    ::ShowWindow(view.m_hWnd, SW_SHOW);
    Focus(control->GetEditWindow());
    Press(VK_RETURN);
    EXPECT_TRUE(controller.events.empty()) << "sent by a later Enter";
    // A text still waiting to be sent would hold this value off, so seeing 8 confirms that the
    // typed change was really given up.
    control->Update(Element(u"<ControlData value='8'/>"));
    EXPECT_EQ(Kr70GetWindowText(control->GetEditWindow()), u"8");
}

// Runs the edit commands as one chain in which each step uses the text, selection or clipboard
// left by the one before, so the order matters.
TEST_F(TextControlTest, EditCommandsActOnTheEditWindow)
{
    auto control = Make();
    control->Update(Element(u"<ControlData value='hello'/>"));
    HWND edit = control->GetEditWindow();
    // Sends the command straight to the edit window, not to its parent. The high word 0 is the
    // form a menu choice has.
    const auto command = [edit](WORD id) { ::SendMessageW(edit, WM_COMMAND, MAKEWPARAM(id, 0), 0); };
    command(CFdtTextControl::IdEditSelectAll);
    command(CFdtTextControl::IdEditCopy);
    command(CFdtTextControl::IdEditClear);
    EXPECT_EQ(Kr70GetWindowText(edit), u"");
    command(CFdtTextControl::IdEditPaste);
    // The second paste appends at the caret the first one left, giving "hellohello"; the undo
    // below takes back this paste alone.
    command(CFdtTextControl::IdEditPaste);
    EXPECT_EQ(Kr70GetWindowText(edit), u"hellohello");
    command(CFdtTextControl::IdEditUndo);
    EXPECT_EQ(Kr70GetWindowText(edit), u"hello");
    // Works without a selection, unlike IdEditClear above, which needed the select-all first.
    command(CFdtTextControl::IdEditClearAll);
    EXPECT_EQ(Kr70GetWindowText(edit), u"");
    EXPECT_EQ(::SendMessageW(edit, EM_GETMODIFY, 0, 0), TRUE) << "an edit command is the user's change";
}

// Packed ASCII: upper case shown; characters outside the set (and the clipboard and Tab
// characters) dropped; backspace works.
TEST_F(TextControlTest, PackedAsciiKeystrokes)
{
    struct Case
    {
        std::u16string typed;
        std::u16string shown;
    };
    // Letters come out in upper case, and the second row's signs pass. The characters ` { } | ~
    // are dropped, as are é, Ä and the euro sign, which are not turned into similar letters. In
    // the last row the backspace removes the C before d is typed: "ABD".
    const Case cases[] = {
        {u"abc", u"ABC"},
        {u"A1 @[\\]^_?", u"A1 @[\\]^_?"},
        {u"a`b{c}d|e~f", u"ABCDEF"},
        {u"x\u00e9\u00c4y\u20acz", u"XYZ"},
        {u"ab\tc", u"ABC"},
        {u"abc\bd", u"ABD"},
    };
    for (const Case& c : cases)
    {
        // Narrowing each char16_t to char is lossless here because the expected texts are plain
        // ASCII.
        SCOPED_TRACE(std::string(c.shown.begin(), c.shown.end()));
        auto control = Make<CFdtPackedAsciiControl>();
        EXPECT_EQ(control->GetControlType(), _bstr_t(u"FdtPackedAsciiControl"));
        Focus(control->GetEditWindow());
        Type(c.typed);
        EXPECT_EQ(Kr70GetWindowText(control->GetEditWindow()), c.shown);
    }
}

// The character filter applies to keys alone. Text from the control data or a paste message
// bypasses it, which the braces show: typed, they would be dropped.
TEST_F(TextControlTest, PackedAsciiRefusesTheClipboardShortcutsButNotPasting)
{
    auto control = Make<CFdtPackedAsciiControl>();
    HWND edit = control->GetEditWindow();
    // The value is put into upper case like typed text, but keeps its braces.
    control->Update(Element(u"<ControlData value='{low}'/>"));
    Focus(edit);
    Press('A', false, true);
    Press('C', false, true);
    Press('X', false, true);
    Press('V', false, true);
    EXPECT_EQ(Kr70GetWindowText(edit), u"{LOW}") << "values from the control data are not filtered";
    ::SendMessageW(edit, EM_SETSEL, 0, -1);
    ::SendMessageW(edit, WM_COPY, 0, 0);
    ::SendMessageW(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(Kr70GetWindowText(edit), u"{LOW}") << "pasting is not filtered either";
}

} // namespace
