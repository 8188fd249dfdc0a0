/*
 * Checks how text tables are filled from XML strings and files, how a lookup falls back when a key
 * is absent, and which table answers it. Some tests build their own CLanguageSupportImpl. The free
 * GetText, the translator and exception messages instead go through GetLanguageSupport, whose
 * table outlives a test, so the tests that fill it clear it at their end. Files pass through
 * CLanguageFileCache, one instance shared by the tables, which is why its counters are compared as
 * differences.
 */
#include "Framework/LanguageFileCache.h"
#include "Framework/LanguageSupportImpl.h"
#include "Framework/Threading/StartThread.h"
#include "Framework/Translator.h"
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace xmltest;

namespace
{
// The sample has traps for the loader: BOTH occurs twice and its second entry has no German text,
// ONLY_EN and QUOTED exist in one language each, the orphan has no key, and one language code
// contains an apostrophe. The tests that rewrite the file also need "Only English" to keep its 12
// characters.
const char* const kLanguages = R"(<NLS>
  <languages><language lcid="1033" code="en"/><language lcid="1031" code="de"/><language lcid="7" code="x'y"/></languages>
  <texts>
    <text key="BOTH"><locale code="en">Both en</locale><locale code="de">Beide de</locale></text>
    <text key="ONLY_EN"><locale code="en">Only English</locale></text>
    <text key="QUOTED"><locale code="x'y">Apostrophe code</locale></text>
    <orphan><locale code="en">No key</locale></orphan>
    <text key="BOTH"><locale code="en">Both en, later</locale></text>
  </texts>
</NLS>)";

_bstr_t Text(const std::string& utf8)
{
    return _bstr_t(utf8.c_str());
}

const std::string kLanguageFile = SourcePath("NLS/Language.xml");
} // namespace

TEST(LanguageSupport, MissingKeysShowThePrefix)
{
    CLanguageSupportImpl table;
    EXPECT_FALSE(table.HasText(u"NOPE"));
    EXPECT_EQ(Utf8(table.GetText(u"NOPE")), "##NOPE");
    // The prefix is put in front at lookup time, so changing it also changes what an already
    // missing key shows; with an empty prefix the bare key remains.
    table.SetMissingTextPrefix(u"");
    EXPECT_EQ(Utf8(table.GetText(u"NOPE")), "NOPE");
    table.SetText(u"NOPE", u"now there");
    EXPECT_EQ(Utf8(table.GetText(u"NOPE")), "now there");
    EXPECT_EQ(Utf8(table.GetErrorTextKey(525)), "ERROR_TEXT_525");
}

TEST(LanguageSupport, SwitchingLanguagesWithAndWithoutKeepingTexts)
{
    CLanguageSupportImpl table;
    table.SetLanguageFromString(kLanguages, u"1033", true);
    EXPECT_EQ(Utf8(table.GetLanguage()), "1033");
    EXPECT_EQ(Utf8(table.GetText(u"BOTH")), "Both en, later"); // a later entry of a key wins
    EXPECT_EQ(Utf8(table.GetText(u"ONLY_EN")), "Only English");
    EXPECT_FALSE(table.HasText(u"QUOTED"));

    // With true the new language is laid over the old texts: BOTH gets its German text, and the
    // later BOTH entry, which lacks one, does not wipe it out.
    table.SetLanguageFromString(kLanguages, u"1031", true);
    EXPECT_EQ(Utf8(table.GetLanguage()), "1031");
    EXPECT_EQ(Utf8(table.GetText(u"BOTH")), "Beide de");
    EXPECT_EQ(Utf8(table.GetText(u"ONLY_EN")), "Only English"); // kept

    // With false the texts of earlier loads are dropped, so ONLY_EN, which has no German text,
    // falls back to prefix and key.
    table.SetLanguageFromString(kLanguages, u"1031", false);
    EXPECT_EQ(Utf8(table.GetText(u"BOTH")), "Beide de");
    EXPECT_EQ(Utf8(table.GetText(u"ONLY_EN")), "##ONLY_EN");
}

TEST(LanguageSupport, LanguageFileOfTheDtm)
{
    CLanguageSupportImpl table;
    table.SetLanguageFromFile(Text(kLanguageFile), u"1033", true);
    EXPECT_EQ(Utf8(table.GetText(u"DTMCOREIMPL_ABOUTDTM_FUNCTION_LABEL")), "About the DTM");
    table.SetLanguageFromFile(Text(kLanguageFile), u"1031", true);
    EXPECT_EQ(Utf8(table.GetText(u"DTMCOREIMPL_ABOUTDTM_FUNCTION_LABEL")), "Über den DTM");
    EXPECT_EQ(Utf8(table.GetLanguage()), "1031");
}

TEST(LanguageSupport, TheSameFileAndLanguageAreReadOnlyOnce)
{
    TempFolder folder;
    const std::string file = folder.File("Language.xml");
    WriteFile(file, kLanguages);
    CLanguageSupportImpl table;
    table.SetLanguageFromFile(Text(file), u"1033", true);
    // The replacement has 12 characters like the text it replaces, so the file keeps its size and
    // just its content differs.
    WriteFile(file, std::string(kLanguages).replace(std::string(kLanguages).find("Only English"), 12, "Changed text"));
    // File and language match what the table loaded last, so the call leaves the texts alone and
    // the change goes unnoticed.
    table.SetLanguageFromFile(Text(file), u"1033", true);
    EXPECT_EQ(Utf8(table.GetText(u"ONLY_EN")), "Only English");
    // Loading another language in between makes the next request for 1033 differ from the last
    // one, which brings in the changed text.
    table.SetLanguageFromFile(Text(file), u"1031", true);
    table.SetLanguageFromFile(Text(file), u"1033", true);
    EXPECT_EQ(Utf8(table.GetText(u"ONLY_EN")), "Changed text");
    // After Clear the file is read again.
    table.Clear();
    EXPECT_EQ(Utf8(table.GetLanguage()), "");
    EXPECT_FALSE(table.HasText(u"ONLY_EN"));
    table.SetLanguageFromFile(Text(file), u"1033", true);
    EXPECT_TRUE(table.HasText(u"ONLY_EN"));
}

TEST(LanguageSupport, UnsupportedLanguageAndBadFilesLeaveTheTableAsItWas)
{
    TempFolder folder;
    WriteFile(folder.File("broken.xml"), "<NLS><languages>");
    CLanguageSupportImpl table;
    // This load sets the state that must survive. The failing calls below pass false, so a table
    // that dropped its texts before the new ones were ready would lose ONLY_EN.
    table.SetLanguageFromString(kLanguages, u"1033", false);

    CBaseException failure =
        CatchBaseException([&] { table.SetLanguageFromFile(Text(kLanguageFile), u"1040", false); });
    EXPECT_EQ(failure.GetErrorCode(), 520);
    EXPECT_EQ(Utf8(failure.GetDescription()), "1040");
    // The position is a trail with one entry per line. The method's name must stand at offset 0
    // and again after a line break, so two entries of the trail name this method.
    const std::string trail = Utf8(failure.GetPosition());
    EXPECT_EQ(trail.find("CLanguageSupportImpl::SetLanguageFromFile ("), 0u) << trail;
    EXPECT_NE(trail.find("\nCLanguageSupportImpl::SetLanguageFromFile ("), std::string::npos) << trail;

    failure = CatchBaseException([&] { table.SetLanguageFromString(kLanguages, u"1040", false); });
    EXPECT_EQ(failure.GetErrorCode(), 520);

    failure = CatchBaseException([&] { table.SetLanguageFromFile(Text(folder.File("broken.xml")), u"1033", false); });
    EXPECT_EQ(failure.GetErrorCode(), 526);
    EXPECT_EQ(Utf8(failure.GetDescription()).find("Error #: "), 0u);
    EXPECT_EQ(Utf8(failure.GetPosition()).find("CLanguageSupportImpl::SetLanguageFromFile ("), 0u);

    failure = CatchBaseException([&] { table.SetLanguageFromFile(Text(folder.File("missing.xml")), u"1033", false); });
    EXPECT_EQ(failure.GetErrorCode(), 526);

    failure = CatchBaseException([&] { table.SetLanguageFromString(u"<NLS>", u"1033", false); });
    EXPECT_EQ(failure.GetErrorCode(), 526);

    EXPECT_EQ(Utf8(table.GetText(u"ONLY_EN")), "Only English");
    EXPECT_EQ(Utf8(table.GetLanguage()), "1033");
}

TEST(LanguageSupport, LanguageIdsAndCodesWithApostrophesNeverChangeAQuery)
{
    CLanguageSupportImpl table;
    // An id that would widen a spliced query to every language is just an unknown id.
    const CBaseException failure =
        CatchBaseException([&] { table.SetLanguageFromString(kLanguages, u"x' or '1'='1", false); });
    EXPECT_EQ(failure.GetErrorCode(), 520);
    EXPECT_EQ(Utf8(failure.GetDescription()), "x' or '1'='1");
    // The quote and bracket would close a predicate early if the id were pasted into a query; here
    // it simply matches no language and gives the same error 520.
    EXPECT_EQ(CatchBaseException([&] { table.SetLanguageFromString(kLanguages, u"1033']", false); }).GetErrorCode(),
              520);
    // A language whose code holds an apostrophe works.
    table.SetLanguageFromString(kLanguages, u"7", false);
    EXPECT_EQ(Utf8(table.GetText(u"QUOTED")), "Apostrophe code");
    EXPECT_FALSE(table.HasText(u"BOTH"));
}

TEST(Translator, ReplacesKeysInBracesInEveryAttributeOfTheDocument)
{
    CLanguageSupportImpl* table = GetLanguageSupport();
    table->Clear();
    table->SetText(u"LABEL", u"Pressure");
    table->SetText(u"it's", u"Apostrophe key");
    table->SetText(u"a{b", u"Brace key");
    IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(
        u"<r a='{LABEL}' b='{}' c='{' d='plain' e='{MISSING}' f=\"{it's}\" g='{a{b}' h='x{LABEL}'>"
        u"<child i='{LABEL}'/></r>",
        false);
    // The node passed in is the child, yet the attributes of the root are expected to change too:
    // the node just serves to reach its document.
    CTranslator().TranslateAttributeValues(document->selectSingleNode(u"//child"));
    // A value is translated when it starts with { and ends with }, and just that outer pair is
    // stripped: {a{b} gives the key a{b, {} gives the empty key and so the bare prefix, while a
    // lone { and x{LABEL} stay as they are.
    const struct
    {
        const char16_t* query;
        const char* value;
    } expected[] = {
        {u"/r/@a", "Pressure"},      {u"/r/@b", "##"},           {u"/r/@c", "{"},
        {u"/r/@d", "plain"},         {u"/r/@e", "##MISSING"},     {u"/r/@f", "Apostrophe key"},
        {u"/r/@g", "Brace key"},     {u"/r/@h", "x{LABEL}"},      {u"//child/@i", "Pressure"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(Utf8(CXMLUtilities::GetNodeValue(document, e.query, true)), e.value) << Utf8(e.query);

    const CBaseException failure = CatchBaseException([] { CTranslator().TranslateAttributeValues(nullptr); });
    EXPECT_EQ(failure.GetErrorCode(), 551);
    EXPECT_EQ(Utf8(failure.GetPosition()).find("CTranslator::TranslateAttributeValues ("), 0u);
    table->Clear();
}

TEST(LanguageSupport, ExceptionMessagesComeFromTheCurrentLanguage)
{
    CLanguageSupportImpl* table = GetLanguageSupport();
    table->Clear();
    // GetMessage looks the text up when it is called, so this one object answers differently as
    // the table changes below.
    const CBaseException rejected(KR70_POSITION(u"CTest::Run"), 525, u"");
    EXPECT_EQ(Utf8(rejected.GetMessage()), "Operation rejected by the state machine");
    table->SetText(table->GetErrorTextKey(525), u"Vom Zustandsautomaten abgelehnt");
    EXPECT_EQ(Utf8(rejected.GetMessage()), "Vom Zustandsautomaten abgelehnt");
    EXPECT_EQ(Utf8(GetText(u"ERROR_TEXT_525")), "Vom Zustandsautomaten abgelehnt");
    // A key that the language holds with an empty text shows that empty text,
    // whether set directly or read from a language file.
    table->SetText(table->GetErrorTextKey(525), u"");
    EXPECT_EQ(Utf8(rejected.GetMessage()), "");
    // Passing false drops the texts set by hand, and the locale element without content must still
    // create an entry, otherwise HasText would be false for 526.
    table->SetLanguageFromString(u"<NLS><languages><language lcid='1033' code='en'/></languages><texts>"
                                 u"<text key='ERROR_TEXT_526'><locale code='en'></locale></text></texts></NLS>",
                                 u"1033", false);
    EXPECT_TRUE(table->HasText(u"ERROR_TEXT_526"));
    EXPECT_EQ(Utf8(CBaseException(KR70_POSITION(u"CTest::Run"), 526, u"").GetMessage()), "");
    table->Clear();
    EXPECT_EQ(Utf8(rejected.GetMessage()), "Operation rejected by the state machine");
    EXPECT_EQ(Utf8(CBaseException(KR70_POSITION(u"CTest::Run"), 600, u"").GetMessage()), "_not_found_");
}

TEST(LanguageSupport, LookupsRunSafelyWhileAnotherThreadReloadsAndClears)
{
    CLanguageSupportImpl table;
    table.SetLanguageFromString(kLanguages, u"1033", true);
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            while (!stop.load())
            {
                const std::string text = Utf8(table.GetText(u"BOTH"));
                // A reader may run before, between or after the writer's steps, so three results
                // are valid: the English text, the German text, or prefix and key after Clear.
                // Anything else would be a half-changed table.
                EXPECT_TRUE(text == "Both en, later" || text == "Beide de" || text == "##BOTH") << text;
            }
        });
    for (int round = 0; round < 50; ++round)
    {
        // Language alternates with period two and the keep flag with period three: round 0 loads
        // 1033 with false, round 1 loads 1031 with true, round 3 loads 1031 with false.
        table.SetLanguageFromString(kLanguages, round % 2 ? u"1031" : u"1033", round % 3 != 0);
        table.Clear();
    }
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
}

TEST(LanguageSupport, TablesOnSeveralThreadsReadAFileOnceAndKeepTheirOwnLanguage)
{
    TempFolder folder;
    const std::string file = folder.File("Language.xml");
    WriteFile(file, kLanguages);
    // The cache lives as long as the process and other tests load files too, so the counts are
    // taken before and subtracted later.
    const std::uint64_t readsBefore = CLanguageFileCache::Instance().Reads();
    const std::uint64_t parsesBefore = CLanguageFileCache::Instance().Parses();
    constexpr int kTables = 8;
    std::vector<std::unique_ptr<CLanguageSupportImpl>> tables;
    for (int i = 0; i < kTables; ++i)
        tables.push_back(std::make_unique<CLanguageSupportImpl>());
    std::vector<std::thread> threads;
    for (int i = 0; i < kTables; ++i)
        threads.emplace_back([&, i] {
            CLanguageSupportImpl& table = *tables[i];
            // Each table starts with 1033; the odd ones then lay 1031 over it with true, so their
            // BOTH is German while ONLY_EN stays English.
            table.SetLanguageFromFile(Text(file), u"1033", true);
            if (i % 2 != 0)
                table.SetLanguageFromFile(Text(file), u"1031", true);
            for (int round = 0; round < 100; ++round)
            {
                EXPECT_EQ(Utf8(table.GetText(u"BOTH")), i % 2 != 0 ? "Beide de" : "Both en, later");
                EXPECT_EQ(Utf8(table.GetText(u"ONLY_EN")), "Only English");
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(CLanguageFileCache::Instance().Reads() - readsBefore, 1u);
    // Each language's texts gathered once, from the bytes read once.
    EXPECT_EQ(CLanguageFileCache::Instance().Parses() - parsesBefore, 2u);

    // A file changed with the same size is read again, never served from before.
    WriteFile(file, std::string(kLanguages).replace(std::string(kLanguages).find("Only English"), 12, "Changed text"));
    CLanguageSupportImpl later;
    later.SetLanguageFromFile(Text(file), u"1033", true);
    EXPECT_EQ(Utf8(later.GetText(u"ONLY_EN")), "Changed text");
    EXPECT_EQ(Utf8(tables[0]->GetText(u"ONLY_EN")), "Only English"); // what a table took stays
}

TEST(LanguageSupport, TheCallingThreadsObjectTableServesItsLookups)
{
    auto own = std::make_shared<CLanguageSupportImpl>();
    own->SetText(u"KEY", u"the object's");
    GetLanguageSupport()->SetText(u"KEY", u"the process's");
    {
        // While scope lives, the free GetText on this thread uses the object's table instead of
        // the process's; its end switches back.
        const Threading::CThreadContextScope scope(own);
        EXPECT_EQ(Utf8(GetText(u"KEY")), "the object's");
        std::string onStartedThread;
        // A framework thread started here works for the same object.
        struct Probe
        {
            std::string* out;
            unsigned int Run()
            {
                *out = Utf8(GetText(u"KEY"));
                return 0;
            }
        } probe{&onStartedThread};
        const Threading::ThreadStartResult started = Threading::StartThread(&probe, &Probe::Run);
        ASSERT_NE(started.hThread, nullptr);
        // probe and the string it writes to are locals of this block, so the thread must have
        // finished before they are read or destroyed.
        WaitForSingleObject(started.hThread, INFINITE);
        CloseHandle(started.hThread);
        EXPECT_EQ(onStartedThread, "the object's");
    }
    EXPECT_EQ(Utf8(GetText(u"KEY")), "the process's");
    GetLanguageSupport()->Clear();
}
