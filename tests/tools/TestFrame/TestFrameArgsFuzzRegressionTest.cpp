// Replays the seeds of the test frame's command-line fuzz target
// (tools/fuzz/seeds/TestFrameArgs) and every input it ever failed on
// (fuzz-inputs/, one command line per file, arguments separated by NUL
// bytes) through the fuzz target itself (tools/fuzz/TestFrameArgsFuzzer.cpp,
// linked with exit wrapped as there): a failed check aborts the test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#if !defined(KR70_TESTFRAME_FUZZ_INPUTS) || !defined(KR70_TESTFRAME_FUZZ_SEEDS)
#error "KR70_TESTFRAME_FUZZ_INPUTS and KR70_TESTFRAME_FUZZ_SEEDS name the folders of the inputs"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace
{

std::size_t ReplayFolder(const char* folder)
{
    std::size_t replayed = 0;
    if (!std::filesystem::is_directory(folder))
        return 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        if (!entry.is_regular_file() || entry.path().extension() == ".md")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::fprintf(stderr, "replaying %s\n", entry.path().filename().string().c_str());
        EXPECT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0);
        ++replayed;
    }
    return replayed;
}

TEST(TestFrameArgsFuzzRegressionTest, EverySeedAndEveryStoredCommandLineIsParsedOrRefusedWithExitCode2)
{
    EXPECT_GE(ReplayFolder(KR70_TESTFRAME_FUZZ_SEEDS), 4u);
    ReplayFolder(KR70_TESTFRAME_FUZZ_INPUTS);
}

} // namespace
