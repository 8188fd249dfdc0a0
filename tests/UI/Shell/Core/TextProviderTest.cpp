// The text provider: texts by key and by UI text id from the DTM's language
// table, the built-in English fallback, translation of names that may be
// keys, and the choice between the DTM's two service interfaces.
#include "UI/Shell/Core/TextProvider.h"

#include "FakeDtmServices.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using uishelltest::FakeDtmServices;

// A _bstr_t without a string gives a null pointer here, so null and empty both compare equal to
// u"".
std::u16string Text(const _bstr_t& text)
{
    const WCHAR* chars = static_cast<const WCHAR*>(text);
    return chars ? std::u16string(chars, text.length()) : std::u16string();
}

// Used for the failure messages, which need narrow text.
std::string U8(const _bstr_t& text)
{
    const char* chars = static_cast<const char*>(text);
    return chars ? std::string(chars) : std::string();
}

// Each test gets a fresh fake and may change its table. The providers are locals of the test
// bodies, so they are gone before TearDown releases the fake.
class TextProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dtm = FakeDtmServices::Create({});
        // The text for UI_TEXT_17 differs from the built-in "OK", so an answer shows which table
        // it came from.
        dtm->texts = {{u"BUTTON_LABEL_CLOSE", u"Close"},
                      {u"UI_TEXT_17", u"Gut"},
                      {u"UI_TEXT_-3", u"negative"},
                      {u"DEVICE_NAME_KEY", u"KR70 pressure"},
                      {u"EMPTY_KEY", u""},
                      // The DTM's own mark of an unknown key, given as an answer.
                      {u"UI_TEXT_0", u"##UI_TEXT_0"}};
    }
    void TearDown() override { dtm->Release(); }

    FakeDtmServices* dtm = nullptr;
};

TEST(TextProviderDefaults, BuiltInTextsWithoutAnyDtmService)
{
    CTextProvider provider;
    struct Case
    {
        LONG id;
        const char16_t* text;
    } const cases[] = {
        {0, u"Connected"},
        {1, u"Disconnected"},
        {2, u"##UI_TEXT_2"},
        {3, u"ValidModified"},
        {11, u"Device locked"},
        {12, u"##UI_TEXT_12"},
        {13, u"Failure"},
        {17, u"OK"},
        {20, u"Numeric value must be within {min} and {max}"},
        {24, u"Input value must be divisible by {step}"},
        {30, u"This value is modified!"},
        {31, u"##UI_TEXT_31"},
        {-1, u"##UI_TEXT_-1"},
    };
    // An id missing from the table gives "##" and its key: 12 gives "##UI_TEXT_12", and -1 keeps
    // its sign. Both ways to ask by id must agree.
    for (const Case& c : cases)
    {
        EXPECT_EQ(Text(provider.GetTextById(c.id)), c.text) << c.id;
        EXPECT_EQ(Text(provider.GetText(c.id)), c.text) << c.id;
    }
    // Keys and translations without a DTM.
    EXPECT_EQ(Text(provider.GetTextByKey(u"BUTTON_LABEL_CLOSE")), u"##BUTTON_LABEL_CLOSE");
    // Translate gives an unknown name back unmarked, where GetTextByKey puts "##" before it.
    EXPECT_EQ(Text(provider.Translate(u"Some device")), u"Some device");
    _bstr_t text;
    // The out-parameter is filled even when the answer is false, so callers get a printable text
    // either way.
    EXPECT_FALSE(provider.GetHostText(u"ANY", text));
    EXPECT_EQ(Text(text), u"##ANY");
}

TEST(TextProviderDefaults, TheBuiltInTableHasTwentyNineTexts)
{
    // The range holds 46 ids, from -5 to 40, so 17 of them must be gaps. Adding or removing a
    // built-in text means changing the count below.
    int known = 0;
    for (LONG id = -5; id <= 40; ++id)
    {
        const std::u16string text = Text(CTextProvider::GetDefaultText(id));
        // With start position 0, rfind matches at the beginning alone, so this is a prefix test.
        if (text.rfind(u"##UI_TEXT_", 0) != 0)
            ++known;
    }
    EXPECT_EQ(known, 29);
}

TEST_F(TextProviderTest, LooksUpKeysAndIdsInTheDtmFirst)
{
    CTextProvider provider;
    provider.SetBaseServices(dtm);
    struct Case
    {
        const char16_t* key;
        const char16_t* text;
        bool known;
    } const keys[] = {
        {u"BUTTON_LABEL_CLOSE", u"Close", true},
        {u"TOOLBAR_PRINT", u"##TOOLBAR_PRINT", false},
        // An empty text differs from the unknown mark: the DTM knows the key.
        {u"EMPTY_KEY", u"", true},
    };
    for (const Case& c : keys)
    {
        EXPECT_EQ(Text(provider.GetTextByKey(c.key)), c.text) << U8(c.key);
        // The explicit _bstr_t selects the overload that takes a key, not the one that takes an
        // id.
        EXPECT_EQ(Text(provider.GetText(_bstr_t(c.key))), c.text) << U8(c.key);
        _bstr_t text;
        // The return value separates a known key with an empty text from an unknown key; EMPTY_KEY
        // gives true and "".
        EXPECT_EQ(provider.GetHostText(c.key, text), c.known) << U8(c.key);
        EXPECT_EQ(Text(text), c.text) << U8(c.key);
    }
    struct IdCase
    {
        LONG id;
        const char16_t* text;
    } const ids[] = {
        {17, u"Gut"},         // the DTM's translation wins
        {-3, u"negative"},    // negative ids keep their sign in the key
        {0, u"Connected"},    // "##" and the key counts as unknown: built-in text
        {1, u"Disconnected"}, // unknown to the DTM: built-in text
        {12, u"##UI_TEXT_12"},
    };
    // Two steps for each id: the DTM is asked for "UI_TEXT_" and the number, then the built-in
    // table. Id 12 is in neither, so the marked key is what remains.
    for (const IdCase& c : ids)
        EXPECT_EQ(Text(provider.GetTextById(c.id)), c.text) << c.id;
}

TEST_F(TextProviderTest, TranslateReturnsTheTextItselfUnlessTheDtmKnowsItAsAKey)
{
    CTextProvider provider;
    provider.SetBaseServices(dtm);
    EXPECT_EQ(Text(provider.Translate(u"DEVICE_NAME_KEY")), u"KR70 pressure");
    EXPECT_EQ(Text(provider.Translate(u"KR70")), u"KR70");
    EXPECT_EQ(Text(provider.Translate(u"EMPTY_KEY")), u"");
    // The answer is not "##MARKED", yet it counts as unknown: a leading "##" is enough, whatever
    // follows it.
    dtm->texts[u"MARKED"] = u"##something else";
    EXPECT_EQ(Text(provider.Translate(u"MARKED")), u"MARKED");
    // One character is shorter than the mark, so this is an ordinary text and is returned as it
    // is.
    dtm->texts[u"SHORT"] = u"#";
    EXPECT_EQ(Text(provider.Translate(u"SHORT")), u"#");
}

TEST_F(TextProviderTest, AFailingDtmCallCountsAsAnUnknownKey)
{
    CTextProvider provider;
    provider.SetBaseServices(dtm);
    // From here on the table no longer matters: each lookup falls back as if the key were missing,
    // by id to the built-in text and in Translate to the name itself.
    dtm->textFailure = E_FAIL;
    EXPECT_EQ(Text(provider.GetTextByKey(u"BUTTON_LABEL_CLOSE")), u"##BUTTON_LABEL_CLOSE");
    EXPECT_EQ(Text(provider.GetTextById(17)), u"OK");
    EXPECT_EQ(Text(provider.Translate(u"DEVICE_NAME_KEY")), u"DEVICE_NAME_KEY");
    // One call for each of the three lookups: a failure is neither retried nor remembered.
    EXPECT_EQ(dtm->calls.size(), 3u);
}

TEST_F(TextProviderTest, ControlServicesAreAskedInsteadOfBaseServicesWhenSet)
{
    FakeDtmServices* both = FakeDtmServices::Create({.offerControlServices = true});
    both->texts = dtm->texts;
    // The smart pointer queries the object for the control services; it is not null because this
    // fake was created to offer them.
    IDTMControlServicesPtr control(static_cast<IDTMBaseServices*>(both));
    ASSERT_NE(control, nullptr);

    CTextProvider provider;
    provider.SetBaseServices(both);
    provider.SetControlServices(control);
    EXPECT_EQ(Text(provider.GetTextByKey(u"BUTTON_LABEL_CLOSE")), u"Close");
    EXPECT_EQ(Text(provider.GetTextById(17)), u"Gut");
    EXPECT_EQ(Text(provider.Translate(u"DEVICE_NAME_KEY")), u"KR70 pressure");
    // Both interfaces belong to one object, and the prefix tells which was asked. No lookup went
    // through the base services.
    EXPECT_EQ(both->calls,
              (std::vector<std::u16string>{u"control:BUTTON_LABEL_CLOSE", u"control:UI_TEXT_17",
                                           u"control:DEVICE_NAME_KEY"}));

    // The provider holds its references until it is told otherwise.
    provider.SetControlServices(nullptr);
    // After both setters and the local pointer have let go, the one reference left is the test's
    // own; a higher count would mean that the provider kept one.
    provider.SetBaseServices(nullptr);
    control = nullptr;
    EXPECT_EQ(both->References(), 1u);
    both->Release();
}
} // namespace
