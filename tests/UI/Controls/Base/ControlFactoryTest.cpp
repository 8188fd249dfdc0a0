// The control factories turning layout elements into created, configured
// controls: automatic ids, unknown elements, size overrides and locations,
// the readers' rules, conversion errors that must leave nothing behind, and
// the custom factory that edit models install and take back.
#include "UI/Controls/ControlsTestDoubles.h"

#include "UI/Controls/Base/CustomControlFactory.h"
#include "UI/Controls/Choice/FdtBitEnumControl.h"
#include "UI/Controls/Choice/FdtBitEnumeratedControl.h"
#include "UI/Controls/Choice/FdtComboBoxControl.h"
#include "UI/Controls/Base/FdtControlBase.h"
#include "UI/Controls/Base/FdtControlFactory.h"
#include "UI/Controls/Edit/FdtDatePickerControl.h"
#include "UI/Controls/Edit/FdtNumericControl.h"
#include "UI/Controls/Edit/FdtPackedAsciiControl.h"
#include "UI/Controls/Edit/FdtTextControl.h"
#include "UI/Controls/Base/IFdtControl.h"
#include "UI/Controls/Base/ILayoutItem.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace
{
using namespace uicontrols_test;

// Feeds small layout elements to the process-wide CFdtControlFactory, together with a fake view
// and controller, and checks the controls that come out. Make parses the XML and takes ownership
// of the result; the tests then read it through IFdtControl, through ILayoutItem by way of Item,
// or by looking at the windows created under the view. Tests of elements that need the custom
// factory install a local CCustomControlFactory first, which withdraws itself when it is
// destroyed. FactoryRowsTest builds on this fixture, adding a text resource and access to the
// concrete control classes.
class ControlFactoryTest : public ::testing::Test
{
protected:
    // The control made from the document element of `xml`.
    std::unique_ptr<IFdtControl> Make(const _bstr_t& xml)
    {
        // CreateControl returns a raw pointer that the caller owns. A null result becomes an empty
        // unique_ptr, so tests can compare it with nullptr directly.
        return std::unique_ptr<IFdtControl>(CFdtControlFactory::GetInstance().CreateControl(Element(xml), &view, &controller));
    }
    // Casts across from one interface to the other, so the control must exist and implement both.
    // Tests that may get no control check for null first.
    static ILayoutItem& Item(const std::unique_ptr<IFdtControl>& control)
    {
        return *dynamic_cast<ILayoutItem*>(control.get());
    }
    // GW_CHILD gives the first child window, so null means that not a single one is left under the
    // view's window.
    bool HostHasChildren() const { return GetWindow(view.window.m_hWnd, GW_CHILD) != nullptr; }

    // Declared before the view and therefore destroyed after it. Controls made in a test body are
    // locals and go before both, while their parent window and controller still exist.
    FakeController controller;
    FakeView view;
};

TEST_F(ControlFactoryTest, AutomaticIdsCountOnAndGivenIdsStay)
{
    auto first = Make(u"<FdtCaptionControl label='a'/>");
    auto zero = Make(u"<FdtCaptionControl controlId='0'/>");
    auto text = Make(u"<FdtStaticTextControl controlId='abc'/>");
    auto given = Make(u"<FdtCaptionControl controlId='12'/>");
    auto duplicate = Make(u"<FdtStaticTextControl controlId='12'/>");
    auto later = Make(u"<FdtButtonControl/>");
    ASSERT_TRUE(first && zero && text && given && duplicate && later);
    // The id counter belongs to the process and other tests draw from it too, so only the lower
    // bound is fixed and the rest is measured from the first id.
    EXPECT_GE(first->GetControlId(), 20000);
    EXPECT_EQ(zero->GetControlId(), first->GetControlId() + 1);
    EXPECT_EQ(text->GetControlId(), first->GetControlId() + 2) << "a text that is not a number reads as 0";
    EXPECT_EQ(given->GetControlId(), 12);
    EXPECT_EQ(duplicate->GetControlId(), 12) << "duplicates are used unchanged";
    EXPECT_EQ(later->GetControlId(), first->GetControlId() + 3);
    // Only the four controls without a usable id draw from the counter. If the first gets 20000,
    // the others get 20001, 20002 and 20003, and the next id is 20004; the two controls with id 12
    // use up none.
    EXPECT_EQ(CFdtControlFactory::GetNextControlId(), first->GetControlId() + 4);
}

TEST_F(ControlFactoryTest, NodesWithoutAControlGiveNone)
{
    const char16_t* elements[] = {
        u"<FdtLEDControl tag='1'/>",       // written by the DTM, known to no factory
        u"<FdtNumericControl tag='1'/>",   // needs the custom factory
        u"<FdtStaticControl label='x'/>",  // needs the custom factory
        u"<fdtCaptionControl/>",           // names compare exactly
        u"<FdtOptionControl/>",            // made by neither factory
    };
    // Two of the elements below would be made if a custom factory were still installed, so the
    // test first makes sure that no earlier test left one behind.
    ASSERT_EQ(CFdtControlFactory::GetInstance().GetCustomControlFactory(), nullptr);
    for (const char16_t* xml : elements)
        EXPECT_EQ(Make(xml), nullptr) << Utf8(xml);
    EXPECT_EQ(CFdtControlFactory::GetInstance().CreateControl(nullptr, &view, &controller), nullptr);
    // The comment and the text before the element.
    IXMLDOMNodePtr comment = Element(u"<GenericView><!-- note -->text<FdtCaptionControl/></GenericView>")->GetfirstChild();
    ASSERT_NE(comment, nullptr);
    // The first child is the comment and its sibling is the text. Neither is an element, so both
    // must be turned down even though a valid caption element follows them.
    for (IXMLDOMNodePtr node : {comment, comment->GetnextSibling()})
    {
        ASSERT_NE(node, nullptr);
        EXPECT_NE(node->GetnodeType(), NODE_ELEMENT);
        EXPECT_EQ(CFdtControlFactory::GetInstance().CreateControl(node, &view, &controller), nullptr);
    }
    EXPECT_FALSE(HostHasChildren());
}

// A layout element and the size its control must report, whether that is the default or an
// override.
struct SizeCase
{
    const char16_t* xml;
    LONG width;
    LONG height;
};

TEST_F(ControlFactoryTest, SizeOverridesAboveZeroAndLocationsOtherThanTheOrigin)
{
    // Width and height are judged separately: with '0' and '44' the static text keeps its width of
    // 400 and takes the height of 44. Zero and negative values leave the default. The row with
    // Inner shows that OverwriteSize counts only as a direct child, unlike Location, which is
    // found at any depth.
    const SizeCase cases[] = {
        {u"<FdtCaptionControl/>", 400, 20},
        {u"<FdtCaptionControl><OverwriteSize controlWidth='250' controlHeight='30'/></FdtCaptionControl>", 250, 30},
        {u"<FdtCaptionControl><OverwriteSize controlWidth='0' controlHeight='-1'/></FdtCaptionControl>", 400, 20},
        {u"<FdtStaticTextControl><OverwriteSize controlWidth='0' controlHeight='44'/></FdtStaticTextControl>", 400, 44},
        {u"<FdtStaticTextControl><Inner><OverwriteSize controlWidth='90'/></Inner></FdtStaticTextControl>", 400, 20},
        {u"<FdtButtonControl><OverwriteSize controlWidth='90'/></FdtButtonControl>", 180, 28}, // buttons take none
    };
    for (const SizeCase& c : cases)
    {
        auto control = Make(c.xml);
        ASSERT_NE(control, nullptr) << Utf8(c.xml);
        EXPECT_EQ(Item(control).GetSize().cx, c.width) << Utf8(c.xml);
        EXPECT_EQ(Item(control).GetSize().cy, c.height) << Utf8(c.xml);
    }

    auto placed = Make(u"<FdtStaticTextControl><Style><Location x='20' y='48'/></Style></FdtStaticTextControl>");
    auto origin = Make(u"<FdtCaptionControl><Location x='0' y='0'/></FdtCaptionControl>");
    // x is 0 here but y is not, so this is a real location. A test of x alone would wrongly drop
    // it.
    auto column = Make(u"<FdtButtonControl><Location x='0' y='86'/></FdtButtonControl>");
    EXPECT_EQ(Item(placed).GetPosition().x, 20) << "Location is searched at any depth";
    EXPECT_EQ(Item(placed).GetPosition().y, 48);
    EXPECT_EQ(Item(origin).GetPosition().y, 0);
    EXPECT_EQ(Item(column).GetPosition().y, 86) << "only (0, 0) means no location";
}

TEST_F(ControlFactoryTest, GroupTypesLabelsAndTags)
{
    auto text = Make(u"<FdtStaticTextControl groupType='3' label='Device' tag='t1'/>");
    auto caption = Make(u"<FdtCaptionControl groupType='3' label='Setup' tag='t2'/>");
    auto button = Make(u"<FdtButtonControl groupType='2' label='Zero trim' tag='ZeroTrim'/>");
    EXPECT_EQ(Item(text).GetGroupType(), 3);
    EXPECT_EQ(Item(caption).GetGroupType(), 0) << "captions get no group type";
    EXPECT_EQ(Item(button).GetGroupType(), 2);
    EXPECT_EQ(Utf8(text->GetTag()), "t1");
    EXPECT_EQ(Utf8(caption->GetTag()), "t2");
    EXPECT_EQ(Utf8(button->GetTag()), "ZeroTrim");
    EXPECT_EQ(Utf8(text->GetControlType()), "FdtStaticTextControl");
    EXPECT_EQ(Utf8(caption->GetControlType()), "FdtCaptionControl");
    EXPECT_EQ(Utf8(button->GetControlType()), "FdtButtonControl");
    // The labels are looked up as window texts under the view, which shows that they reached real
    // windows and not just the control objects.
    EXPECT_NE(Kr70FindWindowByText(view.GetWindow(), u"Device"), nullptr);
    EXPECT_NE(Kr70FindWindowByText(view.GetWindow(), u"Zero trim"), nullptr);
}

TEST_F(ControlFactoryTest, ConversionErrorsReachTheCallerAndLeaveNoWindowBehind)
{
    // With a message, creation must throw exactly that text; with a null message, it must quietly
    // give no control.
    struct ErrorCase
    {
        const char16_t* xml;
        const char* message;
    };
    // The whole text must be a number, so '2x' and '2.5' fail like plain letters, while an empty
    // text has a message of its own. 99999999999 is well formed but beyond the 32-bit maximum of
    // 2147483647, hence the range error. This is stricter than controlId, where 'abc' simply reads
    // as 0. The image row has a bad groupType as well, yet the missing image ends the creation
    // without an error.
    const ErrorCase cases[] = {
        {u"<FdtCaptionControl><OverwriteSize controlWidth='wide'/></FdtCaptionControl>", "Input format is not valid"},
        {u"<FdtStaticTextControl groupType='x'/>", "Input format is not valid"},
        {u"<FdtStaticTextControl groupType=''/>", "Input is empty"},
        {u"<FdtStaticTextControl><OverwriteLabelLines labelLines='99999999999'/></FdtStaticTextControl>",
         "Value is out of range"},
        {u"<FdtButtonControl groupType='2x' label='Run'/>", "Input format is not valid"},
        {u"<FdtButtonControl enabled='yes' label='Run'/>", "Input format is not valid"}, // Update's boolean
        {u"<FdtTextControl label='a' stringLength='8' groupType='2.5'/>", "Input format is not valid"},
        {u"<FdtComboBoxControl groupType='x'><Choice caption='bar' tag='7'/></FdtComboBoxControl>",
         "Input format is not valid"},
        {u"<FdtImageControl imagePath='missing.bmp' groupType='x'/>", nullptr},          // no image: no control
    };
    for (const ErrorCase& c : cases)
    {
        if (c.message == nullptr)
        {
            EXPECT_EQ(Make(c.xml), nullptr) << Utf8(c.xml);
        }
        else
        {
            try
            {
                // The control lives only inside the try block. Should no error come, it is
                // destroyed before the window check below, which then still speaks only of
                // leftovers.
                auto control = Make(c.xml);
                ADD_FAILURE() << "no error: " << Utf8(c.xml);
            }
            catch (const std::exception& error)
            {
                EXPECT_STREQ(error.what(), c.message) << Utf8(c.xml);
            }
        }
        // The partly built control is deleted with its windows (LeakSanitizer
        // checks the objects).
        EXPECT_FALSE(HostHasChildren()) << Utf8(c.xml);
    }
}

// The readers are static and need only a node, so this test does without the fixture's view and
// controller.
TEST(ControlFactoryReaders, AttributeRules)
{
    IXMLDOMNodePtr plain = Element(u"<FdtButtonControl/>");
    EXPECT_TRUE(CFdtControlFactory::ReadEnabled(plain)) << "absent: enabled";
    EXPECT_TRUE(CFdtControlFactory::ReadEnabled(Element(u"<X enabled='1'/>")));
    EXPECT_FALSE(CFdtControlFactory::ReadEnabled(Element(u"<X enabled='true'/>"))) << "only the text 1";
    // The reader's result is unsigned, so "no action" has to be cast to LONG to be seen as -1.
    EXPECT_EQ(static_cast<LONG>(CFdtControlFactory::ReadActionId(plain)), -1) << "no action";
    EXPECT_EQ(CFdtControlFactory::ReadActionId(Element(u"<X actionId='7'/>")), 7u);
    // The defaults differ by attribute: -1 marks an absent string length and so stays distinct
    // from a written 0, while absent label lines mean one line.
    EXPECT_EQ(CFdtControlFactory::ReadStringLength(plain), -1);
    EXPECT_EQ(CFdtControlFactory::ReadLabelLines(plain), 1);
    EXPECT_EQ(CFdtControlFactory::ReadSize(Element(u"<X width='100'/>")).cx, 100);
    // A dimension that is not written reads as 0 and does not disturb the other one.
    EXPECT_EQ(CFdtControlFactory::ReadSize(Element(u"<X width='100'/>")).cy, 0);
    EXPECT_EQ(CFdtControlFactory::ReadResourceId(Element(u"<X resourceId='102'/>")), 102u);

    // The attribute sits on ApplicationArea, two levels above the node that is passed in, so the
    // reader has to look outside the element it was given.
    const _bstr_t layout = u"<Layout><ApplicationArea enableIconTooltip='1'><GenericView>"
                           u"<FdtTextControl/></GenericView></ApplicationArea></Layout>";
    EXPECT_TRUE(CFdtControlFactory::ReadIconTooltips(Select(layout, u"//FdtTextControl")))
        << "read from anywhere in the element's document";
    // As with enabled, the word 'true' does not switch it on; the text must be 1.
    EXPECT_FALSE(CFdtControlFactory::ReadIconTooltips(
        Select(u"<Layout><ApplicationArea enableIconTooltip='true'><X/></ApplicationArea></Layout>", u"//X")));
}

// The process-wide control factory keeps a custom factory only while it
// lives: when an edit model's factory goes, the one installed before it
// comes back, so that a second control of the library never reaches freed
// memory.
TEST_F(ControlFactoryTest, CustomFactoriesAreTakenBackWhenTheyGo)
{
    CFdtControlFactory& factory = CFdtControlFactory::GetInstance();
    // Only a custom factory makes this element, so whether Make returns a control tells whether a
    // working one is installed.
    const _bstr_t gradient = u"<FdtStaticControl label='Process values'/>";
    {
        // The nested scopes destroy the factories in the reverse of the order they were installed:
        // the second goes first and hands the place back to the first, whose own end leaves none.
        CCustomControlFactory firstModel;
        factory.SetCustomControlFactory(&firstModel);
        {
            CCustomControlFactory secondModel;
            factory.SetCustomControlFactory(&secondModel);
            // Null cannot be used to uninstall a factory. In this test an installed factory gives
            // up its place only by being destroyed.
            factory.SetCustomControlFactory(nullptr);
            EXPECT_EQ(factory.GetCustomControlFactory(), &secondModel) << "null is ignored";
            EXPECT_NE(Make(gradient), nullptr);
        }
        EXPECT_EQ(factory.GetCustomControlFactory(), &firstModel) << "the earlier one comes back";
        EXPECT_NE(Make(gradient), nullptr);
    }
    EXPECT_EQ(factory.GetCustomControlFactory(), nullptr);
    EXPECT_EQ(Make(gradient), nullptr);

    // Closing the first control before the second.
    auto first = std::make_unique<CCustomControlFactory>();
    auto second = std::make_unique<CCustomControlFactory>();
    factory.SetCustomControlFactory(first.get());
    factory.SetCustomControlFactory(second.get());
    // The first factory goes while it is not the current one. The second must stay installed, and
    // it must also forget its predecessor: once it goes too, the result has to be null and not a
    // pointer to the deleted first factory.
    first.reset();
    EXPECT_EQ(factory.GetCustomControlFactory(), second.get());
    second.reset();
    EXPECT_EQ(factory.GetCustomControlFactory(), nullptr);
}

TEST_F(ControlFactoryTest, TheCustomFactoryMakesTheGradientStatic)
{
    // Declared before the control, so it outlives it, and its destruction at the end of the test
    // clears the process-wide pointer for the tests that follow.
    CCustomControlFactory custom;
    CFdtControlFactory::GetInstance().SetCustomControlFactory(&custom);
    auto control = Make(u"<FdtStaticControl label='Process values' tag='pv' controlId='5'>"
                        u"<Location x='10' y='20'/><OverwriteSize controlWidth='90'/></FdtStaticControl>");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(Utf8(control->GetControlType()), "FdtStaticControl");
    EXPECT_EQ(Utf8(control->GetTag()), "pv");
    EXPECT_EQ(control->GetControlId(), 5);
    EXPECT_EQ(Item(control).GetPosition().x, 10);
    EXPECT_EQ(Item(control).GetPosition().y, 20);
    // The layout asks for a width of 90, but the gradient static ignores OverwriteSize, while its
    // Location is applied as usual.
    EXPECT_EQ(Item(control).GetSize().cx, 400) << "its size is fixed";
    EXPECT_EQ(custom.CreateControl(Element(u"<FdtCaptionControl/>"), &view, &controller), nullptr)
        << "the custom factory knows only its own names";
}
} // namespace

// ---- The rows of the parameter controls (text family, bit lists, custom factory) --------------

namespace
{
// Fixture for the parameter controls, whose tests need the concrete classes to reach their edit,
// list, label and unit windows.
class FactoryRowsTest : public ControlFactoryTest
{
protected:
    // Runs before each test body, so the controller already has its text resource when the first
    // control is created.
    void SetUp() override { controller.SetTextResource(&texts); }
    template <class Control>
    std::unique_ptr<Control> MakeAs(const _bstr_t& xml)
    {
        std::unique_ptr<IFdtControl> made = Make(xml);
        // Ownership moves only if the cast succeeds: release then stops the first pointer from
        // deleting a control that the second now owns. If the type is wrong, the control is
        // deleted here and the caller gets null, just as when none was made.
        auto* control = dynamic_cast<Control*>(made.get());
        if (control != nullptr)
            made.release();
        return std::unique_ptr<Control>(control);
    }
    FakeTexts texts;
};

TEST_F(FactoryRowsTest, TextRowsTakeTheLayoutsSettingsInOrder)
{
    // One element carries many settings at once, so a setting that is lost or overwrites another
    // shows up in the checks below.
    auto text = MakeAs<CFdtTextControl>(
        u"<FdtTextControl controlId='3' label='Tag' tag='12' unit='bar' stringLength='8' groupType='1'>"
        u"<OverwriteSize controlWidth='0' controlHeight='30'/><Location x='20' y='48'/>"
        u"<Validator type='numericRange' min='0' max='5'/></FdtTextControl>");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Utf8(text->GetControlType()), "FdtTextControl");
    // The width is right minus left of the edit window's rectangle in its parent. Unlike captions
    // and combo boxes, the text family accepts 0 here.
    EXPECT_EQ(InParent(text->GetEditWindow()).right - InParent(text->GetEditWindow()).left, 0)
        << "a width of 0 applies to the text family";
    EXPECT_EQ(InParent(text->GetEditWindow()).bottom - InParent(text->GetEditWindow()).top, 30);
    EXPECT_EQ(Kr70GetWindowText(text->GetLabelWindow()), u"Tag");
    EXPECT_EQ(Kr70GetWindowText(text->GetUnitWindow()), u"bar");
    EXPECT_EQ(Utf8(text->GetTag()), "12");
    EXPECT_EQ(text->GetPosition().x, 20);
    EXPECT_EQ(text->GetPosition().y, 48);
    EXPECT_EQ(text->GetStringLength(), 8);
    EXPECT_EQ(text->GetGroupType(), 1);
    // The element has no enabled attribute, which counts as enabled, so the edit field must not be
    // read-only.
    EXPECT_EQ(GetWindowLongPtrW(text->GetEditWindow(), GWL_STYLE) & ES_READONLY, 0);
    // 7 lies outside the layout's range of 0 to 5, so Validate can fail only if the Validator
    // element was taken over.
    SetWindowTextW(text->GetEditWindow(), u"7");
    EXPECT_FALSE(text->Validate()) << "the layout's validator is in place";
    EXPECT_EQ(Utf8(text->GetValidationMessage()), "Numeric value must be within 0 and 5");

    // Both attributes are written but neither has its plain effect: 'true' does not enable the
    // field, and the length of 0 is passed over, so the control keeps its own length.
    auto packed = MakeAs<CFdtPackedAsciiControl>(
        u"<FdtPackedAsciiControl enabled='true' stringLength='0'/>");
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(Utf8(packed->GetControlType()), "FdtPackedAsciiControl");
    EXPECT_NE(GetWindowLongPtrW(packed->GetEditWindow(), GWL_STYLE) & ES_READONLY, 0)
        << "enabled='true' is not the text 1: read-only for good";
    EXPECT_NE(packed->GetStringLength(), 0) << "a length of 0 is not applied by the factory";
}

TEST_F(FactoryRowsTest, ComboBoxRowsTakeChoicesAndOnlyPositiveSizes)
{
    auto combo = MakeAs<CFdtComboBoxControl>(
        u"<FdtComboBoxControl label='Unit' tag='14' unit='-' enabled='0'><OverwriteSize controlWidth='0'/>"
        u"<Choice caption='bar' tag='7'/><Choice caption='psi' tag='6'/></FdtComboBoxControl>");
    ASSERT_NE(combo, nullptr);
    const HWND list = combo->GetListWindow();
    EXPECT_EQ(InParent(list).right - InParent(list).left, 150) << "a width of 0 keeps the default";
    EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 2);
    // A disabled combo box has its window switched off, whereas a disabled text field becomes
    // read-only.
    EXPECT_FALSE(IsWindowEnabled(list));
    EXPECT_EQ(Kr70GetWindowText(combo->GetLabelWindow()), u"Unit");
    EXPECT_EQ(Kr70GetWindowText(combo->GetUnitWindow()), u"-");
    EXPECT_EQ(Utf8(combo->GetTag()), "14");

    // Counterpart to the width of 0 above: a positive width replaces the default of 150. Without
    // an enabled attribute the list stays usable.
    auto wide = MakeAs<CFdtComboBoxControl>(u"<FdtComboBoxControl><OverwriteSize controlWidth='90'/></FdtComboBoxControl>");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(InParent(wide->GetListWindow()).right - InParent(wide->GetListWindow()).left, 90);
    EXPECT_TRUE(IsWindowEnabled(wide->GetListWindow()));
}

TEST_F(FactoryRowsTest, IconTooltipsComeFromTheLayoutsApplicationArea)
{
    for (const bool on : {true, false})
    {
        const _bstr_t layout = _bstr_t(u"<Layout><ApplicationArea enableIconTooltip='") + (on ? u"1" : u"0") +
                               u"'><GenericView><FdtTextControl tag='5'/></GenericView></ApplicationArea></Layout>";
        IXMLDOMNodePtr element = Select(layout, u"//FdtTextControl");
        // Calls the factory directly because the element has to stay inside its Layout document.
        // Make would pass the document element itself, not the text control below ApplicationArea.
        std::unique_ptr<IFdtControl> made(CFdtControlFactory::GetInstance().CreateControl(element, &view, &controller));
        auto* text = dynamic_cast<CFdtTextControl*>(made.get());
        ASSERT_NE(text, nullptr);
        // The modified mark brings the control into state 1, for which a tooltip on the icon is
        // expected if the layout allows it.
        text->Update(Element(u"<ControlData tag='5' value='1' modified='1'/>"));
        EXPECT_EQ(text->GetState(), 1);
        // The off case asks with count, since looking up a map entry by index would create the
        // very entry that must be missing.
        if (on)
            EXPECT_EQ(view.tooltips[text->GetIconWindow()], "This value is modified!");
        else
            EXPECT_EQ(view.tooltips.count(text->GetIconWindow()), 0u);
    }
}

TEST_F(FactoryRowsTest, BitListsGetTheirEntriesAndTheLayoutsEnabledState)
{
    auto enumerated = MakeAs<CFdtBitEnumeratedControl>(
        u"<FdtBitEnumeratedControl label='Status' tag='48' enabled='0'>"
        u"<BitEnumerator value='1' label='Fault'/><BitEnumerator value='6' label='Saturated'/>"
        u"</FdtBitEnumeratedControl>");
    ASSERT_NE(enumerated, nullptr);
    EXPECT_EQ(Kr70GetWindowText(enumerated->GetLabelWindow()), u"Status");
    // The entries are windows of their own, found by their labels. Each is checked, because
    // switching off the list as a whole would not show that the state reached its entries.
    const HWND fault = Kr70FindWindowByText(view.GetWindow(), u"Fault");
    const HWND saturated = Kr70FindWindowByText(view.GetWindow(), u"Saturated");
    ASSERT_TRUE(fault != nullptr && saturated != nullptr);
    EXPECT_FALSE(IsWindowEnabled(fault));
    EXPECT_FALSE(IsWindowEnabled(saturated));

    // This control reads its entries from Bit elements instead of BitEnumerator, and without an
    // enabled attribute they stay usable.
    auto bits = MakeAs<CFdtBitEnumControl>(u"<FdtBitEnumControl label='Flags'><Bit value='0' label='Bit zero'/>"
                                           u"<Bit value='3' label='Bit three'/></FdtBitEnumControl>");
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(Utf8(bits->GetControlType()), "FdtBitEnumControl");
    EXPECT_NE(Kr70FindWindowByText(view.GetWindow(), u"Bit three"), nullptr);
    EXPECT_TRUE(IsWindowEnabled(Kr70FindWindowByText(view.GetWindow(), u"Bit zero")));
}

TEST_F(FactoryRowsTest, TheCustomFactoryMakesNumericFieldsAndDatePickers)
{
    // Has to be installed before the first element is made, and being declared first it also
    // outlives both controls.
    CCustomControlFactory custom;
    CFdtControlFactory::GetInstance().SetCustomControlFactory(&custom);

    // Several attributes are there to be ignored. A groupType of 'x' would raise a conversion
    // error if it were read, so getting a control at all proves that it is not. The unit and the
    // Location must leave no trace either.
    auto numeric = MakeAs<CFdtNumericControl>(
        u"<FdtNumericControl label='Damping' tag='21' unit='s' enabled='0' editFormat='%4.2f' groupType='x'>"
        u"<Location x='20' y='48'/><Validator type='numericRange_double' min='0' max='60'/></FdtNumericControl>");
    ASSERT_NE(numeric, nullptr) << "no group type is read for numeric fields";
    EXPECT_EQ(Kr70GetWindowText(numeric->GetLabelWindow()), u"Damping");
    EXPECT_EQ(Kr70GetWindowText(numeric->GetUnitWindow()), u"") << "no unit from the layout";
    EXPECT_EQ(numeric->GetPosition().y, 0) << "no Location: it stays where Create put it";
    EXPECT_NE(GetWindowLongPtrW(numeric->GetEditWindow(), GWL_STYLE) & ES_READONLY, 0);
    // 61 is just above the layout's maximum of 60, so the failure shows that the validator was
    // installed even though the field is read-only.
    SetWindowTextW(numeric->GetEditWindow(), u"61");
    EXPECT_FALSE(numeric->Validate());

    // Unlike the numeric field, the date picker does take its Location. Disabling it switches off
    // the window instead of making it read-only, as with the combo box.
    auto date = MakeAs<CFdtDatePickerControl>(
        u"<FdtDatePickerControl label='Date' tag='17' enabled='0'><OverwriteSize controlWidth='0'/>"
        u"<Location x='0' y='86'/></FdtDatePickerControl>");
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(InParent(date->GetPickerWindow()).right - InParent(date->GetPickerWindow()).left, 150)
        << "a width of 0 keeps the picker's default";
    EXPECT_FALSE(IsWindowEnabled(date->GetPickerWindow()));
    EXPECT_EQ(date->GetPosition().y, 86);
}
} // namespace
