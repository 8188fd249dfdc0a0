// The text provider on the real DTM library, created by ProgID through the
// registry: the DTM's language texts by key, "##" and the key for keys the
// DTM does not know, the built-in English fallback for UI text ids, and
// translation of names that may be keys. Everything runs on the fake
// frame's thread, as in a control.
#include "UI/Shell/Core/TextProvider.h"

#include "Modules/DtmE2ESupport.h"

#include "support/FakeFrame.h"
#include "support/TempFolder.h"
#include "support/TempRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
using namespace modtest;

std::string U8(const _bstr_t& text)
{
    const char* chars = static_cast<const char*>(text);
    return chars ? std::string(chars) : std::string();
}

// The DTM library keeps its log in the application-data folder: one
// temporary folder for the whole test process.
const testsupport::TempFolder& AppData()
{
    static const testsupport::TempFolder folder("kr70-appdata");
    static const bool chosen = ::setenv("KR70_APPDATA", folder.Path().c_str(), 1) == 0;
    (void)chosen;
    return folder;
}

class TextProviderOnTheDtm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(AppData().Path().empty());
        ASSERT_NO_FATAL_FAILURE(RegisterLibraries(m_registry, m_satellite, m_library));
        m_dtm = CreateDtmOnFrame(m_frame);
        ASSERT_NE(m_dtm, nullptr);
        m_frame.Run([&] { return _com_ptr_t<IPersistStreamInit>(m_dtm)->InitNew(); });
    }
    void TearDown() override
    {
        if (m_dtm == nullptr)
            return;
        // Taken out of service as a frame does: a DTM refuses PrepareToRelease
        // before its environment, and an object never released keeps itself.
        CallOnFrame(m_frame, [&](VARIANT_BOOL* r) {
            return _com_ptr_t<IDtm2>(m_dtm)->Environment2(Text(u"PT-101"), m_frame.Container(), Text(kFdt121Version),
                                                          r);
        });
        const std::size_t released = m_frame.Log().Count("IDtmEvents::OnPreparedToRelease");
        if (CallOnFrame(m_frame, [&](VARIANT_BOOL* r) { return m_dtm->PrepareToRelease(r); }) == VARIANT_TRUE)
            m_frame.Log().WaitForCalls("IDtmEvents::OnPreparedToRelease", released + 1);
        EXPECT_EQ(m_frame.Run([&] { return m_dtm->Release(); }), 0u);
    }

    testsupport::TempRegistry m_registry;
    DtmLibrary m_satellite{KR70_SATELLITE_LIBRARY_PATH};
    DtmLibrary m_library;
    testsupport::FakeFrame m_frame;
    IDtm* m_dtm = nullptr;
};

TEST_F(TextProviderOnTheDtm, AnswersWithTheDtmsLanguageTableAndFallsBackForUnknownKeys)
{
    struct Answers
    {
        std::string known, unknown, uiText, uiTextWithout, translated, untranslated;
        bool hostKnew = true;
    };
    const Answers answers = m_frame.Run([&] {
        CTextProvider provider;
        // The DTM offers no control services: the provider goes through the base services.
        EXPECT_EQ(_com_ptr_t<IDTMControlServices>(m_dtm), nullptr);
        provider.SetBaseServices(_com_ptr_t<IDTMBaseServices>(m_dtm));
        Answers a;
        a.known = U8(provider.GetTextByKey(u"DTMCOREIMPL_EDITACTION_RUN"));
        a.unknown = U8(provider.GetText(_bstr_t(u"NO_SUCH_KEY_IN_THE_TABLE")));
        a.uiText = U8(provider.GetTextById(17));
        a.uiTextWithout = U8(provider.GetTextById(12));
        a.translated = U8(provider.Translate(u"DTMCOREIMPL_EDITACTION_RUN"));
        a.untranslated = U8(provider.Translate(u"KR70"));
        _bstr_t ignored;
        a.hostKnew = provider.GetHostText(u"NO_SUCH_KEY_IN_THE_TABLE", ignored);
        provider.SetBaseServices(nullptr);
        return a;
    });
    EXPECT_EQ(answers.known, "The edit action is running, please wait...");
    EXPECT_EQ(answers.unknown, "##NO_SUCH_KEY_IN_THE_TABLE");
    EXPECT_FALSE(answers.hostKnew);
    EXPECT_EQ(answers.uiText, "OK");
    EXPECT_EQ(answers.uiTextWithout, "##UI_TEXT_12");
    EXPECT_EQ(answers.translated, "The edit action is running, please wait...");
    EXPECT_EQ(answers.untranslated, "KR70");
}
} // namespace
