// The numeric control's key filter (value types, edit formats, selection) and
// its handling of the control data's value, driven through the input driver.
#include "UI/Controls/EditControlsFixture.h"

#include "UI/Controls/Edit/FdtNumericControl.h"

#include <memory>
#include <utility>

namespace
{

using namespace edit_controls_test;

class NumericControlTest : public EditControlsTest
{
protected:
    std::unique_ptr<CFdtNumericControl> Make(const std::u16string& valueType, const std::u16string& format = u"")
    {
        auto control = std::make_unique<CFdtNumericControl>(5, &view, &controller, false);
        control->Create();
        control->SetTag(_bstr_t(u"PV"));
        if (!format.empty())
            control->SetEditFormat(_bstr_t(format.c_str()));
        if (!valueType.empty())
            control->Update(Element(u"<ControlData value='' valueType='" + valueType + u"'/>"));
        return control;
    }
};

// Each case types its keys one after the other into an empty field; the text that
// remains shows which keys were refused.
TEST_F(NumericControlTest, KeystrokeTable)
{
    struct Case
    {
        const char* name;
        std::u16string valueType;
        std::u16string format;
        std::u16string typed;
        std::u16string shown;
    };
    const Case cases[] = {
        // The unsigned maximum is 2 to the power of the width (256 passes), as specified.
        {"EUInt8 256 within range", u"EUInt8", u"", u"256", u"256"},
        {"EUInt8 fourth digit by length", u"EUInt8", u"", u"1234", u"123"},
        {"EUInt8 257 by range", u"EUInt8", u"", u"257", u"25"},
        {"EUInt8 no minus", u"EUInt8", u"", u"-1", u"1"},
        {"EUInt8 no letters or point", u"EUInt8", u"", u"1a.2", u"12"},
        {"EInt8 leading minus", u"EInt8", u"", u"-128", u"-128"},
        {"EInt8 -129 by range", u"EInt8", u"", u"-129", u"-12"},
        {"EInt8 minus after digit", u"EInt8", u"", u"1-", u"1"},
        {"EInt16 range", u"EInt16", u"", u"32768", u"3276"},
        // The EInt32 minimum is -2147483647 (specified that way).
        {"EInt32 lowest", u"EInt32", u"", u"-2147483648", u"-214748364"},
        {"EInt32 highest", u"EInt32", u"", u"2147483647", u"2147483647"},
        {"EUInt32 length", u"EUInt32", u"", u"42949672961", u"4294967296"},
        {"EFloat exponent", u"EFloat", u"", u"1e-5", u"1e-5"},
        {"EFloat second e", u"EFloat", u"", u"1e5e", u"1e5"},
        {"EFloat point first", u"EFloat", u"", u".5", u"5"},
        {"EFloat zero point", u"EFloat", u"", u"0.25", u"0.25"},
        {"EFloat minus then E", u"EFloat", u"", u"-2.5E-3", u"-2.5E-3"},
        {"EFloat range", u"EFloat", u"", u"4e38", u"4e3"},
        {"EDouble long exponent", u"EDouble", u"", u"1e-300", u"1e-300"},
        {"format width and precision", u"EFloat", u"%4.2f", u"1234.567", u"1234.56"},
        {"format fifth integer digit", u"EFloat", u"%4.2f", u"12345", u"1234"},
        {"integer format width", u"EInt16", u"%3d", u"9999", u"999"},
        {"malformed format ignored", u"EInt16", u"%3x", u"9999", u"9999"},
        {"format precision alone", u"EFloat", u"%.2f", u"123.456", u"123.45"},
        {"format point without precision ignored", u"EFloat", u"%2.f", u"123.456", u"123.456"},
        {"integer format with a precision ignored", u"EInt16", u"%2.1d", u"999", u"999"},
        {"format with text after it ignored", u"EInt16", u"%2dx", u"999", u"999"},
        {"EFloat minus after digit", u"EFloat", u"", u"1-2", u"12"},
        // The exponent's keys are held to the length (40) like every other key.
        {"EFloat e into a full field", u"EFloat", u"", u"1." + std::u16string(38, u'0') + u"e-",
         u"1." + std::u16string(38, u'0')},
        {"EFloat exponent minus beyond the length", u"EFloat", u"", u"1." + std::u16string(37, u'0') + u"e-",
         u"1." + std::u16string(37, u'0') + u"e"},
        {"unknown value type refuses all", u"EUInt64", u"", u"12-e", u""},
        {"no value type refuses all", u"", u"", u"12", u""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto control = Make(c.valueType, c.format);
        Focus(control->GetEditWindow());
        Type(c.typed);
        EXPECT_EQ(Kr70GetWindowText(control->GetEditWindow()), c.shown);
    }
}

// The filter judges the text the key would make, at the caret and over the selection.
TEST_F(NumericControlTest, CaretAndSelectionAreTakenIntoAccount)
{
    auto control = Make(u"EInt8");
    HWND edit = control->GetEditWindow();
    Focus(edit);
    Type(u"12");
    Press(VK_HOME);
    Type(u"-");
    EXPECT_EQ(Kr70GetWindowText(edit), u"-12");

    auto unsignedControl = Make(u"EUInt8");
    HWND other = unsignedControl->GetEditWindow();
    Focus(other);
    Type(u"19");
    ::SendMessageW(other, EM_SETSEL, 1, 2); // the 9
    Type(u"2");
    EXPECT_EQ(Kr70GetWindowText(other), u"12");
    ::SendMessageW(other, EM_SETSEL, 0, 2);
    Type(u"9");
    EXPECT_EQ(Kr70GetWindowText(other), u"9") << "the replaced text is judged without the selection";
}

// Pasted text is not filtered, so the field may hold far more than any value; a key
// typed into it is refused by the length alone, at once and without a crash. The
// pasted zeros keep every candidate text a readable number within the range (0001,
// -000, 000.), so neither the pattern nor the range refuses these keys; the
// exponent's e and minus are held to the length as well. The control keeps working
// once the text is short again.
TEST_F(NumericControlTest, KeysIntoAHugePastedTextAreRefusedByTheLength)
{
    const std::u16string zeros(100000, u'0');
    for (const auto& [name, valueType] : {std::pair{"EUInt16", u"EUInt16"}, std::pair{"EInt32", u"EInt32"},
                                          std::pair{"EFloat", u"EFloat"}, std::pair{"EDouble", u"EDouble"}})
    {
        SCOPED_TRACE(name);
        auto control = Make(valueType);
        HWND edit = control->GetEditWindow();
        Focus(edit);
        Kr70SetClipboardText(zeros);
        Press('V', false, true);
        ASSERT_EQ(Kr70GetWindowText(edit).size(), zeros.size());
        Type(u"1.e-");
        ::SendMessageW(edit, EM_SETSEL, 50000, 50000);
        Type(u"1");
        ::SendMessageW(edit, EM_SETSEL, 0, 0);
        Type(u"-");
        EXPECT_EQ(Kr70GetWindowText(edit).size(), zeros.size());
        EXPECT_TRUE(Kr70GetWindowText(edit) == zeros) << "the pasted zeros stay as they are";

        ::SendMessageW(edit, EM_SETSEL, 0, -1);
        Type(u"12");
        EXPECT_EQ(Kr70GetWindowText(edit), u"12");
    }
}

// An edit format is read without recursion, whatever its length; one too long to be
// a format (or whose numbers cannot be converted) is ignored like any other
// malformed format, and the earlier format stays.
TEST_F(NumericControlTest, HugeEditFormatsAreIgnored)
{
    const std::u16string many(40000, u'1');
    const std::u16string formats[] = {
        u"%" + many + u"d",
        u"%" + many + u".2f",
        u"%4." + many + u"f",
        u"%" + many,
        u"%" + std::u16string(40000, u'.') + u"f",
    };
    for (const std::u16string& format : formats)
    {
        auto control = Make(u"EInt16", u"%3d");
        control->SetEditFormat(_bstr_t(format.c_str()));
        Focus(control->GetEditWindow());
        Type(u"9999");
        EXPECT_EQ(Kr70GetWindowText(control->GetEditWindow()), u"999") << format.size() << " characters";
    }
}

TEST_F(NumericControlTest, ControlCharactersPassAndTypingSendsOnEnterOnly)
{
    auto control = Make(u"EUInt16");
    Focus(control->GetEditWindow());
    Type(u"123\b4");
    EXPECT_EQ(Kr70GetWindowText(control->GetEditWindow()), u"124");
    EXPECT_TRUE(controller.events.empty());
    Type(u"\r");
    ASSERT_EQ(controller.events.size(), 1u);
    EXPECT_EQ(controller.events[0].value, u"124");
    EXPECT_EQ(control->GetControlType(), _bstr_t(u"FdtNumericControl"));
}

TEST_F(NumericControlTest, ValueIsTrimmedWrittenBackAndAnAbsentValueEmptiesTheField)
{
    auto control = Make(u"EUInt16");
    IXMLDOMNodePtr element = Element(u"<ControlData value='  12 ' />");
    control->Update(element);
    EXPECT_EQ(Kr70GetWindowText(control->GetEditWindow()), u"12");
    EXPECT_EQ(Text(CGlobalUtilities::GetValue(element, _bstr_t(u"./@value"), _bstr_t(u"?"))), u"12");

    IXMLDOMNodePtr without = Element(u"<ControlData unit='bar'/>");
    control->Update(without);
    EXPECT_EQ(Kr70GetWindowText(control->GetEditWindow()), u"");
    EXPECT_EQ(Text(CGlobalUtilities::GetValue(without, _bstr_t(u"./@value"), _bstr_t(u"?"))), u"");
}

TEST_F(NumericControlTest, LaterUnknownValueTypeKeepsTheEarlierOne)
{
    auto control = Make(u"EUInt8");
    control->Update(Element(u"<ControlData value='' valueType='EUInt64'/>"));
    Focus(control->GetEditWindow());
    Type(u"2567");
    EXPECT_EQ(Kr70GetWindowText(control->GetEditWindow()), u"256");
}

} // namespace
