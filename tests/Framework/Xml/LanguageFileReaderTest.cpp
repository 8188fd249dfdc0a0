// The language file reader against the DOM reading it stands in for: for
// every file of a table (the DTM's own language file and files that probe
// what the DOM's text and attribute values do with blanks, entities, CDATA,
// nested elements, comments, encodings, duplicate and misplaced entries),
// the document the reader gives holds, for every language id, exactly the
// texts the DOM reading of the same file holds; files of a form only the DOM
// reads (document types, namespaces, xml:space) are left to the DOM.
#include "Framework/LanguageDocument.h"
#include "Framework/LanguageFileReader.h"
#include "Framework/XMLLoaderImpl.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace xmltest;

namespace
{
// One row of the table: the bytes go to the reader from memory and to the DOM through a file, so
// both see the same input.
struct Case
{
    const char* name;
    std::string bytes;
    // When false, Read must return null for these bytes, and the row ends there without a
    // comparison.
    bool plain; // the reader reads it (otherwise the DOM does)
};

// Wraps the two lists in a document declared as UTF-8, so bytes above 0x7F in the arguments have
// to be valid UTF-8. Rows that need another encoding, a document type or another order of the
// lists spell out the whole document instead.
std::string Nls(const std::string& languages, const std::string& texts)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<NLS>\n<languages>" + languages + "</languages>\n<texts>\n" +
           texts + "\n</texts>\n</NLS>\n";
}

const std::string kEnDe = R"(<language lcid="1033" code="en"/><language lcid="1031" code="de"/>)";

// Puts the byte order mark FF FE first and a zero byte after each character, so "A" becomes 41 00.
// That is correct UTF-16 for ASCII input only.
std::string Utf16LittleEndian(const std::string& ascii)
{
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii)
    {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    return bytes;
}

// Rows marked true must load in the DOM as well, since its texts are the expected values. In the
// byte strings some plain letters are written as \x62\x65 because a hex escape takes in every hex
// digit that follows: a bare "be" after \x9c would become part of that escape.
std::vector<Case> Cases()
{
    // Long enough to put 1000 blanks before and after a single "x", and to form a text of blanks
    // alone.
    const std::string manySpaces(1000, ' ');
    return {
        {"the DTM's language file", ReadFile(SourcePath("NLS/Language.xml")), true},
        {"duplicates and misplaced entries",
         Nls(kEnDe + R"(<language lcid="1033" code="de"/><language lcid="9"/><language code="fr"/><language lcid="7" code="x'y"/>)",
             R"(<text key="A"><locale code="en">first</locale><locale code="en">second</locale></text>
                <text key="A"><locale code="de">later</locale></text>
                <orphan><locale code="en">no key</locale></orphan>
                <locale code="en">under texts</locale>
                <text key="Q"><locale code="x'y">apostrophe</locale><locale>no code</locale></text>
                <text key="N"><locale code="en">outer<locale code="de">inner</locale> tail</locale></text>
                <language lcid="3" code="en"/>
                <text key="SAME"><locale code="en" key="SAME">x<locale code="en">y</locale></locale></text>
                <text key="P"><locale code="en" key="Q">x<locale code="de">y</locale>z</locale></text>)"),
         true},
        {"blanks",
         Nls(kEnDe, "<text key=\"BLANK\"><locale code=\"en\">  \t\n </locale></text>\n"
                    "<text key=\"EMPTY\"><locale code=\"en\"></locale><locale code=\"de\"/></text>\n"
                    "<text key=\"INNER\"><locale code=\"en\">  a \t b  \n</locale></text>\n"
                    "<text key=\"LONG\"><locale code=\"en\">" + manySpaces + "x" + manySpaces + "</locale></text>\n"
                    "<text key=\"LEAD\"><locale code=\"en\">" + manySpaces + "</locale></text>\n"
                    "<text key=\"MIXED\"><locale code=\"en\"> a <b> </b> <i>bold</i> c </locale></text>\n"
                    "<text key=\"SPLIT\"><locale code=\"en\">a<!-- x -->  <?p?>\n\t<![CDATA[ ]]>  </locale></text>"),
         true},
        {"entities, CDATA, comments and instructions",
         Nls(R"(<language lcid="1033" code="e&#110;"/><language lcid=" 10&#9;31 " code="de
"/>)",
             R"(<text key="K1"><locale code="en">a &amp; b &lt;c&gt; &#x20AC; &#32; &quot;</locale></text>
                <text key="CDATA"><locale code="en"><![CDATA[  ]]></locale><locale code="de "><![CDATA[x<y]]> z</locale></text>
                <text key="NOTES"><locale code="en">a<!-- hidden -->b<?note here?>c</locale></text>
                <text key="REF"><locale code="en">&#10;&#13;&#9;</locale></text>)"),
         true},
        {"non-ASCII texts and keys",
         Nls(kEnDe, "<text key=\"\xc3\x84RGER\"><locale code=\"de\">\xc3\x9c\x62\x65rnehmen \xf0\x9f\x98\x80 "
                    "\xe2\x80\x8b</locale></text>"),
         true},
        {"UTF-16 with a byte order mark",
         Utf16LittleEndian("<?xml version=\"1.0\" encoding=\"UTF-16\"?><NLS><languages>" + kEnDe +
                           "</languages><texts><text key=\"A\"><locale code=\"en\">wide</locale></text></texts></NLS>"),
         true},
        {"Latin-1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><NLS><languages>" + kEnDe +
             "</languages><texts><text key=\"A\"><locale code=\"de\">\xdc\x62\x65r</locale></text></texts></NLS>",
         true},
        {"the language list after the texts",
         "<NLS><texts><text key=\"A\"><locale code=\"de\">a de</locale><locale code=\"en\">a en</locale></text>"
         "</texts><languages>" + kEnDe + "</languages></NLS>",
         true},
        {"no languages", "<NLS><texts><text key=\"A\"><locale code=\"en\">x</locale></text></texts></NLS>", true},
        {"a document type",
         "<!DOCTYPE NLS [<!ENTITY product \"KR70\">]><NLS><languages>" + kEnDe +
             "</languages><texts><text key=\"A\"><locale code=\"en\">&product; text</locale></text></texts></NLS>",
         false},
        {"a default namespace",
         "<NLS xmlns=\"urn:texts\"><languages>" + kEnDe +
             "</languages><texts><text key=\"A\"><locale code=\"en\">x</locale></text></texts></NLS>",
         false},
        {"xml:space",
         Nls(kEnDe, R"(<text key="A" xml:space="preserve"><locale code="en">  </locale></text>)"), false},
        {"an ampersand in an attribute",
         Nls(kEnDe, R"(<text key="K&amp;1"><locale code="en">x</locale></text>)"), false},
        {"carriage returns",
         Nls(kEnDe, "<text key=\"A\"><locale code=\"en\">  \r\n  text\r\n</locale></text>"), false},
        {"a prefixed attribute",
         Nls(kEnDe, R"(<text key="A" xmlns:t="urn:t"><locale t:code="en" code="en">x</locale></text>)"), false},
        {"not well-formed", Nls(kEnDe, R"(<text key="A"><locale code="en">x</text>)"), false},
    };
}

// The keys of every element of the document.
std::vector<std::u16string> KeysOf(IXMLDOMDocument2Ptr document)
{
    std::vector<std::u16string> keys;
    // The query takes key attributes on any element, also on a locale, and keeps repeats. The row
    // with duplicates gives eight entries, A, A, Q, N, SAME, SAME, P and Q, so keys that stand in
    // the wrong place are looked up too.
    IXMLDOMNodeListPtr nodes = document->selectNodes(u"//@key");
    for (IXMLDOMNodePtr node = nodes->nextNode(); node != nullptr; node = nodes->nextNode())
    {
        const _bstr_t text = node->Gettext();
        // A _bstr_t can hold a null pointer, and building a string from null is undefined, so null
        // becomes the empty key.
        keys.emplace_back(static_cast<const WCHAR*>(text) != nullptr ? static_cast<const WCHAR*>(text) : u"");
    }
    return keys;
}

// For every language id: the reader's document read for that id holds the
// texts the DOM's holds for it.
void ExpectSameTexts(const CLanguageDocument& expected, const std::string& bytes,
                     const std::vector<std::u16string>& keys, const char* name)
{
    // The odd ids match odd entries of the table: 3 stands on a language element among the texts,
    // 7 has a code with an apostrophe, 9 has no code, and " 10\t31 " is what lcid=" 10&#9;31 "
    // reads as once the reference is resolved. The empty id goes with the language element that
    // has no lcid.
    const std::vector<std::u16string> ids = {u"1033", u"1031", u"3", u"7", u"9", u" 10\t31 ", u"\xdc", u""};
    for (const std::u16string& id : ids)
    {
        SCOPED_TRACE(std::string(name) + ", language " + Utf8(id.c_str()));
        // The bytes are read again for each id, because a document answers only for the language
        // it was read for and for ids its list does not name.
        const std::shared_ptr<const CLanguageDocument> actual = CLanguageFileReader::Read(bytes, id);
        // A fatal assertion leaves only this function. The calling test goes on with its next row,
        // so one run can report several differing rows.
        ASSERT_NE(actual, nullptr);
        ASSERT_TRUE(actual->Answers(id));
        const std::shared_ptr<const CLanguageTexts> want = expected.TextsOf(id);
        const std::shared_ptr<const CLanguageTexts> got = actual->TextsOf(id);
        // Both sides must agree on whether the language has texts at all. After this check,
        // testing one pointer for null is enough to protect the uses of both below.
        ASSERT_EQ(want == nullptr, got == nullptr);
        if (want == nullptr)
            continue;
        // The keys come from the DOM document, so the loop below would miss a text that the reader
        // holds under some other key. Equal counts close that gap.
        EXPECT_EQ(want->Count(), got->Count());
        for (const std::u16string& key : keys)
        {
            // Declared anew for each key, so that a key neither side finds is not compared with
            // the text of the key before it.
            std::u16string_view wantText;
            std::u16string_view gotText;
            ASSERT_EQ(want->Find(key, wantText), got->Find(key, gotText)) << Utf8(key.c_str());
            EXPECT_EQ(wantText, gotText) << Utf8(key.c_str());
        }
    }
}
} // namespace

// Each row is first offered to the reader. If the reader takes it, the same bytes are loaded
// through the DOM, a CLanguageDocument built from that gives the expected texts, and the two are
// compared id by id and key by key.
TEST(LanguageFileReader, GivesTheTextsTheDomGivesForEveryLanguage)
{
    TempFolder folder;
    std::size_t compared = 0;
    for (const Case& c : Cases())
    {
        const std::string path = folder.WriteFile("language.xml", c.bytes).string();
        const std::shared_ptr<const CLanguageDocument> read = CLanguageFileReader::Read(c.bytes, u"1033");
        // A row that lands on the wrong side ends the whole test here, and the rows after it are
        // not run.
        ASSERT_EQ(c.plain, read != nullptr) << c.name;
        // Rows left to the DOM have no reader result to compare. The one that is not well-formed
        // must also stop here, as the load below is required to succeed.
        if (read == nullptr)
            continue;
        CXMLLoaderImpl loader;
        IXMLDOMDocument2Ptr dom = loader.LoadFromFile(_bstr_t(path.c_str()), true);
        ASSERT_NE(dom, nullptr) << c.name;
        const CLanguageDocument expected(dom);
        const std::vector<std::u16string> keys = KeysOf(dom);
        ExpectSameTexts(expected, c.bytes, keys, c.name);
        compared += keys.size();
    }
    // The hand-written rows that get this far add only 24 keys together, so the total passes 1000
    // only if the real language file was read and compared with its full set of keys.
    EXPECT_GT(compared, 1000u); // the DTM's file was among them
}

// The language is chosen when the bytes are read, not when the texts are asked for, so the same
// file is read once for English and once for German.
TEST(LanguageFileReader, GathersTheTextsOfTheLanguageAskedForOnly)
{
    const std::string bytes = ReadFile(SourcePath("NLS/Language.xml"));
    const std::shared_ptr<const CLanguageDocument> english = CLanguageFileReader::Read(bytes, u"1033");
    ASSERT_NE(english, nullptr);
    ASSERT_NE(english->TextsOf(u"1033"), nullptr);
    EXPECT_GT(english->TextsOf(u"1033")->Count(), 100u);
    // German is listed but was passed over: the document says it cannot
    // answer for it, rather than answering with no texts.
    EXPECT_FALSE(english->Answers(u"1031"));
    // TextsOf gives null for a listed language that was passed over, so null alone does not mean
    // that the language is missing from the file. Answers has to be asked first to tell the two
    // apart.
    EXPECT_EQ(english->TextsOf(u"1031"), nullptr);
    // An id the list does not name is answered: there is no such language.
    EXPECT_TRUE(english->Answers(u"1036"));

    const std::shared_ptr<const CLanguageDocument> german = CLanguageFileReader::Read(bytes, u"1031");
    ASSERT_NE(german, nullptr);
    std::u16string_view text;
    // Looks up one known German text, which shows that the second read gathered the texts of its
    // own language and not the English ones under the same keys.
    ASSERT_TRUE(german->TextsOf(u"1031")->Find(u"BUTTON_LABEL_CANCEL", text));
    EXPECT_EQ(text, u"Abbrechen");
}
