// The control libraries' fuzz harness in the normal test run: each target's
// seeds go through it cleanly, and every input a target ever failed on
// (fuzz-inputs/<target>/, one file an input, named after what it shows)
// replays without a finding. A finding aborts the program with the
// harness's "kr70fuzz: <target>: <what>" line or a sanitizer report.
#include "ControlsFuzzHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if !defined(KR70_FUZZ_INPUTS) || !defined(KR70_FUZZ_SEEDS)
#error "KR70_FUZZ_INPUTS and KR70_FUZZ_SEEDS name the folders of the regression inputs and of the seeds"
#endif

namespace
{
using Entry = void (*)(const std::uint8_t*, std::size_t);

struct Target
{
    const char* folder;
    Entry entry;
};

const Target kTargets[] = {
    {"LayoutDescription", &kr70fuzz::controls::LayoutDescription},
    {"ViewData", &kr70fuzz::controls::ViewData},
    {"MethodPage", &kr70fuzz::controls::MethodPage},
    {"EditText", &kr70fuzz::controls::EditText},
};

std::vector<std::uint8_t> Read(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

TEST(ControlsFuzzHarness, TakesBytesAsUnitsAndAnEscapeForAnyUnit)
{
    const std::uint8_t bytes[] = {'a', 0xE9, 0xFF, 0x3D, 0xD8, 'b', 0xFF, 0x01};
    EXPECT_EQ(kr70fuzz::controls::Text(bytes, sizeof bytes), (std::u16string{u'a', u'\u00E9', char16_t(0xD83D), u'b',
                                                                             char16_t(0xFF), char16_t(0x01)}));
}

// Replays every file of <root>/<target>/ through its target; answers how many.
std::size_t ReplayAll(const char* root)
{
    std::size_t replayed = 0;
    for (const Target& target : kTargets)
    {
        const std::filesystem::path folder = std::filesystem::path(root) / target.folder;
        if (!std::filesystem::exists(folder))
            continue;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files)
        {
            SCOPED_TRACE(file.string());
            const std::vector<std::uint8_t> input = Read(file);
            target.entry(input.data(), input.size());
            ++replayed;
        }
    }
    return replayed;
}

TEST(ControlsFuzzRegression, EverySeedAndEveryStoredInputReplaysWithoutAFinding)
{
    EXPECT_GE(ReplayAll(KR70_FUZZ_SEEDS), 4u);
    EXPECT_GT(ReplayAll(KR70_FUZZ_INPUTS), 0u);
}
