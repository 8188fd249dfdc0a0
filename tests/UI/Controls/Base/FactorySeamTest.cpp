// The edit controls as the control factories make them from layout elements,
// then fed with control data and driven through the input driver: the seam
// between the factories and the controls.
#include "UI/Controls/EditControlsFixture.h"

#include "UI/Controls/Base/CustomControlFactory.h"
#include "UI/Controls/Choice/FdtBitEnumeratedControl.h"
#include "UI/Controls/Choice/FdtComboBoxControl.h"
#include "UI/Controls/Base/FdtControlFactory.h"
#include "UI/Controls/Edit/FdtDatePickerControl.h"
#include "UI/Controls/Edit/FdtNumericControl.h"
#include "UI/Controls/Edit/FdtPackedAsciiControl.h"
#include "UI/Controls/Edit/FdtTextControl.h"

#include <memory>

namespace
{

using namespace edit_controls_test;

// Each test takes one path: Build turns layout XML into a control, Update feeds it control data,
// the input driver types or clicks, and the test reads what reached controller.events. The factory
// is a singleton shared by the whole process, so the fixture registers its own custom factory
// before each test and takes it back afterwards.
class FactorySeamTest : public EditControlsTest
{
protected:
    void SetUp() override
    {
        EditControlsTest::SetUp();
        CFdtControlFactory::GetInstance().SetCustomControlFactory(&custom);
    }
    void TearDown() override
    {
        // The singleton outlives the fixture but custom is a member of it, so the registration has
        // to go before the fixture does. The order mirrors SetUp in reverse.
        CFdtControlFactory::GetInstance().ResetCustomControlFactory(&custom);
        EditControlsTest::TearDown();
    }
    // A layout that yields no control comes back as null. The tests need no separate check for
    // that: dynamic_cast of null is null, so the ASSERT_NE after each cast catches a missing
    // control as well as one of the wrong class.
    std::unique_ptr<IFdtControl> Build(const std::u16string& layout)
    {
        std::unique_ptr<IFdtControl> control(
            CFdtControlFactory::GetInstance().CreateControl(Element(layout), &view, &controller));
        if (control != nullptr)
            control->SetViewId(7);
        return control;
    }

    CCustomControlFactory custom;
};

TEST_F(FactorySeamTest, PackedAsciiFromTheLayoutLimitsAndSendsUpperCase)
{
    std::unique_ptr<IFdtControl> control =
        Build(u"<FdtPackedAsciiControl controlId='3' tag='Tag' label='Tag' stringLength='8'/>");
    auto* text = dynamic_cast<CFdtPackedAsciiControl*>(control.get());
    ASSERT_NE(text, nullptr);
    control->Update(Element(u"<ControlData tag='Tag' value='KR70' stringLength='8'/>"));
    Focus(text->GetEditWindow());
    Press(VK_END);
    // Typed behind KR70, the letters are raised to upper case and the braces, which packed ASCII
    // cannot hold, are dropped. KR70-PT1 then fills the 8 characters, so 234 finds no room; the
    // return sends the value.
    Type(u"-pt{1}234\r");
    ASSERT_EQ(controller.events.size(), 1u);
    EXPECT_EQ(controller.events[0].value, u"KR70-PT1");
    EXPECT_EQ(controller.events[0].controlId, 3);
    EXPECT_EQ(controller.events[0].tag, u"Tag");
}

TEST_F(FactorySeamTest, LayoutValidatorJudgesUntilControlDataWithoutOneArrive)
{
    std::unique_ptr<IFdtControl> control = Build(
        u"<FdtTextControl tag='Damping'><Validator type='numericRange' min='0' max='10'/></FdtTextControl>");
    auto* text = dynamic_cast<CFdtTextControl*>(control.get());
    ASSERT_NE(text, nullptr);
    Focus(text->GetEditWindow());
    // 11 lies above the layout's max of 10, so the state is 2 while the text is still being typed.
    // Leaving the field sends the value all the same, with valid set to false.
    Type(u"11");
    EXPECT_EQ(control->GetState(), 2);
    Leave();
    ASSERT_EQ(controller.events.size(), 1u);
    EXPECT_FALSE(controller.events[0].valid);
    control->Update(Element(u"<ControlData tag='Damping' value='11'/>"));
    EXPECT_EQ(control->GetState(), 0) << "the control data carry no validator";
}

TEST_F(FactorySeamTest, DisabledInTheLayoutStaysReadOnlyForGood)
{
    std::unique_ptr<IFdtControl> control = Build(u"<FdtTextControl tag='Serial' enabled='true'/>");
    auto* text = dynamic_cast<CFdtTextControl*>(control.get());
    ASSERT_NE(text, nullptr);
    // The layout's 'true' does not enable the field, and the '1' in the control data cannot lift
    // that: the typed 3 is ignored and the return sends nothing.
    control->Update(Element(u"<ControlData tag='Serial' value='12' enabled='1'/>"));
    Focus(text->GetEditWindow());
    Type(u"3\r");
    EXPECT_EQ(Kr70GetWindowText(text->GetEditWindow()), u"12");
    EXPECT_TRUE(controller.events.empty());
}

TEST_F(FactorySeamTest, NumericAndDateFromTheCustomFactory)
{
    std::unique_ptr<IFdtControl> numeric = Build(u"<FdtNumericControl tag='PV' editFormat='%5.2f'/>");
    auto* field = dynamic_cast<CFdtNumericControl*>(numeric.get());
    ASSERT_NE(field, nullptr);
    numeric->Update(Element(u"<ControlData tag='PV' value=' 1.5 ' valueType='EFloat'/>"));
    Focus(field->GetEditWindow());
    Press(VK_END);
    // The blanks around 1.5 are gone before the typing starts. With two decimals in the format, 6
    // still fits and 7 and 8 are refused; rounding 1.5678 would have given 1.57 instead.
    Type(u"678\r");
    ASSERT_EQ(controller.events.size(), 1u);
    EXPECT_EQ(controller.events[0].value, u"1.56");

    std::unique_ptr<IFdtControl> date = Build(u"<FdtDatePickerControl tag='Date' enabled='1'/>");
    auto* picker = dynamic_cast<CFdtDatePickerControl*>(date.get());
    ASSERT_NE(picker, nullptr);
    date->Update(Element(u"<ControlData tag='Date' value='2009-03-07'/>"));
    Focus(picker->GetPickerWindow());
    // The down key lowers the selected part of the date by one, here the day: 7 becomes 6. Leaving
    // the picker sends the date.
    Press(VK_DOWN);
    Leave();
    // The numeric field's event is still in the list, so the date is the second entry.
    ASSERT_EQ(controller.events.size(), 2u);
    EXPECT_EQ(controller.events[1].value, u"2009-03-06");
}

TEST_F(FactorySeamTest, ComboBoxFromTheLayout)
{
    std::unique_ptr<IFdtControl> combo = Build(u"<FdtComboBoxControl tag='Unit'><Choice caption='bar' tag='7'/>"
                                               u"<Choice caption='psi' tag='6'/></FdtComboBoxControl>");
    auto* list = dynamic_cast<CFdtComboBoxControl*>(combo.get());
    ASSERT_NE(list, nullptr);
    // The value is matched with a choice's tag, not its caption or position. Picking index 1, psi,
    // therefore sends that choice's tag, 6.
    combo->Update(Element(u"<ControlData tag='Unit' value='7'/>"));
    ASSERT_TRUE(Kr70PickComboItem(list->GetListWindow(), 1));
    Kr70PumpUntilIdle();
    ASSERT_EQ(controller.events.size(), 1u);
    EXPECT_EQ(controller.events[0].value, u"6");
}

TEST_F(FactorySeamTest, BitEnumerationFromTheLayout)
{
    std::unique_ptr<IFdtControl> bits =
        Build(u"<FdtBitEnumeratedControl tag='Status'><BitEnumerator value='1' label='a'/>"
              u"<BitEnumerator value='4' label='c'/></FdtBitEnumeratedControl>");
    auto* boxes = dynamic_cast<CFdtBitEnumeratedControl*>(bits.get());
    ASSERT_NE(boxes, nullptr);
    ASSERT_EQ(boxes->GetEnumerators().GetCount(), 2);
    bits->Update(Element(u"<ControlData tag='Status' value='1'/>"));
    // Box 1 has the mask 4. Checking it adds the bit to the value 1 from the control data, and the
    // whole value 1 + 4 = 5 is sent.
    ASSERT_TRUE(Kr70Click(boxes->GetEnumerators().GetCheckBox(1)->GetWindow()));
    Kr70PumpUntilIdle();
    ASSERT_EQ(controller.events.size(), 1u);
    EXPECT_EQ(controller.events[0].value, u"5");
}

} // namespace
