// Validators built by the validator factory from "Validator" elements, and
// the messages they give: one table of inputs per validator kind.
#include "UI/Controls/ControlsTestDoubles.h"

#include "UI/Controls/Validators/ICustomValidatorFactory.h"
#include "UI/Controls/Validators/IValidator.h"
#include "UI/Controls/Validators/ValidatorFactory.h"
#include "UI/Controls/Validators/ValidatorNumericRange.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using uicontrols_test::Element;
using uicontrols_test::FakeTexts;
using uicontrols_test::Utf8;

// One input with the verdict and the exact message expected for it. An accepted input expects an
// empty message, so a message left over from an earlier refusal fails its row.
struct Case
{
    const char16_t* input;
    bool valid;
    const char* message;
};

class ValidatorTest : public ::testing::Test
{
protected:
    // Takes ownership of what the factory returns; a null result stays null, which the tests
    // compare with nullptr.
    std::unique_ptr<IValidator> Make(const _bstr_t& controlData)
    {
        return std::unique_ptr<IValidator>(
            CValidatorFactory::GetInstance().CreateValidator(Element(controlData), &texts));
    }

    // Runs all rows through one validator in the order given, so the rows also cover the change
    // from refused to accepted: in the signed table "20" follows an overflowing number and must
    // find the message cleared again.
    static void Check(IValidator& validator, const std::vector<Case>& cases)
    {
        for (const Case& c : cases)
        {
            const _variant_t value(c.input);
            EXPECT_EQ(validator.Validate(value), c.valid) << Utf8(c.input);
            EXPECT_EQ(Utf8(validator.GetMessage()), c.message) << Utf8(c.input);
        }
    }

    // Handed to the factory by address. Validators are locals of the test body, so they are gone
    // before this member is destroyed.
    FakeTexts texts;
};

TEST_F(ValidatorTest, SignedRangeWithStepReadsLeadingDigits)
{
    auto validator = Make(u"<ControlData valueType='EInt16'>"
                          u"<Validator type='numericRange' min='-20' max='100' step='5'/></ControlData>");
    ASSERT_NE(validator, nullptr);
    // 7 and -7 lie inside the bounds and fail on the step, while 105 and -25 are multiples of 5
    // and fail on the bounds. "abc" reads as 0, which is within -20 to 100 and divisible by 5,
    // hence accepted.
    Check(*validator, {
                          {u"15", true, ""},
                          {u"-15", true, ""},
                          {u"7", false, "Input value must be divisible by 5"},
                          {u"-7", false, "Input value must be divisible by 5"},
                          {u"105", false, "Numeric value must be within -20 and 100"},
                          {u"-25", false, "Numeric value must be within -20 and 100"},
                          // Kept on purpose: the rest after the digits is ignored, and
                          // a text without digits reads as 0.
                          {u"15abc", true, ""},
                          {u"abc", true, ""},
                          {u"", false, "Input is not a valid whole number"},
                          {u"99999999999999999999", false, "Input is not a valid whole number"},
                          {u"20", true, ""},
                      });
}

TEST_F(ValidatorTest, SignedWithoutBoundsAcceptsEverySigned64BitNumber)
{
    auto validator = Make(u"<ControlData><Validator type='numericRange'/></ControlData>");
    ASSERT_NE(validator, nullptr);
    // The third input is one above the largest signed 64-bit number. It cannot be read at all, so
    // it gets the message for unreadable input and not the one for bounds.
    Check(*validator, {
                          {u"-9223372036854775808", true, ""},
                          {u"9223372036854775807", true, ""},
                          {u"9223372036854775808", false, "Input is not a valid whole number"},
                          {u"12", true, ""},
                      });
}

TEST_F(ValidatorTest, UnsignedValueTypesTakeOnlyWholeUnsignedNumbers)
{
    auto validator = Make(u"<ControlData valueType='EUInt8'>"
                          u"<Validator type='numericRange' min='0' max='255'/></ControlData>");
    ASSERT_NE(validator, nullptr);
    // 256 is still read as a number and then fails on the bound of 255, whereas -1 cannot be read
    // as unsigned. Unlike the signed kind, "12abc" is refused for its trailing letters.
    Check(*validator, {
                          {u"255", true, ""},
                          {u"0", true, ""},
                          {u"256", false, "Numeric value must be within 0 and 255"},
                          {u"-1", false, "Input is not a valid whole number"},
                          {u"12abc", false, "Input is not a valid whole number"},
                          {u"", false, "Input is not a valid whole number"},
                      });

    auto stepped = Make(u"<ControlData valueType='EUInt64'>"
                        u"<Validator type='numericRange' step='10'/></ControlData>");
    ASSERT_NE(stepped, nullptr);
    // Both numbers lie above the signed 64-bit range, so reading them takes an unsigned type. The
    // second is the largest of that type and leaves a remainder of 5 when divided by 10.
    Check(*stepped, {
                        {u"18446744073709551610", true, ""},
                        {u"18446744073709551615", false, "Input value must be divisible by 10"},
                    });
}

TEST_F(ValidatorTest, FloatingRangeNeedsTheWholeTextToBeANumber)
{
    auto validator = Make(u"<ControlData valueType='EFloat'>"
                          u"<Validator type='numericRange_double' min='0.5' max='1.5'/></ControlData>");
    ASSERT_NE(validator, nullptr);
    // 0.5 shows that a bound itself belongs to the range. 1e999 is too large for a double and
    // counts as unreadable, not as out of bounds.
    Check(*validator, {
                          {u"1.0", true, ""},
                          {u"0.5", true, ""},
                          {u"2", false, "Numeric value must be within 0.5 and 1.5"},
                          {u"1.0x", false, "Input is not a valid floating number"},
                          {u"", false, "Input is not a valid floating number"},
                          {u"1e999", false, "Input is not a valid floating number"},
                      });

    auto open = Make(u"<ControlData><Validator type='numericRange_double' max='0'/></ControlData>");
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->Validate(_variant_t(u"-1e300"))) << "no minimum: minus infinity";
    EXPECT_FALSE(open->Validate(_variant_t(u"0.1")));
}

TEST_F(ValidatorTest, NonTextValuesAreConvertedToText)
{
    auto validator = Make(u"<ControlData><Validator type='numericRange' min='0' max='10'/></ControlData>");
    ASSERT_NE(validator, nullptr);
    // The variant carries a number here, not text; it must pass through the same reading and the
    // same bounds as typed input.
    EXPECT_TRUE(validator->Validate(_variant_t(7L)));
    EXPECT_FALSE(validator->Validate(_variant_t(11L)));
    EXPECT_EQ(Utf8(validator->GetMessage()), "Numeric value must be within 0 and 10");
    EXPECT_TRUE(validator->Validate(_variant_t(3L)));
    EXPECT_EQ(validator->GetMessage().length(), 0u) << "a success empties the message";
}

TEST_F(ValidatorTest, TheFactoryGivesNoValidatorForWhatItCannotRead)
{
    // The last three carry a bound their kind cannot read: -1 for an unsigned type, twenty digits
    // for a signed 64-bit number, a word for a floating one. Such a bound gives no validator at
    // all, rather than one that lacks the bound.
    const char16_t* cases[] = {
        u"<ControlData/>",
        u"<ControlData><Group><Validator type='numericRange'/></Group></ControlData>", // not a child
        u"<ControlData><Validator type='NumericRange'/></ControlData>",                 // case counts
        u"<ControlData><Validator/></ControlData>",
        u"<ControlData valueType='EUInt8'><Validator type='numericRange' min='-1'/></ControlData>",
        u"<ControlData><Validator type='numericRange' max='99999999999999999999'/></ControlData>",
        u"<ControlData><Validator type='numericRange_double' min='low'/></ControlData>",
    };
    for (const char16_t* xml : cases)
        EXPECT_EQ(Make(xml), nullptr) << Utf8(xml);
    EXPECT_EQ(CValidatorFactory::GetInstance().CreateValidator(nullptr, &texts), nullptr);
}

// A custom factory for types the factory does not know; it sees the element
// that holds the Validator, not the Validator itself. The factory keeps it for
// the process, so it lives as long and answers only while a test arms it.
class RecordingValidatorFactory : public ICustomValidatorFactory
{
public:
    // The caller owns the new object; in these tests the unique_ptr from Make frees it.
    IValidator* CreateValidator(IXMLDOMNodePtr element) override
    {
        // Keeps the tests independent of their order: the factory still holds this object
        // afterwards, and the test that expects null for type 'NumericRange' would otherwise get a
        // validator from here.
        if (!armed)
            return nullptr;
        seen.push_back(Utf8(element->GetnodeName()));
        return new CValidatorNumericRange(1, 2, nullptr);
    }
    bool armed = false;
    std::vector<std::string> seen;
};

TEST_F(ValidatorTest, UnknownTypesGoToTheCustomFactoryWithTheHoldingElement)
{
    static RecordingValidatorFactory custom;
    custom.armed = true;
    // The object is static and survives a repeated run of the test, so earlier entries have to go
    // first.
    custom.seen.clear();
    CValidatorFactory::GetInstance().SetCustomValidatorFactory(&custom);
    CValidatorFactory::GetInstance().SetCustomValidatorFactory(nullptr); // ignored
    auto validator = Make(u"<ControlData><Validator type='regex'/></ControlData>");
    auto known = Make(u"<ControlData><Validator type='numericRange' min='5'/></ControlData>");
    EXPECT_NE(validator, nullptr);
    ASSERT_NE(known, nullptr);
    EXPECT_FALSE(known->Validate(_variant_t(u"4"))) << "known types never reach the custom factory";
    // One entry for two validators: 'regex' came here and 'numericRange' did not.
    EXPECT_EQ(custom.seen, std::vector<std::string>{"ControlData"});
    custom.armed = false;
}

// Two controls of one library open at once, each with its own texts: a
// validator made for a control explains refusals in that control's texts,
// whichever control was set up last, and a control without texts gets
// validators that refuse with an empty message.
TEST_F(ValidatorTest, EachControlsValidatorsUseThatControlsTexts)
{
    CValidatorFactory& factory = CValidatorFactory::GetInstance();
    IXMLDOMNodePtr element = Element(u"<ControlData><Validator type='numericRange' max='9'/></ControlData>");
    // Declared ahead of the validators so that it outlives them.
    FakeTexts secondTexts;
    // Text 20 is the one for a value outside the bounds. {max} becomes 9, so the finished message
    // tells which control's texts were used.
    secondTexts.texts[20] = u"second control: {max}";
    uitest::FakeUIController first;
    uitest::FakeUIController second;
    uitest::FakeUIController withoutTexts;
    first.SetTextResource(&texts);
    second.SetTextResource(&secondTexts);

    // Both controllers have their texts by now and second got its own last; a resource shared by
    // all validators would give ofFirst the wrong message.
    std::unique_ptr<IValidator> ofFirst(factory.CreateControlValidator(element, &first));
    std::unique_ptr<IValidator> ofSecond(factory.CreateControlValidator(element, &second));
    std::unique_ptr<IValidator> ofNone(factory.CreateControlValidator(element, &withoutTexts));
    std::unique_ptr<IValidator> ofNull(factory.CreateControlValidator(element, nullptr));
    for (IValidator* validator : {ofFirst.get(), ofSecond.get(), ofNone.get(), ofNull.get()})
    {
        ASSERT_NE(validator, nullptr);
        EXPECT_FALSE(validator->Validate(_variant_t(u"10")));
    }
    // Without a min attribute the lower bound is the smallest signed 64-bit number, and the
    // message prints it in full.
    EXPECT_EQ(Utf8(ofFirst->GetMessage()), "Numeric value must be within -9223372036854775808 and 9");
    EXPECT_EQ(Utf8(ofSecond->GetMessage()), "second control: 9");
    EXPECT_EQ(ofNone->GetMessage().length(), 0u);
    EXPECT_EQ(ofNull->GetMessage().length(), 0u);
}

TEST(ValidatorWithoutTexts, FailsWithAnEmptyMessage)
{
    // Without a text resource the verdict must stay the same; the message alone is lost.
    CValidatorNumericRange validator(0, 10, 0, nullptr);
    EXPECT_FALSE(validator.Validate(_variant_t(u"11")));
    EXPECT_EQ(validator.GetMessage().length(), 0u);
}

TEST_F(ValidatorTest, MessagesFollowTheTextResourceOfTheMoment)
{
    auto validator = Make(u"<ControlData><Validator type='numericRange' min='0' max='1'/></ControlData>");
    ASSERT_NE(validator, nullptr);
    // Replaced after the validator was made, so a text stored at creation would fail here. The
    // first {min} becomes 0 and {max} becomes 1, while the second {min} stays as written.
    texts.texts[20] = u"Zwischen {min} und {max}, nicht {min}";
    EXPECT_FALSE(validator->Validate(_variant_t(u"3")));
    EXPECT_EQ(Utf8(validator->GetMessage()), "Zwischen 0 und 1, nicht {min}") << "only the first placeholder";
}
} // namespace
