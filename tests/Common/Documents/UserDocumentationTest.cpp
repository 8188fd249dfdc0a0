/*
 * Checks the XML that CUserDocumentation builds from an id and a text. Most tests call Set, take
 * the result of GetXML and parse it again without schema validation, so they compare content and
 * not formatting. Only the empty form and the escaping are compared as raw text.
 */
#include "Common/UserDocumentation.h"
#include "DocumentTestSupport.h"

using namespace doctest;

TEST(UserDocumentation, NewObjectGivesExactlyTheEmptyForm)
{
    CUserDocumentation documentation;
    EXPECT_EQ(Utf8(documentation.GetXML()),
              "<UserDocumentation functionId='0'><DocumentationData/></UserDocumentation>");
}

TEST(UserDocumentation, IdAndTextAreWrittenAndReadBack)
{
    const struct
    {
        LONG id;
        const char16_t* text;
    } cases[] = {
        {12, u"Check zero point"},
        {-5, u"negative id"},
        {3, u""},
        {7, u"a < b & c > d \"quoted\" 'single'"},
        {8, u"Zeilen\nmit Umlauten: \u00e4\u00f6\u00fc"},
    };
    for (const auto& c : cases)
    {
        CUserDocumentation documentation;
        documentation.Set(c.id, c.text);
        const _bstr_t xml = documentation.GetXML();
        // Parsing undoes the escaping, so quotes, angle brackets, line breaks and umlauts must
        // come back exactly as they were passed to Set.
        IXMLDOMDocument2Ptr document = Parse(xml, false);
        ASSERT_NE(document, nullptr) << Utf8(xml);
        EXPECT_EQ(Value(document, u"/UserDocumentation/@functionId"), std::to_string(c.id));
        EXPECT_EQ(Count(document, u"/UserDocumentation/DocumentationData"), 1);
        EXPECT_EQ(Value(document, u"/UserDocumentation/DocumentationData"), Utf8(c.text));
    }
    CUserDocumentation escaped;
    // The input is plain text even where it looks like markup: its "&amp;" must be escaped once
    // more to "&amp;amp;", or a reader would get back a bare "&".
    escaped.Set(1, u"<b>&amp;");
    const std::string xml = Utf8(escaped.GetXML());
    EXPECT_EQ(xml.find("<b>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("&lt;b&gt;&amp;amp;"), std::string::npos) << xml;
}

TEST(UserDocumentation, SecondSetReplacesBoth)
{
    CUserDocumentation documentation;
    documentation.Set(12, u"first");
    documentation.Set(13, u"second");
    IXMLDOMDocument2Ptr document = Parse(documentation.GetXML(), false);
    EXPECT_EQ(Value(document, u"//@functionId"), "13");
    EXPECT_EQ(Value(document, u"//DocumentationData"), "second");
}

TEST(UserDocumentation, TheStoredTextIsACopy)
{
    _bstr_t text(u"original");
    CUserDocumentation documentation;
    documentation.Set(1, text);
    // Copies of a _bstr_t share one counted buffer, so this write would show in the object too if
    // it had kept such a copy.
    text.GetBSTR()[0] = u'X'; // the caller changes its shared text afterwards
    EXPECT_EQ(Value(Parse(documentation.GetXML(), false), u"//DocumentationData"), "original");
}
