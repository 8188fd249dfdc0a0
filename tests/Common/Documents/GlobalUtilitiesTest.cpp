// The XML and system helpers shared by the DTM and the control libraries:
// loading without validation, reading values with defaults, setting and
// creating attributes, number texts, rounding, the module folder and
// registry texts.
#include "Common/GlobalUtilities.h"

#include "DocumentTestSupport.h"
#include "support/TempRegistry.h"

#include "Platform/Module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <dlfcn.h>

namespace
{
using doctest::Utf8;

// Every test that needs a document parses this text anew, so an attribute changed in one test or
// table row can't show up in another. userLevel is there but empty, which separates "empty" from
// "absent", and Child has no state of its own, so a query relative to it can miss what a
// document-wide one finds.
const char16_t* const kStatus =
    u"<DTMInfo state='Online' userLevel='' dataSetState='default'><Child name='c'/></DTMInfo>";

TEST(GlobalUtilitiesLoadXml, ParsesWellFormedTextAndAnswersNullForTheRest)
{
    IXMLDOMDocument2Ptr document = CGlobalUtilities::LoadXml(kStatus);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(Utf8(CGlobalUtilities::GetValue(document, u"//@state", u"")), "Online");

    // In order: no text at all, a root that is never closed, plain text, mismatched tags, and two
    // roots. A null pointer is the expected answer to each, not an exception.
    for (const char16_t* bad : {u"", u"<DTMInfo>", u"not xml", u"<a></b>", u"<a/><b/>"})
        EXPECT_EQ(CGlobalUtilities::LoadXml(bad), nullptr) << Utf8(bad);

    // No validation and no external resolution: a document naming a DTD
    // that does not exist still loads.
    EXPECT_NE(CGlobalUtilities::LoadXml(u"<!DOCTYPE a SYSTEM 'missing.dtd'><a x='1'/>"), nullptr);
}

TEST(GlobalUtilitiesGetValue, ReadsTheSelectedValueOrTheDefault)
{
    IXMLDOMDocument2Ptr document = CGlobalUtilities::LoadXml(kStatus);
    ASSERT_NE(document, nullptr);
    struct Case
    {
        // The query is run from the document node; the default is expected back only when the
        // query selects nothing.
        const char16_t* xpath;
        const char16_t* defaultValue;
        const char* expected;
    } const cases[] = {
        {u"//@state", u"x", "Online"},
        {u"//@userLevel", u"x", ""},          // present and empty: not the default
        {u"//@isPrivateDialogEnabled", u"0", "0"},
        {u"//@isPrivateDialogEnabled", u"", ""},
        {u"/DTMInfo/Child/@name", u"", "c"},
        {u"//Missing/@name", u"default", "default"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(CGlobalUtilities::GetValue(document, c.xpath, c.defaultValue)), c.expected) << Utf8(c.xpath);

    // From an element: "//" searches the whole document, "./" below the node.
    IXMLDOMNodePtr child = document->selectSingleNode(u"//Child");
    EXPECT_EQ(Utf8(CGlobalUtilities::GetValue(child, u"//@state", u"")), "Online");
    // Child carries only a name, so the relative query selects nothing and the default comes back.
    EXPECT_EQ(Utf8(CGlobalUtilities::GetValue(child, u"./@state", u"none")), "none");
}

TEST(GlobalUtilitiesGetValue, ParserErrorsReachTheCaller)
{
    IXMLDOMDocument2Ptr document = CGlobalUtilities::LoadXml(kStatus);
    ASSERT_NE(document, nullptr);
    // An element has no value of its own; a query the parser rejects; no node.
    EXPECT_THROW(CGlobalUtilities::GetValue(document, u"//Child", u""), _com_error);
    EXPECT_THROW(CGlobalUtilities::GetValue(document, u"//@[", u""), _com_error);
    // A null node throws here, while SetOrCreateAttribute answers a null node with false.
    EXPECT_THROW(CGlobalUtilities::GetValue(nullptr, u"//@state", u""), _com_error);
}

TEST(GlobalUtilitiesAttributes, SetAttributeChangesOnlyWhatTheQuerySelects)
{
    IXMLDOMDocument2Ptr document = CGlobalUtilities::LoadXml(kStatus);
    ASSERT_NE(document, nullptr);
    // The result says whether the query selected something. A miss is an ordinary false and must
    // not create the attribute, which the count of 0 below confirms.
    EXPECT_TRUE(CGlobalUtilities::SetAttribute(document, u"//@state", u"Offline"));
    EXPECT_FALSE(CGlobalUtilities::SetAttribute(document, u"//@missing", u"1"));
    EXPECT_EQ(doctest::Value(document, u"//@state"), "Offline");
    EXPECT_EQ(doctest::Count(document, u"//@missing"), 0);
    EXPECT_THROW(CGlobalUtilities::SetAttribute(nullptr, u"//@state", u"x"), _com_error);
}

TEST(GlobalUtilitiesAttributes, SetOrCreateAttributeSetsOrAddsOnTheTarget)
{
    struct Case
    {
        const char* name;
        // This node is the context for the row's xpath, so with u"//Child" here, u".." means
        // DTMInfo and the attribute ends up on the root.
        const char16_t* from; // query selecting the node handed in; null: the document
        const char16_t* xpath;
        const char16_t* attribute;
        bool result;
        const char16_t* check; // query whose value must now be "v"; null: nothing changed
    } const cases[] = {
        {"existing attribute", nullptr, u"/DTMInfo", u"state", true, u"/DTMInfo/@state"},
        {"new attribute", nullptr, u"//Child", u"enabled", true, u"/DTMInfo/Child/@enabled"},
        {"empty query: the node itself", u"//Child", u"", u"available", true, u"/DTMInfo/Child/@available"},
        {"query from an element", u"//Child", u"..", u"tag", true, u"/DTMInfo/@tag"},
        {"nothing selected", nullptr, u"//Missing", u"state", false, nullptr},
    };
    for (const Case& c : cases)
    {
        IXMLDOMDocument2Ptr document = CGlobalUtilities::LoadXml(kStatus);
        ASSERT_NE(document, nullptr);
        // The document is wrapped as a plain node so that both branches have the same pointer type
        // and the helper is called through one interface.
        IXMLDOMNodePtr node = c.from ? document->selectSingleNode(c.from) : IXMLDOMNodePtr(document);
        EXPECT_EQ(CGlobalUtilities::SetOrCreateAttribute(node, c.xpath, c.attribute, u"v"), c.result) << c.name;
        if (c.check)
        {
            EXPECT_EQ(doctest::Value(document, c.check), "v") << c.name;
            // The full path shows that the attribute landed on the intended element, and the count
            // of 1 that an existing one was overwritten or a new one added exactly once.
            EXPECT_EQ(doctest::Count(document, (std::u16string(c.check)).c_str()), 1) << c.name;
        }
        else
        {
            // With no target element the call must leave the rest alone, so state keeps its loaded
            // value.
            EXPECT_EQ(doctest::Value(document, u"//@state"), "Online") << c.name;
        }
    }
    EXPECT_FALSE(CGlobalUtilities::SetOrCreateAttribute(nullptr, u"", u"a", u"v"));
}

TEST(GlobalUtilitiesNumbers, ToULongReadsTheLeadingDigits)
{
    struct Case
    {
        // Leading blanks are skipped and reading stops at the first character that is not a
        // decimal digit: "12abc" gives 12, and "0x10" gives 0 because it stops at the x.
        // 4294967296 is one more than 32 bits hold and sticks at the maximum, while "-1" wraps: 0
        // - 1 modulo 2^32 is 4294967295.
        const char16_t* text;
        ULONG value;
    } const cases[] = {
        {u"0", 0},           {u"20000", 20000},       {u"12abc", 12},         {u"abc", 0},
        {u"", 0},            {u"  42", 42},           {u"4294967295", 4294967295u},
        {u"4294967296", 4294967295u}, // clamped, as the runtime's parser does
        {u"-1", 4294967295u},         // the runtime's unsigned negation
        {u"0x10", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CGlobalUtilities::ToULong(c.text), c.value) << Utf8(c.text);
    // A default-constructed _bstr_t holds a null pointer, not an empty text, so this is a
    // different case from the u"" row.
    EXPECT_EQ(CGlobalUtilities::ToULong(_bstr_t()), 0u);

    EXPECT_EQ(Utf8(CGlobalUtilities::ULongToString(0)), "0");
    EXPECT_EQ(Utf8(CGlobalUtilities::ULongToString(4294967295u)), "4294967295");
}

TEST(GlobalUtilitiesNumbers, RoundsHalfAwayFromZero)
{
    struct Case
    {
        double value;
        // A negative count rounds to the left of the decimal point: with -2, 1234 becomes 12.34
        // hundreds, then 12, then 1200.
        int decimals;
        // Ties move away from zero on both sides: 1.25 with one decimal is 12.5 tenths, giving 13
        // and so 1.3, and -1.25 gives -1.3. 99.96 shows the carry: 999.6 tenths become 1000, so
        // 100.0.
        double expected;
    } const cases[] = {
        {1.25, 1, 1.3}, {-1.25, 1, -1.3}, {1.24, 1, 1.2},  {-1.24, 1, -1.2}, {2.5, 0, 3.0},
        {-2.5, 0, -3.0}, {0.0, 2, 0.0},  {12.345, 2, 12.35}, {1234.0, -2, 1200.0}, {99.96, 1, 100.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CGlobalUtilities::Round(c.value, c.decimals), c.expected) << c.value << " " << c.decimals;
}

TEST(GlobalUtilitiesSystem, ModuleDirectoryIsTheFolderOfTheModuleFile)
{
    WCHAR path[1024] = {};
    // A null module stands for the running program, so both calls describe the same file.
    const DWORD length = GetModuleFileNameW(nullptr, path, 1024);
    ASSERT_GT(length, 0u);
    const std::string file = Utf8(_bstr_t(path));
    const std::string folder = Utf8(CGlobalUtilities::GetModuleDirectory(nullptr));
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // rfind with position 0 can match only at the start, so this is a prefix test. The next check
    // finds no further slash after the prefix, which makes the folder the direct parent and not
    // some higher one.
    EXPECT_EQ(file.rfind(folder, 0), 0u);
    EXPECT_EQ(file.find('/', folder.size()), std::string::npos);
}

TEST(GlobalUtilitiesSystem, AModuleInAFolderOfMoreThan260CharactersGetsItsWholeFolder)
{
    // A copy of the platform library, loaded from a deep folder; any address
    // inside it is its module handle.
    testsupport::TempFolder temp("kr70-module");
    ASSERT_FALSE(temp.Path().empty());
    std::filesystem::path folder = temp.Path();
    // Each pass adds 41 characters, a separator and a 40-character name. The loop ends at 300 or
    // more, well past 260, while every single name stays short enough for the file system.
    while (folder.string().size() < 300)
        folder /= std::string(40, 'd');
    std::filesystem::create_directories(folder);
    const std::filesystem::path copy = folder / "libkr70_platform_copy.so";
    std::filesystem::copy_file(KR70_PLATFORM_LIBRARY_PATH, copy);
    // The copy is a separate file, so the loader maps it separately and its addresses lead back to
    // the deep path. RTLD_LOCAL keeps its symbols from being used to resolve those of libraries
    // loaded later.
    void* library = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    // dlsym needs the mangled C++ name, here that of SysAllocString(const char16_t*). If the
    // signature changes, this text must change with it, or the lookup gives null.
    void* inside = ::dlsym(library, "_Z14SysAllocStringPKDs"); // SysAllocString
    ASSERT_NE(inside, nullptr);
    // The library must still be loaded here, since the address belongs to a module only until
    // dlclose.
    EXPECT_EQ(Utf8(CGlobalUtilities::GetModuleDirectory(static_cast<HMODULE>(inside))), folder.string() + "/");
    ::dlclose(library);
}

TEST(GlobalUtilitiesSystem, RegistryStringsUpTo510Bytes)
{
    testsupport::TempRegistry registry;
    ASSERT_EQ(registry.SetUpResult(), S_OK);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kr70Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and includes the terminator: "11.0.9600" has 9 characters, so (9 + 1) *
    // 2 = 20 bytes are stored.
    auto setText = [&](const char16_t* name, const std::u16string& text) {
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    };
    setText(u"Version", u"11.0.9600");
    setText(u"Fits", std::u16string(254, u'a'));    // 508 bytes and the terminator: 510
    setText(u"TooLong", std::u16string(255, u'a')); // 512 bytes
    const DWORD number = 7;
    RegSetValueExW(key, u"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
    RegCloseKey(key);

    struct Case
    {
        const char16_t* subKey;
        const char16_t* name;
        // A text over the limit comes back empty, not cut off, and so do a value of another type,
        // a missing value and a missing key. The caller therefore can't tell these cases from one
        // another.
        std::string expected;
    } const cases[] = {
        {u"SOFTWARE\\Kr70Test", u"Version", "11.0.9600"},
        {u"SOFTWARE\\Kr70Test", u"Fits", std::string(254, 'a')},
        {u"SOFTWARE\\Kr70Test", u"TooLong", ""},
        {u"SOFTWARE\\Kr70Test", u"Number", ""},
        {u"SOFTWARE\\Kr70Test", u"Missing", ""},
        {u"SOFTWARE\\Missing", u"Version", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(CGlobalUtilities::ReadRegistryString(HKEY_LOCAL_MACHINE, c.subKey, c.name)), c.expected)
            << Utf8(c.name);
}
} // namespace
