// Replays the inputs of the simulated transmitter's fuzz target that once
// failed or that mark its edges (fuzz-inputs/, one conversation per file)
// through the fuzz target's own checks.
#include "tools/fuzz/HartFuzzInput.h"

#include "support/FuzzReplay.h"

#include <gtest/gtest.h>

#ifndef KR70_HART_FUZZ_INPUTS
#error "KR70_HART_FUZZ_INPUTS names the folder of regression inputs"
#endif

namespace
{

TEST(HartFuzzRegressionTest, EveryRecordedInputPassesTheFuzzChecks)
{
    const std::size_t replayed =
        testsupport::ReplayStoredInputs(KR70_HART_FUZZ_INPUTS, [](const std::vector<std::uint8_t>& input, const auto&) {
            EXPECT_EQ(kr70fuzz::CheckConversation(input), "");
        });
    EXPECT_GE(replayed, 3u);
}

TEST(HartFuzzRegressionTest, RecordsSplitAsWritten)
{
    std::vector<std::uint8_t> input;
    kr70fuzz::AppendRecord(input, {1, 2, 3});
    kr70fuzz::AppendRecord(input, {});
    kr70fuzz::AppendRecord(input, {4});
    input.push_back(9); // a record that promises nine bytes and has one
    input.push_back(5);
    const auto frames = kr70fuzz::SplitFrames(input);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].size(), 3u);
    EXPECT_EQ(frames[1].size(), 0u);
    EXPECT_EQ(frames[2][0], 4);
    EXPECT_EQ(frames[3].size(), 1u);
    EXPECT_EQ(frames[3][0], 5);
}

} // namespace
