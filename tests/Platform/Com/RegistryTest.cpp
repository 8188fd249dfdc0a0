/*
 * Exercises the Reg* functions against a temporary registry that is kept in a text file. The
 * fixture sets up a TempRegistry before each test body. The tests change keys and values through
 * the API, then look at the file itself or call Reload, so that later reads come from what was
 * saved and not from memory. Others put their own bytes in the file and check how Reload and the
 * calls after it answer. The small readers and WriteText come from RegistryHelpers.h.
 */
#include "Platform/ObjBase.h"
#include "Platform/WinReg.h"

#include "RegistryHelpers.h"
#include "TempRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
class Registry : public ::testing::Test
{
protected:
    // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs on a registry that
    // was not set up.
    void SetUp() override { ASSERT_EQ(temp.SetUpResult(), S_OK); }

    TempRegistry temp;
};

LSTATUS SetDword(HKEY key, const char16_t* name, DWORD value)
{
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Replaces the file behind the registry's back; the loaded tree does not change until Reload.
// Binary mode and std::string keep the bytes as given, including control characters and broken
// UTF-8.
void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}
} // namespace

TEST_F(Registry, KeysAndValuesRoundTripWithCaseInsensitiveNames)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    // One call creates three levels. The disposition speaks of the last one, Leaf.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Kr70.Thing\\Sub\\Leaf", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    const std::u16string text = u"Thing Class";
    ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * 2)),
              ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, u"Flags", 0xDEADBEEF), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // Sub was made on the way to Leaf and is named here in another case. An answer of "opened
    // existing" shows that parents are real keys and that case does not make a second one.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"KR70.THING\\sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);

    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"kr70.thing\\SUB\\leaf"), u"Thing Class");
    EXPECT_EQ(ReadDword(HKEY_CLASSES_ROOT, u"Kr70.Thing\\Sub\\Leaf", u"FLAGS"), 0xDEADBEEFu);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"Kr70.Thing")) << "the roots are separate trees";

    // Sizes: asked without a buffer, refused with a short one.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Kr70.Thing\\Sub\\Leaf", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0;
    DWORD size = 0;
    // The default value was written with a null name and is read here with an empty one: both mean
    // the same value.
    EXPECT_EQ(RegQueryValueExW(key, u"", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, (text.size() + 1) * 2);
    // The buffer has 8 bytes but the text needs 24 (11 characters and the terminator, two bytes
    // each). The call must refuse and still report 24 in size, so that a caller can allocate and
    // retry.
    char16_t small[4];
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, (text.size() + 1) * 2);
    EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(Registry, ContentSurvivesAReloadByteForByte)
{
    // Collects what a text file format can easily spoil: its own quote and escape characters, line
    // breaks, a surrogate pair and a lone surrogate, which has no valid UTF-8 form. The space
    // after \xD800 also ends the hex escape; a letter such as "e" there would be read as another
    // digit.
    const std::u16string awkward = u"quote\" back\\slash\nnew line\ttab \u00e9\u4e2d \U0001F600 lone\xD800 end";
    ASSERT_EQ(WriteText(HKEY_CURRENT_USER, u"Software\\Kr70 \"Odd\" Key", u"Odd \\ name", awkward), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Empty\\Keys\\Persist", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, u"Zero", 0), ERROR_SUCCESS);
    RegCloseKey(key);
    const std::string written = temp.FileContent();
    // rfind with position 0 can match at the start alone, so this is a "starts with" test.
    EXPECT_EQ(written.rfind("KR70 registry 1\n", 0), 0u);

    HKEY before = nullptr;
    HKEY rootBefore = nullptr;
    // Both handles are opened before the reload on purpose. The second has a null path and so
    // stands for the root itself, through a handle that was opened and not the predefined
    // constant.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Empty\\Keys", 0, KEY_READ, &before), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_READ, &rootBefore), ERROR_SUCCESS);

    ASSERT_EQ(temp.Reload(), S_OK);
    DWORD size = 0;
    // The key still exists in the file, yet the old handle answers "deleted": Reload builds a new
    // tree, and callers must open their keys again. The old handles are still closed afterwards.
    EXPECT_EQ(RegQueryValueExW(before, u"Zero", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED)
        << "handles do not reach into the reloaded tree";
    EXPECT_EQ(RegQueryValueExW(rootBefore, u"Zero", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    RegCloseKey(before);
    RegCloseKey(rootBefore);
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, u"Software\\Kr70 \"Odd\" Key", u"odd \\ NAME"), awkward);
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, u"Empty\\Keys\\Persist", u"Zero"), 0u);
    // This key holds no value of its own, so it shows that keys are saved for themselves and not
    // just as the path to a value.
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"Empty\\Keys"));

    // Saving the reloaded tree gives the same file.
    ASSERT_EQ(WriteText(HKEY_CLASSES_ROOT, u"Trigger", nullptr, u"x"), ERROR_SUCCESS);
    // Adding and removing a key makes the registry save again while its content ends as it was
    // loaded. The files can then match only if the order and the escaping of the output depend on
    // the content alone.
    ASSERT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"Trigger"), ERROR_SUCCESS);
    EXPECT_EQ(temp.FileContent(), written);
}

TEST_F(Registry, EnumerationDeletionAndDeletedHandles)
{
    // The names are written out of order, beta before Alpha, so that the sorted listing below
    // cannot come from the order of creation. Root itself appears as a parent of the first one.
    for (const char16_t* name : {u"Root\\beta", u"Root\\Alpha", u"Root\\gamma\\Deep"})
        ASSERT_EQ(WriteText(HKEY_CLASSES_ROOT, name, nullptr, u"v"), ERROR_SUCCESS);
    HKEY root = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Root", 0, KEY_READ, &root), ERROR_SUCCESS);
    std::vector<std::u16string> names;
    // The number of sub-keys is not asked for; the index runs until the call answers
    // ERROR_NO_MORE_ITEMS.
    for (DWORD i = 0;; ++i)
    {
        char16_t name[256];
        // chars goes in as the capacity and comes out as the length without terminator, so it must
        // be set anew in each round. Left at 5 after "Alpha", it would be too small for the next
        // name of that length.
        DWORD chars = 256;
        const LSTATUS status = RegEnumKeyExW(root, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(status, ERROR_SUCCESS);
        names.emplace_back(name, chars);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma"}));
    char16_t tiny[5];
    DWORD chars = 5; // "Alpha" needs 6 with its terminator
    EXPECT_EQ(RegEnumKeyExW(root, 0, tiny, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    HKEY deep = nullptr;
    // This handle stays open while its key is deleted, for the ERROR_KEY_DELETED check below.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Root\\Gamma\\Deep", 0, KEY_ALL_ACCESS, &deep), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"Root\\Gamma"), ERROR_ACCESS_DENIED) << "it has a sub-key";
    // root was opened with KEY_READ, and deleting sub-keys through it still works: the rights of
    // the handle do not govern RegDeleteKeyW. The child must go before the parent, since a key
    // with sub-keys is refused.
    EXPECT_EQ(RegDeleteKeyW(root, u"gamma\\deep"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(root, u"gamma"), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(deep, u"x", 1), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteKeyW(root, u"gamma"), ERROR_FILE_NOT_FOUND);
    // No value "none" exists, yet the answer is about rights: they are checked before the name is
    // looked up.
    EXPECT_EQ(RegDeleteValueW(root, u"none"), ERROR_ACCESS_DENIED) << "opened for reading only";
    RegCloseKey(deep);
    RegCloseKey(root);

    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Root\\Alpha", 0, KEY_ALL_ACCESS, &root), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(root, nullptr), ERROR_SUCCESS);
    // The null name means the default value; deleting it twice tells "removed" from "was not
    // there".
    EXPECT_EQ(RegDeleteValueW(root, nullptr), ERROR_FILE_NOT_FOUND);
    RegCloseKey(root);
    ASSERT_EQ(temp.Reload(), S_OK);
    // After the reload these checks read the saved file, so they show that deletions were written
    // too. beta is the control that was not touched.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"Root\\gamma"));
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"Root\\Alpha"), std::nullopt);
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"Root\\beta"), u"v");
}

TEST_F(Registry, RefusesBadArgumentsAndRights)
{
    HKEY key = nullptr;
    ASSERT_EQ(WriteText(HKEY_CLASSES_ROOT, u"Guarded", nullptr, u"v"), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Guarded", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(key, u"x", 1), ERROR_ACCESS_DENIED);
    HKEY child = nullptr;
    // Creating a sub-key needs write rights on the parent handle, even though KEY_ALL_ACCESS is
    // asked for the child. On failure the output handle keeps its null.
    EXPECT_EQ(RegCreateKeyExW(key, u"Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(child, nullptr);
    RegCloseKey(key);

    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(0x1234)), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(0x1234), u"x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
    // Each of these paths has an empty component: before the first backslash, after the last, or
    // between two.
    for (const char16_t* bad : {u"\\Leading", u"Trailing\\", u"Double\\\\Slash"})
        EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, bad, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_BAD_PATHNAME);
    // One component of 256 characters is one more than a key name may have. The error differs from
    // that of a malformed path.
    const std::u16string tooLong(256, u'k');
    EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, tooLong.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_INVALID_PARAMETER);
    // An empty path names the key of the handle itself, which here is the root.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u""), ERROR_ACCESS_DENIED) << "a root cannot be deleted";

    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Guarded", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    const BYTE bytes[3] = {1, 2, 3};
    // The handle has full rights this time, so the refusals concern the data: first a type that is
    // not supported, then a REG_DWORD with three bytes where four are needed.
    EXPECT_EQ(RegSetValueExW(key, u"b", 0, 3 /* REG_BINARY */, bytes, 3), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueExW(key, u"d", 0, REG_DWORD, bytes, 3), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

// Runs a table of malformed files through Reload. A file that cannot be read must not count as an
// empty registry, because the next write would then replace the user's data with almost nothing.
TEST_F(Registry, CorruptFilesAreRefusedAndLeftUntouched)
{
    const std::string header = "KR70 registry 1\n";
    // Builds one key line with 513 nested names under the root, which is past the depth the reader
    // accepts.
    const std::string deep = [&] {
        std::string line = header + "key \"HKEY_CLASSES_ROOT\"";
        for (int i = 0; i < 513; ++i)
            line += " \"k\"";
        return line + "\n";
    }();
    // Rows that start with header get past the first line and fail at the record named in what.
    // Some sit right at a limit: 4294967296 is one more than a DWORD holds, and the long key name
    // has 256 characters. The UTF-8 rows cover a lead byte without its continuation, a longer form
    // than needed, and a sequence cut before its last byte.
    const struct
    {
        const char* what;
        std::string content;
    } cases[] = {
        {"foreign header", "REGEDIT4\n"},
        {"header only in part", "KR70 registry\n"},
        {"unknown record", header + "keys \"HKEY_CLASSES_ROOT\"\n"},
        {"value before any key", header + "value \"\" sz \"x\"\n"},
        {"unknown root", header + "key \"HKEY_USERS\" \"a\"\n"},
        {"unquoted name", header + "key HKEY_CLASSES_ROOT\n"},
        {"unterminated text", header + "key \"HKEY_CLASSES_ROOT\" \"a\n"},
        {"unknown escape", header + "key \"HKEY_CLASSES_ROOT\" \"a\\q\"\n"},
        {"short \\u escape", header + "key \"HKEY_CLASSES_ROOT\" \"a\\u12\"\n"},
        {"bad \\u escape", header + "key \"HKEY_CLASSES_ROOT\" \"a\\uXYZW\"\n"},
        {"invalid UTF-8", header + "key \"HKEY_CLASSES_ROOT\" \"a\xC3\x28\"\n"},
        {"overlong UTF-8", header + "key \"HKEY_CLASSES_ROOT\" \"\xC0\xAF\"\n"},
        {"truncated UTF-8", header + "key \"HKEY_CLASSES_ROOT\" \"\xE4\xB8\"\n"},
        {"raw control character", header + "key \"HKEY_CLASSES_ROOT\" \"a\x01\"\n"},
        {"empty key name", header + "key \"HKEY_CLASSES_ROOT\" \"\"\n"},
        {"backslash in key name", header + "key \"HKEY_CLASSES_ROOT\" \"a\\\\b\"\n"},
        {"key name too long", header + "key \"HKEY_CLASSES_ROOT\" \"" + std::string(256, 'k') + "\"\n"},
        {"keys nested too deeply", deep},
        {"dword overflow", header + "key \"HKEY_CLASSES_ROOT\"\nvalue \"a\" dword 4294967296\n"},
        {"dword not a number", header + "key \"HKEY_CLASSES_ROOT\"\nvalue \"a\" dword -1\n"},
        {"dword missing", header + "key \"HKEY_CLASSES_ROOT\"\nvalue \"a\" dword\n"},
        {"unknown value type", header + "key \"HKEY_CLASSES_ROOT\"\nvalue \"a\" binary \"00\"\n"},
        {"text after value", header + "key \"HKEY_CLASSES_ROOT\"\nvalue \"a\" sz \"x\" \"y\"\n"},
        {"null character in text", header + "key \"HKEY_CLASSES_ROOT\"\nvalue \"a\" sz \"x\\u0000y\"\n"},
        {"value text missing", header + "key \"HKEY_CLASSES_ROOT\"\nvalue \"a\" sz\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteFile(temp.Path(), c.content);
        EXPECT_EQ(temp.Reload(), REGDB_E_READREGDB);
        HKEY key = nullptr;
        // The failed load stays in force for later calls: opening answers ERROR_BADDB and not
        // "file not found", which would look like a key that is simply missing.
        EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"a", 0, KEY_READ, &key), ERROR_BADDB);
        // A create is the dangerous case, since success would save a new tree over the file. The
        // content check below proves that nothing was written.
        EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"b", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_BADDB);
        CLSID clsid{};
        // The COM layer reports the same condition with its own code, so a corrupt registry is not
        // mistaken for an unregistered class.
        EXPECT_EQ(CLSIDFromProgID(u"Some.Thing", &clsid), REGDB_E_READREGDB);
        EXPECT_EQ(temp.FileContent(), c.content) << "a corrupt file is never overwritten";
    }

    // Too large to be a registry: refused without being read.
    {
        std::ofstream(temp.Path(), std::ios::trunc) << header;
        // truncate grows the file to 65 MiB by adding zero bytes, so the test need not write them
        // itself.
        ASSERT_EQ(::truncate(temp.Path().c_str(), 65 * 1024 * 1024), 0);
        EXPECT_EQ(temp.Reload(), REGDB_E_READREGDB);
    }
    // A folder where the file should be.
    std::filesystem::remove(temp.Path());
    std::filesystem::create_directory(temp.Path());
    EXPECT_EQ(temp.Reload(), REGDB_E_READREGDB);
    // Clears the path again; WriteFile below could not open a directory for writing.
    std::filesystem::remove(temp.Path());

    // Accepted: an empty file, CRLF line ends, blank lines, a repeated key line.
    for (const std::string& good : {std::string(),
                                   header + "\r\nkey \"HKEY_CLASSES_ROOT\" \"a\"\r\n  value \"\" sz \"x\"\r\n" +
                                       "key \"HKEY_CLASSES_ROOT\" \"A\"\nvalue \"n\" dword 4294967295\n"})
    {
        // In the second text the header already ends its line, so the "\r\n" after it is a blank
        // line. "a" and "A" are the same key, and the repeated line adds "n" beside the default
        // value. 4294967295 is the largest DWORD. Success here also shows that a good file ends
        // the error state left by the refused ones.
        WriteFile(temp.Path(), good);
        EXPECT_EQ(temp.Reload(), S_OK);
    }
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"a"), u"x");
    EXPECT_EQ(ReadDword(HKEY_CLASSES_ROOT, u"a", u"n"), 0xFFFFFFFFu);
}

TEST_F(Registry, AFailedWriteUndoesTheChange)
{
    ASSERT_EQ(WriteText(HKEY_CLASSES_ROOT, u"Kept", nullptr, u"before"), ERROR_SUCCESS);
    // Make the folder unusable: a file takes its place.
    std::filesystem::remove_all(temp.Folder());
    // With a plain file at the folder's path, nothing can be created below it. Unlike removed
    // permissions, this also stops a test run as root.
    std::ofstream(temp.Folder()) << "not a folder";

    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"New\\Key", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_CANTWRITE);
    EXPECT_EQ(key, nullptr);
    // The failed call would have made two levels. Undoing just Key would leave New behind in
    // memory, without a counterpart on disk.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"New"));
    EXPECT_EQ(WriteText(HKEY_CLASSES_ROOT, u"Kept", nullptr, u"after"), ERROR_CANTWRITE);
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"Kept"), u"before");
    // Undoing a deletion must bring back the key together with its value, which the read after it
    // checks.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"Kept"), ERROR_CANTWRITE);
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"Kept"), u"before");
    std::filesystem::remove(temp.Folder());
}

// A process ended between naming its temporary file and renaming it over the
// registry file leaves "<file>.tmp.<pid>.<n>"; the next save removes those of
// processes that have ended and leaves the rest (a running writer's, other
// files) alone. A save of its own leaves no temporary file.
TEST_F(Registry, ASaveRemovesTheTemporaryFilesOfEndedProcesses)
{
    // A child that exits at once supplies a process id known to have ended. It uses _exit so that
    // it does not run the parent's exit handlers or flush copies of its output buffers.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_GT(ended, 0);
    int status = 0;
    // Waiting also reaps the child. Until then it would remain as a zombie, whose id still counts
    // as an existing process.
    ASSERT_EQ(::waitpid(ended, &status, 0), ended);
    // The parent of the test process serves as a running writer that is not the test itself.
    const std::string running = std::to_string(::getppid());
    const std::filesystem::path folder = temp.Folder();
    const std::vector<std::string> leftOvers = {"registry.tmp." + std::to_string(ended) + ".1",
                                                "registry.tmp." + std::to_string(ended) + ".27"};
    // Each name misses the pattern or its condition in one way: a process that runs, an id that is
    // no number, a missing counter, another base name, and no ".tmp." part.
    const std::vector<std::string> kept = {"registry.tmp." + running + ".3", "registry.tmp.x.1", "registry.tmp.12",
                                           "other.tmp." + std::to_string(ended) + ".1", "registry.old"};
    for (const auto& names : {leftOvers, kept})
        for (const std::string& name : names)
            WriteFile((folder / name).string(), "half a registry");

    // This save is what triggers the clean-up; the files above must be in place before it.
    ASSERT_EQ(WriteText(HKEY_CLASSES_ROOT, u"Saved", nullptr, u"yes"), ERROR_SUCCESS);
    // Lists the whole folder and not just the planted names, so a temporary file left by this save
    // would show up as well.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so both lists are sorted before they are compared.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = kept;
    expected.push_back("registry");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    ASSERT_EQ(temp.Reload(), S_OK);
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, u"Saved"), u"yes");
}

// Four threads create 20 keys each under one shared parent, so their changes and saves overlap. A
// save built from an outdated tree would lose another thread's key.
TEST_F(Registry, ConcurrentWritersKeepEveryValue)
{
    constexpr int Threads = 4;
    constexpr int KeysEach = 20;
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < KeysEach; ++i)
            {
                const std::string name = "Concurrent\\T" + std::to_string(t) + "\\K" + std::to_string(i);
                // Copying char by char into UTF-16 is enough because the names are plain ASCII.
                const std::u16string path(name.begin(), name.end());
                HKEY key = nullptr;
                if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                    nullptr) == ERROR_SUCCESS)
                {
                    // The value tells thread and key apart: thread 3 with key 7 stores 3007.
                    // Failures are not reported here; they show up as missing values in the check
                    // below.
                    SetDword(key, u"v", static_cast<DWORD>(t * 1000 + i));
                    RegCloseKey(key);
                }
            }
        });
    for (auto& writer : writers)
        writer.join();
    // Reading the file back after the joins checks what reached the disk, not just the tree in
    // memory.
    ASSERT_EQ(temp.Reload(), S_OK);
    for (int t = 0; t < Threads; ++t)
        for (int i = 0; i < KeysEach; ++i)
        {
            const std::string name = "Concurrent\\T" + std::to_string(t) + "\\K" + std::to_string(i);
            const std::u16string path(name.begin(), name.end());
            EXPECT_EQ(ReadDword(HKEY_CLASSES_ROOT, path.c_str(), u"v"), static_cast<DWORD>(t * 1000 + i));
        }
}

// Damages a valid file at random and demands one of two answers from Reload. Success is allowed,
// since an edit inside a name or a number can leave a well-formed file.
TEST_F(Registry, MangledFilesGiveAnErrorNeverACrash)
{
    // The starting file holds braces, quotes, a backslash, a non-ASCII letter and a number, so the
    // edits can hit different parts of the reader.
    ASSERT_EQ(WriteText(HKEY_CLASSES_ROOT, u"CLSID\\{5B0E3C61-2A4F-4C8E-9E0B-6A1D2C3B4E10}\\InprocServer32", nullptr,
                        u"/opt/\"lib\"\\x.so \u00e9"),
              ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, u"Count", 12345), ERROR_SUCCESS);
    RegCloseKey(key);
    const std::string valid = temp.FileContent();

    std::mt19937 random(20240611); // fixed: the same cases on every run
    for (int round = 0; round < 400; ++round)
    {
        std::string mangled = valid;
        // One to four edits are made. The loop stops early once the text is empty, as a cut at
        // position 0 would otherwise lead to a modulo by zero.
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits && !mangled.empty(); ++e)
        {
            const std::size_t at = random() % mangled.size();
            switch (random() % 4)
            {
            case 0: mangled[at] = static_cast<char>(random() % 256); break;
            case 1: mangled.erase(at, 1 + random() % 8); break;
            // The literal has eight characters, so the index 0 to 7 does not reach its terminator.
            // They are the format's own signs, white space and bytes that are not valid UTF-8 by
            // themselves.
            case 2: mangled.insert(at, 1, "\"\\{}\n \x80\xFF"[random() % 8]); break;
            default: mangled.resize(at); break;
            }
        }
        WriteFile(temp.Path(), mangled);
        const HRESULT hr = temp.Reload();
        // round is printed on failure; with the fixed seed it identifies the damaged file.
        ASSERT_TRUE(hr == S_OK || hr == REGDB_E_READREGDB) << round;
        CLSID clsid{};
        // The result does not matter. The lookup just has to return, whichever state the load
        // left.
        CLSIDFromProgID(u"Any.Thing", &clsid);
    }
}
