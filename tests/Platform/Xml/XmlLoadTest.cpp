// Loading: parse-error reports, malformed input, files and encodings, and the
// refusal to read anything external (DTDs, external entities, the network).
#include "XmlTestSupport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace
{
using xmltest::NewDocument;
using xmltest::Utf8;

// Owns a scratch directory for one test: the constructor creates it and the destructor deletes it
// with everything inside. The object must stay in scope until the last load of a file written
// through it.
struct TempFolder
{
    TempFolder()
    {
        // The name joins the run's random seed and the current test's name, so tests in the same
        // run get separate folders. current_test_info() is null outside a running test, so a
        // TempFolder may only be built inside a test body.
        path = std::filesystem::temp_directory_path() /
               ("kr70-xml-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(path);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const auto file = path / name;
        // Binary mode keeps the bytes exactly as given; text mode could turn "\n" into "\r\n" and
        // damage the UTF-16 sample. The unnamed stream closes at the end of this statement, so the
        // file is complete before its path is returned.
        std::ofstream(file, std::ios::binary) << bytes;
        return file.string();
    }
    std::filesystem::path path;
};

TEST(XmlLoadErrors, TheParseErrorDescribesWhereAndWhy)
{
    IXMLDOMDocument2Ptr doc = NewDocument();
    EXPECT_EQ(doc->loadXML("<a>\n  <b></c>\n</a>"), VARIANT_FALSE);
    IXMLDOMParseErrorPtr error = doc->GetparseError();
    EXPECT_LT(error->GeterrorCode(), 0);
    EXPECT_EQ(error->Getline(), 2);
    EXPECT_GT(error->Getlinepos(), 1);
    EXPECT_EQ(error->Getfilepos(), 4 + error->Getlinepos() - 1);
    // The source text is the whole offending line with its indentation, but without the line
    // break.
    EXPECT_EQ(Utf8(error->GetsrcText()), "  <b></c>");
    EXPECT_NE(Utf8(error->Getreason()), "");
    EXPECT_EQ(Utf8(error->Geturl()), "");
    // The document is left empty, and a later good load clears the report.
    EXPECT_FALSE(doc->GetdocumentElement());
    EXPECT_EQ(doc->loadXML("<ok/>"), VARIANT_TRUE);
    EXPECT_EQ(doc->GetparseError()->GeterrorCode(), 0);
    EXPECT_EQ(Utf8(doc->GetparseError()->Getreason()), "");
}

TEST(XmlLoadErrors, MalformedTextsAreRefusedWithoutException)
{
    // Each entry breaks a different rule, among them no root element, two roots, an unquoted or
    // repeated attribute, and a control character that XML 1.0 forbids. The last one is a
    // declaration with nothing after it.
    const char* const texts[] = {
        "",
        "   ",
        "<a>",
        "<a></b>",
        "<a/><b/>",
        "<a x=1/>",
        "<a x='1' x='2'/>",
        "<a>&undefined;</a>",
        "<p:a/>", // undeclared prefix
        "<a>\x01</a>",
        "text",
        "<a><!-- unterminated </a>",
        "<?xml version='1.0'?>",
    };
    for (const char* text : texts)
    {
        // A new document for each text keeps an error report left by an earlier entry from
        // satisfying the checks of a later one.
        IXMLDOMDocument2Ptr doc = NewDocument();
        EXPECT_EQ(doc->loadXML(text), VARIANT_FALSE) << text;
        EXPECT_LT(doc->GetparseError()->GeterrorCode(), 0) << text;
        EXPECT_NE(Utf8(doc->GetparseError()->Getreason()), "") << text;
        EXPECT_FALSE(doc->GetdocumentElement()) << text;
    }
}

TEST(XmlLoadText, TheDeclarationIsKeptAndItsEncodingIgnoredForTexts)
{
    IXMLDOMDocument2Ptr doc = NewDocument();
    ASSERT_EQ(doc->loadXML(_bstr_t(u"<?xml version='1.0' encoding='UTF-16'?><r a='\u00e4\u20ac'/>")), VARIANT_TRUE);
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(_bstr_t(doc->GetdocumentElement()->getAttribute("a")))),
              u"\u00e4\u20ac");
    // rfind with position 0 can only match at the very start, so this is a "starts with" test. The
    // declaration comes back with double quotes, without its encoding, and followed by "\r\n".
    EXPECT_EQ(Utf8(doc->Getxml()).rfind("<?xml version=\"1.0\"?>\r\n<r", 0), 0u);
}

TEST(XmlLoadFile, FilesLoadWithBackslashPathsAndTheirOwnEncoding)
{
    TempFolder folder;
    // The single byte E4 is "ä" in ISO-8859-1 but malformed as UTF-8 before "<", so the file loads
    // correctly only if its declared encoding is honoured.
    const std::string latin1 = folder.Write("latin1.xml", "<?xml version='1.0' encoding='ISO-8859-1'?><r>\xE4</r>");
    // The length of 10 is required: built from the bare literal, the string would end at the first
    // zero byte, after three bytes. FF FE is the little-endian byte order mark, followed by "<r/>"
    // in two-byte units.
    const std::string utf16 = folder.Write("utf16.xml", std::string("\xFF\xFE<\0r\0/\0>\0", 10));
    IXMLDOMDocument2Ptr doc = NewDocument();
    std::string backslashed = latin1;
    for (char& c : backslashed)
        if (c == '/')
            c = '\\';
    ASSERT_EQ(doc->load(backslashed.c_str()), VARIANT_TRUE) << Utf8(doc->GetparseError()->Getreason());
    EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(doc->GetdocumentElement()->Gettext())), u"\u00e4");
    ASSERT_EQ(doc->load(utf16.c_str()), VARIANT_TRUE) << Utf8(doc->GetparseError()->Getreason());
    EXPECT_EQ(Utf8(doc->GetdocumentElement()->GetnodeName()), "r");

    const std::string broken = folder.Write("broken.xml", "<r>\n<a>\n</r>");
    EXPECT_EQ(doc->load(broken.c_str()), VARIANT_FALSE);
    EXPECT_EQ(Utf8(doc->GetparseError()->Geturl()), broken);
    EXPECT_EQ(doc->GetparseError()->Getline(), 3);

    const std::string missing = (folder.path / "missing.xml").string();
    EXPECT_EQ(doc->load(missing.c_str()), VARIANT_FALSE);
    EXPECT_EQ(doc->GetparseError()->GeterrorCode(), XML_E_FILE_NOT_READABLE);
    EXPECT_EQ(Utf8(doc->GetparseError()->Geturl()), missing);
    EXPECT_EQ(doc->load("http://127.0.0.1:1/remote.xml"), VARIANT_FALSE);
    EXPECT_EQ(doc->GetparseError()->GeterrorCode(), XML_E_FILE_NOT_READABLE);
}

// Nothing outside the text is ever read: external entities, external DTD
// subsets (with their attribute defaults) and external parameter entities.
TEST(XmlLoadSecurity, DoctypesNeverPullInExternalContent)
{
    TempFolder folder;
    const std::string secret = folder.Write("secret.txt", "SECRET-CONTENT");
    const std::string dtd = folder.Write("defaults.dtd", "<!ATTLIST r leaked CDATA 'SECRET-DEFAULT'>\n"
                                                         "<!ENTITY inner 'SECRET-ENTITY'>");
    // The external content is referenced as a general entity by file URL and by plain path, as the
    // external DTD subset, through a parameter entity, and over the network. Both files carry the
    // word SECRET, so one search detects a leak from either.
    const std::string cases[] = {
        "<!DOCTYPE r [<!ENTITY ext SYSTEM 'file://" + secret + "'>]><r>&ext;</r>",
        "<!DOCTYPE r [<!ENTITY ext SYSTEM '" + secret + "'>]><r a='x'>&ext;</r>",
        "<!DOCTYPE r SYSTEM '" + dtd + "'><r/>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM '" + dtd + "'> %p;]><r>&inner;</r>",
        "<!DOCTYPE r [<!ENTITY net SYSTEM 'http://127.0.0.1:1/x'>]><r>&net;</r>",
    };
    for (const std::string& text : cases)
    {
        IXMLDOMDocument2Ptr doc = NewDocument();
        doc->PutresolveExternals(VARIANT_TRUE); // asking does not change it
        const VARIANT_BOOL loaded = doc->loadXML(text.c_str());
        // Both outcomes are accepted: the parser may load the text without the external part or
        // refuse it. What must hold is that neither the document nor the error reason contains the
        // external content.
        if (loaded == VARIANT_TRUE)
        {
            const std::string xml = Utf8(doc->Getxml());
            EXPECT_EQ(xml.find("SECRET"), std::string::npos) << text << "\n" << xml;
            EXPECT_EQ(Utf8(doc->GetdocumentElement()->Gettext()).find("SECRET"), std::string::npos) << text;
            EXPECT_FALSE(doc->selectSingleNode("//@leaked")) << text;
        }
        else
            EXPECT_EQ(Utf8(doc->GetparseError()->Getreason()).find("SECRET"), std::string::npos) << text;
    }
    // Internal entities still expand into the text.
    IXMLDOMDocument2Ptr doc = NewDocument();
    ASSERT_EQ(doc->loadXML("<!DOCTYPE r [<!ENTITY e 'inside'>]><r>a&e;b</r>"), VARIANT_TRUE);
    EXPECT_EQ(Utf8(doc->GetdocumentElement()->Gettext()), "ainsideb");
}

TEST(XmlLoadSecurity, EntityExpansionBombsAreRefused)
{
    std::string text = "<!DOCTYPE r [<!ENTITY a0 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'>";
    // Each entity refers ten times to the one before it, so a1 stands for 10 copies of a0, a2 for
    // 100, and a11 for 10 to the power of 11. The source text stays small, which means only a
    // limit on expansion can stop it.
    for (int i = 1; i < 12; ++i)
        text += "<!ENTITY a" + std::to_string(i) + " '" + std::string() +
                [&] {
                    std::string refs;
                    for (int k = 0; k < 10; ++k)
                        refs += "&a" + std::to_string(i - 1) + ";";
                    return refs;
                }() +
                "'>";
    text += "]><r>&a11;</r>";
    IXMLDOMDocument2Ptr doc = NewDocument();
    // The load has to fail as an ordinary parse error; full expansion would exhaust memory long
    // before this check was reached.
    EXPECT_EQ(doc->loadXML(text.c_str()), VARIANT_FALSE);
    EXPECT_LT(doc->GetparseError()->GeterrorCode(), 0);
}
} // namespace
