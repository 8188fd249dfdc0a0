// The element written as text: the same text as the platform's DOM writes
// for the same element, whatever characters its values hold, and the same
// element when it is applied to a DOM element.
#include "UITestSupport.h"

#include "DeviceModel/UI/ElementText.h"

#include <gtest/gtest.h>

using namespace uitest;

namespace
{
_bstr_t B(const std::u16string& text)
{
    return _bstr_t(text.c_str());
}
} // namespace

TEST(ElementText, WritesWhatTheDomWritesForEveryKindOfValue)
{
    const std::vector<std::u16string> values = {
        u"",
        u"plain",
        u"&<>\"'",
        u"a\tb\nc\rd",
        u"&amp; stays text",
        u"{Percent}",
        u"\u00b0C \u00b5A \u00e4\u00f6\u00fc \u20ac",
        u"\U0001D11E clef",
        u"  leading and trailing  ",
    };
    for (const std::u16string& value : values)
    {
        SCOPED_TRACE(Utf8(B(value)));
        // One attribute replaced in place, one added, a reused child, two appended grandchildren.
        CElementText text(u"ControlData");
        text.Set(u"tag", u"1");
        text.Set(u"label", value);
        text.Set(u"tag", value);
        text.Child(u"ChoiceCollection").Append(u"Choice").Set(u"caption", value);
        text.Child(u"ChoiceCollection").Append(u"Choice").Set(u"tag", value);
        text.Append(u"Empty");

        // A parsed document, as the answers were built before.
        IXMLDOMDocument2Ptr document = Parse(_bstr_t(u"<ControlData/>"));
        IXMLDOMElementPtr element = document->GetdocumentElement();
        element->setAttribute(_bstr_t(u"tag"), _variant_t(u"1"));
        element->setAttribute(_bstr_t(u"label"), _variant_t(B(value)));
        element->setAttribute(_bstr_t(u"tag"), _variant_t(B(value)));
        IXMLDOMElementPtr collection = element->appendChild(document->createElement(_bstr_t(u"ChoiceCollection")));
        IXMLDOMElementPtr first = collection->appendChild(document->createElement(_bstr_t(u"Choice")));
        first->setAttribute(_bstr_t(u"caption"), _variant_t(B(value)));
        IXMLDOMElementPtr second = collection->appendChild(document->createElement(_bstr_t(u"Choice")));
        second->setAttribute(_bstr_t(u"tag"), _variant_t(B(value)));
        element->appendChild(document->createElement(_bstr_t(u"Empty")));

        EXPECT_EQ(Utf8(element->Getxml()), Utf8(text.Bstr()));
        // And it reads back as the value it was given.
        EXPECT_EQ(Utf8(B(value)), Attribute(text.Bstr(), "/ControlData", "label"));
        EXPECT_EQ(std::vector<std::string>{Utf8(B(value))},
                  Values(text.Bstr(), "/ControlData/ChoiceCollection/Choice[@tag]", "tag"));
    }
}

TEST(ElementText, AValueEndsAtItsFirstNullCharacterAsInTheDom)
{
    // A string parameter's value that was never written is all null characters.
    const _bstr_t value(::SysAllocStringLen(u"cut\0off", 7), false);
    CElementText text(u"ControlData");
    text.Set(u"value", value);
    IXMLDOMDocument2Ptr document = Parse(_bstr_t(u"<ControlData/>"));
    document->GetdocumentElement()->setAttribute(_bstr_t(u"value"), _variant_t(value));
    EXPECT_EQ("<ControlData value=\"cut\"/>", Utf8(text.Bstr()));
    EXPECT_EQ(Utf8(document->GetdocumentElement()->Getxml()), Utf8(text.Bstr()));
}

TEST(ElementText, AppliedToADomElementKeepsItsAttributesAndReusesOnlyChildrenMadeByChild)
{
    IXMLDOMDocument2Ptr document = Parse(_bstr_t(
        u"<ControlData label=\"old\" extra=\"kept\"><Validator type=\"t\"/><Choice caption=\"old\"/></ControlData>"));
    CElementText text(u"ControlData");
    text.Set(u"tag", u"7");
    text.Set(u"label", u"new");
    text.Child(u"Validator").Set(u"min", u"0");
    text.Append(u"Choice").Set(u"caption", u"appended");
    text.ApplyTo(document->GetdocumentElement());
    EXPECT_EQ("<ControlData label=\"new\" extra=\"kept\" tag=\"7\"><Validator type=\"t\" min=\"0\"/>"
              "<Choice caption=\"old\"/><Choice caption=\"appended\"/></ControlData>",
              Utf8(document->GetdocumentElement()->Getxml()));
}
