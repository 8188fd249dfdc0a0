// The HartReply fuzz target's checks in the normal test run: its seeds and
// every input it ever failed on (tests/Dtm/HART/fuzz-inputs) replay without
// a violation (a violation aborts the test program).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef KR70_HART_REPLY_INPUTS
#error "KR70_HART_REPLY_INPUTS lists the folders of the replayed inputs"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace
{
TEST(HartReplyFuzzInputs, ReplayWithoutViolation)
{
    std::size_t replayed = 0;
    for (const char* folder : KR70_HART_REPLY_INPUTS)
    {
        if (!std::filesystem::is_directory(folder))
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
        {
            if (!entry.is_regular_file() || entry.path().extension() == ".md")
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            SCOPED_TRACE(entry.path().string());
            EXPECT_EQ(0, LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
            ++replayed;
        }
    }
    EXPECT_GE(replayed, 6u);
}
} // namespace
