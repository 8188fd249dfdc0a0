/*
 * Exercises the XML loader on real texts, files and schema folders, from namespace declarations
 * and parse errors to the filling, sharing and reuse of its schema cache. LoadSchemas turns a
 * folder into a cache of namespaces named after the files, and LoadFromString, IsValid and
 * Validate check against that cache when their last flag asks for it. Failures arrive as a
 * CBaseException with code 526 whose description is the parse report. Tests with a loader of their
 * own start without a cache or a last error, whereas GetXMLLoader() returns one object shared by
 * the process, whose state outlives a test. Tests that rely on a remembered folder first set its
 * change time back, because a recent time keeps the loader from relying on what it remembers.
 */
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"
#include "Platform/Apartment.h"
#include "Platform/ObjBase.h"
#include "XmlTestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>
#include <utility>
#include <vector>

using namespace xmltest;

namespace
{
const std::string kFdt121 = SourcePath("tools/schemas/FDT1.2.1");

// The text goes over as a C string, so it ends at the first zero character.
_bstr_t Text(const std::string& utf8)
{
    return _bstr_t(utf8.c_str());
}

_bstr_t FileText(const std::string& path)
{
    return Text(ReadFile(path));
}
} // namespace

// The query uses p while the document writes a, and both stand for urn:first. The node can only be
// found if the manager's declarations reached the document.
TEST(XMLLoader, LoadsWellFormedTextsAndAppliesTheNamespaceManager)
{
    CXMLLoaderImpl loader;
    CNamespaceManager manager;
    manager.AddNamespace(u"p", u"urn:first");
    manager.AddNamespace(u"q", u"urn:second");
    // Declarations stand in the order they were added and each ends with a space, the last one
    // too; the document's property below must hold exactly this text.
    EXPECT_EQ(Utf8(manager.GetDeclarations()), "xmlns:p='urn:first' xmlns:q='urn:second' ");

    IXMLDOMDocument2Ptr document =
        loader.LoadFromString(u"<r xmlns:a='urn:first'><a:x v='1'/></r>", false, manager);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(Utf8(document->getProperty(u"SelectionNamespaces")), "xmlns:p='urn:first' xmlns:q='urn:second' ");
    EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(document, u"//p:x/@v", true)), "1");
}

TEST(XMLLoader, NamespaceManagerDeclaresEachPrefixAsThePatternMakesIt)
{
    // Each case: the declarations added in turn -> the text declared.
    const struct
    {
        const char* name;
        std::vector<std::pair<_bstr_t, _bstr_t>> added;
        // The prefix is put in before the URI, and neither is scanned again for its own mark. With
        // prefix p{1} and URI urn:u the text is first xmlns:p{1}='{1}'; the URI then replaces the
        // first {1}, giving xmlns:purn:u='{1}'. A URI of urn:{0}{1} keeps its marks because it
        // goes in last.
        std::string declared;
    } cases[] = {
        {"none", {}, ""},
        {"three in order",
         {{u"a", u"urn:1"}, {u"b\u00e4", u"x-schema:\u00c4.xml"}, {u"c", u"urn:3"}},
         "xmlns:a='urn:1' xmlns:b\xC3\xA4='x-schema:\xC3\x84.xml' xmlns:c='urn:3' "},
        {"empty and null texts", {{u"", u""}, {_bstr_t(), _bstr_t()}}, "xmlns:='' xmlns:='' "},
        {"marks in the URI stay", {{u"p", u"urn:{0}{1}"}}, "xmlns:p='urn:{0}{1}' "},
        {"a mark {0} in the prefix stays", {{u"p{0}", u"urn:u"}}, "xmlns:p{0}='urn:u' "},
        // The URI takes the place of the first mark, which the prefix holds.
        {"a mark {1} in the prefix", {{u"x", u"urn:x"}, {u"p{1}", u"urn:u"}}, "xmlns:x='urn:x' xmlns:purn:u='{1}' "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new manager for each case, because declarations add up and cannot be taken out again
        // here.
        CNamespaceManager manager;
        for (const auto& [prefix, uri] : c.added)
            manager.AddNamespace(prefix, uri);
        EXPECT_EQ(Utf8(manager.GetDeclarations()), c.declared);
    }
}

// Nine prefixes share four URIs: dtmInfo, fdtvers, dtminfo and fdtinfo mean the same schema, and
// so do appId and fdtappid. Prefixes are case-sensitive, which is why dtmInfo and dtminfo are
// separate entries.
TEST(XMLLoader, FdtCommonManagerDeclaresTheNinePrefixesInOrder)
{
    EXPECT_EQ(Utf8(GetFdtCommonNamespaceManager().GetDeclarations()),
              "xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' "
              "xmlns:fdtvers='x-schema:DTMInformationSchema.xml' xmlns:dtminfo='x-schema:DTMInformationSchema.xml' "
              "xmlns:fdtinfo='x-schema:DTMInformationSchema.xml' xmlns:appId='x-schema:FDTApplicationIdSchema.xml' "
              "xmlns:fdtappid='x-schema:FDTApplicationIdSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml' "
              "xmlns:ops='x-schema:FDTOperationPhaseSchema.xml' ");
    GetFdtCommonNamespaceManager().AddNamespace(u"x", u"urn:x"); // the table is fixed
    EXPECT_EQ(Utf8(GetFdtCommonNamespaceManager().GetDeclarations()).find("urn:x"), std::string::npos);

    // The document writes the prefixes a and b, which the manager does not declare, so a hit for
    // any of the aliases below must come from the URI.
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(
        u"<r xmlns:a='x-schema:DTMInformationSchema.xml' xmlns:b='x-schema:FDTApplicationIdSchema.xml'>"
        u"<a:i v='info'/><b:p v='app'/></r>",
        false, GetFdtCommonNamespaceManager());
    for (const char16_t* query : {u"//dtmInfo:i/@v", u"//fdtvers:i/@v", u"//dtminfo:i/@v", u"//fdtinfo:i/@v"})
        EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(document, query, true)), "info") << Utf8(query);
    for (const char16_t* query : {u"//appId:p/@v", u"//fdtappid:p/@v"})
        EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(document, query, true)), "app") << Utf8(query);
}

TEST(XMLLoader, MalformedTextGives526WithTheParseErrorReport)
{
    // Declared outside the lambda because the same loader is asked for its last error after the
    // exception.
    CXMLLoaderImpl loader;
    const CBaseException failure =
        CatchBaseException([&] { loader.LoadFromString(u"<root>\n  <unclosed>\n</root>", false); });
    EXPECT_EQ(failure.GetErrorCode(), 526);
    EXPECT_EQ(failure.GetMessage(), _bstr_t(u"Invalid XML format"));
    EXPECT_NE(Utf8(failure.GetPosition()).find("CXMLLoaderImpl::LoadFromString ("), std::string::npos);
    const std::string report = Utf8(failure.GetDescription());
    // regex_match covers the whole report, so an additional or missing line fails. The numbers and
    // the parser's wording are left open, the error must lie between c00ce000 and c00cefff, and
    // the source text line is optional.
    EXPECT_TRUE(std::regex_match(report, std::regex("Error #: c00ce[0-9a-f]{3}\n Line #: \\d+\n LinePos #: \\d+\n"
                                                    " Position in File #: \\d+\n Reason in File #: [^\n]+"
                                                    "(\n Source Text #: [^\n]*)?")))
        << report;
    EXPECT_EQ(Utf8(loader.GetLastError()), report);

    // Successful loads keep the last report; Reset empties it.
    loader.LoadFromString(u"<ok/>", false);
    // A report in GetLastError therefore says nothing about the latest load; a caller learns of a
    // failure from the exception.
    EXPECT_EQ(Utf8(loader.GetLastError()), report);
    loader.Reset();
    EXPECT_EQ(Utf8(loader.GetLastError()), "");
}

// A file load adds the document's URL to the report, which a load from a string cannot name.
TEST(XMLLoader, FileLoadsReportTheDocumentUrl)
{
    TempFolder folder;
    WriteFile(folder.File("bad.xml"), "<a><b></a>");
    CXMLLoaderImpl loader;
    const _bstr_t path = Text(folder.File("bad.xml"));
    const CBaseException failure = CatchBaseException([&] { loader.LoadFromFile(path, false); });
    EXPECT_EQ(failure.GetErrorCode(), 526);
    EXPECT_NE(Utf8(failure.GetPosition()).find("CXMLLoaderImpl::LoadFromFile ("), std::string::npos);
    EXPECT_NE(Utf8(failure.GetDescription()).find("\n Document URL #: " + folder.File("bad.xml")), std::string::npos)
        << Utf8(failure.GetDescription());

    // A missing file gives the same code 526 as a malformed one. Only the error number in the
    // description, 800c0006, tells the two apart.
    const CBaseException missing =
        CatchBaseException([&] { loader.LoadFromFile(Text(folder.File("missing.xml")), false); });
    EXPECT_EQ(missing.GetErrorCode(), 526);
    EXPECT_NE(Utf8(missing.GetDescription()).find("Error #: 800c0006"), std::string::npos);

    // Backslash separators name the same file.
    WriteFile(folder.File("good.xml"), "<good/>");
    const std::string backslashed = std::regex_replace(folder.File("good.xml"), std::regex("/"), "\\");
    EXPECT_NE(loader.LoadFromFile(Text(backslashed), false), nullptr);
}

// Asking for validation without a cache is no error: the document is parsed as if no validation
// had been asked for, and a warning goes to the log.
TEST(XMLLoader, ValidatingLoadWithoutSchemaCacheWarnsAndParses)
{
    CXMLLoaderImpl loader;
    // Opened before the loads, so that its text holds their log entries.
    LogTail tail;
    EXPECT_NE(loader.LoadFromString(u"<Items xmlns='x-schema:A.xml'><Whatever/></Items>", true), nullptr);
    EXPECT_NE(loader.LoadFromString(u"<x/>", true), nullptr);
    const std::string text = tail.Text();
    const std::regex warning("Level: 2\nCXMLLoaderImpl::LoadFromString \\([^\n]+\\)\n"
                             "XML validation not possible\\. Schema cache is not available yet!\n\n");
    // Two loads must give two warnings, so the loader repeats the warning for each load and does
    // not limit it to the first.
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), warning), std::sregex_iterator()), 2)
        << text;
}

// LoadSchemas returns true when it added something and false otherwise, without an exception even
// for a folder that does not exist.
TEST(XMLLoader, SchemaFolderLoadsXmlFilesOfTheTreeButNotHiddenOnes)
{
    CXMLLoaderImpl loader;
    EXPECT_TRUE(loader.LoadSchemas(Text(FixturePath("SchemaFolder"))));
    IXMLDOMSchemaCollectionPtr cache = loader.GetSchemaCache();
    ASSERT_NE(cache, nullptr);
    std::vector<std::string> namespaces;
    for (LONG i = 0; i < cache->Getlength(); ++i)
        namespaces.push_back(Utf8(cache->GetnamespaceURI(i)));
    // The namespace is x-schema: and the bare file name, with no trace of the sub-folder. The name
    // keeps its case, and .XML counts as an XML file too.
    EXPECT_EQ(namespaces, (std::vector<std::string>{"x-schema:A.xml", "x-schema:b.XML", "x-schema:sub.xml"}));
    // Everything is there already.
    EXPECT_FALSE(loader.LoadSchemas(Text(FixturePath("SchemaFolder"))));
    EXPECT_EQ(cache->Getlength(), 3);
    // A folder that cannot be read adds nothing.
    EXPECT_FALSE(loader.LoadSchemas(Text(FixturePath("NoSuchFolder"))));
    loader.Reset();
    EXPECT_EQ(loader.GetSchemaCache(), nullptr);
}

TEST(XMLLoader, AFileAddedToASchemaFolderListedBeforeIsFoundByTheNextLoad)
{
    // The loader takes the files of a folder tree it listed before while none
    // of its folders changed; each change below comes after such a listing
    // and must be found.
    namespace fs = std::filesystem;
    const testsupport::TempFolder folder("kr70-schema-listing");
    const fs::path root = folder.Path();
    const std::string schema = ReadFile(FixturePath("SchemaFolder/A.xml"));
    // The files may all hold the same schema text because the namespace comes from the file name.
    // The stream is a temporary, closed at the end of its statement, so the file is complete
    // before a load reads it.
    const auto write = [&](const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << schema;
    };
    // Folders changed long before the listing, so that it is kept.
    const auto age = [&] {
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_directory())
                fs::last_write_time(entry.path(), old);
        // The recursive iterator yields what lies below the root but not the root itself, so the
        // root needs its own call.
        fs::last_write_time(root, old);
    };
    write(root / "first.xml");
    write(root / "sub" / "second.xml");

    // Adding a file changes the time of the folder that directly holds it. The file in sub leaves
    // the root's time alone, so the loader finds it only by looking at every folder of the tree.
    const struct
    {
        const char* name;
        fs::path added;
    } changes[] = {
        {"a file beside the first", root / "third.xml"},
        {"a file in the sub-folder", root / "sub" / "fourth.xml"},
        {"a new sub-folder with a file", root / "other" / "fifth.xml"},
    };
    CXMLLoaderImpl loader;
    age();
    EXPECT_TRUE(loader.LoadSchemas(Text(root.string())));
    EXPECT_EQ(loader.GetSchemaCache()->Getlength(), 2);
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.name);
        // The file written in the previous round made its folder recent again. Ageing comes before
        // the load that finds nothing new, so that this load's listing may be kept and the write
        // after it has to overcome it.
        age();
        const LONG before = loader.GetSchemaCache()->Getlength();
        EXPECT_FALSE(loader.LoadSchemas(Text(root.string()))) << "nothing new yet";
        write(change.added);
        EXPECT_TRUE(loader.LoadSchemas(Text(root.string())));
        IXMLDOMSchemaCollectionPtr cache = loader.GetSchemaCache();
        // The cache grows by one a round, from 2 to 3, 4 and 5. An ASSERT, since the lookup below
        // makes sense only if the schema was added.
        ASSERT_EQ(cache->Getlength(), before + 1);
        EXPECT_NE(cache->get(Text("x-schema:" + change.added.filename().string())), nullptr);
    }
    // A folder put in the place of the listed one, with the same time, is listed anew.
    const testsupport::TempFolder replaced("kr70-schema-replaced");
    const fs::path place = replaced.Path();
    write(place / "sixth.xml");
    CXMLLoaderImpl other;
    // Taken once and given to both folders, so that their times are identical and cannot reveal
    // the exchange.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(place, old);
    EXPECT_TRUE(other.LoadSchemas(Text(place.string())));
    const fs::path replacement = place.string() + "-new";
    write(replacement / "seventh.xml");
    // The old folder has to go first, because a rename onto a folder that is not empty fails.
    fs::remove_all(place);
    fs::rename(replacement, place);
    fs::last_write_time(place, old);
    EXPECT_TRUE(other.LoadSchemas(Text(place.string())));
    EXPECT_NE(other.GetSchemaCache()->get(Text("x-schema:seventh.xml")), nullptr);
}

TEST(XMLLoader, ValidationAcceptsValidDocumentsFillsDefaultsAndRejectsInvalidOnes)
{
    CXMLLoaderImpl loader;
    ASSERT_TRUE(loader.LoadSchemas(Text(FixturePath("SchemaFolder"))));

    IXMLDOMDocument2Ptr valid =
        loader.LoadFromString(u"<Items xmlns='x-schema:A.xml'><Item count='2'/><Item count='3' unit='kPa'/></Items>", true);
    // Positions count from zero. The first item has no unit and gets the schema's default bar,
    // while the second keeps the kPa it wrote.
    EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(valid, u"//Item[0]/@unit", true)), "bar");
    EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(valid, u"//Item[1]/@unit", true)), "kPa");

    // Each text is well-formed and breaks a single rule of the schema, so the refusal can only
    // come from validation; the load without validation at the end of the loop confirms it.
    const char* invalid[] = {
        "<Items xmlns='x-schema:A.xml'><Item/></Items>",                  // required count missing
        "<Items xmlns='x-schema:A.xml'><Item count='many'/></Items>",     // not an int
        "<Items xmlns='x-schema:A.xml'><Item count='1' size='2'/></Items>", // closed model
        "<Items xmlns='x-schema:A.xml'></Items>",                         // at least one item
        "<Items xmlns='x-schema:A.xml'><Other/></Items>",                 // undeclared element
    };
    for (const char* text : invalid)
    {
        const CBaseException failure = CatchBaseException([&] { loader.LoadFromString(text, true); });
        EXPECT_EQ(failure.GetErrorCode(), 526) << text;
        EXPECT_NE(Utf8(failure.GetDescription()).find(" Reason in File #: "), std::string::npos) << text;
        // The same text loads when no validation is asked for.
        EXPECT_NE(loader.LoadFromString(text, false), nullptr) << text;
    }
}

TEST(XMLLoader, FdtSampleDocumentsValidateAgainstTheFrameSchemas)
{
    CXMLLoaderImpl loader;
    ASSERT_TRUE(loader.LoadSchemas(Text(kFdt121)));
    for (const char* name : {"ParameterDocument.xml", "DeviceType.xml", "FunctionList.xml", "InformationDocument.xml",
                             "AuditTrailVariableEvent.xml", "CommunicationError.xml"})
    {
        const _bstr_t text = FileText(SourcePath(std::string("tests/data/fdt/") + name));
        EXPECT_TRUE(loader.IsValid(u"test", text, true)) << name << "\n" << Utf8(loader.GetLastError());
    }
    std::string broken = ReadFile(SourcePath("tests/data/fdt/ParameterDocument.xml"));
    // The 14 characters are <SlaveAddress with its trailing space. The result is still
    // well-formed, so only the schema can refuse it. Should the element vanish from the sample,
    // find returns npos and replace throws, so the test cannot pass by accident.
    broken.replace(broken.find("<SlaveAddress "), 14, "<SlaveAddress unexpected='1' ");
    EXPECT_FALSE(loader.IsValid(u"test", Text(broken), true));
}

// The two methods make the same check and differ in how they report: IsValid returns false and
// writes a log entry, Validate throws. Both carry the caller's text between the arrows, so that
// the reader learns where the check was made.
TEST(XMLLoader, IsValidLogsAndValidateThrowsWithTheContext)
{
    CXMLLoaderImpl loader;
    LogTail tail;
    EXPECT_FALSE(loader.IsValid(u"CFoo::Bar", u"<a><b></a>", false));
    EXPECT_TRUE(loader.IsValid(u"CFoo::Bar", u"<a/>", false));
    const std::string text = tail.Text();
    EXPECT_TRUE(std::regex_search(text, std::regex("Level: 2\nCXMLLoaderImpl::IsValid \\([^\n]+\\)\nInvalid XML format\n"
                                                   "XML validation at -->CFoo::Bar<-- failed!\nError #: ")))
        << text;

    const CBaseException failure = CatchBaseException([&] { loader.Validate(u"CFoo::Bar", u"<a><b></a>", false); });
    EXPECT_EQ(failure.GetErrorCode(), 526);
    // A find result of 0 means that the text starts with the phrase, which is stricter than merely
    // containing it.
    EXPECT_EQ(Utf8(failure.GetPosition()).find("CXMLLoaderImpl::Validate ("), 0u);
    EXPECT_EQ(Utf8(failure.GetDescription()).find("XML validation at -->CFoo::Bar<-- failed!\nError #: "), 0u);
    // Nothing to compare here: the call passes by returning, as an exception would fail the test.
    loader.Validate(u"CFoo::Bar", u"<a/>", false);
}

// One unreadable schema must not cost the folder its others. Three of the files are refused and
// logged, the load still returns true because Good.xml was added, and no exception leaves
// LoadSchemas.
TEST(XMLLoader, SchemasTheValidatorCannotReadAreLoggedAndSkipped)
{
    CXMLLoaderImpl loader;
    LogTail tail;
    EXPECT_TRUE(loader.LoadSchemas(Text(FixturePath("BadSchemas"))));
    IXMLDOMSchemaCollectionPtr cache = loader.GetSchemaCache();
    ASSERT_EQ(cache->Getlength(), 1);
    EXPECT_EQ(Utf8(cache->GetnamespaceURI(0)), "x-schema:Good.xml");

    const std::string text = tail.Text();
    // Puts a backslash before each character with a meaning in a regex, so that Broken.xml becomes
    // Broken\.xml. The path needs this for its dots and for the backslash before the name, which
    // would otherwise be read as an escape.
    const auto escape = [](const std::string& text) {
        return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    };
    for (const char* name : {"Broken.xml", "NotXdr.xml", "Unknown.xml"})
    {
        // The entry, then the schema's path (folder, backslash, name) as a line of its own.
        const std::string path = escape(FixturePath("BadSchemas") + "\\" + name);
        EXPECT_TRUE(std::regex_search(text, std::regex("Level: 1\nCXMLLoaderImpl::AddSchema \\([^\n]+\\)\n"
                                                       "Catched COM wrapper exception\nReport:\nDescription: [^\n]+\n"
                                                       "Error Message: [^\n]*\nSource: [^\n]*\n\n"
                                                       "\\[[^\n]+\\] " + path + "\n")))
            << name << "\n" << text;
    }
    EXPECT_NE(text.find("extends"), std::string::npos) << "the refusal names the unknown construct\n" << text;
}

TEST(XMLLoader, ALoadOfTheSameFolderAgainAddsWhatTheCacheLacksAndRefusesWhatItRefusedAgain)
{
    // What every new DTM object of a frame does: the same folder, again and
    // again. A refused schema is tried (and logged) each time; a namespace
    // the cache lost is added again; one it holds is not.
    CXMLLoaderImpl loader;
    const std::string folder = FixturePath("BadSchemas");
    // Counts the log entries that AddSchema wrote, one for each refused schema. The search goes on
    // one character after the last hit, so that no hit is counted twice.
    const auto refusals = [](const std::string& text) {
        std::size_t count = 0;
        for (std::size_t at = text.find("CXMLLoaderImpl::AddSchema ("); at != std::string::npos;
             at = text.find("CXMLLoaderImpl::AddSchema (", at + 1))
            ++count;
        return count;
    };
    {
        // A tail in a block of its own limits the count to a single load; one tail for the whole
        // test would add up the refusals of every round.
        LogTail tail;
        EXPECT_TRUE(loader.LoadSchemas(Text(folder)));
        EXPECT_EQ(refusals(tail.Text()), 3u);
    }
    IXMLDOMSchemaCollectionPtr cache = loader.GetSchemaCache();
    ASSERT_EQ(cache->Getlength(), 1);
    for (int round = 0; round < 2; ++round)
    {
        LogTail tail;
        EXPECT_FALSE(loader.LoadSchemas(Text(folder))) << "nothing new";
        EXPECT_EQ(refusals(tail.Text()), 3u) << "each refusal again";
        EXPECT_EQ(cache->Getlength(), 1);
    }

    // Removes the namespace through the pointer GetSchemaCache returned. This reaches the loader
    // because both hold the same object and not a copy.
    cache->remove(Text("x-schema:Good.xml"));
    ASSERT_EQ(cache->Getlength(), 0);
    EXPECT_TRUE(loader.LoadSchemas(Text(folder))) << "the lost namespace comes back";
    EXPECT_NE(cache->get(Text("x-schema:Good.xml")), nullptr);

    // Another cache (the frame's own) is filled anew.
    IXMLDOMSchemaCollectionPtr other;
    ASSERT_TRUE(SUCCEEDED(other.CreateInstance(CLSID_XMLSchemaCache30, nullptr, CLSCTX_INPROC_SERVER)));
    loader.SetSchemaCache(other);
    EXPECT_TRUE(loader.LoadSchemas(Text(folder)));
    EXPECT_NE(other->get(Text("x-schema:Good.xml")), nullptr);
    EXPECT_EQ(cache->Getlength(), 1) << "the first cache is left as it was";
}

TEST(XMLLoader, AFolderWhoseFilesTheCacheAllHoldsIsLoadedAgainWhenTheCacheChanges)
{
    // Every new object of a frame loads the same folder of good schemas; once
    // the cache holds all of them a load has nothing to add, until the cache
    // loses a namespace, is replaced or reset.
    namespace fs = std::filesystem;
    const testsupport::TempFolder folder("kr70-schema-whole");
    const fs::path root = folder.Path();
    const std::string schema = ReadFile(FixturePath("SchemaFolder/A.xml"));
    std::ofstream(root / "first.xml") << schema;
    std::ofstream(root / "second.xml") << schema;
    // Has to come after the files are written, since creating a file renews the folder's time.
    fs::last_write_time(root, fs::file_time_type::clock::now() - std::chrono::hours(1));
    const _bstr_t path = Text(root.string());

    CXMLLoaderImpl loader;
    EXPECT_TRUE(loader.LoadSchemas(path));
    IXMLDOMSchemaCollectionPtr cache = loader.GetSchemaCache();
    ASSERT_EQ(cache->Getlength(), 2);
    EXPECT_FALSE(loader.LoadSchemas(path));
    EXPECT_FALSE(loader.LoadSchemas(path));

    cache->remove(Text("x-schema:second.xml"));
    EXPECT_TRUE(loader.LoadSchemas(path)) << "the lost namespace comes back";
    EXPECT_NE(cache->get(Text("x-schema:second.xml")), nullptr);
    EXPECT_FALSE(loader.LoadSchemas(path));

    IXMLDOMSchemaCollectionPtr other;
    ASSERT_TRUE(SUCCEEDED(other.CreateInstance(CLSID_XMLSchemaCache30, nullptr, CLSCTX_INPROC_SERVER)));
    // As many namespaces as the first cache, but not these.
    other->add(Text("x-schema:third.xml"), _variant_t(Text((root / "first.xml").string())));
    // The second foreign namespace brings this cache to two, as many as the first one had. A
    // loader that compared only the number of namespaces would take the folder as already loaded.
    other->add(Text("x-schema:fourth.xml"), _variant_t(Text((root / "first.xml").string())));
    loader.SetSchemaCache(other);
    EXPECT_TRUE(loader.LoadSchemas(path)) << "another cache is filled";
    // The two foreign namespaces stay and the folder's two are added: 2 + 2 = 4.
    EXPECT_EQ(other->Getlength(), 4);

    loader.Reset();
    EXPECT_TRUE(loader.LoadSchemas(path)) << "a new cache after the reset";
    // Two and not four: the reset gave up the cache set from outside, and the new one holds only
    // the folder's schemas.
    EXPECT_EQ(loader.GetSchemaCache()->Getlength(), 2);
}

// A namespace the document uses passes without a result. One it does not use gives 526 with that
// namespace as the whole description, and a null document raises a _com_error instead.
TEST(XMLLoader, CheckNamespaceLooksAtTheNamespacesTheDocumentUses)
{
    CXMLLoaderImpl loader;
    IXMLDOMDocument2Ptr document =
        loader.LoadFromString(FileText(SourcePath("tests/data/fdt/ParameterDocument.xml")), false);
    loader.CheckNamespace(document, u"x-schema:DTMParameterSchema.xml");
    loader.CheckNamespace(document, u"x-schema:FDTDataTypesSchema.xml");
    const CBaseException failure =
        CatchBaseException([&] { loader.CheckNamespace(document, u"x-schema:DTMFunctionsSchema.xml"); });
    EXPECT_EQ(failure.GetErrorCode(), 526);
    EXPECT_EQ(Utf8(failure.GetDescription()), "x-schema:DTMFunctionsSchema.xml");
    EXPECT_THROW(loader.CheckNamespace(nullptr, u"x"), _com_error);
}

// Each document may either load without the outside content or be refused with 526; both count as
// correct. What must not happen is that text from the other file or the DTD turns up in the
// document, or the file's text in the error description.
TEST(XMLLoader, ExternalDefinitionsAreNeverResolved)
{
    TempFolder folder;
    WriteFile(folder.File("secret.txt"), "TOP-SECRET-CONTENT");
    // The DTD offers two things that would leave a mark if it were read: an entity that stands for
    // the file's text, and a default attribute that needs no reference in the document.
    WriteFile(folder.File("evil.dtd"), "<!ENTITY leak SYSTEM 'file://" + folder.File("secret.txt") +
                                           "'><!ATTLIST r injected CDATA 'from-the-dtd'>");
    const std::string documents[] = {
        "<!DOCTYPE r [<!ENTITY xxe SYSTEM 'file://" + folder.File("secret.txt") + "'>]><r>&xxe;</r>",
        "<!DOCTYPE r [<!ENTITY xxe SYSTEM '" + folder.File("secret.txt") + "'>]><r a='x'>&xxe;</r>",
        "<!DOCTYPE r SYSTEM 'file://" + folder.File("evil.dtd") + "'><r>&leak;</r>",
        "<!DOCTYPE r SYSTEM 'file://" + folder.File("evil.dtd") + "'><r/>",
        "<!DOCTYPE r PUBLIC '-//x//y' 'http://127.0.0.1:9/none.dtd'><r/>",
    };
    CXMLLoaderImpl loader;
    // With schemas loaded, the rounds with validation really validate; without a cache they would
    // fall back to plain parsing and repeat the other rounds.
    ASSERT_TRUE(loader.LoadSchemas(Text(FixturePath("SchemaFolder"))));
    for (const std::string& text : documents)
    {
        for (bool validate : {false, true})
        {
            try
            {
                IXMLDOMDocument2Ptr document = loader.LoadFromString(Text(text), validate);
                const std::string xml = Utf8(document->Getxml());
                EXPECT_EQ(xml.find("TOP-SECRET"), std::string::npos) << text;
                EXPECT_EQ(xml.find("from-the-dtd"), std::string::npos) << text;
            }
            catch (const CBaseException& failure)
            {
                EXPECT_EQ(failure.GetErrorCode(), 526);
                // The description can quote the source text of the failing line, so it is searched
                // for the file's content as well.
                EXPECT_EQ(Utf8(failure.GetDescription()).find("TOP-SECRET"), std::string::npos);
            }
        }
    }
}

// Every part of the library reaches the one process-wide loader, on any
// thread: schemas loaded through it on one thread validate documents loaded
// through it on another, and its reset takes them away for both.
TEST(XMLLoader, ProcessWideLoaderSharesItsSchemasWithEveryThread)
{
    // Earlier tests may have left schemas in the shared loader. LoadSchemas returns true only if
    // it adds something, so without this reset the next assertion would depend on the order of the
    // tests.
    GetXMLLoader()->Reset();
    ASSERT_TRUE(GetXMLLoader()->LoadSchemas(Text(FixturePath("SchemaFolder"))));
    const _bstr_t invalid(u"<Items xmlns='x-schema:A.xml'><Item/></Items>");
    bool acceptedValid = false;
    WORD refusedCode = 0;
    std::thread other([&] {
        // COM is initialised per thread, so the new thread needs its own call before it uses the
        // XML objects.
        CoInitialize(nullptr);
        IXMLDOMDocument2Ptr valid = GetXMLLoader()->LoadFromString(u"<Items xmlns='x-schema:A.xml'><Item count='1'/></Items>", true);
        acceptedValid = valid != nullptr && Utf8(CXMLUtilities::GetNodeValue(valid, u"//Item/@unit", true)) == "bar";
        refusedCode = CatchBaseException([&] { GetXMLLoader()->LoadFromString(invalid, true); }).GetErrorCode();
        // The document has to be released before CoUninitialize. Left to its destructor, the
        // pointer would release it after COM had been shut down on this thread.
        valid = nullptr;
        CoUninitialize();
    });
    // The results are plain variables written by the other thread, and may be read only after the
    // join.
    other.join();
    EXPECT_TRUE(acceptedValid);
    EXPECT_EQ(526, refusedCode);

    std::thread resetter([] { GetXMLLoader()->Reset(); });
    resetter.join();
    EXPECT_EQ(nullptr, GetXMLLoader()->GetSchemaCache());
    // The text that was refused with 526 above now loads. The test also leaves the shared loader
    // without schemas for those that follow.
    EXPECT_NE(nullptr, GetXMLLoader()->LoadFromString(invalid, true)); // parsed, no longer validated
}

TEST(XMLLoader, TheLastDtmsCacheIsTakenBackOnlyForTheSameUnchangedFolder)
{
    // When the last DTM goes the cache leaves the loader; the next DTM of the
    // same frame takes the same cache back without reading a schema. Any
    // change of the folder, or another folder, gives a cache read anew, whose
    // schemas are the files as they are now.
    namespace fs = std::filesystem;
    const std::string schema = ReadFile(FixturePath("SchemaFolder/A.xml"));
    // The 13 characters replaced are default="bar" with its quotes. A unit of three letters such
    // as psi keeps the file's size the same, so the size cannot give the change away.
    const auto writeA = [&](const fs::path& path, const std::string& unit) {
        std::string text = schema;
        text.replace(text.find("default=\"bar\""), 13, "default=\"" + unit + "\"");
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    };
    // Every file and folder of the tree changed `hours` before now.
    const auto age = [](const fs::path& root, int hours) {
        // Unlike the ageing in the listing test, this sets the times of files as well as folders.
        // The time is returned so that a case can give a copied folder the very same one.
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(hours);
        for (const auto& entry : fs::recursive_directory_iterator(root))
            fs::last_write_time(entry.path(), old);
        fs::last_write_time(root, old);
        return old;
    };
    using Change = std::function<fs::path(const fs::path& root, fs::file_time_type aged, CXMLLoaderImpl& loader)>;
    const auto same = [](const fs::path& root, fs::file_time_type, CXMLLoaderImpl&) { return root; };
    const struct
    {
        const char* name;
        // Builds the folder's files before the first load (aged by the case).
        bool ageBefore;
        Change change;
        // Whether the second load must return the same cache object, and not merely one with equal
        // content.
        bool kept;
        // The default that validation fills in after the second load, which shows which state of
        // A.xml the cache was read from.
        const char* unit;
    } cases[] = {
        {"the same folder, unchanged", true, same, true, "bar"},
        {"a schema rewritten later with another default of the same size", true,
         [&](const fs::path& root, fs::file_time_type, CXMLLoaderImpl&) {
             writeA(root / "A.xml", "psi");
             // Half an hour ago differs from the hour given to the rest, yet is not recent. The
             // case thus rests on the file's changed time alone, as rewriting a file leaves its
             // folder's time untouched.
             const auto older = fs::file_time_type::clock::now() - std::chrono::minutes(30);
             fs::last_write_time(root / "A.xml", older);
             return root;
         },
         false, "psi"},
        {"a schema added to a sub-folder", true,
         [&](const fs::path& root, fs::file_time_type, CXMLLoaderImpl&) {
             writeA(root / "sub" / "C.xml", "bar");
             return root;
         },
         false, "bar"},
        {"another folder with the same files", true,
         [&](const fs::path& root, fs::file_time_type aged, CXMLLoaderImpl&) {
             // The copy has the same names, sizes and times as the original, so only its path can
             // tell the loader that it is another folder. The unit psi would reveal a wrongly
             // reused cache.
             const fs::path other = root.string() + "-other";
             fs::copy(root, other, fs::copy_options::recursive);
             writeA(other / "A.xml", "psi");
             for (const auto& entry : fs::recursive_directory_iterator(other))
                 fs::last_write_time(entry.path(), aged);
             fs::last_write_time(other, aged);
             return other;
         },
         false, "psi"},
        {"schemas read within the clock tick of their last change", false, same, false, "bar"},
        {"a schema the cache refused", true,
         [&](const fs::path& root, fs::file_time_type, CXMLLoaderImpl&) { return root; }, false, "bar"},
        {"set aside again without a cache in between (a second last release)", true,
         [](const fs::path& root, fs::file_time_type, CXMLLoaderImpl& loader) {
             // The loader has no cache at this point, and setting that aside must not push out the
             // cache kept from the first call.
             loader.SetCacheAside();
             return root;
         },
         true, "bar"},
        {"a reset in between", true,
         [](const fs::path& root, fs::file_time_type, CXMLLoaderImpl& loader) {
             loader.Reset();
             return root;
         },
         false, "bar"},
        {"a cache set from outside in between", true,
         [](const fs::path& root, fs::file_time_type, CXMLLoaderImpl& loader) {
             // Even a null cache from outside ends the claim on the one set aside, just as a reset
             // does.
             loader.SetSchemaCache(nullptr);
             return root;
         },
         false, "bar"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const testsupport::TempFolder folder("kr70-schema-kept");
        const fs::path root = folder.Path();
        writeA(root / "A.xml", "bar");
        writeA(root / "sub" / "B.xml", "bar");
        // Compared as std::string, since == on two char pointers would compare addresses. The file
        // is copied before the ageing, so the refused schema and not a recent time is what rules
        // out reuse.
        if (std::string(c.name) == "a schema the cache refused")
            fs::copy_file(FixturePath("BadSchemas/Broken.xml"), root / "Broken.xml");
        // Stays at its default value in the case that is not aged; the change used there ignores
        // the parameter.
        fs::file_time_type aged{};
        if (c.ageBefore)
            aged = age(root, 1);

        CXMLLoaderImpl loader;
        ASSERT_TRUE(loader.LoadSchemas(Text(root.string())));
        // Held here, so that no later cache can take its address.
        const IXMLDOMSchemaCollectionPtr first = loader.GetSchemaCache();
        ASSERT_NE(first, nullptr);
        loader.SetCacheAside();
        EXPECT_EQ(loader.GetSchemaCache(), nullptr) << "no DTM: no cache to validate with";

        // The change falls between setting the cache aside and the next load, as it would between
        // the last DTM of a frame and its next one.
        const fs::path next = c.change(root, aged, loader);
        // True also when the old cache is taken back: the loader had none before the call and has
        // a filled one after it.
        EXPECT_TRUE(loader.LoadSchemas(Text(next.string())));
        const IXMLDOMSchemaCollectionPtr cache = loader.GetSchemaCache();
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ(cache == first, c.kept);
        IXMLDOMDocument2Ptr document =
            loader.LoadFromString(u"<Items xmlns='x-schema:A.xml'><Item count='1'/></Items>", true);
        EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(document, u"//Item/@unit", true)), c.unit);
        EXPECT_NE(cache->get(Text("x-schema:B.xml")), nullptr);
        // Only the case with another folder returns a different path. Its copy lies beside the
        // temporary folder and not in it, so it is removed here.
        if (next != root)
            fs::remove_all(next);
    }
}
