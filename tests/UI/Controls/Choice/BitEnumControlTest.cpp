// The bit enumerated and bit enumeration controls: check boxes from the
// entries, clicks through the input driver, the control data's value and flags.
#include "UI/Controls/EditControlsFixture.h"

#include "UI/Controls/Choice/FdtBitEnumControl.h"
#include "UI/Controls/Choice/DefaultItemWidth.h"
#include "UI/Controls/Choice/FdtBitEnumeratedControl.h"

#include <memory>

namespace
{

using namespace edit_controls_test;

// Builds both controls directly, without the factories, and reads the results from the check box
// windows and the controller's events. The two kinds differ in what an entry means: a mask in the
// enumerated control, a bit number in the bit control.
class BitEnumControlTest : public EditControlsTest
{
protected:
    // Masks 1, 2, 6 and 0.
    std::unique_ptr<CFdtBitEnumeratedControl> MakeEnumerated()
    {
        auto control = std::make_unique<CFdtBitEnumeratedControl>(12, &view, &controller, true);
        CBitEnumeratorList entries;
        entries.Add(CBitEnumerator(_bstr_t(u"one"), 1));
        entries.Add(CBitEnumerator(_bstr_t(u"two"), 2));
        entries.Add(CBitEnumerator(_bstr_t(u"two and four"), 6));
        entries.Add(CBitEnumerator(_bstr_t(u"none"), 0));
        // The entries go in before Create, as the check boxes are made from them. The local list
        // may go out of scope afterwards; the control works with its own.
        control->SetEnumerators(entries);
        control->Create();
        control->SetTag(_bstr_t(u"Status"));
        control->SetViewId(7);
        return control;
    }
    // Uses id 13 and no icon tooltips, where MakeEnumerated uses 12 and has them. The bit numbers
    // come from the layout text, so odd numbers can be tried as a layout would give them.
    std::unique_ptr<CFdtBitEnumControl> MakeBits(const std::u16string& layout)
    {
        auto control = std::make_unique<CFdtBitEnumControl>(13, &view, &controller, false);
        control->SetBits(CBitItem::ListFromXml(Element(layout)));
        control->Create();
        control->SetTag(_bstr_t(u"Bits"));
        return control;
    }
    // Reads the check marks from the windows, not from the control's value: after a click the two
    // can differ until the next Update.
    static std::vector<bool> Checks(const std::vector<HWND>& boxes)
    {
        std::vector<bool> checks;
        for (HWND box : boxes)
            checks.push_back(::SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED);
        return checks;
    }
    static std::vector<HWND> Boxes(const CFdtBitEnumeratedControl& control)
    {
        std::vector<HWND> boxes;
        // Goes through the control's own list each time. A copy of the list has no check boxes,
        // and GetCheckBox would return null there.
        for (int i = 0; i < control.GetEnumerators().GetCount(); ++i)
            boxes.push_back(control.GetEnumerators().GetCheckBox(i)->GetWindow());
        return boxes;
    }
    void Click(HWND box)
    {
        // A failed ASSERT ends this helper but not the calling test, which goes on to its own
        // checks of the events.
        ASSERT_TRUE(Kr70Click(box));
        Kr70PumpUntilIdle();
    }
};

TEST_F(BitEnumControlTest, BoxesStandInAColumnAndShowTheValueByMask)
{
    auto control = MakeEnumerated();
    EXPECT_EQ(control->GetControlType(), _bstr_t(u"FdtBitEnumeratedControl"));
    const std::vector<HWND> boxes = Boxes(*control);
    ASSERT_EQ(boxes.size(), 4u);
    for (std::size_t i = 0; i < boxes.size(); ++i)
    {
        // Left is 160 for the label, 16 for the icon and 10 for the gap. The boxes are 16 high
        // with 10 between them, so each starts 26 below the one before.
        const RECT rect = Kr70GetWindowRectInParent(boxes[i]);
        EXPECT_EQ(rect.left, 186);
        EXPECT_EQ(rect.top, static_cast<LONG>(26 * i));
        EXPECT_EQ(rect.right - rect.left, 240);
        EXPECT_EQ(rect.bottom - rect.top, 16);
    }
    EXPECT_EQ(Kr70GetWindowText(boxes[2]), u"two and four");
    // The offline library's narrower boxes.
    DefaultItemWidth = 160;
    auto narrow = MakeEnumerated();
    // The width is a global read while the control is made. It is set back right away so that
    // later controls and tests get 240 again; the narrow control keeps its 160.
    DefaultItemWidth = 240;
    EXPECT_EQ(Kr70GetWindowRectInParent(Boxes(*narrow)[0]).right, 186 + 160);
    const SIZE size = control->GetSize();
    // 186 + 240 wide, and three steps of 26 plus the last box's 16 high: 94.
    EXPECT_EQ(size.cx, 426);
    EXPECT_EQ(size.cy, 94);

    struct Case
    {
        const char16_t* value;
        std::vector<bool> checks;
    };
    const Case cases[] = {
        {u"0", {false, false, false, true}}, // a mask of 0 is always checked
        {u"3", {true, true, false, true}},
        {u"4", {false, false, false, true}}, // 6 needs both of its bits
        {u"7", {true, true, true, true}},
    };
    // A box is checked if value and mask together give the whole mask. For the mask 6, the value 3
    // leaves 2 and the value 4 leaves 4, so neither checks it; 7 leaves 6 and does.
    for (const Case& c : cases)
    {
        control->Update(Element(std::u16string(u"<ControlData value='") + c.value + u"'/>"));
        // The trace text takes just the first character of the value, so a case with a longer
        // value would be labelled wrongly.
        EXPECT_EQ(Checks(boxes), c.checks) << std::string(c.value, c.value + 1);
    }
    EXPECT_TRUE(controller.events.empty());
}

TEST_F(BitEnumControlTest, ClickSendsTheWholeValueAndAMaskOfZeroSendsNothing)
{
    auto control = MakeEnumerated();
    control->Update(Element(u"<ControlData value='1'/>"));
    const std::vector<HWND> boxes = Boxes(*control);
    // A click works on the whole value: 1 with the mask 6 set gives 7, and 7 with the mask 1
    // cleared gives 6. Each event carries the new total, not the box's own mask.
    Click(boxes[2]); // set 2 and 4
    Click(boxes[0]); // clear 1
    Click(boxes[3]); // mask 0: no change
    ASSERT_EQ(controller.events.size(), 2u);
    EXPECT_EQ(controller.events[0].type, 9);
    EXPECT_EQ(controller.events[0].value, u"7");
    EXPECT_EQ(controller.events[0].tag, u"Status");
    EXPECT_EQ(controller.events[0].controlId, 12);
    EXPECT_EQ(controller.events[0].viewId, 7);
    EXPECT_EQ(controller.events[1].value, u"6");
    EXPECT_EQ(control->GetValue(), 6u);
    // Each box shows only its own clicks (the mask-0 box unchecked itself); the others
    // follow the value at the next Update.
    EXPECT_EQ(Checks(boxes), (std::vector<bool>{false, false, true, false}));
    control->Update(Element(u"<ControlData value='6'/>"));
    EXPECT_EQ(Checks(boxes), (std::vector<bool>{false, true, true, true}));
}

TEST_F(BitEnumControlTest, ControlDataFlags)
{
    // Answers with the number of the text asked for, so the expected tooltips name the text chosen
    // and not its wording.
    CNumberedTexts texts;
    controller.textResource = &texts;
    struct Case
    {
        const char* name;
        std::u16string xml;
        // For the value that is not available this is the 0 of a new control: the 3 in the same
        // element must not be taken over.
        ULONG value;
        int state;
        bool enabled;
        std::u16string iconTooltip;
    };
    const Case cases[] = {
        {"value", u"<ControlData value='3'/>", 3, 0, true, u""},
        {"not available ignores the value", u"<ControlData available='0' value='3'/>", 0, 4, false, u"text 28"},
        {"refreshing", u"<ControlData value='1' refreshing='1'/>", 1, 3, true, u"text 29"},
        {"empty inconsistency is an error without tooltip", u"<ControlData value='1' inconsistentFlag=''/>", 1, 2,
         true, u""},
        {"inconsistency", u"<ControlData value='1' inconsistentFlag='differs' modified='1'/>", 1, 2, true,
         u"differs"},
        {"semantic error is not read", u"<ControlData value='1' semanticError='x'/>", 1, 0, true, u""},
        {"modified", u"<ControlData value='1' modified='1'/>", 1, 1, true, u"text 30"},
        {"disabled", u"<ControlData value='1' enabled='0'/>", 1, 0, false, u""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so value and state start from 0 and nothing carries over from
        // the case before.
        auto control = MakeEnumerated();
        control->Update(Element(c.xml));
        EXPECT_EQ(control->GetValue(), c.value);
        EXPECT_EQ(control->GetState(), c.state);
        EXPECT_EQ(view.TooltipOf(control->GetIconWindow()), c.iconTooltip);
        for (HWND box : Boxes(*control))
            EXPECT_EQ(::IsWindowEnabled(box) != FALSE, c.enabled);
    }
    // The texts are local to this test while the controller belongs to the fixture, so the pointer
    // has to be dropped before they go out of scope.
    controller.textResource = nullptr;
}

// A write-only value, as the online model marks it: the control does not know the
// device's bits, so a click would send one mask alone and clear the others. The boxes
// stay disabled until the value is available again.
TEST_F(BitEnumControlTest, BoxesOfAValueThatIsNotAvailableTakeNoClicks)
{
    const std::u16string writeOnly = u"<ControlData tag='Status' handling='ParameterHandlingWrite' available='0'/>";
    auto enumerated = MakeEnumerated();
    enumerated->Update(Element(writeOnly));
    auto bits = MakeBits(u"<FdtBitEnumControl><Bit value='0' label='a'/><Bit value='3' label='b'/></FdtBitEnumControl>");
    bits->MoveTo(0, 200); // below the other control's boxes
    bits->Update(Element(writeOnly));
    // The enumerated control's four boxes come first and the bit control's two after them, so
    // index 4 below is the box for bit 0.
    std::vector<HWND> boxes = Boxes(*enumerated);
    for (HWND box : {bits->GetBits().GetCheckBox(0)->GetWindow(), bits->GetBits().GetCheckBox(1)->GetWindow()})
        boxes.push_back(box);
    for (HWND box : boxes)
    {
        EXPECT_FALSE(::IsWindowEnabled(box));
        EXPECT_FALSE(Kr70Click(box)) << "the input driver refuses a disabled box";
        Kr70PumpUntilIdle();
    }
    EXPECT_TRUE(controller.events.empty()) << "no bit may be written over the device's others";
    EXPECT_EQ(Checks(boxes), (std::vector<bool>{false, false, false, true, false, false})) << "only the mask 0";

    // The user level changing meanwhile does not enable them either.
    enumerated->UpdateEnabledState();
    // Recomputing the enabled state must still take the missing value into account, not just the
    // controller's permission.
    bits->UpdateEnabledState();
    for (HWND box : boxes)
        EXPECT_FALSE(::IsWindowEnabled(box));

    // With known values the clicks add to what is there: 1 with the mask 2 gives 3, and 8 with bit
    // 0 gives 9.
    enumerated->Update(Element(u"<ControlData value='1'/>"));
    bits->Update(Element(u"<ControlData value='8'/>"));
    Click(boxes[1]);
    Click(boxes[4]);
    ASSERT_EQ(controller.events.size(), 2u);
    EXPECT_EQ(controller.events[0].value, u"3");
    EXPECT_EQ(controller.events[1].value, u"9");
}

TEST_F(BitEnumControlTest, BadValueTextRaisesAndLeavesTheLaterStepsUndone)
{
    // A sign, trailing letters, no digits at all, and 2 to the power of 32, one more than 32
    // unsigned bits can hold.
    for (const char16_t* bad : {u"-1", u"12x", u"", u"4294967296"})
    {
        auto control = MakeEnumerated();
        control->Update(Element(u"<ControlData value='2'/>"));
        // modified='1' is there to show how far the update got: the exception leaves before the
        // flag is applied, so the state stays 0 and the value stays 2.
        EXPECT_ANY_THROW(control->Update(Element(std::u16string(u"<ControlData value='") + bad + u"' modified='1'/>")));
        EXPECT_EQ(control->GetValue(), 2u);
        EXPECT_EQ(control->GetState(), 0);
    }
}

// The validator sees the value as a signed 32-bit number; a refused value is still sent.
TEST_F(BitEnumControlTest, ValidatorJudgesTheValueAsSignedInteger)
{
    auto control = MakeEnumerated();
    // 2147483650 is 0x80000002. Read as a signed 32-bit number that is 2147483650 - 4294967296 =
    // -2147483646, the text the validator is expected to see.
    control->Update(Element(u"<ControlData value='2147483650'/>"));
    auto* validator = new CRefusingValidator(u"-2147483643");
    control->SetValidator(validator);
    // Runs the validator without any input from the user, so what it was given can be read before
    // the first click.
    control->UpdateStateIcon();
    EXPECT_EQ(validator->lastType, VT_I4);
    EXPECT_EQ(validator->lastText, u"-2147483646");
    EXPECT_EQ(control->GetState(), 0);
    Click(Boxes(*control)[2]); // + 4: 0x80000006
    Click(Boxes(*control)[0]); // + 1: 0x80000007
    // A control data element without a validator removes the one set: the refused
    // value 0x80000005 shows no error.
    control->Update(Element(u"<ControlData value='2147483653'/>"));
    EXPECT_EQ(control->GetState(), 0);
    ASSERT_EQ(controller.events.size(), 2u);
    // The event's text is signed as well: 0x80000006 is -2147483642. It differs from the one
    // refused number, hence valid.
    EXPECT_EQ(controller.events[0].value, u"-2147483642");
    EXPECT_TRUE(controller.events[0].valid);

    auto refusing = MakeEnumerated();
    auto* strict = new CRefusingValidator(u"1");
    refusing->SetValidator(strict);
    // From 0 the click gives 1, the number this validator refuses. The event goes out marked
    // invalid, and the control shows the error itself.
    Click(Boxes(*refusing)[0]);
    ASSERT_EQ(controller.events.size(), 3u);
    EXPECT_FALSE(controller.events[2].valid);
    EXPECT_EQ(refusing->GetState(), 2);
    EXPECT_EQ(view.TooltipOf(refusing->GetIconWindow()), u"refused 1");
}

TEST_F(BitEnumControlTest, BitControlUsesTheLowestFiveBitsAndIgnoresNegativeNumbers)
{
    // 33 is 100001 in binary and its lowest five bits give 1, so this box stands for bit 1 and is
    // checked by the value 2. 2147483648 is one more than a signed 32-bit number can hold.
    auto control = MakeBits(u"<FdtBitEnumControl><Bit value='0' label='b0'/><Bit value='33' label='b33'/>"
                            u"<Bit value='-1' label='minus'/><Bit value='2147483648' label='big'/></FdtBitEnumControl>");
    EXPECT_EQ(control->GetControlType(), _bstr_t(u"FdtBitEnumControl"));
    std::vector<HWND> boxes;
    for (int i = 0; i < control->GetBits().GetCount(); ++i)
        boxes.push_back(control->GetBits().GetCheckBox(i)->GetWindow());
    ASSERT_EQ(boxes.size(), 4u);
    control->Update(Element(u"<ControlData value='2' refreshing='1'/>"));
    EXPECT_EQ(Checks(boxes), (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(control->GetState(), 0) << "the bit control has no refreshing state";
    // Bit 0 added to 2 gives 3; clearing bit 1 through the box b33 later leaves 1. The two clicks
    // between them send no event.
    Click(boxes[0]);
    Click(boxes[2]); // bit number -1: ignored
    Click(boxes[3]); // 2147483648 reads as negative: ignored
    Click(boxes[1]); // bit 1 cleared
    ASSERT_EQ(controller.events.size(), 2u);
    EXPECT_EQ(controller.events[0].value, u"3");
    EXPECT_EQ(controller.events[1].value, u"1");
}

TEST_F(BitEnumControlTest, HandlerMayDeleteTheControlDuringTheClick)
{
    auto control = MakeEnumerated();
    // The control is deleted while its own click is still being handled. Code that runs after the
    // handler must not touch the control's members, even though the event comes back with an
    // error. Keep this in mind when adding steps after the event is sent.
    controller.onEvent = [&control](CUIEventBase& event) {
        event.SetError(_bstr_t(u"rebuilt"));
        control.reset();
    };
    Click(Boxes(*control)[0]);
    EXPECT_EQ(control, nullptr);
    EXPECT_EQ(controller.events.size(), 1u);

    auto bits = MakeBits(u"<FdtBitEnumControl><Bit value='3' label='b3'/></FdtBitEnumControl>");
    // The same for the bit control, this time without an error on the event.
    controller.onEvent = [&bits](CUIEventBase&) { bits.reset(); };
    Click(bits->GetBits().GetCheckBox(0)->GetWindow());
    EXPECT_EQ(bits, nullptr);
    EXPECT_EQ(controller.events.size(), 2u);
}

TEST_F(BitEnumControlTest, EntryListsCopyWithoutCheckBoxesAndGivePlaceholders)
{
    auto control = MakeEnumerated();
    // Copying takes over labels and masks but not the check boxes, which stay with the control's
    // own list.
    const CBitEnumeratorList copy = control->GetEnumerators();
    EXPECT_EQ(copy.GetCount(), 4);
    EXPECT_EQ(copy.GetCheckBox(0), nullptr);
    EXPECT_NE(control->GetEnumerators().GetCheckBox(0), nullptr);
    // Index 4 is one past the last entry and -1 lies before the first. Both give a placeholder
    // instead of failing: value or bit number -1 and an empty label, so callers have to tell it
    // from a real entry. For check boxes the answer is null.
    EXPECT_EQ(copy.GetAt(4).GetValue(), -1);
    EXPECT_EQ(copy.GetAt(-1).GetLabel(), _bstr_t(u""));
    CBitItemList bits;
    bits.Add(CBitItem(_bstr_t(u"b"), 5));
    EXPECT_EQ(bits.GetAt(1).GetBitNumber(), -1);
    EXPECT_EQ(bits.GetCheckBox(3), nullptr);
}

} // namespace
