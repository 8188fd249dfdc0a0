// The online edit model's parsed answers: one document per key and text, a
// new one for another text, nothing kept for a text that does not parse, and
// each model's answers its own.
#include "UI/Shell/Online/AnswerDocuments.h"

#include <gtest/gtest.h>

namespace
{

std::string Xml(const IXMLDOMDocument2Ptr& document)
{
    const _bstr_t xml = document->Getxml();
    const WCHAR* chars = static_cast<const WCHAR*>(xml);
    return chars != nullptr ? std::string(chars, chars + xml.length()) : std::string();
}

TEST(AnswerDocuments, TheSameTextGivesTheSameDocumentWithItsChangesAndAnotherTextANewOne)
{
    CAnswerDocuments answers;
    IXMLDOMDocument2Ptr first = answers.Parse(14, _bstr_t(u"<ControlData tag='14' value=' 1.5'/>"));
    ASSERT_NE(first, nullptr);
    IXMLDOMElementPtr(first->selectSingleNode(_bstr_t(u"/ControlData")))->setAttribute(_bstr_t(u"value"), _variant_t(u"1.5"));

    struct Case
    {
        LONG key;
        const char16_t* text;
        bool same; // the document of the first parse
        const char* value;
    };
    const Case cases[] = {
        {14, u"<ControlData tag='14' value=' 1.5'/>", true, "1.5"},
        {15, u"<ControlData tag='14' value=' 1.5'/>", false, " 1.5"}, // another key has its own
        {14, u"<ControlData tag='14' value=' 2.5'/>", false, " 2.5"}, // another text replaces it
        {14, u"<ControlData tag='14' value=' 1.5'/>", false, " 1.5"}, // so the first text is parsed again
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        IXMLDOMDocument2Ptr document = answers.Parse(c.key, _bstr_t(c.text));
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document == first, c.same);
        EXPECT_NE(Xml(document).find(std::string("value=\"") + c.value + "\""), std::string::npos) << Xml(document);
    }
}

TEST(AnswerDocuments, ATextThatDoesNotParseGivesNullAndDropsTheKeptDocument)
{
    CAnswerDocuments answers;
    IXMLDOMDocument2Ptr kept = answers.Parse(7, _bstr_t(u"<ViewData/>"));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(answers.Parse(7, _bstr_t(u"<ViewData>")), nullptr);
    EXPECT_EQ(answers.Parse(7, _bstr_t(u"")), nullptr);
    IXMLDOMDocument2Ptr again = answers.Parse(7, _bstr_t(u"<ViewData/>"));
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, kept);
}

// Two edit models (two devices) with the same key and text: each gets and
// changes its own document.
TEST(AnswerDocuments, TwoObjectsKeepTheirOwnDocuments)
{
    CAnswerDocuments one;
    CAnswerDocuments other;
    const _bstr_t text(u"<ControlData tag='14' value='1'/>");
    IXMLDOMDocument2Ptr ofOne = one.Parse(14, text);
    IXMLDOMDocument2Ptr ofOther = other.Parse(14, text);
    ASSERT_NE(ofOne, nullptr);
    ASSERT_NE(ofOther, nullptr);
    EXPECT_NE(ofOne, ofOther);
    IXMLDOMElementPtr(ofOne->selectSingleNode(_bstr_t(u"/ControlData")))->setAttribute(_bstr_t(u"enabled"), _variant_t(u"0"));
    EXPECT_EQ(Xml(other.Parse(14, text)).find("enabled"), std::string::npos);
    EXPECT_NE(Xml(one.Parse(14, text)).find("enabled=\"0\""), std::string::npos);
}

} // namespace
