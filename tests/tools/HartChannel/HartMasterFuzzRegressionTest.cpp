// Replays the seeds of the HART master's fuzz target (tools/fuzz/seeds/HartMaster)
// and every input it ever failed on (fuzz-inputs/, one conversation per file)
// through the fuzz target's own checks (tools/fuzz/HartMasterFuzzInput.h).
#include "tools/fuzz/HartMasterFuzzInput.h"

#include "support/FuzzReplay.h"

#include <gtest/gtest.h>

#if !defined(KR70_HART_MASTER_FUZZ_INPUTS) || !defined(KR70_HART_MASTER_FUZZ_SEEDS)
#error "KR70_HART_MASTER_FUZZ_INPUTS and KR70_HART_MASTER_FUZZ_SEEDS name the folders of the inputs"
#endif

namespace
{

std::size_t ReplayFolder(const char* folder)
{
    return testsupport::ReplayStoredInputs(folder, [](const std::vector<std::uint8_t>& input, const auto&) {
        EXPECT_EQ(kr70fuzz::CheckMasterConversation(input), "");
    });
}

TEST(HartMasterFuzzRegressionTest, EverySeedAndEveryStoredInputPassesTheFuzzChecks)
{
    EXPECT_GE(ReplayFolder(KR70_HART_MASTER_FUZZ_SEEDS), 5u);
    ReplayFolder(KR70_HART_MASTER_FUZZ_INPUTS);
}

// The scripted wire reaches the master's reading of a sound reply, of a
// damaged one and of silence: a device that only ever stayed silent would
// make every replay above pass.
TEST(HartMasterFuzzRegressionTest, TheScriptedWireGivesSoundDamagedAndNoReplies)
{
    const struct
    {
        const char* what;
        std::vector<std::uint8_t> answer; // mode, length, bytes
        bool identified;
    } cases[] = {
        {"the transmitter's own answer", {5, 0}, true},
        {"its answer with the low bit of every byte flipped", [] {
             std::vector<std::uint8_t> answer{2, 64};
             answer.resize(66, 1);
             return answer;
         }(),
         false},
        {"its answer cut short", {3, 8, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"silence", {4, 0}, false},
    };
    for (const auto& c : cases)
    {
        auto device = std::make_shared<kr70fuzz::FuzzedWireDevice>(std::deque<kr70fuzz::FuzzedWireDevice::Answer>{
            {c.answer[0], std::vector<std::uint8_t>(c.answer.begin() + 2, c.answer.end())}});
        hartchannel::CHartMaster master(device, std::chrono::milliseconds(300));
        master.Identify(0);
        EXPECT_EQ(master.Identity().has_value(), c.identified) << c.what;
    }
}

} // namespace
