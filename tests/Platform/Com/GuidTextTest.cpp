/*
 * Checks the conversions between GUIDs and their text, the look-up of class ids by ProgID and the
 * making of new UUIDs. The text tests turn one sample GUID into text and back, then feed the
 * parsers damaged variants. The ProgID test first writes its own keys into a temporary registry,
 * so it does not depend on the classes installed on the machine. Text that a call allocates is
 * copied and then freed with the function that belongs to that call.
 */
#include "Platform/ObjBase.h"

#include "RegistryHelpers.h"
#include "TempRegistry.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
constexpr GUID Sample = MakeGuid("036d1481-387b-11d4-86e1-00e0987270b9");

// Takes ownership: the text is copied before it is freed, so the caller's pointer must not be used
// afterwards. Null gives an empty string.
std::u16string TakeTaskText(LPOLESTR text)
{
    std::u16string copy = text ? std::u16string(text) : std::u16string();
    CoTaskMemFree(text);
    return copy;
}
} // namespace

TEST(GuidText, BracedUpperCaseFormAndBufferSize)
{
    OLECHAR text[39];
    // 38 characters, braces included, plus the terminator make 39, and the returned count includes
    // the terminator. A buffer of 38 is one short and gives 0 instead of a cut-off text.
    EXPECT_EQ(StringFromGUID2(Sample, text, 39), 39);
    EXPECT_EQ(std::u16string(text), u"{036D1481-387B-11D4-86E1-00E0987270B9}");
    EXPECT_EQ(StringFromGUID2(Sample, text, 38), 0);
    EXPECT_EQ(StringFromGUID2(Sample, nullptr, 39), 0);

    LPOLESTR allocated = nullptr;
    ASSERT_EQ(StringFromCLSID(Sample, &allocated), S_OK);
    EXPECT_EQ(TakeTaskText(allocated), u"{036D1481-387B-11D4-86E1-00E0987270B9}");
}

TEST(GuidText, ParsersAcceptTheBracedFormAndRejectEverythingElse)
{
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromString(u"{036d1481-387B-11d4-86E1-00e0987270B9}", &clsid), S_OK);
    EXPECT_EQ(clsid, Sample);
    IID iid{};
    EXPECT_EQ(IIDFromString(u"{036D1481-387B-11D4-86E1-00E0987270B9}", &iid), S_OK);
    EXPECT_EQ(iid, Sample);
    // Null text is not an error: it stands for the null class id. The empty string in the list
    // below is refused by IIDFromString.
    EXPECT_EQ(CLSIDFromString(nullptr, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_NULL);

    const char16_t* bad[] = {
        u"",
        u"{036D1481-387B-11D4-86E1-00E0987270B9",   // no closing brace
        u"036D1481-387B-11D4-86E1-00E0987270B9}",   // no opening brace
        u"{036D1481-387B-11D4-86E1-00E0987270B9}x", // trailing text
        u"{036D1481-387B-11D4-86E1-00E0987270B}",   // one digit short
        u"{036D1481-387B-11D4-86E1-00E0987270BG}",  // not a hex digit
        u"{036D1481+387B-11D4-86E1-00E0987270B9}",  // wrong separator
        u"{036D1481-387B-11D486E1-00E0987270B9-}",  // separator misplaced
        u"{ 36D1481-387B-11D4-86E1-00E0987270B9}",  // blank
        u"{\u0660\u0660\u0660\u0660\u0660\u0660\u0660\u0660-387B-11D4-86E1-00E0987270B9}", // non-ASCII digits
        u"{",
    };
    for (const char16_t* text : bad)
    {
        SCOPED_TRACE(testing::PrintToString(std::u16string(text)));
        EXPECT_EQ(IIDFromString(text, &iid), E_INVALIDARG);
        // On the first round iid still holds Sample, so this shows that a failed parse clears the
        // output and does not leave the old value.
        EXPECT_EQ(iid, IID_NULL);
        // Only text that opens with a brace is read as a class id; anything else is taken for a
        // ProgID and looked up in the registry, which this test does not set up.
        if (text[0] == u'{')
        {
            EXPECT_EQ(CLSIDFromString(text, &clsid), CO_E_CLASSSTRING);
            EXPECT_EQ(clsid, CLSID_NULL);
        }
    }
    EXPECT_EQ(CLSIDFromString(u"{036D1481-387B-11D4-86E1-00E0987270B9}", nullptr), E_INVALIDARG);
}

TEST(GuidText, ProgIdLookUpsGoThroughTheRegistry)
{
    TempRegistry temp;
    ASSERT_EQ(temp.SetUpResult(), S_OK);
    // The two directions use different names, Kr70.Thing for name to id and Kr70.Thing.1 for id to
    // name, so each result shows which key was read.
    ASSERT_EQ(WriteText(HKEY_CLASSES_ROOT, u"Kr70.Thing\\CLSID", nullptr, u"{036D1481-387B-11D4-86E1-00E0987270B9}"),
              ERROR_SUCCESS);
    ASSERT_EQ(WriteText(HKEY_CLASSES_ROOT, u"CLSID\\{036D1481-387B-11D4-86E1-00E0987270B9}\\ProgID", nullptr,
                        u"Kr70.Thing.1"),
              ERROR_SUCCESS);
    ASSERT_EQ(WriteText(HKEY_CLASSES_ROOT, u"Kr70.Broken\\CLSID", nullptr, u"not a class id"), ERROR_SUCCESS);

    CLSID clsid{};
    // Written in lower case although the key is not: registry key names ignore case.
    EXPECT_EQ(CLSIDFromProgID(u"kr70.thing", &clsid), S_OK);
    EXPECT_EQ(clsid, Sample);
    // Cleared so that the next check cannot pass on the value left by the call above.
    clsid = CLSID{};
    EXPECT_EQ(CLSIDFromString(u"Kr70.Thing", &clsid), S_OK) << "a ProgID is accepted as class text";
    EXPECT_EQ(clsid, Sample);

    // In turn: a name with no key, a key whose value is no class id, an empty name, and a path to
    // a key that does exist but has no CLSID sub-key.
    for (const char16_t* progId : {u"Kr70.Unknown", u"Kr70.Broken", u"", u"CLSID\\{036D1481-387B-11D4-86E1-00E0987270B9}"})
    {
        SCOPED_TRACE(testing::PrintToString(std::u16string(progId)));
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), CO_E_CLASSSTRING);
        EXPECT_EQ(clsid, CLSID_NULL);
        EXPECT_EQ(CLSIDFromString(progId, &clsid), CO_E_CLASSSTRING);
    }

    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(Sample, &progId), S_OK);
    EXPECT_EQ(TakeTaskText(progId), u"Kr70.Thing.1");
    EXPECT_EQ(ProgIDFromCLSID(CLSID_NULL, &progId), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(progId, nullptr);
}

TEST(Uuid, RandomVersionFourIdsInLowerCaseText)
{
    std::set<std::u16string> seen;
    for (int i = 0; i < 50; ++i)
    {
        UUID uuid{};
        ASSERT_EQ(UuidCreate(&uuid), RPC_S_OK);
        // The top four bits of Data3 hold the version, so 0x4A3F gives 4. The top two bits of
        // Data4[0] must be 10, which allows 0x80 to 0xBF.
        EXPECT_EQ(uuid.Data3 >> 12, 4);
        EXPECT_EQ(uuid.Data4[0] & 0xC0, 0x80);
        RPC_WSTR text = nullptr;
        ASSERT_EQ(UuidToStringW(&uuid, &text), RPC_S_OK);
        const std::u16string value(text);
        // Frees the text and also sets the pointer to null, which is why the value was copied
        // first.
        EXPECT_EQ(RpcStringFreeW(&text), RPC_S_OK);
        EXPECT_EQ(text, nullptr);
        ASSERT_EQ(value.size(), 36u);
        for (std::size_t k = 0; k < value.size(); ++k)
        {
            // Groups of 8, 4, 4, 4 and 12 digits put the dashes at these four places: 32 digits
            // and 4 dashes make 36.
            const bool dash = k == 8 || k == 13 || k == 18 || k == 23;
            const char16_t c = value[k];
            EXPECT_TRUE(dash ? c == u'-' : ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) << k;
        }
        seen.insert(value);
    }
    // A set drops duplicates, so 50 entries mean that no two ids were equal.
    EXPECT_EQ(seen.size(), 50u);

    RPC_WSTR text = nullptr;
    ASSERT_EQ(UuidToStringW(&Sample, &text), RPC_S_OK);
    EXPECT_EQ(std::u16string(text), u"036d1481-387b-11d4-86e1-00e0987270b9");
    RpcStringFreeW(&text);
}
