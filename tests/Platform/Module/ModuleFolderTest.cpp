/*
 * Checks GetModuleFolder for a loaded library, for the null handle that stands for the program,
 * for a path beyond 260 characters and for an address that belongs to no module. The library tests
 * load a probe, pass the handle it reports and compare the answer with RealPath, whose slashes
 * stay while one backslash is added at the end.
 */
#include "Framework/Paths.h"

#include "ModuleProbe.h"
#include "Platform/WideText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{

std::string Native(const _bstr_t& text)
{
    return WideToUtf8(static_cast<const WCHAR*>(text));
}

std::string FolderOf(const std::string& file)
{
    return file.substr(0, file.find_last_of('/'));
}

TEST(ModuleFolder, IsTheLibraryFolderWithATrailingBackslash)
{
    ProbeLibrary probe;
    ASSERT_TRUE(probe.IsLoaded());
    const std::string folder = Native(GetModuleFolder(probe.ModuleInstance()));
    EXPECT_EQ(FolderOf(RealPath(KR70_MODULE_PROBE_PATH)) + "\\", folder);
}

TEST(ModuleFolder, NullHandleGivesTheProgramFolder)
{
    EXPECT_EQ(FolderOf(RealPath("/proc/self/exe")) + "\\", Native(GetModuleFolder(nullptr)));
}

TEST(ModuleFolder, CombinesIntoAPathTheFileSystemFinds)
{
    ProbeLibrary probe;
    ASSERT_TRUE(probe.IsLoaded());
    const std::string file = RealPath(KR70_MODULE_PROBE_PATH);
    const _bstr_t name = Utf8ToWide(file.substr(file.find_last_of('/') + 1)).c_str();
    // The folder ends in a backslash and the name starts with a dot and a backslash, so the joined
    // text has mixed separators that FileExists must still resolve.
    const _bstr_t path = CombinePath(GetModuleFolder(probe.ModuleInstance()), _bstr_t(u".\\") + name);
    EXPECT_TRUE(FileExists(path)) << ToFileSystemPath(path);
}

TEST(ModuleFolder, FolderLongerThan260CharactersIsNotCut)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("kr70-module-folder-" + std::to_string(::getpid()));
    fs::path folder = root;
    // Eight levels of 48 characters plus a separator add 392 characters to the root.
    for (int level = 0; level < 8; ++level)
        folder /= std::string(48, static_cast<char>('a' + level));
    fs::create_directories(folder);
    const fs::path copy = folder / "probe.so";
    fs::copy_file(KR70_MODULE_PROBE_PATH, copy, fs::copy_options::overwrite_existing);
    {
        // Lives only in this block, so the copy is unloaded before remove_all deletes it.
        ProbeLibrary probe(copy.c_str());
        ASSERT_TRUE(probe.IsLoaded()) << ::dlerror();
        const std::string expected = RealPath(folder.c_str()) + "\\";
        ASSERT_GT(expected.size(), 300u);
        EXPECT_EQ(expected, Native(GetModuleFolder(probe.ModuleInstance())));
    }
    fs::remove_all(root);
}

TEST(ModuleFolder, AddressOutsideAnyModuleGivesAnEmptyText)
{
    int onTheStack = 0;
    EXPECT_EQ(0u, GetModuleFolder(&onTheStack).length());
}

} // namespace
