/*
 * Runs registration scripts against a temporary registry and checks which keys and values they
 * leave behind. The fixture sets two replacements, and one large script is registered, registered
 * again and removed, next to keys that belong to others. Further tests cover replacement text full
 * of script characters, scripts with a single fault, a registry that cannot be saved, and randomly
 * damaged scripts. Several tests compare the saved registry file before and after, which also
 * catches changes to keys they do not name.
 */
#include "Platform/AtlRegistrar.h"

#include "RegistryHelpers.h"
#include "TempRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace
{
class Registrar : public ::testing::Test
{
protected:
    // A failed ASSERT here skips the test body, so no script is run unless the temporary registry
    // is in place.
    void SetUp() override
    {
        ASSERT_EQ(temp.SetUpResult(), S_OK);
        ASSERT_EQ(registrar.AddReplacement(u"MODULE", u"/opt/kr70/libthing.so"), S_OK);
        ASSERT_EQ(registrar.AddReplacement(u"APPID", u"{11111111-2222-3333-4444-555555555555}"), S_OK);
    }

    TempRegistry temp;
    CRegObject registrar;
};

// Uses each feature the tests check: quoted and bare names, text (s) and number (d) values, named
// values (val), replacements between percent signs, and %% for one percent sign. NoRemove keeps a
// key on removal, ForceRemove empties it before writing, and Delete removes it on registration.
constexpr OLECHAR ThingScript[] = uR"(HKCR
{
    NoRemove AppID
    {
        '%APPID%' = s 'Thing'
        'Thing.so'
        {
            val AppID = s '%APPID%'
        }
    }
    Kr70.Thing.1 = s 'Thing Class'
    {
        CLSID = s '{AAAAAAAA-0000-0000-0000-000000000001}'
    }
    Kr70.Thing = s 'Thing Class'
    {
        CLSID = s '{AAAAAAAA-0000-0000-0000-000000000001}'
        CurVer = s 'Kr70.Thing.1'
    }
    NoRemove CLSID
    {
        ForceRemove {AAAAAAAA-0000-0000-0000-000000000001} = s 'Thing Class'
        {
            ProgID = s 'Kr70.Thing.1'
            ForceRemove 'Programmable'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            val AppID = s '%APPID%'
            val Flags = d '0x20191'
            val Count = d 7
            'Percent' = s '100%% sure'
        }
    }
    Delete Kr70.Obsolete
}
HKLM
{
    NoRemove Software
    {
        Kr70Thing
        {
            val Installed = d 1
        }
    }
})";
} // namespace

TEST_F(Registrar, RegistersAndRemovesAScript)
{
    // Left-overs of an older registration, a foreign neighbour and an obsolete key.
    ASSERT_EQ(WriteText(HKEY_CLASSES_ROOT, u"CLSID\\{AAAAAAAA-0000-0000-0000-000000000001}\\Stale", nullptr, u"old"),
              ERROR_SUCCESS);
    ASSERT_EQ(WriteText(HKEY_CLASSES_ROOT, u"CLSID\\{BBBBBBBB-0000-0000-0000-000000000002}", nullptr, u"Other"),
              ERROR_SUCCESS);
    ASSERT_EQ(WriteText(HKEY_CLASSES_ROOT, u"Kr70.Obsolete\\CLSID", nullptr, u"x"), ERROR_SUCCESS);
    // A sub-key the script does not know, placed under a key it does write; it decides what
    // removal may do with Kr70.Thing.
    ASSERT_EQ(WriteText(HKEY_CLASSES_ROOT, u"Kr70.Thing\\AddedByOthers", nullptr, u"keep"), ERROR_SUCCESS);

    ASSERT_EQ(registrar.StringRegister(ThingScript), S_OK);
    const char16_t* clsidKey = u"CLSID\\{AAAAAAAA-0000-0000-0000-000000000001}";
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, clsidKey), u"Thing Class");
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\{AAAAAAAA-0000-0000-0000-000000000001}\\Stale"))
        << "a ForceRemove key is written anew";
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"CLSID\\{AAAAAAAA-0000-0000-0000-000000000001}\\InprocServer32"),
              u"/opt/kr70/libthing.so");
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"CLSID\\{AAAAAAAA-0000-0000-0000-000000000001}\\InprocServer32",
                       u"ThreadingModel"),
              u"Apartment");
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, clsidKey, u"AppID"), u"{11111111-2222-3333-4444-555555555555}");
    // One number is quoted hexadecimal and the other bare decimal, so both spellings must be
    // understood.
    EXPECT_EQ(ReadDword(HKEY_CLASSES_ROOT, clsidKey, u"Flags"), 0x20191u);
    EXPECT_EQ(ReadDword(HKEY_CLASSES_ROOT, clsidKey, u"Count"), 7u);
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"CLSID\\{AAAAAAAA-0000-0000-0000-000000000001}\\Percent"), u"100% sure");
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\{AAAAAAAA-0000-0000-0000-000000000001}\\Programmable"));
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"Kr70.Thing\\CurVer"), u"Kr70.Thing.1");
    // Here the replacement forms the key's name; in the line below the same replacement forms a
    // value.
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"AppID\\{11111111-2222-3333-4444-555555555555}"), u"Thing");
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"AppID\\Thing.so", u"AppID"), u"{11111111-2222-3333-4444-555555555555}");
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"Kr70.Obsolete")) << "Delete removes on registration";
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, u"Software\\Kr70Thing", u"Installed"), 1u);

    // Registering twice changes nothing.
    const std::string once = temp.FileContent();
    ASSERT_EQ(registrar.StringRegister(ThingScript), S_OK);
    EXPECT_EQ(temp.FileContent(), once);

    ASSERT_EQ(registrar.StringUnregister(ThingScript), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, clsidKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"Kr70.Thing.1"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"AppID\\{11111111-2222-3333-4444-555555555555}"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"AppID\\Thing.so"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Kr70Thing"));
    // Kept: the NoRemove keys, the foreign class, and a key holding someone else's sub-key (without our values).
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"AppID"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"Software"));
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"CLSID\\{BBBBBBBB-0000-0000-0000-000000000002}"), u"Other");
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"Kr70.Thing\\AddedByOthers"), u"keep");
    // The key itself survives because of the foreign sub-key, but its default value came from the
    // script and is gone, so the read finds nothing.
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"Kr70.Thing"), std::nullopt);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"Kr70.Thing\\CurVer"));

    // Removing again finds nothing to remove and is no error.
    EXPECT_EQ(registrar.StringUnregister(ThingScript), S_OK);
}

TEST_F(Registrar, ReplacementsAreInsertedAsPlainText)
{
    // Overrides the MODULE set by the fixture. The new text holds a quote, braces and an equals
    // sign, each of which would mean something if it stood in the script itself.
    ASSERT_EQ(registrar.AddReplacement(u"MODULE", u"/odd path/it's } = {lib}.so"), S_OK);
    // %module% and %MODULE% give the same text, so replacement names ignore case. The path is also
    // used as a key name, where its forward slashes do not split it into levels.
    ASSERT_EQ(registrar.StringRegister(uR"(HKCR { Kr70.Odd = s '%module%' { '%MODULE%' } })"), S_OK);
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"Kr70.Odd"), u"/odd path/it's } = {lib}.so");
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"Kr70.Odd\\/odd path/it's } = {lib}.so"))
        << "the replacement names one key; its braces and quote do not end the script";
}

TEST_F(Registrar, MalformedScriptsChangeNothing)
{
    // Gives the registry file some content, so that the comparisons below would notice lost data
    // as well as added data.
    ASSERT_EQ(WriteText(HKEY_CLASSES_ROOT, u"Sentinel", nullptr, u"here"), ERROR_SUCCESS);
    const std::string before = temp.FileContent();
    // HKCR opens one brace and the loop 70 more, and 71 closing braces follow. The script is
    // balanced, so its depth is the only reason to refuse it.
    std::u16string deep = u"HKCR {";
    for (int i = 0; i < 70; ++i)
        deep += u" k {";
    for (int i = 0; i < 71; ++i)
        deep += u" }";

    // Each script has a fault of its own, named by its label. 4294967296 is 2 to the power of 32,
    // one more than a 32-bit value can hold. In the last case a correct part comes first, so it
    // fails if keys are written before the whole script has been read.
    const struct
    {
        const char* what;
        std::u16string script;
    } cases[] = {
        {"unknown root", u"HKEY_USERS { a }"},
        {"root without braces", u"HKCR a = s 'x'"},
        {"missing closing brace", u"HKCR { a { b = s 'x' }"},
        {"unterminated quote", u"HKCR { a = s 'x }"},
        {"unknown replacement", u"HKCR { a = s '%NOPE%' }"},
        {"lone percent", u"HKCR { a = s '50% off' }"},
        {"unsupported value type", u"HKCR { a = b '0102' }"},
        {"missing value type", u"HKCR { a = 'x' }"},
        {"bad number", u"HKCR { val n = d '12x' }"},
        {"number too large", u"HKCR { val n = d 4294967296 }"},
        {"val without equals", u"HKCR { a { val n s 'x' } }"},
        {"val without name", u"HKCR { a { val = s 'x' } }"},
        {"value missing", u"HKCR { a = s }"},
        {"empty key name", u"HKCR { '' = s 'x' }"},
        {"key name with leading separator", u"HKCR { '\\a' }"},
        {"key name with empty level", u"HKCR { 'a\\\\b' }"},
        {"flag without key", u"HKCR { NoRemove }"},
        {"stray equals", u"HKCR { = s 'x' }"},
        {"stray closing brace", u"}"},
        {"nested too deeply", deep},
        {"good part first, then garbage", u"HKCR { Good = s 'x' } garbage"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(registrar.StringRegister(c.script.c_str()), DISP_E_EXCEPTION);
        // Removal reads the script by the same rules, so a faulty script must not delete anything
        // either.
        EXPECT_EQ(registrar.StringUnregister(c.script.c_str()), DISP_E_EXCEPTION);
        EXPECT_EQ(temp.FileContent(), before);
    }
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"Good"));
    EXPECT_EQ(registrar.StringRegister(nullptr), E_INVALIDARG);
    EXPECT_EQ(registrar.AddReplacement(nullptr, u"x"), E_INVALIDARG);
}

TEST_F(Registrar, AScriptThatCannotBeSavedLeavesNoTrace)
{
    ASSERT_EQ(WriteText(HKEY_CLASSES_ROOT, u"Sentinel", nullptr, u"here"), ERROR_SUCCESS);
    // A plain file takes the place of the folder, so the registry has nowhere to save to and
    // registration must fail.
    std::filesystem::remove_all(temp.Folder());
    std::ofstream(temp.Folder()) << "not a folder";

    EXPECT_EQ(registrar.StringRegister(ThingScript), HRESULT_FROM_WIN32(ERROR_CANTWRITE));
    // The keys must be missing from the registry as the program sees it too, not just from disk: a
    // failed save takes back the whole script, while the older Sentinel stays.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"Kr70.Thing"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"AppID"));
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"Sentinel"), u"here");
    std::filesystem::remove(temp.Folder());
}

// Damages the valid script at random and accepts just two results, success or the script error.
// Success is possible because an edit may only change a letter inside a value. The registry is not
// reset between rounds, so later scripts also meet the keys left by earlier ones.
TEST_F(Registrar, MangledScriptsGiveAnErrorNeverACrash)
{
    const std::u16string valid = ThingScript;
    std::mt19937 random(20240612); // fixed: the same cases on every run
    for (int round = 0; round < 400; ++round)
    {
        std::u16string mangled = valid;
        const int edits = 1 + static_cast<int>(random() % 4);
        // Stops once the text is empty, since the position below is a remainder by its length and
        // would divide by zero.
        for (int e = 0; e < edits && !mangled.empty(); ++e)
        {
            const std::size_t at = random() % mangled.size();
            switch (random() % 4)
            {
            // Can be any 16-bit unit, half a surrogate pair included. A zero ends the script at
            // that point, as it is passed on as a null-terminated string.
            case 0: mangled[at] = static_cast<char16_t>(random() % 0x10000); break;
            case 1: mangled.erase(at, 1 + random() % 8); break;
            // The literal holds eight characters that matter to the script syntax, so the index 0
            // to 7 never reaches its terminator.
            case 2: mangled.insert(at, 1, u"'{}=% \n\\"[random() % 8]); break;
            // Cuts the script off at a random point, possibly down to nothing.
            default: mangled.resize(at); break;
            }
        }
        const HRESULT registered = registrar.StringRegister(mangled.c_str());
        ASSERT_TRUE(registered == S_OK || registered == DISP_E_EXCEPTION) << round;
        const HRESULT removed = registrar.StringUnregister(mangled.c_str());
        ASSERT_TRUE(removed == S_OK || removed == DISP_E_EXCEPTION) << round;
    }
}
