// The texts in the process channels' documents follow the language of the
// object that made them, while the documents are shared by every object of
// the process that makes the same: objects opened in English and in German
// (one after the other, so that each finds what the one before made) each
// answer their own. The shipped language file has no German texts for the
// HART response codes, so the test runs a copy of the DTM library beside a
// language file of its own, in which every English text has a German one.
#include "DtmE2ESupport.h"
#include "DtmTestSupport.h"

#include "support/FakeFrame.h"
#include "support/TempFolder.h"
#include "support/TempRegistry.h"

#include "Platform/Fdt.h"
#include "Contracts/FrameworkInterfaces.h"
#include "Platform/ObjIdl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace modtest;
using testsupport::FakeFrame;

namespace
{
namespace fs = std::filesystem;

constexpr char16_t kSystemTag[] = u"PT-101";
constexpr LONG kEnglish = 1033;
constexpr LONG kGerman = 1031;
// What the test's language file puts before each English text for German.
const std::string kGermanMark = "[de] ";

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

std::string Without(std::string text, const std::string& part)
{
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
    return text;
}

class ChannelLanguages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static const testsupport::TempFolder appData("kr70-appdata");
        ASSERT_EQ(::setenv("KR70_APPDATA", appData.Path().c_str(), 1), 0);
        ASSERT_FALSE(m_folder.Path().empty());

        // The library file itself is copied (its folder is where it reads its
        // data files); the other data folders are the build's.
        const fs::path original(KR70_DTM_LIBRARY_PATH);
        const fs::path copy = fs::path(m_folder.Path()) / original.filename();
        fs::copy_file(original, copy);
        for (const auto& entry : fs::directory_iterator(original.parent_path()))
            if (entry.is_directory() && entry.path().filename() != "NLS" && entry.path().filename() != "CMakeFiles")
                fs::create_directory_symlink(entry.path(), fs::path(m_folder.Path()) / entry.path().filename());
        fs::create_directory(fs::path(m_folder.Path()) / "NLS");
        const std::string english = ReadFile(original.parent_path() / "NLS" / "Language.xml");
        ASSERT_FALSE(english.empty());
        // A German text after every English one; a German text the file
        // gives itself comes later and wins.
        const std::string both = std::regex_replace(
            english, std::regex("<locale code=\"en\">([^<]*)</locale>"),
            "<locale code=\"en\">$1</locale><locale code=\"de\">" + kGermanMark + "$1</locale>");
        std::ofstream(fs::path(m_folder.Path()) / "NLS" / "Language.xml", std::ios::binary) << both;

        m_library = std::make_unique<DtmLibrary>(copy.c_str());
        ASSERT_NO_FATAL_FAILURE(RegisterLibraries(m_registry, m_satellite, *m_library));
    }

    void TearDown() override
    {
        for (IDtm* dtm : m_created)
        {
            const std::size_t released = m_frame.Log().Count("IDtmEvents::OnPreparedToRelease");
            if (CallOnFrame(m_frame, [&](VARIANT_BOOL* r) { return dtm->PrepareToRelease(r); }) == VARIANT_TRUE)
                m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToRelease", released + 1);
            m_frame.Run([&] { dtm->Release(); });
        }
        m_created.clear();
    }

    // An object set up as a frame opens a new one, in the language given
    // before it learns its device type (which makes its process channels).
    IDtm* Open(LONG language)
    {
        IDtm* dtm = CreateDtmOnFrame(m_frame);
        if (dtm == nullptr)
            return nullptr;
        m_created.push_back(dtm);
        EXPECT_EQ(m_frame.Run([&] { return _com_ptr_t<IPersistStreamInit>(dtm)->InitNew(); }), S_OK);
        EXPECT_EQ(CallOnFrame(m_frame,
                              [&](VARIANT_BOOL* r) {
                                  return _com_ptr_t<IDtm2>(dtm)->Environment2(
                                      Text(kSystemTag), m_frame.Container(), Text(kFdt121Version), r);
                              }),
                  VARIANT_TRUE);
        EXPECT_EQ(CallOnFrame(m_frame, [&](VARIANT_BOOL* r) { return dtm->SetLanguage(language, r); }), VARIANT_TRUE);
        EXPECT_EQ(CallOnFrame(m_frame, [&](VARIANT_BOOL* r) { return dtm->InitNew(Text(kDeviceType), r); }),
                  VARIANT_TRUE);
        EXPECT_EQ(CallOnFrame(m_frame, [&](VARIANT_BOOL* r) { return dtm->Config(Text(kUserInformation), r); }),
                  VARIANT_TRUE);
        return dtm;
    }

    // Every process channel's parameters for HART, in the collection's order.
    std::vector<std::string> Documents(IDtm* dtm)
    {
        std::vector<std::string> documents;
        ForEachChannel(m_frame, dtm, [&](IFdtChannel* channel) {
            BSTR text = nullptr;
            EXPECT_EQ(channel->GetChannelParameters(_bstr_t(u""), _bstr_t(u"036D1498-387B-11D4-86E1-00E0987270B9"),
                                                    &text),
                      S_OK);
            documents.push_back(testsupport::ToUtf8(Take(text)));
        });
        return documents;
    }

    testsupport::TempFolder m_folder{"kr70-channel-languages"};
    testsupport::TempRegistry m_registry;
    DtmLibrary m_satellite{KR70_SATELLITE_LIBRARY_PATH};
    std::unique_ptr<DtmLibrary> m_library;
    FakeFrame m_frame;
    std::vector<IDtm*> m_created;
};
} // namespace

TEST_F(ChannelLanguages, ObjectsInEnglishAndGermanEachAnswerTheirOwnResponseCodeTexts)
{
    IDtm* english = Open(kEnglish);
    ASSERT_NE(english, nullptr);
    const std::vector<std::string> inEnglish = Documents(english);
    ASSERT_EQ(inEnglish.size(), 12u);
    std::size_t entries = 0;
    for (const std::string& document : inEnglish)
    {
        EXPECT_EQ(Count(document, kGermanMark), 0u) << document;
        entries += Count(document, "<fdt:EnumeratorEntry ");
    }
    ASSERT_GT(entries, 0u) << "no channel names a response code";

    // An object in German after it: the same documents with the German texts.
    IDtm* german = Open(kGerman);
    ASSERT_NE(german, nullptr);
    const std::vector<std::string> inGerman = Documents(german);
    ASSERT_EQ(inGerman.size(), inEnglish.size());
    for (std::size_t i = 0; i < inGerman.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(Count(inGerman[i], kGermanMark), Count(inEnglish[i], "<fdt:EnumeratorEntry "));
        EXPECT_EQ(Without(inGerman[i], kGermanMark), inEnglish[i]);
    }

    // Neither changed what the other answers, and each language opens as it
    // did: another English object after the German one, another German one.
    IDtm* englishAgain = Open(kEnglish);
    IDtm* germanAgain = Open(kGerman);
    ASSERT_NE(englishAgain, nullptr);
    ASSERT_NE(germanAgain, nullptr);
    EXPECT_EQ(Documents(english), inEnglish);
    EXPECT_EQ(Documents(englishAgain), inEnglish);
    EXPECT_EQ(Documents(german), inGerman);
    EXPECT_EQ(Documents(germanAgain), inGerman);

    // One object's switch to German changes no other object's documents.
    EXPECT_EQ(CallOnFrame(m_frame, [&](VARIANT_BOOL* r) { return english->SetLanguage(kGerman, r); }), VARIANT_TRUE);
    EXPECT_EQ(Documents(englishAgain), inEnglish);
    EXPECT_EQ(Documents(german), inGerman);
}
