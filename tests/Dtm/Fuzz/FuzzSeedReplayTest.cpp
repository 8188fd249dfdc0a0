// The seeds of the fuzz targets that the other replays do not cover, through
// the targets' own code (tools/fuzz/<target>Fuzzer.cpp, compiled here with
// the entry point renamed): the BMP reader's and the dialog templates' seed
// files (tools/fuzz/seeds/<target>/) and the device model's data-set sections
// and parameter documents, written by the seeds program of those targets
// (tools/fuzz/DeviceModelSeedsMain.cpp, its main renamed) into a temporary
// folder. A violated check aborts with "kr70fuzz: <target>: <what>", as
// under the fuzzer; so a target whose checks no longer hold for its own seeds
// fails the suite.
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef KR70_FUZZ_SEEDS
#error "KR70_FUZZ_SEEDS names the folder of the fuzz targets' seeds"
#endif

extern "C" int kr70fuzz_Bmp(const std::uint8_t* data, std::size_t size);
extern "C" int kr70fuzz_DialogTemplate(const std::uint8_t* data, std::size_t size);
extern "C" int kr70fuzz_DataSetSection(const std::uint8_t* data, std::size_t size);
extern "C" int kr70fuzz_ImportVariables(const std::uint8_t* data, std::size_t size);
int kr70fuzz_DeviceModelSeeds(int argc, char** argv);

namespace
{
using Entry = int (*)(const std::uint8_t*, std::size_t);

std::size_t ReplayFolder(const std::filesystem::path& folder, Entry entry)
{
    std::vector<std::filesystem::path> files;
    for (const auto& file : std::filesystem::directory_iterator(folder))
        if (file.is_regular_file())
            files.push_back(file.path());
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files)
    {
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::fprintf(stderr, "replaying %s\n", file.string().c_str());
        EXPECT_EQ(entry(input.data(), input.size()), 0) << file;
    }
    return files.size();
}

TEST(FuzzSeedReplay, TheBmpReadersAndTheDialogTemplatesSeedFilesPassTheirTargetsChecks)
{
    EXPECT_GE(ReplayFolder(std::filesystem::path(KR70_FUZZ_SEEDS) / "Bmp", kr70fuzz_Bmp), 4u);
    EXPECT_GE(ReplayFolder(std::filesystem::path(KR70_FUZZ_SEEDS) / "DialogTemplate", kr70fuzz_DialogTemplate), 2u);
}

TEST(FuzzSeedReplay, TheDeviceModelsWrittenSeedsPassTheirTargetsChecks)
{
    testsupport::TempFolder folder("kr70-fuzz-seeds");
    ASSERT_FALSE(folder.Path().empty());
    const std::string sections = (std::filesystem::path(folder.Path()) / "DataSetSection").string();
    const std::string documents = (std::filesystem::path(folder.Path()) / "ImportVariables").string();
    std::filesystem::create_directories(sections);
    std::filesystem::create_directories(documents);
    std::string program = "kr70-fuzz-devicemodel-seeds";
    std::vector<char*> argv{program.data(), const_cast<char*>(sections.c_str()), const_cast<char*>(documents.c_str()),
                            nullptr};
    ASSERT_EQ(kr70fuzz_DeviceModelSeeds(3, argv.data()), 0);
    EXPECT_GE(ReplayFolder(sections, kr70fuzz_DataSetSection), 2u);
    EXPECT_GE(ReplayFolder(documents, kr70fuzz_ImportVariables), 2u);
}

} // namespace
