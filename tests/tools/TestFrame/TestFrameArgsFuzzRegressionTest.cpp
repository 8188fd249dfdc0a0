// Replays the seeds of the test frame's command-line fuzz target
// (tools/fuzz/seeds/TestFrameArgs) and every input it ever failed on
// (fuzz-inputs/, one command line per file, arguments separated by NUL
// bytes) through the fuzz target itself (tools/fuzz/TestFrameArgsFuzzer.cpp,
// linked with exit wrapped as there): a failed check aborts the test.
#include "support/FuzzReplay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#if !defined(KR70_TESTFRAME_FUZZ_INPUTS) || !defined(KR70_TESTFRAME_FUZZ_SEEDS)
#error "KR70_TESTFRAME_FUZZ_INPUTS and KR70_TESTFRAME_FUZZ_SEEDS name the folders of the inputs"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace
{

std::size_t ReplayFolder(const char* folder)
{
    return testsupport::ReplayStoredInputs(folder, [](const std::vector<std::uint8_t>& input, const std::filesystem::path& path) {
        // A failed check aborts: the name goes out first.
        std::fprintf(stderr, "replaying %s\n", path.filename().string().c_str());
        EXPECT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0);
    });
}

TEST(TestFrameArgsFuzzRegressionTest, EverySeedAndEveryStoredCommandLineIsParsedOrRefusedWithExitCode2)
{
    EXPECT_GE(ReplayFolder(KR70_TESTFRAME_FUZZ_SEEDS), 4u);
    ReplayFolder(KR70_TESTFRAME_FUZZ_INPUTS);
}

} // namespace
